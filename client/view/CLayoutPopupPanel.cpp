/*
 * Builds the layout strip as a frameless popup. The constructor makes one skin button per kButtons
 * entry and binds its click to that entry's layout. OnInitDialog sizes the strip to skin image 10
 * and places the buttons in a column. paintEvent draws that image under them. ShowAt hangs the
 * strip above a point, and a button click hides the strip and then sends its layout to the owner.
 */
#include "CLayoutPopupPanel.h"

#include <QPainter>

#include "CLangManager.h"
#include "controls/CSkinButton.h"
#include "skin/CSkinStore.h"
#include "CtrlId.h"
#include "UserMessages.h"

namespace {
constexpr int kStripImage = 10;
constexpr int kButtonLeft = 10;
constexpr int kButtonTop = 6;
constexpr int kButtonStep = 25;
constexpr int kButtonSize = 19;
}  // namespace

// m_pOwner is a QPointer, so once the owner is destroyed OnLayoutButton sees null and sends
// nothing.
CLayoutPopupPanel::CLayoutPopupPanel(QWidget* pOwner) : CChildPanel(IDD, pOwner, 0x373737), m_pOwner(pOwner) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // A click that closes the strip is not replayed: a click on the opening
    // button closes it for good.
    setAttribute(Qt::WA_NoMouseReplay);
    // This size stays when the strip image is null; otherwise OnInitDialog replaces it.
    resize(40, 208);
    for (size_t k = 0; k < kButtons.size(); ++k) {
        m_btnLayout[k] = new CSkinButton(this);
        SetCtrlId(m_btnLayout[k], kButtons[k].nID);
        const int nLayout = kButtons[k].nLayout;
        connect(m_btnLayout[k], &QAbstractButton::clicked, this, [this, nLayout] { OnLayoutButton(nLayout); });
    }
}

BOOL CLayoutPopupPanel::OnInitDialog() {
    CChildPanel::OnInitDialog();
    const CSkinStore* skin = CSkinStore::GetInstance();
    if (!skin->m_img[kStripImage].isNull()) resize(skin->m_img[kStripImage].size());
    for (size_t k = 0; k < kButtons.size(); ++k) {
        CSkinButton* button = m_btnLayout[k];
        // Button k starts at y = 6 + 25k, so the last one (k = 7) spans 181 to 200, inside the
        // default height of 208.
        button->setGeometry(kButtonLeft, kButtonTop + kButtonStep * static_cast<int>(k), kButtonSize, kButtonSize);
        button->SetImage(&skin->m_img[kButtons[k].nImage], 20, -20, -15, TRUE);
        button->SetToolTipText(LangText(kButtons[k].nTipID));
    }
    return TRUE;
}

void CLayoutPopupPanel::ShowAt(int x, int y) {
    // Subtracting the height puts the bottom edge at y, so the strip rises above the point, using
    // whatever size OnInitDialog left.
    move(x, y - height());
    show();
    raise();
}

void CLayoutPopupPanel::OnLayoutButton(int nLayout) {
    // Hidden first: the owner may re-lay itself out, which looks at the strip.
    hide();
    if (m_pOwner) SendUserMessage(m_pOwner, UM_SET_LAYOUT, 0, nLayout);
}

void CLayoutPopupPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    const QImage& strip = CSkinStore::GetInstance()->m_img[kStripImage];
    if (!strip.isNull()) dc.drawImage(0, 0, strip);
    // The buttons get the painter after the strip image is drawn, so what they capture includes
    // it.
    for (CSkinButton* button : m_btnLayout) button->CaptureBackground(&dc);
}
