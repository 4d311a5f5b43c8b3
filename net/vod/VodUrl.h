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
    uint16_t wPort = 0;   // 1 to 65535
};

// "udp://[@][host]:port[?options]": the host is the text before the ':'
// without a leading '@' (the mark of a listening address), the port 1 to
// 65535 in decimal digits alone; options are ignored. False for another
// form: no port, a port with anything but digits or out of range, an IPv6
// host, a host of more than kMaxHost characters.
bool ParseUdpUrl(const char* url, UdpUrl* out);
