#pragma once
// The control bar of local file playback (view mode 2): its own grid of
// sixteen panes, one local recording per pane, played through the network
// library's local playback exports. For the selected pane it offers play
// and pause, stop, slower and faster (1/16 to 16x), a single-frame step, a
// position slider with played and total time, a snapshot and full screen,
// and it opens the local record search dialog, which hands it the file to
// play (UM_LOCAL_PLAY_FILE).
//
// The state lives in CClientData's sixteen LocalPlayRecords, one per pane;
// the bar always acts on the record of the selected pane of mode 2.
// Timer 1 (every second) follows the selected file's position and stops a
// file at its end.
//
// Life: made by the main panel (Create runs the initialisation), shown in
// view mode 2; its destruction first stops every file (no file may draw
// into a pane once the grid is gone), then destroys the search dialog, the
// strip and the grid. GUI thread only.
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>

#include "CViewBarPanel.h"

class CBitmapSlider;
class CLabelButton;
class CLocalRecSearchDlg;
class QLabel;
struct LocalPlayRecord;

class CLocalPlayPanel : public CViewBarPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 556;

    enum : int {
        IDC_SPEED = 215,
        IDC_PLAY_PAUSE = 217,
        IDC_STOP = 218,
        IDC_SLOWER = 221,
        IDC_FASTER = 222,
        IDC_FRAME_STEP = 223,
        IDC_FULLSCREEN = 226,
        IDC_LAYOUT = 227,
        IDC_SNAPSHOT = 229,
        IDC_LOCAL_SEARCH = 230,
        IDC_SLIDER = 1356,
        IDC_TIME = 1358,
    };

    explicit CLocalPlayPanel(QWidget* pParent);
    ~CLocalPlayPanel() override;

    BOOL OnInitDialog() override;
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Stops every file of the sixteen panes and clears their records.
    virtual void StopAll();
    // Buttons, slider, texts and title after the selected pane's record.
    virtual void UpdateButtons();

    // Plays the file (path bytes as the library takes them) in the selected
    // pane, after stopping what it played. 0 for a null or empty path.
    LRESULT PlayFile(const char* pszPath);
    void OnPlayPause();
    void OnStop();
    // NET_PLAY_SLOW (5) or NET_PLAY_FAST (6).
    void PlayControl(int nCommand);
    void OnFrameStep();
    void TakeSnapshot();
    void OnSliderPosChanged();
    // Timer 1: position, times and the end of the file.
    void OnProgress();
    void OnLocalSearch();

    CLocalRecSearchDlg* GetSearchDlg() const { return m_pSearchDlg.get(); }
    QString GetTitle() const { return m_strTitle; }
    // The title the selected pane gives: text 983, with "[file name]".
    QString ComposeTitle() const;

    // "hh:mm:ss" of seconds (hours not wrapped at 24), "00:00:00" when the
    // time could not be read.
    static QString PlayTimeText(bool bKnown, uint32_t nSeconds);
    // The last component of a path (as the library takes it) for display.
    static QString FileNameOf(const std::string& strPath);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    QRect GridRect(const QRect& client) const override;
    bool HoldsControls() const override;

private:
    CSkinButton* Button(int nID) const;
    void MakeControls();
    void ConnectCommands();
    void SetupButtons();
    void DoLayout();
    // The record of the selected pane of mode 2.
    LocalPlayRecord& Selected() const;
    // Stops the record's file and clears it (a failed stop still clears).
    void StopRecord(LocalPlayRecord& record, bool bShowError);
    void SetPlayLook(bool bPause);
    void MarkHighlight(int nID);
    void OnHighlightTimer();
    void ShowError();
    void SetSpeedIndex(int nSpeed);

    std::array<CSkinButton*, 9> m_btn{};  // by kButtonIds; owned by Qt parentage
    CBitmapSlider* m_pSlider = nullptr;
    QLabel* m_pTime = nullptr;
    CLabelButton* m_pSpeedLabel = nullptr;
    // Destroyed before the bar's strip and grid.
    std::unique_ptr<CLocalRecSearchDlg> m_pSearchDlg;
    QString m_strTitle;
    int m_nPlayLook = -1;  // 0 play images, 1 pause images
    std::array<bool, 5> m_bHighlight{};
    BYTE m_bInitDone = 0;
    BYTE m_bSliderTracking = 0;
    QTimer m_timerProgress;
    QTimer m_timerHighlight;
};
