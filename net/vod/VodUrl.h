#pragma once
// Addresses of network video-on-demand: the kind of a URL and the host and
// port of a "udp://host:port" source.
#include <cstdint>
#include <string>

enum VodUrlType : uint32_t {
    VOD_URL_NONE = 0,
    VOD_URL_UDP = 1,
    VOD_URL_MULTICAST = 2,
    VOD_URL_RTSP = 3,
    VOD_URL_RTP = 4,
    VOD_URL_RTMP = 5,
    VOD_URL_HTTP = 6,
    VOD_URL_HTTPS = 7,
    VOD_URL_MMS = 8,
    VOD_URL_FTP = 9,
};

// The scheme compared without regard to case; "udp:" with a host in
// 224.0.0.0 to 239.255.255.255 (after an optional '@') is multicast. 0 for
// null, empty or unknown.
uint32_t GetUrlType(const char* url);

struct UdpUrl {
    static constexpr size_t kMaxHost = 255;  // a host name at its longest
    std::string strHost;  // may be empty
    uint16_t wPort = 0;   // 0 when the URL has none
};

// "udp://[@]host[:port...]": the host is the text up to the first ':'
// without a leading '@' (the mark of a listening address), the port the
// leading digits after it. False for another form, a host of more than
// kMaxHost characters or a port above 65535.
bool ParseUdpUrl(const char* url, UdpUrl* out);
