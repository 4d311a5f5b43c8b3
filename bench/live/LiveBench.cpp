// Live view end to end: streams come from a device in a process of its own
// and are received, assembled, decoded and shown here, in offscreen panes
// of a 1920x1080 screen laid out as the client lays them out. Reported per
// scenario, measured in the same run:
//
// - CPU ms per shown picture of this process (everything from the socket
//   to the composed picture and the GUI thread's painting); the CPU ms per
//   picture of decoding the same payloads alone (ORV_Decoder_VideoDecode and
//   the release), as many decoders at once as there were streams, each at
//   25 pictures a second, for the same time; the ratio of the two (target:
//   at most 1.3); and the same for decoding and showing without the network
//   library (pictures pushed straight into the panes' displays), from memory
//   at 25 a second and from a socket: the same frames, sound included, sent
//   by a plain sender in a process of its own as the device is, each pane's
//   stream read by a thread of its own by the frames' lengths alone and
//   decoded and shown on that thread. The ratio against the second is what
//   the network library adds to receiving, decoding and showing (target: at
//   most 1.05 for 16 D1, e; at most 1.1 for 16 sub streams, g); against the
//   first, the network's own cost too;
// - latency from a frame's send (its time stamp, the sender's wall clock)
//   to the display's draw callback after the picture was composed: median
//   95th and 99th percentile (target: median under one frame interval plus
//   the decode time, 45 ms for 16 D1; 95th percentile at most 80 ms);
// - pictures dropped between receive and display, and cores used;
// - the threads' wake-ups (voluntary context switches of the process) per
//   shown picture, of the library's path and of decoding and showing (from
//   memory, from a socket);
// - the load average and the threads under SCHED_BATCH while the library's
//   path was measured (its hand-off threads, unless the environment's
//   ORV_HANDOFF_SCHED_BATCH=0 left them under the default policy).
//
// Scenarios: the simulator's moving test pictures through the exports (16
// D1 and 4 1080p streams; 16 1080p streams; 16 D1 alone; 16 sub streams),
// and the same mixes of ffmpeg's testsrc2 clips, textured all over and
// dearer to decode, from a plain frame sender through the stream receiver
// that the exports use.
//
//   bench_live [seconds per scenario, default 15] [scenarios, default abcdefg]
//
// a: simulator, 16 D1 + 4 1080p; b: sender, the same; c: simulator,
// 16 x 1080p; d: sender, the same; e: simulator, 16 D1 in the client's
// full-screen panes (477x247: an odd width, a letterboxed picture); f:
// sender, the same; g: simulator, the view "open all" opens: 16 sub streams
// (352x288) in the panes of the client's first window (196x119), with the
// device's sound and, as on a machine without a sound card, no sound output.
//
// The GUI thread serves its events as a program's does, asleep in the event
// loop until one comes.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "CDeviceSimulator.h"
#include "CPacedSender.h"
#include "CSocketFeeds.h"
#include "DecoderTestMedia.h"
#include "FrameStream.h"
#include "ORV_Net_SDK.h"
#include "ProcessStat.h"
#include "sdk/CNetSdkManage.h"
#include "stream/CStreamRecv.h"

namespace {

using namespace std::chrono;

constexpr int kWarmUpMs = 3000;
constexpr int kDrainMs = 1500;
constexpr size_t kBaselineFrames = 50;
const char* const kKey = "1234567890123456";

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

uint64_t WallUs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Voluntary context switches of every thread of this process: how often
// they went to sleep and were woken.
uint64_t Wakes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_nvcsw);
}

// ---------------------------------------------------------------- devices

// A textured clip as the device's frames, each with its head.
FrameStream ClipFrames(const std::vector<AccessUnit>& units, uint16_t width, uint16_t height) {
    FrameStream frames;
    for (const auto& u : units) {
        QVMX_FrameHead_t head{};
        head.abyStartCode[2] = 1;
        head.byFrameType = FrameTypeOf(u.pictType);
        head.byFrameRate = 25;
        head.dwPayloadLen = static_cast<uint32_t>(u.data.size());
        head.wWidth = width;
        head.wHeight = height;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&head);
        std::vector<uint8_t> frame(bytes, bytes + sizeof(head));
        frame.insert(frame.end(), u.data.begin(), u.data.end());
        frames.push_back(std::move(frame));
    }
    return frames;
}

// The simulator process: "mix" has 704x576 main streams on all 16 channels
// and 1920x1080 sub streams on channels 0-3; "hd" 1920x1080 main streams;
// "sub" the device's own channels (352x288 sub streams) with their sound.
int RunSimulator(const std::string& mode) {
    devsim::CDeviceSimulator sim(kKey);
    sim.SetRecording(false);
    auto capacity = sim.Capacity();
    capacity[53] = 16;
    sim.SetCapacity(capacity);
    for (uint8_t ch = 0; ch < 16; ++ch) {
        auto video = devsim::CDeviceSimulator::DefaultChannelVideo(ch);
        if (mode == "sub") {
            video.sub.squareRgb.reset();
            sim.SetChannelVideo(ch, video);
            sim.StreamClip(ch, 2);
            continue;
        }
        video.bAudio = false;  // video alone, as the textured sender sends it
        video.main.squareRgb.reset();
        video.sub.squareRgb.reset();
        if (mode == "hd") {
            video.main.wWidth = 1920;
            video.main.wHeight = 1080;
        } else if (ch < 4) {
            video.sub.wWidth = 1920;
            video.sub.wHeight = 1080;
        }
        sim.SetChannelVideo(ch, video);
        sim.StreamClip(ch, 1);  // encoded now, not while streams start
        if (mode != "hd" && ch < 4) sim.StreamClip(ch, 2);
    }
    if (!sim.Start()) return 1;
    std::printf("%u\n", sim.Port());
    std::fflush(stdout);
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    sim.Stop();
    return 0;
}

// A device process started from this program; ends when its stdin closes.
class CDeviceProcess {
public:
    explicit CDeviceProcess(std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            std::vector<char*> argv;
            static char self[] = "bench_live";
            argv.push_back(self);
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv("/proc/self/exe", argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        char line[32] = {};
        ssize_t n = read(out[0], line, sizeof(line) - 1);
        close(out[0]);
        if (n > 0) m_port = static_cast<uint16_t>(std::atoi(line));
    }
    ~CDeviceProcess() { Stop(); }
    CDeviceProcess(const CDeviceProcess&) = delete;
    CDeviceProcess& operator=(const CDeviceProcess&) = delete;
    uint16_t Port() const { return m_port; }
    // Ends the device: its connections close.
    void Stop() {
        if (m_stdin >= 0) close(m_stdin);
        m_stdin = -1;
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    uint16_t m_port = 0;
};

// ---------------------------------------------------------------- measuring

// One pane: the send times of the video frames its data callback saw and
// the times its display's draw callback ran, both in order. The draw
// callback is registered only once the start has returned, when the first
// pictures may have been drawn already; once the device has stopped and the
// pipeline has drained, the last picture drawn is the last frame received,
// so the two lists are paired from their ends.
struct Pane {
    bool hd = false;
    std::unique_ptr<QWidget> window;
    uint32_t handle = 0;
    std::shared_ptr<CPreProcChannel> channel;  // for the drop counters

    std::mutex lock;
    std::vector<uint64_t> sentUs;
    std::vector<uint64_t> drawnUs;
    FrameStream sample;  // the first pictures and the sound among them, for the baselines
    size_t samplePictures = 0;

    static uint32_t OnFrame(uint32_t, uint32_t kind, void* data, uint32_t, void* user) {
        auto* self = static_cast<Pane*>(user);
        const auto* frame = static_cast<const ORV_Decoder_Frame_t*>(data);
        std::lock_guard<std::mutex> guard(self->lock);
        if (self->samplePictures < kBaselineFrames) {
            const auto* head = reinterpret_cast<const uint8_t*>(&frame->stFrameHead);
            std::vector<uint8_t> bytes(head, head + QVMX_FRAMEHEAD_SIZE);
            bytes.insert(bytes.end(), frame->pPayload, frame->pPayload + frame->stFrameHead.dwPayloadLen);
            self->sample.push_back(std::move(bytes));
            if (kind != NET_FRAME_AUDIO) ++self->samplePictures;
        }
        if (kind != NET_FRAME_AUDIO) self->sentUs.push_back(frame->stFrameHead.qwTimeStamp);
        return 0;
    }
    static void OnDraw(HWND, HDC, void* user) {
        auto* self = static_cast<Pane*>(user);
        const uint64_t now = WallUs();
        std::lock_guard<std::mutex> guard(self->lock);
        self->drawnUs.push_back(now);
    }
    size_t Drawn() {
        std::lock_guard<std::mutex> guard(lock);
        return drawnUs.size();
    }
    // Latencies of the pictures drawn between the two wall-clock times.
    void Latencies(uint64_t fromUs, uint64_t toUs, std::vector<int64_t>* out) {
        std::lock_guard<std::mutex> guard(lock);
        if (sentUs.size() < drawnUs.size()) return;
        const size_t offset = sentUs.size() - drawnUs.size();
        for (size_t i = 0; i < drawnUs.size(); ++i)
            if (drawnUs[i] >= fromUs && drawnUs[i] < toUs)
                out->push_back(static_cast<int64_t>(drawnUs[i] - sentUs[i + offset]));
    }
    // Frames lost between receive and display: dropped by the decode queue
    // or handed back undisplayed.
    uint64_t Dropped() const { return channel ? channel->FramesDropped() + channel->PicturesNotShown() : 0; }
};

// The baselines: each pane's sample decoded on a thread of its own, as
// many at once as the scenario had streams, for the same time; the pictures
// are released at once (decode only) or shown in the pane's window (decode
// and display). The sample comes from memory at 25 pictures a second, or
// from a socket (port not 0): a sender serving the samples, stream 0 for
// the D1 or sub-stream panes and 1 for the 1080p ones. CPU ms and wake-ups
// per picture.
void ReleasePicture(ORV_Decoder_YUVFrame_t* picture, void*) { ORV_Decoder_ReleaseYUVFrame(picture); }

struct Cost {
    double msPerPicture = 0;
    double wakesPerPicture = 0;
};

Cost PerPicture(double cpu, uint64_t wakes, uint64_t pictures) {
    if (pictures == 0) return {};
    return {cpu * 1000 / static_cast<double>(pictures), static_cast<double>(wakes) / static_cast<double>(pictures)};
}

Cost Baseline(std::vector<std::unique_ptr<Pane>>& panes, const FrameStream* sample[2], int seconds, bool display,
              uint16_t port = 0) {
    ORV_Decoder_InitProtocol();
    ORV_Player_InitProtocol();
    ORV_Player_RigisterReleaseYUVFun(&ReleasePicture, nullptr);
    std::vector<ORV_Player_VideoHandle_t> displays;
    std::vector<ORV_Decoder_VideoHandle_t> decoders;
    std::vector<size_t> fed;  // the panes with a sample
    // The same draw callback as the live panes, so that both show pictures
    // the same way.
    for (size_t i = 0; i < panes.size(); ++i) {
        Pane& p = *panes[i];
        displays.push_back(display ? ORV_Player_CreateVideoDisplay(p.window.get()) : 0);
        if (displays.back() != 0) ORV_Player_RigisterDrawFun(displays.back(), &Pane::OnDraw, &p);
        // Frames from a socket come when the sender sends them: their
        // displays pace them as the library's live displays do.
        ORV_Player_DebugConf_t conf{};
        if (port != 0 && displays.back() != 0 && ORV_Player_GetDebugConf(displays.back(), &conf)) {
            conf.bSync = ORV_PLAYER_SYNC_LIVE;
            ORV_Player_SetDebugConf(displays.back(), &conf);
        }
        decoders.push_back(ORV_Decoder_CreateVideoDecoder());
        if (sample[p.hd] != nullptr && !sample[p.hd]->empty()) fed.push_back(i);
    }
    std::atomic<uint64_t> pictures{0};
    const auto show = [&](size_t i, const ORV_Decoder_Frame_t& frame, int32_t len) {
        ORV_Decoder_YUVFrame_t yuv{};
        if (!ORV_Decoder_VideoDecode(decoders[i], &frame, len, &yuv, false)) return;
        ++pictures;
        if (displays[i] == 0 || !ORV_Player_VideoDisplay(displays[i], &yuv)) ORV_Decoder_ReleaseYUVFrame(&yuv);
    };
    std::atomic<bool> run{true};
    std::vector<std::thread> threads;
    CSocketFeeds feeds;
    const double cpu0 = CpuSeconds();
    const uint64_t wakes0 = Wakes();
    if (port == 0) {
        for (const size_t i : fed)
            threads.emplace_back([&, i] {
                const std::vector<ORV_Decoder_Frame_t> own = PicturesOf(*sample[panes[i]->hd]);
                if (own.empty()) return;
                auto next = steady_clock::now();
                for (size_t n = 0; run; ++n) {
                    ORV_Decoder_Frame_t frame = own[n % own.size()];
                    frame.stFrameHead.qwTimeStamp = WallUs();
                    show(i, frame, static_cast<int32_t>(QVMX_FRAMEHEAD_SIZE + frame.stFrameHead.dwPayloadLen));
                    next += milliseconds(40);
                    std::this_thread::sleep_until(next);
                }
            });
    } else {
        std::vector<uint8_t> streams;
        for (const size_t i : fed) streams.push_back(panes[i]->hd ? 1 : 0);
        if (!feeds.Start(port, streams, [&](size_t feed, const ORV_Decoder_Frame_t& frame, int32_t len) {
                show(fed[feed], frame, len);
            })) {
            std::fprintf(stderr, "the baseline cannot connect to its sender\n");
            std::exit(1);
        }
    }
    Pump(seconds * 1000);
    run = false;
    for (auto& t : threads) t.join();
    feeds.Stop();
    const double cpu = CpuSeconds() - cpu0;
    const uint64_t wakes = Wakes() - wakes0;
    for (auto d : decoders) ORV_Decoder_DeleteVideoDecoder(d);
    for (auto d : displays)
        if (d != 0) ORV_Player_DeleteVideoDisplay(d);
    Pump(100);
    ORV_Player_FreeProtocol();
    ORV_Decoder_FreeProtocol();
    return PerPicture(cpu, wakes, pictures);
}

// Decoding and showing the samples as they come from a socket: the sender
// is a process of its own, as the device is.
Cost SocketBaseline(std::vector<std::unique_ptr<Pane>>& panes, const FrameStream* sample[2], int seconds) {
    CTempDir dir;
    std::vector<std::string> args{"--send"};
    for (int kind = 0; kind < 2; ++kind) {
        args.push_back(dir.Path("sample" + std::to_string(kind) + ".frames"));
        WriteFrameStream(args.back(), sample[kind] != nullptr ? *sample[kind] : FrameStream{});
    }
    CDeviceProcess sender(args);
    return Baseline(panes, sample, seconds, true, sender.Port());
}

struct Layout {
    int d1 = 0;
    int hd = 0;
    QSize pane{480, 270};
    bool sub = false;  // the d1 panes show the sub stream instead
};

// The panes of the client's 4x4 split in full screen on a 1920x1080 screen.
const QSize kClientPane(477, 247);
// The panes of the client's 4x4 split in its first window (1024x768).
const QSize kFirstWindowPane(196, 119);

// Panes as on a 1920x1080 screen split 4x4 (480x270 each, or the layout's
// own size); the 1080p streams of the mixed scenario get 960x540 panes (a
// 2x2 split). Each pane is a window of its own here.
void MakePanes(std::vector<std::unique_ptr<Pane>>& panes, const Layout& layout) {
    const bool mixed = layout.d1 > 0 && layout.hd > 0;
    for (int i = 0; i < layout.d1 + layout.hd; ++i) {
        auto pane = std::make_unique<Pane>();
        pane->hd = i >= layout.d1;
        pane->window = std::make_unique<QWidget>();
        if (mixed && pane->hd)
            pane->window->resize(960, 540);
        else
            pane->window->resize(layout.pane);
        pane->window->show();
        panes.push_back(std::move(pane));
    }
}

struct Result {
    double cpuMsPerPicture = 0;
    double decodeMsPerPicture = 0;
    double ratio = 0;
    double displayMsPerPicture = 0;  // decode and display, from memory
    double displayRatio = 0;
    double socketMsPerPicture = 0;  // decode and display, from a socket
    double socketRatio = 0;
    double wakesPerPicture = 0;
    double displayWakesPerPicture = 0;
    double socketWakesPerPicture = 0;
    double medianMs = 0;
    double p95Ms = 0;
    double p99Ms = 0;
    uint64_t pictures = 0;
    uint64_t received = 0;
    uint64_t dropped = 0;
    double cores = 0;
    double load = 0;  // the load average when the library's path was measured
    int batchThreads = 0;  // threads under SCHED_BATCH then: the hand-off threads, unless switched off
};

Result Measure(std::vector<std::unique_ptr<Pane>>& panes, int seconds, CDeviceProcess& device,
               const std::function<void()>& stopStreams) {
    Pump(kWarmUpMs);
    size_t drawnBefore = 0;
    for (auto& p : panes) drawnBefore += p->Drawn();
    const uint64_t from = WallUs();
    const double cpu0 = CpuSeconds();
    const uint64_t wakes0 = Wakes();
    const auto wall0 = steady_clock::now();
    Pump(seconds * 1000);
    const double cpu = CpuSeconds() - cpu0;
    const uint64_t wakes = Wakes() - wakes0;
    const double wall = duration<double>(steady_clock::now() - wall0).count();
    const uint64_t to = WallUs();
    const double load = LoadAverage();
    const int batchThreads = ThreadsUnderBatch(getpid());
    size_t drawnAfter = 0;
    for (auto& p : panes) drawnAfter += p->Drawn();
    device.Stop();
    Pump(kDrainMs);

    Result r;
    r.pictures = drawnAfter - drawnBefore;
    const Cost path = PerPicture(cpu, wakes, r.pictures);
    r.cpuMsPerPicture = path.msPerPicture;
    r.wakesPerPicture = path.wakesPerPicture;
    r.cores = cpu / wall;
    r.load = load;
    r.batchThreads = batchThreads;
    std::vector<int64_t> all;
    const FrameStream* sample[2] = {nullptr, nullptr};
    for (auto& p : panes) {
        // A pane that dropped pictures cannot pair its lists from their
        // ends (a shifted pairing gave latencies of minus seconds): it
        // counts its drops but no latencies.
        const uint64_t dropped = p->Dropped();
        if (dropped == 0) p->Latencies(from, to, &all);
        r.dropped += dropped;
        std::lock_guard<std::mutex> guard(p->lock);
        r.received += p->sentUs.size();
        if (sample[p->hd] == nullptr && !p->sample.empty()) sample[p->hd] = &p->sample;
    }
    stopStreams();
    r.decodeMsPerPicture = Baseline(panes, sample, seconds, false).msPerPicture;
    const Cost shown = Baseline(panes, sample, seconds, true);
    r.displayMsPerPicture = shown.msPerPicture;
    r.displayWakesPerPicture = shown.wakesPerPicture;
    const Cost received = SocketBaseline(panes, sample, seconds);
    r.socketMsPerPicture = received.msPerPicture;
    r.socketWakesPerPicture = received.wakesPerPicture;
    const auto ratio = [&r](double baseline) { return baseline > 0 ? r.cpuMsPerPicture / baseline : 0; };
    r.ratio = ratio(r.decodeMsPerPicture);
    r.displayRatio = ratio(r.displayMsPerPicture);
    r.socketRatio = ratio(r.socketMsPerPicture);
    if (!all.empty()) {
        std::sort(all.begin(), all.end());
        r.medianMs = static_cast<double>(all[all.size() / 2]) / 1000;
        r.p95Ms = static_cast<double>(all[std::min(all.size() - 1, all.size() * 95 / 100)]) / 1000;
        r.p99Ms = static_cast<double>(all[std::min(all.size() - 1, all.size() * 99 / 100)]) / 1000;
    }
    return r;
}

void Print(const char* name, const Result& r) {
    std::printf("%-34s %7.3f %7.3f %5.2f %7.3f %5.2f %7.3f %5.2f %7.1f %7.1f %7.1f %8llu %7llu %5.2f %5.2f %5.2f %5.2f "
                "%5.1f %5d\n",
                name, r.cpuMsPerPicture, r.decodeMsPerPicture, r.ratio, r.displayMsPerPicture, r.displayRatio,
                r.socketMsPerPicture, r.socketRatio, r.medianMs, r.p95Ms, r.p99Ms,
                static_cast<unsigned long long>(r.pictures), static_cast<unsigned long long>(r.dropped), r.cores,
                r.wakesPerPicture, r.displayWakesPerPicture, r.socketWakesPerPicture, r.load, r.batchThreads);
    std::fflush(stdout);
}

// The simulator's streams through the exports.
Result RunSimulatorScenario(const char* mode, const Layout& layout, int seconds) {
    CDeviceProcess device({"--sim", mode});
    std::vector<std::unique_ptr<Pane>> panes;
    MakePanes(panes, layout);
    ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so");
    const ORV_Net_LoginHandle_t login = ORV_Net_Login("127.0.0.1", device.Port(), "admin", "admin123");
    if (login == 0) {
        std::fprintf(stderr, "login failed: %u\n", ORV_Net_LastErrorGet());
        std::exit(1);
    }
    for (size_t i = 0; i < panes.size(); ++i) {
        Pane& p = *panes[i];
        const bool mixedHd = layout.d1 > 0 && p.hd;
        ORV_Net_RealPlayInfo_t info{};
        info.head[0] = mixedHd || layout.sub ? 2 : 1;
        info.head[1] = 1;
        info.block = 1;
        const uint8_t channel = static_cast<uint8_t>(mixedHd ? i - static_cast<size_t>(layout.d1) : i);
        p.handle = ORV_Net_RealPlayStart(login, channel, p.window.get(), &info, &Pane::OnFrame, &p, NET_CBMODE_FRAME);
        ORV_Net_RealPlayDrawCBRegister(p.handle, &Pane::OnDraw, &p);
        // The library is linked in whole: its counters are within reach.
        if (auto session = CNetSdkManage::Get()->FindLoginSession(login))
            if (auto recv = session->GetStreamRecv()) p.channel = recv->PreProc().Find(p.handle);
    }
    return Measure(panes, seconds, device, [&] {
        for (auto& p : panes) ORV_Net_RealPlayStop(p->handle);
        ORV_Net_Logout(login);
        ORV_Net_Cleanup();
    });
}

// Textured clips through the stream receiver that the exports use: the
// sender's stream 0 is the D1 clip, 1 the 1080p one.
Result RunTexturedScenario(const std::vector<std::string>& clips, const Layout& layout, int seconds) {
    std::vector<std::string> args{"--send"};
    args.insert(args.end(), clips.begin(), clips.end());
    CDeviceProcess device(args);
    std::vector<std::unique_ptr<Pane>> panes;
    MakePanes(panes, layout);
    ORV_Decoder_InitProtocol();
    ORV_Player_InitProtocol();
    auto recv = std::make_unique<CStreamRecv>();
    for (auto& p : panes) {
        const int s = ConnectToStream(device.Port(), p->hd ? 1 : 0);
        ORV_Net_RealPlayInfo_t info{};
        info.head[0] = 1;
        auto entry = recv->StartRealPlay(s, 0, p->window.get(), &info, &Pane::OnFrame, p.get(), NET_CBMODE_FRAME);
        if (!entry) {
            std::fprintf(stderr, "stream start failed\n");
            std::exit(1);
        }
        p->handle = entry->Handle();
        p->channel = entry->Pipe();
        recv->PreProc().RegisterDrawFun(p->handle, &Pane::OnDraw, p.get());
    }
    return Measure(panes, seconds, device, [&] {
        recv.reset();
        ORV_Player_FreeProtocol();
        ORV_Decoder_FreeProtocol();
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--send") == 0)
        return RunPacedSender(std::vector<std::string>(argv + 2, argv + argc), true);
    if (argc >= 3 && std::strcmp(argv[1], "--sim") == 0) return RunSimulator(argv[2]);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    CTempDir dir;
    const std::string keyPath = dir.Path("device.key");
    std::ofstream(keyPath) << kKey << "\n";
    chmod(keyPath.c_str(), 0600);
    setenv("ORV_DEVICE_KEY_FILE", keyPath.c_str(), 1);
    std::vector<std::string> textured;
    for (const auto& [name, width, height] : {std::tuple<const char*, uint16_t, uint16_t>{"d1", 704, 576},
                                              {"hd", 1920, 1080}}) {
        const std::string h264 = dir.Path(std::string(name) + ".h264");
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + size +
                   ":rate=25 -frames:v 50 -c:v libx264 -g 50 -bf 0 -pix_fmt yuv420p -f h264 '" + h264 + "'");
        textured.push_back(dir.Path(std::string(name) + ".frames"));
        WriteFrameStream(textured.back(), ClipFrames(SplitAccessUnits(ReadFileBytes(h264)), width, height));
    }

    static int qtArgc = 1;
    static char qtName[] = "bench_live";
    static char* qtArgv[] = {qtName, nullptr};
    QApplication app(qtArgc, qtArgv);
    std::printf("bench_live: %d s per scenario after %d s of warm-up, on %d of %u cores\n", seconds,
                kWarmUpMs / 1000, UsableCores(), std::thread::hardware_concurrency());
    std::printf("%-34s %7s %7s %5s %7s %5s %7s %5s %7s %7s %7s %8s %7s %5s %5s %5s %5s %5s %5s\n", "scenario",
                "cpu ms", "decode", "ratio", "memory", "ratio", "socket", "ratio", "median", "p95", "p99 ms", "pictures",
                "dropped", "cores", "wakes", "mem w", "sck w", "load", "batch");
    const std::string which = argc > 2 ? argv[2] : "abcdefg";
    if (which.find('a') != std::string::npos)
        Print("sim 16 D1 + 4 1080p (moving)", RunSimulatorScenario("mix", {16, 4}, seconds));
    if (which.find('b') != std::string::npos)
        Print("sender 16 D1 + 4 1080p (textured)", RunTexturedScenario(textured, {16, 4}, seconds));
    if (which.find('c') != std::string::npos)
        Print("sim 16 x 1080p (moving)", RunSimulatorScenario("hd", {0, 16}, seconds));
    if (which.find('d') != std::string::npos)
        Print("sender 16 x 1080p (textured)", RunTexturedScenario(textured, {0, 16}, seconds));
    if (which.find('e') != std::string::npos)
        Print("sim 16 D1 477x247 (moving)", RunSimulatorScenario("mix", {16, 0, kClientPane}, seconds));
    if (which.find('f') != std::string::npos)
        Print("sender 16 D1 477x247 (textured)", RunTexturedScenario(textured, {16, 0, kClientPane}, seconds));
    if (which.find('g') != std::string::npos) {
        // No sound output opens, as on a machine without a sound card (the
        // client's benchmark runs on one): the device's sound is received
        // and cut, not decoded.
        const char* set = std::getenv("SDL_AUDIODRIVER");
        const std::string driver = set != nullptr ? set : "dummy";
        setenv("SDL_AUDIODRIVER", "none", 1);
        Print("sim 16 sub 196x119 (moving, sound)",
              RunSimulatorScenario("sub", {16, 0, kFirstWindowPane, true}, seconds));
        setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    }
    return 0;
}
