// What the RTSP client reads from a server and from an address: the parts
// of a response it relies on (status, CSeq, Session, Location,
// Content-Length), the host and port of an address, and the credentials
// hidden in log lines.
#include <gtest/gtest.h>

#include <cstring>

#include "vod/RtspResponse.h"
#include "vod/RtspTrace.h"
#include "vod/RtspUrl.h"

namespace {

RtspResponse Parse(const std::string& text, bool* ok) {
    RtspResponse r;
    *ok = ParseRtspResponse(text.data(), text.size(), &r);
    return r;
}

TEST(RtspResponseTest, HeadsAsTheServerSentThem) {
    const struct {
        const char* name;
        std::string text;
        bool ok;
        uint32_t kind;
        int status;
        uint32_t cseq;
        std::string session;
        std::string location;
        uint64_t body;
    } cases[] = {
        {"numeric session", "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 12345678\r\n\r\n", true, 50, 200, 3, "12345678",
         "", 0},
        {"token up to ';', names in any case", "RTSP/1.0 200 OK\r\ncseq: 4\r\nSESSION: A1b2C3d4$x;timeout=60\r\n\r\n",
         true, 50, 200, 4, "A1b2C3d4$x", "", 0},
        {"no session", "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n", true, 50, 200, 5, "", "", 0},
        {"redirect", "RTSP/1.0 302 Moved\r\nCSeq: 6\r\nLocation: rtsp://10.0.0.2/b extra\r\n\r\n", true, 50, 302, 6,
         "", "rtsp://10.0.0.2/b", 0},
        {"location of another status is not kept", "RTSP/1.0 200 OK\r\nCSeq: 6\r\nLocation: rtsp://x/\r\n\r\n", true,
         50, 200, 6, "", "", 0},
        {"location too long", "RTSP/1.0 302 Moved\r\nCSeq: 6\r\nLocation: rtsp://" + std::string(250, 'a') + "\r\n\r\n",
         true, 50, 302, 6, "", "", 0},
        {"location with a control character", "RTSP/1.0 302 Moved\r\nCSeq: 6\r\nLocation: rtsp://a\x01/\r\n\r\n", true,
         50, 302, 6, "", "", 0},
        {"a header name inside another header is no header",
         "RTSP/1.0 200 OK\r\nX-Note: CSeq: 99 Session: 7\r\nCSeq: 8\r\n\r\n", true, 50, 200, 8, "", "", 0},
        {"first occurrence counts", "RTSP/1.0 200 OK\r\nCSeq: 9\r\nCSeq: 10\r\nSession: 1\r\nSession: 2\r\n\r\n", true,
         50, 200, 9, "1", "", 0},
        {"body length", "RTSP/1.0 200 OK\r\nCSeq: 11\r\nContent-Length: 25\r\n\r\n", true, 50, 200, 11, "", "", 25},
        {"announce", "ANNOUNCE rtsp://10.0.0.1/a RTSP/1.0\r\nCSeq: 2\r\nContent-Length: 4\r\n\r\n", true, 7, 0, 2, "",
         "", 4},
        {"no CSeq", "RTSP/1.0 200 OK\r\nSession: 1\r\n\r\n", false, 0, 0, 0, "", "", 0},
        {"CSeq not a number", "RTSP/1.0 200 OK\r\nCSeq: 1x\r\n\r\n", false, 0, 0, 0, "", "", 0},
        {"not RTSP", "HTTP/1.1 200 OK\r\nCSeq: 1\r\n\r\n", false, 0, 0, 0, "", "", 0},
        {"no status", "RTSP/1.0 OK\r\nCSeq: 1\r\n\r\n", false, 0, 0, 0, "", "", 0},
        {"session with a control character", "RTSP/1.0 200 OK\r\nCSeq: 1\r\nSession: ab\x7f" "cd\r\n\r\n", false, 0, 0,
         0, "", "", 0},
        {"body above 1 MiB", "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 1048577\r\n\r\n", false, 0, 0, 0, "", "",
         0},
        {"empty", "", false, 0, 0, 0, "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const RtspResponse r = Parse(c.text, &ok);
        EXPECT_EQ(ok, c.ok);
        if (!ok) continue;
        EXPECT_EQ(r.dwKind, c.kind);
        EXPECT_EQ(r.iStatus, c.status);
        EXPECT_EQ(r.dwCSeq, c.cseq);
        EXPECT_EQ(r.strSession, c.session);
        EXPECT_EQ(r.strLocation, c.location);
        EXPECT_EQ(r.qwContentLength, c.body);
    }
}

TEST(RtspUrlTest, HostPortAndRefusals) {
    const struct {
        std::string url;
        bool ok;
        std::string host;
        uint16_t port;
    } cases[] = {
        {"rtsp://10.1.2.3/live", true, "10.1.2.3", 554},
        {"rtsp://10.1.2.3:8554/live/0", true, "10.1.2.3", 8554},
        {"RTSP://10.1.2.3:8554", true, "10.1.2.3", 8554},
        {"rtsp://admin:secret@10.1.2.3:8554/x", true, "10.1.2.3", 8554},
        {"rtsp://10.1.2.3/a%20b%d%s", true, "10.1.2.3", 554},
        {"rtsp:///live", false, "", 0},
        {"rtsp://:554/live", false, "", 0},
        {"rtsp://camera.local/live", false, "", 0},
        {"rtsp://10.1.2.3:0/", false, "", 0},
        {"rtsp://10.1.2.3:65536/", false, "", 0},
        {"rtsp://10.1.2.3:12ab/", false, "", 0},
        {"rtsp://10.1.2.3/a b", false, "", 0},
        {"rtsp://10.1.2.3/a\r\nX-Injected: 1", false, "", 0},
        {"rtsp://10.1.2.3/a\tb", false, "", 0},
        {"rtsp://10.1.2.3/" + std::string(240, 'x'), false, "", 0},
        {"http://10.1.2.3/", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        RtspUrl parsed;
        EXPECT_EQ(ParseRtspUrl(c.url, &parsed), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(parsed.strHost, c.host);
        EXPECT_EQ(parsed.wPort, c.port);
    }
}

TEST(RtspUrlTest, CredentialsAreMaskedWhereverAnAddressStands) {
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"rtsp://admin:secret@10.0.0.1:554/a", "rtsp://***@10.0.0.1:554/a"},
        {"url=rtsp://u@10.0.0.1/x and udp://a:b@1.2.3.4:5", "url=rtsp://***@10.0.0.1/x and udp://***@1.2.3.4:5"},
        {"Location: rtsp://us:p@ss@10.0.0.9/\r\n", "Location: rtsp://***@10.0.0.9/\r\n"},
        {"rtsp://10.0.0.1/path@not-credentials", "rtsp://10.0.0.1/path@not-credentials"},
        {"no address at all", "no address at all"},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskUrlCredentials(c.text), c.masked);
}

}  // namespace
