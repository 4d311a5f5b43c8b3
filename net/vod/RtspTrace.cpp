/*
 * Formats the RTSP client's diagnostic lines and hides credentials in URLs. RtspPrint writes each
 * line to standard output, or to the sink tests set with RtspSetPrintSinkForTest. g_sinkLock
 * guards both changing the sink and each write.
 */
#include "vod/RtspTrace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_sinkLock;
std::function<void(const std::string&)> g_sink;  // guarded by g_sinkLock

bool EndsAuthority(char c) { return c == '/' || c == '?' || c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void RtspPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first call only measures the text, on a copy, because a va_list cannot be read twice. A
    // negative result gives an empty line.
    const int need = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(need > 0 ? static_cast<size_t>(need) : 0, '\0');
    // size()+1 counts the terminator, which std::string already has room for.
    if (need > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(g_sinkLock);
    if (g_sink) {
        g_sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string MaskUrlCredentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (;;) {
        const size_t scheme = text.find("://", from);
        if (scheme == std::string_view::npos) break;
        const size_t start = scheme + 3;
        size_t end = start;
        while (end < text.size() && !EndsAuthority(text[end])) ++end;
        const size_t at = text.substr(start, end - start).rfind('@');
        out.append(text.substr(from, start - from));
        if (at != std::string_view::npos) {
            out.append("***");
            out.append(text.substr(start + at, end - start - at));
        } else {
            out.append(text.substr(start, end - start));
        }
        // Scanning goes on after the address part, so each URL in a line is masked.
        from = end;
    }
    out.append(text.substr(from));
    return out;
}

void RtspSetPrintSinkForTest(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> guard(g_sinkLock);
    g_sink = std::move(sink);
}
