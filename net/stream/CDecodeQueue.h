#pragma once
// Frames of one channel waiting for its decode thread.
//
// Bounded: when decoding has fallen so far behind that kMaxFrames frames
// wait, everything queued is dropped and video frames are refused until the
// next key frame, so that the picture catches up with the stream instead of
// lagging further behind it. Audio frames are taken meanwhile.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "stream/CMediaFrame.h"

class CDecodeQueue {
public:
    // About 2 s of 25 fps video (1 s with an audio block beside each picture).
    static constexpr size_t kMaxFrames = 50;

    // False when the frame was dropped (queue full or waiting for a key
    // frame); the frame is then freed.
    bool Push(CMediaFrame&& frame);
    // The frames in order, as Push takes each, with one wake-up of the
    // decode thread for all; the number dropped. `frames` is left empty.
    size_t PushAll(std::vector<CMediaFrame>& frames);
    // Waits for the first frame; false once run is false (a stop does not
    // wait for what is still queued).
    bool Pop(CMediaFrame* out, const std::atomic<bool>& run);
    // Wakes a waiting Pop so that it looks at its run flag.
    void Wake();
    void Clear();
    size_t Count();
    // How often the queue was found full and skipped to a key frame.
    uint64_t Skips();

private:
    // m_lock held: false when the frame was dropped.
    bool PushLocked(CMediaFrame&& frame);

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<CMediaFrame> m_frames;  // guarded by m_lock
    bool m_bWaitKey = false;           // guarded by m_lock
    uint64_t m_qwSkips = 0;            // guarded by m_lock
};
