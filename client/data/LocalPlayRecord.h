#pragma once
// One local-playback pane: the file it plays and how. All zero at start.
// GUI thread only.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

struct LocalPlayRecord {
    uint32_t hRecPlay = 0;       // 0: none
    int32_t nState = 0;          // 1 playing, 3 paused, 10 stepping, 0 cleared
    QPointer<QWidget> hPaneWnd;
    int32_t nSpeed = 0;          // 0 normal, 1..4 = 2x..16x, 7..10 = 1/2..1/16
    std::string szFile;          // the file's path as the library takes it (no length limit)

    void Reset() { *this = LocalPlayRecord(); }
};
