#pragma once
// Maps the microsecond time stamps of decoded frames to presentation times on
// the monotonic clock, so that changing the wall clock never stalls or rushes
// playback. Each display and audio output owns one.
//
// Following a live stream, the clock re-anchors at a frame that it would
// show more than one frame interval after it came, or that came more than
// one frame interval after it was due: a slow start or a stall is not
// carried for the stream's life. Played-back streams, which are fed ahead
// of their time, keep their time line.
#include <cstdint>
#include <mutex>

class CReferenceClock {
public:
    using NowSource = uint64_t (*)();

    CReferenceClock() = default;
    virtual ~CReferenceClock() = default;
    CReferenceClock(const CReferenceClock&) = delete;
    CReferenceClock& operator=(const CReferenceClock&) = delete;

    // Monotonic microseconds: the time base of every presentation time.
    static uint64_t NowUs();
    // Test hook: replaces NowUs for every clock (null restores it).
    static void SetNowSourceForTest(NowSource source);

    // The next conversion re-anchors the time line at "now".
    void Reset();
    void SetDelay(uint32_t ms);
    // On for a live stream: the clock follows the stream (see above).
    void SetFollowStream(bool follow);
    // Replaces a frame time stamp by the moment (NowUs base) it is due.
    void Convert(uint64_t& timeStamp);

    static constexpr int64_t kMaxJumpUs = 1000000;
    // The frame interval assumed until two frames have shown it.
    static constexpr int64_t kDefaultFrameUs = 40000;

private:
    // m_lock held: whether the frame at t, converted now, would be due
    // more than one frame interval before or after now.
    bool LagsTheStream(uint64_t t, int64_t step);

    // All fields guarded by m_lock: the feeding thread converts while the
    // output's thread or a configuration call resets or changes the delay.
    std::mutex m_lock;
    uint64_t m_baseNowUs = 0;
    uint64_t m_baseTimeStamp = 0;
    uint64_t m_lastTimeStamp = 0;
    bool m_bReset = true;
    int64_t m_delayUs = 0;
    bool m_bFollow = false;
    int64_t m_frameUs = kDefaultFrameUs;
};
