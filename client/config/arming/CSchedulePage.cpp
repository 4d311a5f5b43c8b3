/*
 * Edits a channel's recording and snapshot schedules, each held in its own block with its own week
 * editor. Choosing a channel in the list stores it in m_nChannel and reloads. Load reads both
 * blocks for that channel, reading the snapshot one even after the recording read fails. Set
 * checks both editors, then writes both blocks to the current channel and to each checked copy-to
 * channel, recording before snapshot.
 */
#include "CSchedulePage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "CBlockBinding.h"
#include "CWeekScheduleEditor.h"
#include "controls/CAutoWidthComboBox.h"
#include "controls/CCheckComboBox.h"
#include "controls/CheckListSummary.h"

namespace {
// The recording block: flag 0, timetable 1; the snapshot block: flag 0,
// timetable 5.
constexpr size_t kRecordFlag = 0, kRecordWeek = 1, kSnapshotFlag = 0, kSnapshotWeek = 5;
// Each schedule has six periods per day.
constexpr int kRows = 6;
// Row ids: enable box, the four edits (each edit's arrows: its id + 1), and
// on the recording schedule the stream profile and audio lists.
constexpr int kRecordRows[kRows][7] = {
    {1199, 1116, 1118, 1120, 1122, 1085, 1086}, {1200, 1125, 1127, 1129, 1131, 1087, 1088},
    {1201, 1173, 1175, 1177, 1179, 1090, 1091}, {1202, 1181, 1183, 1185, 1187, 1092, 1093},
    {1203, 1189, 1191, 1193, 1195, 1094, 1095}, {1209, 1210, 1212, 1214, 1216, 1096, 1097}};
// Snapshot rows have no stream or audio list, so each gives only the enable box and the four
// edits.
constexpr int kSnapshotRows[kRows][5] = {{1204, 1133, 1135, 1137, 1139}, {1205, 1141, 1143, 1145, 1147},
                                         {1206, 1149, 1151, 1153, 1155}, {1207, 1157, 1159, 1161, 1163},
                                         {1208, 1165, 1167, 1169, 1171}, {1218, 1219, 1221, 1223, 1225}};
// Rows 18 dialog units apart.
constexpr int kRowStep = 18;

// For record row 0 this gives enable 1199, edits 1116, 1118, 1120, 1122, arrows 1117, 1119, 1121,
// 1123, stream 1085 and audio 1086; without bLists, nStream and nAudio keep their defaults.
CWeekScheduleEditor::RowIds IdsOf(const int* ids, bool bLists) {
    CWeekScheduleEditor::RowIds row{ids[0], {ids[1], ids[2], ids[3], ids[4]}, {ids[1] + 1, ids[2] + 1, ids[3] + 1, ids[4] + 1}};
    if (bLists) {
        row.nStream = ids[5];
        row.nAudio = ids[6];
    }
    return row;
}
}  // namespace

CSchedulePage::CSchedulePage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    AddLabel(435, QStringLiteral("通道："), 14, 12, 40);
    m_pChannel = Add<CAutoWidthComboBox>(471, 56, 10, 80, 14);
    AddLabel(427, QStringLiteral("复制该设置到："), 160, 12, 66);
    m_pCopyTo = Add<CCheckComboBox>(373, 228, 10, 150, 14);

    CWeekScheduleEditor::Controls record;
    record.pGroup = AddCheck(1197, QStringLiteral("录像计划"), 14, 36, 80);
    record.pWeekday = Add<CAutoWidthComboBox>(473, 100, 34, 70, 14);
    // Record rows start at y 54 and are 18 apart, so the sixth row sits at 144.
    for (int r = 0; r < kRows; ++r)
        record.rows.push_back(CWeekScheduleEditor::MakeRow(this, IdsOf(kRecordRows[r], true),
                                                           QStringLiteral("时段%1").arg(r + 1), 24, 54 + kRowStep * r));
    record.pCopyLabel = AddLabel(263, QStringLiteral("时间复制到："), 24, 164, 56);
    record.pCopyDays = Add<CCheckComboBox>(1115, 82, 162, 130, 14);
    record.pCopy = AddButton(382, QStringLiteral("复制"), 218, 162, 44);

    CWeekScheduleEditor::Controls snapshot;
    snapshot.pGroup = AddCheck(1198, QStringLiteral("截图计划"), 14, 190, 80);
    snapshot.pWeekday = Add<CAutoWidthComboBox>(1089, 100, 188, 70, 14);
    // Snapshot rows start at y 208, so the sixth row sits at 298.
    for (int r = 0; r < kRows; ++r)
        snapshot.rows.push_back(CWeekScheduleEditor::MakeRow(this, IdsOf(kSnapshotRows[r], false),
                                                             QStringLiteral("时段%1").arg(r + 1), 24, 208 + kRowStep * r));
    snapshot.pCopyLabel = AddLabel(262, QStringLiteral("时间复制到："), 24, 318, 56);
    snapshot.pCopyDays = Add<CCheckComboBox>(1124, 82, 316, 130, 14);
    snapshot.pCopy = AddButton(383, QStringLiteral("复制"), 218, 316, 44);
    // The Set button on this page uses id 574.
    m_pSet = AddActionButton(574, QStringLiteral("设置"), 511);

    // Both editors keep their flag at offset 0, while the timetables start at 1 and 5.
    m_pRecord = new CWeekScheduleEditor(m_record, kRecordFlag, kRecordWeek, std::move(record), this);
    m_pSnapshot = new CWeekScheduleEditor(m_snapshot, kSnapshotFlag, kSnapshotWeek, std::move(snapshot), this);

    // activated fires only when the user picks an entry, not when the current index is changed by
    // code.
    connect(m_pChannel, &QComboBox::activated, this, [this] { OnChannelChanged(); });
    connect(m_pCopyTo, &CCheckComboBox::CheckChanged, this, [this] { UpdateSummary(); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

void CSchedulePage::InitPage() {
    const int channels = ChannelCount(Device());
    FillChannelList(m_pChannel, channels);
    // The copy-to list offers every channel the device has.
    FillCheckList(m_pCopyTo, channels, 804);
    m_pRecord->Init();
    m_pSnapshot->Init();
    UpdateSummary();
    // Set depends on both blocks and on the predicate over the copy-to list.
    AddSender(m_pSet, {&m_record, &m_snapshot}, [this] { return HasTargets(m_pCopyTo); });
}

void CSchedulePage::UpdateSummary() {
    UpdateCheckListSummary(m_pCopyTo, 896);
}

Flow<> CSchedulePage::Load() {
    // Both blocks are invalidated first, so they stay invalid when there is no channel or a read
    // fails.
    m_record.Invalidate();
    m_snapshot.Invalidate();
    // A device without channels has no schedule to read.
    if (m_pChannel->count() == 0) co_return;
    // The snapshot schedule is read after a failed recording one too.
    const bool bLoaded = co_await LoadBlock(m_record, CFG_RECORD_SCHEDULE, m_nChannel);
    if (bLoaded)
        m_pRecord->Load();
    else
        ShowLastError();
    // This read runs whatever bLoaded was, and each failure reports its own error.
    const bool bLoaded2 = co_await LoadBlock(m_snapshot, CFG_SNAPSHOT_SCHEDULE, m_nChannel);
    if (bLoaded2)
        m_pSnapshot->Load();
    else
        ShowLastError();
}

void CSchedulePage::OnChannelChanged() {
    int64_t channel = 0;
    // Without a selected value, the channel and the shown blocks stay as they were.
    if (!CBlockBinding::SelectedValue(m_pChannel, &channel)) return;
    m_nChannel = static_cast<int>(channel);
    Reload();
}

Action CSchedulePage::OnSet() {
    if (!MaySend(m_pSet)) co_return;
    // Both editors store before the check, so each one's data is updated even when the other
    // fails.
    const bool recordOk = m_pRecord->StoreForSet();
    const bool snapshotOk = m_pSnapshot->StoreForSet();
    if (!recordOk || !snapshotOk) co_return ShowMessage(919, MB_ICONERROR);
    auto work = [this](int channel) { return WriteTo(channel); };
    // Each target channel gets both blocks through WriteTo.
    const bool bWritten = co_await WriteCopyTo(m_pCopyTo, m_nChannel, std::move(work));
    if (bWritten) ShowDone();
}

// The && short-circuits: if the recording write fails, the snapshot write is skipped for that
// channel and false is returned.
Flow<bool> CSchedulePage::WriteTo(int nChannel) {
    co_return co_await SendBlock(m_record, CFG_RECORD_SCHEDULE, nChannel) &&
        co_await SendBlock(m_snapshot, CFG_SNAPSHOT_SCHEDULE, nChannel);
}
