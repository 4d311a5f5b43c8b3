#pragma once
// A bounded queue of decoded records (pictures or sound blocks) waiting for
// their output thread. Every record that enters leaves exactly once through
// the release callback: when it is popped (or, with keep-last, when the
// next pop replaces it as the kept record), flushed, or destroyed.
//
// Ownership: Push copies the record; from then on the queue owns its buffers
// and the caller must not free them. The release callback receives the
// queue's own copy and frees its buffers; the queue zeroes that copy
// afterwards, so nothing can be handed back twice.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>

#include "CCritSec.h"
#include "ORV_Player_SDK.h"

template <class Record, class ReleaseFn>
class CFrameQueue {
public:
    static constexpr size_t kCapacity = 1024;

    explicit CFrameQueue(bool keepLast) : m_bKeepLast(keepLast) {}
    virtual ~CFrameQueue() { Flush(); }
    CFrameQueue(const CFrameQueue&) = delete;
    CFrameQueue& operator=(const CFrameQueue&) = delete;

    void SetRelease(ReleaseFn release, void* user) {
        std::lock_guard<CCritSec> guard(m_lock);
        m_release = release;
        m_pUser = user;
    }

    // False when full; the caller then keeps the record. Only a record that
    // finds the queue empty wakes the output thread: behind another one it
    // changes nothing for the thread, which is busy or waits for the head's
    // time.
    bool Push(const Record& record) {
        {
            std::lock_guard<CCritSec> guard(m_lock);
            if (m_items.size() >= kCapacity) return false;
            m_items.push_back(record);
            if (m_items.size() > 1) return true;
            m_bWoken = true;
        }
        m_wake.notify_all();
        return true;
    }

    bool Peek(Record& out) {
        std::lock_guard<CCritSec> guard(m_lock);
        if (m_items.empty()) return false;
        out = m_items.front();
        return true;
    }

    void Pop() {
        std::lock_guard<CCritSec> guard(m_lock);
        if (m_items.empty()) return;
        Record head = m_items.front();
        m_items.pop_front();
        if (m_release == nullptr) return;  // nobody to give it back to: nothing is kept
        if (m_bKeepLast) {
            if (m_bHasKept) HandBack(m_kept);
            m_kept = head;
            m_bHasKept = true;
        } else {
            HandBack(head);
        }
    }

    // Every queued record, then the kept one, goes back.
    void Flush() {
        std::lock_guard<CCritSec> guard(m_lock);
        while (!m_items.empty()) {
            Record head = m_items.front();
            m_items.pop_front();
            HandBack(head);
        }
        if (m_bHasKept) HandBack(m_kept);
        m_bHasKept = false;
    }

    size_t Count() {
        std::lock_guard<CCritSec> guard(m_lock);
        return m_items.size();
    }

    // Runs fn on the kept record under the queue lock (a repaint or snapshot
    // must not see it released half-way). False when nothing is kept.
    bool WithKept(const std::function<bool(const Record&)>& fn) {
        std::lock_guard<CCritSec> guard(m_lock);
        if (!m_bHasKept) return false;
        return fn(m_kept);
    }

    // Waits until a record arrives or Wake is called since the last wait,
    // or the time-out passes.
    void Wait(std::chrono::microseconds timeout) {
        std::unique_lock<CCritSec> guard(m_lock);
        m_wake.wait_for(guard, timeout, [this] { return m_bWoken; });
        m_bWoken = false;
    }
    // Ends a WaitForPush at once (a stop, or a new record).
    void Wake() {
        {
            std::lock_guard<CCritSec> guard(m_lock);
            m_bWoken = true;
        }
        m_wake.notify_all();
    }

private:
    void HandBack(Record& record) {
        if (m_release != nullptr) m_release(&record, m_pUser);
        std::memset(&record, 0, sizeof(Record));
    }

    const bool m_bKeepLast;
    // Everything below is guarded by m_lock; release callbacks run under it.
    CCritSec m_lock;
    std::condition_variable_any m_wake;
    bool m_bWoken = false;
    std::deque<Record> m_items;
    Record m_kept{};
    bool m_bHasKept = false;
    ReleaseFn m_release = nullptr;
    void* m_pUser = nullptr;
};

using CYuvFrameQueue = CFrameQueue<ORV_Decoder_YUVFrame_t, ORV_Player_ReleaseYUVCB>;
using CPcmFrameQueue = CFrameQueue<ORV_Decoder_PCMFrame_t, ORV_Player_ReleasePCMCB>;
