// Arbitrary bytes as the head of a message from an RTSP server. Whatever
// the parser accepts must keep its promises: a Session token of visible
// characters without ";", a Location of at most 255 characters without
// control characters or blanks, a body length within its limit.
#include <cstddef>
#include <cstdint>

#include "vod/RtspResponse.h"

namespace {

bool Visible(const std::string& s) {
    for (char c : s)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RtspResponse response;
    if (!ParseRtspResponse(reinterpret_cast<const char*>(data), size, &response)) return 0;
    if (response.dwKind != RtspResponse::kResponse && response.dwKind != RtspResponse::kAnnounce) __builtin_trap();
    if (!Visible(response.strSession) || response.strSession.find(';') != std::string::npos) __builtin_trap();
    if (response.strLocation.size() > RtspResponse::kMaxText || !Visible(response.strLocation)) __builtin_trap();
    if (response.qwContentLength > RtspResponse::kMaxBody) __builtin_trap();
    return 0;
}
