/*
 * Decides whether a gated network call may go ahead. A call on a device task's worker goes ahead
 * while that task's result is still wanted, and one off the GUI thread always does. On the GUI
 * thread, only the end's wait after CDeviceTask has been abandoned goes ahead. Any other
 * GUI-thread call aborts in strict mode, or else is logged once per export name and let through.
 */
#include "NetGate.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "CDebugLog.h"
#include "CDeviceTask.h"

namespace {

#ifdef NDEBUG
std::atomic<bool> g_bStrict{false};
#else
std::atomic<bool> g_bStrict{true};
#endif

// False before a QCoreApplication exists, so such early calls are admitted.
bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Release builds say each export once.
bool FirstTime(const char* pszName) {
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(lock);
    return told.insert(pszName).second;
}

}  // namespace

namespace netgate {

void SetStrict(bool bStrict) { g_bStrict = bStrict; }

bool Admit(Wait eWait, const char* pszName) {
    if (CDeviceTask::OnWorker()) return CDeviceTask::CurrentTaskWanted();
    if (!OnGuiThread()) return true;
    // The end waits for the devices' logouts: there is no window left.
    if (eWait == Wait::End && CDeviceTask::IsAbandoned()) return true;
    if (g_bStrict) {
        std::fprintf(stderr,
                     "[ERROR]%s can wait for a device and was called on the GUI thread: run it on a device task "
                     "(CDeviceTask)\n",
                     pszName);
        std::fflush(stderr);
        std::abort();
    }
    if (FirstTime(pszName))
        g_DebugLog.Trace("[ERROR]%s can wait for a device and was called on the GUI thread\n", pszName);
    return true;
}

}  // namespace netgate
