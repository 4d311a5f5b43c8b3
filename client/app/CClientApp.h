#pragma once
// The program: one copy only (CInstanceLock; a second copy shows "ORVClient
// already exists!" and ends with status 1, and so does a copy that cannot
// take the lock at all, after a box naming the lock file and the reason),
// the splash, then the main window for the program's life. SIGINT and
// SIGTERM close the client as the close box does, without its questions
// and boxes (during the splash: no main window at all); a display that
// goes away ends it through the main window's end without a display
// (CDisplayWatch).
//
// Life: one object in main, after the QApplication; InitInstance runs the
// program and returns its exit status. GUI thread.
#include <memory>

class CMainDlg;
class CSignalWatcher;
class CSplashDlg;

class CClientApp {
public:
    CClientApp();
    ~CClientApp();
    CClientApp(const CClientApp&) = delete;
    CClientApp& operator=(const CClientApp&) = delete;

    int InitInstance();

    // SIGINT and SIGTERM (blocked first: CSignalWatcher::BlockSignals) end
    // the splash or the main window from now on.
    void WatchSignals();
    // Runs the main window, initialised and shown, for the program's life:
    // the event loop, then the close that a loop ended some other way
    // still owes (the files saved).
    void RunMainWindow(CMainDlg& dlg);

private:
    void OnSignal();
    void OnDisplayLost();

    std::unique_ptr<CSignalWatcher> m_pWatcher;
    CMainDlg* m_pMainDlg = nullptr;  // on InitInstance's stack while it runs
    CSplashDlg* m_pSplash = nullptr;  // likewise
    bool m_bQuit = false;
};
