#pragma once
// A plain grey button with a one-pixel darker frame: face 0x808080, frame
// 0x505050, its text at the top-left (5 px in, 4 px down) in the widget's
// font and button-text colour. No pressed, focus or disabled look. The
// remote configuration dialog's title button.
//
// Life: a child of its dialog. GUI thread only.
#include <QPushButton>

#include "WinTypes.h"

class CFlatButton : public QPushButton {
    Q_OBJECT

public:
    explicit CFlatButton(QWidget* pParent = nullptr) : QPushButton(pParent) {}
    ~CFlatButton() override = default;

    static constexpr COLORREF kFace = 0x808080;
    static constexpr COLORREF kFrame = 0x505050;

protected:
    void paintEvent(QPaintEvent* event) override;
};
