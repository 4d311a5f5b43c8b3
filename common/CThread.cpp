#include "CThread.h"

#include <signal.h>
#include <sys/mman.h>

#include <chrono>

#include "CCallbackWaits.h"
#include "CDebugLog.h"
#include "WaitBounds.h"

namespace {

std::atomic<uint32_t> g_nextThreadId{1};

// The alternate signal stack of one thread, freed when the thread ends.
class CAltSignalStack {
public:
    CAltSignalStack() {
        m_pStack = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_pStack == MAP_FAILED) {
            m_pStack = nullptr;
            return;
        }
        stack_t ss{};
        ss.ss_sp = m_pStack;
        ss.ss_size = kSize;
        if (sigaltstack(&ss, &m_old) != 0) {
            munmap(m_pStack, kSize);
            m_pStack = nullptr;
        }
    }
    ~CAltSignalStack() {
        if (m_pStack == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(m_pStack, kSize);
    }

private:
    static constexpr size_t kSize = 64 * 1024;
    void* m_pStack = nullptr;
    stack_t m_old{};
};

}  // namespace

CThread::~CThread() { Reap(); }

void CThread::Reap() {
    if (!m_thread.joinable()) return;
    if (m_workerId.load() == std::this_thread::get_id()) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
    m_workerId.store(std::thread::id{});
}

bool CThread::StartThread(ThreadProc proc, void* context) {
    if (proc == nullptr || IsThreadRunning()) return false;
    Reap();  // an earlier thread that has ended but was never joined
    uint32_t id = g_nextThreadId.fetch_add(1);
    if (id == 0) id = g_nextThreadId.fetch_add(1);
    m_dwThreadId.store(id);
    try {
        m_thread = std::thread([this, proc, context] {
            m_workerId.store(std::this_thread::get_id());
            CAltSignalStack altStack;
            proc(context);
            SetThreadExit();
        });
    } catch (const std::system_error&) {
        m_dwThreadId.store(0);
        return false;
    }
    return true;
}

void CThread::SetThreadExit() { m_dwThreadId.store(0); }

bool CThread::IsCallingThread() const { return m_workerId.load() == std::this_thread::get_id(); }

// Announced while it lasts (CCallbackWaits): when the caller runs inside a
// callback, a call on the thread being ended may be waiting for that
// callback, and must see that it waits for itself.
bool CThread::WaitForExit(int polls, const char* warning) {
    if (IsCallingThread()) return true;
    CCallbackWaits::CWaiting waiting(m_thread.get_id());
    bool ended = true;
    for (int i = 0; IsThreadRunning(); ++i) {
        if (i >= polls) {
            ended = false;
            break;
        }
        std::this_thread::sleep_for(WaitBounds::kThreadPoll);
    }
    if (!ended && warning != nullptr) g_DebugLog.Trace("%s", warning);
    Reap();
    return ended;
}
