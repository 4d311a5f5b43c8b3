/*
 * Provides the base of every remote-configuration page. At init it moves all controls except the
 * recorded action buttons into a scroll area. When the page is smaller than its needed size, it
 * lays the buttons out along the bottom edge. Each time the page is shown it awaits Load and then
 * re-evaluates which send controls are enabled. Block reads and writes run through OnDevice with
 * value-only captures, and their byte copies are zeroed when dropped. A failed call keeps its
 * error code in m_dwCallError until ShowLastError reports it, and message boxes lift the wait
 * cursor while they are open.
 */
#include "CRemoteConfigPage.h"

#include <QApplication>
#include <QCursor>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "CBlockBinding.h"
#include "CBlockImage.h"
#include "CClientData.h"
#include "CLangManager.h"
#include "CMsgBox.h"
#include "CTextTable.h"
#include "preview/CVideoSizeCache.h"
#include "CheckedFormat.h"
#include "DialogUnits.h"
#include "controls/CCheckComboBox.h"
#include "controls/DialogControls.h"

namespace {
// The index of a per-item block travels in one byte.
constexpr int kMaxChannels = 256;
// The margin the action buttons keep to a page's edges in less room than
// designed, the room above them, and what a page needs beyond its
// controls.
constexpr int kActionEdgeDlu = 4;
constexpr int kActionGapDlu = 2;
constexpr int kContentMarginDlu = 2;

// Lifts the wait cursor while a box waits for the user, and puts it back.
class CNormalCursor {
public:
    // Pops every override cursor and counts them; the destructor pushes the same number back, each
    // as the wait cursor whatever shape it had.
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

// Compilation fails if the capacity record changes size.
static_assert(sizeof(ORV_Net_DevCapacity_t) == 74, "capacity record");

CRemoteConfigPage::CRemoteConfigPage(UINT nIDTemplate, BYTE byDevIndex, QWidget* pParent)
    : CConfigPage(nIDTemplate, pParent), m_byDevIndex(byDevIndex) {
    // Pages start at their designed size; later resizes by the dialog reach PlaceParts through
    // resizeEvent.
    resize(DesignedSize());
}

QSize CRemoteConfigPage::DesignedSize() { return {DluToPxX(kPageWidth), DluToPxY(kPageHeight)}; }

BOOL CRemoteConfigPage::OnInitDialog() {
    CConfigPage::OnInitDialog();
    // SeparateActions runs first, then InitPage; the admin flag is read after that so
    // UpdateSenders re-evaluates every sender InitPage registered.
    SeparateActions();
    InitPage();
    m_bAdmin = CClientData::GetInstance()->IsAdminUser(m_byDevIndex) != FALSE;
    UpdateSenders();
    return TRUE;
}

void CRemoteConfigPage::SeparateActions() {
    // Runs at most once per page.
    if (m_pScroll != nullptr) return;
    const auto isAction = [this](const QWidget* ctrl) {
        return std::find(m_actions.begin(), m_actions.end(), ctrl) != m_actions.end();
    };
    std::vector<QWidget*> controls;
    // Top-level windows and the recorded action buttons stay where they are; every other child
    // widget moves.
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow() && !isAction(widget))
            controls.push_back(widget);
    QRect content;
    for (QWidget* ctrl : controls) content |= ctrl->geometry();
    for (QPushButton* button : m_actions) {
        m_actionPlaces.push_back(button->geometry());
        m_rcActions |= button->geometry();
    }
    const QSize margin(DluToPxX(kContentMarginDlu), DluToPxY(kContentMarginDlu));
    const QRect all = content | m_rcActions;
    // Corner plus one gives the size: controls reaching x = 399 and y = 249 need 400 by 250 pixels
    // plus the margin.
    m_needed = QSize(all.right() + 1, all.bottom() + 1) + margin;
    // The rest scrolls in an area made inside the page first, so that the
    // controls stay in the same window and keep their Tab order.
    m_pScroll = new QScrollArea(this);
    m_pScroll->setFrameShape(QFrame::NoFrame);
    m_pScroll->setFocusPolicy(Qt::NoFocus);
    auto* inner = new QWidget;
    inner->resize(QSize(content.right() + 1, content.bottom() + 1) + margin);
    m_pScroll->setWidget(inner);
    // Lowered so the action buttons, which remain children of the page, stack above it.
    m_pScroll->lower();
    for (QWidget* ctrl : controls) {
        // A control hidden on purpose stays hidden; the others show with
        // the page, or at once when it shows already.
        const bool hidden = ctrl->isHidden() && ctrl->testAttribute(Qt::WA_WState_ExplicitShowHide);
        const bool visible = ctrl->isVisible();
        const QRect place = ctrl->geometry();
        // Reparenting hides a widget, which is why the visibility read just before is restored
        // after the move.
        ctrl->setParent(inner);
        // The inner widget starts at the origin, so page coordinates carry over unchanged.
        ctrl->setGeometry(place);
        if (hidden) ctrl->hide();
        if (visible) ctrl->show();
    }
    m_pScroll->show();
    PlaceParts();
}

void CRemoteConfigPage::resizeEvent(QResizeEvent* event) {
    CConfigPage::resizeEvent(event);
    PlaceParts();
}

void CRemoteConfigPage::PlaceParts() {
    if (m_pScroll == nullptr) return;
    // With no action buttons, or enough room, the scroll area covers the page and the buttons
    // return to their designed places.
    if (m_actions.empty() || (width() >= m_needed.width() && height() >= m_needed.height())) {
        m_pScroll->setGeometry(rect());
        for (size_t i = 0; i < m_actions.size(); ++i) m_actions[i]->setGeometry(m_actionPlaces[i]);
        return;
    }
    // The row keeps its distance from the bottom, as one, and the buttons
    // of its right half theirs from the right edge; what scrolls ends
    // above them.
    const int dy = height() - DluToPxY(kActionEdgeDlu) - (m_rcActions.bottom() + 1);
    const int edge = DluToPxX(kActionEdgeDlu);
    const int room = width() - 2 * edge;
    if (m_rcActions.width() > room) {
        // A row wider than the page narrows to fit it, every button with it.
        const double k = static_cast<double>(std::max(0, room)) / m_rcActions.width();
        for (size_t i = 0; i < m_actions.size(); ++i) {
            const QRect& place = m_actionPlaces[i];
            m_actions[i]->setGeometry(edge + qRound((place.left() - m_rcActions.left()) * k), place.y() + dy,
                                      qRound(place.width() * k), place.height());
        }
    } else {
        // Only buttons whose centre lies right of half the designed width move by dx, and dx is
        // never positive, so they only ever move left.
        const int half = DesignedSize().width() / 2;
        int right = 0;
        for (const QRect& place : m_actionPlaces)
            if (place.center().x() > half) right = std::max(right, place.right() + 1);
        const int dx = std::min(0, width() - edge - right);
        for (size_t i = 0; i < m_actions.size(); ++i) {
            const QRect& place = m_actionPlaces[i];
            m_actions[i]->setGeometry(place.translated(place.center().x() > half ? dx : 0, dy));
        }
    }
    // The scroll area ends one gap above the moved row; its height is clamped at zero.
    m_pScroll->setGeometry(0, 0, width(), std::max(0, m_rcActions.top() + dy - DluToPxY(kActionGapDlu)));
}

void CRemoteConfigPage::ScrollToStart() {
    if (m_pScroll == nullptr) return;
    m_pScroll->horizontalScrollBar()->setValue(m_pScroll->horizontalScrollBar()->minimum());
    m_pScroll->verticalScrollBar()->setValue(m_pScroll->verticalScrollBar()->minimum());
}

void CRemoteConfigPage::OnShown() { Reload(); }

// Senders are re-evaluated only after Load finishes, so they reflect which images actually loaded.
Action CRemoteConfigPage::Reload() {
    co_await Load();
    UpdateSenders();
}

int CRemoteConfigPage::ChannelCount(const DeviceRecord& dev) {
    // Capped because a per-item index is sent as one byte.
    return std::min(kMaxChannels, DeviceChannelCount(dev));
}

int CRemoteConfigPage::AlarmInCount(const DeviceRecord& dev) { return dev.stCapacity.byAlarmIn; }

int CRemoteConfigPage::AlarmOutCount(const DeviceRecord& dev) { return dev.stCapacity.byAlarmOut; }

const DeviceRecord& CRemoteConfigPage::Device() const {
    // The modulo keeps any slot inside the device table.
    return CClientData::GetInstance()->stDevice[m_byDevIndex % kDeviceCount];
}

uint32_t CRemoteConfigPage::LoginHandle() const { return Device().dwLoginHandle; }

namespace {

// A block as one read brought it. Blocks may carry passwords: no copy is
// left behind, on whichever thread the read ends.
struct BlockRead {
    NetOutcome call;
    std::vector<uint8_t> bytes;

    BlockRead() = default;
    BlockRead(BlockRead&&) = default;
    BlockRead& operator=(BlockRead&&) = default;
    BlockRead(const BlockRead&) = delete;
    BlockRead& operator=(const BlockRead&) = delete;
    // Zeroes the read bytes whichever thread destroys the result.
    ~BlockRead() { SecureZero(bytes.data(), bytes.size()); }
};

// The library's read of a block, on the calling thread (a device task's
// worker).
BlockRead ReadBlock(uint32_t hLogin, ORV_Net_DevConfigCmd_e cmd, int nIndex, size_t size) {
    BlockRead read;
    // The buffer is exactly the image's size, which Accept later copies in full.
    read.bytes.assign(size, 0);
    uint32_t received = 0;
    read.call = Outcome(NetCall<ORV_Net_DevConfigGet>(hLogin, cmd, static_cast<uint32_t>(nIndex), read.bytes.data(),
                                                      static_cast<uint32_t>(read.bytes.size()), &received));
    return read;
}

// The bytes of a block to send: they may carry passwords too.
struct BlockBytes {
    std::vector<uint8_t> bytes;

    explicit BlockBytes(const CBlockImage& image)
        : bytes(static_cast<const uint8_t*>(image.Data()), static_cast<const uint8_t*>(image.Data()) + image.Size()) {}
    BlockBytes(const BlockBytes& other) = default;
    // The copy taken for sending is zeroed when its last owner goes.
    ~BlockBytes() { SecureZero(bytes.data(), bytes.size()); }
};

}  // namespace

Flow<bool> CRemoteConfigPage::LoadBlock(CBlockImage& image, ORV_Net_DevConfigCmd_e cmd, int nIndex) {
    // Invalidating first means a failed read leaves the image not loaded, which keeps its senders
    // disabled.
    image.Invalidate();
    m_dwCallError = 0;
    const uint32_t hLogin = LoginHandle();
    const size_t size = image.Size();
    // The work captures only values, never the page or the image, so the worker thread touches
    // neither.
    auto work = [hLogin, cmd, nIndex, size] { return ReadBlock(hLogin, cmd, nIndex, size); };
    BlockRead read = co_await OnDevice<BlockRead>(std::move(work), hLogin);
    if (!read.call.bOk) {
        m_dwCallError = read.call.dwError;
        co_return false;
    }
    // Only a successful read fills the image and records its index.
    image.Accept(read.bytes.data(), nIndex);
    co_return true;
}

Flow<bool> CRemoteConfigPage::SendBlock(const CBlockImage& image, ORV_Net_DevConfigCmd_e cmd, int nIndex) {
    const uint32_t hLogin = LoginHandle();
    // Shared because std::function copies its callable: every copy points at one buffer, which is
    // zeroed once.
    auto block = std::make_shared<BlockBytes>(image);
    auto work2 = [hLogin, cmd, nIndex, block] {
        return Outcome(NetCall<ORV_Net_DevConfigSet>(hLogin, cmd, static_cast<uint32_t>(nIndex), block->bytes.data(),
                                                     static_cast<uint32_t>(block->bytes.size())));
    };
    co_return co_await Call(std::move(work2));
}

Flow<bool> CRemoteConfigPage::ShowBlock(CBlockImage& image, CBlockBinding& fields, ORV_Net_DevConfigCmd_e cmd,
                                        int nIndex) {
    const bool bLoaded = co_await LoadBlock(image, cmd, nIndex);
    // On failure the error is reported and the controls keep what they showed before.
    if (!bLoaded) {
        ShowLastError();
        co_return false;
    }
    fields.Show();
    co_return true;
}

Flow<bool> CRemoteConfigPage::Call(std::function<NetOutcome()> call, bool bMustRun) {
    m_dwCallError = 0;
    const NetOutcome outcome = co_await OnDevice<NetOutcome>(std::move(call), LoginHandle(), {}, bMustRun);
    // The worker's error code is kept here because the GUI thread's own last error belongs to
    // other calls.
    if (!outcome.bOk) m_dwCallError = outcome.dwError;
    co_return outcome.bOk;
}

Flow<bool> CRemoteConfigPage::FetchVideoSize(CVideoSizeCache& sizes, int nChannel) {
    // A channel the cache already holds costs no device call.
    if (!sizes.NeedsRead(nChannel)) co_return true;
    const uint32_t hLogin = LoginHandle();
    auto record = std::make_shared<std::vector<uint8_t>>();
    auto work3 = [hLogin, nChannel, record] {
        *record = CVideoSizeCache::Read(hLogin, nChannel);
        // An empty record counts as a failed call.
        return Outcome(!record->empty());
    };
    const bool bCalled = co_await Call(std::move(work3));
    if (!bCalled)
        co_return false;
    // The cache changes only after a successful read.
    sizes.Store(nChannel, *record);
    co_return true;
}

Flow<bool> CRemoteConfigPage::Report(std::function<NetOutcome()> call) {
    const bool bCalled2 = co_await Call(std::move(call));
    if (!bCalled2) {
        ShowLastError();
        co_return false;
    }
    ShowDone();
    co_return true;
}

Flow<bool> CRemoteConfigPage::SendBlocks(const CBlockImage* pFirst, ORV_Net_DevConfigCmd_e eFirst,
                                          const CBlockImage* pSecond, ORV_Net_DevConfigCmd_e eSecond) {
    bool bSent = co_await SendBlock(*pFirst, eFirst, 0);
    // The second block is sent only after the first succeeds, both at index 0, and a single
    // message reports the pair.
    if (bSent && pSecond != nullptr) bSent = co_await SendBlock(*pSecond, eSecond, 0);
    if (!bSent) {
        ShowLastError();
        co_return false;
    }
    ShowDone();
    co_return true;
}

void CRemoteConfigPage::AddSender(QWidget* pCtrl, std::vector<const CBlockImage*> needs, std::function<bool()> ready) {
    m_senders.push_back({pCtrl, std::move(needs), std::move(ready)});
    // The control's enabled state is set at once and again on every UpdateSenders.
    pCtrl->setEnabled(MaySend(pCtrl));
}

bool CRemoteConfigPage::MaySend(const QWidget* pCtrl) const {
    // A non-admin user may never send; for an admin, a control that is not registered is always
    // enabled.
    if (!m_bAdmin) return false;
    for (const Sender& sender : m_senders) {
        if (sender.pCtrl != pCtrl) continue;
        for (const CBlockImage* image : sender.needs)
            if (!image->IsLoaded()) return false;
        // Every needed image must be loaded, and the ready check, when given, must also pass.
        return !sender.ready || sender.ready();
    }
    return true;
}

void CRemoteConfigPage::UpdateSenders() {
    for (const Sender& sender : m_senders) sender.pCtrl->setEnabled(MaySend(sender.pCtrl));
}

void CRemoteConfigPage::ShowLastError() {
    // The calls ran on device tasks' threads, whose last error is not this
    // thread's: Call and LoadBlock kept it. This thread's own last error
    // belongs to some other call: a failure that left none is said as
    // unknown.
    ShowError(std::exchange(m_dwCallError, 0));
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
    // Item data is the 0-based index and the text shows it 1-based.
    for (int i = 0; i < nCount; ++i) pCombo->addItem(LangFormat(804, {i + 1}), i);
    if (nCount > 0) pCombo->setCurrentIndex(0);
}

void CRemoteConfigPage::FillCheckList(CCheckComboBox* pList, int nCount, const std::function<QString(int)>& text) {
    pList->clear();
    for (int i = 0; i < nCount; ++i) pList->addItem(text(i), i);
    // The trailing item carries -1, which the bindings skip and HasTargets ignores.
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

Flow<bool> CRemoteConfigPage::WriteCopyTo(CCheckComboBox* pList, int nCurrent, std::function<Flow<bool>(int)> write) {
    std::vector<int> targets;
    for (int i = 0; i < pList->count(); ++i) {
        int index = pList->itemData(i).toInt();
        // The current index is always written, even if its box is unchecked: with current 0 and
        // item 2 checked, 0 and then 2 are written.
        if (index >= 0 && (pList->IsChecked(i) || index == nCurrent)) targets.push_back(index);
    }
    for (int index : targets) {
        const bool bWritten = co_await write(index);
        if (bWritten) continue;
        // Stops at the first failed write and shows its error; targets already written stay
        // written.
        ShowLastError();
        co_return false;
    }
    // False when the list offers no target at all.
    co_return !targets.empty();
}

QLabel* CRemoteConfigPage::AddLabel(int nID, const QString& strText, int x, int y, int w, int h) {
    return AddStatic(this, nID, strText, x, y, w, h);
}

QPushButton* CRemoteConfigPage::AddButton(int nID, const QString& strText, int x, int y, int w, int h) {
    return ::AddButton(this, nID, strText, x, y, w, h);
}

QPushButton* CRemoteConfigPage::AddActionButton(int nID, const QString& strText, int x, int y) {
    QPushButton* button = AddButton(nID, strText, x, y);
    // Recorded so SeparateActions leaves the button on the page and PlaceParts can move it.
    m_actions.push_back(button);
    return button;
}

QCheckBox* CRemoteConfigPage::AddCheck(int nID, const QString& strText, int x, int y, int w, int h) {
    return ::AddCheck(this, nID, strText, x, y, w, h);
}

QRadioButton* CRemoteConfigPage::AddRadio(int nID, const QString& strText, int x, int y, int w, int h) {
    return AddWithText<QRadioButton>(nID, strText, x, y, w, h);
}

QGroupBox* CRemoteConfigPage::AddGroup(int nID, const QString& strText, int x, int y, int w, int h) {
    auto* group = AddWithText<QGroupBox>(nID, strText, x, y, w, h);
    // Lowered so the controls placed over the group box stack above it.
    group->lower();
    return group;
}
