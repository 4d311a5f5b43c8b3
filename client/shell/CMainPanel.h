#pragma once
// The one child of the main window (template 202, window-registry slot 1):
// the banner with its six view and tool buttons, the child panels of the
// three view modes (0 live view, 1 remote playback, 2 local playback) laid
// out under it with two splitter bars, and the dispatcher of the device
// events.
//
// Child panels come from CPanelFactory; the panel owns them (Qt parent)
// and destroys them, in a fixed order, in Destroy. Layout follows
// ComputeMainPanelLayout; after the first layout the left column's width
// and the bottom panels' height are what the splitters made them.
//
// Device events reach OnDevNotify on the GUI thread through the device
// event bridge (the panel is its receiver from its initialisation until
// Destroy).
//
// Life: made by the main dialog at start and after each restart, torn
// down by Destroy (also run by the destructor): events off, streams
// stopped while every pane lives, child panels destroyed, master volume
// released. GUI thread only.
#include <QPointer>

#include "CChildPanel.h"
#include "splitters/CHorzSplitter.h"
#include "splitters/CVertSplitter.h"
#include "ORV_Net_SDK.h"

class CDevicePanel;
class CEventPanel;
class CLiveViewPanel;
class CLocalPlayPanel;
class CPlayBackPanel;
class CRecSearchPanel;
class CSkinButton;
class CStatusPanel;
class CTimeLineCtrl;
class CTimeLinePanel;

class CMainPanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 202;
    static constexpr int kBannerHeight = 80;

    explicit CMainPanel(QWidget* pParent);
    ~CMainPanel() override;

    BOOL OnInitDialog() override;
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // A device event, from the device event bridge (GUI thread).
    void OnDevNotify(const ORV_Net_DevNotify_t& event);

    // The tear-down of the panel's WM_DESTROY, after a bar in full screen
    // has come back under the panel; idempotent.
    void Destroy();
    // Its first part: device events off, then every live stream, playback
    // and local file ended while the panes they draw into live; no window
    // is destroyed. Alone, it is the end of a client whose display is gone.
    void EndStreams();

    void Layout(BOOL bInitial);
    void ShowPanels(int iMode);
    void RefreshView();
    // Switches the view mode (0, 1, 2): nothing when it is current; leaving
    // live view while recording asks first (text 1000).
    void SwitchView(int iMode);
    BOOL IsUpgradeRunning();
    BOOL IsDownloadRunning();

    // The buttons' actions.
    void OnLogSearch();
    void OnRemoteConfig();
    void OnLocalConfig();

    // The child panels (null before OnInitDialog and after Destroy).
    CDevicePanel* DevicePanel() const { return m_pDevicePanel; }
    CLiveViewPanel* LiveViewPanel() const { return m_pLiveViewPanel; }
    CEventPanel* EventPanel() const { return m_pEventPanel; }
    CRecSearchPanel* RecSearchPanel() const { return m_pRecSearchPanel; }
    CPlayBackPanel* PlayBackPanel() const { return m_pPlayBackPanel; }
    CTimeLinePanel* TimeLinePanel() const { return m_pTimeLinePanel; }
    CLocalPlayPanel* LocalPlayPanel() const { return m_pLocalPlayPanel; }
    CStatusPanel* StatusPanel() const { return m_pStatusPanel; }
    CVertSplitter& VertSplitter() { return m_vertSplitter; }
    CHorzSplitter& HorzSplitter() { return m_horzSplitter; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The banner's menu (About) is the main dialog's: a dialog would take
    // the right button for its "What's This?" menu and end it here.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateChildPanels();
    void SetupToolbar();
    void SetupSplitters();
    CTimeLineCtrl* TimeLine() const;
    // The device of the device tree's selection when it is logged in.
    int SelectedLoggedInDevice() const;
    void DeviceLost(int iDev, BOOL bLogout);
    // The device panel and the record search tree after a device's end.
    void ShowDeviceLost(int iDev);
    void OnNameChanged(int iDev, const ORV_Net_DevNotify_t& event);
    void OnChannelNameChanged(int iDev, const ORV_Net_DevNotify_t& event);
    void OnPlayBackEnd(int iDev, const ORV_Net_DevNotify_t& event);
    // A local recording the library ended on a write error.
    void OnSaveFailed(int iDev, const ORV_Net_DevNotify_t& event);

    // Toolbar.
    CSkinButton* m_btnLocalPlay;     // 213
    CSkinButton* m_btnRemoteConfig;  // 204
    CSkinButton* m_btnLogSearch;     // 202
    CSkinButton* m_btnLocalConfig;   // 203
    CSkinButton* m_btnLive;          // 209
    CSkinButton* m_btnPlayBack;      // 210

    // Child panels: Qt children of this panel, deleted by Destroy.
    CDevicePanel* m_pDevicePanel = nullptr;
    CLiveViewPanel* m_pLiveViewPanel = nullptr;
    CEventPanel* m_pEventPanel = nullptr;
    CRecSearchPanel* m_pRecSearchPanel = nullptr;
    CPlayBackPanel* m_pPlayBackPanel = nullptr;
    CTimeLinePanel* m_pTimeLinePanel = nullptr;
    CLocalPlayPanel* m_pLocalPlayPanel = nullptr;
    CStatusPanel* m_pStatusPanel = nullptr;

    BOOL m_bLayoutReady = FALSE;
    bool m_bDestroyed = false;
    CVertSplitter m_vertSplitter;
    CHorzSplitter m_horzSplitter;
};
