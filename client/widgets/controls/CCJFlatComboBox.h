#pragma once
// A flat, dark drop-down list: face 0x373737, white Tahoma text, a one-pixel
// 0x535353 border and a drop-down button drawn from bitmap 300 (four 15 x 14
// looks: normal, hot, pressed, disabled; black is transparent), 14-pixel
// items. The look follows the state: pressed while the left button is held
// on it, hot while the cursor is over it or it has the focus, else normal,
// or disabled. Without bitmap 300 a drawn raised button with an arrow takes
// its place. Alt+character is swallowed. An editable one completes typed
// text from its items (Qt's inline completion).
//
// Life: a child of its panel. GUI thread only.
#include <QComboBox>
#include <QImage>

#include "WinTypes.h"

class CCJFlatComboBox : public QComboBox {
    Q_OBJECT

public:
    enum DrawState { kNormal = 1, kHot = 2, kPressed = 3, kDisabled = 4 };

    explicit CCJFlatComboBox(QWidget* pParent = nullptr);
    ~CCJFlatComboBox() override = default;

    DrawState GetDrawState() const;
    // The drop-down button and the selected item's text field.
    QRect ButtonRect() const;
    QRect ItemRect() const;
    bool HasButtonImages() const { return !m_imgButton[0].isNull(); }
    const QImage& ButtonImage(int nIndex) const { return m_imgButton[nIndex & 3]; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void hidePopup() override;

    static constexpr int kItemHeight = 14;
    static constexpr COLORREF kFace = 0x373737;
    static constexpr COLORREF kBorder = 0x535353;
    static constexpr COLORREF kText = 0xFFFFFF;
    static constexpr COLORREF kDisabledText = 0x464646;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DrawFrame(QPainter& dc, DrawState state) const;
    void DrawButton(QPainter& dc, DrawState state) const;

    bool m_bLButtonDown = false;
    bool m_bMouseOver = false;
    QImage m_imgButton[4];  // normal, hot, pressed, disabled; owned
};
