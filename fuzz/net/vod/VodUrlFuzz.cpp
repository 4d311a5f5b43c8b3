// Arbitrary text as a network video-on-demand address: its kind and the
// host and port of a UDP address. Only a udp address parses, its host is
// never longer than the limit and holds no ':' or '[' (no IPv6), and its
// port is never 0.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vod/VodUrl.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    const char* text = url.c_str();  // cut at the first zero byte, as callers pass it
    const uint32_t type = GetUrlType(text);
    Check(type <= VOD_URL_FTP);
    UdpUrl parsed;
    if (!ParseUdpUrl(text, &parsed)) return 0;
    Check(type == VOD_URL_UDP || type == VOD_URL_MULTICAST);
    Check(parsed.strHost.size() <= UdpUrl::kMaxHost);
    Check(parsed.strHost.find(':') == std::string::npos);
    Check(parsed.strHost.find('[') == std::string::npos);
    Check(parsed.wPort != 0);
    return 0;
}
