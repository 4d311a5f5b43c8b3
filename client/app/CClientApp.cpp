#include "CClientApp.h"

#include <QApplication>

#include "CClientData.h"
#include "CInstanceLock.h"
#include "CMainDlg.h"
#include "CMsgBox.h"
#include "CDebugLog.h"
#include "CDisplayWatch.h"
#include "CSignalWatcher.h"
#include "CSplashDlg.h"

CClientApp::CClientApp() = default;

CClientApp::~CClientApp() = default;

void CClientApp::WatchSignals() {
    m_pWatcher = std::make_unique<CSignalWatcher>([this](int) { OnSignal(); });
}

int CClientApp::InitInstance() {
    CInstanceLock lock;
    const QString folder = CInstanceLock::DefaultFolder();
    switch (lock.Take(folder)) {
        case CInstanceLock::Result::HeldElsewhere:
            CMsgBox::ShowFramework(QStringLiteral("ORVClient already exists!"), MB_OK);
            return 1;
        case CInstanceLock::Result::Unavailable: {
            // Two unlocked copies would overwrite each other's files: the
            // framework's box, like the one above (no language is chosen yet).
            const QString path = lock.LockPath(folder);
            g_DebugLog.Trace("[ERROR]the single-instance lock %s cannot be taken: %s\n", qPrintable(path),
                             qPrintable(lock.ErrorText()));
            CMsgBox::Show(nullptr,
                          QStringLiteral("ORVClient cannot make sure that it runs only once: %1 (%2).")
                              .arg(path, lock.ErrorText()),
                          MB_OK | MB_ICONERROR);
            return 1;
        }
        case CInstanceLock::Result::Taken:
            break;
    }
    WatchSignals();
    CDisplayWatch::SetHandler([this] { OnDisplayLost(); });
    // Only the main window's close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    {
        CSplashDlg splash(nullptr);
        m_pSplash = &splash;
        splash.DoModal();
        m_pSplash = nullptr;
    }
    if (m_bQuit) return 0;

    CMainDlg dlg;
    m_pMainDlg = &dlg;
    dlg.OnInitDialog();
    dlg.show();
    RunMainWindow(dlg);
    CDisplayWatch::SetHandler(nullptr);
    return 0;
}

void CClientApp::RunMainWindow(CMainDlg& dlg) {
    m_pMainDlg = &dlg;
    QApplication::exec();
    // An event loop that ended some other way still saves the files.
    CClientData::SetSaveBoxes(false);
    dlg.OnClose(false);
    m_pMainDlg = nullptr;
}

void CClientApp::OnSignal() {
    // No one may be there to answer a box.
    CClientData::SetSaveBoxes(false);
    if (m_pMainDlg != nullptr) {
        m_pMainDlg->OnClose(false);
        return;
    }
    m_bQuit = true;
    if (m_pSplash != nullptr) m_pSplash->EndDialog(IDCANCEL);
}

void CClientApp::OnDisplayLost() {
    if (m_pMainDlg != nullptr) m_pMainDlg->EndWithoutDisplay();
}
