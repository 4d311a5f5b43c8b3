#include "vod/VodUrl.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "vod/CStringSplitter.h"

namespace {

constexpr char kUdpPrefix[] = "udp://";
constexpr size_t kUdpPrefixLen = sizeof(kUdpPrefix) - 1;

bool StartsWith(const char* url, const char* scheme) { return strncasecmp(url, scheme, std::strlen(scheme)) == 0; }

// "@" in front of the host only marks a listening address (udp://@:5000,
// udp://@239.1.1.1:5000): the host is what follows it.
std::string WithoutListenMark(std::string host) {
    if (!host.empty() && host.front() == '@') host.erase(0, 1);
    return host;
}

// The text after "udp://" up to the options ("?...").
std::string UdpAuthority(const char* url) {
    if (std::strlen(url) < kUdpPrefixLen) return {};
    std::string authority(url + kUdpPrefixLen);
    authority.erase(std::min(authority.find('?'), authority.size()));
    return authority;
}

std::vector<std::string> SplitAtColons(const std::string& authority) {
    if (authority.empty()) return {};
    CStringSplitter splitter;
    splitter.Split(authority, ":");
    return splitter.Parts();
}

// The text after "udp://" up to the first ':'.
std::string UdpHost(const char* url) {
    const auto parts = SplitAtColons(UdpAuthority(url));
    return parts.empty() ? std::string() : WithoutListenMark(parts.front());
}

// 1 to 65535 in decimal digits alone: no sign, no space, nothing after.
bool ParsePort(const std::string& text, uint16_t* port) {
    if (text.empty()) return false;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 65535) return false;
    }
    if (value == 0) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

bool IsMulticastHost(const std::string& host) {
    in_addr addr{};
    if (host.empty() || inet_pton(AF_INET, host.c_str(), &addr) != 1) return false;
    const uint32_t first = ntohl(addr.s_addr) >> 24;
    return first >= 224 && first <= 239;
}

}  // namespace

uint32_t GetUrlType(const char* url) {
    if (url == nullptr || *url == '\0') return VOD_URL_NONE;
    if (StartsWith(url, "udp:")) return IsMulticastHost(UdpHost(url)) ? VOD_URL_MULTICAST : VOD_URL_UDP;
    static const struct {
        const char* scheme;
        uint32_t type;
    } kSchemes[] = {{"rtsp:", VOD_URL_RTSP}, {"rtp:", VOD_URL_RTP},     {"rtmp:", VOD_URL_RTMP}, {"http:", VOD_URL_HTTP},
                    {"https:", VOD_URL_HTTPS}, {"mms:", VOD_URL_MMS}, {"ftp:", VOD_URL_FTP}};
    for (const auto& s : kSchemes)
        if (StartsWith(url, s.scheme)) return s.type;
    return VOD_URL_NONE;
}

bool ParseUdpUrl(const char* url, UdpUrl* out) {
    if (url == nullptr || out == nullptr || strncasecmp(url, kUdpPrefix, kUdpPrefixLen) != 0) return false;
    // host:port and nothing else: an IPv6 host (bracketed or not) has more
    // colons than that, and no port means a port the system picks, where
    // nothing is ever sent.
    const std::string authority = UdpAuthority(url);
    if (std::count(authority.begin(), authority.end(), ':') != 1) return false;
    const auto parts = SplitAtColons(authority);
    if (parts.size() != 2) return false;
    UdpUrl parsed;
    parsed.strHost = WithoutListenMark(parts[0]);
    if (parsed.strHost.size() > UdpUrl::kMaxHost || parsed.strHost.find('[') != std::string::npos) return false;
    if (!ParsePort(parts[1], &parsed.wPort)) return false;
    *out = std::move(parsed);
    return true;
}
