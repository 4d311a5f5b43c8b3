#include "DebugSink.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_sinkLock;
std::function<void(const char*)>& TestSink() {
    static std::function<void(const char*)> sink;
    return sink;
}

bool DebugEnabled() {
    static const bool enabled = std::getenv("ORV_DEBUG") != nullptr;
    return enabled;
}

}  // namespace

void OrvDebugOutput(const char* text) {
    if (text == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(g_sinkLock);
        if (TestSink()) {
            TestSink()(text);
            return;
        }
    }
    if (DebugEnabled()) std::fputs(text, stderr);
}

void OrvSetDebugSinkForTest(std::function<void(const char*)> sink) {
    std::lock_guard<std::mutex> guard(g_sinkLock);
    TestSink() = std::move(sink);
}
