/*
 * Shows the local date and time to the second in a right-aligned label kept at the strip's right
 * edge. OnInitDialog fills the label once before starting the one-second timer, so the label is
 * not blank before the first tick.
 */
#include "CStatusPanel.h"

#include <QDateTime>
#include <QLabel>

#include "ScaledTimer.h"

namespace {
constexpr uint32_t kClockMs = 1000;
}

CStatusPanel::CStatusPanel(QWidget* pParent) : CChildPanel(IDD, pParent, 0x1C1C1C), m_clock(new QLabel(this)) {
    m_clock->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_clock->setContentsMargins(0, 0, 6, 0);
    QFontMetrics fm(m_clock->font());
    // The width is that of an all-eights sample plus 14 pixels, which leaves room for the 6-pixel
    // right margin.
    m_clock->resize(fm.horizontalAdvance(QStringLiteral("8888-88-88 88:88:88")) + 14, fm.height() + 2);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

BOOL CStatusPanel::OnInitDialog() {
    CChildPanel::OnInitDialog();
    OnTimer();
    StartScaledTimer(m_timer, kClockMs);
    return TRUE;
}

void CStatusPanel::OnTimer() {
    m_clock->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Every resize moves the label back to the right edge, 3 pixels from the top.
void CStatusPanel::resizeEvent(QResizeEvent*) { m_clock->move(width() - m_clock->width(), 3); }
