// The RTSP client against a scripted server on loopback: the requests it
// sends (checked as the server reads them, and once as tshark's RTSP
// dissector reads them off lo), sessions sent back as the server gave
// them, redirects, refusals and silence, the keep-alive and the end of a
// session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include "DecoderTestMedia.h"
#include "NetTestUtil.h"
#include "ORV_Net_SDK.h"
#include "ScriptedRtspServer.h"
#include "SearchTestUtil.h"
#include "vod/CRtspSession.h"
#include "vod/RtspTrace.h"

using namespace vodtest;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

constexpr char kTransport[] = "udp=127.0.0.1:5000";

double SecondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The lines the client prints while the test runs.
class PrintCapture {
public:
    PrintCapture() {
        RtspSetPrintSinkForTest([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_text += line;
        });
    }
    ~PrintCapture() { RtspSetPrintSinkForTest({}); }
    std::string Text() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_text;
    }
    bool Has(const std::string& part) { return Text().find(part) != std::string::npos; }

private:
    std::mutex m_lock;
    std::string m_text;
};

// A server that answers SETUP with the session given and every other
// request with 200.
CScriptedRtspServer::Script Plain(const std::string& session) {
    return [session](const RtspRequest& r, size_t) {
        return Answer(r, 200, r.method == "SETUP" ? "Session: " + session + "\r\n" : "");
    };
}

class RtspSessionTest : public ::testing::Test {
protected:
    void SetUp() override { m_fds = nettest::OpenFdCount(); }
    void TearDown() override { EXPECT_TRUE(nettest::WaitForFdCount(m_fds)) << "a socket outlived the test"; }

    int m_fds = 0;
    PrintCapture m_print;
};

// Numeric and alphanumeric sessions come back verbatim (up to ";"); the
// requests carry the address as given (percent signs included), one CSeq
// sequence, a Date, the Transport and nothing the server did not ask for.
// Destroying the session sends a TEARDOWN and closes the connection.
TEST_F(RtspSessionTest, RequestsAndSessionsAsTheServerGaveThem) {
    const struct {
        std::string sent;
        std::string kept;
    } sessions[] = {{"12345678", "12345678"}, {"Ab3-xYz9.K$;timeout=60", "Ab3-xYz9.K$"}};
    for (const auto& s : sessions) {
        SCOPED_TRACE(s.sent);
        CScriptedRtspServer server(Plain(s.sent));
        const std::string url = server.Url("/live/a%25b%d%s");
        {
            CRtspSession session;
            ASSERT_GE(session.connect_and_setup(url.c_str(), kTransport), 0);
            EXPECT_EQ(session.Session(), s.kept);
            EXPECT_EQ(session.Command("play"), 200);
            EXPECT_EQ(session.Command("pause"), -1) << "not a command of this client";
        }
        ASSERT_TRUE(server.WaitRequests(3, 2000));
        ASSERT_TRUE(server.WaitClosed(1, 2000));
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].method, "SETUP");
        EXPECT_EQ(requests[1].method, "PLAY");
        EXPECT_EQ(requests[2].method, "TEARDOWN");
        for (const auto& r : requests) {
            EXPECT_EQ(r.url, url);
            EXPECT_NE(r.text.find(" RTSP/1.0\r\nCSeq: "), std::string::npos);
            EXPECT_TRUE(std::regex_match(r.Header("Date"), std::regex(R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT)")))
                << r.Header("Date");
            EXPECT_EQ(r.Header("Range"), "");
            EXPECT_EQ(r.Header("Scale"), "");
        }
        EXPECT_EQ(requests[1].cseq, requests[0].cseq + 1);
        EXPECT_EQ(requests[0].Header("Transport"), "MP2T/H2221/UDP;unicast;destination=127.0.0.1;client_port=5000;mode=\"PLAY\"");
        EXPECT_EQ(requests[0].Header("Session"), "");
        EXPECT_EQ(requests[1].Header("Session"), s.kept);
        EXPECT_EQ(requests[2].Header("Session"), s.kept);
    }
}

// A server that names no session: later requests carry -1.
TEST_F(RtspSessionTest, NoSessionHeaderGivesMinusOne) {
    CScriptedRtspServer server([](const RtspRequest& r, size_t) { return Answer(r, 200); });
    CRtspSession session;
    ASSERT_GE(session.connect_and_setup(server.Url().c_str(), kTransport), 0);
    EXPECT_EQ(session.Command("play"), 200);
    ASSERT_TRUE(server.WaitRequests(2, 2000));
    EXPECT_EQ(server.Requests()[1].Header("Session"), "-1");
}

// Redirects: each 302 moves the set-up to its Location on a new
// connection; the fifth in a row, or one without a Location, fails.
TEST_F(RtspSessionTest, RedirectsUpToFour) {
    const struct {
        const char* name;
        int hops;  // 302 answers before the 200 (-1: a 302 without Location)
        bool ok;
        int connections;
    } cases[] = {{"two hops", 2, true, 3}, {"four hops", 4, true, 5}, {"five hops", 5, false, 5},
                 {"no location", -1, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string base;
        CScriptedRtspServer server([&](const RtspRequest& r, size_t index) {
            if (c.hops < 0) return Answer(r, 302);
            if (static_cast<int>(index) < c.hops)
                return Answer(r, 302, "Location: " + base + "/hop" + std::to_string(index + 1) + "\r\n");
            return Answer(r, 200, "Session: 77\r\n");
        });
        base = server.Url("");
        CRtspSession session;
        const int sock = session.connect_and_setup(server.Url("/start").c_str(), kTransport);
        EXPECT_EQ(sock >= 0, c.ok);
        EXPECT_EQ(server.Accepted(), c.connections);
        const auto requests = server.Requests();
        ASSERT_EQ(static_cast<int>(requests.size()), c.connections);
        for (size_t i = 1; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].url, base + "/hop" + std::to_string(i));
            EXPECT_EQ(requests[i].connection, static_cast<int>(i + 1));
        }
        if (c.ok) {
            EXPECT_EQ(session.Url(), base + "/hop" + std::to_string(c.hops));
        } else {
            EXPECT_EQ(session.Url(), "");
            EXPECT_EQ(session.LastFailure(), static_cast<uint32_t>(NET_ERR_CONNECT));
            EXPECT_FALSE(session.KeepAliveRunning());
        }
    }
}

// Refusals leave the session idle and reusable; an address that could add
// request lines of its own never reaches the server.
TEST_F(RtspSessionTest, RefusalsLeaveTheSessionIdle) {
    CScriptedRtspServer refusing([](const RtspRequest& r, size_t) -> std::string {
        if (r.url.ends_with("/missing")) return Answer(r, 404);
        if (r.url.ends_with("/garbage")) return "HELLO\r\n\r\n";
        if (r.url.ends_with("/announce")) return "ANNOUNCE " + r.url + " RTSP/1.0\r\nCSeq: 1\r\n\r\n";
        return Answer(r, 200, "Session: 1\r\n");
    });
    uint16_t closedPort = 0;
    {
        CScriptedRtspServer gone([](const RtspRequest& r, size_t) { return Answer(r, 200); });
        closedPort = gone.Port();
    }
    const struct {
        std::string url;
        const char* transport;
        uint32_t failure;
        const char* line;
    } cases[] = {
        {refusing.Url("/missing"), kTransport, NET_ERR_CONNECT, nullptr},
        {refusing.Url("/garbage"), kTransport, NET_ERR_CONNECT, "decode error\n"},
        {refusing.Url("/announce"), kTransport, NET_ERR_CONNECT, "connect_and_setup not RTSP_EX_RESPONSE\n"},
        {refusing.Url("/a b"), kTransport, NET_ERR_ILLEGAL_PARAM, "Bad RTSP URL"},
        {refusing.Url("/a\r\nX-Evil: 1"), kTransport, NET_ERR_ILLEGAL_PARAM, "Bad RTSP URL"},
        {"rtsp:///live", kTransport, NET_ERR_ILLEGAL_PARAM, "Bad RTSP URL rtsp:///live\n"},
        {refusing.Url("/ok"), "udp=localhost:5000", NET_ERR_ILLEGAL_PARAM, "connect_and_setup send_setup err\n"},
        {"rtsp://127.0.0.1:" + std::to_string(closedPort) + "/x", kTransport, NET_ERR_CONNECT,
         "connect_and_setup rtsp_connect err\n"},
    };
    CRtspSession session;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(session.connect_and_setup(c.url.c_str(), c.transport), -1);
        EXPECT_EQ(session.LastFailure(), c.failure);
        EXPECT_EQ(session.Url(), "");
        EXPECT_EQ(session.Session(), "-1");
        if (c.line != nullptr) {
            EXPECT_TRUE(m_print.Has(c.line)) << m_print.Text();
        }
    }
    for (const auto& r : refusing.Requests()) EXPECT_EQ(r.url.find(' '), std::string::npos) << r.url;
    EXPECT_EQ(refusing.Requests().size(), 3u) << "the refused addresses and transport sent nothing";
    EXPECT_GE(session.connect_and_setup(refusing.Url("/ok").c_str(), kTransport), 0) << "idle and reusable";
    EXPECT_EQ(session.Command("play"), 200);
}

// A body that comes with an answer is read and dropped: the next answer is
// read from its own head.
TEST_F(RtspSessionTest, BodiesAreDrained) {
    const std::string body(300, 'v');
    CScriptedRtspServer server([&](const RtspRequest& r, size_t) {
        if (r.method == "SETUP")
            return Answer(r, 200, "Session: 5\r\nContent-Length: " + std::to_string(body.size()) + "\r\n") + body;
        return Answer(r, r.method == "PLAY" ? 200 : 454);
    });
    CRtspSession session;
    ASSERT_GE(session.connect_and_setup(server.Url().c_str(), kTransport), 0);
    EXPECT_EQ(session.Command("play"), 200);
    EXPECT_EQ(session.Command("option"), 454) << "an error status is an answer too";
}

// A server that says nothing after SETUP, and one whose connection never
// completes: the set-up fails after 5 s.
TEST_F(RtspSessionTest, SilenceFailsAfterFiveSeconds) {
    CScriptedRtspServer silent([](const RtspRequest&, size_t) { return std::string(); });
    nettest::CFullBacklogListener unreachable;
    ASSERT_NE(unreachable.Port(), 0);
    const struct {
        std::string url;
        uint32_t failure;
        std::vector<std::string> lines;
    } cases[] = {
        {silent.Url(), NET_ERR_RECV_TIMEOUT, {"recv timeout in 5 sec\n", "connect_and_setup rtsp_try_recv err\n"}},
        {"rtsp://127.0.0.1:" + std::to_string(unreachable.Port()) + "/x", NET_ERR_CONNECT,
         {"connect_and_setup rtsp_connect err\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CRtspSession session;
        const auto start = Clock::now();
        EXPECT_EQ(session.connect_and_setup(c.url.c_str(), kTransport), -1);
        const double took = SecondsBetween(start, Clock::now());
        EXPECT_GE(took, 4.9);
        EXPECT_LT(took, 6.5);
        EXPECT_EQ(session.LastFailure(), c.failure);
        for (const auto& line : c.lines) EXPECT_TRUE(m_print.Has(line)) << m_print.Text();
    }
}

// The keep-alive: the first OPTIONS 3 to 4 s after the set-up, the next
// one a period later; an error status counts as alive; an OPTIONS left
// unanswered for 5 s stops the timer and sends a TEARDOWN.
TEST_F(RtspSessionTest, KeepAliveEveryThreeSecondsUntilUnanswered) {
    std::atomic<int> options{0};
    CScriptedRtspServer server([&](const RtspRequest& r, size_t) -> std::string {
        if (r.method == "OPTIONS") return ++options == 1 ? Answer(r, 454) : std::string();
        return Answer(r, 200, r.method == "SETUP" ? "Session: 99\r\n" : "");
    });
    CRtspSession session;
    ASSERT_GE(session.connect_and_setup(server.Url().c_str(), kTransport), 0);
    const auto setUp = Clock::now();
    EXPECT_TRUE(session.KeepAliveRunning());
    ASSERT_TRUE(server.WaitRequests(4, 16000));
    const auto requests = server.Requests();
    EXPECT_EQ(requests[1].method, "OPTIONS");
    EXPECT_EQ(requests[1].Header("Session"), "99");
    const double first = SecondsBetween(setUp, requests[1].at);
    EXPECT_GE(first, 2.95);
    EXPECT_LE(first, 4.0);
    EXPECT_EQ(requests[2].method, "OPTIONS");
    const double second = SecondsBetween(requests[1].at, requests[2].at);
    EXPECT_GE(second, 2.95);
    EXPECT_LE(second, 4.0);
    EXPECT_EQ(requests[3].method, "TEARDOWN");
    const double unanswered = SecondsBetween(requests[2].at, requests[3].at);
    EXPECT_GE(unanswered, 4.9);
    EXPECT_LT(unanswered, 6.5);
    for (int i = 0; i < 200 && session.KeepAliveRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(session.KeepAliveRunning());
    EXPECT_TRUE(m_print.Has("noteLiveness ok!\n"));
    EXPECT_TRUE(m_print.Has("noteLiveness error!\n"));
}

// Destroying a session whose keep-alive waits for an answer ends the wait
// at once, sends a TEARDOWN and closes the connection.
TEST_F(RtspSessionTest, DestroyingEndsAWaitAtOnce) {
    CScriptedRtspServer server([](const RtspRequest& r, size_t) -> std::string {
        if (r.method == "OPTIONS") return std::string();
        return Answer(r, 200, "Session: 3\r\n");
    });
    auto session = std::make_unique<CRtspSession>();
    ASSERT_GE(session->connect_and_setup(server.Url().c_str(), kTransport), 0);
    ASSERT_TRUE(server.WaitRequests(2, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    session.reset();
    EXPECT_LT(SecondsBetween(start, Clock::now()), 1.0);
    ASSERT_TRUE(server.WaitRequests(3, 2000));
    EXPECT_EQ(server.Requests()[2].method, "TEARDOWN");
    EXPECT_TRUE(server.WaitClosed(1, 2000));
}

// Credentials of an address never reach a printed line.
TEST_F(RtspSessionTest, CredentialsAreNeverPrinted) {
    CScriptedRtspServer server([](const RtspRequest& r, size_t index) {
        if (index == 0)
            return Answer(r, 302, "Location: rtsp://other:hidden2@127.0.0.1:" + r.url.substr(r.url.rfind(':') + 1) +
                                      "\r\n");
        return Answer(r, 200, "Session: 8\r\n");
    });
    const std::string url = "rtsp://viewer:hidden1@127.0.0.1:" + std::to_string(server.Port()) + "/cam";
    CRtspSession session;
    ASSERT_GE(session.connect_and_setup(url.c_str(), kTransport), 0);
    EXPECT_EQ(session.Command("play"), 200);
    const std::string text = m_print.Text();
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    EXPECT_NE(text.find("rtsp://***@127.0.0.1"), std::string::npos) << text;
}

// The requests as tshark's RTSP dissector reads them off lo. Only inside
// the private network namespace of scripts/test.
TEST_F(RtspSessionTest, TsharkParsesTheRequests) {
    SEARCH_REQUIRE_PRIVATE_NETNS();
    CScriptedRtspServer server(Plain("424242"));
    CTempDir dir;
    const std::string capture = dir.Path("rtsp.pcapng");
    const std::string filter = "tcp port " + std::to_string(server.Port());
    std::vector<std::string> args = {"dumpcap", "-q", "-i", "lo", "-f", filter, "-w", capture};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t dumpcap = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&dumpcap, "dumpcap", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);
    struct stat st {};
    for (int i = 0; i < 500 && stat(capture.c_str(), &st) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        CRtspSession session;
        ASSERT_GE(session.connect_and_setup(server.Url("/vod/1").c_str(), kTransport), 0);
        EXPECT_EQ(session.Command("play"), 200);
        EXPECT_EQ(session.Command("option"), 200);
        EXPECT_EQ(session.Command("teardown"), 200);
    }
    ASSERT_TRUE(server.WaitClosed(1, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(dumpcap, SIGTERM);
    int status = 0;
    waitpid(dumpcap, &status, 0);
    const std::string fields = RunCommand("tshark -r '" + capture + "' -d tcp.port==" + std::to_string(server.Port()) +
                                          ",rtsp -Y rtsp.request -T fields -E separator='|' -e rtsp.method "
                                          "-e rtsp.url -e rtsp.session -e rtsp.transport 2>/dev/null");
    const std::string url = server.Url("/vod/1");
    const std::string expected =
        "SETUP|" + url + "||MP2T/H2221/UDP;unicast;destination=127.0.0.1;client_port=5000;mode=\"PLAY\"\n"
        "PLAY|" + url + "|424242|\nOPTIONS|" + url + "|424242|\nTEARDOWN|" + url + "|424242|\n";
    EXPECT_EQ(fields, expected);
    const std::string malformed = RunCommand("tshark -r '" + capture + "' -d tcp.port==" +
                                             std::to_string(server.Port()) + ",rtsp -Y _ws.malformed 2>/dev/null");
    EXPECT_EQ(malformed, "");
}

}  // namespace
