// The stand-alone program: its key and account files, and one real run.
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "CDevsimConfig.h"
#include "CDevsimControl.h"
#include "CDevsimProcess.h"
#include "CSimCrypt.h"
#include "CSimMessageCodec.h"
#include "NetInterfaces.h"
#include "CSimTestClient.h"

namespace {

// Each text goes through ParseKey. Only the sixteen-character key, bare or with one trailing
// newline, is accepted and comes back without the newline. A text one character short or long, one
// ending in 'x', one with two newlines, one with a leading space, and the empty text must all fail
// with a non-empty error.
TEST(DevsimAppConfig, KeyFile) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"4815162342108016", true},   {"4815162342108016\n", true}, {"481516234210801", false},
                 {"48151623421080167", false}, {"481516234210801x", false},  {"4815162342108016\n\n", false},
                 {" 4815162342108016", false}, {"", false}};
    for (const auto& c : cases) {
        std::string key, error;
        // The cases have no names, so the quoted text printed on failure shows which one broke.
        EXPECT_EQ(CDevsimConfig::ParseKey(c.text, &key, &error), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(key, "4815162342108016");
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// Account lines take the form name:password:level with an optional remark. Lines starting with '#'
// are skipped, a CR before the newline is dropped, and the remark keeps any colons of its own.
TEST(DevsimAppConfig, AccountFile) {
    std::vector<devsim::Account> accounts;
    std::string error;
    // Traced: "root:pw:0:first: with colon\r" gives name root, level 0 and remark "first: with
    // colon". "guest::1" gives an empty password and level 1.
    ASSERT_TRUE(CDevsimConfig::ParseAccounts("# test accounts\nroot:pw:0:first: with colon\r\nguest::1\n", &accounts,
                                             &error))
        << error;
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].strName, "root");
    EXPECT_EQ(accounts[0].strRemark, "first: with colon");
    EXPECT_EQ(accounts[0].dwLevel, 0u);
    EXPECT_EQ(accounts[1].strPassword, "");
    EXPECT_EQ(accounts[1].dwLevel, 1u);

    // Each text fails for one reason: only two fields, level 2 (only 0 and 1 pass above), an empty
    // name, a repeated name, no account line at all, or a 34-character name.
    const char* bad[] = {"root:pw\n", "root:pw:2\n", ":pw:0\n", "a:b:0\na:c:1\n", "# nothing\n",
                         "0123456789012345678901234567890123:pw:0\n"};
    for (const char* text : bad) {
        // The vector is emptied before each call, so the check below shows that a failing parse
        // adds no account.
        accounts.clear();
        EXPECT_FALSE(CDevsimConfig::ParseAccounts(text, &accounts, &error)) << text;
        EXPECT_TRUE(accounts.empty());
    }
}

// Options may come in any order, and both --key-file and --accounts are required. Numbers must be
// whole, non-negative and in range: --channels and --devices take 1 to 16. The port must leave
// room for every device, so 65534 with two devices passes (ports 65534 and 65535) but 65535 with
// two fails. An option missing its value fails, and so does "--verbose 1".
TEST(DevsimAppConfig, CommandLine) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        uint16_t port;
        // Cases that do not list these two expect the defaults: channel zero not answered and no
        // key-frame delay.
        bool channelZero = false;
        uint32_t keyFrameDelayMs = 0;
    } cases[] = {
        {{"--key-file", "k", "--accounts", "a"}, true, 0},
        {{"--key-file", "k", "--accounts", "a", "--answer-channel-zero"}, true, 0, true},
        {{"--key-file", "k", "--accounts", "a", "--first-key-frame-delay", "8000"}, true, 0, false, 8000},
        {{"--key-file", "k", "--accounts", "a", "--first-key-frame-delay", "-1"}, false, 0},
        {{"--key-file", "k", "--accounts", "a", "--first-key-frame-delay"}, false, 0},
        {{"--port", "9000", "--accounts", "a", "--key-file", "k"}, true, 9000},
        {{"--key-file", "k"}, false, 0},  // no built-in accounts in a stand-alone run
        {{"--accounts", "a"}, false, 0},
        {{"--key-file", "k", "--accounts", "a", "--port", "65536"}, false, 0},
        {{"--key-file", "k", "--accounts", "a", "--port", "12x"}, false, 0},
        {{"--key-file", "k", "--accounts", "a", "--channels", "16"}, true, 0},
        {{"--key-file", "k", "--accounts", "a", "--channels", "17"}, false, 0},
        {{"--key-file", "k", "--accounts", "a", "--channels", "0"}, false, 0},
        {{"--key-file", "k", "--accounts", "a", "--verbose", "1"}, false, 0},
        {{"--key-file", "k", "--accounts"}, false, 0},
        {{"--key-file", "k", "--accounts", "a", "--devices", "16", "--discovery", "--journal", "j", "--control", "c"},
         true, 0},
        {{"--key-file", "k", "--accounts", "a", "--devices", "17"}, false, 0},
        {{"--key-file", "k", "--accounts", "a", "--devices", "0"}, false, 0},
        {{"--key-file", "k", "--accounts", "a", "--port", "65534", "--devices", "2"}, true, 65534},
        {{"--key-file", "k", "--accounts", "a", "--port", "65535", "--devices", "2"}, false, 0},
        {{"--key-file", "k", "--accounts", "a", "--journal"}, false, 0},
    };
    for (const auto& c : cases) {
        // ParseArgs expects a full argv, so a program name goes in front as argv[0].
        std::vector<const char*> argv = {"orv_devsim"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CDevsimConfig config;
        // The argument count printed on failure narrows down which case broke.
        EXPECT_EQ(config.ParseArgs(static_cast<int>(argv.size()), argv.data()), c.ok) << c.args.size();
        if (c.ok) {
            // A port of 0 is expected whenever the case gives no --port.
            EXPECT_EQ(config.Port(), c.port);
            EXPECT_EQ(config.AnswerChannelZero(), c.channelZero);
            EXPECT_EQ(config.FirstKeyFrameDelayMs(), c.keyFrameDelayMs);
        } else {
            EXPECT_FALSE(config.Error().empty());
        }
    }
}

// A control line is an optional device number (1 when absent, 0 rejected), then an action and its
// words. Extra spaces around and between words are ignored, and empty or '#' lines yield Nothing.
// Describe prints event names as numbers, "on" as value 1, a space in a name as \x20 and each
// non-ASCII byte of the converted name as \xHH. Cases that are not commands put Action::Event in
// as filler because their fields go unchecked.
TEST(DevsimAppConfig, ControlLines) {
    using Action = CDevsimControl::Action;
    using Parsed = CDevsimControl::Parsed;
    struct Case {
        const char* line;
        Parsed parsed;
        int device;
        Action action;
        std::string described;  // Describe() of the command
    } cases[] = {
        {"arm on", Parsed::Command, 1, Action::Arm, "arm on"},
        {"  2   alarm off ", Parsed::Command, 2, Action::Alarm, "alarm off"},
        {"event motion 3 on", Parsed::Command, 1, Action::Event, "event 84 channel 3 value 1"},
        {"3 event 200 0", Parsed::Command, 3, Action::Event, "event 200 channel 0"},
        {"event gpio 1 7", Parsed::Command, 1, Action::Event, "event 83 channel 1 value 7"},
        {"rename Front Door", Parsed::Command, 1, Action::Rename, "rename Front\\x20Door"},
        {"rename \xE5\x89\x8D\xE9\x97\xA8", Parsed::Command, 1, Action::Rename, "rename \\xC7\\xB0\\xC3\\xC5"},
        {"rename-channel 31 Gate 2", Parsed::Command, 1, Action::RenameChannel, "rename-channel 31 Gate\\x202"},
        {"kick guard", Parsed::Command, 1, Action::Kick, "kick guard"},
        {"", Parsed::Nothing, 0, Action::Event, ""},
        {"  # a comment", Parsed::Nothing, 0, Action::Event, ""},
        {"arm", Parsed::Error, 0, Action::Event, ""},
        {"arm yes", Parsed::Error, 0, Action::Event, ""},
        {"arm on now", Parsed::Error, 0, Action::Event, ""},
        {"0 arm on", Parsed::Error, 0, Action::Event, ""},
        {"event 0 1", Parsed::Error, 0, Action::Event, ""},
        {"event walk 1", Parsed::Error, 0, Action::Event, ""},
        {"event motion 256", Parsed::Error, 0, Action::Event, ""},
        {"event motion 1 maybe", Parsed::Error, 0, Action::Event, ""},
        {"rename", Parsed::Error, 0, Action::Event, ""},
        {"rename \xF0\x9F\x98\x80", Parsed::Error, 0, Action::Event, ""},  // not in GBK
        {"rename-channel x Gate", Parsed::Error, 0, Action::Event, ""},
        {"kick", Parsed::Error, 0, Action::Event, ""},
        {"reboot", Parsed::Error, 0, Action::Event, ""},
    };
    for (const auto& c : cases) {
        CDevsimControl::Command command;
        std::string error;
        EXPECT_EQ(CDevsimControl::Parse(c.line, &command, &error), c.parsed) << c.line;
        if (c.parsed == Parsed::Error) {
            EXPECT_FALSE(error.empty()) << c.line;
        }
        // The command's fields mean something only after Parsed::Command, so the other outcomes
        // stop here.
        if (c.parsed != Parsed::Command) continue;
        EXPECT_EQ(command.iDevice, c.device) << c.line;
        EXPECT_EQ(command.eAction, c.action) << c.line;
        EXPECT_EQ(CDevsimControl::Describe(command), c.described) << c.line;
    }
}

// FirstOutsideInterfaceUp returns the first interface, in list order, that has IFF_UP and is not
// loopback, or "" when there is none. A loopback that is down does not matter. dummy0 with IFF_UP
// alone wins over wlan0 only because it comes first.
TEST(DevsimAppConfig, DiscoveryOnlyWhereLoopbackAloneIsUp) {
    struct Case {
        std::vector<NetInterface> interfaces;
        std::string outside;
    } cases[] = {
        {{{"lo", IFF_UP | IFF_LOOPBACK}}, ""},
        {{{"lo", IFF_UP | IFF_LOOPBACK}, {"eth0", 0}}, ""},
        {{{"lo", IFF_UP | IFF_LOOPBACK}, {"eth0", IFF_UP | IFF_RUNNING}}, "eth0"},
        {{{"lo", IFF_LOOPBACK}, {"dummy0", IFF_UP}, {"wlan0", IFF_UP}}, "dummy0"},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstOutsideInterfaceUp(c.interfaces), c.outside);
    auto here = ListNetInterfaces();
    // The real interface list varies by host, so only the presence of "lo" is checked.
    EXPECT_TRUE(std::any_of(here.begin(), here.end(), [](const NetInterface& i) { return i.strName == "lo"; }));
}

// status stays -1 when the pipes could not be made or the program did not exit normally.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until end of file or a read error, then closes fd. It returns only once every write end of
// the pipe is closed.
std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof(buf))) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs the program to its end with the given arguments.
RunResult RunProgram(std::vector<const char*> args) {
    // One pipe for standard output and one for standard error, so each stream can be checked on
    // its own.
    int out[2], err[2];
    RunResult result;
    if (pipe(out) != 0 || pipe(err) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        // The child sends descriptors 1 and 2 into the pipes and closes all four originals.
        // Otherwise a stray write end would keep the parent's reads from ever reaching end of
        // file.
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        // execv needs argv[0] first and a null pointer at the end of the array.
        args.insert(args.begin(), "orv_devsim");
        args.push_back(nullptr);
        execv(DEVSIM_APP_PATH, const_cast<char* const*>(args.data()));
        // Reached only if execv fails. _exit leaves the forked copy of the test process without
        // running its exit handlers.
        _exit(127);
    }
    // The parent must drop its write ends, or ReadAll would wait forever for end of file.
    close(out[1]);
    close(err[1]);
    result.out = ReadAll(out[0]);  // small outputs: the pipes never fill
    result.err = ReadAll(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The program's exit code, or -1 when a signal ended it.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// --help exits 0, prints usage at the very start of standard output, and writes nothing to
// standard error. Each wrong call (an unknown option, no --accounts, a non-numeric port) exits 2
// with usage on standard error and nothing on standard output.
TEST(DevsimApp, HelpOnStandardOutputAndWrongArgumentsExitTwo) {
    RunResult help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.find("usage: orv_devsim"), 0u);
    EXPECT_NE(help.out.find("name:password:level"), std::string::npos);
    EXPECT_NE(help.out.find("Example:"), std::string::npos);
    EXPECT_TRUE(help.err.empty());
    for (auto args : {std::vector<const char*>{"--bogus"}, std::vector<const char*>{"--key-file", "k"},
                      std::vector<const char*>{"--key-file", "k", "--accounts", "a", "--port", "x"}}) {
        RunResult wrong = RunProgram(args);
        // args[0] is enough to tell the three wrong calls apart in a failure message.
        EXPECT_EQ(wrong.status, 2) << args[0];
        EXPECT_TRUE(wrong.out.empty());
        EXPECT_NE(wrong.err.find("usage: orv_devsim"), std::string::npos) << wrong.err;
    }
    // The error text names the unknown option it saw.
    EXPECT_NE(RunProgram({"--bogus"}).err.find("unknown option --bogus"), std::string::npos);
}

TEST(DevsimApp, ServesUntilTerminated) {
    char dir[] = "/tmp/devsim-app-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string keyPath = std::string(dir) + "/device.key", accPath = std::string(dir) + "/accounts";
    // The key file is limited to its owner (mode 0600) before the program is started.
    std::ofstream(keyPath) << "1111222233334444\n";
    chmod(keyPath.c_str(), 0600);
    std::ofstream(accPath) << "boss:secret:0\n";

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(DEVSIM_APP_PATH, "orv_devsim", "--key-file", keyPath.c_str(), "--accounts", accPath.c_str(), "--channels",
              "8", nullptr);
        _exit(127);
    }
    close(out[1]);
    FILE* text = fdopen(out[0], "r");
    char line[128] = {};
    // No --port is given, so the first line the program writes is the only way to learn the port
    // it listens on.
    ASSERT_NE(fgets(line, sizeof(line), text), nullptr);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line, "orv_devsim listening on 127.0.0.1:%u", &port), 1) << line;

    {
        // The clients live in this block, so their connections are closed before waitpid and the
        // files are removed only after.
        CSimTestClient client("1111222233334444", static_cast<uint16_t>(port));
        ASSERT_TRUE(client.Request(devsim::CMD_LOGIN, "boss", "secret"));
        auto answer = client.Recv(2000);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->dwResult, 0u);
        CSimTestClient admin("1111222233334444", static_cast<uint16_t>(port));
        ASSERT_TRUE(admin.Request(devsim::CMD_LOGIN, "admin", "admin123"));
        answer = admin.Recv(2000);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->dwResult, devsim::RES_NO_USER) << "the account file replaces the built-in accounts";

        // It streams, on the channels it was given.
        CSimTestClient live("1111222233334444", static_cast<uint16_t>(port));
        // The last argument is the channel. Channel 7 is the highest of the eight channels, 0 to
        // 7, set by --channels 8.
        ASSERT_TRUE(live.Request(devsim::CMD_REALPLAY_START, "boss", "secret", {2, 1, 0, 0, 0, 0, 5, 0, 0, 0, 1}, 7));
        answer = live.Recv(2000);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->dwResult, 0u);
        auto frame = live.RecvFrame(5000);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->head.byFrameType, devsim::FRAME_I);
        EXPECT_EQ(frame->head.byChannel, 7);
        EXPECT_EQ(frame->head.wWidth, 352);

        // SIGTERM is sent while connections are still open. The login connection must close within
        // 2 s, and the program must then exit normally with status 0.
        kill(pid, SIGTERM);
        EXPECT_TRUE(client.WaitClosed(2000));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // fclose also closes out[0], which fdopen took over.
    fclose(text);
    unlink(keyPath.c_str());
    unlink(accPath.c_str());
    rmdir(dir);
}

// Nothing a client sends or does ends the program: twenty streams, the
// session's own connections and clients that announce more than they send
// (a frame of 4 GiB, a message whose data length says 32767 with 10 bytes
// behind it, half a frame) all end at once with resets, and the next login
// and stream are served as before.
TEST(DevsimApp, OutlivesEveryConnectionEndingAtOnce) {
    const std::string key = "5555666677778888";
    char dir[] = "/tmp/devsim-app-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string keyPath = std::string(dir) + "/device.key", accPath = std::string(dir) + "/accounts";
    std::ofstream(keyPath) << key << "\n";
    chmod(keyPath.c_str(), 0600);
    std::ofstream(accPath) << "admin:admin123:0\n";
    // ReadLine below waits up to 10 s for the line that announces the port.
    CDevsimProcess app;
    ASSERT_TRUE(app.Start(DEVSIM_APP_PATH, {"--key-file", keyPath, "--accounts", accPath, "--channels", "16"}));
    auto line = app.ReadLine(10000);
    ASSERT_TRUE(line);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "orv_devsim listening on 127.0.0.1:%u", &port), 1) << *line;

    // Each call opens its own connection, sends one request as admin and expects result 0. EXPECT
    // is used rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void, and this lambda returns the client.
    auto open = [&](uint16_t cmd, const std::vector<uint8_t>& data = {}, uint8_t channel = 0) {
        auto client = std::make_unique<CSimTestClient>(key, static_cast<uint16_t>(port));
        EXPECT_TRUE(client->Request(cmd, "admin", "admin123", data, channel));
        auto answer = client->Recv(10000);
        EXPECT_TRUE(answer && answer->dwResult == 0) << std::hex << cmd;
        return client;
    };
    // Starts a stream and waits for its first frame. Going by the parameter names, the stream
    // number is byte 0 of the request data and the socket number is byte 6.
    auto live = [&](uint8_t channel, uint8_t stream, uint8_t socket) {
        auto client = open(devsim::CMD_REALPLAY_START, {stream, 1, 0, 0, 0, 0, socket, 0, 0, 0, 1}, channel);
        EXPECT_TRUE(client->RecvFrame(10000)) << int(channel);
        return client;
    };
    std::vector<std::unique_ptr<CSimTestClient>> clients;
    clients.push_back(open(devsim::CMD_LOGIN));
    clients.push_back(open(devsim::CMD_MSG_CHANNEL));
    // Twenty streams. i = 0..15 take channels 0 to 15 on stream 1, and i = 16..19 take channels 0
    // to 3 again on stream 2, each with socket i + 1. For example, i = 17 gives channel 1, stream
    // 2, socket 18.
    for (uint8_t i = 0; i < 20; ++i) clients.push_back(live(i % 16, i < 16 ? 1 : 2, static_cast<uint8_t>(i + 1)));

    const devsim::CSimCrypt crypt(key);
    devsim::SimMessage login;
    login.SetCmd(devsim::CMD_LOGIN);
    login.strUserName = "admin";
    login.strPassword = "admin123";
    // A copy of the login with ten data bytes. It is encoded below with a declared data length of
    // 32767, so the header promises far more than follows.
    devsim::SimMessage overlong = login;
    overlong.data.assign(10, 0x5A);
    const auto whole = crypt.EncodeFrame(devsim::CSimMessageCodec::Encode(login), devsim::FrameFault::None);
    // The half frame is the first size/2 bytes of a whole encoded login frame, rounded down when
    // the size is odd.
    const std::vector<std::vector<uint8_t>> broken = {
        {0x49, 0x54, 0xF0, 0xFF, 0xFF, 0xFF},
        crypt.EncodeFrame(devsim::CSimMessageCodec::Encode(overlong, int16_t{32767}), devsim::FrameFault::None),
        std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)),
    };
    // Each raw sender gets a fresh connection and waits for no answer, so the server is left
    // partway through reading.
    for (const auto& bytes : broken) {
        clients.push_back(std::make_unique<CSimTestClient>(key, static_cast<uint16_t>(port)));
        EXPECT_TRUE(clients.back()->SendRaw(bytes));
    }
    // All 25 connections (2 plain, 20 streams, 3 raw) are aborted in one loop with no pause
    // between them.
    for (auto& client : clients) client->Abort();

    // Socket 99 was not used by any earlier stream, and this request must be served like the first
    // ones.
    auto again = live(5, 1, 99);
    auto frame = again->RecvFrame(10000);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->head.byChannel, 5);
    // After all of this, the program must still end with status 0.
    EXPECT_EQ(app.Terminate(), 0);
    unlink(keyPath.c_str());
    unlink(accPath.c_str());
    rmdir(dir);
}

}  // namespace
