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
class CMainDlg;
class CSplashDlg;

class CClientApp {
public:
    CClientApp() = default;
    CClientApp(const CClientApp&) = delete;
    CClientApp& operator=(const CClientApp&) = delete;

    int InitInstance();

private:
    void OnSignal();
    void OnDisplayLost();

    CMainDlg* m_pMainDlg = nullptr;  // on InitInstance's stack while it runs
    CSplashDlg* m_pSplash = nullptr;  // likewise
    bool m_bQuit = false;
};
