/*
 * Edits one channel's privacy masks, channel name and OSD through three block images, each bound
 * to its own controls, with a preview that draws the masks and the three OSD texts. Load reads the
 * three in turn, passing the masks, the video size and the text positions to the preview and
 * showing each block's fields. The checks and lists keep the preview's texts and the enabled
 * controls in step. Set sends privacy and name to the current channel only, then reads the
 * device's OSD block again, puts the page's fields and the preview's text positions over it and
 * writes it to the current channel and each copy target.
 */
#include "COsdPage.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cstring>
#include <string>

#include "CBlockBinding.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "CTextTable.h"
#include "CheckedFormat.h"
#include "DialogUnits.h"
#include "controls/CAutoWidthComboBox.h"
#include "controls/CCheckComboBox.h"
#include "controls/CheckListSummary.h"
#include "preview/AreaCodec.h"
#include "preview/CVideoPreviewCtrl.h"

namespace {
// The privacy block: masks on 0, mask type 1, four areas from 5.
constexpr size_t kPrivacyOn = 0, kMaskType = 1, kMasks = 5;
// The OSD block.
constexpr size_t kOutline = 0, kShowName = 1, kShowText = 10, kText = 19, kTextSize = 32, kShowTime = 51,
                 kWeekday = 60, kDateFormat = 61, kTimeFormat = 65, kShowPicture = 85, kTransparency = 94;
// Where the three texts' positions lie (x; y follows at x + 4): channel
// name, custom text, date and time.
constexpr size_t kTextPos[CVideoPreviewCtrl::kOsdTexts] = {2, 11, 52};
// Names and custom texts are cut at 31 bytes, one short of the 32-byte text field.
constexpr int kNameBytes = 31;

// Fixed lists: text id and value.
using Items = std::initializer_list<std::pair<UINT, int>>;
// Item data is what the bound field receives; the text ids give the shown words.
const Items kMaskTypes = {{805, 0}, {806, 1}};
const Items kDateFormats = {{807, 0}, {808, 1}, {809, 2}, {810, 3}, {811, 4}, {812, 5}};
const Items kTimeFormats = {{813, 0}, {814, 1}};
// Used for both the weekday and the outline lists; UpdateTimeText takes value 1 as showing the
// weekday.
const Items kShowHide = {{815, 0}, {816, 1}};
const Items kTransparencies = {{817, 0}, {818, 1}, {819, 2}, {820, 3}};

// Selects the first item, so a list never starts without a selection.
void Fill(QComboBox* combo, const Items& items) {
    for (auto [id, value] : items) combo->addItem(LangText(id), value);
    combo->setCurrentIndex(0);
}

// A text as the preview takes it: GBK, a character GBK lacks as "?".
std::string GbkOf(const QString& text) {
    // The buffer starts zeroed and the string is taken up to its first zero byte.
    char bytes[128] = {};
    CGbkCodec::FromUnicode(text, bytes, sizeof(bytes));
    return bytes;
}
}  // namespace

COsdPage::COsdPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    AddLabel(263, QStringLiteral("通道："), 14, 12, 40);
    m_pChannel = Add<CAutoWidthComboBox>(471, 56, 10, 80, 14);
    AddLabel(553, QStringLiteral("复制该设置到："), 160, 12, 66);
    m_pCopyTo = Add<CCheckComboBox>(373, 228, 10, 150, 14);

    // The preview is placed by converting the dialog-unit position to pixels.
    m_pPreview = new CVideoPreviewCtrl(this);
    m_pPreview->move(DluToPxX(14), DluToPxY(32));
    AddLabel(435, QStringLiteral("提示：预览OSD参数不支持远程配置"), 14, 148, 214);

    m_pPrivacy = AddCheck(252, QStringLiteral("启用隐私遮挡"), 240, 32, 120);
    AddLabel(262, QStringLiteral("遮块类型："), 252, 50, 66);
    m_pMaskType = Add<CAutoWidthComboBox>(557, 320, 48, 90, 14);
    m_pClear = AddButton(291, QStringLiteral("清空"), 416, 48, 44);
    m_pShowName = AddCheck(253, QStringLiteral("显示通道名称"), 240, 72, 120);
    AddLabel(269, QStringLiteral("通道名称："), 252, 90, 66);
    m_pName = Add<QLineEdit>(1067, 320, 88, 140, 14);
    m_pShowText = AddCheck(254, QStringLiteral("显示自定义文本"), 240, 110, 78);
    m_pText = Add<QLineEdit>(1068, 320, 108, 140, 14);
    m_pShowTime = AddCheck(255, QStringLiteral("显示时间"), 240, 130, 120);
    AddLabel(264, QStringLiteral("日期格式："), 252, 148, 66);
    m_pDateFormat = Add<CAutoWidthComboBox>(558, 320, 146, 110, 14);
    AddLabel(265, QStringLiteral("时间制式："), 252, 166, 66);
    m_pTimeFormat = Add<CAutoWidthComboBox>(560, 320, 164, 110, 14);
    AddLabel(266, QStringLiteral("显示星期："), 252, 184, 66);
    m_pWeekday = Add<CAutoWidthComboBox>(561, 320, 182, 110, 14);
    AddLabel(267, QStringLiteral("字体包边："), 240, 206, 78);
    m_pOutline = Add<CAutoWidthComboBox>(562, 320, 204, 110, 14);
    m_pShowPicture = AddCheck(256, QStringLiteral("显示图片"), 240, 226, 120);
    AddLabel(268, QStringLiteral("图片透明度："), 252, 244, 66);
    m_pTransparency = Add<CAutoWidthComboBox>(563, 320, 242, 110, 14);
    m_pSet = AddActionButton(3, QStringLiteral("设置"), 511);

    m_pPrivacyFields = new CBlockBinding(m_privacy, this);
    m_pPrivacyFields->Check(m_pPrivacy, kPrivacyOn);
    m_pPrivacyFields->Combo(m_pMaskType, kMaskType, 4);
    m_pNameFields = new CBlockBinding(m_name, this);
    // The name block is one text field covering the whole image, cut at 31 bytes.
    m_pNameFields->Text(m_pName, 0, m_name.Size(), kNameBytes);
    m_pOsdFields = new CBlockBinding(m_osd, this);
    // Outline and weekday are 1-byte fields; the other lists bind 4 bytes.
    m_pOsdFields->Combo(m_pOutline, kOutline, 1);
    m_pOsdFields->Check(m_pShowName, kShowName);
    m_pOsdFields->Check(m_pShowText, kShowText);
    m_pOsdFields->Text(m_pText, kText, kTextSize, kNameBytes);
    m_pOsdFields->Check(m_pShowTime, kShowTime);
    m_pOsdFields->Combo(m_pWeekday, kWeekday, 1);
    m_pOsdFields->Combo(m_pDateFormat, kDateFormat, 4);
    m_pOsdFields->Combo(m_pTimeFormat, kTimeFormat, 4);
    m_pOsdFields->Check(m_pShowPicture, kShowPicture);
    m_pOsdFields->Combo(m_pTransparency, kTransparency, 4);

    connect(m_pChannel, &QComboBox::activated, this, [this] { OnChannelChanged(); });
    connect(m_pCopyTo, &CCheckComboBox::CheckChanged, this, [this] { UpdateSummary(); });
    connect(m_pPrivacy, &QCheckBox::clicked, this, [this] { ApplyPrivacyState(); });
    // Clear acts only when MaySend allows the button; it empties the preview's masks, which reach
    // the device only with the next Set.
    connect(m_pClear, &QPushButton::clicked, this, [this] {
        if (MaySend(m_pClear)) m_pPreview->ClearMaskArea(-1);
    });
    connect(m_pShowName, &QCheckBox::clicked, this, [this] { UpdateNameText(); });
    // Typing updates the preview's name as it goes.
    connect(m_pName, &QLineEdit::textChanged, this, [this] { UpdateNameText(); });
    connect(m_pShowText, &QCheckBox::clicked, this, [this] { UpdateCustomText(); });
    connect(m_pText, &QLineEdit::textChanged, this, [this] { UpdateCustomText(); });
    connect(m_pShowTime, &QCheckBox::clicked, this, [this] { UpdateTimeText(); });
    for (QComboBox* combo : {m_pDateFormat, m_pTimeFormat, m_pWeekday})
        connect(combo, &QComboBox::activated, this, [this] { UpdateTimeText(); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

void COsdPage::InitPage() {
    const int channels = ChannelCount(Device());
    FillChannelList(m_pChannel, channels);
    // The video-size records are sized for every channel; LoadPrivacy fetches the current
    // channel's.
    m_sizes.Reset(channels);
    m_pPreview->SetDrawFlags(CVideoPreviewCtrl::PREVIEW_DRAW_OSD | CVideoPreviewCtrl::PREVIEW_DRAW_MASK);
    Fill(m_pMaskType, kMaskTypes);
    Fill(m_pDateFormat, kDateFormats);
    Fill(m_pTimeFormat, kTimeFormats);
    Fill(m_pWeekday, kShowHide);
    Fill(m_pOutline, kShowHide);
    Fill(m_pTransparency, kTransparencies);
    FillCheckList(m_pCopyTo, channels, 804);
    // The privacy controls: the box for an administrator, the type and the
    // clear button while the box is checked too.
    auto masksOn = [this] { return m_pPrivacy->isChecked(); };
    AddSender(m_pPrivacy);
    // 262 is the mask-type label, enabled with its list.
    AddSender(GetDlgItem(262), {}, masksOn);
    AddSender(m_pMaskType, {}, masksOn);
    AddSender(m_pClear, {}, masksOn);
    // Set sends the privacy, name and OSD blocks and is allowed only with a copy target chosen.
    AddSender(m_pSet, {&m_privacy, &m_name, &m_osd}, [this] { return HasTargets(m_pCopyTo); });
    // Brings the preview and the dependent controls in line with the initial states before any
    // load.
    ApplyPrivacyState();
    UpdateCustomText();
    UpdateTimeText();
    UpdateSummary();
}

Flow<> COsdPage::Load() {
    m_privacy.Invalidate();
    m_name.Invalidate();
    m_osd.Invalidate();
    // With no channels nothing is read and all three blocks stay unloaded.
    if (m_pChannel->count() == 0) co_return;
    // Each part goes on after a failure of the one before.
    co_await LoadPrivacy();
    co_await LoadName();
    co_await LoadOsd();
}

Flow<> COsdPage::LoadPrivacy() {
    const bool bLoaded = co_await LoadBlock(m_privacy, CFG_PRIVACY_MASK, m_nChannel);
    // A failed privacy read ends this part before the preview starts; a failed size fetch only
    // reports, and the grid takes the record m_sizes holds for the channel.
    if (!bLoaded) co_return ShowLastError();
    const bool bSized = co_await FetchVideoSize(m_sizes, m_nChannel);
    if (!bSized) ShowLastError();
    m_pPreview->SetGrid(m_sizes.Record(m_nChannel));
    // Zeroed first; ReadAreas fills the rectangles from offset 5 of the privacy block.
    std::array<ORV_Net_Rect_t, CVideoPreviewCtrl::kMaskAreas> masks{};
    ReadAreas(m_privacy, kMasks, masks.data(), masks.size());
    m_pPreview->SetMaskAreas(masks.data());
    // The preview starts only after the privacy block loaded; a channel change, hiding and
    // shutdown stop it.
    m_pPreview->StartPreview(LoginHandle(), static_cast<BYTE>(m_nChannel));
    m_pPrivacyFields->Show();
    // Show has just set the box from the block; an unchecked box then clears the masks handed to
    // the preview above.
    ApplyPrivacyState();
}

Flow<> COsdPage::LoadName() {
    // The name comes from the channel-name export into a 32-byte buffer, not from a config block,
    // and is then accepted into m_name.
    auto name = std::make_shared<std::array<char, 32>>();
    const uint32_t hLogin = LoginHandle();
    const auto channel = static_cast<uint8_t>(m_nChannel);
    auto work = [hLogin, channel, name] {
        return Outcome(NetCall<ORV_Net_ChannelNameGet>(hLogin, channel, name->data()));
    };
    const bool bCalled = co_await Call(std::move(work));
    if (!bCalled)
        co_return ShowLastError();
    m_name.Accept(reinterpret_cast<const uint8_t*>(name->data()), m_nChannel);
    m_pNameFields->Show();
    UpdateNameText();
}

Flow<> COsdPage::LoadOsd() {
    const bool bLoaded2 = co_await LoadBlock(m_osd, CFG_OSD, m_nChannel);
    if (!bLoaded2) co_return ShowLastError();
    m_pOsdFields->Show();
    for (int i = 0; i < CVideoPreviewCtrl::kOsdTexts; ++i)
        m_pPreview->SetOsdTextPos(i, m_osd.I32(kTextPos[i]), m_osd.I32(kTextPos[i] + 4));
    // Shown fields changed the checks and lists, so all three preview texts are built again.
    UpdateNameText();
    UpdateCustomText();
    UpdateTimeText();
}

void COsdPage::ApplyPrivacyState() {
    const bool on = m_pPrivacy->isChecked();
    m_pPreview->EnableMaskEdit(on ? TRUE : FALSE);
    // Switched off, the masks are gone: Set writes none.
    if (!on) m_pPreview->ClearMaskArea(-1);
    // Re-evaluates the senders' conditions, so the mask type and Clear follow the box.
    UpdateSenders();
}

void COsdPage::UpdateNameText() {
    // A null text takes the channel name off the preview.
    m_pPreview->SetOsdText(0, m_pShowName->isChecked() ? GbkOf(m_pName->text()).c_str() : nullptr);
}

void COsdPage::UpdateCustomText() {
    const bool on = m_pShowText->isChecked();
    // The custom text edit is usable only while its text is shown.
    m_pText->setEnabled(on);
    m_pPreview->SetOsdText(1, on ? GbkOf(m_pText->text()).c_str() : nullptr);
}

void COsdPage::UpdateTimeText() {
    const bool on = m_pShowTime->isChecked();
    // The three labels of the date, time and weekday lists.
    for (int id : {264, 265, 266}) GetDlgItem(id)->setEnabled(on);
    for (QComboBox* combo : {m_pDateFormat, m_pTimeFormat, m_pWeekday}) combo->setEnabled(on);
    if (!on) return m_pPreview->SetOsdText(2, nullptr);
    int64_t date = 0, time = 0, weekday = 0;
    // Any list without a selection leaves the preview's time text as it was.
    if (!CBlockBinding::SelectedValue(m_pDateFormat, &date) || !CBlockBinding::SelectedValue(m_pTimeFormat, &time) ||
        !CBlockBinding::SelectedValue(m_pWeekday, &weekday))
        return;
    m_pPreview->SetOsdText(2, GbkOf(DateTimeSample(QDateTime::currentDateTime(), date, time, weekday == 1)).c_str());
}

// Builds the preview's sample: a date in one of six orders, then an optional weekday name, then
// the time. Formats 0 to 2 are numeric with dashes, 3 to 5 take the same orders through language
// texts 960 to 962, and an unknown format leaves the date part empty.
QString COsdPage::DateTimeSample(const QDateTime& when, int64_t nDateFormat, int64_t nTimeFormat, bool bWeekday) {
    const QDate d = when.date();
    const QTime t = when.time();
    const int y = d.year(), m = d.month(), day = d.day();
    QString text;
    switch (nDateFormat) {
        case 0: text = FormatText(QStringLiteral("%04d-%02d-%02d"), {y, m, day}); break;
        case 1: text = FormatText(QStringLiteral("%02d-%02d-%04d"), {m, day, y}); break;
        case 2: text = FormatText(QStringLiteral("%02d-%02d-%04d"), {day, m, y}); break;
        case 3: text = LangFormat(960, {y, m, day}); break;
        case 4: text = LangFormat(961, {m, day, y}); break;
        case 5: text = LangFormat(962, {day, m, y}); break;
        default: break;
    }
    if (bWeekday) {
        QString name;
        // Qt numbers Monday 1 to Sunday 7; % 7 turns Sunday into 0 and leaves Monday to Saturday
        // as 1 to 6.
        CTextTable::GetInstance()->WeekdayText(name, static_cast<BYTE>(d.dayOfWeek() % 7));
        text += QLatin1Char(' ') + name;
    }
    // Format 0 at 15:04:05 adds " 15:04:05"; format 1 adds text 963 and "03:04:05". Hour 12 gives
    // 12 - 12 = 0, shown as 00.
    if (nTimeFormat == 0) {
        text += FormatText(QStringLiteral(" %02d:%02d:%02d"), {t.hour(), t.minute(), t.second()});
    } else if (nTimeFormat == 1) {
        const bool morning = t.hour() < 12;
        text += FormatText(QStringLiteral(" %s %02d:%02d:%02d"),
                           {LangText(morning ? 964 : 963), morning ? t.hour() : t.hour() - 12, t.minute(), t.second()});
    }
    return text;
}

void COsdPage::UpdateSummary() {
    UpdateCheckListSummary(m_pCopyTo, 896);
}

void COsdPage::OnChannelChanged() {
    int64_t channel = 0;
    if (!CBlockBinding::SelectedValue(m_pChannel, &channel)) return;
    // The preview is stopped before the channel changes; LoadPrivacy starts it again for the new
    // channel.
    m_pPreview->StopPreview();
    m_nChannel = static_cast<int>(channel);
    Reload();
}

void COsdPage::OnHidden() { m_pPreview->StopPreview(); }

void COsdPage::Shutdown() { m_pPreview->StopPreview(); }

// The store's result is not checked; the name is cut at its first zero byte or at 31 bytes and
// sent with the channel-name export to the current channel.
Flow<bool> COsdPage::SendName() {
    m_pNameFields->Store();
    const char* field = m_name.Field(0, m_name.Size());
    const std::string name(field, strnlen(field, kNameBytes));
    const uint32_t hLogin = LoginHandle();
    const auto channel = static_cast<uint8_t>(m_nChannel);
    // The name is captured by value, so the work owns its own copy of the bytes.
    auto work2 = [hLogin, channel, name] { return Outcome(NetCall<ORV_Net_ChannelNameSet>(hLogin, channel, name.c_str())); };
    co_return co_await Call(
        std::move(work2));
}

Action COsdPage::OnSet() {
    // Without the privacy fields stored, nothing at all is sent.
    if (!MaySend(m_pSet) || !m_pPrivacyFields->Store()) co_return;
    std::array<ORV_Net_Rect_t, CVideoPreviewCtrl::kMaskAreas> masks{};
    m_pPreview->GetMaskAreas(masks.data());
    // The preview's masks replace the areas at offset 5 before the block is sent.
    WriteAreas(m_privacy, kMasks, masks.data(), masks.size());
    // The name is sent only after the privacy block succeeded, since && skips its co_await
    // otherwise.
    const bool bSent = co_await SendBlock(m_privacy, CFG_PRIVACY_MASK, m_nChannel) && co_await SendName();
    if (!bSent) co_return ShowLastError();
    // The device's own OSD block under the page's fields.
    const bool bLoaded3 = co_await LoadBlock(m_osd, CFG_OSD, m_nChannel);
    // A failed read stops Set before anything of the OSD is sent; the senders are updated on this
    // path.
    if (!bLoaded3) {
        ShowLastError();
        co_return UpdateSenders();
    }
    if (!m_pOsdFields->Store()) co_return;
    // The preview's current positions replace the x and y just read.
    for (int i = 0; i < CVideoPreviewCtrl::kOsdTexts; ++i) {
        int x = 0, y = 0;
        m_pPreview->GetOsdTextPos(i, &x, &y);
        m_osd.PutU32(kTextPos[i], static_cast<uint32_t>(x));
        m_osd.PutU32(kTextPos[i] + 4, static_cast<uint32_t>(y));
    }
    // Only the OSD block goes to the copy targets; masks and name stay on the current channel.
    auto work3 = [this](int channel) { return SendBlock(m_osd, CFG_OSD, channel); };
    const bool bWritten = co_await WriteCopyTo(m_pCopyTo, m_nChannel, std::move(work3));
    // Done is shown only when every OSD write succeeded.
    if (bWritten)
        ShowDone();
}
