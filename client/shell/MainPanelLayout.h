#pragma once
// Where the main panel puts its windows, from its own rectangle, the left
// column's width and the bottom panels' height. No widget: a table test.
#include <QRect>

struct MainPanelLayout {
    QRect rcLeft;       // device panel, record search panel
    QRect rcBottom;     // event list, time-line panel
    QRect rcTop;        // live bar, playback bar
    QRect rcLocalPlay;  // local playback bar: both columns
    QRect rcStatus;     // status bar
    QRect rcVertBar;    // splitter 211 right of the left column
    QRect rcHorzBar;    // splitter 212 above the bottom panels
};

// Under an 80-pixel band for the toolbar, 10-pixel margins at the sides,
// 21 pixels for the status bar at the bottom, 9-pixel splitter bars.
MainPanelLayout ComputeMainPanelLayout(const QRect& rcPanel, int nLeftWidth, int nBottomHeight);
