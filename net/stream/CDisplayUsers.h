#pragma once
// How many streams show in each display. The player hands a window's
// display to every stream made for that window, so a pane whose stream is
// replaced has the new stream in the old one's display while the old one's
// stop is still on its way: the display goes with the last of them, never
// from under the stream that shows in it now. Any thread.
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "ORV_Player_SDK.h"

class CDisplayUsers {
public:
    static CDisplayUsers& Instance();

    // A stream shows in display from now on.
    void Add(ORV_Player_VideoHandle_t display);
    // A stream no longer shows in display; true when it was the last one,
    // whose stop deletes the display.
    bool Remove(ORV_Player_VideoHandle_t display);

private:
    std::mutex m_lock;
    std::unordered_map<ORV_Player_VideoHandle_t, int> m_users;
};
