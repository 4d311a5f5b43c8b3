/*
 * Shows the devices held in CClientData's slots as a tree of devices and their channels, with four
 * skinned buttons that log a device in or out, add one, delete one or open its properties. Logins
 * and logouts run through CClientData's device tasks, and their completion callbacks refresh the
 * item, the record-search tree and the live bar's buttons. After a login, OfferUpgrade may start a
 * firmware upgrade; the upgrade timer then polls each running handle, writes the progress into the
 * device item's text, and stops the handle (rebooting the device on success) once the upgrade
 * ends. An event filter on the tree's viewport turns a press-and-move on a channel into a
 * mouse-grabbing drag, which ends by asking the live panel to open that channel under the pointer.
 */
#include "CDevicePanel.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <algorithm>
#include <memory>
#include <cstring>
#include <utility>

#include "CAddDeviceDlg.h"
#include "CClientData.h"
#include "CDeviceLoginDlg.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "live/CLiveViewPanel.h"
#include "CMsgBox.h"
#include "playback/CRecDownloadDlg.h"
#include "playback/CRecSearchPanel.h"
#include "CRenameDeviceDlg.h"
#include "controls/CSkinButton.h"
#include "CSkinResources.h"
#include "skin/CSkinStore.h"
#include "controls/CSkinTreeCtrl.h"
#include "CTextTable.h"
#include "CDeviceTask.h"
#include "NetGate.h"
#include "CheckedFormat.h"
#include "ColorRef.h"
#include "CtrlId.h"
#include "ScaledTimer.h"
#include "controls/SkinButtonSetup.h"

namespace {

// Poll period handed to StartScaledTimer each time an upgrade starts.
constexpr uint32_t kUpgradePollMs = 3000;
// Cap on channel items per device, so szChannelName is never indexed beyond its 32 entries.
constexpr int kMaxTreeChannels = 32;
// Icon ids loaded into m_images in order, so index i here must match the IMG_ enum value i, from
// device offline first to channel live last.
constexpr int kDeviceIcons[6] = {324, 323, 472, 322, 149, 150};

// Shared client state; every device slot, pane and window lookup in this file goes through it.
CClientData* Data() { return CClientData::GetInstance(); }

// Registry windows cast to their panel types; each returns null when the slot is empty or holds
// another type, and every caller here checks for that.
CLiveViewPanel* LiveBar() { return dynamic_cast<CLiveViewPanel*>(Data()->GetWindow(3)); }
CRecSearchPanel* SearchPanel() { return dynamic_cast<CRecSearchPanel*>(Data()->GetWindow(5)); }
CRecDownloadDlg* DownloadDialog() { return dynamic_cast<CRecDownloadDlg*>(Data()->GetWindow(10)); }

// Both kinds of item keep their index in column 0's UserRole: a top-level item its device slot, a
// child its channel number.
int ItemData(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toInt(); }

// Channels of the device the tree shows: the capacity record's two channel
// counts (its bytes 63 and 69), at most the 32 names a record keeps.
int ChannelCount(const DeviceRecord& dev) {
    // A record reporting 40 channels shows 32 items.
    return std::min(DeviceChannelCount(dev), kMaxTreeChannels);
}

// Converts the slot's stored name bytes through CGbkCodec for display.
QString DeviceName(int d) { return CGbkCodec::ToUnicode(Data()->stDevice[d].szDevName); }

// The frameless window that follows the pointer during a drag: the
// dragged item's icon and text.
std::unique_ptr<QWidget> MakeDragImage(const QTreeWidgetItem* item) {
    // The tool-tip, input-transparent and never-focused flags let the window follow the pointer
    // without taking the grabbed mouse or activating.
    auto image = std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                        Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    image->setAttribute(Qt::WA_ShowWithoutActivating);
    // Needed so the window's palette colour is actually painted behind the labels.
    image->setAutoFillBackground(true);
    QPalette pal = image->palette();
    pal.setColor(QPalette::Window, ColorFromColorRef(0xFF9400));
    pal.setColor(QPalette::WindowText, Qt::white);
    image->setPalette(pal);
    auto* layout = new QHBoxLayout(image.get());
    layout->setContentsMargins(3, 1, 4, 1);
    layout->setSpacing(3);
    auto* icon = new QLabel(image.get());
    icon->setPixmap(item->icon(0).pixmap(16, 16));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(item->text(0), image.get()));
    // Sized to fit the icon and the text before it is first moved and shown.
    image->adjustSize();
    return image;
}

}  // namespace

// Builds the child controls, all parented to the panel; skinning, icons and the tree's content
// wait for OnInitDialog.
CDevicePanel::CDevicePanel(QWidget* pParent)
    : CChildPanel(IDD, pParent, 0x373737),
      m_tree(new CSkinTreeCtrl(this)),
      m_btnLogin(new CSkinButton(this)),
      m_btnAdd(new CSkinButton(this)),
      m_btnDelete(new CSkinButton(this)),
      m_btnProperties(new CSkinButton(this)) {
    SetCtrlId(m_tree, 213);
    SetCtrlId(m_btnLogin, 1011);
    SetCtrlId(m_btnAdd, 1012);
    SetCtrlId(m_btnDelete, 1013);
    SetCtrlId(m_btnProperties, 1014);
    // Login, delete and properties start disabled until UpdateButtonsForSelection sees a device
    // selected; add is never disabled here.
    m_btnLogin->setEnabled(false);
    m_btnDelete->setEnabled(false);
    m_btnProperties->setEnabled(false);
    m_tree->setHeaderHidden(true);
    m_tree->setFrameShape(QFrame::NoFrame);
    // OnDoubleClick decides itself when to toggle expansion, so the tree's own toggle is off.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setIconSize(QSize(16, 16));
    // Presses and moves on the viewport go to eventFilter, which arms and starts channel drags.
    m_tree->viewport()->installEventFilter(this);
    connect(m_btnLogin, &QAbstractButton::clicked, this, [this] { OnLogin(); });
    connect(m_btnAdd, &QAbstractButton::clicked, this, [this] { OnAdd(); });
    connect(m_btnDelete, &QAbstractButton::clicked, this, [this] { OnDelete(); });
    connect(m_btnProperties, &QAbstractButton::clicked, this, [this] { OnProperties(); });
    // Any change of current item re-evaluates the buttons.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtonsForSelection(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnDoubleClick(item); });
    connect(&m_upgradeTimer, &QTimer::timeout, this, [this] { OnUpgradeTimer(); });
}

CDevicePanel::~CDevicePanel() {
    // The tree dies after this part of the panel: nothing of it reaches here.
    disconnect(m_tree, nullptr, this, nullptr);
    // A drag still running holds the mouse grab and the override cursor; both are given back so
    // they do not outlive the panel.
    if (m_bDragging) {
        releaseMouse();
        QApplication::restoreOverrideCursor();
    }
}

BOOL CDevicePanel::OnInitDialog() {
    CChildPanel::OnInitDialog();
    CSkinResources::Init();
    // Fills m_images in IMG_ order from kDeviceIcons at 16 pixels.
    for (size_t i = 0; i < m_images.size(); ++i) m_images[i] = QIcon(CSkinResources::IconPath(kDeviceIcons[i], 16));
    QPalette pal = m_tree->palette();
    pal.setColor(QPalette::Base, ColorFromColorRef(0x373737));
    pal.setColor(QPalette::Text, Qt::white);
    m_tree->setPalette(pal);
    // Reset so that the state cached by SetLoginButton matches the login face set just below.
    m_bLogoutShown = 0;
    SetupButton(m_btnLogin, 160, 711);
    SetupButton(m_btnAdd, 162, 712);
    SetupButton(m_btnDelete, 163, 709);
    SetupButton(m_btnProperties, 164, 710);
    // The tree is built after the icons, because its items take their icons from m_images.
    FillTree();
    return TRUE;
}

void CDevicePanel::SetupButton(CSkinButton* pButton, int nIconSlot, UINT nToolTip) {
    // Disabled icons are greyed and dimmed a little, as the toolbar's: the
    // darker -80 of the first design left mid-tone glyphs on the dark face
    // all but invisible.
    constexpr int kDisabledLight = -15;
    // The four shared face images, the button's icon slot, the disabled lightness and the
    // localized tooltip.
    SetupFacedButton(pButton, {15, 16, 17, 18}, nIconSlot, kDisabledLight, LangText(nToolTip));
}

// Reskins the login button only when the state changes: m_bLogoutShown caches which face is on, so
// repeated selection changes do not redo the setup.
void CDevicePanel::SetLoginButton(BOOL bLoggedIn) {
    BYTE shown = bLoggedIn ? 1 : 0;
    if (shown == m_bLogoutShown) return;
    m_bLogoutShown = shown;
    // Logged in shows the logout face; otherwise the same login face that OnInitDialog set.
    if (shown)
        SetupButton(m_btnLogin, 161, 708);
    else
        SetupButton(m_btnLogin, 160, 711);
}

// ---------------------------------------------------------------- the tree

QTreeWidgetItem* CDevicePanel::FindDeviceItem(int iDev) const {
    // Linear search over the top-level items by their stored slot; null for an invalid slot or a
    // slot without an item, which callers use to tell whether a device is still in the tree.
    if (!ValidDevice(iDev)) return nullptr;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        if (ItemData(item) == iDev) return item;
    }
    return nullptr;
}

void CDevicePanel::AddChannelItems(QTreeWidgetItem* pDevice, int iDev) {
    const DeviceRecord& dev = Data()->stDevice[iDev];
    // All channels get one icon from the device's login state; RefreshChannelIcons later sets the
    // live and recording icons per channel.
    const QIcon& icon = m_images[dev.dwLoginHandle != 0 ? IMG_CHANNEL_IDLE : IMG_CHANNEL_OFFLINE];
    for (int i = 0; i < ChannelCount(dev); ++i) {
        // Channel text comes from the record's name bytes; the data holds the channel number
        // 0..n-1.
        auto* channel = new QTreeWidgetItem(pDevice, QStringList(CGbkCodec::ToUnicode(dev.szChannelName[i])));
        channel->setData(0, Qt::UserRole, i);
        channel->setIcon(0, icon);
    }
}

BOOL CDevicePanel::AddDeviceItem(int iDev) {
    // Checks the range only, so an unused slot in range still gets an item, just without channels.
    if (iDev < 0 || iDev >= kDeviceCount) return FALSE;
    const DeviceRecord& dev = Data()->stDevice[iDev];
    auto* item = new QTreeWidgetItem(m_tree, QStringList(DeviceName(iDev)));
    item->setData(0, Qt::UserRole, iDev);
    item->setIcon(0, m_images[dev.dwLoginHandle != 0 ? IMG_DEVICE_ONLINE : IMG_DEVICE_OFFLINE]);
    if (dev.IsUsed()) AddChannelItems(item, iDev);
    // Devices always appear expanded.
    item->setExpanded(true);
    return TRUE;
}

void CDevicePanel::FillTree() {
    // Cleared first because clear() deletes every item it could point to.
    m_pPressItem = nullptr;
    m_tree->clear();
    for (int i = 0; i < kDeviceCount; ++i)
        if (Data()->stDevice[i].IsUsed()) AddDeviceItem(i);
}

BOOL CDevicePanel::UpdateDeviceItem(QTreeWidgetItem* pItem) {
    // Only a top-level item counts; null or a channel item gives FALSE.
    if (pItem == nullptr || pItem->parent() != nullptr) return FALSE;
    int d = ItemData(pItem);
    if (!ValidDevice(d)) return FALSE;
    const DeviceRecord& dev = Data()->stDevice[d];
    // The name is rewritten only while logged in; an offline item keeps its current text.
    if (dev.dwLoginHandle != 0) pItem->setText(0, DeviceName(d));
    pItem->setIcon(0, m_images[dev.dwLoginHandle != 0 ? IMG_DEVICE_ONLINE : IMG_DEVICE_OFFLINE]);
    // Cleared before the children are deleted, since it may point at one of them.
    m_pPressItem = nullptr;
    // Channels are rebuilt from the record, so a changed count or login state shows; live icons
    // return only with the next RefreshChannelIcons.
    qDeleteAll(pItem->takeChildren());
    AddChannelItems(pItem, d);
    // Buttons are re-evaluated because the device's login state may have changed.
    UpdateButtonsForSelection();
    return TRUE;
}

// A missing item gives null, which UpdateDeviceItem rejects.
void CDevicePanel::UpdateDevice(int iDev) { UpdateDeviceItem(FindDeviceItem(iDev)); }

BOOL CDevicePanel::SetDeviceName(int iDev, const char* name) {
    QTreeWidgetItem* item = FindDeviceItem(iDev);
    // Only for a logged-in device with an item; the name is read as at most kNameField bytes.
    if (item == nullptr || Data()->stDevice[iDev].dwLoginHandle == 0 || name == nullptr) return FALSE;
    item->setText(0, CGbkCodec::ToUnicode(name, kNameField));
    return TRUE;
}

BOOL CDevicePanel::SetChannelName(int iDev, int iChannel, const char* name) {
    QTreeWidgetItem* item = FindDeviceItem(iDev);
    if (item == nullptr || Data()->stDevice[iDev].dwLoginHandle == 0 || name == nullptr) return FALSE;
    // Renames every child whose channel number matches; the result is TRUE even when none matches.
    for (int i = 0; i < item->childCount(); ++i)
        if (ItemData(item->child(i)) == iChannel) item->child(i)->setText(0, CGbkCodec::ToUnicode(name, kNameField));
    return TRUE;
}

void CDevicePanel::RefreshChannelIcons() {
    CClientData* data = Data();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* device = m_tree->topLevelItem(i);
        int d = ItemData(device);
        // Offline devices are skipped, so their channels keep the offline icon.
        if (!ValidDevice(d) || data->stDevice[d].dwLoginHandle == 0) continue;
        const DeviceRecord& dev = data->stDevice[d];
        for (int c = 0; c < device->childCount(); ++c) {
            QTreeWidgetItem* channel = device->child(c);
            int ch = ItemData(channel);
            // Default: logged in but not shown in any pane.
            int image = IMG_CHANNEL_IDLE;
            // A channel is live when some pane k of the first pane set plays this device and
            // channel and the device's live entry k has a real-play handle on the same channel;
            // recording wins over plain live. E.g. pane 2 showing device 1 channel 0 with
            // stLive[2].bRecording set gives channel 0 the recording icon.
            for (int k = 0; k < kPaneCount; ++k) {
                const PaneRecord& pane = data->stPane[0][k];
                const LiveEntry& live = dev.stLive[k];
                if (pane.hPlay == 0 || pane.iDevIndex != d || pane.iChannel != ch) continue;
                if (live.hRealPlay == 0 || live.byChannel != ch) continue;
                image = live.bRecording != 0 ? IMG_CHANNEL_RECORDING : IMG_CHANNEL_LIVE;
                break;
            }
            channel->setIcon(0, m_images[static_cast<size_t>(image)]);
        }
    }
}

BOOL CDevicePanel::SelectChannel(int iDev, int iChannel) {
    QTreeWidgetItem* device = FindDeviceItem(iDev);
    if (device == nullptr) return FALSE;
    for (int c = 0; c < device->childCount(); ++c) {
        if (ItemData(device->child(c)) != iChannel) continue;
        // Setting the current item fires currentItemChanged, so the buttons follow the selection.
        m_tree->setCurrentItem(device->child(c));
        return TRUE;
    }
    return FALSE;
}

void CDevicePanel::SelectFirstDevice() {
    // Does nothing on an empty tree.
    if (m_tree->topLevelItemCount() > 0) m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

BOOL CDevicePanel::IsUpgradeRunning() const {
    // TRUE while any slot holds a nonzero upgrade handle.
    return std::any_of(m_hUpgrade.begin(), m_hUpgrade.end(), [](ORV_Net_OpHandle_t h) { return h != 0; });
}

int CDevicePanel::SelectedDevice() const {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (item == nullptr) return -1;
    return ItemData(item->parent() != nullptr ? item->parent() : item);
}

void CDevicePanel::UpdateButtonsForSelection() {
    // Does nothing until the live view window is registered, leaving the buttons as they are.
    if (Data()->GetWindow(3) == nullptr) return;
    QTreeWidgetItem* item = m_tree->currentItem();
    // Only a valid top-level item counts; a channel selection disables the three device buttons.
    bool device = item != nullptr && item->parent() == nullptr && ValidDevice(ItemData(item));
    if (!device) {
        m_btnLogin->setEnabled(false);
        m_btnDelete->setEnabled(false);
        m_btnProperties->setEnabled(false);
        return;
    }
    BOOL loggedIn = Data()->stDevice[ItemData(item)].dwLoginHandle != 0 ? TRUE : FALSE;
    SetLoginButton(loggedIn);
    m_btnLogin->setEnabled(true);
    m_btnDelete->setEnabled(true);
    // Properties only for a logged-in device, matching the guard in OnProperties.
    m_btnProperties->setEnabled(loggedIn != FALSE);
}

// ---------------------------------------------------------------- buttons

int CDevicePanel::RunLoginDialog(int iDev) {
    CDeviceLoginDlg dlg(this);
    // The dialog reads the slot from m_iDevIndex before it is shown.
    dlg.m_iDevIndex = iDev;
    return dlg.DoModal();
}

void CDevicePanel::RebuildSearchTree() {
    if (CRecSearchPanel* search = SearchPanel()) search->RebuildTree();
}

void CDevicePanel::UpdateLiveButtons() {
    if (CLiveViewPanel* live = LiveBar()) live->UpdateButtons();
}

BOOL CDevicePanel::ConfirmDeviceEnd(int iDev, UINT nUpgradeText, UINT nDownloadText, bool* pAsked) {
    if (pAsked != nullptr) *pAsked = false;
    // Callers check ValidDevice first, since iDev indexes m_hUpgrade directly.
    if (m_hUpgrade[static_cast<size_t>(iDev)] != 0) {
        if (pAsked != nullptr) *pAsked = true;
        // No to either question ends at once; Yes to the first still leads to the second.
        if (CMsgBox::ShowText(this, nUpgradeText, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
    }
    CRecDownloadDlg* downloads = DownloadDialog();
    if (downloads != nullptr && downloads->IsDeviceDownloading(iDev)) {
        if (pAsked != nullptr) *pAsked = true;
        if (CMsgBox::ShowText(this, nDownloadText, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
    }
    return TRUE;
}

void CDevicePanel::StopDownloadsOf(int iDev) {
    if (CRecDownloadDlg* downloads = DownloadDialog()) downloads->StopDeviceDownloads(iDev);
}

void CDevicePanel::OnLogin() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (item == nullptr || item->parent() != nullptr) return;
    int d = ItemData(item);
    if (!ValidDevice(d)) return;
    // Offline: the modal login dialog, and only IDOK goes on to refresh the device.
    if (Data()->stDevice[d].dwLoginHandle == 0) {
        if (RunLoginDialog(d) != IDOK) return;
        AfterLoginChange(d, true);
        return;
    }
    // Logged in: a logout, after the questions about a running upgrade or download.
    if (!ConfirmDeviceEnd(d, 974, 1001)) return;
    // Downloads stop only once the user has agreed, and before the logout starts.
    StopDownloadsOf(d);
    // The logout runs on a device task; the panel takes no input meanwhile.
    Data()->StartLogout(d, TRUE, this, this, [this, d] { AfterLoginChange(d, false); });
}

void CDevicePanel::AfterLoginChange(int d, bool bLogin) {
    // The item may have gone with a tree rebuilt meanwhile.
    UpdateDevice(d);
    RebuildSearchTree();
    // The upgrade is offered only after a login; OfferUpgrade also checks the login handle itself.
    if (bLogin) OfferUpgrade(d);
    UpdateLiveButtons();
}

void CDevicePanel::OnAdd() {
    int f = -1;
    {
        CAddDeviceDlg dlg(this);
        if (dlg.DoModal() != IDOK) return;
        f = dlg.m_iDevIndex;
    }
    if (!ValidDevice(f)) return;
    // Taken before the login because the chosen slot may already have an item; the callback then
    // refreshes that item instead of adding a second one.
    const bool hadItem = FindDeviceItem(f) != nullptr;
    // The login runs on a device task; the panel takes no input meanwhile.
    Data()->StartLogin(f, TRUE, this, this, [this, f, hadItem](BOOL loggedIn) {
        // The name-clash check runs only after a successful login; the remaining steps run
        // whatever the result.
        if (loggedIn) CRenameDeviceDlg::ResolveNameClash(f, this);
        CClientData* data = Data();
        // The typed password has done its work whatever the login gave.
        SecureZero(data->stDevice[f].szPassword, sizeof(data->stDevice[f].szPassword));
        if (hadItem)
            UpdateDevice(f);
        else
            AddDeviceItem(f);
        RebuildSearchTree();
        OfferUpgrade(f);
        UpdateLiveButtons();
    });
}

void CDevicePanel::OnDelete() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (item == nullptr || item->parent() != nullptr) return;
    int d = ItemData(item);
    if (!ValidDevice(d)) return;
    // One question: those about what runs ask already whether to delete.
    bool bAsked = false;
    if (!ConfirmDeviceEnd(d, 975, 1002, &bAsked)) return;
    // Without an earlier question, a plain confirmation that names the device.
    if (!bAsked && CMsgBox::Show(this, LangFormat(706, {DeviceName(d)}), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    StopDownloadsOf(d);
    // As for the logout button: on a device task, the panel held.
    Data()->StartLogout(d, TRUE, this, this, [this, d] {
        DeleteDeviceItem(d);
        RebuildSearchTree();
        UpdateLiveButtons();
    });
}

void CDevicePanel::DeleteDeviceItem(int d) {
    // A slot already gone from the tree is left untouched, record included.
    if (FindDeviceItem(d) == nullptr) return;
    DeviceRecord& dev = Data()->stDevice[d];
    // The MAC stays: the slot is free again because its name is empty.
    std::memset(dev.szDevName, 0, sizeof(dev.szDevName));
    std::memset(dev.szIP, 0, sizeof(dev.szIP));
    dev.wPort = 0;
    std::memset(dev.szUserName, 0, sizeof(dev.szUserName));
    // The password is wiped with SecureZero, the other fields with memset.
    SecureZero(dev.szPassword, sizeof(dev.szPassword));
    std::memset(dev.szReserved, 0, sizeof(dev.szReserved));
    // Cleared before the item and its channel children are deleted.
    m_pPressItem = nullptr;
    delete FindDeviceItem(d);
    UpdateButtonsForSelection();
}

void CDevicePanel::OnProperties() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (item == nullptr || item->parent() != nullptr) return;
    int d = ItemData(item);
    if (!ValidDevice(d) || Data()->stDevice[d].dwLoginHandle == 0) return;
    // Properties reuse the login dialog on a logged-in device; its result is ignored.
    RunLoginDialog(d);
}

void CDevicePanel::OnDoubleClick(QTreeWidgetItem* pItem) {
    if (pItem == nullptr) return;
    CClientData* data = Data();
    // Channel item: opened live when the device is logged in, otherwise the login dialog is
    // offered.
    if (pItem->parent() != nullptr) {
        int d = ItemData(pItem->parent());
        int channel = ItemData(pItem);
        if (!ValidDevice(d) || channel > kMaxTreeChannels) return;
        if (data->stDevice[d].dwLoginHandle != 0) {
            CLiveViewPanel* live = LiveBar();
            if (live == nullptr) return;
            // Opens in the live panel's selected pane, then refreshes its buttons.
            live->OpenInSelectedPane(d, channel);
            live->UpdateButtons();
            return;
        }
        // A cancelled login leaves everything as it was.
        if (RunLoginDialog(d) != IDOK) return;
        UpdateDevice(d);
        RebuildSearchTree();
        OfferUpgrade(d);
        return;
    }
    int d = ItemData(pItem);
    if (!ValidDevice(d)) return;
    if (data->stDevice[d].dwLoginHandle != 0 || RunLoginDialog(d) != IDOK) {
        // A logged-in device only opens or closes; so does one whose login
        // was cancelled, as the double click would have done.
        if (QTreeWidgetItem* item = FindDeviceItem(d)) item->setExpanded(!item->isExpanded());
        return;
    }
    UpdateDevice(d);
    RebuildSearchTree();
    OfferUpgrade(d);
    UpdateLiveButtons();
}

// ---------------------------------------------------------------- upgrade

CDevicePanel::UpgradeStep CDevicePanel::UpgradeProgressStep(const QString& strName, uint32_t dwState,
                                                            uint32_t dwProgress) {
    UpgradeStep step;
    // Progress is halved: the running phase covers 0..50% and the writing phase adds 50. E.g.
    // dwProgress 80 shows 40% while running and 90% while writing; values above 1000 count as
    // 1000.
    int percent = static_cast<int>(std::min<uint32_t>(dwProgress, 1000) / 2);
    switch (dwState) {
        // Done: ended and succeeded, so the poll stops the handle and reboots the device.
        case NET_TASK_DONE:
            step.strText = FormatText(QStringLiteral("%s[%s]"), {strName, LangText(973)});
            step.bEnded = true;
            step.bSucceeded = true;
            break;
        case NET_TASK_RUNNING:
            step.strText = FormatText(QStringLiteral("%s[%s%d%%]"), {strName, LangText(971), percent});
            break;
        case NET_TASK_UPGRADE_WRITING:
            step.strText = FormatText(QStringLiteral("%s[%s%d%%]"), {strName, LangText(971), percent + 50});
            break;
        // Any other state, including NET_TASK_UPGRADE_FAILED forced by PollUpgrade, ends the
        // upgrade without success.
        default:
            step.strText = FormatText(QStringLiteral("%s[%s]"), {strName, LangText(972)});
            step.bEnded = true;
            break;
    }
    return step;
}

void CDevicePanel::OfferUpgrade(int iDev) {
    CClientData* data = Data();
    // Only a device logged in now: a failed login leaves nothing to upgrade.
    if (!ValidDevice(iDev) || data->stDevice[iDev].dwLoginHandle == 0) return;
    // Only when CompareVersion returns 1; any other result offers nothing.
    if (data->CompareVersion(iDev) != 1) return;
    // A non-admin user is told, and nothing starts.
    if (!data->IsAdminUser(iDev)) {
        CMsgBox::ShowText(this, 1005, MB_ICONINFORMATION);
        return;
    }
    if (CMsgBox::ShowText(this, 982, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    // The path is encoded for the file system and captured by value into the task.
    const QByteArray path = QFile::encodeName(data->GetUpgradeFilePath());
    const uint32_t hLogin = data->stDevice[iDev].dwLoginHandle;
    DeviceTaskOptions options;
    // Keyed by the device's login handle, as PollUpgrade keys its polls.
    options.dwLane = hLogin;
    CDeviceTask::Start<NetHandleOutcome>(
        this, [hLogin, path] { return HandleOutcome(NetCall<ORV_Net_UpgradeStart>(hLogin, path.constData(), 1)); },
        [this, iDev](NetHandleOutcome& started) {
            // A zero handle means the start failed; the error is shown and nothing is recorded.
            if (started.hHandle == 0) {
                CMsgBox::ShowError(this, started.dwError);
                return;
            }
            // The handle is recorded for the timer, and the flag marks the timer as wanted before
            // it starts.
            m_hUpgrade[static_cast<size_t>(iDev)] = started.hHandle;
            m_bUpgradeTimer = 1;
            StartScaledTimer(m_upgradeTimer, kUpgradePollMs);
        },
        // Nobody takes it: its handle is freed only by its stop.
        [](NetHandleOutcome& started) { StopUpgradeLater(started.hHandle, 0); }, options);
}

void CDevicePanel::StopUpgradeLater(uint32_t hUpgrade, uint32_t hRebootLogin) {
    // A zero handle has nothing to stop, so there is no reboot either.
    if (hUpgrade == 0) return;
    DeviceTaskOptions options;
    // Started with no owner and bMustRun set, so the stop and the reboot run even after the panel
    // is gone.
    options.bMustRun = true;
    CDeviceTask::Start<bool>(
        nullptr,
        [hUpgrade, hRebootLogin] {
            NetCall<ORV_Net_UpgradeStop>(hUpgrade);
            // Reboot only when a login handle was passed, which PollUpgrade does only after a
            // success.
            if (hRebootLogin != 0) NetCall<ORV_Net_DevReboot>(hRebootLogin);
            return true;
        },
        {}, {}, options);
}

void CDevicePanel::OnUpgradeTimer() {
    // Flag cleared: a tick that comes after the last upgrade ended only stops the timer.
    if (m_bUpgradeTimer == 0) {
        m_upgradeTimer.stop();
        return;
    }
    bool busy = false;
    for (int i = 0; i < kDeviceCount; ++i) {
        ORV_Net_OpHandle_t& handle = m_hUpgrade[static_cast<size_t>(i)];
        if (handle == 0) continue;
        // A device that has left the tree has its handle taken and stopped without a reboot.
        if (FindDeviceItem(i) == nullptr) {
            StopUpgradeLater(std::exchange(handle, 0), 0);
            continue;
        }
        // busy counts any handle still held, even one whose poll is in flight.
        busy = true;
        // One look at a time per device: one that answers slowly skips ticks.
        if (m_bPolling[static_cast<size_t>(i)]) continue;
        PollUpgrade(i);
    }
    if (busy) return;
    // Flag and timer stop once no slot holds a handle.
    m_bUpgradeTimer = 0;
    m_upgradeTimer.stop();
}

void CDevicePanel::PollUpgrade(int i) {
    // Set here and cleared in the result callback, so OnUpgradeTimer skips this device meanwhile.
    m_bPolling[static_cast<size_t>(i)] = true;
    // The handle is captured so the result can tell whether the slot still holds the same upgrade.
    const uint32_t handle = m_hUpgrade[static_cast<size_t>(i)];
    struct Progress {
        NetOutcome call;
        uint32_t dwPercent = 0;
        uint32_t dwState = 0;
    };
    DeviceTaskOptions options;
    options.dwLane = Data()->stDevice[i].dwLoginHandle;
    CDeviceTask::Start<Progress>(
        this,
        [handle] {
            Progress progress;
            progress.call = Outcome(NetCall<ORV_Net_UpgradeProgressGet>(handle, &progress.dwPercent, &progress.dwState));
            return progress;
        },
        [this, i, handle](Progress& progress) {
            m_bPolling[static_cast<size_t>(i)] = false;
            ORV_Net_OpHandle_t& now = m_hUpgrade[static_cast<size_t>(i)];
            QTreeWidgetItem* item = FindDeviceItem(i);
            // A stopped, replaced or removed upgrade drops the stale answer.
            if (now != handle || item == nullptr) return;
            uint32_t state = progress.dwState;
            if (!progress.call.bOk) {
                // A logout ends the upgrade inside the library: the handle
                // is gone for good and the upgrade failed.
                if (progress.call.dwError != NET_ERR_NOT_LOGIN && progress.call.dwError != NET_ERR_NO_HANDLE) return;
                state = NET_TASK_UPGRADE_FAILED;
            }
            // E.g. NET_TASK_RUNNING with progress 80 sets the item to the name followed by the
            // running text and 40%.
            UpgradeStep step = UpgradeProgressStep(DeviceName(i), state, progress.dwPercent);
            item->setText(0, step.strText);
            if (!step.bEnded) return;
            // Cleared before the stop so later ticks no longer see it; the timer stops on a later
            // tick once no handle remains.
            now = 0;
            // The current login handle is passed for the reboot only after a success.
            StopUpgradeLater(handle, step.bSucceeded ? Data()->stDevice[i].dwLoginHandle : 0);
        },
        {}, options);
}

// ---------------------------------------------------------------- drag

bool CDevicePanel::eventFilter(QObject* watched, QEvent* event) {
    // Only the tree viewport's events are handled here; the rest go to the base class.
    if (watched != m_tree->viewport()) return CChildPanel::eventFilter(watched, event);
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    // Viewport events that are not mouse events pass through untouched.
    if (mouse == nullptr) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // Every press resets the candidate; only a left press on a channel item arms a drag.
            m_pPressItem = nullptr;
            QTreeWidgetItem* item = m_tree->itemAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && item != nullptr && item->parent() != nullptr) {
                m_pPressItem = item;
                // The global position is kept so the threshold compares screen distances.
                m_ptPress = mouse->globalPosition().toPoint();
            }
            return false;
        }
        case QEvent::MouseMove: {
            // A move starts a drag only when none is running, a channel is armed and the left
            // button is still down.
            if (m_bDragging || m_pPressItem == nullptr || !(mouse->buttons() & Qt::LeftButton)) return false;
            QPoint moved = mouse->globalPosition().toPoint() - m_ptPress;
            // A Manhattan distance below the platform's drag distance counts as a click or jitter.
            if (moved.manhattanLength() < QApplication::startDragDistance()) return false;
            BeginDrag(m_pPressItem, mouse->globalPosition().toPoint());
            // Returning true keeps the tree from seeing the move that started the drag.
            return true;
        }
        case QEvent::MouseButtonRelease:
            m_pPressItem = nullptr;
            return false;
        default:
            return false;
    }
}

void CDevicePanel::BeginDrag(QTreeWidgetItem* pItem, const QPoint& globalPos) {
    // The press candidate is used up; a device item starts no drag.
    m_pPressItem = nullptr;
    if (pItem == nullptr || pItem->parent() == nullptr) return;
    // Device and channel are copied now, so the drop does not depend on the item still existing.
    m_iDragDevice = ItemData(pItem->parent());
    m_iDragChannel = ItemData(pItem);
    m_tree->SetDropHilite(pItem);
    m_pDragImage = MakeDragImage(pItem);
    m_pDragImage->move(globalPos + QPoint(12, 8));
    m_pDragImage->show();
    m_bDragging = true;
    // The panel grabs the mouse, so later moves and the release reach its own mouseMoveEvent and
    // mouseReleaseEvent rather than the tree.
    grabMouse();
    // Forbidden until DragMove finds a live pane under the pointer.
    QApplication::setOverrideCursor(Qt::ForbiddenCursor);
}

QWidget* CDevicePanel::WindowUnder(const QPoint& globalPos) {
    // The drag image is hidden around widgetAt so the lookup finds the window beneath it rather
    // than the image.
    bool shown = m_pDragImage && m_pDragImage->isVisible();
    if (shown) m_pDragImage->hide();
    QWidget* under = QApplication::widgetAt(globalPos);
    if (shown) m_pDragImage->show();
    return under;
}

void CDevicePanel::DragMove(const QPoint& globalPos) {
    if (m_pDragImage) m_pDragImage->move(globalPos + QPoint(12, 8));
    QWidget* under = WindowUnder(globalPos);
    // The drop highlight is cleared only when nothing is under the pointer; otherwise it stays as
    // BeginDrag set it.
    if (under == nullptr) m_tree->SetDropHilite(nullptr);
    CLiveViewPanel* live = LiveBar();
    bool pane = under != nullptr && live != nullptr && live->IsLivePane(under);
    // Arrow over a live pane, forbidden elsewhere; changeOverrideCursor replaces the cursor that
    // BeginDrag pushed.
    QApplication::changeOverrideCursor(pane ? Qt::ArrowCursor : Qt::ForbiddenCursor);
}

void CDevicePanel::EndDrag(const QPoint& globalPos) {
    // Grab, highlight, flag, cursor and image are all undone before the drop, so no drag state
    // outlives the release.
    releaseMouse();
    m_tree->SetDropHilite(nullptr);
    m_bDragging = false;
    QApplication::restoreOverrideCursor();
    m_pDragImage.reset();
    // The target is looked up after the image is gone; OpenChannel gets whatever widget is there,
    // possibly null.
    if (CLiveViewPanel* live = LiveBar()) live->OpenChannel(WindowUnder(globalPos), m_iDragDevice, m_iDragChannel);
}

void CDevicePanel::mouseMoveEvent(QMouseEvent* event) {
    if (m_bDragging) DragMove(event->globalPosition().toPoint());
}

void CDevicePanel::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release ends the drag; other buttons leave it running.
    if (m_bDragging && event->button() == Qt::LeftButton) EndDrag(event->globalPosition().toPoint());
}

// ---------------------------------------------------------------- looks

void CDevicePanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    const QImage* images = CSkinStore::GetInstance()->m_img;
    // The frame is drawn from three skin images.
    DrawFrame(&dc, 0x535353, &images[41], &images[42], &images[43], nullptr, nullptr, nullptr);
    dc.setFont(CSkinStore::GetInstance()->m_font[2]);
    dc.setPen(Qt::white);
    dc.drawText(QRect(QPoint(7, 5), QPoint(width() - 11, 24)), Qt::AlignLeft | Qt::AlignVCenter, LangText(533));
    // Each button captures the freshly painted background behind it, so this comes after the frame
    // and the title.
    for (CSkinButton* button : {m_btnLogin, m_btnAdd, m_btnDelete, m_btnProperties}) button->CaptureBackground(&dc);
}

void CDevicePanel::resizeEvent(QResizeEvent*) {
    // The panel less one pixel all round; right is the first pixel beyond.
    QRect r = rect().adjusted(1, 1, -1, -1);
    int right = r.x() + r.width();
    // Buttons run right to left, 24 pixels apart, starting 28 pixels inside the right edge: a
    // panel 200 wide gives right 199, so properties sits at x 171, delete at 147, add at 123 and
    // login at 99.
    int x = right - 28;
    for (CSkinButton* button : {m_btnProperties, m_btnDelete, m_btnAdd, m_btnLogin}) {
        button->move(x, r.y() + 2);
        x -= 24;
    }
    // The tree fills the rest below a 30-pixel header; its height is clamped at 0 for a tiny
    // panel.
    m_tree->setGeometry(r.x(), r.y() + 30, r.width(), std::max(0, r.height() - 30));
}
