// Addresses of network video-on-demand: their kinds, the host and port of
// a UDP address, and the splitter that cuts them.
#include <gtest/gtest.h>

#include "vod/CStringSplitter.h"
#include "vod/VodUrl.h"

namespace {

// Checks three pieces against tables of cases: GetUrlType, which sorts an address by its scheme
// and, for UDP, by whether the host is a multicast group; ParseUdpUrl, which fills a UdpUrl with
// host and port or refuses the address; and CStringSplitter, whose Parts and Next must agree on
// the same pieces. Each row is checked on its own, with its address in the failure message, so one
// bad row does not hide the others.
TEST(VodUrlTest, Kinds) {
    const struct {
        const char* url;
        uint32_t type;
    } cases[] = {
        {"UDP://239.1.1.1:5000", VOD_URL_MULTICAST}, {"udp://239.3.1.1:5000", VOD_URL_MULTICAST},
        {"udp://224.0.0.1:1", VOD_URL_MULTICAST},    {"udp://240.0.0.1:1", VOD_URL_UDP},
        {"udp://192.168.1.10:5000", VOD_URL_UDP},     {"udp://:5000", VOD_URL_UDP},
        {"udp://@:5000", VOD_URL_UDP},                {"udp://@239.1.1.1:5000", VOD_URL_MULTICAST},
        {"udp://localhost:5000", VOD_URL_UDP},
        {"udp:", VOD_URL_UDP},                        {"rtsp://10.0.0.1/a", VOD_URL_RTSP},
        {"RTSP://10.0.0.1/a", VOD_URL_RTSP},          {"rtp://x", VOD_URL_RTP},
        {"rtmp://x", VOD_URL_RTMP},                   {"http://x", VOD_URL_HTTP},
        {"https://x", VOD_URL_HTTPS},                 {"mms://x", VOD_URL_MMS},
        {"ftp://x", VOD_URL_FTP},                     {"file:///x", VOD_URL_NONE},
        {"", VOD_URL_NONE},                           {nullptr, VOD_URL_NONE},
    };
    // A null address is printed as (null), since streaming a null char pointer is undefined.
    for (const auto& c : cases) EXPECT_EQ(GetUrlType(c.url), c.type) << (c.url ? c.url : "(null)");
}

TEST(VodUrlTest, UdpHostAndPort) {
    const struct {
        const char* url;
        // Leading zeros are accepted (05000 gives 5000), but the value must come to 1 to 65535; a
        // query after ? is dropped even when empty; IPv6 hosts, bracketed or bare, and udp:
        // without // are refused.
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"udp://192.168.1.10:5000", true, "192.168.1.10", 5000},
        {"UDP://239.1.1.1:5000?pkt_size=1316", true, "239.1.1.1", 5000},
        {"udp://:6000", true, "", 6000},
        {"udp://1.2.3.4:65535", true, "1.2.3.4", 65535},
        {"udp://:1", true, "", 1},
        {"udp://:05000", true, "", 5000},
        {"udp://@:6000", true, "", 6000},
        {"udp://@239.1.1.1:5000", true, "239.1.1.1", 5000},
        {"udp://localhost:7000", true, "localhost", 7000},
        {"udp://recorder-17.site.example:5", true, "recorder-17.site.example", 5},
        // A port that is not 1 to 65535 in digits alone, or none: the
        // system would pick one, where nothing is ever sent.
        {"udp://127.0.0.1", false, "", 0},
        {"udp://@", false, "", 0},
        {"udp://:", false, "", 0},
        {"udp://:0", false, "", 0},
        {"udp://:00", false, "", 0},
        {"udp://:abc", false, "", 0},
        {"udp://:-1", false, "", 0},
        {"udp://:+25006", false, "", 0},
        {"udp://: 25007", false, "", 0},
        {"udp://:25007 ", false, "", 0},
        {"udp://:25005abc", false, "", 0},
        {"udp://:5000:", false, "", 0},
        {"udp://:5000?", true, "", 5000},
        {"udp://1.2.3.4:65536", false, "", 0},
        {"udp://1.2.3.4:99999999999", false, "", 0},
        // IPv6 hosts.
        {"udp://[::1]:5000", false, "", 0},
        {"udp://@[ff02::1]:5000", false, "", 0},
        {"udp://::1:5000", false, "", 0},
        {"udp://fe80::1%eth0:5000", false, "", 0},
        {"udp://[::1]", false, "", 0},
        {"udp://[1.2.3.4]:5000", false, "", 0},
        {"udp:1.2.3.4:5", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        UdpUrl parsed;
        EXPECT_EQ(ParseUdpUrl(c.url, &parsed), c.ok);
        // A refused address has no host or port to compare.
        if (!c.ok) continue;
        EXPECT_EQ(parsed.strHost, c.host);
        EXPECT_EQ(parsed.wPort, c.port);
    }
    UdpUrl parsed;
    // kMaxHost characters of host are the longest accepted; one more is refused.
    EXPECT_TRUE(ParseUdpUrl(("udp://" + std::string(UdpUrl::kMaxHost, 'h') + ":5").c_str(), &parsed));
    EXPECT_FALSE(ParseUdpUrl(("udp://" + std::string(UdpUrl::kMaxHost + 1, 'h') + ":5").c_str(), &parsed));
}

TEST(VodUrlTest, Splitter) {
    const struct {
        const char* source;
        const char* separator;
        // Inner empty pieces are kept (a::b gives three) but a trailing separator adds none; an
        // empty source or separator gives no pieces, and a separator of several characters such as
        // ab is matched whole.
        std::vector<std::string> parts;
    } cases[] = {
        {"a:b:c", ":", {"a", "b", "c"}}, {"a::b", ":", {"a", "", "b"}},   {"a:", ":", {"a"}},
        {"xabyabz", "ab", {"x", "by", "bz"}}, {"", ":", {}},             {"abc", "", {}},
    };
    for (const auto& c : cases) {
        CStringSplitter splitter;
        splitter.Split(c.source, c.separator);
        EXPECT_EQ(splitter.Parts(), c.parts) << c.source << " at " << c.separator;
        // Next hands out the same pieces in order, then an empty string once they run out.
        for (const auto& part : c.parts) EXPECT_EQ(splitter.Next(), part);
        EXPECT_EQ(splitter.Next(), "");
    }
}

}  // namespace
