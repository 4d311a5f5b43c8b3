/*
 * Paints the splash bitmap in a fixed-size frameless dialog centred on the primary screen, and
 * cancels the dialog when its single-shot timer, started with kShowMs, fires.
 */
#include "CSplashDlg.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "CSkinResources.h"
#include "ScaledTimer.h"

namespace {
constexpr uint32_t kShowMs = 2000;
}

CSplashDlg::CSplashDlg(QWidget* pParent) : CLangDialog(IDD, pParent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("ORVClient splash"));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnCancel(); });
}

BOOL CSplashDlg::OnInitDialog() {
    CSkinResources::Init();
    m_bitmap.load(CSkinResources::BitmapPath(132));
    setFixedSize(kWidth, kHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        // Centring example: on a 1920 x 1080 screen at the origin, the dialog's corner goes to
        // (760, 421).
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
    }
    StartScaledTimer(m_timer, kShowMs);
    return TRUE;
}

void CSplashDlg::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    // A bitmap that failed to load leaves the dialog dark grey instead of unpainted.
    if (m_bitmap.isNull()) {
        dc.fillRect(rect(), QColor(0x16, 0x16, 0x16));
        return;
    }
    dc.drawImage(QPoint(0, 0), m_bitmap);
}
