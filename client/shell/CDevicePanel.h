#pragma once
// The device list of live view (template 203, window-registry slot 2): a
// tree of the 16 slots of CClientData that hold a device, with their
// channels, and four buttons: log in or out, add, delete, properties.
// Double-clicking a channel opens it in the selected live pane, dragging a
// channel onto a live pane opens it there. After each login it offers the
// local upgrade package to a device with older firmware and follows the
// upgrade every three seconds until it ends.
//
// Tree items: a root item per used slot (data: the slot; text: the name,
// during an upgrade its progress), icon device online or offline; its
// children the channels 0..n-1 (data: the channel; n = the capacity
// record's two channel counts, at most 32), icon by the device's login
// state, or open in a live pane (recording or not).
//
// A drag needs no drag-and-drop machinery: pressing on a channel and
// moving the pointer grabs the mouse; a frameless window with the item's
// icon and text follows the pointer; the cursor shows whether the window
// under it (QApplication::widgetAt, with the drag image hidden) is a live
// pane; the release asks the live bar to open the channel there.
//
// Life: made by the main panel, destroyed with it; the upgrade handles are
// not stopped then (the library ends them with its clean-up). GUI thread
// only: the main panel's dispatcher calls UpdateDevice, SetDeviceName and
// SetChannelName.
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <array>
#include <memory>

#include "CChildPanel.h"
#include "ORV_Net_SDK.h"

class CSkinButton;
class CSkinTreeCtrl;
class QLabel;
class QTreeWidgetItem;

class CDevicePanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 203;
    // Tree images.
    enum : int {
        IMG_DEVICE_OFFLINE = 0,
        IMG_DEVICE_ONLINE,
        IMG_CHANNEL_OFFLINE,
        IMG_CHANNEL_IDLE,
        IMG_CHANNEL_RECORDING,
        IMG_CHANNEL_LIVE,
    };

    explicit CDevicePanel(QWidget* pParent);
    ~CDevicePanel() override;

    BOOL OnInitDialog() override;

    QTreeWidgetItem* FindDeviceItem(int iDev) const;
    BOOL AddDeviceItem(int iDev);
    void FillTree();
    BOOL UpdateDeviceItem(QTreeWidgetItem* pItem);
    void UpdateDevice(int iDev);
    BOOL SetDeviceName(int iDev, const char* name);
    BOOL SetChannelName(int iDev, int iChannel, const char* name);
    void RefreshChannelIcons();
    BOOL SelectChannel(int iDev, int iChannel);
    void SelectFirstDevice();
    // Virtual for probes.
    virtual BOOL IsUpgradeRunning() const;
    // The device of the selection (a channel counts as its device), -1 when
    // nothing is selected.
    int SelectedDevice() const;
    void UpdateButtonsForSelection();

    // The buttons' actions.
    void OnLogin();
    void OnAdd();
    void OnDelete();
    void OnProperties();
    void OfferUpgrade(int iDev);

    // What the upgrade timer makes of one progress answer: the item's text
    // and whether the upgrade ended (stopped, the device rebooted after a
    // success).
    struct UpgradeStep {
        QString strText;
        bool bEnded = false;
        bool bSucceeded = false;
    };
    static UpgradeStep UpgradeProgressStep(const QString& strName, uint32_t dwState, uint32_t dwProgress);

    CSkinTreeCtrl* Tree() const { return m_tree; }
    bool IsDragging() const { return m_bDragging; }
    QWidget* DragImage() const { return m_pDragImage.get(); }
    ORV_Net_OpHandle_t UpgradeHandle(int iDev) const { return m_hUpgrade[static_cast<size_t>(iDev)]; }
    // Runs the upgrade timer's pass now.
    void OnUpgradeTimer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetupButton(CSkinButton* pButton, int nIconSlot, UINT nToolTip);
    void SetLoginButton(BOOL bLoggedIn);
    void AddChannelItems(QTreeWidgetItem* pDevice, int iDev);
    // Empties the device's slot (the MAC stays) and removes its item.
    void DeleteDeviceItem(int d);
    void OnDoubleClick(QTreeWidgetItem* pItem);
    // Login dialog for a stored device; IDOK after a login.
    int RunLoginDialog(int iDev);
    // A look at device i's upgrade on a device task.
    void PollUpgrade(int i);
    // The stop of an upgrade (its handle is freed only there), then the
    // reboot of a device whose upgrade succeeded, on a device task that runs
    // whatever the panel does meanwhile.
    static void StopUpgradeLater(uint32_t hUpgrade, uint32_t hRebootLogin);
    // The tree, the search tree and the live bar after a login (then the
    // upgrade offer) or a logout.
    void AfterLoginChange(int d, bool bLogin);
    // Asks the questions before a device ends (logout, delete): upgrade,
    // then downloads. FALSE on No. *pAsked (when given) tells whether one
    // was asked: each asks whether to go on with the end.
    BOOL ConfirmDeviceEnd(int iDev, UINT nUpgradeText, UINT nDownloadText, bool* pAsked = nullptr);
    // The device's downloads stopped, once its end goes ahead.
    void StopDownloadsOf(int iDev);
    void AfterDeviceChange(int iDev, bool bOffer);
    void RebuildSearchTree();
    void UpdateLiveButtons();

    void BeginDrag(QTreeWidgetItem* pItem, const QPoint& globalPos);
    void DragMove(const QPoint& globalPos);
    void EndDrag(const QPoint& globalPos);
    // The window under the pointer, with the drag image out of the way.
    QWidget* WindowUnder(const QPoint& globalPos);

    CSkinTreeCtrl* m_tree;
    CSkinButton* m_btnLogin;
    CSkinButton* m_btnAdd;
    CSkinButton* m_btnDelete;
    CSkinButton* m_btnProperties;
    std::array<QIcon, 6> m_images;

    // The drag.
    std::unique_ptr<QWidget> m_pDragImage;  // frameless window, while a drag runs
    bool m_bDragging = false;
    int m_iDragDevice = -1;
    int m_iDragChannel = -1;
    QTreeWidgetItem* m_pPressItem = nullptr;  // the channel pressed, while the button is down
    QPoint m_ptPress;

    BYTE m_bLogoutShown = 0;
    BYTE m_bUpgradeTimer = 0;
    std::array<ORV_Net_OpHandle_t, 16> m_hUpgrade{};
    std::array<bool, 16> m_bPolling{};  // a look at a device's upgrade waits for it
    QTimer m_upgradeTimer;  // the three-second progress poll
};
