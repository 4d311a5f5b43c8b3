/*
 * The snapshot page binds one channel's snapshot block to three quality radios and a fourth,
 * unlabelled radio. Load empties the block and reads it for the selected channel. Picking a
 * channel records it and reloads the page. Set stores the radios into the block, then writes that
 * same image to the channel and to the channels checked in the copy-to list. It reports success
 * only when those writes succeed.
 */
#include "CSnapshotPage.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "CBlockBinding.h"
#include "controls/CAutoWidthComboBox.h"
#include "controls/CCheckComboBox.h"
#include "controls/CheckListSummary.h"

CSnapshotPage::CSnapshotPage(BYTE byDevIndex, QWidget* pParent) : CRemoteConfigPage(IDD, byDevIndex, pParent) {
    AddLabel(435, QStringLiteral("通道："), 14, 12, 40);
    m_pChannel = Add<CAutoWidthComboBox>(471, 56, 10, 80, 14);
    AddLabel(436, QStringLiteral("复制该设置到："), 160, 12, 66);
    m_pCopyTo = Add<CCheckComboBox>(373, 228, 10, 150, 14);
    AddGroup(433, QStringLiteral("图像质量："), 7, 35, 180, 80);
    QRadioButton* high = AddRadio(1078, QStringLiteral("高质量"), 21, 52, 100);
    QRadioButton* medium = AddRadio(1079, QStringLiteral("中等质量"), 21, 70, 100);
    QRadioButton* low = AddRadio(1080, QStringLiteral("低质量"), 21, 88, 100);
    // Shows a value the device holds that none of the three is.
    auto* other = new QRadioButton(this);
    PlaceCtrl(other, 0, 110, 88, 60, 10);
    // A QButtonGroup is exclusive by default, so checking the extra radio for an unknown value
    // unchecks the three named ones.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* radio : {high, medium, low, other}) group->addButton(radio);
    m_pSet = AddActionButton(574, QStringLiteral("设置"), 511);

    m_pFields = new CBlockBinding(m_snapshot, this);
    // The block's values 1, 2 and 3 pair with high, medium and low. The extra radio stands for
    // every other value.
    m_pFields->Radios({{high, 1}, {medium, 2}, {low, 3}}, other, 0, 4);

    connect(m_pChannel, &QComboBox::activated, this, [this] { OnChannelChanged(); });
    connect(m_pCopyTo, &CCheckComboBox::CheckChanged, this, [this] { UpdateCheckListSummary(m_pCopyTo, 896); });
    connect(m_pSet, &QPushButton::clicked, this, [this] { OnSet(); });
}

void CSnapshotPage::InitPage() {
    int channels = ChannelCount(Device());
    FillChannelList(m_pChannel, channels);
    FillCheckList(m_pCopyTo, channels, 804);
    UpdateCheckListSummary(m_pCopyTo, 896);
    // High is checked before any block arrives, so one choice always shows.
    GetDlgItem(1078)->setProperty("checked", true);
    AddSender(m_pSet, {&m_snapshot}, [this] { return HasTargets(m_pCopyTo); });
}

Flow<> CSnapshotPage::Load() {
    // Emptied first, so an empty channel list or a failed read leaves nothing of the previous
    // channel in the block.
    m_snapshot.Invalidate();
    // With no channels listed there is nothing to read.
    if (m_pChannel->count() > 0) co_await ShowBlock(m_snapshot, *m_pFields, CFG_SNAPSHOT, m_nChannel);
}

void CSnapshotPage::OnChannelChanged() {
    int64_t channel = 0;
    // With nothing selected the page keeps its channel and does not reload.
    if (!CBlockBinding::SelectedValue(m_pChannel, &channel)) return;
    m_nChannel = static_cast<int>(channel);
    Reload();
}

Action CSnapshotPage::OnSet() {
    // Nothing is sent when MaySend refuses or the radios cannot be stored into the block.
    if (!MaySend(m_pSet) || !m_pFields->Store()) co_return;
    // Each target channel gets one write of the same block image.
    auto work = [this](int channel) { return SendBlock(m_snapshot, CFG_SNAPSHOT, channel); };
    const bool bWritten = co_await WriteCopyTo(m_pCopyTo, m_nChannel, std::move(work));
    // ShowDone runs only when WriteCopyTo reports the writes as done.
    if (bWritten)
        ShowDone();
}
