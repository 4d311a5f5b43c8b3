// The whole program against its yardstick: ORVClient itself under Xvfb
// (screen 0, 1920x1080) against orv_devsim --channels 16, walked as a user
// walks it (xdotool), in the two views a user sees:
//
// - the sub-stream view: log in and open all sixteen panes, which show the
//   sub streams (352x288, 25 pictures a second, with the device's sound) in
//   the panes of the first window (196x119);
// - the main-stream view: then switch each pane to the main stream (704x576)
//   and go to full screen, where the controls hide and the panes are
//   478x268.
//
// Beside it, on screen 1 of the same Xvfb and at the same time, this
// process decodes and shows the same sixteen streams without the network
// library (the yardstick): each channel's clip as the simulator encodes it,
// decoded on a thread per pane and shown through the player in sixteen
// panes of the same size, laid out as the client lays them out. The
// yardstick takes its streams in turn from two places, a stretch each:
//
// - from memory, paced by a clock at 25 pictures a second;
// - from a socket: a plain sender (this program with --send, a process of
//   its own as the device is) sends each channel's stream as the device
//   does, pictures and sound at 25 a second, and the thread of each pane
//   reads it by the frames' lengths alone, passes the sound over, and
//   decodes and shows the pictures. What the client costs beyond this one
//   is what the library and the client add to receiving, decoding and
//   showing; beyond the first, the network's own cost too.
//
// Each view is measured side by side over the same stretches of time, so
// that both see the same machine:
//
// - CPU ms per shown picture of ORVClient (utime + stime of
//   /proc/PID/stat, every thread) and of this process's decoding and
//   showing (the same, of this process), and their ratio (target: at most
//   1.1 against the yardstick from a socket);
// - pictures shown per second and pictures missing from 25 a second per
//   pane (up to one per pane is the edge of the stretch), counted on both
//   sides when a display hands a picture back (it does once the next one has
//   replaced it): in ORVClient by a probe preloaded into it, which wraps the
//   decoder and player exports that the network library calls;
// - wake-ups per shown picture on both sides: the voluntary context
//   switches of all threads of the process (how often a thread went to
//   sleep and was woken), which a busy machine changes little;
// - the client's sound blocks decoded per second (the device sends sound;
//   with no sound card here there is no output to play it, and it should
//   not be decoded: 0) and the load average.
//
//   scripts/netns build/rel/bin/bench_client [seconds per stretch, default 20]
//       [stretches beside each yardstick, default 3] [--keep DIR]
//
// With --memory it measures instead what the panes leave behind: after the
// login, the client's resident memory (VmRSS) with no pane open, then for
// each cycle sixteen panes opened (open all) until every one shows its
// picture, played a few seconds, closed (close all) until the device has
// stopped every stream, and the resident memory some seconds later, beside
// the malloc heaps the client holds (64 MiB-aligned anonymous mappings: the
// arenas of its threads). Target: after each closing, within 20 % of the
// figure before the first opening.
//
//   scripts/netns build/rel/bin/bench_client --memory [cycles, default 20] [--keep DIR]
//
// Only inside scripts/netns: the client searches for devices by multicast.
// Needs Xvfb, xdotool and ImageMagick's import (scripts/setup installs
// them); a Release build without sanitizers. --keep DIR keeps the client's
// state, the logs and the screenshots (shots/) in DIR.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CDeviceRecordCodec.h"
#include "CDeviceSimulator.h"
#include "CPacedSender.h"
#include "CSimClipCache.h"
#include "CSocketFeeds.h"
#include "FrameStream.h"
#include "ORV_Decoder_SDK.h"
#include "ORV_Player_SDK.h"
#include "ProbeCounters.h"
#include "ProcessStat.h"
#include "SimFrameHead.h"

namespace {

using namespace std::chrono;

// The device table names the device's port: a fixed one, below the
// kernel's ephemeral range, in a network namespace of this run's own.
constexpr uint16_t kDevicePort = 29380;
constexpr int kPanes = 16;
constexpr int kRate = 25;
constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;
constexpr int kWarmUpMs = 3000;

// A 4x4 grid of panes as the client lays it out: in a container of
// width x height, cells of a quarter of each (the last column and row take
// what the division leaves), each pane one pixel inside its cell, where the
// container draws the pane's frame.
struct Grid {
    int x, y;  // the container's top-left on its screen
    int width, height;

    QRect Pane(int i) const {
        const int w = width / 4;
        const int h = height / 4;
        const int col = i % 4;
        const int row = i / 4;
        const int right = col == 3 ? width : (col + 1) * w;
        const int bottom = row == 3 ? height : (row + 1) * h;
        return QRect(x + col * w + 1, y + row * h + 1, right - col * w - 2, bottom - row * h - 2);
    }
};

// The live grid in full screen once the controls have hidden: the screen.
constexpr Grid kFullScreenGrid{0, 0, kScreenW, kScreenH};
// The live grid of the client's first window (1024x768 at the screen's
// origin), as "open all" shows it; read off a screenshot.
constexpr Grid kFirstWindowGrid{220, 112, 793, 486};

// Places in the client's main window (1024x768 at the screen's origin: no
// window manager moves it), read off screenshots of the live view.
struct Point {
    int x, y;
};
constexpr Point kDeviceRow{60, 120};    // the device in the tree
constexpr Point kOpenAll{302, 625};     // the live bar's open-all button
constexpr Point kFullScreen{991, 94};   // the live bar's full-screen button
constexpr Point kGridOrigin{221, 113};  // the 4x4 grid of live panes
constexpr Point kGridCell{198, 121};

// Ends the run: main reports it once everything started is ended.
[[noreturn]] void Die(const std::string& why) { throw std::runtime_error(why); }

std::string RandomText(size_t n, const std::string& alphabet) {
    std::random_device random;
    std::string text;
    for (size_t i = 0; i < n; ++i) text += alphabet[random() % alphabet.size()];
    return text;
}

// Written readable by its owner only from the start: the key and the
// accounts are secrets.
void WriteFile(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        if (fd >= 0) close(fd);
        Die("cannot write " + path);
    }
    close(fd);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// utime + stime of a process, every thread of it, in seconds.
double ProcessCpuSeconds(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long ticks = 0;
    // Fields 3.. follow the name; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stoull(field);
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Voluntary context switches of every thread of a process, those of threads
// that ended meanwhile aside: how often its threads went to sleep and were
// woken.
uint64_t ProcessWakes(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    uint64_t wakes = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string status = ReadText(task.path().string() + "/status");
        const size_t at = status.find("\nvoluntary_ctxt_switches:");
        if (at != std::string::npos) wakes += std::strtoull(status.c_str() + at + 26, nullptr, 10);
    }
    return wakes;
}

// True inside a network namespace whose only interface is loopback.
bool OnlyLoopback() {
    std::vector<std::string> names;
    if (DIR* dir = opendir("/sys/class/net")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        closedir(dir);
    }
    return names == std::vector<std::string>{"lo"};
}

// Serves the GUI thread's events for a while, sleeping in the event loop as
// the client's GUI thread does.
void Serve(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---------------------------------------------------------------- processes

// The program's path: as given when it names a folder, else the first of
// PATH's folders that has it.
std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(path, folder, ':'))
        if (access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
    Die(name + " is missing (scripts/setup installs it)");
}

// A program started by this one, its output in a log file (its standard
// output in a file of its own when one is named); ended (TERM, then KILL)
// by Stop or the destructor. Everything the child needs is made before the
// fork: other threads of this process may hold the allocator's lock
// meanwhile.
class CChild {
public:
    CChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
           const std::string& outPath = {}) {
        const std::string program = FindProgram(argv[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
        envp.push_back(nullptr);
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int out = outPath.empty() ? err : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out, 1);
            dup2(err, 2);
            execve(program.c_str(), args.data(), envp.data());
            _exit(127);
        }
        if (out != err) close(out);
        close(err);
        if (m_pid < 0) Die("cannot start " + argv[0]);
    }
    ~CChild() { Stop(); }
    CChild(const CChild&) = delete;
    CChild& operator=(const CChild&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Alive() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
    void Stop(int signal = SIGTERM) {
        if (m_pid <= 0) return;
        kill(m_pid, signal);
        for (int i = 0; i < 50 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// A shell command's standard output, without its last line end.
std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), p) != nullptr) out += buffer;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

bool WaitUntil(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

// ---------------------------------------------------------------- the scene

// The state folder: the client's configuration (XDG_CONFIG_HOME), the
// device's key and accounts, logs and screenshots; a temporary one is
// removed at the end.
class CStateDir {
public:
    explicit CStateDir(const std::string& keep) : m_bKeep(!keep.empty()) {
        if (m_bKeep) {
            m_path = std::filesystem::absolute(keep).string();
            std::filesystem::create_directories(m_path);
        } else {
            char pattern[] = "/tmp/bench_client.XXXXXX";
            if (mkdtemp(pattern) == nullptr) Die("no temporary folder");
            m_path = pattern;
        }
        for (const char* sub : {"config/ORVClient", "files", "run", "shots"})
            std::filesystem::create_directories(Path(sub));
        for (const char* sub : {"config", "config/ORVClient", "run"}) chmod(Path(sub).c_str(), 0700);
    }
    ~CStateDir() {
        if (!m_bKeep) std::filesystem::remove_all(m_path);
    }
    CStateDir(const CStateDir&) = delete;
    CStateDir& operator=(const CStateDir&) = delete;
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    bool m_bKeep;
    std::string m_path;
};

// The client's first state: the device table with the simulator in slot 0,
// and settings that keep its files in the state folder.
void WriteClientState(const CStateDir& state) {
    const std::string files = state.Path("files/");
    WriteFile(state.Path("config/ORVClient/ORVClient.ini"),
              "[ORVConfig]\nRecordFilesDir=" + files + "\nBMPCaptureFilesDir=" + files +
                  "\nPlaybackPicFilesDir=" + files + "\nDownloadFilesDir=" + files + "\n");
    std::vector<uint8_t> table;
    for (int slot = 0; slot < kDeviceCount; ++slot) {
        DeviceRecord record;
        if (slot == 0) {
            std::snprintf(record.szDevName, sizeof(record.szDevName), "SimRecorder-1");
            std::snprintf(record.szIP, sizeof(record.szIP), "127.0.0.1");
            std::snprintf(record.szUserName, sizeof(record.szUserName), "admin");
            record.wPort = kDevicePort;
        }
        CDeviceRecordCodec::Encode(record, table);
    }
    WriteFile(state.Path("config/ORVClient/ORVClient.dat"), std::string(table.begin(), table.end()));
}

// Starts a program that writes a number on the first line of its standard
// output once it is ready (Xvfb its display, the yardstick's sender its
// port) and waits up to 30 s for it: the number. Its standard output and
// its log are NAME.out and NAME.log in the state folder.
int StartReporting(std::unique_ptr<CChild>& child, const std::vector<std::string>& argv, const CStateDir& state,
                   const std::string& name, const std::string& what) {
    const std::string out = state.Path(name + ".out");
    child = std::make_unique<CChild>(argv, std::vector<std::string>{}, state.Path(name + ".log"), out);
    std::string number;
    const bool started = WaitUntil([&] {
        number = ReadText(out);
        return number.find('\n') != std::string::npos || !child->Alive();
    }, 30);
    if (!started || number.find('\n') == std::string::npos)
        Die(what + " did not start (see " + state.Path(name + ".log") + ")");
    return std::atoi(number.c_str());
}

// Xvfb with two screens of 1920x1080: the client on 0, the yardstick on 1.
// It picks a free display and writes its number to its standard output.
class CXvfb {
public:
    explicit CXvfb(const CStateDir& state) {
        const std::string size = std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24";
        const int number = StartReporting(m_server,
                                          {"Xvfb", "-displayfd", "1", "-screen", "0", size, "-screen", "1", size,
                                           "-nolisten", "tcp", "-br", "-noreset"},
                                          state, "xvfb", "Xvfb");
        m_display = ":" + std::to_string(number);
    }
    std::string Screen(int screen) const { return m_display + "." + std::to_string(screen); }

private:
    std::unique_ptr<CChild> m_server;
    std::string m_display;
};

// ORVClient with the probe preloaded, and the device it watches.
class CClientRun {
public:
    CClientRun(const CStateDir& state, const std::string& bin, const std::string& lib, const std::string& display)
        : m_state(state), m_display(display) {
        const std::string key = state.Path("config/ORVClient/device.key");
        WriteFile(key, RandomText(16, "0123456789") + "\n");
        m_password = RandomText(10, "abcdefghijkmnpqrstuvwxyz23456789");
        WriteFile(state.Path("accounts"), "admin:" + m_password + ":0:bench\n");
        WriteClientState(state);
        MapCounters();
        m_device = std::make_unique<CChild>(
            std::vector<std::string>{bin + "/orv_devsim", "--key-file", key, "--accounts", state.Path("accounts"),
                                     "--port", std::to_string(kDevicePort), "--channels", std::to_string(kPanes),
                                     "--journal", state.Path("journal.log")},
            std::vector<std::string>{}, state.Path("devsim.log"));
        if (!WaitUntil([&] { return ReadText(state.Path("devsim.log")).find("listening") != std::string::npos; }, 30))
            Die("orv_devsim did not start (see " + state.Path("devsim.log") + ")");
        // Boxes are logged, not shown (the client says at its start that
        // there is no sound card here): the walk meets no modal box.
        m_client = std::make_unique<CChild>(
            std::vector<std::string>{bin + "/ORVClient"},
            std::vector<std::string>{"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                     "XDG_CONFIG_HOME=" + state.Path("config"), "XDG_RUNTIME_DIR=" + state.Path("run"),
                                     "ORV_TEST_MSGBOX=log", "ORV_BENCH_PROBE=" + state.Path("probe"),
                                     "LD_PRELOAD=" + lib + "/libbench_client_probe.so"},
            state.Path("client.log"));
    }
    ~CClientRun() {
        // Killed: its end is not what is measured, and it keeps nothing.
        if (m_client) m_client->Stop(SIGKILL);
        m_device.reset();
        if (m_counters != nullptr) munmap(m_counters, sizeof(ProbeCounters));
    }
    CClientRun(const CClientRun&) = delete;
    CClientRun& operator=(const CClientRun&) = delete;

    pid_t Pid() const { return m_client->Pid(); }
    const ProbeCounters& Counters() const { return *m_counters; }

    // The main window shows, the device of the table is logged in.
    std::string LogIn() {
        const std::string main = WaitWindow("^ORVClient$", 60);
        if (main.empty()) Die("no main window (see " + m_state.Path("client.log") + ")");
        std::this_thread::sleep_for(1s);
        ClickAt(main, kDeviceRow, 1, 2);
        const std::string login = WaitWindow("^(Device Login|设备登录)$", 30);
        if (login.empty()) Die("no login dialog");
        std::this_thread::sleep_for(500ms);
        Xdo("windowfocus --sync " + login);
        Xdo("type --delay 40 " + m_password);
        Xdo("key Return");
        if (!WaitUntil([&] { return JournalHas("channel-name-get"); }, 30)) Die("no login in the device's journal");
        std::this_thread::sleep_for(2s);
        return main;
    }

    // Open all, until every pane has shown pictures for about a second.
    void OpenAll(const std::string& main) {
        const uint64_t shown = m_counters->shown.load();
        ClickAt(main, kOpenAll);
        if (!WaitUntil([&] { return m_counters->shown.load() >= shown + kPanes * kRate; }, 60)) {
            Shot("open-all");
            Die("the panes show no pictures (see " + m_state.Path("shots/open-all.png") + ")");
        }
    }

    // Close all (the same button), until the device has stopped `streams`
    // streams in all since the start.
    void CloseAll(const std::string& main, size_t streams) {
        ClickAt(main, kOpenAll);
        if (!WaitUntil([&] { return JournalCount("live-stop") >= streams; }, 60)) Die("the panes did not close");
    }

    // What a user does first: log in and open all panes, which show the sub
    // streams in the first window.
    void WalkToTheSubStreams() {
        const std::string main = LogIn();
        OpenAll(main);
        std::this_thread::sleep_for(3s);
        Shot("sub-streams");
        if (!AllOfOneStream(false))
            Die("not every pane shows the sub stream (see " + m_state.Path("shots/sub-streams.png") + ")");
        if (!GridInShot("sub-streams", kFirstWindowGrid))
            Die("the panes are not where the first window has them (see " + m_state.Path("shots/sub-streams.png") + ")");
    }

    // Then: switch each pane to the main stream, full screen, and let go of
    // the mouse until the controls hide.
    void WalkToTheMainStreams() {
        const std::string main = WaitWindow("^ORVClient$", 10);
        if (main.empty()) Die("no main window (see " + m_state.Path("client.log") + ")");
        for (int pane = 0; pane < kPanes; ++pane) SwitchToMainStream(main, pane);
        std::this_thread::sleep_for(3s);
        Shot("main-streams");
        if (!AllOfOneStream(true))
            Die("not every pane shows the main stream (see " + m_state.Path("shots/main-streams.png") + ")");
        ClickAt(main, kFullScreen);
        // The pointer rests inside a pane: the controls hide a few seconds
        // after its last move.
        std::this_thread::sleep_for(1s);
        Xdo("mousemove " + std::to_string(kScreenW / 2) + " " + std::to_string(kScreenH / 2));
        std::this_thread::sleep_for(6s);
        Shot("full-screen");
        if (!GridInShot("full-screen", kFullScreenGrid))
            Die("the panes are not in full screen (see " + m_state.Path("shots/full-screen.png") + ")");
    }

    void Shot(const std::string& name) const {
        Run("import -display '" + m_display + "' -window root '" + m_state.Path("shots/" + name + ".png") +
            "' 2>/dev/null");
    }

private:
    void MapCounters() {
        WriteFile(m_state.Path("probe"), std::string(sizeof(ProbeCounters), '\0'));
        const int fd = open(m_state.Path("probe").c_str(), O_RDWR | O_CLOEXEC);
        void* map = fd < 0 ? MAP_FAILED : mmap(nullptr, sizeof(ProbeCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (fd >= 0) close(fd);
        if (map == MAP_FAILED) Die("cannot map the probe's counters");
        m_counters = static_cast<ProbeCounters*>(map);
    }

    std::string Xdo(const std::string& args) const {
        return Run("DISPLAY='" + m_display + "' xdotool " + args + " 2>/dev/null");
    }
    std::string WaitWindow(const std::string& name, int seconds) const {
        std::string id;
        WaitUntil([&] {
            id = Xdo("search --onlyvisible --name '" + name + "' | head -n1");
            return !id.empty() || !m_client->Alive();
        }, seconds);
        return id;
    }
    void ClickAt(const std::string& window, Point p, int button = 1, int repeat = 1) const {
        Xdo("mousemove --window " + window + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " click --repeat " +
            std::to_string(repeat) + " --delay 120 " + std::to_string(button));
    }
    bool JournalHas(const std::string& text) const { return JournalCount(text) > 0; }
    size_t JournalCount(const std::string& text) const {
        const std::string journal = ReadText(m_state.Path("journal.log"));
        size_t n = 0;
        for (size_t at = journal.find(text); at != std::string::npos; at = journal.find(text, at + text.size())) ++n;
        return n;
    }

    // The pane's context menu; its last item switches the stream.
    void SwitchToMainStream(const std::string& main, int pane) const {
        const Point centre{kGridOrigin.x + (pane % 4) * kGridCell.x + kGridCell.x / 2,
                           kGridOrigin.y + (pane / 4) * kGridCell.y + kGridCell.y / 2};
        ClickAt(main, centre, 3);
        std::this_thread::sleep_for(700ms);
        Xdo("key Up Return");
        std::this_thread::sleep_for(1s);
    }

    // Over two seconds, only pictures of the one stream (main or sub) were
    // shown, about 25 a second in every pane.
    bool AllOfOneStream(bool mainStream) const {
        const uint64_t shown = m_counters->shown.load();
        const uint64_t main = m_counters->shownMain.load();
        std::this_thread::sleep_for(2s);
        const uint64_t all = m_counters->shown.load() - shown;
        const uint64_t mainShown = m_counters->shownMain.load() - main;
        return mainShown == (mainStream ? all : 0) && all >= 2 * kPanes * kRate * 3 / 4;
    }

    // Each pane's frame (the selection's colour or the others') runs on
    // both sides of it, and the pane's own edge is not a frame.
    bool GridInShot(const std::string& name, const Grid& grid) const {
        const QImage shot(QString::fromStdString(m_state.Path("shots/" + name + ".png")));
        if (shot.size() != QSize(kScreenW, kScreenH)) return false;
        const auto frame = [&](int x, int y) {
            const QRgb c = shot.pixel(x, y) & 0xFFFFFF;
            return c == 0x323232 || c == 0x0094FF;
        };
        for (int i = 0; i < kPanes; ++i) {
            const QRect pane = grid.Pane(i);
            const int y = pane.center().y();
            if (!frame(pane.left() - 1, y) || !frame(pane.right() + 1, y) || frame(pane.left(), y)) return false;
        }
        return true;
    }

    const CStateDir& m_state;
    std::string m_display;
    std::string m_password;
    ProbeCounters* m_counters = nullptr;
    std::unique_ptr<CChild> m_device;
    std::unique_ptr<CChild> m_client;
};

// ---------------------------------------------------------------- the yardstick

// One channel's stream as the device sends it: each picture of the
// simulator's loop (a key frame, then P frames) with its head, and after
// each the sound frame the device sends with it.
using Clip = FrameStream;

Clip MakeClip(uint8_t channel, bool mainStream) {
    const auto video = devsim::CDeviceSimulator::DefaultChannelVideo(channel);
    const auto media = devsim::CSimClipCache::Get(mainStream ? video.main : video.sub);
    if (!media || media->video.empty()) Die("the simulator's clip of channel " + std::to_string(channel + 1) + " failed");
    Clip clip;
    const auto add = [&](uint8_t type, const std::vector<uint8_t>& payload) {
        devsim::SimFrameHead head = devsim::SimFrameHead::OfClip(*media, type, channel, video.bAudio);
        head.dwPayloadLen = static_cast<uint32_t>(payload.size());
        const auto bytes = head.Encode();
        std::vector<uint8_t> frame(bytes.begin(), bytes.end());
        frame.insert(frame.end(), payload.begin(), payload.end());
        clip.push_back(std::move(frame));
    };
    for (size_t i = 0; i < media->video.size(); ++i) {
        add(i == 0 ? devsim::FRAME_I : devsim::FRAME_P, media->video[i]);
        if (video.bAudio) add(devsim::FRAME_AUDIO, media->audio);
    }
    return clip;
}

std::atomic<uint64_t> g_yardstickShown{0};

void ReleaseShown(ORV_Decoder_YUVFrame_t* picture, void*) {
    if (picture != nullptr && picture->pY != nullptr) ++g_yardstickShown;
    ORV_Decoder_ReleaseYUVFrame(picture);
}

// Where the yardstick's streams come from: decoded straight from memory,
// paced by a clock, or read from a socket as a plain sender (bench_client
// --send, a process of its own as the device is) sends them, paced by the
// sender.
struct Source {
    uint16_t port = 0;  // 0: memory
    const char* Name() const { return port == 0 ? "memory" : "socket"; }
};

// Decoding and showing without the network library: a window of sixteen
// panes where the client has its grid, each fed by a thread of its own.
class CYardstick {
public:
    CYardstick(const std::vector<Clip>& clips, size_t firstStream, const Grid& grid, Source source)
        : m_clips(clips) {
        ORV_Decoder_InitProtocol();
        ORV_Player_InitProtocol();
        ORV_Player_RigisterReleaseYUVFun(&ReleaseShown, nullptr);
        m_window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        m_window->setGeometry(grid.x, grid.y, grid.width, grid.height);
        QPalette palette = m_window->palette();
        palette.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));  // the client's frames
        m_window->setPalette(palette);
        m_window->setAutoFillBackground(true);
        ORV_Player_DebugConf_t conf{};
        ORV_Player_GetDebugConf(0, &conf);
        // As the client's live panes: letterboxed, and paced by a clock that
        // follows the stream.
        conf.bKeepAspect = 1;
        conf.bSync = 2;
        for (int i = 0; i < kPanes; ++i) {
            auto* pane = new QWidget(m_window.get());  // owned by the window
            pane->setGeometry(grid.Pane(i).translated(-grid.x, -grid.y));
            m_panes.push_back(pane);
        }
        m_window->show();
        for (QWidget* pane : m_panes) {
            const ORV_Player_VideoHandle_t display = ORV_Player_CreateVideoDisplay(pane);
            if (display == 0) Die("no display for the yardstick's pane");
            ORV_Player_SetDebugConf(display, &conf);
            m_displays.push_back(display);
            m_decoders.push_back(ORV_Decoder_CreateVideoDecoder());
        }
        if (source.port == 0) {
            for (int i = 0; i < kPanes; ++i) m_threads.emplace_back([this, i] { Feed(static_cast<size_t>(i)); });
            return;
        }
        std::vector<uint8_t> streams;
        for (int i = 0; i < kPanes; ++i) streams.push_back(static_cast<uint8_t>(firstStream + static_cast<size_t>(i)));
        if (!m_feeds.Start(source.port, streams, [this](size_t pane, const ORV_Decoder_Frame_t& frame, int32_t len) {
                Show(pane, frame, len);
            }))
            Die("the yardstick cannot connect to its sender");
    }
    ~CYardstick() {
        m_bRun = false;
        for (auto& t : m_threads) t.join();
        m_feeds.Stop();
        for (const auto decoder : m_decoders) ORV_Decoder_DeleteVideoDecoder(decoder);
        for (const auto display : m_displays) ORV_Player_DeleteVideoDisplay(display);
        Serve(200);
        m_window.reset();
        ORV_Player_FreeProtocol();
        ORV_Decoder_FreeProtocol();
    }
    CYardstick(const CYardstick&) = delete;
    CYardstick& operator=(const CYardstick&) = delete;

private:
    void Show(size_t pane, const ORV_Decoder_Frame_t& frame, int32_t len) {
        ORV_Decoder_YUVFrame_t yuv{};
        if (ORV_Decoder_VideoDecode(m_decoders[pane], &frame, len, &yuv, false) &&
            !ORV_Player_VideoDisplay(m_displays[pane], &yuv))
            ORV_Decoder_ReleaseYUVFrame(&yuv);
    }

    // From memory: the clip's pictures, stamped with the wall clock as the
    // device stamps them, at 25 a second.
    void Feed(size_t pane) {
        const std::vector<ORV_Decoder_Frame_t> pictures = PicturesOf(m_clips[pane]);
        auto next = steady_clock::now();
        for (size_t n = 0; m_bRun; ++n) {
            ORV_Decoder_Frame_t frame = pictures[n % pictures.size()];
            frame.stFrameHead.byFrameNo = static_cast<uint8_t>(n);
            frame.stFrameHead.qwTimeStamp = static_cast<uint64_t>(
                duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
            Show(pane, frame, static_cast<int32_t>(QVMX_FRAMEHEAD_SIZE + frame.stFrameHead.dwPayloadLen));
            // A thread that fell behind (a busy machine) goes on from now, as
            // a camera does, rather than catching up in a burst.
            next = std::max(next + milliseconds(1000 / kRate), steady_clock::now() - milliseconds(1000 / kRate));
            std::this_thread::sleep_until(next);
        }
    }

    const std::vector<Clip>& m_clips;
    std::unique_ptr<QWidget> m_window;
    std::vector<QWidget*> m_panes;
    std::vector<ORV_Player_VideoHandle_t> m_displays;
    std::vector<ORV_Decoder_VideoHandle_t> m_decoders;  // one per pane, used by its feeding thread alone
    std::atomic<bool> m_bRun{true};
    std::vector<std::thread> m_threads;
    CSocketFeeds m_feeds;
};

// ---------------------------------------------------------------- measuring

struct Side {
    double cpuMsPerPicture = 0;
    double picturesPerSecond = 0;
    uint64_t missing = 0;
    double wakesPerPicture = 0;
};

Side Measured(double cpu, uint64_t wakes, uint64_t shown, double seconds) {
    Side s;
    s.cpuMsPerPicture = shown > 0 ? cpu * 1000 / static_cast<double>(shown) : 0;
    s.wakesPerPicture = shown > 0 ? static_cast<double>(wakes) / static_cast<double>(shown) : 0;
    s.picturesPerSecond = static_cast<double>(shown) / seconds;
    const double expected = seconds * kPanes * kRate;
    s.missing = expected > static_cast<double>(shown) ? static_cast<uint64_t>(expected - static_cast<double>(shown)) : 0;
    return s;
}

struct Stretch {
    Side client;
    Side yardstick;
    double soundPerSecond = 0;
    double load = 0;
    double Ratio() const {
        return yardstick.cpuMsPerPicture > 0 ? client.cpuMsPerPicture / yardstick.cpuMsPerPicture : 0;
    }
};

Stretch MeasureStretch(const CClientRun& client, int seconds) {
    const ProbeCounters& c = client.Counters();
    const double clientCpu0 = ProcessCpuSeconds(client.Pid());
    const double ownCpu0 = ProcessCpuSeconds(getpid());
    const uint64_t clientWakes0 = ProcessWakes(client.Pid());
    const uint64_t ownWakes0 = ProcessWakes(getpid());
    const uint64_t shown0 = c.shown.load();
    const uint64_t sound0 = c.sound.load();
    const uint64_t yardstick0 = g_yardstickShown.load();
    const auto start = steady_clock::now();
    Serve(seconds * 1000);
    const double wall = duration<double>(steady_clock::now() - start).count();
    Stretch s;
    s.client = Measured(ProcessCpuSeconds(client.Pid()) - clientCpu0, ProcessWakes(client.Pid()) - clientWakes0,
                        c.shown.load() - shown0, wall);
    s.yardstick = Measured(ProcessCpuSeconds(getpid()) - ownCpu0, ProcessWakes(getpid()) - ownWakes0,
                           g_yardstickShown.load() - yardstick0, wall);
    s.soundPerSecond = static_cast<double>(c.sound.load() - sound0) / wall;
    s.load = LoadAverage();
    return s;
}

std::string Dir(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The clips of the sixteen channels' sub and main streams, as the
// simulator encodes them.
struct Clips {
    std::vector<Clip> sub;
    std::vector<Clip> main;
};

Clips MakeClips() {
    Clips clips;
    for (int ch = 0; ch < kPanes; ++ch) {
        clips.sub.push_back(MakeClip(static_cast<uint8_t>(ch), false));
        clips.main.push_back(MakeClip(static_cast<uint8_t>(ch), true));
    }
    return clips;
}

void PrintStretch(Source source, const Stretch& s) {
    std::printf("%-6s %5.1f | %8.3f %7.1f %7llu %7.1f %5.2f | %8.3f %7.1f %7llu %5.2f | %5.2f\n", source.Name(), s.load,
                s.client.cpuMsPerPicture, s.client.picturesPerSecond, static_cast<unsigned long long>(s.client.missing),
                s.soundPerSecond, s.client.wakesPerPicture, s.yardstick.cpuMsPerPicture, s.yardstick.picturesPerSecond,
                static_cast<unsigned long long>(s.yardstick.missing), s.yardstick.wakesPerPicture, s.Ratio());
    std::fflush(stdout);
}

// ---------------------------------------------------------------- memory

// The process's resident memory, in KiB.
long ResidentKb(pid_t pid) {
    std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Where the resident memory of a process lies, in KiB: the main heap, the
// malloc heaps of thread arenas (anonymous mappings that start on a 64 MiB
// boundary, the size and alignment glibc gives them), other anonymous
// memory (thread stacks, large blocks, the display's images) and files.
struct Residence {
    long mainHeap = 0;
    long arenas = 0;
    int arenaHeaps = 0;
    long otherAnon = 0;
    long files = 0;
};

Residence ResidenceOf(pid_t pid) {
    std::istringstream smaps(ReadText("/proc/" + std::to_string(pid) + "/smaps"));
    Residence r;
    std::string line;
    long* into = nullptr;
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first.find('-') != std::string::npos && first.back() != ':') {
            std::string perms, offset, device, inode, path;
            fields >> perms >> offset >> device >> inode >> path;
            const unsigned long long start = std::stoull(first.substr(0, first.find('-')), nullptr, 16);
            if (path == "[heap]") {
                into = &r.mainHeap;
            } else if (inode == "0" && path.empty() && start % (64ull << 20) == 0 && perms[0] == 'r') {
                into = &r.arenas;
                ++r.arenaHeaps;
            } else if (inode == "0" && (path.empty() || path[0] == '[')) {
                into = &r.otherAnon;
            } else {
                into = &r.files;
            }
        } else if (first == "Rss:" && into != nullptr) {
            long kb = 0;
            fields >> kb;
            *into += kb;
        }
    }
    return r;
}

int MemoryBench(CClientRun& client, int cycles) {
    const std::string main = client.LogIn();
    constexpr auto kSettle = 5s;  // past the client's trim after the panes changed
    std::this_thread::sleep_for(kSettle);
    const long before = ResidentKb(client.Pid());
    std::printf("bench_client --memory: 16 panes opened and closed %d times; resident memory (MiB) of ORVClient\n",
                cycles);
    const auto residence = [&] {
        const Residence r = ResidenceOf(client.Pid());
        return std::to_string(r.mainHeap / 1024) + " + " + std::to_string(r.arenas / 1024) + " (" +
               std::to_string(r.arenaHeaps) + ") + " + std::to_string(r.otherAnon / 1024) + " + " +
               std::to_string(r.files / 1024);
    };
    std::printf("before the first opening: %.1f MiB = %s\n", before / 1024.0, residence().c_str());
    std::printf("%5s | %8s | %8s %7s | %s\n", "cycle", "open", "closed", "growth",
                "closed: main heap + arenas (heaps) + other anonymous + files, MiB");
    double worst = 0;
    for (int c = 1; c <= cycles; ++c) {
        client.OpenAll(main);
        std::this_thread::sleep_for(3s);
        const long open = ResidentKb(client.Pid());
        client.CloseAll(main, static_cast<size_t>(c) * kPanes);
        std::this_thread::sleep_for(kSettle);
        const long closed = ResidentKb(client.Pid());
        const double growth = 100.0 * static_cast<double>(closed - before) / static_cast<double>(before);
        worst = std::max(worst, growth);
        std::printf("%5d | %8.1f | %8.1f %6.1f%% | %s\n", c, open / 1024.0, closed / 1024.0, growth,
                    residence().c_str());
        std::fflush(stdout);
    }
    std::printf("after closing: at most %.1f %% above the figure before the first opening (target: at most 20 %%)\n",
                worst);
    return 0;
}

// The ratios of one view against each yardstick, sorted.
struct Ratios {
    std::vector<double> memory;
    std::vector<double> socket;
};

// One view: for each stretch the yardstick from memory and the one from a
// socket beside the client in turn (the first of the two alternating from
// stretch to stretch), one line each.
Ratios MeasureView(const CClientRun& client, const CXvfb& xvfb, const CStateDir& state, const std::string& name,
                   const char* what, const std::vector<Clip>& clips, size_t firstStream, uint16_t senderPort,
                   const Grid& grid, int seconds, int stretches) {
    const QRect pane = grid.Pane(0);
    std::printf("\n%s: 16 streams in %dx%d panes, %d stretches of %d s beside each yardstick\n", what, pane.width(),
                pane.height(), stretches, seconds);
    std::printf("%-6s %5s | %8s %7s %7s %7s %5s | %8s %7s %7s %5s | %5s\n", "from", "load", "cpu ms", "pics/s",
                "missing", "sound/s", "wakes", "cpu ms", "pics/s", "missing", "wakes", "ratio");
    const uint64_t refused0 = client.Counters().refused.load();
    Ratios ratios;
    for (int i = 0; i < stretches; ++i) {
        const Source memory{0};
        const Source socket{senderPort};
        for (const Source source : i % 2 == 0 ? std::vector{memory, socket} : std::vector{socket, memory}) {
            CYardstick yardstick(clips, firstStream, grid, source);
            Serve(kWarmUpMs);
            const Stretch s = MeasureStretch(client, seconds);
            PrintStretch(source, s);
            (source.port == 0 ? ratios.memory : ratios.socket).push_back(s.Ratio());
            if (i == stretches - 1 && source.port != 0)
                Run("import -display '" + xvfb.Screen(1) + "' -window root '" +
                    state.Path("shots/yardstick-" + name + ".png") + "' 2>/dev/null");
        }
    }
    // A picture the library lost before its display is missing above; one
    // the display would not take is counted here.
    std::printf("pictures the client's displays refused: %llu; the client's threads under SCHED_BATCH: %d\n",
                static_cast<unsigned long long>(client.Counters().refused.load() - refused0),
                ThreadsUnderBatch(client.Pid()));
    client.Shot("measured-" + name);
    std::sort(ratios.memory.begin(), ratios.memory.end());
    std::sort(ratios.socket.begin(), ratios.socket.end());
    return ratios;
}

void PrintMedians(const char* view, const Ratios& ratios) {
    const auto print = [view](const char* against, const std::vector<double>& r, const char* target) {
        std::printf("ratio, %s, against decoding and showing %s: median %.2f (%.2f to %.2f; %s)\n", view, against,
                    r[r.size() / 2], r.front(), r.back(), target);
    };
    print("from a socket", ratios.socket, "target at most 1.1");
    print("from memory", ratios.memory, "no target: the earlier rounds' figure");
}

// The sender of the yardstick's streams, a process of its own as the
// device is: this program with --send and the sixteen sub streams' files,
// then the sixteen main streams'. Its port.
uint16_t StartSender(std::unique_ptr<CChild>& sender, const CStateDir& state, const std::string& bin,
                     const Clips& clips) {
    std::vector<std::string> argv{bin + "/bench_client", "--send"};
    std::filesystem::create_directories(state.Path("streams"));
    for (const auto* list : {&clips.sub, &clips.main})
        for (const Clip& clip : *list) {
            argv.push_back(state.Path("streams/" + std::to_string(argv.size() - 2) + ".frames"));
            if (!WriteFrameStream(argv.back(), clip)) Die("cannot write " + argv.back());
        }
    return static_cast<uint16_t>(StartReporting(sender, argv, state, "sender", "the yardstick's sender"));
}

int Bench(std::vector<std::string> args) {
    std::string keep;
    if (auto it = std::find(args.begin(), args.end(), "--keep"); it != args.end()) {
        if (it + 1 == args.end()) Die("--keep needs a folder");
        keep = *(it + 1);
        args.erase(it, it + 2);
    }
    bool bMemory = false;
    if (auto it = std::find(args.begin(), args.end(), "--memory"); it != args.end()) {
        bMemory = true;
        args.erase(it);
    }
    const int seconds = args.size() > 0 ? std::max(1, std::atoi(args[0].c_str())) : 20;
    const int stretches = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 3;
    if (!OnlyLoopback()) Die("run me under scripts/netns: the client sends multicast device searches");

    const std::string bin = Dir(std::filesystem::canonical("/proc/self/exe").string());
    const std::string lib = Dir(bin) + "/lib";
    CStateDir state(keep);
    CXvfb xvfb(state);
    if (bMemory) {
        CClientRun client(state, bin, lib, xvfb.Screen(0));
        return MemoryBench(client, args.size() > 0 ? std::max(1, std::atoi(args[0].c_str())) : 20);
    }
    // Encoded while the client starts; the future waits for it however the
    // walk ends.
    std::future<Clips> encoding = std::async(std::launch::async, &MakeClips);
    CClientRun client(state, bin, lib, xvfb.Screen(0));
    client.WalkToTheSubStreams();
    const Clips clips = encoding.get();
    std::unique_ptr<CChild> sender;
    const uint16_t senderPort = StartSender(sender, state, bin, clips);

    setenv("DISPLAY", xvfb.Screen(1).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int qtArgc = 1;
    static char qtName[] = "bench_client";
    static char* qtArgv[] = {qtName, nullptr};
    QApplication app(qtArgc, qtArgv);
    std::printf("bench_client: ORVClient and, beside it, decoding and showing without the network library,\n"
                "from memory or from a socket, 25 pictures a second per pane, on %d of %u cores\n",
                UsableCores(), std::thread::hardware_concurrency());
    const Ratios sub = MeasureView(client, xvfb, state, "sub", "sub-stream view (352x288, first window)", clips.sub, 0,
                                   senderPort, kFirstWindowGrid, seconds, stretches);
    client.WalkToTheMainStreams();
    const Ratios main = MeasureView(client, xvfb, state, "main", "main-stream view (704x576, full screen)",
                                    clips.main, kPanes, senderPort, kFullScreenGrid, seconds, stretches);
    std::printf("\n");
    PrintMedians("sub-stream view", sub);
    PrintMedians("main-stream view", main);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--send") == 0)
        return RunPacedSender(std::vector<std::string>(argv + 2, argv + argc), false);
    try {
        return Bench(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_client: %s\n", e.what());
        return 1;
    }
}
