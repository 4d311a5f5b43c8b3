#pragma once
// The volume popup of a control bar: a mute check button and a vertical
// slider bound to the master output volume. It follows every change of the
// master volume (UM_VOLUME_CHANGED), shown or not. Without a mixer (range
// -1..-1) both controls are disabled: there is nothing to set.
//
// Life: made hidden by its bar's initialisation, destroyed by the bar.
// GUI thread only.
#include "CChildPanel.h"

class CSkinButton;
class CSkinSlider;

class CVolumePopupPanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 213;

    explicit CVolumePopupPanel(QWidget* pOwner);
    ~CVolumePopupPanel() override = default;

    BOOL OnInitDialog() override;
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Left edge at x - 10, bottom edge at y (screen coordinates), then shown.
    void ShowAt(int x, int y);

    CSkinButton* MuteButton() const { return m_btnMute; }
    CSkinSlider* VolumeSlider() const { return m_sldVolume; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnMute();
    void OnVolumeScroll();

    // Owned by Qt parentage.
    CSkinButton* m_btnMute = nullptr;    // 252, checked = muted
    CSkinSlider* m_sldVolume = nullptr;  // 253
};
