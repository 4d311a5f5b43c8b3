#pragma once
// A button used as a label: white Tahoma text (cell height 13) at the
// top-left of a 0x222222 face. Its text is set by its owner (setText). On
// the remote and local playback bars.
//
// Life: a child of its bar. GUI thread only.
#include <QFont>
#include <QPushButton>

#include "WinTypes.h"

class CLabelButton : public QPushButton {
    Q_OBJECT

public:
    explicit CLabelButton(QWidget* pParent = nullptr);
    ~CLabelButton() override = default;

    static constexpr COLORREF kFace = 0x222222;
    static constexpr COLORREF kText = 0xFFFFFF;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont m_font;
};
