/*
 * Builds the per-channel video-input page from three blocks: motion, occlusion and video loss.
 * Each block is tied to its controls through a CBlockBinding. The motion week is edited by a
 * CWeekScheduleEditor, and its areas are drawn on a live preview of the channel. Load reads
 * motion, then occlusion, then loss, returning at the first failed read. The Apply*State methods
 * turn each detector's on box into the enabling of its dependents. OnSet stores schedule, areas
 * and fields into the blocks, then hands WriteTo to WriteCopyTo, which sends all three blocks for
 * each target channel.
 */
#include "CVideoInPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <array>

#include "CBlockBinding.h"
#include "CLangManager.h"
#include "CWeekScheduleEditor.h"
#include "DialogUnits.h"
#include "LinkageLists.h"
#include "controls/CAutoWidthComboBox.h"
#include "controls/CCheckComboBox.h"
#include "controls/CheckListSummary.h"
#include "preview/AreaCodec.h"
#include "preview/CVideoPreviewCtrl.h"

namespace {
// The motion block: on 0, sensitivity 1, 32 areas 5, timetable 517, sound
// 965, sound mode 966, record channels 970 (16), snapshot channels 986
// (16), e-mail 1002, flash 1003, outputs 1004 (8).
constexpr size_t kMotionOn = 0, kMotionSensitivity = 1, kAreas = 5, kMotionWeek = 517, kMotionSound = 965,
                 kMotionSoundMode = 966, kMotionRecord = 970, kMotionSnap = 986, kMotionEmail = 1002,
                 kMotionFlash = 1003, kMotionOutputs = 1004;
// The occlusion block: on 0, sensitivity 1, sound 453, sound mode 454,
// record channels 458, snapshot channels 474, e-mail 490, flash 491,
// outputs 492.
constexpr size_t kOcclusionOn = 0, kOcclusionSensitivity = 1, kOcclusionSound = 453, kOcclusionSoundMode = 454,
                 kOcclusionRecord = 458, kOcclusionSnap = 474, kOcclusionEmail = 490, kOcclusionFlash = 491,
                 kOcclusionOutputs = 492;
// The video-loss block: on 0, sound 449, sound mode 450, e-mail 454,
// flash 455, outputs 456.
constexpr size_t kLossOn = 0, kLossSound = 449, kLossSoundMode = 450, kLossEmail = 454, kLossFlash = 455,
                 kLossOutputs = 456;
// Number of week-editor rows built here; kRowStep is their vertical spacing in the page's layout
// units.
constexpr int kRows = 5;
constexpr int kRowStep = 18;

// Three sensitivity items with text ids 897 to 899 and item data 0 to 2; the first starts
// selected.
void FillSensitivities(QComboBox* combo) {
    for (int i = 0; i < 3; ++i) combo->addItem(LangText(897 + static_cast<UINT>(i)), i);
    combo->setCurrentIndex(0);
}

// Each id is looked up with GetDlgItem and the result used directly, so every id passed must name
// a control created in the constructor.
void EnableAll(CRemoteConfigPage* page, std::initializer_list<int> ids, bool on) {
    for (int id : ids) page->GetDlgItem(id)->setEnabled(on);
}
}  // namespace

// Every control is created at a fixed position first. The ids given to Add, AddCheck and AddLabel
// are the ones later found by GetDlgItem and EnableAll. The bindings are made afterwards.
CVideoInPage::CVideoInPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    AddLabel(263, QStringLiteral("通道："), 14, 12, 40);
    m_pChannel = Add<CAutoWidthComboBox>(471, 56, 10, 80, 14);
    AddLabel(269, QStringLiteral("通道配置复制到："), 160, 12, 70);
    m_pCopyTo = Add<CCheckComboBox>(1211, 232, 10, 150, 14);

    m_pPreview = new CVideoPreviewCtrl(this);
    m_pPreview->move(DluToPxX(14), DluToPxY(32));
    // This clears areas on the preview only. The motion block keeps its stored areas until OnSet
    // copies the preview's areas into it.
    QPushButton* clear = AddButton(291, QStringLiteral("清除移动侦测区域"), 14, 148, 96);

    // Motion detection, right of the preview.
    m_pMotion = AddCheck(1327, QStringLiteral("移动侦测"), 240, 32, 70);
    AddLabel(262, QStringLiteral("灵敏度："), 320, 34, 40);
    QComboBox* motionSensitivity = Add<CAutoWidthComboBox>(1274, 362, 32, 60, 14);
    m_pMotionSound = AddCheck(1275, QStringLiteral("联动声音告警"), 240, 50, 82);
    m_pMotionSoundMode = Add<CAutoWidthComboBox>(1201, 325, 48, 60, 14);
    QCheckBox* motionRecord = AddCheck(1277, QStringLiteral("联动录像"), 240, 68, 64);
    QCheckBox* motionSnap = AddCheck(1068, QStringLiteral("联动截图"), 306, 68, 64);
    QCheckBox* motionEmail = AddCheck(1069, QStringLiteral("联动E-Mail"), 372, 68, 64);
    QCheckBox* motionFlash = AddCheck(1276, QStringLiteral("联动屏闪"), 438, 68, 64);
    AddLabel(431, QStringLiteral("联动GPIO输出："), 240, 88, 72);
    m_pMotionOutputs = Add<CCheckComboBox>(1200, 314, 86, 150, 14);
    AddLabel(435, QStringLiteral("生效时段："), 240, 106, 72);
    // The motion on box is the editor's group box, so the editor also enables the motion rows and
    // weekday controls.
    CWeekScheduleEditor::Controls schedule;
    schedule.pGroup = m_pMotion;
    schedule.pWeekday = Add<CAutoWidthComboBox>(1279, 314, 104, 70, 14);
    // Row r uses check id 1281+r, edits 1286+4r to 1289+4r, and spins 20 above those. For example,
    // row 2 has check 1283, edits 1294 to 1297 and spins 1314 to 1317. No stream or audio ids are
    // given here.
    for (int r = 0; r < kRows; ++r) {
        const int edit = 1286 + 4 * r;
        CWeekScheduleEditor::RowIds ids{1281 + r, {edit, edit + 1, edit + 2, edit + 3},
                                        {edit + 20, edit + 21, edit + 22, edit + 23}};
        // Rows sit 18 apart from y 124, so row 4 is at 196, above the copy-to row at 216.
        schedule.rows.push_back(CWeekScheduleEditor::MakeRow(this, ids, QStringLiteral("时段%1").arg(r + 1), 250, 124 + kRowStep * r));
    }
    schedule.pCopyLabel = AddLabel(264, QStringLiteral("复制到："), 250, 216, 62);
    schedule.pCopyDays = Add<CCheckComboBox>(1280, 314, 214, 130, 14);
    schedule.pCopy = AddButton(1326, QStringLiteral("复制"), 450, 214, 44);

    // Occlusion and video loss, below.
    m_pOcclusion = AddCheck(253, QStringLiteral("遮挡侦测"), 14, 242, 70);
    AddLabel(265, QStringLiteral("灵敏度："), 90, 244, 40);
    QComboBox* occlusionSensitivity = Add<CAutoWidthComboBox>(558, 132, 242, 60, 14);
    m_pOcclusionSound = AddCheck(1070, QStringLiteral("联动声音告警"), 204, 242, 82);
    m_pOcclusionSoundMode = Add<CAutoWidthComboBox>(1203, 288, 240, 60, 14);
    QCheckBox* occlusionRecord = AddCheck(1072, QStringLiteral("联动录像"), 24, 260, 64);
    QCheckBox* occlusionSnap = AddCheck(1073, QStringLiteral("联动截图"), 90, 260, 64);
    QCheckBox* occlusionEmail = AddCheck(1074, QStringLiteral("联动E-Mail"), 156, 260, 64);
    QCheckBox* occlusionFlash = AddCheck(1071, QStringLiteral("联动屏闪"), 222, 260, 64);
    AddLabel(266, QStringLiteral("联动GPIO输出："), 300, 262, 72);
    m_pOcclusionOutputs = Add<CCheckComboBox>(1202, 374, 260, 150, 14);
    m_pLoss = AddCheck(254, QStringLiteral("视频丢失"), 14, 286, 70);
    m_pLossSound = AddCheck(1075, QStringLiteral("联动声音告警"), 90, 286, 82);
    m_pLossSoundMode = Add<CAutoWidthComboBox>(1210, 174, 284, 60, 14);
    QCheckBox* lossEmail = AddCheck(1077, QStringLiteral("联动E-Mail"), 24, 304, 64);
    QCheckBox* lossFlash = AddCheck(1076, QStringLiteral("联动屏闪"), 90, 304, 64);
    AddLabel(268, QStringLiteral("联动GPIO输出："), 300, 306, 72);
    m_pLossOutputs = Add<CCheckComboBox>(1209, 374, 304, 150, 14);
    m_pSet = AddActionButton(3, QStringLiteral("设置"), 511);

    // The editor owns the motion on flag (offset 0) and the week at 517. That is why m_pMotion,
    // unlike the occlusion and loss on boxes, is not bound through m_pMotionFields.
    m_pEditor = new CWeekScheduleEditor(m_motion, kMotionOn, kMotionWeek, std::move(schedule), this);
    m_pMotionFields = new CBlockBinding(m_motion, this);
    // The width 4 matches the four bytes between sensitivity at 1 and the areas at 5. Likewise
    // sound mode at 966 runs up to the record array at 970.
    m_pMotionFields->Combo(motionSensitivity, kMotionSensitivity, 4);
    m_pMotionFields->Check(m_pMotionSound, kMotionSound);
    m_pMotionFields->Combo(m_pMotionSoundMode, kMotionSoundMode, 4);
    m_pMotionFields->Check(motionEmail, kMotionEmail);
    m_pMotionFields->Check(motionFlash, kMotionFlash);
    m_pMotionFields->CheckList(m_pMotionOutputs, kMotionOutputs, kLinkOutputs);
    // The record and snapshot boxes are left unbound. Each maps to a single entry of a per-channel
    // array, which ShowOwn and StoreOwn handle for the current or target channel.
    m_motionOwn = {motionRecord, motionSnap, kMotionRecord, kMotionSnap};
    m_pOcclusionFields = new CBlockBinding(m_occlusion, this);
    m_pOcclusionFields->Check(m_pOcclusion, kOcclusionOn);
    m_pOcclusionFields->Combo(occlusionSensitivity, kOcclusionSensitivity, 4);
    m_pOcclusionFields->Check(m_pOcclusionSound, kOcclusionSound);
    m_pOcclusionFields->Combo(m_pOcclusionSoundMode, kOcclusionSoundMode, 4);
    m_pOcclusionFields->Check(occlusionEmail, kOcclusionEmail);
    m_pOcclusionFields->Check(occlusionFlash, kOcclusionFlash);
    m_pOcclusionFields->CheckList(m_pOcclusionOutputs, kOcclusionOutputs, kLinkOutputs);
    m_occlusionOwn = {occlusionRecord, occlusionSnap, kOcclusionRecord, kOcclusionSnap};
    m_pLossFields = new CBlockBinding(m_loss, this);
    m_pLossFields->Check(m_pLoss, kLossOn);
    m_pLossFields->Check(m_pLossSound, kLossSound);
    m_pLossFields->Combo(m_pLossSoundMode, kLossSoundMode, 4);
    m_pLossFields->Check(lossEmail, kLossEmail);
    m_pLossFields->Check(lossFlash, kLossFlash);
    m_pLossFields->CheckList(m_pLossOutputs, kLossOutputs, kLinkOutputs);

    // activated fires only on a user choice, not on index changes made in code, so filling the
    // list does not trigger a reload.
    connect(m_pChannel, &QComboBox::activated, this, [this] { OnChannelChanged(); });
    connect(clear, &QPushButton::clicked, this, [this] { m_pPreview->ClearMotionArea(-1); });
    // The editor emits GroupClicked after it has stored the flag and enabled its rows, so
    // ApplyMotionState sees the new state.
    connect(m_pEditor, &CWeekScheduleEditor::GroupClicked, this, [this] { ApplyMotionState(); });
    connect(m_pOcclusion, &QCheckBox::clicked, this, [this] { ApplyOcclusionState(); });
    connect(m_pLoss, &QCheckBox::clicked, this, [this] { ApplyLossState(); });
    for (QCheckBox* sound : {m_pMotionSound, m_pOcclusionSound, m_pLossSound})
        connect(sound, &QCheckBox::clicked, this, [this] { UpdateSoundModes(); });
    for (CCheckComboBox* list : {m_pCopyTo, m_pMotionOutputs, m_pOcclusionOutputs, m_pLossOutputs})
        connect(list, &CCheckComboBox::CheckChanged, this, [this] { UpdateSummaries(); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

// Lists are filled from the device's channel count and its count of link outputs; m_sizes is reset
// to the same channel count.
void CVideoInPage::InitPage() {
    const DeviceRecord& dev = Device();
    const int channels = ChannelCount(dev);
    FillChannelList(m_pChannel, channels);
    FillCheckList(m_pCopyTo, channels, 804);
    m_sizes.Reset(channels);
    // 1274 and 558 are the motion and occlusion sensitivity combos created in the constructor.
    for (int id : {1274, 558}) FillSensitivities(static_cast<QComboBox*>(GetDlgItem(id)));
    for (QComboBox* modes : {m_pMotionSoundMode, m_pOcclusionSoundMode, m_pLossSoundMode}) FillSoundModes(modes);
    for (CCheckComboBox* outputs : {m_pMotionOutputs, m_pOcclusionOutputs, m_pLossOutputs})
        FillCheckList(outputs, LinkOutputCount(dev), 872);
    m_pEditor->Init();
    m_pPreview->SetDrawFlags(CVideoPreviewCtrl::PREVIEW_DRAW_MOTION);
    // These calls set the initial enabling. For occlusion and loss they also write the on flag
    // from the unchecked boxes into the blocks.
    ApplyMotionState();
    ApplyOcclusionState();
    ApplyLossState();
    // The three blocks are registered with the Set button, together with a lambda that asks
    // HasTargets about the copy-to list.
    AddSender(m_pSet, {&m_motion, &m_occlusion, &m_loss}, [this] { return HasTargets(m_pCopyTo); });
}

// All three blocks are invalidated before any read. A block the run does not reach is therefore
// not left holding the previous channel's bytes as loaded.
Flow<> CVideoInPage::Load() {
    m_motion.Invalidate();
    m_occlusion.Invalidate();
    m_loss.Invalidate();
    // With no channels nothing is read and all blocks stay invalidated.
    if (m_pChannel->count() == 0) co_return;
    const bool bLoaded = co_await LoadBlock(m_motion, CFG_MOTION_DETECT, m_nChannel);
    // A failed motion read stops here, before the preview is started or any control is shown.
    if (!bLoaded) co_return ShowLastError();
    const bool bSized = co_await FetchVideoSize(m_sizes, m_nChannel);
    // A failed video-size fetch is reported but does not stop the load. The grid is still set from
    // what m_sizes holds for the channel.
    if (!bSized) ShowLastError();
    m_pPreview->SetGrid(m_sizes.Record(m_nChannel));
    std::array<ORV_Net_Rect_t, CVideoPreviewCtrl::kMotionAreas> areas{};
    ReadAreas(m_motion, kAreas, areas.data(), areas.size());
    m_pPreview->SetMotionAreas(areas.data());
    m_pPreview->StartPreview(LoginHandle(), static_cast<BYTE>(m_nChannel));
    m_pMotionFields->Show();
    // ShowOwn runs before the editor's Load. ApplyMotionState runs after it, so the enabling
    // follows the on flag the editor has just shown.
    ShowOwn(m_motion, m_motionOwn);
    m_pEditor->Load();
    ApplyMotionState();
    // Occlusion passes its own-linkage boxes; video loss passes nullptr because its block has no
    // record or snapshot arrays.
    const bool bAlarmLoaded = co_await LoadAlarm(m_occlusion, *m_pOcclusionFields, CFG_OCCLUSION, &m_occlusionOwn);
    // A failed occlusion read skips video loss entirely. The error has already been shown inside
    // LoadAlarm.
    if (!bAlarmLoaded) co_return;
    ApplyOcclusionState();
    const bool bAlarmLoaded2 = co_await LoadAlarm(m_loss, *m_pLossFields, CFG_VIDEO_LOSS, nullptr);
    if (!bAlarmLoaded2) co_return;
    ApplyLossState();
}

// Reads one block for the current channel and, only on success, shows its bound fields and its
// own-linkage boxes. It returns false after showing the error.
Flow<bool> CVideoInPage::LoadAlarm(CBlockImage& block, CBlockBinding& fields, ORV_Net_DevConfigCmd_e cmd,
                                   const OwnLinkage* own) {
    const bool bLoaded2 = co_await LoadBlock(block, cmd, m_nChannel);
    if (!bLoaded2) {
        ShowLastError();
        co_return false;
    }
    fields.Show();
    if (own != nullptr) ShowOwn(block, *own);
    co_return true;
}

void CVideoInPage::ShowOwn(const CBlockImage& block, const OwnLinkage& own) {
    // Channels at or past kLinkChannels have no entry of their own, so both boxes show unchecked.
    // Entry falls back to 0, but the && stops before it is read. For motion on channel 3, the
    // record box reads byte 973 and the snapshot box byte 989.
    const bool has = static_cast<size_t>(m_nChannel) < kLinkChannels;
    const size_t entry = has ? static_cast<size_t>(m_nChannel) : 0;
    own.pRecord->setChecked(has && block.U8(own.nRecord + entry) != 0);
    own.pSnapshot->setChecked(has && block.U8(own.nSnapshot + entry) != 0);
}

// The whole array is rewritten so only the target's entry can be set. For target 5, entries 0 to 4
// and 6 to 15 become 0 and entry 5 takes the box. A target outside the array, including a negative
// one, matches no entry, so every entry is cleared.
void CVideoInPage::StoreOwn(CBlockImage& block, const OwnLinkage& own, int nTarget) const {
    for (size_t entry = 0; entry < kLinkChannels; ++entry) {
        const bool target = entry == static_cast<size_t>(nTarget);
        block.PutU8(own.nRecord + entry, target && own.pRecord->isChecked() ? 1 : 0);
        block.PutU8(own.nSnapshot + entry, target && own.pSnapshot->isChecked() ? 1 : 0);
    }
}

// Turning motion off clears the preview's areas, and turning it on reloads them from the block.
// Areas drawn since the last Set are replaced by an off-then-on toggle.
void CVideoInPage::ApplyMotionState() {
    const bool on = m_pMotion->isChecked();
    m_pPreview->EnableMotionEdit(on ? TRUE : FALSE);
    if (on) {
        std::array<ORV_Net_Rect_t, CVideoPreviewCtrl::kMotionAreas> areas{};
        ReadAreas(m_motion, kAreas, areas.data(), areas.size());
        m_pPreview->SetMotionAreas(areas.data());
    } else {
        m_pPreview->ClearMotionArea(-1);
    }
    // Enables motion's dependents. Its sound-mode combo is left to UpdateSoundModes, and its
    // record and snapshot boxes to the channel check below.
    EnableAll(this, {262, 1274, 1275, 1276, 1069, 431, 1200, 435}, on);
    // The own boxes also need the current channel to have an entry in the arrays.
    const bool own = on && static_cast<size_t>(m_nChannel) < kLinkChannels;
    m_motionOwn.pRecord->setEnabled(own);
    m_motionOwn.pSnapshot->setEnabled(own);
    UpdateSoundModes();
    UpdateSummaries();
}

void CVideoInPage::ApplyOcclusionState() {
    const bool on = m_pOcclusion->isChecked();
    // Unlike motion, whose flag the editor writes, occlusion writes its on flag into the block
    // here, on each click and at InitPage.
    m_occlusion.PutU8(kOcclusionOn, on ? 1 : 0);
    EnableAll(this, {265, 558, 1070, 1071, 1074, 266, 1202}, on);
    const bool own = on && static_cast<size_t>(m_nChannel) < kLinkChannels;
    m_occlusionOwn.pRecord->setEnabled(own);
    m_occlusionOwn.pSnapshot->setEnabled(own);
    UpdateSoundModes();
    UpdateSummaries();
}

void CVideoInPage::ApplyLossState() {
    const bool on = m_pLoss->isChecked();
    // Video loss writes its on flag the same way; it has no own-linkage boxes to enable.
    m_loss.PutU8(kLossOn, on ? 1 : 0);
    EnableAll(this, {1075, 1076, 1077, 268, 1209}, on);
    UpdateSoundModes();
    UpdateSummaries();
}

// isEnabledTo(this) is true only if the sound box would be enabled with the page as top. That box
// was just set by EnableAll, so a mode combo is enabled only when its detector is on and its sound
// box is checked.
void CVideoInPage::UpdateSoundModes() {
    const std::pair<QCheckBox*, QComboBox*> pairs[] = {{m_pMotionSound, m_pMotionSoundMode},
                                                       {m_pOcclusionSound, m_pOcclusionSoundMode},
                                                       {m_pLossSound, m_pLossSoundMode}};
    for (auto [sound, mode] : pairs) mode->setEnabled(sound->isEnabledTo(this) && sound->isChecked());
}

// The copy-to list uses summary text 896, and each output list uses 895.
void CVideoInPage::UpdateSummaries() {
    UpdateCheckListSummary(m_pCopyTo, 896);
    for (CCheckComboBox* outputs : {m_pMotionOutputs, m_pOcclusionOutputs, m_pLossOutputs})
        UpdateCheckListSummary(outputs, 895);
}

// Load starts the preview for the current channel, so the running preview is stopped before
// m_nChannel changes.
void CVideoInPage::OnChannelChanged() {
    int64_t channel = 0;
    // With no selected value, nothing is stopped or reloaded.
    if (!CBlockBinding::SelectedValue(m_pChannel, &channel)) return;
    m_pPreview->StopPreview();
    m_nChannel = static_cast<int>(channel);
    Reload();
}

// Hiding the page stops the live preview, as Shutdown does below.
void CVideoInPage::OnHidden() { m_pPreview->StopPreview(); }

void CVideoInPage::Shutdown() { m_pPreview->StopPreview(); }

// Checks the preview's areas rather than the block. An area counts only with positive width and
// height.
bool CVideoInPage::HasMotionArea() const {
    std::array<ORV_Net_Rect_t, CVideoPreviewCtrl::kMotionAreas> areas{};
    m_pPreview->GetMotionAreas(areas.data());
    for (const ORV_Net_Rect_t& area : areas)
        if (area.width > 0 && area.height > 0) return true;
    return false;
}

// Own linkage is rebuilt before each target's send, so each target carries only its own entry,
// while loss goes out as it stands. A failed motion send returns false at once, and the && skips
// video loss if occlusion fails.
Flow<bool> CVideoInPage::WriteTo(int nChannel) {
    StoreOwn(m_motion, m_motionOwn, nChannel);
    const bool bSent = co_await SendBlock(m_motion, CFG_MOTION_DETECT, nChannel);
    if (!bSent) co_return false;
    StoreOwn(m_occlusion, m_occlusionOwn, nChannel);
    co_return co_await SendBlock(m_occlusion, CFG_OCCLUSION, nChannel) &&
        co_await SendBlock(m_loss, CFG_VIDEO_LOSS, nChannel);
}

// Order matters: the editor stores its shown day and checks the week before areas and fields are
// stored. Any refusal returns before anything is sent.
Action CVideoInPage::OnSet() {
    if (!MaySend(m_pSet)) co_return;
    // StoreForSet fails only when the motion schedule is on and the week check rejects it; message
    // 919 is shown.
    if (!m_pEditor->StoreForSet()) co_return ShowMessage(919, MB_ICONERROR);
    // Motion on with no area of positive size shows message 966 and sends nothing.
    if (m_pMotion->isChecked() && !HasMotionArea()) co_return ShowMessage(966, MB_ICONINFORMATION);
    std::array<ORV_Net_Rect_t, CVideoPreviewCtrl::kMotionAreas> areas{};
    m_pPreview->GetMotionAreas(areas.data());
    // The preview's areas are copied into the motion block at offset 5.
    WriteAreas(m_motion, kAreas, areas.data(), areas.size());
    // A failed Store returns here without any message of this page's own.
    if (!m_pMotionFields->Store() || !m_pOcclusionFields->Store() || !m_pLossFields->Store()) co_return;
    auto work = [this](int channel) { return WriteTo(channel); };
    // WriteCopyTo receives the current channel and the copy-to list, and calls work for each
    // channel it writes.
    const bool bWritten = co_await WriteCopyTo(m_pCopyTo, m_nChannel, std::move(work));
    // ShowDone appears only when WriteCopyTo reports success.
    if (bWritten) ShowDone();
}
