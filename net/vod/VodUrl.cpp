#include "vod/VodUrl.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstring>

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

// The text after "udp://" up to the first ':'.
std::string UdpHost(const char* url) {
    if (std::strlen(url) < kUdpPrefixLen) return {};
    CStringSplitter splitter;
    splitter.Split(url + kUdpPrefixLen, ":");
    return WithoutListenMark(splitter.Next());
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
    CStringSplitter splitter;
    splitter.Split(url + kUdpPrefixLen, ":");
    UdpUrl parsed;
    parsed.strHost = WithoutListenMark(splitter.Next());
    if (parsed.strHost.size() > UdpUrl::kMaxHost) return false;
    const std::string portText = splitter.Next();
    uint32_t port = 0;
    for (size_t i = 0; i < portText.size() && portText[i] >= '0' && portText[i] <= '9'; ++i) {
        port = port * 10 + static_cast<uint32_t>(portText[i] - '0');
        if (port > 65535) return false;
    }
    parsed.wPort = static_cast<uint16_t>(port);
    *out = std::move(parsed);
    return true;
}
