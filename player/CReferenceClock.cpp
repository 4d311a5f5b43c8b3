#include "CReferenceClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "CDebugLog.h"

namespace {
std::atomic<CReferenceClock::NowSource> g_nowSource{nullptr};
}

uint64_t CReferenceClock::NowUs() {
    if (auto source = g_nowSource.load()) return source();
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void CReferenceClock::SetNowSourceForTest(NowSource source) { g_nowSource.store(source); }

void CReferenceClock::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bReset = true;
}

void CReferenceClock::SetDelay(uint32_t ms) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_delayUs = static_cast<int64_t>(ms) * 1000;
}

void CReferenceClock::SetFollowStream(bool follow) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bFollow = follow;
}

bool CReferenceClock::FollowStream(uint64_t t, int64_t step) {
    // The interval between frames, as the stream's own stamps tell it.
    if (step > 0 && step <= kMaxJumpUs) m_frameUs = step;
    const int64_t due = static_cast<int64_t>(m_baseNowUs + (t - m_baseTimeStamp));
    const int64_t early = due - static_cast<int64_t>(NowUs());
    const int64_t bound = m_delayUs + m_frameUs;
    const bool lateBefore = m_bLate;
    m_bLate = early < -bound;
    if (early > bound || (m_bLate && lateBefore)) return true;
    FollowDrift(t, early);
    return false;
}

// A lead and a lag are the same drift with opposite signs: the line moves
// by the least of a second's drift, toward the frames.
void CReferenceClock::FollowDrift(uint64_t t, int64_t early) {
    const int drift = early > kDueSlackUs ? 1 : early < -kDueSlackUs ? -1 : 0;
    if (drift == 0) {
        m_iDrift = 0;
        return;
    }
    const int64_t by = drift * early;
    if (drift != m_iDrift) {
        m_iDrift = drift;
        m_driftSince = t;
        m_minDriftUs = by;
        return;
    }
    m_minDriftUs = std::min(m_minDriftUs, by);
    if (static_cast<int64_t>(t - m_driftSince) < kLeadWindowUs) return;
    m_baseNowUs -= static_cast<uint64_t>(drift * m_minDriftUs);
    m_iDrift = 0;
}

void CReferenceClock::Convert(uint64_t& timeStamp) {
    std::lock_guard<std::mutex> guard(m_lock);
    const uint64_t t = timeStamp;
    if (m_lastTimeStamp != 0) {
        // A full 64-bit signed difference: device stamps are microseconds
        // since 1970, so a 32-bit difference would wrap every 71 minutes and
        // miss real jumps.
        const int64_t diff = static_cast<int64_t>(t - m_lastTimeStamp);
        if (diff > kMaxJumpUs || diff < -kMaxJumpUs) {
            g_DebugLog.Trace("[WARN]帧头时间戳时间跳变过于严重, 重置参考时钟\n");
            m_bReset = true;
        } else if (m_bFollow && !m_bReset && FollowStream(t, diff)) {
            m_bReset = true;
        }
    }
    m_lastTimeStamp = t;
    if (m_bReset) {
        m_baseTimeStamp = t;
        m_baseNowUs = NowUs();
        m_bReset = false;
        m_bLate = false;
        m_iDrift = 0;
    }
    timeStamp = m_baseNowUs + (t + static_cast<uint64_t>(m_delayUs) - m_baseTimeStamp);
}
