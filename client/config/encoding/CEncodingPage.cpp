/*
 * Lays out a stream's configurations, each a group of resolution, quality, rate-control and
 * frame-rate lists and a bit-rate edit bound to its own 32-byte record; the records lie back to
 * back in one image. Load reads the channel's reference-quality table if it has none yet, then the
 * records, and for every preset quality fills and locks the three rate controls from the table. A
 * channel change reloads through OnChannelChanged. Set stores the fields and writes the same
 * records to the current channel and to each copy target.
 */
#include "CEncodingPage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <utility>

#include "CBlockBinding.h"
#include "CLangManager.h"
#include "EncodePreset.h"
#include "controls/CAutoWidthComboBox.h"
#include "controls/CCheckComboBox.h"
#include "controls/CNumEdit.h"
#include "controls/CheckListSummary.h"

namespace {
// One encoding record.
constexpr size_t kRecordSize = 32, kResolution = 0, kQuality = 4, kRateCtrl = 8, kBitRate = 12, kFrameRate = 16;
// Quality items: custom, then the presets normal, good, very good.
constexpr std::pair<UINT, int> kQualities[] = {{821, 0}, {822, 3}, {823, 5}, {824, 6}};
// Label texts in the order of ConfigIds' ctrls and labels: resolution, quality, rate control,
// frame rate, bit-rate cap.
constexpr const char* kLabels[5] = {"视频分辨率：", "图像质量：", "码率控制：", "帧率：", "码率上限 (kbps)："};
}  // namespace

// m_records gets room for every configuration at once (the main stream's three make 96 bytes). The
// subclass must then call AddConfig exactly nConfigs times, because AddConfig places the bindings
// by the configurations added so far and Load indexes m_configs up to nConfigs.
CEncodingPage::CEncodingPage(UINT nIDTemplate, BYTE byDevIndex, QWidget* pParent, uint8_t byStream, int nConfigs,
                             int nChannelLabelId)
    : CRemoteConfigPage(nIDTemplate, byDevIndex, pParent),
      m_byStream(byStream),
      m_nConfigs(nConfigs),
      m_records(kRecordSize * static_cast<size_t>(nConfigs)) {
    AddLabel(nChannelLabelId, QStringLiteral("通道："), 14, 12, 40);
    m_pChannel = Add<CAutoWidthComboBox>(471, 56, 10, 80, 14);
    AddLabel(436, QStringLiteral("复制该设置到："), 160, 12, 66);
    m_pCopyTo = Add<CCheckComboBox>(373, 228, 10, 150, 14);
    m_pSet = AddActionButton(574, QStringLiteral("设置"), 511);
    // The binding is created here, before the subclass constructor's AddConfig calls add to it.
    m_pFields = new CBlockBinding(m_records, this);

    connect(m_pChannel, &QComboBox::activated, this, [this] { OnChannelChanged(); });
    connect(m_pCopyTo, &CCheckComboBox::CheckChanged, this, [this] { UpdateCheckListSummary(m_pCopyTo, 896); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

// Places a 180 by 118 dialog-unit group at (x, y) with five rows 20 units apart. lockIds gathers
// the rate-control, frame-rate and bit-rate controls with their labels, which EnableConfig
// switches together.
void CEncodingPage::AddConfig(const ConfigIds& ids, int x, int y) {
    AddGroup(ids.nGroup, QString::fromUtf8(ids.pszTitle), x, y, 180, 118);
    for (int i = 0; i < 5; ++i) AddLabel(ids.labels[i], QString::fromUtf8(kLabels[i]), x + 8, y + 18 + 20 * i, 72);
    Config config;
    config.pResolution = Add<CAutoWidthComboBox>(ids.ctrls[0], x + 82, y + 16, 90, 14);
    config.pQuality = Add<CAutoWidthComboBox>(ids.ctrls[1], x + 82, y + 36, 90, 14);
    config.pRateCtrl = Add<CAutoWidthComboBox>(ids.ctrls[2], x + 82, y + 56, 90, 14);
    config.pFrameRate = Add<CAutoWidthComboBox>(ids.ctrls[3], x + 82, y + 76, 90, 14);
    config.pBitRate = Add<CNumEdit>(ids.ctrls[4], x + 82, y + 96, 90, 14);
    config.lockIds = {ids.ctrls[2], ids.ctrls[3], ids.ctrls[4], ids.labels[2], ids.labels[3], ids.labels[4]};
    // Config n's fields start at 32 * n: the second configuration's quality lies at 32 + 4 = 36
    // and its bit rate at 32 + 12 = 44.
    size_t base = kRecordSize * m_configs.size();
    m_pFields->Combo(config.pResolution, base + kResolution, 4);
    m_pFields->Combo(config.pQuality, base + kQuality, 4);
    m_pFields->Combo(config.pRateCtrl, base + kRateCtrl, 4);
    m_pFields->Number(config.pBitRate, base + kBitRate);
    m_pFields->Combo(config.pFrameRate, base + kFrameRate, 4);
    int index = static_cast<int>(m_configs.size());
    // Quality and resolution both trigger the look-up because a preset is found by the pair; index
    // is captured by value so each group reaches its own Config.
    connect(config.pQuality, &QComboBox::activated, this, [this, index] { OnQualityChanged(index); });
    connect(config.pResolution, &QComboBox::activated, this, [this, index] { OnQualityChanged(index); });
    m_configs.push_back(config);
}

void CEncodingPage::InitPage() {
    int channels = ChannelCount(Device());
    // One unloaded table per channel; Load fills the current channel's on first need.
    m_refTables.assign(static_cast<size_t>(channels), CBlockImage(kRefQualitySize));
    FillChannelList(m_pChannel, channels);
    FillCheckList(m_pCopyTo, channels, 804);
    UpdateCheckListSummary(m_pCopyTo, 896);
    for (Config& config : m_configs) {
        FillResolutions(config.pResolution);
        for (auto [id, quality] : kQualities) config.pQuality->addItem(LangText(id), quality);
        config.pRateCtrl->addItem(QStringLiteral("VBR"), 2);
        config.pRateCtrl->addItem(QStringLiteral("CBR"), 1);
        for (int fps = 1; fps <= 30; ++fps) config.pFrameRate->addItem(QString::number(fps), fps);
        // The guard skips an empty list, which FillResolutions leaves when the device's class
        // offers no resolutions.
        for (QComboBox* combo : {config.pResolution, config.pQuality, config.pRateCtrl, config.pFrameRate})
            if (combo->count() > 0) combo->setCurrentIndex(0);
        config.pBitRate->SetRange(8, 6144);
    }
    // Set is allowed only with at least one copy target and at least one real resolution on offer.
    AddSender(m_pSet, {&m_records}, [this] { return HasTargets(m_pCopyTo) && OffersResolutions(); });
}

// Looks only at the first configuration's list, since InitPage fills every list with the same
// FillResolutions; items CBlockBinding reports as extra do not count, so a list holding only those
// blocks Set.
bool CEncodingPage::OffersResolutions() const {
    const QComboBox* combo = m_configs.front().pResolution;
    for (int i = 0; i < combo->count(); ++i)
        if (!CBlockBinding::IsExtraItem(combo, i)) return true;
    return false;
}

// Null for a channel outside the tables, as with m_nChannel 0 against a device of no channels,
// where the vector is empty.
CBlockImage* CEncodingPage::RefTable() {
    if (m_nChannel < 0 || static_cast<size_t>(m_nChannel) >= m_refTables.size()) return nullptr;
    return &m_refTables[static_cast<size_t>(m_nChannel)];
}

Flow<> CEncodingPage::Load() {
    // The records are marked unloaded first, so an early return leaves no loaded records.
    m_records.Invalidate();
    CBlockImage* ref = RefTable();
    if (ref == nullptr) co_return;
    const uint32_t hLogin = LoginHandle();
    const auto channel = static_cast<uint8_t>(m_nChannel);
    const uint8_t byStream = m_byStream;
    // The table is read only while unloaded; OnHidden marks every table unloaded, so it is read
    // again after the page was hidden.
    if (!ref->IsLoaded()) {
        auto table = std::make_shared<std::vector<uint8_t>>(kRefQualitySize, 0);
        // The work captures handle, channel, stream and the shared buffer by value, so it needs
        // nothing of the page; the coroutine keeps its own reference to read the result.
        auto work = [hLogin, channel, byStream, table] {
            return Outcome(NetCall<ORV_Net_RefQualityGet>(
                hLogin, channel, byStream, reinterpret_cast<ORV_Net_RefQualityTable_t*>(table->data())));
        };
        const bool bCalled = co_await Call(std::move(work));
        // A failed table read only reports the error; the records are still read, and without the
        // table no preset can fill the controls.
        if (!bCalled)
            ShowLastError();
        else if ((*table)[0] == m_byStream)
            ref->Accept(table->data(), m_nChannel);
    }
    auto records = std::make_shared<std::vector<uint8_t>>(m_records.Size(), 0);
    auto work2 = [hLogin, channel, byStream, records] {
        ORV_Net_EncodeVideoSel_t sel{byStream, 0};
        return Outcome(NetCall<ORV_Net_EncodeVideoGet>(
            hLogin, channel, &sel, reinterpret_cast<ORV_Net_EncodeVideoCfg_t*>(records->data())));
    };
    const bool bCalled2 = co_await Call(std::move(work2));
    if (!bCalled2)
        co_return ShowLastError();
    // Accepted under the channel it was read for.
    m_records.Accept(records->data(), m_nChannel);
    m_pFields->Show();
    for (int k = 0; k < m_nConfigs; ++k) {
        // A preset shows the table's values; custom settings the device's.
        if (m_records.I32(kRecordSize * static_cast<size_t>(k) + kQuality) != 0)
            OnQualityChanged(k);
        else
            EnableConfig(m_configs[static_cast<size_t>(k)], true);
    }
}

// Enables or disables every control in lockIds, looking each one up by its id.
void CEncodingPage::EnableConfig(const Config& config, bool bEnable) {
    for (int id : config.lockIds) GetDlgItem(id)->setEnabled(bEnable);
}

// A quality of 0 (custom) unlocks the three controls, any other locks them. Only with the
// channel's table loaded and a resolution selected is the preset for the resolution and quality
// pair looked up; found, it selects its rate control and frame rate and writes its bit rate,
// otherwise the locked controls keep their values.
void CEncodingPage::OnQualityChanged(int nConfig) {
    const Config& config = m_configs[static_cast<size_t>(nConfig)];
    int64_t quality = 0, resolution = 0;
    // No selected quality leaves the group as it is.
    if (!CBlockBinding::SelectedValue(config.pQuality, &quality)) return;
    EnableConfig(config, quality == 0);
    CBlockImage* ref = RefTable();
    if (ref == nullptr || !ref->IsLoaded() || !CBlockBinding::SelectedValue(config.pResolution, &resolution)) return;
    std::optional<EncodePreset> preset =
        LookUpPreset(ref->Data(), ref->Size(), static_cast<int>(resolution), static_cast<int>(quality));
    if (!preset) return;
    CBlockBinding::SelectListedValue(config.pRateCtrl, preset->nRateCtrl);
    CBlockBinding::SelectListedValue(config.pFrameRate, preset->nFrameRate);
    config.pBitRate->setText(QString::number(preset->nBitRate));
}

void CEncodingPage::OnChannelChanged() {
    int64_t channel = 0;
    if (!CBlockBinding::SelectedValue(m_pChannel, &channel)) return;
    // Reload then reads the records, and if need be the table, of the chosen channel.
    m_nChannel = static_cast<int>(channel);
    Reload();
}

void CEncodingPage::OnHidden() {
    // Every channel's table is read again once the page shows once more.
    for (CBlockImage& table : m_refTables) table.Invalidate();
}

Action CEncodingPage::OnSet() {
    if (!MaySend(m_pSet) || !m_pFields->Store()) co_return;
    const uint32_t hLogin = LoginHandle();
    const uint8_t byStream = m_byStream;
    // The stored records are copied into one shared buffer, and every channel written gets these
    // same bytes, so each copy target receives the current channel's configurations.
    auto records = std::make_shared<std::vector<uint8_t>>(m_records.Data(), m_records.Data() + m_records.Size());
    auto write = [this, hLogin, byStream, records](int channel) {
        return Call([hLogin, byStream, records, channel] {
            ORV_Net_EncodeVideoSel_t sel{byStream, 0};
            return Outcome(NetCall<ORV_Net_EncodeVideoSet>(
                hLogin, static_cast<uint8_t>(channel), &sel,
                reinterpret_cast<const ORV_Net_EncodeVideoCfg_t*>(records->data())));
        });
    };
    // WriteCopyTo hands each channel to write, and write runs the set export for that channel on
    // the shared records.
    const bool bWritten = co_await WriteCopyTo(m_pCopyTo, m_nChannel, write);
    // Done is shown only when WriteCopyTo reports success.
    if (bWritten) ShowDone();
}
