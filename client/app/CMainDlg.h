#pragma once
// The main window "ORVClient" (1024 x 768 at start): it owns the start-up
// and the shut-down of the libraries and the client's singletons, hosts
// the main panel over its whole area, and rebuilds the client in place
// after a language change (UM_RESTART, one second later). About opens
// from the banner's context menu and with F1. When the panes changed
// (UM_REFRESH_VIEW from the main panel) it gives back the memory closed
// streams left (CMemoryTrim).
//
// Closing (the close box) asks first while an upgrade (text 976) or a
// download (text 1003) runs; SIGINT and SIGTERM close without asking. A
// restart asks the same questions; No postpones it to the next start.
// Close and restart tear down in this order: window hidden, a login or
// logout still in the library waited for, a full-screen bar back under the
// main panel, device events off, streams stopped while every pane lives (a
// failed stop logged, not boxed), child panels destroyed, master volume
// released, main panel deleted, application data released (both files
// saved); a close then also frees the skin store and the text tables; the
// network library cleaned up; a close ends with the discovery library, the
// menus' hook and the event loop, a restart builds the application data,
// the network library and a new main panel.
//
// A close (the close box once answered, a signal) ends whatever runs: from
// its start to the process's end no box shows (each is logged and lets
// nothing go ahead), and every popup and menu and every modal dialog is
// closed, again until the event loops they ran have returned, and device
// tasks bring nothing any more (each ends with the call it is in); only then are the panels destroyed, never under a dialog
// or a button that runs from them. A loop that nothing of ours closes ends
// with the program's own (its close then runs from InitInstance). A
// restart instead waits until the user has closed the dialogs and a login
// or logout has ended.
//
// What went wrong reading the device table is said in a box once the
// window shows.
//
// Life: made by the application on its stack for the program's run. A
// top-level QWidget (not a dialog), so that Esc never closes it. GUI
// thread only.
#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "CMsgBox.h"
#include "MessageDelivery.h"
#include "WinTypes.h"

class CMainPanel;

class CMainDlg : public QWidget, public CUserMessageTarget {
    Q_OBJECT

public:
    static constexpr UINT IDD = 102;
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;

    explicit CMainDlg(QWidget* pParent = nullptr);
    ~CMainDlg() override;

    BOOL OnInitDialog();
    // The close: with bAsk the upgrade and download questions first. False
    // when the client goes on running (No, or the close must wait for
    // modal dialogs and was scheduled).
    bool OnClose(bool bAsk);
    // The restart after UM_RESTART's delay.
    void OnRestartTimer();
    // The end of a client whose display is gone (the process ends right
    // after): no box (each logged), no window destroyed (a modal dialog may
    // run on the stack), the streams ended while their panes live, both
    // files saved, a login or logout in flight waited for, the libraries
    // cleaned up.
    void EndWithoutDisplay();
    void ShowAbout();
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    CMainPanel* MainPanel() const { return m_pMainPanel; }
    bool IsClosed() const { return m_bClosed; }
    bool IsRestartPending() const { return m_restartTimer.isActive(); }
    // What ORV_Net_Init is given: our decoder and player libraries.
    static QByteArray DecoderLibPath();
    static QByteArray PlayerLibPath();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void InitLibraries();
    void CreateMainPanel();
    void ShowLoadNotice();
    // Questions 976 and 1003 while an upgrade or a download runs; false on
    // No to either.
    bool ConfirmEnd();
    // True when nothing runs that a tear-down would pull the ground from
    // under (a modal dialog's loop, a menu's, our own questions, the wait
    // for a login or logout).
    bool ReadyForTearDown() const;
    void RetryLater(void (CMainDlg::*retry)());
    void CloseWithoutAsking();
    // The end has begun: boxes off for good, and what runs in a loop of its
    // own told to close; true when something was.
    bool BeginEnd();
    bool CloseNestedLoops();
    void TearDown(bool bClosing);

    QIcon m_hIcon;
    CMainPanel* m_pMainPanel = nullptr;  // Qt child; null while torn down
    QTimer m_restartTimer;               // single shot: UM_RESTART's second
    bool m_bBusy = false;                // a close or restart runs
    bool m_bClosed = false;
    // From the end's start on: no box, and how often the end found a loop
    // still running.
    std::optional<CMsgBox::CLogOnly> m_endBoxes;
    int m_nEndWaits = 0;
};
