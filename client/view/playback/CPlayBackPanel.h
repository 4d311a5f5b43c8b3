#pragma once
// The control bar of remote playback (view mode 1): the playback grid with
// its sixteen panes, the layout strip, full screen (CViewBarPanel), and the
// buttons that act on the selected pane's playback: play/pause, stop,
// slower, faster, single-frame step and snapshot, with the speed text.
// Playbacks are started by the time-line panel and the record search
// panel; the bar controls and stops them.
//
// The state the buttons act on is the PlayBackEntry of the selected pane in
// its device's record (CClientData), read afresh at every action.
//
// Life: made hidden by the main panel, destroyed before the network library
// is cleaned up: its destruction first ends every playback, then the strip
// and the grid go. GUI thread only.
#include <QRect>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

#include "CViewBarPanel.h"
#include "ORV_Net_SDK.h"

class CLabelButton;
class QAbstractButton;
class CSkinButton;
struct PlayBackEntry;

class CPlayBackPanel : public CViewBarPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 206;

    enum : int {
        IDC_SPEED_TEXT = 215,
        IDC_PLAY = 217,
        IDC_STOP = 218,
        IDC_UNUSED_219 = 219,
        IDC_UNUSED_220 = 220,
        IDC_SLOWER = 221,
        IDC_FASTER = 222,
        IDC_STEP = 223,
        IDC_UNUSED_224 = 224,
        IDC_FULLSCREEN = 226,
        IDC_LAYOUT = 227,
        IDC_SNAPSHOT = 229,
        IDC_VOLUME = 236,
    };

    explicit CPlayBackPanel(QWidget* pParent);
    ~CPlayBackPanel() override;

    BOOL OnInitDialog() override;
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    virtual void UpdateButtons();
    virtual void RedrawGrid();
    virtual void CloseAllPanes();

    void OnPlayPause();
    void OnStep();
    void OnSlower();
    void OnFaster();
    void OnStop();
    void TakeSnapshot();

    CSkinButton* Button(int nID) const;
    // The play/pause button shows the pause set (state 1).
    bool ShowsPause() const { return m_bPauseLook; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetupButtons();
    void DoLayout();
    void SetPlayLook(bool bPause);
    // The selected pane's entry; null when its record names no device.
    PlayBackEntry* SelectedEntry() const;
    // The commands in turn to the selected pane's playback on a device
    // task; done, with its entry, when the device took them all (a box
    // says why it did not).
    void Control(std::vector<ORV_Net_PlayCtrl_e> commands, std::function<void(PlayBackEntry&)> done);
    void ChangeSpeed(bool bFaster);
    // The bar's area under the button is repainted 10 ms later.
    void RequestRepaint(int nID);
    void OnRepaintTimer();

    // Owned by Qt parentage; by control id from 215.
    std::array<QAbstractButton*, 22> m_btn{};
    CLabelButton* m_pSpeedPlace = nullptr;
    bool m_bPauseLook = false;
    BYTE m_bInitDone = 0;
    // The repaint list: buttons whose area is due for a repaint (timer 3).
    std::array<bool, 22> m_bRepaint{};
    QTimer m_timerRepaint;
};
