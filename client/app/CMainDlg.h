#pragma once
// The main window "ORVClient" (1024 x 768 at start): it owns the start-up
// and the shut-down of the libraries and the client's singletons, hosts
// the main panel over its whole area, and rebuilds the client in place
// after a language change (UM_RESTART, one second later). About opens
// from the banner's context menu and with F1.
//
// Closing (the close box) asks first while an upgrade (text 976) or a
// download (text 1003) runs; SIGINT and SIGTERM close without asking. A
// restart asks the same questions; No postpones it to the next start.
// Close and restart tear down in this order: window hidden, a full-screen
// bar back under the main panel, device events off, streams stopped while
// every pane lives (a failed stop logged, not boxed), child panels
// destroyed, master volume released, main panel deleted, application data
// released (both files saved); a close then also frees the skin store and
// the text tables; a login or logout in flight is waited for and the
// network library cleaned up; a close ends with the discovery library, the
// menus' hook and the event loop, a restart builds the application data,
// the network library and a new main panel.
//
// A close or restart that comes while a modal dialog runs (a signal, a
// due restart) closes the dialogs and waits until their loops have ended,
// and one that comes while a login or logout waits for its device waits
// for it: the panels are never destroyed under a dialog or a button that
// runs from them.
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
    // under (a modal dialog's loop, our own questions, the wait for a login
    // or logout); else calls retry again a little later, after closing the
    // top modal dialog when bCloseDialogs.
    bool ReadyForTearDown(void (CMainDlg::*retry)(), bool bCloseDialogs);
    void CloseWithoutAsking();
    void TearDown(bool bClosing);

    QIcon m_hIcon;
    CMainPanel* m_pMainPanel = nullptr;  // Qt child; null while torn down
    QTimer m_restartTimer;               // single shot: UM_RESTART's second
    bool m_bBusy = false;                // a close or restart runs
    bool m_bClosed = false;
};
