#pragma once
// Decoded pictures and sound blocks of one channel waiting for its play
// thread. Each item owns its planes or samples until the player accepts it;
// whatever is cleared out goes back to the decoder library's release calls.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "stream/StreamMediaApi.h"

struct PlayItem {
    bool bAudio = false;
    ORV_Decoder_YUVFrame_t yuv{};  // bAudio false
    ORV_Decoder_PCMFrame_t pcm{};  // bAudio true
};

class CPlayQueue {
public:
    explicit CPlayQueue(const StreamMediaApi& api) : m_api(api) {}
    ~CPlayQueue() { Clear(); }
    CPlayQueue(const CPlayQueue&) = delete;
    CPlayQueue& operator=(const CPlayQueue&) = delete;

    void Push(const PlayItem& item);
    // Waits for the first item and takes it with every item behind it, in
    // order, into *out (which must be empty); false once run is false.
    bool PopAll(std::deque<PlayItem>* out, const std::atomic<bool>& run);
    void Wake();
    void Clear();
    // Gives an item's buffers back to the decoder library.
    void Release(PlayItem& item) const;

private:
    const StreamMediaApi& m_api;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<PlayItem> m_items;  // guarded by m_lock
};
