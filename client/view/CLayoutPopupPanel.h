#pragma once
// The layout strip of a control bar: eight image buttons, one per split
// layout, in a popup that rises above the bar's layout button. A choice
// sends UM_SET_LAYOUT (lParam = layout 0..7) to the owning bar and closes
// the strip; so does a click anywhere else. A click on the bar's button
// while the strip shows only closes it (the click is not replayed to the
// button, which would open it again).
//
// Life: made hidden by its bar's initialisation, destroyed by the bar.
// GUI thread only.
#include <QPointer>
#include <array>

#include "CChildPanel.h"

class CSkinButton;

class CLayoutPopupPanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 211;

    struct ButtonSpec {
        int nID;
        int nLayout;
        int nImage;    // skin slot of the icon
        UINT nTipID;   // tooltip text id
    };
    // In the strip's order from the top: layouts 0..7.
    static constexpr std::array<ButtonSpec, 8> kButtons = {{
        {251, 0, 110, 704},
        {216, 1, 111, 703},
        {217, 2, 112, 702},
        {218, 3, 113, 701},
        {219, 4, 114, 700},
        {220, 5, 115, 699},
        {221, 6, 116, 698},
        {222, 7, 117, 697},
    }};

    explicit CLayoutPopupPanel(QWidget* pOwner);
    ~CLayoutPopupPanel() override = default;

    BOOL OnInitDialog() override;
    // Left edge at x, bottom edge at y (screen coordinates), then shown.
    void ShowAt(int x, int y);
    // Sends the button's layout to the owner and closes.
    void OnLayoutButton(int nLayout);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_pOwner;
    std::array<CSkinButton*, 8> m_btnLayout{};  // owned by Qt parentage
};
