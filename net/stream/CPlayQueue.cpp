/*
 * Hands decoded items from the decode thread to the play thread: Push wakes one waiter, PopAll
 * takes the whole backlog per wake, and Clear gives leftovers back to the decoder library.
 */
#include "stream/CPlayQueue.h"

void CPlayQueue::Push(const PlayItem& item) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.push_back(item);
    }
    m_cv.notify_one();
}

bool CPlayQueue::PopAll(std::deque<PlayItem>* out, const std::atomic<bool>& run) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_cv.wait(lock, [&] { return !m_items.empty() || !run.load(); });
    if (!run.load()) return false;
    out->swap(m_items);
    return true;
}

void CPlayQueue::Wake() {
    { std::lock_guard<std::mutex> guard(m_lock); }
    m_cv.notify_all();
}

void CPlayQueue::Clear() {
    std::deque<PlayItem> items;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        items.swap(m_items);
    }
    // The buffers are released outside the lock so that Push does not wait on the decoder library.
    for (auto& item : items) Release(item);
}

void CPlayQueue::Release(PlayItem& item) const {
    if (item.bAudio)
        m_api.releasePCM(&item.pcm);
    else
        m_api.releaseYUV(&item.yuv);
}
