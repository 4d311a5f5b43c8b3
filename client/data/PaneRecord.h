#pragma once
// One pane of a split-screen grid of one view mode. GUI thread only.
#include <QPointer>
#include <QWidget>
#include <cstdint>

struct PaneRecord {
    QPointer<QWidget> pPane;  // the video pane; set by its grid
    int iPane = 0;            // the pane's own index, set once
    int iDevIndex = 0;        // device shown (0 when empty)
    int iChannel = -1;        // -1: empty
    uint32_t hPlay = 0;       // live, playback or local-play handle
    // Live view and local playback: the pane's stream; remote playback: the
    // reload flag of the pane's time-line row.
    uint8_t byStream = 1;

    void Reset() {
        iDevIndex = 0;
        iChannel = -1;
        hPlay = 0;
        byStream = 1;
    }
};
