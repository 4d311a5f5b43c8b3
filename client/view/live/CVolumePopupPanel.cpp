/*
 * Shows a small frameless popup with a mute check button and a vertical volume slider, both tied
 * to the CMasterVolume singleton. The constructor creates the two controls and connects them.
 * OnInitDialog skins and places them, takes the mixer's range, then registers the panel for volume
 * messages. OnUserMessage copies those messages into the controls, while clicks and slider moves
 * go back to the master volume.
 */
#include "CVolumePopupPanel.h"

#include <QPainter>

#include "CMasterVolume.h"
#include "controls/CSkinButton.h"
#include "controls/CSkinSlider.h"
#include "skin/CSkinStore.h"
#include "CtrlId.h"
#include "UserMessages.h"

namespace {
constexpr int kBackImage = 139;
constexpr int kCheckStrip = 165;
constexpr int kChannelImage = 137;
constexpr int kFillImage = 138;
constexpr int kThumbStrip = 136;
}  // namespace

CVolumePopupPanel::CVolumePopupPanel(QWidget* pOwner) : CChildPanel(IDD, pOwner, 0x373737) {
    // A Qt popup closes on a click outside it, and no mouse replay keeps that closing click from
    // also reaching the widget beneath.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_NoMouseReplay);
    resize(58, 94);
    m_btnMute = new CSkinButton(this, true);
    SetCtrlId(m_btnMute, 252);
    m_btnMute->setText(QStringLiteral("静音"));
    m_btnMute->resize(44, 14);
    m_sldVolume = new CSkinSlider(this);
    SetCtrlId(m_sldVolume, 253);
    m_sldVolume->resize(14, 58);
    connect(m_btnMute, &QAbstractButton::clicked, this, [this] { OnMute(); });
    connect(m_sldVolume, &CSkinSlider::Scroll, this, [this] { OnVolumeScroll(); });
}

BOOL CVolumePopupPanel::OnInitDialog() {
    CChildPanel::OnInitDialog();
    const CSkinStore* skin = CSkinStore::GetInstance();
    const QImage& back = skin->m_img[kBackImage];
    // If the background image is missing, the panel keeps the 58 by 94 size set in the
    // constructor.
    if (!back.isNull()) resize(back.size());
    m_btnMute->move(9, height() - 23);
    m_btnMute->SetCheckImage(&skin->m_img[kCheckStrip]);
    m_sldVolume->move(22, 10);
    m_sldVolume->m_bHorizontal = FALSE;
    m_sldVolume->SetImages(&skin->m_img[kChannelImage], &skin->m_img[kFillImage], &skin->m_img[kThumbStrip]);
    CMasterVolume* volume = CMasterVolume::GetInstance();
    const int nMin = static_cast<int>(volume->GetMinVolume());
    const int nMax = static_cast<int>(volume->GetMaxVolume());
    m_sldVolume->SetRange(nMin, nMax, FALSE);
    // Without a mixer the range is -1..-1: nothing to mute or move.
    const bool bMixer = nMin != -1 && nMax > nMin;
    m_sldVolume->setEnabled(bMixer);
    m_btnMute->setEnabled(bMixer);
    // From here on, UM_VOLUME_CHANGED messages reach OnUserMessage, whether the popup is shown or
    // not.
    volume->RegisterWindow(this);
    return TRUE;
}

LRESULT CVolumePopupPanel::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != UM_VOLUME_CHANGED) return CChildPanel::OnUserMessage(msg, wParam, lParam);
    // wParam carries the mute flag and lParam the slider position; any other message goes to the
    // base panel.
    m_btnMute->SetCheck(wParam != 0 ? TRUE : FALSE);
    m_sldVolume->SetPos(static_cast<int>(lParam));
    return 1;
}

void CVolumePopupPanel::ShowAt(int x, int y) {
    // With a 94-pixel height, ShowAt(200, 600) puts the top-left corner at (190, 506).
    move(x - 10, y - height());
    show();
    raise();
}

void CVolumePopupPanel::OnMute() {
    // The button is checked when muted; the master volume takes "sound on".
    CMasterVolume::GetInstance()->SetMute(m_btnMute->GetCheck() ? FALSE : TRUE);
}

void CVolumePopupPanel::OnVolumeScroll() {
    CMasterVolume::GetInstance()->SetVolume(static_cast<DWORD>(m_sldVolume->GetPos()));
}

void CVolumePopupPanel::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    const QImage& back = CSkinStore::GetInstance()->m_img[kBackImage];
    if (!back.isNull()) dc.drawImage(0, 0, back);
    // The controls capture the background just drawn, so their skins sit on the panel image.
    m_sldVolume->CaptureBackground(&dc);
    m_btnMute->CaptureBackground(&dc);
}
