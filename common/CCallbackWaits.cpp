#include "CCallbackWaits.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// What a thread waits for: the callbacks of a source with a tag below
// `below`, or (source null) the end of a thread.
struct Awaited {
    const void* source = nullptr;
    uint64_t below = 0;
    std::thread::id thread;
};

struct ThreadNote {
    std::thread::id id;
    std::vector<std::pair<const void*, uint64_t>> inside;  // callbacks by source and tag, innermost last
    std::vector<Awaited> waits;  // innermost last: the one the thread is blocked in
};

// Guards every note; `changed` wakes WaitForCalls when a callback ends or a
// new wait may close a circle.
struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<ThreadNote*> notes;
    int waiters = 0;  // threads in WaitForCalls
};

// Never destroyed: threads end after static destruction has begun.
Registry& Reg() {
    static auto* registry = new Registry;
    return *registry;
}

// The calling thread's note, listed from its first use to the thread's end.
class CNoteHolder {
public:
    ThreadNote& Note() {
        if (!m_listed) {
            m_note.id = std::this_thread::get_id();
            Reg().notes.push_back(&m_note);
            m_listed = true;
        }
        return m_note;
    }
    ~CNoteHolder() {
        if (!m_listed) return;
        std::lock_guard<std::mutex> guard(Reg().lock);
        std::erase(Reg().notes, &m_note);
    }

private:
    ThreadNote m_note;
    bool m_listed = false;
};

thread_local CNoteHolder t_note;

// Under the registry lock from here on.

ThreadNote& Mine() { return t_note.Note(); }

bool IsInside(const ThreadNote& note, const Awaited& wait) {
    return std::any_of(note.inside.begin(), note.inside.end(),
                       [&](const auto& call) { return call.first == wait.source && call.second < wait.below; });
}

// Whether `from` is held up by `by` through the wait it is blocked in.
bool HeldUpBy(const ThreadNote& from, const ThreadNote& by) {
    if (from.waits.empty() || &from == &by) return false;
    const Awaited& wait = from.waits.back();
    return wait.source != nullptr ? IsInside(by, wait) : by.id == wait.thread;
}

// Whether `from` waits, directly or through other threads, for `target`.
bool WaitsFor(const ThreadNote& from, const ThreadNote& target) {
    std::vector<const ThreadNote*> seen{&from};
    std::vector<const ThreadNote*> next{&from};
    while (!next.empty()) {
        const ThreadNote* at = next.back();
        next.pop_back();
        for (const ThreadNote* other : Reg().notes) {
            if (!HeldUpBy(*at, *other)) continue;
            if (other == &target) return true;
            if (std::find(seen.begin(), seen.end(), other) != seen.end()) continue;
            seen.push_back(other);
            next.push_back(other);
        }
    }
    return false;
}

void Changed() {
    if (Reg().waiters > 0) Reg().changed.notify_all();
}

void BeginWait(const Awaited& wait) {
    std::lock_guard<std::mutex> guard(Reg().lock);
    Mine().waits.push_back(wait);
    Changed();
}

void EndWait() {
    std::lock_guard<std::mutex> guard(Reg().lock);
    Mine().waits.pop_back();
}

}  // namespace

CCallbackWaits::CInside::CInside(const void* source, uint64_t tag) {
    std::lock_guard<std::mutex> guard(Reg().lock);
    Mine().inside.emplace_back(source, tag);
}

CCallbackWaits::CInside::~CInside() {
    std::lock_guard<std::mutex> guard(Reg().lock);
    Mine().inside.pop_back();
    Changed();
}

CCallbackWaits::CWaiting::CWaiting(const void* source, uint64_t below) { BeginWait({source, below, {}}); }

CCallbackWaits::CWaiting::CWaiting(std::thread::id thread) { BeginWait({nullptr, 0, thread}); }

CCallbackWaits::CWaiting::~CWaiting() { EndWait(); }

void CCallbackWaits::WaitForCalls(const void* source, uint64_t below) {
    Registry& reg = Reg();
    std::unique_lock<std::mutex> guard(reg.lock);
    ThreadNote& me = Mine();
    me.waits.push_back({source, below, {}});
    ++reg.waiters;
    // A thread whose callback this one waits for may itself be waiting for
    // this thread's callback: it sees the circle now.
    reg.changed.notify_all();
    reg.changed.wait(guard, [&] {
        return std::none_of(reg.notes.begin(), reg.notes.end(),
                            [&](const ThreadNote* other) { return HeldUpBy(me, *other) && !WaitsFor(*other, me); });
    });
    --reg.waiters;
    me.waits.pop_back();
}

bool CCallbackWaits::InsideAny() {
    std::lock_guard<std::mutex> guard(Reg().lock);
    return !Mine().inside.empty();
}

bool CCallbackWaits::Inside(const void* source) {
    std::lock_guard<std::mutex> guard(Reg().lock);
    return IsInside(Mine(), {source, UINT64_MAX, {}});
}
