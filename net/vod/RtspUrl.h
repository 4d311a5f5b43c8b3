#pragma once
// The parts of an "rtsp://" address that the RTSP client connects to:
// "rtsp://[user[:password]@]host[:port][/path]", the host a dotted IPv4
// address (no name is resolved) and the port 554 when none is given.
//
// Addresses go into request lines as they are, so one with a control
// character or a space, or longer than 255 characters, is refused: it could
// add lines of its own to a request or name another stream than asked for.
#include <cstdint>
#include <string>
#include <string_view>

struct RtspUrl {
    static constexpr uint16_t kDefaultPort = 554;
    static constexpr size_t kMaxLength = 255;

    std::string strHost;  // dotted IPv4
    uint32_t dwAddress = 0;  // the host, network byte order
    uint16_t wPort = kDefaultPort;
};

// Characters a request line can carry as they are: visible ASCII only.
bool IsRequestSafe(std::string_view text);
// False for anything but the form above (scheme in any case).
bool ParseRtspUrl(std::string_view url, RtspUrl* out);
