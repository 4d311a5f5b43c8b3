/*
 * Runs the program: takes the single-instance lock, shows the splash modally, then runs the main
 * window's event loop, passing a termination signal to whichever stage is running.
 */
#include "CClientApp.h"

#include <QApplication>

#include "CClientData.h"
#include "CInstanceLock.h"
#include "CMainDlg.h"
#include "CMsgBox.h"
#include "CDebugLog.h"
#include "CSignalWatcher.h"
#include "CSplashDlg.h"

int CClientApp::InitInstance() {
    CInstanceLock lock;
    // Another running instance ends this one; a lock that cannot be taken is only logged.
    switch (lock.Take(CInstanceLock::DefaultFolder())) {
        case CInstanceLock::Result::HeldElsewhere:
            CMsgBox::ShowFramework(QStringLiteral("ORVClient already exists!"), MB_OK);
            return 1;
        case CInstanceLock::Result::Unavailable:
            g_DebugLog.Trace("[WARN]the single-instance lock is not available; running without it\n");
            break;
        case CInstanceLock::Result::Taken:
            break;
    }
    CSignalWatcher watcher([this](int) { OnSignal(); });
    // Only the main window's close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    {
        CSplashDlg splash(nullptr);
        m_pSplash = &splash;
        splash.DoModal();
        // Cleared before the splash is destroyed, so OnSignal never ends a dialog that is gone.
        m_pSplash = nullptr;
    }
    // Set by OnSignal during the splash: the program ends without a main window.
    if (m_bQuit) return 0;

    CMainDlg dlg;
    m_pMainDlg = &dlg;
    dlg.OnInitDialog();
    dlg.show();
    QApplication::exec();
    // An event loop that ended some other way still saves the files.
    dlg.OnClose(false);
    m_pMainDlg = nullptr;
    return 0;
}

void CClientApp::OnSignal() {
    if (m_pMainDlg != nullptr) {
        m_pMainDlg->OnClose(false);
        return;
    }
    m_bQuit = true;
    if (m_pSplash != nullptr) m_pSplash->EndDialog(IDCANCEL);
}
