/*
 * Sends debug text to a sink a test installed or, with none, to stderr when ORV_DEBUG is set. The
 * lock guards only the sink, and the check on the environment is made once and kept.
 */
#include "DebugSink.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "CNeverDestroyed.h"

namespace {

// Never destroyed, as the log that writes through them (CDebugLog.h).
constinit CNeverDestroyed<std::mutex> g_sinkLock;
std::function<void(const char*)>& TestSink() {
    static CNeverDestroyed<std::function<void(const char*)>> sink;
    return sink.Get();
}

bool DebugEnabled() {
    // Read on the first line only: setting ORV_DEBUG later has no effect.
    static const bool enabled = std::getenv("ORV_DEBUG") != nullptr;
    return enabled;
}

}  // namespace

void OrvDebugOutput(const char* text) {
    if (text == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(g_sinkLock.Get());
        if (TestSink()) {
            TestSink()(text);
            return;
        }
    }
    if (DebugEnabled()) std::fputs(text, stderr);
}

void OrvSetDebugSinkForTest(std::function<void(const char*)> sink) {
    std::lock_guard<std::mutex> guard(g_sinkLock.Get());
    TestSink() = std::move(sink);
}
