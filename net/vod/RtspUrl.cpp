#include "vod/RtspUrl.h"

#include <arpa/inet.h>
#include <strings.h>

bool IsRequestSafe(std::string_view text) {
    for (char c : text)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

bool ParseRtspUrl(std::string_view url, RtspUrl* out) {
    constexpr std::string_view kScheme = "rtsp://";
    if (out == nullptr || url.size() > RtspUrl::kMaxLength || !IsRequestSafe(url)) return false;
    if (url.size() < kScheme.size() || strncasecmp(url.data(), kScheme.data(), kScheme.size()) != 0) return false;
    std::string_view authority = url.substr(kScheme.size());
    authority = authority.substr(0, authority.find('/'));
    const size_t at = authority.rfind('@');
    // User information before the last "@" is skipped.
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    const size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty() || host.size() >= INET_ADDRSTRLEN) return false;
    RtspUrl parsed;
    parsed.strHost.assign(host);
    in_addr addr{};
    // Host names are refused: anything that is not a dotted IPv4 address fails here.
    if (inet_pton(AF_INET, parsed.strHost.c_str(), &addr) != 1) return false;
    parsed.dwAddress = addr.s_addr;
    if (colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        uint32_t value = 0;
        // At most five digits keep value below 100000, so it cannot overflow before the range
        // check. Port 0 fails, and without a port wPort keeps RtspUrl's own default.
        if (port.empty() || port.size() > 5) return false;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
        if (value == 0 || value > 65535) return false;
        parsed.wPort = static_cast<uint16_t>(value);
    }
    *out = std::move(parsed);
    return true;
}
