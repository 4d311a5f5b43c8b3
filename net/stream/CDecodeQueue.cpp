/*
 * A bounded frame queue between a channel's receive side and its decode thread. Pushes go through
 * PushLocked under m_lock and wake the consumer after the lock is released. Pop blocks on the
 * condition variable until a frame arrives or the run flag drops.
 */
#include "stream/CDecodeQueue.h"

#include "CDebugLog.h"

bool CDecodeQueue::Push(CMediaFrame&& frame) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!PushLocked(std::move(frame))) return false;
    }
    m_cv.notify_one();
    return true;
}

size_t CDecodeQueue::PushAll(std::vector<CMediaFrame>& frames) {
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& frame : frames) dropped += PushLocked(std::move(frame)) ? 0 : 1;
    }
    if (dropped < frames.size()) m_cv.notify_one();
    frames.clear();
    return dropped;
}

bool CDecodeQueue::PushLocked(CMediaFrame&& frame) {
    const uint8_t type = frame.Head().byFrameType;
    const bool audio = type == QVMX_FRAME_AUDIO;
    const bool key = type == QVMX_FRAME_I;
    if (m_frames.size() >= kMaxFrames) {
        m_frames.clear();
        m_bWaitKey = true;
        ++m_qwSkips;
        g_DebugLog.Trace("[WARN]decoding fell %zu frames behind: skipping to the next key frame\n", kMaxFrames);
    }
    if (m_bWaitKey && !audio) {
        if (!key) return false;
        m_bWaitKey = false;
    }
    m_frames.push_back(std::move(frame));
    return true;
}

bool CDecodeQueue::Pop(CMediaFrame* out, const std::atomic<bool>& run) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_cv.wait(lock, [&] { return !m_frames.empty() || !run.load(); });
    if (!run.load()) return false;
    *out = std::move(m_frames.front());
    m_frames.pop_front();
    return true;
}

void CDecodeQueue::Wake() {
    { std::lock_guard<std::mutex> guard(m_lock); }
    m_cv.notify_all();
}

void CDecodeQueue::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_frames.clear();
    m_bWaitKey = false;
}

size_t CDecodeQueue::Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frames.size();
}

uint64_t CDecodeQueue::Skips() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_qwSkips;
}
