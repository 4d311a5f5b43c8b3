#pragma once
// The client's image button: four looks (normal, hover, pressed, disabled)
// from skin images, or one image from which the three other looks are
// derived once (SetImage), an optional text, a tooltip, and in check mode a
// checked state shown by an eight-frame strip (frames: normal, hover,
// pressed, disabled, then the same four checked).
//
// Signals besides Qt's: pressed() on every press inside the button (also
// the second press of a double click), released() when the left button is
// released over it and when the cursor leaves it while pressed; clicked()
// when released over it while the hover flag is set, before that
// released(). A press in check mode inverts the checked state first.
// SetCheck changes it without a signal. The button never takes the focus
// by a click.
//
// Images given to SetImages, SetImage and SetCheckImage are not owned: they
// belong to the skin store (or the caller) and must outlive the button.
// The derived copies are the button's own.
//
// Life: a child of its panel, made by the panel's constructor, given its
// images once the panel initialises. GUI thread only.
#include <QAbstractButton>
#include <QFont>
#include <QImage>

#include "WinTypes.h"

class QPainter;

class CSkinButton : public QAbstractButton {
    Q_OBJECT

public:
    // bCheckMode: a check box of the templates (its style's check-box bit).
    explicit CSkinButton(QWidget* pParent = nullptr, bool bCheckMode = false);
    ~CSkinButton() override = default;

    // Each non-null, valid image replaces its look; the button takes the
    // size of the last valid one in the order normal, hover, pressed,
    // disabled (0 x 0 when none is). TRUE.
    BOOL SetImages(const QImage* pNormal, const QImage* pHover, const QImage* pPressed, const QImage* pDisabled);
    // One image whose hover, pressed and disabled looks are copies
    // brightened by the three amounts (the disabled one greyed first).
    // bCentre: the image is drawn centred and no text; else at the left edge
    // with the text to its right. Unless all four looks of SetImages are
    // set, the button takes the image's size (bCentre) or its height (else).
    // FALSE, nothing changed, for a null or invalid image.
    BOOL SetImage(const QImage* pImage, int nHoverLight, int nPressedLight, int nDisabledLight, BOOL bCentre);
    // The width that shows the image at the left edge and the whole text
    // beside it, with a little air.
    int FittingWidth() const;
    // Check mode only, a valid strip of eight equal frames; else FALSE.
    BOOL SetCheckImage(const QImage* pStrip);
    void SetCheck(BOOL bCheck);
    BOOL GetCheck() const { return m_bChecked; }
    bool IsCheckMode() const { return m_bCheckMode; }
    void SetBkColor(COLORREF cr);
    // The parent's pixels show through the button's transparent parts
    // (they lie under it): the background colour is no longer filled. TRUE.
    BOOL CaptureBackground(QPainter* pParentDC);
    void SetToolTipText(const QString& strText);

    bool IsHover() const { return m_bHover; }
    bool IsPressed() const { return m_bPressed; }
    QSize sizeHint() const override { return m_sizeImage; }

    static constexpr COLORREF kTextColor = 0xFFFFFF;
    static constexpr COLORREF kHoverTextColor = 0xC8C8C8;
    static constexpr COLORREF kDisabledTextColor = 0x646464;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnPress(QPoint pt);
    void OnMove(QPoint pt);
    void ResizeTo(QSize size);
    void DrawLook(QPainter& dc, const QRect& rcImage, const QImage* pLook, const QImage& copy, bool bStretch,
                  QPoint offset);
    void DrawText(QPainter& dc, int nFrame);

    // Not owned (skin store).
    const QImage* m_pNormal = nullptr;
    const QImage* m_pHover = nullptr;
    const QImage* m_pPressed = nullptr;
    const QImage* m_pDisabled = nullptr;
    const QImage* m_pSource = nullptr;
    const QImage* m_pCheck = nullptr;
    // Owned copies of the source, made in SetImage.
    QImage m_hoverCopy;
    QImage m_pressedCopy;
    QImage m_disabledCopy;

    COLORREF m_crBack = 0x373737;
    bool m_bBackCaptured = false;
    bool m_bHover = false;
    bool m_bPressed = false;
    BOOL m_bCentre = TRUE;
    const bool m_bCheckMode;
    BOOL m_bChecked = FALSE;
    QFont m_font;
    int m_nCheckW = 0;
    int m_nCheckH = 0;
    QSize m_sizeImage;
};
