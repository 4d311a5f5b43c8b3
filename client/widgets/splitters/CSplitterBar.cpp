/*
 * Implements the shared splitter bar: Create swaps it in for an existing control, AddFirst and
 * AddSecond collect neighbours, and a left press fixes the drag limits from the neighbours'
 * current geometry. During a drag the mouse and keyboard are grabbed, an application event filter
 * hands the bar's key presses to keyPressEvent, and each move shifts a CDragFeedback overlay by
 * the clamped distance. EndDrag undoes all of that, then moves the bar and calls Relayout.
 * PaintFace builds the face from the skin bitmap's end lines, its stretched middle line and its
 * grip.
 */
#include "CSplitterBar.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ColorRef.h"
#include "CtrlId.h"

namespace {

// The drag feedback: the bar's rectangle in a halftone pattern over what
// lies beneath, as a drag frame drawn by inverting would show it.
class CDragFeedback : public QWidget {
public:
    // The overlay receives no mouse events; they reach the widgets under it.
    explicit CDragFeedback(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter dc(this);
        dc.fillRect(rect(), QBrush(QColor(200, 200, 200), Qt::Dense4Pattern));
    }
};

}  // namespace

CSplitterBar::CSplitterBar(bool bMovesAlongX) : m_bAlongX(bMovesAlongX) {
    setCursor(bMovesAlongX ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

// The overlay is a child of the parent, not of the bar, so deleting the bar alone would leave it
// behind; it is null when no drag is under way.
CSplitterBar::~CSplitterBar() { delete m_pFeedback.data(); }

BOOL CSplitterBar::Create(QWidget* pParent, UINT nID) {
    m_pParent = pParent;
    // Without a parent the bar stays unparented and unshown yet reports success; DragLimits then
    // returns no drag.
    if (pParent == nullptr) return TRUE;
    QWidget* old = FindCtrl(pParent, static_cast<int>(nID));
    setParent(pParent);
    SetCtrlId(this, static_cast<int>(nID));
    // The old control's geometry is copied before it is deleted; a second Create with the same nID
    // finds the bar itself and keeps its geometry.
    if (old != nullptr && old != this) {
        setGeometry(old->geometry());
        delete old;
    }
    show();
    return TRUE;
}

void CSplitterBar::SetBitmap(UINT nID) {
    m_nBitmapID = nID;
    m_dib.LoadBitmap(nID);
    update();
}

void CSplitterBar::SetMinSizes(int nFirst, int nSecond) {
    m_nMinFirst = nFirst;
    m_nMinSecond = nSecond;
}

BOOL CSplitterBar::AddFirst(QWidget* pWnd) {
    m_firstWnds.emplace_back(pWnd);
    return TRUE;
}

BOOL CSplitterBar::AddSecond(QWidget* pWnd) {
    m_secondWnds.emplace_back(pWnd);
    return TRUE;
}

void CSplitterBar::Relayout() {
    QRect bar = geometry();
    int barStart = Start(bar);
    int barEnd = barStart + Length(bar);
    for (const QPointer<QWidget>& wnd : m_firstWnds) {
        if (!wnd) continue;
        QRect rc = wnd->geometry();
        // Example, vertical bar at x 200, width 4: a first neighbour at x 0 gets width 200; a
        // second one ending at 600 becomes x 204, width 396.
        int length = std::max(0, barStart - Start(rc));
        wnd->setGeometry(m_bAlongX ? QRect(rc.x(), rc.y(), length, rc.height()) : QRect(rc.x(), rc.y(), rc.width(), length));
    }
    for (const QPointer<QWidget>& wnd : m_secondWnds) {
        if (!wnd) continue;
        QRect rc = wnd->geometry();
        int end = Start(rc) + Length(rc);
        int length = std::max(0, end - barEnd);
        wnd->setGeometry(m_bAlongX ? QRect(barEnd, rc.y(), length, rc.height()) : QRect(rc.x(), barEnd, rc.width(), length));
    }
    for (const auto* list : {&m_firstWnds, &m_secondWnds})
        for (const QPointer<QWidget>& wnd : *list)
            if (wnd) wnd->update();
}

SplitterLimits CSplitterBar::DragLimits() const {
    if (m_pParent == nullptr) return {};
    std::vector<int> firstStarts;
    std::vector<int> secondEnds;
    for (const QPointer<QWidget>& wnd : m_firstWnds)
        if (wnd) firstStarts.push_back(Start(wnd->geometry()));
    for (const QPointer<QWidget>& wnd : m_secondWnds)
        if (wnd) secondEnds.push_back(Start(wnd->geometry()) + Length(wnd->geometry()));
    QRect area = m_pParent->rect();
    return ComputeSplitterLimits(Start(area), Start(area) + Length(area), firstStarts, secondEnds, m_nMinFirst,
                                 m_nMinSecond, Length(geometry()));
}

int CSplitterBar::PointerAlong(const QMouseEvent* event) const {
    // Mapping into the parent puts the pointer in the coordinates of the bar's geometry and the
    // limits, even outside the bar.
    return Along(m_pParent->mapFromGlobal(event->globalPosition().toPoint()));
}

void CSplitterBar::mousePressEvent(QMouseEvent* event) {
    if (m_bDragging) {
        // The right button ends the drag as the left button's release does.
        if (event->button() == Qt::RightButton) EndDrag();
        return;
    }
    if (event->button() != Qt::LeftButton || m_pParent == nullptr) return;
    QWidget* grabber = QWidget::mouseGrabber();
    if (grabber != nullptr && grabber != this) return;
    BeginDrag(PointerAlong(event));
}

void CSplitterBar::BeginDrag(int nPress) {
    // Limits are fixed at the press; a parent too small for both minimums leaves the bar idle.
    m_limits = DragLimits();
    if (!m_limits.bCanDrag) return;
    m_bDragging = true;
    m_nPress = nPress;
    m_nDistance = 0;
    // As the parent's child, the overlay can be drawn outside the bar's own rectangle and raised
    // above its siblings.
    m_pFeedback = new CDragFeedback(m_pParent);
    m_pFeedback->setGeometry(geometry());
    m_pFeedback->raise();
    m_pFeedback->show();
    grabMouse();
    grabKeyboard();
    // Qt calls the most recently installed filter first, so this one runs before application
    // filters installed earlier.
    QCoreApplication::instance()->installEventFilter(this);
}

void CSplitterBar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_bDragging) return;
    // Example: limits 50 to 300, bar at 200, press at 202: a pointer at 400 is held at 302, giving
    // a distance of 100.
    m_nDistance = SplitterDragDistance(m_limits, Start(geometry()), m_nPress, PointerAlong(event));
    if (m_pFeedback)
        m_pFeedback->move(geometry().topLeft() + (m_bAlongX ? QPoint(m_nDistance, 0) : QPoint(0, m_nDistance)));
}

void CSplitterBar::mouseReleaseEvent(QMouseEvent* event) {
    if (m_bDragging && event->button() == Qt::LeftButton) EndDrag();
}

void CSplitterBar::keyPressEvent(QKeyEvent* event) {
    if (!m_bDragging) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape) EndDrag();
}

bool CSplitterBar::eventFilter(QObject* watched, QEvent* event) {
    // While dragging, the bar's keys are its own: the panels' filter would
    // swallow Esc before the bar saw it.
    if (m_bDragging && watched == this && event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        // Returning true stops the key press from going any further.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CSplitterBar::hideEvent(QHideEvent* event) {
    // Ending the drag here keeps a hidden bar from holding the mouse and keyboard grabs.
    if (m_bDragging) EndDrag();
    QWidget::hideEvent(event);
}

void CSplitterBar::EndDrag() {
    m_bDragging = false;
    QCoreApplication::instance()->removeEventFilter(this);
    releaseKeyboard();
    releaseMouse();
    delete m_pFeedback.data();
    // A zero distance, as after a press with no move or a move back to the start, leaves the bar
    // and its neighbours untouched.
    if (m_nDistance == 0) return;
    move(pos() + (m_bAlongX ? QPoint(m_nDistance, 0) : QPoint(0, m_nDistance)));
    m_nDistance = 0;
    Relayout();
    update();
}

QRect CSplitterBar::FaceRect(int nAlong, int nAlongLen, int nAcross, int nAcrossLen) const {
    return m_bAlongX ? QRect(nAcross, nAlong, nAcrossLen, nAlongLen) : QRect(nAlong, nAcross, nAlongLen, nAcrossLen);
}

void CSplitterBar::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    dc.fillRect(rect(), ColorFromColorRef(m_crBack));
    if (!m_dib.IsLoaded()) {
        // A white line along the first edge, one pixel in from both ends.
        dc.fillRect(rect(), Qt::black);
        dc.setPen(Qt::white);
        if (m_bAlongX)
            dc.drawLine(0, 1, 0, height() - 2);
        else
            dc.drawLine(1, 0, width() - 2, 0);
        return;
    }
    PaintFace(dc);
}

void CSplitterBar::PaintFace(QPainter& dc) {
    // The bar's length runs across the axis it moves along.
    int length = m_bAlongX ? height() : width();
    int across = m_bAlongX ? width() : height();
    int faceAcross = across - 2 * m_nMargin;
    int bmpLength = m_bAlongX ? m_dib.GetHeight() : m_dib.GetWidth();
    int bmpAcross = m_bAlongX ? m_dib.GetWidth() : m_dib.GetHeight();
    // A bitmap under 3 lines along the bar has no middle line to stretch, and a face with no room
    // draws nothing.
    if (faceAcross <= 0 || length <= 0 || bmpLength < 3) return;
    auto src = [this](int along, int len, int acrossLen) { return FaceRect(along, len, 0, acrossLen); };
    auto draw = [&](const QRect& dst, const QRect& from) { m_dib.Draw(&dc, &dst, &from); };
    // Ends from the bitmap's first and last line, the second line stretched
    // between, then the grip (the bitmap without those lines) centred.
    draw(FaceRect(0, 1, m_nMargin, faceAcross), src(0, 1, bmpAcross));
    if (length > 2) draw(FaceRect(1, length - 2, m_nMargin, faceAcross), src(1, 1, bmpAcross));
    draw(FaceRect(length - 1, 1, m_nMargin, faceAcross), src(bmpLength - 1, 1, bmpAcross));
    // Example: a bar 100 long with a bitmap 7 long puts the 5-line grip at (100 - 7 + 2) / 2 = 47.
    draw(FaceRect((length - bmpLength + 2) / 2, bmpLength - 2, m_nMargin, bmpAcross),
         src(1, bmpLength - 2, bmpAcross));
}
