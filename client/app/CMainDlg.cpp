#include "CMainDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QShortcut>
#include <QThread>

#include "NetGate.h"
#include "CAboutDlg.h"
#include "CClientData.h"
#include "CDebugLog.h"
#include "CLangManager.h"
#include "CDeviceTask.h"
#include "CMainPanel.h"
#include "CMemoryTrim.h"
#include "menus/CMenuXP.h"
#include "CMsgBox.h"
#include "CSkinResources.h"
#include "skin/CSkinStore.h"
#include "CTextTable.h"
#include "MainWindow.h"
#include "ORV_Net_SDK.h"
#include "ORV_Search_SDK.h"
#include "ScaledTimer.h"
#include "UserMessages.h"

namespace {
constexpr uint32_t kRestartDelayMs = 1000;
constexpr int kModalRetryMs = 50;
constexpr UINT kAboutCommand = 16;
// How often the end finds a loop running that it did not close before it
// ends the program's own loop, and with it every other (about a second).
constexpr int kEndWaitsBeforeQuit = 20;
// Popups and dialogs open at once are few; the bound only keeps a widget
// that will not close from holding the end here.
constexpr int kMaxClosings = 32;

// A close or restart may run only from the program's own event loop (or
// from no loop at all, in tests): a deeper loop belongs to a modal dialog
// or a menu.
bool InModalLoop() { return QThread::currentThread()->loopLevel() > 1; }

// Menus, the lists of combo boxes, calendars: their own loops (a menu's
// exec) return once they are hidden.
int ClosePopups() {
    int closed = 0;
    for (; closed < kMaxClosings; ++closed) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) break;
        popup->close();
    }
    return closed;
}

// The top one first. A dialog ends as its owner's close box would not
// (that may ask, or refuse while its work runs): its loop returns
// "rejected", and its destruction ends its work.
int CloseModalWidgets() {
    int closed = 0;
    for (; closed < kMaxClosings; ++closed) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    }
    return closed;
}

QByteArray LibraryPath(const char* name) {
    QString dir = CClientData::GetInstance()->GetAppDir() + QStringLiteral("../lib/");
    return QFile::encodeName(QDir::cleanPath(dir + QLatin1String(name)));
}
}  // namespace

CMainDlg::CMainDlg(QWidget* pParent) : QWidget(pParent) {
    setWindowTitle(QStringLiteral("ORVClient"));
    CSkinResources::Init();
    for (int size : {16, 32, 48}) m_hIcon.addFile(CSkinResources::IconPath(128, size), QSize(size, size));
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, [this] { OnRestartTimer(); });
    auto* about = new QShortcut(QKeySequence(Qt::Key_F1), this);
    about->setContext(Qt::WindowShortcut);
    connect(about, &QShortcut::activated, this, [this] { ShowAbout(); });
}

CMainDlg::~CMainDlg() {
    if (GetAppMainWindow() == this) SetAppMainWindow(nullptr);
    // A window destroyed without its close (a test) still ends the panel
    // before the libraries go.
    delete m_pMainPanel;
}

QByteArray CMainDlg::DecoderLibPath() { return LibraryPath("libORV_Decoder_SDK.so"); }

QByteArray CMainDlg::PlayerLibPath() { return LibraryPath("libORV_Player_SDK.so"); }

BOOL CMainDlg::OnInitDialog() {
    CMenuXP::InstallHook();
    CMenuXP::EnableForWindow(this, TRUE);
    SetAppMainWindow(this);
    setWindowIcon(m_hIcon);
    PlaceMainWindow(this, QSize(kWidth, kHeight));
    CClientData::GetInstance();
    CLangManager::GetInstance();
    QS_InitProtocol();
    InitLibraries();
    CreateMainPanel();
    // Over the window, once it shows.
    QTimer::singleShot(0, this, [this] { ShowLoadNotice(); });
    return TRUE;
}

void CMainDlg::ShowLoadNotice() {
    if (m_bClosed || !CClientData::HasInstance()) return;
    const QString notice = CClientData::GetInstance()->TakeLoadNotice();
    if (!notice.isEmpty()) CMsgBox::Show(this, notice, MB_OK | MB_ICONWARNING);
}

void CMainDlg::InitLibraries() {
    if (!NetCall<ORV_Net_Init>(DecoderLibPath().constData(), PlayerLibPath().constData()))
        g_DebugLog.Trace("[WARN]ORV_Net_Init failed (error %u)\n", NetCall<ORV_Net_LastErrorGet>());
}

void CMainDlg::CreateMainPanel() {
    // Qt parent ownership: the panel belongs to this window.
    m_pMainPanel = new CMainPanel(this);
    m_pMainPanel->Create();
    m_pMainPanel->setGeometry(rect());
    m_pMainPanel->show();
}

void CMainDlg::resizeEvent(QResizeEvent*) {
    if (m_pMainPanel != nullptr) m_pMainPanel->setGeometry(rect());
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    // The window stays until OnClose has torn everything down.
    event->ignore();
    OnClose(true);
}

LRESULT CMainDlg::OnUserMessage(UINT msg, WPARAM, LPARAM) {
    if (m_bClosed) return 0;
    switch (msg) {
        case UM_RESTART: StartScaledTimer(m_restartTimer, kRestartDelayMs); return 1;
        case UM_REFRESH_VIEW: CMemoryTrim::Request(); return 1;
        default: return 0;
    }
}

bool CMainDlg::ConfirmEnd() {
    if (m_pMainPanel == nullptr) return true;
    if (m_pMainPanel->IsUpgradeRunning() && CMsgBox::ShowText(this, 976, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (m_pMainPanel->IsDownloadRunning() && CMsgBox::ShowText(this, 1003, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    return true;
}

bool CMainDlg::ReadyForTearDown() const {
    return !m_bBusy && !InModalLoop() && QApplication::activeModalWidget() == nullptr &&
           QApplication::activePopupWidget() == nullptr;
}

void CMainDlg::RetryLater(void (CMainDlg::*retry)()) {
    QTimer::singleShot(kModalRetryMs, this, [this, retry] { (this->*retry)(); });
}

bool CMainDlg::OnClose(bool bAsk) {
    if (m_bClosed) return false;
    // Once the end has begun nothing is asked again.
    if (!bAsk || m_endBoxes) {
        CloseWithoutAsking();
        return m_bClosed;
    }
    // A second click while the questions show changes nothing.
    if (m_bBusy) return false;
    m_bBusy = true;
    bool confirmed = ConfirmEnd();
    m_bBusy = false;
    // A signal meanwhile has closed the questions and ends the client.
    if (!confirmed && !m_endBoxes) return false;
    CloseWithoutAsking();
    return m_bClosed;
}

bool CMainDlg::BeginEnd() {
    if (!m_endBoxes) {
        // Through the last save: no one may be there to answer a box, and
        // a box would hold the end up.
        m_endBoxes.emplace();
        CClientData::SetSaveBoxes(false);
        m_restartTimer.stop();
        // What device tasks bring from now on is dropped, and none starts
        // another wait for a device.
        CDeviceTask::Abandon();
    }
    return CloseNestedLoops();
}

bool CMainDlg::CloseNestedLoops() { return ClosePopups() + CloseModalWidgets() > 0; }

void CMainDlg::CloseWithoutAsking() {
    if (m_bClosed) return;
    // What was closed returns from its loop first: the tear-down comes
    // later, from the loop below it.
    const bool closed = BeginEnd();
    if (closed || !ReadyForTearDown()) {
        // A loop that none of the above ends (one Qt runs of its own) is
        // ended with the program's loop; InitInstance then closes.
        if (++m_nEndWaits == kEndWaitsBeforeQuit && InModalLoop()) {
            g_DebugLog.Trace("[WARN]the end found an event loop still running: every loop is ended\n");
            QCoreApplication::exit(0);
        }
        RetryLater(&CMainDlg::CloseWithoutAsking);
        return;
    }
    m_bBusy = true;
    TearDown(true);
    m_bClosed = true;
    m_bBusy = false;
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void CMainDlg::OnRestartTimer() {
    if (m_bClosed || m_endBoxes) return;
    if (!ReadyForTearDown()) {
        RetryLater(&CMainDlg::OnRestartTimer);
        return;
    }
    m_bBusy = true;
    // An upgrade or a download would end with the library: the user may
    // keep them, and the new language waits for the next start.
    bool confirmed = ConfirmEnd();
    if (confirmed && !m_bClosed && !m_endBoxes) {
        TearDown(false);
        // The new run takes its device tasks' results.
        CDeviceTask::Resume();
        CClientData::GetInstance();
        CLangManager::GetInstance();
        InitLibraries();
        CreateMainPanel();
        show();
        QTimer::singleShot(0, this, [this] { ShowLoadNotice(); });
    }
    m_bBusy = false;
}

void CMainDlg::EndWithoutDisplay() {
    if (m_bClosed) return;
    m_bClosed = true;
    m_restartTimer.stop();
    CDeviceTask::Abandon();
    // A box would need the display that is gone.
    CMsgBox::CLogOnly logOnly;
    CClientData::SetSaveBoxes(false);
    if (m_pMainPanel != nullptr) m_pMainPanel->EndStreams();
    CClientData::ReleaseInstance();
    CDeviceTask::WaitAll();
    NetCall<ORV_Net_Cleanup>();
    QS_FreeProtocol();
}

void CMainDlg::TearDown(bool bClosing) {
    hide();
    // Device tasks bring nothing any more; what they still run ends first,
    // each with the one call it is in (no task starts another wait): a
    // logout ends its device's streams, which draw into the panes until it
    // returns, and a login nobody takes logs out; the library stays until
    // they have, and the panes too.
    CDeviceTask::Abandon();
    CDeviceTask::WaitAll();
    if (m_pMainPanel != nullptr) {
        // Stops that fail (a device that no longer answers) are logged: the
        // window has gone, and a box per pane would hold a restart up (the
        // end has its boxes off already).
        CMsgBox::CLogOnly logOnly;
        m_pMainPanel->Destroy();
        delete m_pMainPanel;
        m_pMainPanel = nullptr;
    }
    CClientData::ReleaseInstance();
    if (bClosing) {
        CSkinStore::ReleaseInstance();
        CTextTable::ReleaseInstance();
    }
    // The stops the save left (its devices' playbacks and downloads).
    CDeviceTask::WaitAll();
    NetCall<ORV_Net_Cleanup>();
    if (!bClosing) return;
    QS_FreeProtocol();
    CMenuXP::RemoveHook();
}

void CMainDlg::ShowAbout() {
    CAboutDlg dlg(this);
    dlg.DoModal();
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
    QString text = LangText(101);
    if (event->pos().y() >= CMainPanel::kBannerHeight || text.isEmpty() || text == QLatin1String("NULL")) return;
    QMenu menu(this);
    QAction* about = menu.addAction(text);
    CMenuXP::SetCommandId(about, kAboutCommand);
    CMenuXP::AttachMenu(this, &menu);
    if (menu.exec(event->globalPos()) == about) ShowAbout();
}
