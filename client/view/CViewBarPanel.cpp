#include "CViewBarPanel.h"

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <cerrno>

#include "BarRules.h"
#include "CDeviceTask.h"
#include "CFolderOpener.h"
#include "CIniFile.h"
#include "CLangManager.h"
#include "CLayoutPopupPanel.h"
#include "CMsgBox.h"
#include "controls/CSkinButton.h"
#include "skin/CSkinStore.h"
#include "CSplitScreenPanel.h"
#include "CTextTable.h"
#include "CheckedFormat.h"
#include "NetGate.h"
#include "ScaledTimer.h"
#include "StorageFileName.h"
#include "SysTime.h"
#include "UserMessages.h"
#include "ViewCommon.h"

namespace {
constexpr Qt::WindowFlags kFullScreenFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
constexpr int kFaceImages[4] = {11, 12, 13, 14};
constexpr int kFullScreenIcon = 59;
constexpr int kRestoreIcon = 60;
// "The pane shows no picture yet".
constexpr UINT kNoPictureText = 2901;
}  // namespace

CViewBarPanel::CViewBarPanel(UINT nIDTemplate, QWidget* pMainPanel, int nViewMode)
    : CChildPanel(nIDTemplate, pMainPanel, 0x373737), m_pMainPanel(pMainPanel), m_nViewMode(nViewMode) {
    // Moves over the bands count even without a button down.
    setMouseTracking(true);
    connect(&m_timerFullScreen, &QTimer::timeout, this, [this] { OnFullScreenTimer(); });
}

CViewBarPanel::~CViewBarPanel() = default;

void CViewBarPanel::SetupSkinButton(CSkinButton* pButton, int nImage, const QString& strToolTip) {
    if (pButton == nullptr) return;
    const QImage* img = CSkinStore::GetInstance()->m_img;
    pButton->SetImages(&img[kFaceImages[0]], &img[kFaceImages[1]], &img[kFaceImages[2]], &img[kFaceImages[3]]);
    pButton->SetImage(&img[nImage], 20, -20, -15, TRUE);
    pButton->SetToolTipText(strToolTip);
    pButton->update();
}

bool CViewBarPanel::IsGridAlone() const { return m_pGrid != nullptr && m_pGrid->isWindow(); }

bool CViewBarPanel::IsMsgBoxOpen() { return CMsgBox::IsOpen(); }

void CViewBarPanel::CreateGridAndStrip(int nLayout) {
    m_pGrid = std::make_unique<CSplitScreenPanel>(this);
    m_pGrid->Create();
    // A stored layout out of range would hide every pane: the default serves
    // (the setting changes only when the user picks one).
    if (!m_pGrid->SetLayout(nLayout, FALSE)) m_pGrid->SetLayout(kDefaultLayout, FALSE);
    m_pGrid->BindViewMode(m_nViewMode);
    m_pGrid->show();
    m_pLayoutPopup = std::make_unique<CLayoutPopupPanel>(this);
    m_pLayoutPopup->Create();
}

void CViewBarPanel::SetFullScreenButton(CSkinButton* pButton) {
    m_pBtnFullScreen = pButton;
    SetFullScreenLook(IsFullScreen());
}

void CViewBarPanel::SetFullScreenLook(bool bFullScreen) {
    if (m_pBtnFullScreen == nullptr) return;
    const QImage& icon = CSkinStore::GetInstance()->m_img[bFullScreen ? kRestoreIcon : kFullScreenIcon];
    m_pBtnFullScreen->SetImage(&icon, 20, -20, -15, TRUE);
    m_pBtnFullScreen->SetToolTipText(LangText(bFullScreen ? 967 : 586));
}

void CViewBarPanel::ToggleLayoutStrip(QWidget* pButton) { TogglePopup(m_pLayoutPopup.get(), pButton); }

QString CViewBarPanel::ReserveCaptureFile(const QString& strFolder, const QString& strStem, const QString& strExt) {
    const QString path = ReserveStorageFile(strFolder, strStem, strExt);
    if (path.isEmpty()) SayNoCaptureFile(strFolder);
    return path;
}

void CViewBarPanel::SayNoCaptureFile(const QString& strFolder) {
    CMsgBox::Show(this, LangFormat(2100, {strFolder}), MB_ICONERROR | MB_TOPMOST);
}

// What a snapshot's write on a worker gave.
struct ShotOutcome {
    QString strPath;  // empty: no file could be made in the folder
    NetOutcome shot;
    int iSysError = 0;  // errno of the write, 0 when no write failed
};

namespace {

ShotOutcome WriteSnapshot(uint32_t hPlay, const QString& strFolder, const QString& strStem) {
    ShotOutcome outcome;
    outcome.strPath = ReserveStorageFile(strFolder, strStem, QStringLiteral(".bmp"));
    if (outcome.strPath.isEmpty()) return outcome;
    // The picture is written on this thread: what the system said of the
    // write is in errno when the shot fails.
    errno = 0;
    const bool bShot = NetCall<ORV_Net_Shot>(hPlay, QFile::encodeName(outcome.strPath).constData());
    outcome.iSysError = bShot ? 0 : errno;
    outcome.shot = Outcome(bShot);
    if (!bShot) QFile::remove(outcome.strPath);
    return outcome;
}

}  // namespace

void CViewBarPanel::SaveSnapshot(uint32_t hPlay, const QString& strFolder, const QString& strStem) {
    // A disk that stalls holds a worker, not the window.
    CDeviceTask::Start<ShotOutcome>(
        this, [hPlay, strFolder, strStem] { return WriteSnapshot(hPlay, strFolder, strStem); },
        [this, strFolder](ShotOutcome& outcome) { SaySnapshot(outcome, strFolder); });
}

void CViewBarPanel::SaySnapshot(const ShotOutcome& outcome, const QString& strFolder) {
    if (outcome.strPath.isEmpty()) {
        SayNoCaptureFile(strFolder);
        return;
    }
    if (outcome.shot.bOk) {
        OpenStorageFolder(strFolder);
        return;
    }
    const uint32_t dwError = outcome.shot.dwError;
    // No write failed: the display has shown nothing yet (174), or has not
    // been made yet (163). Said as such, not as a file that could not be
    // opened.
    if (outcome.iSysError == 0 && (dwError == NET_ERR_FILE_OPEN || dwError == NET_ERR_ILLEGAL_PARAM)) {
        CMsgBox::ShowText(this, kNoPictureText, MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    if (dwError != NET_ERR_FILE_OPEN) {
        CMsgBox::ShowError(this, dwError, MB_TOPMOST);
        return;
    }
    errno = outcome.iSysError;
    CMsgBox::Show(this, LangFormat(2723, {outcome.strPath, CIniFile::GetErrorText()}), MB_ICONERROR | MB_TOPMOST);
}

void CViewBarPanel::OpenStorageFolder(const QString& strFolder) {
    // Over a full-screen bar the file manager would open behind it.
    if (!IsFullScreen()) CFolderOpener::Open(strFolder);
}

void CViewBarPanel::HidePopups() {
    if (m_pLayoutPopup != nullptr && m_pLayoutPopup->isVisible()) m_pLayoutPopup->hide();
}

void CViewBarPanel::PlaceGrid() {
    if (m_pGrid == nullptr || IsGridAlone()) return;
    m_pGrid->setGeometry(GridRect(rect()));
}

QRect CViewBarPanel::GridRect(const QRect& client) const { return BarGridRect(client, m_nButtonRows); }

bool CViewBarPanel::HoldsControls() const { return IsMsgBoxOpen(); }

// ---------------------------------------------------------------- full screen

QRect CViewBarPanel::ScreenRect() const {
    const QWidget* reference = m_pMainPanel ? m_pMainPanel->window() : this;
    const QScreen* screen = reference->screen();
    return screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void CViewBarPanel::ToggleFullScreen() {
    if (IsFullScreen())
        LeaveFullScreen();
    else
        EnterFullScreen();
    update();
}

void CViewBarPanel::EnterFullScreen() {
    if (!m_pMainPanel) return;
    const QRect screen = ScreenRect();
    m_rcNormal = geometry();
    HidePopups();
    // A widget that becomes a window keeps its old window's focus pointing
    // into it (Qt clears it only for a new parent): a pane deleted while the
    // bar is away would leave that pointer dangling.
    if (QWidget* focus = window()->focusWidget(); focus != nullptr && isAncestorOf(focus)) focus->clearFocus();
    m_pMainPanel->window()->hide();
    setParent(nullptr, kFullScreenFlags);
    setGeometry(screen);
    show();
    raise();
    activateWindow();
    SetFullScreenLook(true);
    m_bOverBands = 0;
    m_dwSwitchTick = OrvTickMs();
    StartScaledTimer(m_timerFullScreen, kFullScreenTimerMs);
}

void CViewBarPanel::ReturnFromFullScreen() {
    m_timerFullScreen.stop();
    if (IsGridAlone()) ReturnGrid();
    if (!IsFullScreen()) return;
    SetFullScreenLook(false);
    if (!m_pMainPanel) return;
    HidePopups();
    setParent(m_pMainPanel, Qt::Widget);
    setGeometry(m_rcNormal);
}

void CViewBarPanel::LeaveFullScreen() {
    ReturnFromFullScreen();
    if (!m_pMainPanel) return;
    m_pMainPanel->window()->show();
    show();
    // The main panel lays its children out again, this bar among them.
    QResizeEvent resize(m_pMainPanel->size(), m_pMainPanel->size());
    QCoreApplication::sendEvent(m_pMainPanel, &resize);
}

void CViewBarPanel::ReturnGrid() {
    m_pGrid->setParent(this, Qt::Widget);
    PlaceGrid();
    m_pGrid->show();
}

void CViewBarPanel::OnFullScreenTimer() {
    if (!IsFullScreen() || m_pGrid == nullptr || IsGridAlone()) return;
    if (ViewData()->nViewMode != m_nViewMode) return;
    const uint64_t now = OrvTickMs();
    if (HoldsControls()) m_dwSwitchTick = now;
    if (!ControlsHideDue(now, m_dwSwitchTick, m_bOverBands != 0, OrvScaledMs(kControlsHideMs))) return;
    const QRect screen = ScreenRect();
    HidePopups();
    m_pGrid->setParent(nullptr, kFullScreenFlags);
    m_pGrid->setGeometry(screen);
    m_pGrid->show();
    m_pGrid->raise();
    m_dwSwitchTick = now;
}

LRESULT CViewBarPanel::OnFullScreenActivity() {
    const uint64_t now = OrvTickMs();
    if (IsGridAlone()) {
        m_bOverBands = 0;
        if (!ControlsReturnDue(now, m_dwSwitchTick, OrvScaledMs(kControlsHideMs))) return 0;
        ReturnGrid();
        raise();
        activateWindow();
        m_dwSwitchTick = OrvTickMs();
        return 1;
    }
    // Activity postpones the hiding.
    if (IsFullScreen()) {
        m_bOverBands = 0;
        m_dwSwitchTick = now;
    }
    return 1;
}

LRESULT CViewBarPanel::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case UM_FULLSCREEN_ACTIVITY: return OnFullScreenActivity();
        case UM_FULLSCREEN_RESTORE: return 1;
        default: return CChildPanel::OnUserMessage(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------- mouse

void CViewBarPanel::mousePressEvent(QMouseEvent* event) {
    HidePopups();
    event->accept();
}

void CViewBarPanel::mouseMoveEvent(QMouseEvent* event) {
    // Cleared only by activity in a pane: the controls stay while the
    // pointer rests on them.
    if (InBarBands(rect(), event->position().toPoint(), m_nButtonRows)) m_bOverBands = 1;
    event->accept();
}

void CViewBarPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && InCaptionBand(rect(), event->position().toPoint())) ToggleFullScreen();
    event->accept();
}

void CViewBarPanel::hideEvent(QHideEvent* event) {
    HidePopups();
    CChildPanel::hideEvent(event);
}

void CViewBarPanel::PaintFrameAndCaption(QPainter* pDC, int nTopLeftSlot, const QString& strCaption) {
    constexpr COLORREF kFrameColor = 0x535353;
    const QImage* img = CSkinStore::GetInstance()->m_img;
    DrawFrame(pDC, kFrameColor, &img[nTopLeftSlot], &img[36], &img[37], &img[38], &img[39], &img[40]);
    pDC->setPen(Qt::white);
    pDC->setFont(CSkinStore::GetInstance()->m_font[1]);
    const QRect rc = rect();
    pDC->drawText(QRect(rc.x() + 32, rc.y() + 7, rc.width() - 42, 30), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                  strCaption);
}

void CViewBarPanel::SetSpeedText(int nSpeed, const QRect& rcPlace) {
    QString text;
    if (nSpeed != 0) CTextTable::GetInstance()->PlaySpeedText(text, static_cast<DWORD>(nSpeed));
    if (text == m_strSpeed) return;
    m_strSpeed = text;
    update(rcPlace);
}

void CViewBarPanel::PaintSpeedText(QPainter* pDC, const QRect& rc, Qt::Alignment vAlign) {
    pDC->setPen(Qt::white);
    pDC->setFont(CSkinStore::GetInstance()->m_font[3]);
    // A narrow bar's place may be shorter than the text.
    const QString text = pDC->fontMetrics().elidedText(m_strSpeed, Qt::ElideRight, rc.width());
    pDC->drawText(rc, Qt::AlignLeft | vAlign | Qt::TextSingleLine, text);
}

void CViewBarPanel::SetButtonFaces(CSkinButton* pButton, int nFirstSlot, UINT nTip) {
    const QImage* img = CSkinStore::GetInstance()->m_img;
    pButton->SetImages(&img[nFirstSlot], &img[nFirstSlot + 1], &img[nFirstSlot + 2], &img[nFirstSlot + 3]);
    pButton->SetToolTipText(LangText(nTip));
    pButton->update();
}
