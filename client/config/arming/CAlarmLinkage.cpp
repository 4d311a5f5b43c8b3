/*
 * Builds the linkage controls an alarm page shares (sound and its mode, record, snapshot and
 * output lists, e-mail and flash), binds them to block fields at offsets the page gives, fills the
 * lists for a device and keeps the sound mode's enabled state and the list summaries current.
 */
#include "CAlarmLinkage.h"

#include <QCheckBox>
#include <QLabel>

#include "CBlockBinding.h"
#include "CLangManager.h"
#include "CRemoteConfigPage.h"
#include "LinkageLists.h"
#include "controls/CAutoWidthComboBox.h"
#include "controls/CCheckComboBox.h"
#include "controls/CheckListSummary.h"
#include "controls/DialogControls.h"

namespace {
// Places a freshly made control at its template rectangle and hands it back, so construction and
// placement fit in one expression.
template <typename T>
T* Placed(T* widget, int id, int x, int y, int w, int h) {
    PlaceCtrl(widget, id, x, y, w, h);
    return widget;
}
}  // namespace

CAlarmLinkage::CAlarmLinkage(QWidget* pPage, const Layout& l) : QObject(pPage) {
    // The lists stand 75 units right of their labels, 2 higher.
    const int listX = l.x + 75;
    // Row n lies nRowStep units below row 0; e.g. y 10 and step 18 put row 3 at 64 and its list at
    // 62.
    auto row = [&l](int n) { return l.y + l.nRowStep * n; };
    m_pSound = Placed(new QCheckBox(QStringLiteral("联动声音告警"), pPage), 1217, l.x, row(0), l.nSoundWidth, 10);
    m_pSoundMode = Placed(new CAutoWidthComboBox(pPage), 1220, l.x + l.nModeX, row(0) - 2, l.nModeWidth, 14);
    Placed(new QLabel(QStringLiteral("联动录像："), pPage), 428, l.x, row(1), 72, 8);
    m_pRecord = Placed(new CCheckComboBox(pPage), 1221, listX, row(1) - 2, 150, 14);
    Placed(new QLabel(QStringLiteral("联动截图："), pPage), 429, l.x, row(2), 72, 8);
    m_pSnapshot = Placed(new CCheckComboBox(pPage), 1222, listX, row(2) - 2, 150, 14);
    Placed(new QLabel(QStringLiteral("联动GPIO输出："), pPage), 430, l.x, row(3), 72, 8);
    m_pOutputs = Placed(new CCheckComboBox(pPage), 1223, listX, row(3) - 2, 150, 14);
    m_pEmail = Placed(new QCheckBox(QStringLiteral("联动E-Mail"), pPage), 1218, l.x, row(4), 80, 10);
    m_pFlash = Placed(new QCheckBox(QStringLiteral("联动屏闪"), pPage), 1219, l.x + 85, row(4), 80, 10);

    // Clicking the sound box, or checking any list item, refreshes the mode's enabled state and
    // the list summaries.
    connect(m_pSound, &QCheckBox::clicked, this, [this] { Update(); });
    for (CCheckComboBox* list : {m_pRecord, m_pSnapshot, m_pOutputs})
        connect(list, &CCheckComboBox::CheckChanged, this, [this] { Update(); });
}

void CAlarmLinkage::Bind(CBlockBinding& fields, const Offsets& at) const {
    fields.Check(m_pSound, at.sound);
    fields.Combo(m_pSoundMode, at.soundMode, 4);
    fields.CheckList(m_pRecord, at.record, kLinkChannels);
    fields.CheckList(m_pSnapshot, at.snapshot, kLinkChannels);
    fields.Check(m_pEmail, at.email);
    fields.Check(m_pFlash, at.flash);
    fields.CheckList(m_pOutputs, at.outputs, kLinkOutputs);
}

void CAlarmLinkage::Fill(const DeviceRecord& dev) {
    FillSoundModes(m_pSoundMode);
    CRemoteConfigPage::FillCheckList(m_pRecord, LinkChannelCount(dev), 804);
    CRemoteConfigPage::FillCheckList(m_pSnapshot, LinkChannelCount(dev), 804);
    CRemoteConfigPage::FillCheckList(m_pOutputs, LinkOutputCount(dev), 872);
    // Update after refilling so the summaries describe the new items.
    Update();
}

void CAlarmLinkage::Update() {
    // The mode follows the sound box only while that box itself is enabled, so disabling the box
    // disables the mode too.
    m_pSoundMode->setEnabled(m_pSound->isEnabled() && m_pSound->isChecked());
    const std::pair<CCheckComboBox*, UINT> lists[] = {{m_pRecord, 896}, {m_pSnapshot, 896}, {m_pOutputs, 895}};
    for (auto [list, prefix] : lists) UpdateCheckListSummary(list, prefix);
}
