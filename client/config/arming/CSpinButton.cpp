/*
 * Arrow buttons that step a buddy numeric edit by one. Both arrow clicks and the Up and Down keys,
 * caught by an event filter on the edit, go through Step. Step reads the edit's number, adds the
 * delta and writes back the result clamped to the range given by SetRange.
 */
#include "CSpinButton.h"

#include <QKeyEvent>
#include <QToolButton>
#include <algorithm>

#include "controls/CNumEdit.h"

namespace {
// Auto-repeat makes a held arrow keep stepping, and without focus the button leaves the keyboard
// focus where it was.
QToolButton* Arrow(QWidget* parent, Qt::ArrowType type) {
    auto* button = new QToolButton(parent);
    button->setArrowType(type);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
}  // namespace

CSpinButton::CSpinButton(CNumEdit* pBuddy, QWidget* pParent)
    : QWidget(pParent), m_pBuddy(pBuddy), m_pUp(Arrow(this, Qt::UpArrow)), m_pDown(Arrow(this, Qt::DownArrow)) {
    connect(m_pUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { Step(-1); });
    m_pBuddy->installEventFilter(this);
}

void CSpinButton::SetRange(int nMin, int nMax) {
    m_nMin = nMin;
    m_nMax = nMax;
}

void CSpinButton::Step(int nDelta) {
    if (!isEnabled()) return;
    // The sum is widened to long long so adding the delta to an extreme int cannot overflow. With
    // range 0..24, a text of 24 plus 1 clamps back to 24.
    long long value = static_cast<long long>(CNumEdit::ReadNumber(m_pBuddy->text())) + nDelta;
    m_pBuddy->setText(QString::number(std::clamp<long long>(value, m_nMin, m_nMax)));
}

bool CSpinButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pBuddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // Returning true consumes the key, so the edit itself never sees Up or Down.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSpinButton::resizeEvent(QResizeEvent*) {
    // The lower arrow takes the odd pixel. A height of 15 gives 7 pixels on top and 8 below.
    const int half = height() / 2;
    m_pUp->setGeometry(0, 0, width(), half);
    m_pDown->setGeometry(0, half, width(), height() - half);
}
