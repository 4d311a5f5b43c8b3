/*
 * Maps frame time stamps to wall-clock show times at a chosen speed, and converts between speed
 * codes and speed values; a resync re-anchors the stream base to the current moment.
 */
#include "recfile/CPlayClock.h"

#include <cstdlib>

#include "SysTime.h"

namespace {
// Indexed by speed code; code 0 is normal speed (2000).
constexpr uint32_t kSpeedValues[CPlayClock::kSpeedCodes] = {2000,   4000, 8000, 16000, 32000, 64000, 128000,
                                                           1000,   500,  250,  125,   62,    31};
}  // namespace

bool CPlayClock::SpeedOfCode(uint32_t code, uint32_t* speed) {
    if (code >= kSpeedCodes || speed == nullptr) return false;
    *speed = kSpeedValues[code];
    return true;
}

uint32_t CPlayClock::CodeOfSpeed(uint32_t speed) {
    for (uint32_t code = 0; code < kSpeedCodes; ++code)
        if (kSpeedValues[code] == speed) return code;
    // An unknown speed falls back to code 0, normal speed.
    return 0;
}

void CPlayClock::Resync() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bResync = true;
}

void CPlayClock::SetSpeed(uint32_t speed) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_dwSpeed = speed != 0 ? speed : kNormal;
    m_bResync = true;
}

uint32_t CPlayClock::GetSpeed() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dwSpeed;
}

bool CPlayClock::Map(uint64_t* time) { return Map(time, static_cast<uint64_t>(MyGetSysUTime())); }

bool CPlayClock::Map(uint64_t* time, uint64_t nowUs) {
    if (time == nullptr) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    const uint64_t t = *time;
    if (m_bHaveLast && m_dwSpeed == kNormal) {
        // Compares only the low 32 bits as a signed step, so stamps that wrap past 32 bits still
        // count as a small step.
        const auto diff = static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(m_qwLastStream));
        if (std::llabs(static_cast<long long>(diff)) > kJumpUs) m_bResync = true;
    }
    m_qwLastStream = t;
    m_bHaveLast = true;
    if (m_bResync) {
        m_qwWallBase = nowUs;
        m_qwStreamBase = t;
        m_bResync = false;
        *time = m_qwWallBase;
        return true;
    }
    if (t > m_qwStreamBase) {
        // At speed 4000, a frame 1,000,000 µs past the stream base is shown 500,000 µs past the
        // wall base.
        const uint64_t d = (t - m_qwStreamBase) * kNormal / m_dwSpeed;
        if (d > (nowUs - m_qwWallBase) + kEarlyUs) return false;
        *time = m_qwWallBase + d;
        return true;
    }
    *time = m_qwWallBase - (m_qwStreamBase - t) * kNormal / m_dwSpeed;
    return true;
}
