#pragma once
// The client's private window messages. Each is delivered to the receiver's
// OnUserMessage, sent (a synchronous call) or posted (the same call queued
// on the GUI thread, dropped when the receiver dies first): see
// MessageDelivery.h.
#include "WinTypes.h"

enum : UINT {
    UM_CALENDAR_DAY_PICKED = 1025,   // calendar -> parent; wParam control id
    UM_REFRESH_VIEW = 2024,          // -> main panel -> main window: what a pane shows changed
    UM_TOGGLE_MAXIMIZE = 2025,       // video pane -> its grid
    UM_SET_LAYOUT = 2026,            // lParam layout 0..7
    UM_VOLUME_CHANGED = 3024,        // wParam muted 0/1, lParam volume
    UM_PANE_CLOSE = 3025,            // bar -> video pane
    UM_RESTART = 3026,               // local configuration -> main window
    UM_LOCAL_PLAY_FILE = 3027,       // wParam points to the path during the call
    UM_FULLSCREEN_ACTIVITY = 3028,   // posted: pane -> grid -> bar
    UM_FULLSCREEN_RESTORE = 3029,    // handled by the three bars
    UM_LIVE_RECORDING_END = 3030,    // -> live view bar; lParam points to a RecordingEnd during the call
    UM_MASK_AREA_DRAWN = 4024,       // preview -> page; wParam control id
    UM_MOTION_AREA_DRAWN = 4025,     // preview -> page; wParam control id
    UM_OSD_TEXT_MOVED = 4026,        // preview -> page; 4026 + text index (0..2)
    UM_OSD_TEXT_MOVED_LAST = 4028,
    UM_TIMELINE_PLAY = 6579,         // wParam row, lParam 64-bit time_t
    UM_TIMELINE_ROW_SELECTED = 6581, // lParam row
    UM_SKINBUTTON_UP = 9024,         // wParam control id
    UM_SKINBUTTON_DOWN = 9025,       // wParam control id
    UM_SLIDER_TRACKING = 10451,      // posted; wParam control id, lParam position
    UM_SLIDER_POS_CHANGED = 10452,   // posted; wParam control id, lParam position
};
