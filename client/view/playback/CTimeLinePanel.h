#pragma once
// The time-line panel of remote playback (template 208): the time line
// (control 249) with its row, zoom and scroll buttons and the three legend
// boxes. Once a second (timer 3) it reads the playback time of every
// playing pane of view mode 1, moves the pane's marker, and loads that
// day's segments from the device when a playback has just started, when
// its time left the loaded day, or while it runs past the last segment.
// A double click on the time line restarts the selected pane there.
//
// State lives in CClientData (view mode 1's PaneRecords, whose last byte is
// the row's load flag, and the devices' PlayBackEntry tables). A segment
// search runs as a device task, one at a time; its result is dropped when
// the panel has gone. Life: made by the main panel, lives as long as it; timer 3 runs
// from initialisation on, also while hidden. GUI thread only.
#include <QTimer>
#include <array>
#include <cstdint>
#include <vector>

#include "CChildPanel.h"
#include "ORV_Net_SDK.h"

class CSkinButton;
class CTimeLineCtrl;

class CTimeLinePanel : public CChildPanel {
    Q_OBJECT

public:
    static constexpr UINT IDD = 208;

    enum : int {
        IDC_ROW_UP = 237,
        IDC_ROW_DOWN = 238,
        IDC_ZOOM_IN = 239,
        IDC_ZOOM_OUT = 240,
        IDC_ZOOM_RESET = 241,
        IDC_GO_START = 242,
        IDC_MOVE_LEFT = 243,
        IDC_MOVE_RIGHT = 244,
        IDC_GO_END = 245,
        IDC_LEGEND_SCHEDULED = 246,
        IDC_LEGEND_MANUAL = 247,
        IDC_LEGEND_ALARM = 248,
        IDC_TIMELINE = 249,
    };

    explicit CTimeLinePanel(QWidget* pParent);
    ~CTimeLinePanel() override = default;

    BOOL OnInitDialog() override;
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Removes pane nPane's row from the time line (0..15).
    void ClearRow(int nPane);
    // The pane's segments of the date's day, in view mode 1.
    void LoadSegments(int nPane, const QVMX_Time_t& date);
    // Restarts the selected pane at t (seconds since 1970) when iRow is a
    // pane and the selected pane plays. 1 when it tried.
    LRESULT PlayFromTimeLine(int iRow, int64_t t);
    // Timer 3's work, also for tests.
    void OnSecondTick();

    CTimeLineCtrl* GetTimeLine() const { return m_pTimeLine; }
    CSkinButton* Button(int nID) const;

signals:
    // The selected pane's day was loaded for a playback that has just
    // started or left the loaded day: device and channel it plays.
    void SelectedPaneLoaded(int iDevIndex, int iChannel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetupButtons();
    void DoLayout();
    void StartRepeat(int nID);
    // A day's segments as the device task brought them, for the pane that
    // played hPlay when the load began.
    void ShowSegments(int nPane, uint32_t hPlay, const ORV_Net_RecSearchCond_t& cond, const QVMX_Time_t& date,
                      const std::vector<ORV_Net_RecSegment_t>& segments);
    void StopRepeat(int nID);

    // Owned by Qt parentage.
    CTimeLineCtrl* m_pTimeLine;
    std::array<CSkinButton*, 12> m_btn{};  // by control id from 237
    // A legend box's width with its text, and with its mark alone.
    int m_nLegendWidth = 0;
    int m_nLegendMark = 0;
    QTimer m_timerLeft;    // timer 1: 80 ms, earlier times
    QTimer m_timerRight;   // timer 2: 80 ms, later times
    QTimer m_timerSecond;  // timer 3: 1 s, times and segments
    bool m_bLoading = false;  // a segment search waits for its device
};
