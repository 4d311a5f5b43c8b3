#pragma once
// How many streams show in each display. The player hands a window's
// display to every stream made for that window, so a pane whose stream is
// replaced has the new stream in the old one's display while the old one's
// stop is still on its way: the display goes with the last of them, never
// from under the stream that shows in it now.
//
// Taking a display and deleting one are ordered: a display is counted as
// it is taken, under the same lock under which the last stream marks it as
// going, and a stream that is handed a display on its way out waits until
// it has gone and takes the window's new one. Without that, a new stream
// could be handed the old display just before the old stream's stop
// deleted it, and show nothing for good. Any thread.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "ORV_Player_SDK.h"

class CDisplayUsers {
public:
    static CDisplayUsers& Instance();

    // One more stream shows in the display make returns (made for the
    // window, or the one it has). A display on its way out is waited for
    // while another thread deletes it, then make is called again. 0: make
    // failed.
    ORV_Player_VideoHandle_t Share(const std::function<ORV_Player_VideoHandle_t()>& make);
    // A stream no longer shows in display; true when it was the last one:
    // the caller deletes the display, then says Deleted.
    bool Remove(ORV_Player_VideoHandle_t display);
    void Deleted(ORV_Player_VideoHandle_t display);

private:
    std::mutex m_lock;
    std::condition_variable m_gone;
    std::unordered_map<ORV_Player_VideoHandle_t, int> m_users;
    std::unordered_set<ORV_Player_VideoHandle_t> m_going;
};
