/*
 * Paints a slider skinned from bitmaps and turns mouse and key input into a clamped position.
 * SetBitmaps has to run first: the thumb and end sizes come from the loaded images, and until then
 * they are 0. All input goes through SetPos for clamping, then a queued Tracking or PosChanged
 * carries the new value. The pure ThumbLeft and PointToPos use the same mapping, so drawing and
 * hit testing agree.
 */
#include "CBitmapSlider.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "skin/CDibBitmap.h"
#include "skin/CMemoryDC.h"

namespace {

// Indices into m_bmp, in the argument order of SetBitmaps.
enum { kLeftEnd, kFilled, kEmpty, kRightEnd, kThumb, kThumbDisabled };

// The first pixel column of a track bitmap stretched over a band.
void DrawColumn(QPainter& dc, const QImage& track, int x, int width, int height) {
    if (track.isNull() || width <= 0) return;
    // The source rectangle is one pixel wide, so the bitmap's first column is stretched across the
    // whole band.
    dc.drawImage(QRect(x, 0, width, height), track, QRect(0, 0, 1, track.height()));
}

}  // namespace

CBitmapSlider::CBitmapSlider(QWidget* pParent) : QWidget(pParent) { setFocusPolicy(Qt::StrongFocus); }

BOOL CBitmapSlider::SetBitmaps(UINT nLeftEnd, UINT nFilled, UINT nEmpty, UINT nRightEnd, UINT nThumb,
                               UINT nThumbDisabled) {
    const UINT ids[6] = {nLeftEnd, nFilled, nEmpty, nRightEnd, nThumb, nThumbDisabled};
    for (int i = 0; i < 6; ++i) {
        CDibBitmap bitmap;
        bitmap.LoadBitmap(ids[i]);
        m_bmp[i] = bitmap.Image();
    }
    m_nThumbW = m_bmp[kThumb].width();
    m_nThumbH = m_bmp[kThumb].height();
    m_nEndW = m_bmp[kLeftEnd].width();
    m_nEndH = m_bmp[kLeftEnd].height();
    // The height follows the thumb so the thumb always fits; the width is left to the layout.
    setFixedHeight(m_nThumbH);
    updateGeometry();
    update();
    return TRUE;
}

// The preferred width is never less than two thumb widths.
QSize CBitmapSlider::sizeHint() const { return QSize(std::max(width(), 2 * m_nThumbW), m_nThumbH); }

void CBitmapSlider::SetRange(int nMin, int nMax, BOOL bRedraw) {
    m_nMin = nMin;
    // The call passes through SetRangeMax so bRedraw is honoured once. m_nPos is not re-clamped to
    // the new range until the next SetPos.
    SetRangeMax(nMax, bRedraw);
}

void CBitmapSlider::SetRangeMin(int nMin, BOOL bRedraw) {
    m_nMin = nMin;
    if (bRedraw) update();
}

void CBitmapSlider::SetRangeMax(int nMax, BOOL bRedraw) {
    m_nMax = nMax;
    if (bRedraw) update();
}

void CBitmapSlider::SetPos(int nPos) {
    // The maximum is applied first, so if the minimum exceeds the maximum the minimum wins.
    // Example: min 10, max 5, pos 7 gives 5, then 10.
    m_nPos = std::max(std::min(nPos, m_nMax), m_nMin);
    update();
}

int CBitmapSlider::ThumbLeft(int nWidth, int nThumbWidth, int nPos, int nMax) {
    if (nMax == 0 || nWidth <= nThumbWidth) return 0;
    // The product is taken in 64 bits so a wide slider with a large maximum does not overflow int.
    // Example: width 200, thumb 20, pos 50, max 100 gives 180 * 50 / 100 = 90.
    return static_cast<int>(static_cast<int64_t>(nWidth - nThumbWidth) * nPos / nMax);
}

int CBitmapSlider::PointToPos(int nWidth, int nThumbWidth, int x, int nMax) {
    if (nMax == 0 || nWidth <= nThumbWidth) return 0;
    // x is held half a thumb from each edge, so the thumb's centre follows the cursor and both
    // ends reach 0 and the maximum. Example: width 200, thumb 20, x 100 gives 90 * 100 / 180 = 50.
    x = std::clamp(x, nThumbWidth / 2, nWidth - nThumbWidth / 2);
    return static_cast<int>(static_cast<int64_t>(x - nThumbWidth / 2) * nMax / (nWidth - nThumbWidth));
}

void CBitmapSlider::PostTracking() {
    // The position is captured now, so a change made before delivery does not alter the value
    // sent.
    QMetaObject::invokeMethod(this, [this, pos = m_nPos] { emit Tracking(pos); }, Qt::QueuedConnection);
}

void CBitmapSlider::PostPosChanged() {
    QMetaObject::invokeMethod(this, [this, pos = m_nPos] { emit PosChanged(pos); }, Qt::QueuedConnection);
}

void CBitmapSlider::DragTo(int x) {
    // SetPos clamps the mapped value to the minimum as well.
    SetPos(PointToPos(width(), m_nThumbW, x, m_nMax));
    PostTracking();
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    // A press both starts a drag and jumps the thumb to the cursor.
    m_bDragging = true;
    DragTo(event->position().toPoint().x());
    update();
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event) {
    // Qt keeps delivering moves to the pressed widget, so dragging continues outside it;
    // PointToPos clamps x.
    if (!m_bDragging || !isEnabled()) return;
    DragTo(event->position().toPoint().x());
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled() || event->button() != Qt::LeftButton) return;
    m_bDragging = false;
    update();
    PostPosChanged();
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event) {
    if (!isEnabled()) return;
    int pos = m_nPos;
    switch (event->key()) {
        // Page Up lowers the position; any value beyond the range is clamped by SetPos.
        case Qt::Key_PageUp: pos -= m_nPage; break;
        case Qt::Key_PageDown: pos += m_nPage; break;
        case Qt::Key_End: pos = m_nMax; break;
        case Qt::Key_Home: pos = m_nMin; break;
        case Qt::Key_Right:
        case Qt::Key_Down: pos += 1; break;
        case Qt::Key_Left:
        case Qt::Key_Up: pos -= 1; break;
        // Unhandled keys go to the base class, so they can reach the parent.
        default: QWidget::keyPressEvent(event); return;
    }
    SetPos(pos);
    // PosChanged is sent even when clamping leaves the position unchanged, for example Home at the
    // minimum.
    PostPosChanged();
}

void CBitmapSlider::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    // Disabling in the middle of a drag ends it, so later moves are ignored.
    if (!isEnabled()) m_bDragging = false;
    update();
}

void CBitmapSlider::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    CMemoryDC dc(&painter, rect());
    int w = width();
    dc.drawImage(QRect(0, 0, m_nEndW, m_nEndH), m_bmp[kLeftEnd]);
    dc.drawImage(QRect(w - m_nEndW, 0, m_nEndW, m_nEndH), m_bmp[kRightEnd]);
    if (!isEnabled()) {
        // While disabled, the whole track is drawn empty and the thumb sits at the left.
        DrawColumn(dc, m_bmp[kEmpty], m_nEndW, w - 2 * m_nEndW, m_nEndH);
        dc.drawImage(QRect(0, 0, m_nThumbW, m_nThumbH), m_bmp[kThumbDisabled]);
        return;
    }
    int x = ThumbLeft(w, m_nThumbW, m_nPos, m_nMax);
    // The filled band appears only once the thumb's left edge passes the left end cap. It runs
    // from the cap to the thumb.
    if (x > m_nEndW) {
        DrawColumn(dc, m_bmp[kFilled], m_nEndW, x - m_nEndW, m_nEndH);
        // The empty band runs from the thumb's left edge to the right cap. The thumb is drawn over
        // its start next.
        DrawColumn(dc, m_bmp[kEmpty], x, w - x - m_nEndW, m_nEndH);
    } else {
        DrawColumn(dc, m_bmp[kEmpty], m_nEndW, w - 2 * m_nEndW, m_nEndH);
    }
    dc.drawImage(QRect(x, 0, m_nThumbW, m_nThumbH), m_bmp[kThumb]);
}
