/*
 * Paints a QWidget slider from a channel image, a fill image and a four-frame thumb strip, and
 * leaves the rectangle and position maths to SkinSliderGeometry. The mouse handlers keep m_nState
 * and m_bDragging, with MoveTo turning a point into a clamped position. The Scroll signal reports
 * each move of a drag and then the drag's end. GetState reports 3 whenever HasTravel fails, so the
 * mouse handlers and the thumb frame treat a range with no travel exactly like a disabled widget.
 */
#include "CSkinSlider.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "skin/CMemoryDC.h"
#include "ColorRef.h"
#include "skin/SkinImageOps.h"

namespace {

bool Valid(const QImage* image) { return image != nullptr && !image->isNull(); }

// Thumb-strip frame of each state: normal, pressed, hover, disabled.
constexpr int kFrameOfState[4] = {0, 2, 1, 3};

}  // namespace

CSkinSlider::CSkinSlider(QWidget* pParent) : QWidget(pParent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void CSkinSlider::SetImages(const QImage* pChannel, const QImage* pFill, const QImage* pThumbStrip) {
    // All or nothing: with any image invalid, the earlier images and sizes stay.
    if (!Valid(pChannel) || !Valid(pFill) || !Valid(pThumbStrip)) return;
    m_pChannel = pChannel;
    m_pFill = pFill;
    m_pThumb = pThumbStrip;
    m_nChannelW = pChannel->width();
    m_nChannelH = pChannel->height();
    // The strip is four equal frames. Example: 64 pixels wide gives a 16-pixel thumb.
    m_nThumbW = static_cast<int>(static_cast<unsigned>(pThumbStrip->width()) / 4u);
    m_nThumbH = pThumbStrip->height();
    resize(m_nChannelW, m_nChannelH);
    updateGeometry();
    update();
}

QSize CSkinSlider::sizeHint() const { return QSize(m_nChannelW, m_nChannelH); }

BOOL CSkinSlider::CaptureBackground(QPainter* /*pParentDC*/) {
    if (m_bBackCaptured) return TRUE;
    m_bBackCaptured = true;
    update();
    return TRUE;
}

void CSkinSlider::SetBkColor(COLORREF cr) {
    m_crBack = cr;
    update();
}

// Stored unchecked; with bRedraw FALSE the repaint waits for the next update.
void CSkinSlider::SetRange(int nMin, int nMax, BOOL bRedraw) {
    m_nMin = nMin;
    m_nMax = nMax;
    if (bRedraw) update();
}

void CSkinSlider::GetRange(int& nMin, int& nMax) const {
    nMin = m_nMin;
    nMax = m_nMax;
}

void CSkinSlider::SetPos(int nPos) {
    m_nPos = nPos;
    update();
}

// Ordering the bounds keeps std::clamp's lo <= hi precondition. Example: range 10..0 with position
// 15 gives 10.
void CSkinSlider::ClampPos() { m_nPos = std::clamp(m_nPos, std::min(m_nMin, m_nMax), std::max(m_nMin, m_nMax)); }

void CSkinSlider::GetChannelRect(QRect* pRect) const {
    if (pRect != nullptr)
        *pRect = SkinSliderGeometry::ChannelRect(rect(), QSize(m_nChannelW, m_nChannelH), m_bHorizontal != FALSE);
}

void CSkinSlider::GetThumbRect(QRect* pRect) const {
    if (pRect == nullptr) return;
    QRect channel;
    GetChannelRect(&channel);
    *pRect = SkinSliderGeometry::ThumbRect(channel, ThumbSize(), m_nPos, GetRangeValue(), m_bHorizontal != FALSE);
}

bool CSkinSlider::HasTravel() const {
    QRect channel;
    GetChannelRect(&channel);
    // Travel is the channel length minus the thumb. Example: a 100-pixel channel with a 16-pixel
    // thumb leaves 84.
    int length = m_bHorizontal ? channel.width() - m_nThumbW : channel.height() - m_nThumbH;
    return m_nMax > m_nMin && length > 0;
}

int CSkinSlider::GetState() const { return HasTravel() ? m_nState : 3; }

void CSkinSlider::MoveTo(QPoint pt) {
    QRect channel;
    GetChannelRect(&channel);
    // SetPos does not clamp, so ClampPos follows it. SetPos has already scheduled the repaint.
    SetPos(SkinSliderGeometry::PointToPos(channel, ThumbSize(), pt, GetRangeValue(), m_bHorizontal != FALSE));
    ClampPos();
}

void CSkinSlider::mousePressEvent(QMouseEvent* event) {
    if (GetState() == 3 || event->button() != Qt::LeftButton) return;
    QPoint pt = event->position().toPoint();
    QRect thumb;
    QRect channel;
    GetThumbRect(&thumb);
    GetChannelRect(&channel);
    // A press on the thumb keeps the position. A press elsewhere on the channel jumps there. Any
    // other press is ignored. None of them emits Scroll.
    if (!thumb.contains(pt)) {
        if (!channel.contains(pt)) return;
        MoveTo(pt);
    }
    m_bDragging = true;
    m_nState = 1;
    update();
}

void CSkinSlider::SetHoverState(QPoint pt) {
    QRect thumb;
    GetThumbRect(&thumb);
    // Only the thumb sets hover. Leaving it returns to normal just from hover; SetHoverState is
    // not called during a drag.
    if (thumb.contains(pt)) {
        if (m_nState != 2) m_nState = 2;
    } else if (m_nState == 2) {
        m_nState = 0;
    }
}

void CSkinSlider::mouseMoveEvent(QMouseEvent* event) {
    if (GetState() == 3) return;
    QPoint pt = event->position().toPoint();
    if (m_bDragging) {
        // During a drag the state stays 1 wherever the cursor is. The widget keeps getting moves
        // while the button is held.
        m_nState = 1;
        MoveTo(pt);
        // The position reported is the clamped one.
        emit Scroll(SB_THUMBTRACK, m_nPos);
    } else {
        SetHoverState(pt);
    }
    update();
}

void CSkinSlider::mouseReleaseEvent(QMouseEvent* event) {
    // Only a drag begun by this widget's press is ended here.
    if (GetState() == 3 || event->button() != Qt::LeftButton || !m_bDragging) return;
    m_bDragging = false;
    QRect thumb;
    GetThumbRect(&thumb);
    // After release the thumb shows hover only when the cursor is still on it.
    m_nState = thumb.contains(event->position().toPoint()) ? 2 : 0;
    update();
    emit Scroll(SB_THUMBPOSITION, m_nPos);
    emit Scroll(SB_ENDSCROLL, 0);
}

void CSkinSlider::leaveEvent(QEvent* /*event*/) {
    // A drag keeps its state when the cursor leaves the widget.
    if (!m_bDragging && m_nState == 2) {
        m_nState = 0;
        update();
    }
}

void CSkinSlider::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabling drops a drag without any Scroll signal. Enabling again returns to normal.
        m_nState = isEnabled() ? 0 : 3;
        if (!isEnabled()) m_bDragging = false;
        update();
    } else if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        m_bDragging = false;
        m_nState = isEnabled() ? 0 : 3;
        update();
    }
}

void CSkinSlider::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    CMemoryDC dc(&painter, rect());
    if (!m_bBackCaptured) dc.fillRect(rect(), ColorFromColorRef(m_crBack));
    // Without all three images, only the background is painted.
    if (!Valid(m_pChannel) || !Valid(m_pFill) || !Valid(m_pThumb)) return;
    dc.drawImage(QPoint(0, 0), *m_pChannel);
    QRect thumb;
    GetThumbRect(&thumb);
    if (m_bHorizontal) {
        // The horizontal fill runs from the left edge to 3 pixels into the thumb.
        DrawImagePart(m_pFill, &dc, 0, 0, 0, 0, thumb.x() + 3, m_nChannelH);
    } else {
        int top = thumb.y() + 3;
        // Source and destination share x and y, so the fill lines up with the channel beneath it.
        DrawImagePart(m_pFill, &dc, 0, top, 0, top, m_nChannelW, height() - (thumb.y() + thumb.height()) + 4);
    }
    // The clamp keeps the table index in bounds.
    int frame = kFrameOfState[std::clamp(GetState(), 0, 3)];
    DrawImagePart(m_pThumb, &dc, thumb.x(), thumb.y(), frame * m_nThumbW, 0, m_nThumbW, m_nThumbH);
}
