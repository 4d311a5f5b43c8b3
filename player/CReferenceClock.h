#pragma once
// Maps the microsecond time stamps of decoded frames to presentation times on
// the monotonic clock, so that changing the wall clock never stalls or rushes
// playback. Each display and audio output owns one.
//
// Following a live stream, the clock re-anchors when the stream has left
// its time line by more than the delay plus one frame interval: a slow
// start or a stall is not carried for the stream's life, while arrival
// jitter within the delay (the operator's buffer) is smoothed, not chased.
// A frame that early re-anchors at once (it would be held that much longer
// than the delay asks); a late one only when the frame before it was late
// as well, so that one frame held up on the way does not move the time
// line of all that follow. A stream that has come ahead of its time line
// for a whole second (the clock anchored at a slow first picture, stamps
// that stepped forward) has it moved by the least lead of that second: its
// frames then come as they are due instead of each being held, and the
// spread of that second is still taken up. A stream that has come behind
// its time line for a whole second, within the bound (stamps that stepped
// back, a path that became slower), has it moved by the least lag of that
// second in the same way: its frames are then held for the whole delay
// again, not the delay less the lag for the rest of the stream. Played-back
// streams, which are fed ahead of their time, keep their time line.
#include <cstdint>
#include <mutex>

#include "WaitBounds.h"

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

    static constexpr int64_t kMaxJumpUs = WaitBounds::Us(WaitBounds::kClockMaxJump);
    // The frame interval assumed until two frames have shown it.
    static constexpr int64_t kDefaultFrameUs = 40000;
    // A frame due within this is as good as due: an output shows it rather
    // than sleep for it, and a lead this small is no lead.
    static constexpr int64_t kDueSlackUs = 2000;
    // How long a live stream leads or lags its time line before the line
    // moves.
    static constexpr int64_t kLeadWindowUs = WaitBounds::Us(WaitBounds::kClockDriftWindow);

private:
    // m_lock held: the live rule above for the frame at t, converted now.
    // True when the clock is to re-anchor at it; a lasting lead or lag
    // moves the time line instead.
    bool FollowStream(uint64_t t, int64_t step);
    void FollowDrift(uint64_t t, int64_t early);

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
    bool m_bLate = false;  // the last frame came later than the time line allows
    // The frames since m_driftSince all came early (+1) or all late (-1), by
    // more than kDueSlackUs; 0: the last one came on time.
    int m_iDrift = 0;
    uint64_t m_driftSince = 0;
    int64_t m_minDriftUs = 0;  // the least lead or lag since then
};
