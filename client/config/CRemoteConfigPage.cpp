#include "CRemoteConfigPage.h"

#include <QApplication>
#include <QCursor>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "CBlockBinding.h"
#include "CBlockImage.h"
#include "CClientData.h"
#include "CDeviceTask.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "CTextTable.h"
#include "MainWindow.h"
#include "CWaitCursor.h"
#include "CheckedFormat.h"
#include "DialogUnits.h"
#include "controls/CCheckComboBox.h"
#include "controls/DialogControls.h"

namespace {
// The index of a per-item block travels in one byte.
constexpr int kMaxChannels = 256;

// Lifts the wait cursor while a box waits for the user, and puts it back.
class CNormalCursor {
public:
    CNormalCursor() {
        for (; QApplication::overrideCursor() != nullptr; ++m_nLifted) QApplication::restoreOverrideCursor();
    }
    ~CNormalCursor() {
        for (int i = 0; i < m_nLifted; ++i) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    CNormalCursor(const CNormalCursor&) = delete;
    CNormalCursor& operator=(const CNormalCursor&) = delete;

private:
    int m_nLifted = 0;
};
}  // namespace

static_assert(sizeof(ORV_Net_DevCapacity_t) == 74, "capacity record");

CRemoteConfigPage::CRemoteConfigPage(UINT nIDTemplate, BYTE byDevIndex, QWidget* pParent)
    : CConfigPage(nIDTemplate, pParent), m_byDevIndex(byDevIndex) {
    resize(DluToPxX(kPageWidth), DluToPxY(kPageHeight));
}

BOOL CRemoteConfigPage::OnInitDialog() {
    CConfigPage::OnInitDialog();
    InitPage();
    m_bAdmin = CClientData::GetInstance()->IsAdminUser(m_byDevIndex) != FALSE;
    UpdateSenders();
    return TRUE;
}

void CRemoteConfigPage::OnShown() { Reload(); }

void CRemoteConfigPage::Reload() {
    Load();
    UpdateSenders();
}

int CRemoteConfigPage::ChannelCount(const DeviceRecord& dev) {
    return std::min(kMaxChannels, DeviceChannelCount(dev));
}

int CRemoteConfigPage::AlarmInCount(const DeviceRecord& dev) { return dev.stCapacity.byAlarmIn; }

int CRemoteConfigPage::AlarmOutCount(const DeviceRecord& dev) { return dev.stCapacity.byAlarmOut; }

const DeviceRecord& CRemoteConfigPage::Device() const {
    return CClientData::GetInstance()->stDevice[m_byDevIndex % kDeviceCount];
}

uint32_t CRemoteConfigPage::LoginHandle() const { return Device().dwLoginHandle; }

namespace {

// A block as one read brought it. Blocks may carry passwords: no copy is
// left behind, on whichever thread the read ends.
struct BlockRead {
    bool bOk = false;
    uint32_t dwError = 0;
    std::vector<uint8_t> bytes;

    BlockRead() = default;
    BlockRead(BlockRead&&) = default;
    BlockRead& operator=(BlockRead&&) = default;
    BlockRead(const BlockRead&) = delete;
    BlockRead& operator=(const BlockRead&) = delete;
    ~BlockRead() { SecureZero(bytes.data(), bytes.size()); }
};

// The library's read of a block, on the calling thread (a device task's
// worker).
BlockRead ReadBlock(uint32_t hLogin, ORV_Net_DevConfigCmd_e cmd, int nIndex, size_t size) {
    BlockRead read;
    read.bytes.assign(size, 0);
    uint32_t received = 0;
    read.bOk = ORV_Net_DevConfigGet(hLogin, cmd, static_cast<uint32_t>(nIndex), read.bytes.data(),
                                    static_cast<uint32_t>(read.bytes.size()), &received);
    if (!read.bOk) read.dwError = ORV_Net_LastErrorGet();
    return read;
}

}  // namespace

bool CRemoteConfigPage::LoadBlock(CBlockImage& image, ORV_Net_DevConfigCmd_e cmd, int nIndex) {
    image.Invalidate();
    m_dwReadError = 0;
    const uint32_t hLogin = LoginHandle();
    const size_t size = image.Size();
    // The windows go on painting while the device answers; before the
    // dialog shows (its first page), the main window shows the wait.
    QWidget* busy = isVisible() ? static_cast<QWidget*>(this) : GetAppMainWindow();
    std::optional<BlockRead> read = CDeviceTask::Run<BlockRead>(
        [hLogin, cmd, nIndex, size] { return ReadBlock(hLogin, cmd, nIndex, size); }, {}, busy);
    // Cut short by the program's end: nothing was read.
    if (!read) return false;
    if (!read->bOk) {
        m_dwReadError = read->dwError;
        return false;
    }
    image.Accept(read->bytes.data(), nIndex);
    return true;
}

bool CRemoteConfigPage::SendBlock(const CBlockImage& image, ORV_Net_DevConfigCmd_e cmd, int nIndex) {
    m_dwReadError = 0;
    return ORV_Net_DevConfigSet(LoginHandle(), cmd, static_cast<uint32_t>(nIndex), image.Data(),
                                static_cast<uint32_t>(image.Size()));
}

bool CRemoteConfigPage::ShowBlock(CBlockImage& image, CBlockBinding& fields, ORV_Net_DevConfigCmd_e cmd, int nIndex) {
    bool ok = false;
    {
        CWaitCursor wait;
        ok = LoadBlock(image, cmd, nIndex);
    }
    if (!ok) {
        ShowLastError();
        return false;
    }
    fields.Show();
    return true;
}

bool CRemoteConfigPage::Report(const std::function<bool()>& call) {
    bool ok = false;
    {
        CWaitCursor wait;
        ok = call();
    }
    if (!ok) {
        ShowLastError();
        return false;
    }
    ShowDone();
    return true;
}

bool CRemoteConfigPage::SendBlocks(std::initializer_list<std::pair<const CBlockImage*, ORV_Net_DevConfigCmd_e>> blocks) {
    return Report([&] {
        for (const auto& [image, cmd] : blocks)
            if (!SendBlock(*image, cmd, 0)) return false;
        return true;
    });
}

void CRemoteConfigPage::AddSender(QWidget* pCtrl, std::vector<const CBlockImage*> needs, std::function<bool()> ready) {
    m_senders.push_back({pCtrl, std::move(needs), std::move(ready)});
    pCtrl->setEnabled(MaySend(pCtrl));
}

bool CRemoteConfigPage::MaySend(const QWidget* pCtrl) const {
    if (!m_bAdmin) return false;
    for (const Sender& sender : m_senders) {
        if (sender.pCtrl != pCtrl) continue;
        for (const CBlockImage* image : sender.needs)
            if (!image->IsLoaded()) return false;
        return !sender.ready || sender.ready();
    }
    return true;
}

void CRemoteConfigPage::UpdateSenders() {
    for (const Sender& sender : m_senders) sender.pCtrl->setEnabled(MaySend(sender.pCtrl));
}

void CRemoteConfigPage::ShowLastError() {
    // A read ran on a device task's thread, whose last error is not this
    // thread's: LoadBlock kept it.
    const uint32_t dwRead = std::exchange(m_dwReadError, 0);
    ShowError(dwRead != 0 ? dwRead : ORV_Net_LastErrorGet());
}

void CRemoteConfigPage::ShowError(uint32_t dwCode) {
    CNormalCursor cursor;
    CMsgBox::Show(this, CTextTable::GetInstance()->ErrorText(dwCode), MB_ICONERROR);
}

void CRemoteConfigPage::ShowDone() { ShowMessage(799, MB_ICONINFORMATION); }

void CRemoteConfigPage::ShowMessage(UINT nTextId, UINT uFlags) {
    CNormalCursor cursor;
    CMsgBox::ShowText(this, nTextId, uFlags);
}

bool CRemoteConfigPage::Confirm(const QString& strText) {
    CNormalCursor cursor;
    return CMsgBox::Show(this, strText, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CRemoteConfigPage::FillChannelList(QComboBox* pCombo, int nCount) {
    pCombo->clear();
    for (int i = 0; i < nCount; ++i) pCombo->addItem(LangFormat(804, {i + 1}), i);
    if (nCount > 0) pCombo->setCurrentIndex(0);
}

void CRemoteConfigPage::FillCheckList(CCheckComboBox* pList, int nCount, const std::function<QString(int)>& text) {
    pList->clear();
    for (int i = 0; i < nCount; ++i) pList->addItem(text(i), i);
    pList->addItem(LangText(880), -1);
}

void CRemoteConfigPage::FillCheckList(CCheckComboBox* pList, int nCount, UINT nItemText) {
    FillCheckList(pList, nCount, [nItemText](int i) { return LangFormat(nItemText, {i + 1}); });
}

bool CRemoteConfigPage::HasTargets(const CCheckComboBox* pList) {
    for (int i = 0; i < pList->count(); ++i)
        if (pList->itemData(i).toInt() >= 0) return true;
    return false;
}

bool CRemoteConfigPage::WriteCopyTo(CCheckComboBox* pList, int nCurrent, const std::function<bool(int)>& write) {
    std::vector<int> targets;
    for (int i = 0; i < pList->count(); ++i) {
        int index = pList->itemData(i).toInt();
        if (index >= 0 && (pList->IsChecked(i) || index == nCurrent)) targets.push_back(index);
    }
    for (int index : targets) {
        if (write(index)) continue;
        ShowLastError();
        return false;
    }
    return !targets.empty();
}

QLabel* CRemoteConfigPage::AddLabel(int nID, const QString& strText, int x, int y, int w, int h) {
    return AddStatic(this, nID, strText, x, y, w, h);
}

QPushButton* CRemoteConfigPage::AddButton(int nID, const QString& strText, int x, int y, int w, int h) {
    return ::AddButton(this, nID, strText, x, y, w, h);
}

QCheckBox* CRemoteConfigPage::AddCheck(int nID, const QString& strText, int x, int y, int w, int h) {
    return ::AddCheck(this, nID, strText, x, y, w, h);
}

QRadioButton* CRemoteConfigPage::AddRadio(int nID, const QString& strText, int x, int y, int w, int h) {
    return AddWithText<QRadioButton>(nID, strText, x, y, w, h);
}

QGroupBox* CRemoteConfigPage::AddGroup(int nID, const QString& strText, int x, int y, int w, int h) {
    auto* group = AddWithText<QGroupBox>(nID, strText, x, y, w, h);
    group->lower();
    return group;
}
