#pragma once
// Paces the frames of one played file against the clock at a chosen speed.
// Map takes a frame's time stamp and says whether the frame is due, and
// when it is, the moment at which to show it. A resync (after every control
// command, and by itself after a jump of more than a second at normal
// speed) makes the next frame due at once and paces from there.
//
// Speed values: 2000 is normal speed; 4000 twice as fast, 1000 half as fast.
// Any thread may call; one lock guards the fields.
#include <cstdint>
#include <mutex>

class CPlayClock {
public:
    static constexpr uint32_t kNormal = 2000;
    static constexpr uint32_t kSpeedCodes = 13;
    // Frames up to this far ahead of the clock count as due.
    static constexpr uint64_t kEarlyUs = 20000;
    static constexpr uint32_t kJumpUs = 1000000;

    CPlayClock() = default;
    virtual ~CPlayClock() = default;
    CPlayClock(const CPlayClock&) = delete;
    CPlayClock& operator=(const CPlayClock&) = delete;

    void Resync();
    void SetSpeed(uint32_t speed);
    uint32_t GetSpeed();
    // time: the frame's time stamp in microseconds; replaced by the moment
    // to show it when the frame is due (true).
    bool Map(uint64_t* time);
    // The same at the given moment (microseconds of the wall clock).
    bool Map(uint64_t* time, uint64_t nowUs);

    // The speed value of an ORV_Net_PlaySpeed_e code; false for codes
    // beyond 12.
    static bool SpeedOfCode(uint32_t code, uint32_t* speed);
    // The code of a speed value; 0 for a value without one.
    static uint32_t CodeOfSpeed(uint32_t speed);

private:
    std::mutex m_lock;
    bool m_bResync = true;        // guarded by m_lock
    bool m_bHaveLast = false;     // guarded by m_lock
    uint64_t m_qwWallBase = 0;    // guarded by m_lock
    uint64_t m_qwStreamBase = 0;  // guarded by m_lock
    uint64_t m_qwLastStream = 0;  // guarded by m_lock
    uint32_t m_dwSpeed = kNormal; // guarded by m_lock
};
