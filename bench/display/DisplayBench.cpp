// Feeds video displays the way live view does (25 pictures a second per
// display, paced by their time stamps) and reports the process CPU time per
// displayed picture, next to the CPU time of a bare libswscale conversion of
// the same pictures to the same rectangles, measured in the same run.
//
//   bench_display [seconds per scenario, default 4]
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "CPictureRenderer.h"
#include "CVideoDisplayManage.h"

namespace {

using namespace std::chrono;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A few distinct pictures of one size, shared by every push: the player only
// reads the planes, and the release callback below frees nothing.
struct PictureSet {
    PictureSet(int32_t w, int32_t h, int count) : width(w), height(h) {
        for (int k = 0; k < count; ++k) {
            planes.emplace_back(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(w / 2) * (h / 2));
            uint8_t* y = planes.back().data();
            uint8_t* u = y + static_cast<size_t>(w) * h;
            uint8_t* v = u + static_cast<size_t>(w / 2) * (h / 2);
            for (int32_t r = 0; r < h; ++r)
                for (int32_t c = 0; c < w; ++c) y[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(16 + (r + c + 9 * k) % 220);
            for (int32_t r = 0; r < h / 2; ++r)
                for (int32_t c = 0; c < w / 2; ++c) {
                    u[static_cast<size_t>(r) * (w / 2) + c] = static_cast<uint8_t>(64 + (c + 5 * k) % 128);
                    v[static_cast<size_t>(r) * (w / 2) + c] = static_cast<uint8_t>(64 + (r + 3 * k) % 128);
                }
        }
    }
    ORV_Decoder_YUVFrame_t Frame(int k, uint64_t timeStamp) {
        auto& p = planes[static_cast<size_t>(k) % planes.size()];
        ORV_Decoder_YUVFrame_t f{};
        f.iWidth = width;
        f.iHeight = height;
        f.iStrideY = width;
        f.iStrideU = width / 2;
        f.iStrideV = width / 2;
        f.pY = p.data();
        f.pU = f.pY + static_cast<size_t>(width) * height;
        f.pV = f.pU + static_cast<size_t>(width / 2) * (height / 2);
        f.i64TimeStamp = timeStamp;
        return f;
    }
    int32_t width, height;
    std::vector<std::vector<uint8_t>> planes;
};

std::atomic<uint64_t> g_released{0};
void CountRelease(ORV_Decoder_YUVFrame_t*, void*) { ++g_released; }

struct Result {
    uint64_t frames = 0;
    double displayCpuPerFrame = 0;
    double barePacedCpuPerFrame = 0;
    double bareLoopCpuPerFrame = 0;
};

// One bare conversion: a picture scaled and converted into its destination
// rectangle of a window-sized buffer, nothing else. The rectangle is the one
// the display fills: an odd width is narrowed to an even one as the
// display's renderer does (libswscale is several times slower at an odd
// width), so that the ratio shows the display's own cost.
class CBareConverter {
public:
    CBareConverter(PictureSet& set, int32_t winW, int32_t winH) : m_set(set), m_winW(winW) {
        auto layout = CPictureRenderer::ComputeLayout({0, 0, winW, winH}, {0, 0, winW, winH}, set.width, set.height, true);
        m_dest = layout->dest;
        m_dest.right = m_dest.left + CPictureRenderer::EvenWidth(m_dest.Width());
        m_window.resize(static_cast<size_t>(winW) * winH * 4 + 256);
    }
    ~CBareConverter() { sws_freeContext(m_pSws); }
    void Convert(int k) {
        ORV_Decoder_YUVFrame_t f = m_set.Frame(k, 0);
        m_pSws = sws_getCachedContext(m_pSws, f.iWidth, f.iHeight, AV_PIX_FMT_YUV420P, m_dest.Width(), m_dest.Height(),
                                      AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        const uint8_t* src[4] = {f.pY, f.pU, f.pV, nullptr};
        const int srcStride[4] = {f.iStrideY, f.iStrideU, f.iStrideV, 0};
        uint8_t* dst[4] = {m_window.data() + (static_cast<size_t>(m_dest.top) * m_winW + m_dest.left) * 4, nullptr,
                           nullptr, nullptr};
        const int dstStride[4] = {m_winW * 4, 0, 0, 0};
        sws_scale(m_pSws, src, srcStride, 0, f.iHeight, dst, dstStride);
    }

private:
    PictureSet& m_set;
    int32_t m_winW;
    PictureRect m_dest;
    std::vector<uint8_t> m_window;
    SwsContext* m_pSws = nullptr;
};

// The baseline under the same conditions as the displays: one thread per
// display converting its pictures at 25 a second, all at once.
double BarePacedCpuPerFrame(PictureSet& set, int displays, int32_t winW, int32_t winH, uint64_t perDisplay) {
    const double start = CpuSeconds();
    std::vector<std::thread> threads;
    const auto t0 = steady_clock::now();
    for (int d = 0; d < displays; ++d)
        threads.emplace_back([&] {
            CBareConverter bare(set, winW, winH);
            for (uint64_t k = 0; k < perDisplay; ++k) {
                bare.Convert(static_cast<int>(k));
                std::this_thread::sleep_until(t0 + milliseconds(40 * (k + 1)));
            }
        });
    for (auto& t : threads) t.join();
    return (CpuSeconds() - start) / static_cast<double>(perDisplay * static_cast<uint64_t>(displays));
}

// The same conversions back to back on one thread, caches warm.
double BareLoopCpuPerFrame(PictureSet& set, int32_t winW, int32_t winH, uint64_t frames) {
    CBareConverter bare(set, winW, winH);
    const double start = CpuSeconds();
    for (uint64_t i = 0; i < frames; ++i) bare.Convert(static_cast<int>(i));
    return (CpuSeconds() - start) / static_cast<double>(frames);
}

Result RunScenario(int displays, int32_t picW, int32_t picH, int32_t winW, int32_t winH, int seconds) {
    PictureSet set(picW, picH, 8);
    std::vector<std::unique_ptr<QWidget>> widgets;
    CVideoDisplayManage manage;
    manage.RegisterReleaseYUV(&CountRelease, nullptr);
    std::vector<uint32_t> handles;
    for (int i = 0; i < displays; ++i) {
        widgets.push_back(std::make_unique<QWidget>());
        widgets.back()->resize(winW, winH);
        widgets.back()->show();
        handles.push_back(manage.CreateVideoDisplay(widgets.back().get()));
    }
    QCoreApplication::processEvents();

    const uint64_t perDisplay = static_cast<uint64_t>(seconds) * 25;
    std::atomic<bool> fed{false};
    const double start = CpuSeconds();
    std::thread feeder([&] {
        const auto t0 = steady_clock::now();
        for (uint64_t k = 0; k < perDisplay; ++k) {
            for (uint32_t h : handles) {
                ORV_Decoder_YUVFrame_t f = set.Frame(static_cast<int>(k), 1'000'000'000ull + k * 40'000);
                manage.FindDisplay(h)->Push(&f);
            }
            std::this_thread::sleep_until(t0 + milliseconds(40 * (k + 1)));
        }
        fed = true;
    });
    // The GUI thread paints what the displays hand over, as in the client.
    auto rendered = [&] {
        uint64_t n = 0;
        for (uint32_t h : handles) n += manage.FindDisplay(h)->RenderedCount();
        return n;
    };
    const auto deadline = steady_clock::now() + seconds * 1s + 3s;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if ((fed && rendered() >= perDisplay * handles.size()) || steady_clock::now() > deadline) loop.quit();
    });
    check.start(50);
    loop.exec();  // blocks between events, as the client's GUI thread does
    check.stop();
    feeder.join();
    const double spent = CpuSeconds() - start;

    Result r;
    r.frames = rendered();
    r.displayCpuPerFrame = spent / static_cast<double>(r.frames == 0 ? 1 : r.frames);
    manage.DeleteAllVideoDisplays();
    QCoreApplication::processEvents();
    r.barePacedCpuPerFrame = BarePacedCpuPerFrame(set, displays, winW, winH, perDisplay);
    r.bareLoopCpuPerFrame = BareLoopCpuPerFrame(set, winW, winH, r.frames);
    return r;
}

void Report(const char* name, const Result& r) {
    std::printf("%s: %llu pictures shown\n", name, static_cast<unsigned long long>(r.frames));
    std::printf("  display                    %8.1f us CPU/picture\n", r.displayCpuPerFrame * 1e6);
    std::printf("  bare swscale, same pacing  %8.1f us CPU/picture   ratio %.2f\n", r.barePacedCpuPerFrame * 1e6,
                r.displayCpuPerFrame / r.barePacedCpuPerFrame);
    std::printf("  bare swscale, tight loop   %8.1f us CPU/picture   ratio %.2f\n", r.bareLoopCpuPerFrame * 1e6,
                r.displayCpuPerFrame / r.bareLoopCpuPerFrame);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    const int trials = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // The machine is shared: several trials, each with its own baselines,
    // and the median ratio of them.
    struct Scenario {
        const char* name;
        int displays;
        int32_t picW, picH, winW, winH;
    } scenarios[] = {{"16 x D1 (704x576) in 480x270 panes", 16, 704, 576, 480, 270},
                     // The client's full-screen panes: odd, with a picture 301 wide.
                     {"16 x D1 (704x576) in 477x247 panes", 16, 704, 576, 477, 247},
                     {"16 x D1 (704x576) in 481x271 panes", 16, 704, 576, 481, 271},
                     {"4 x 1080p in 960x540 panes", 4, 1920, 1080, 960, 540}};
    for (const auto& sc : scenarios) {
        std::vector<double> paced, loop;
        for (int t = 0; t < trials; ++t) {
            const Result r = RunScenario(sc.displays, sc.picW, sc.picH, sc.winW, sc.winH, seconds);
            Report(sc.name, r);
            paced.push_back(r.displayCpuPerFrame / r.barePacedCpuPerFrame);
            loop.push_back(r.displayCpuPerFrame / r.bareLoopCpuPerFrame);
        }
        std::sort(paced.begin(), paced.end());
        std::sort(loop.begin(), loop.end());
        std::printf("%s: median ratio %.2f against the paced baseline, %.2f against the tight loop\n\n", sc.name,
                    paced[paced.size() / 2], loop[loop.size() / 2]);
    }
    return 0;
}
