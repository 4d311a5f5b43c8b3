/*
 * Paints a QAbstractButton from skin images. The looks come either from four images set by
 * SetImages or from one source image whose hover, pressed and disabled copies SetImage derives.
 * paintEvent picks a look from the enabled, pressed and hover flags, then DrawText adds the
 * check-strip frame and the text. The mouse overrides never call the base handlers; they route
 * into OnPress and OnMove, which keep m_bHover and m_bPressed and emit pressed, released and
 * clicked themselves.
 */
#include "CSkinButton.h"

#include <QMouseEvent>
#include <QPainter>

#include "skin/CMemoryDC.h"
#include "skin/ClientLook.h"
#include "ColorRef.h"
#include "skin/SkinImageOps.h"

namespace {

bool Valid(const QImage* image) { return image != nullptr && !image->isNull(); }

}  // namespace

CSkinButton::CSkinButton(QWidget* pParent, bool bCheckMode)
    : QAbstractButton(pParent), m_bCheckMode(bCheckMode), m_font(LogFont(13, 400)) {
    // Tracking delivers moves with no button held, which the hover look needs.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
}

void CSkinButton::ResizeTo(QSize size) {
    // sizeHint returns m_sizeImage, so layouts follow the image size set here.
    m_sizeImage = size;
    resize(size);
    updateGeometry();
}

BOOL CSkinButton::SetImages(const QImage* pNormal, const QImage* pHover, const QImage* pPressed,
                            const QImage* pDisabled) {
    QSize size(0, 0);
    // The two arrays pair each argument with its member. An invalid argument leaves the look it
    // would have set unchanged.
    const QImage* given[] = {pNormal, pHover, pPressed, pDisabled};
    const QImage** looks[] = {&m_pNormal, &m_pHover, &m_pPressed, &m_pDisabled};
    for (int i = 0; i < 4; ++i) {
        if (!Valid(given[i])) continue;
        *looks[i] = given[i];
        // The last valid image sets the size. Example: normal and disabled valid at 80 x 24, hover
        // and pressed null, gives 80 x 24.
        size = given[i]->size();
    }
    ResizeTo(size);
    update();
    return TRUE;
}

BOOL CSkinButton::SetImage(const QImage* pImage, int nHoverLight, int nPressedLight, int nDisabledLight,
                           BOOL bCentre) {
    if (!Valid(pImage)) return FALSE;
    m_pSource = pImage;
    m_bCentre = bCentre;
    // The three copies are made here once. The normal look draws the source image itself.
    m_hoverCopy = BrightenedImage(*pImage, nHoverLight);
    m_pressedCopy = BrightenedImage(*pImage, nPressedLight);
    m_disabledCopy = BrightenedImage(GreyedImage(*pImage), nDisabledLight);
    // When all four SetImages looks are valid, their size stays in force.
    if (!(Valid(m_pNormal) && Valid(m_pHover) && Valid(m_pPressed) && Valid(m_pDisabled)))
        ResizeTo(bCentre ? pImage->size() : QSize(width(), pImage->height()));
    update();
    return TRUE;
}

BOOL CSkinButton::SetCheckImage(const QImage* pStrip) {
    if (!m_bCheckMode || !Valid(pStrip)) return FALSE;
    m_pCheck = pStrip;
    // Integer division into eight frames drops any remainder. Example: a strip 163 pixels wide
    // gives frames 20 pixels wide.
    m_nCheckW = static_cast<int>(static_cast<unsigned>(pStrip->width()) / 8u);
    m_nCheckH = pStrip->height();
    update();
    return TRUE;
}

void CSkinButton::SetCheck(BOOL bCheck) {
    // Any non-zero value becomes TRUE, so comparisons with TRUE hold.
    m_bChecked = bCheck != FALSE ? TRUE : FALSE;
    update();
}

void CSkinButton::SetBkColor(COLORREF cr) {
    m_crBack = cr;
    update();
}

BOOL CSkinButton::CaptureBackground(QPainter* /*pParentDC*/) {
    // Only the first call repaints; the painter argument is not used.
    if (!m_bBackCaptured) {
        m_bBackCaptured = true;
        update();
    }
    return TRUE;
}

void CSkinButton::SetToolTipText(const QString& strText) { setToolTip(strText); }

void CSkinButton::OnPress(QPoint pt) {
    if (!rect().contains(pt)) return;
    m_bPressed = true;
    m_bHover = true;
    // The check state flips before pressed is emitted, so slots see the new state.
    if (m_bCheckMode) m_bChecked = !m_bChecked;
    // repaint draws the pressed look at once, before slots run. The later update picks up whatever
    // the slots changed.
    repaint();
    emit pressed();
    update();
}

void CSkinButton::OnMove(QPoint pt) {
    if (rect().contains(pt)) {
        if (!m_bHover) {
            m_bHover = true;
            repaint();
        }
    } else if (m_bHover) {
        m_bHover = false;
        repaint();
        if (m_bPressed) {
            m_bPressed = false;
            update();
            emit released();
        }
    }
    update();
}

void CSkinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnPress(event->position().toPoint());
}

// Qt delivers the second press of a double click here rather than to mousePressEvent, so it is
// handled as a press too.
void CSkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OnPress(event->position().toPoint());
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event) { OnMove(event->position().toPoint()); }

// (-1, -1) lies outside any rect, so leaving is handled like a move off the button.
void CSkinButton::leaveEvent(QEvent* /*event*/) { OnMove(QPoint(-1, -1)); }

void CSkinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Pressed is cleared even when the release happens outside the button.
    m_bPressed = false;
    if (rect().contains(event->position().toPoint())) {
        // clicked depends on the hover flag at release. OnMove clears that flag once the cursor
        // has left the button.
        bool click = m_bHover;
        m_bHover = false;
        repaint();
        if (click) emit clicked(m_bChecked != FALSE);
        emit released();
    }
    update();
}

void CSkinButton::DrawLook(QPainter& dc, const QRect& rcImage, const QImage* pLook, const QImage& copy,
                           bool bStretch, QPoint offset) {
    if (Valid(pLook)) {
        // The normal, hover and disabled looks are stretched to the button. The pressed look is
        // drawn at its own size.
        if (bStretch)
            dc.drawImage(rect(), *pLook);
        else
            dc.drawImage(QPoint(0, 0), *pLook);
    }
    if (copy.isNull()) return;
    // The source copy goes at the centred image rectangle, or at the top left when off-centre. The
    // pressed offset of (1, 1) shifts it down and right.
    QPoint at = m_bCentre ? rcImage.topLeft() : QPoint(0, 0);
    dc.drawImage(at + offset, copy);
}

int CSkinButton::FittingWidth() const {
    const int image = m_pSource != nullptr ? m_pSource->width() : 0;
    // The extra 8 pixels are the air around the text.
    return image + QFontMetrics(m_font).horizontalAdvance(text()) + 8;
}

void CSkinButton::DrawText(QPainter& dc, int nFrame) {
    QRect rcText = rect();
    if (m_bCheckMode) {
        // nFrame arrives as the state's frame times the frame width; checked frames are four
        // further along. Example: 20-pixel frames, checked and hovering, gives 20 + 80 = 100, the
        // sixth frame.
        if (m_bChecked) nFrame += 4 * m_nCheckW;
        DrawImagePart(m_pCheck, &dc, 0, (height() - m_nCheckH) / 2, nFrame, 0, m_nCheckW, m_nCheckH);
        rcText.setLeft(rcText.left() + m_nCheckW);
    } else if (!m_bCentre) {
        if (m_pSource != nullptr) rcText.setLeft(rcText.left() + m_pSource->width());
        // A pressed button moves its text by one pixel, like its image.
        if (m_bPressed) rcText.translate(1, 1);
    } else {
        // Centred, non-check buttons draw no text.
        return;
    }
    // Disabled wins over hover, and hover over normal.
    COLORREF color = !isEnabled() ? kDisabledTextColor : m_bHover ? kHoverTextColor : kTextColor;
    dc.setPen(ColorFromColorRef(color));
    dc.setFont(m_font);
    QString shown = QFontMetrics(m_font).elidedText(text(), Qt::ElideRight, std::max(0, rcText.width()));
    // A lone ellipsis says nothing; the tooltip names the button then.
    if (shown == QStringLiteral("\u2026")) return;
    dc.drawText(rcText, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

void CSkinButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    CMemoryDC dc(&painter, rect());
    // The colour fill stops once CaptureBackground has been called.
    if (!m_bBackCaptured) dc.fillRect(rect(), ColorFromColorRef(m_crBack));
    QRect rcImage = rect();
    // Without a source image, rcImage stays the whole button.
    if (m_pSource != nullptr)
        rcImage = QRect((width() - m_pSource->width()) / 2, (height() - m_pSource->height()) / 2,
                        m_pSource->width(), m_pSource->height());
    int nFrame = 0;
    // Disabled wins over pressed, and pressed over hover. The frame offsets 3, 2, 1 and 0 times
    // the check width pick the matching check-strip frame.
    if (!isEnabled()) {
        nFrame = 3 * m_nCheckW;
        DrawLook(dc, rcImage, m_pDisabled, m_disabledCopy, true, QPoint(0, 0));
    } else if (m_bPressed) {
        nFrame = 2 * m_nCheckW;
        DrawLook(dc, rcImage, m_pPressed, m_pressedCopy, false, QPoint(1, 1));
    } else if (m_bHover) {
        nFrame = m_nCheckW;
        DrawLook(dc, rcImage, m_pHover, m_hoverCopy, true, QPoint(0, 0));
    } else {
        DrawLook(dc, rcImage, m_pNormal, m_pSource != nullptr ? *m_pSource : QImage(), true, QPoint(0, 0));
    }
    DrawText(dc, nFrame);
}
