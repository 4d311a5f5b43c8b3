/*
 * Supports the player tests with one offscreen QApplication, event-pumping and polling helpers,
 * and capture of debug-sink lines. It also provides two pools that hand out heap-backed picture
 * and PCM records and track each record by its first data pointer. A record handed back through
 * Release or FreeRefused is freed once and zeroed. A pointer not in the live set counts as a bad
 * release and is not freed again. Released counts only callback returns. Every pool member that
 * touches the live set or the counters holds the pool's mutex.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "DebugSink.h"

// Built on the first call and never deleted. argc and argv are static because QApplication keeps
// referring to them. setenv with overwrite 0 selects the offscreen platform only when
// QT_QPA_PLATFORM is not already set.
QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "test_player";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Runs at least one round even when ms is 0 or less. Each round processes events for up to 5 ms,
// then explicitly delivers posted DeferredDelete events, then sleeps 1 ms.
void PumpEvents(int ms) {
    TestApp();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
}

// The deadline is checked only after cond fails, so a condition that turns true during the last
// pump is still caught. A condition true on entry returns at once.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs, bool pump) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (pump)
            PumpEvents(2);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Clearing the sink with an empty function stops new lines. Taking the lock before copying waits
// for a line still being appended.
std::vector<std::string> CaptureLog(const std::function<void()>& run) {
    // Shared with the sink, which a thread of the player may still be in.
    auto log = std::make_shared<std::vector<std::string>>();
    auto lock = std::make_shared<std::mutex>();
    OrvSetDebugSinkForTest([log, lock](const char* line) {
        std::lock_guard<std::mutex> guard(*lock);
        log->emplace_back(line);
    });
    run();
    OrvSetDebugSinkForTest({});
    std::lock_guard<std::mutex> guard(*lock);
    return *log;
}

// Strides are 16 bytes wider than a luma row and 8 wider than a chroma row, so a reader that uses
// the width as the stride goes wrong. For 704x576, the Y plane is 720*576 bytes and each chroma
// plane is 360*288. Chroma has h/2 rows, and odd sizes round down.
ORV_Decoder_YUVFrame_t PicturePool::Make(int32_t w, int32_t h, uint8_t y, uint8_t u, uint8_t v, uint64_t timeStamp) {
    ORV_Decoder_YUVFrame_t p{};
    p.iWidth = w;
    p.iHeight = h;
    p.iStrideY = w + 16;
    p.iStrideU = w / 2 + 8;
    p.iStrideV = w / 2 + 8;
    p.pY = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(p.iStrideY) * h));
    p.pU = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(p.iStrideU) * (h / 2)));
    p.pV = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(p.iStrideV) * (h / 2)));
    std::memset(p.pY, y, static_cast<size_t>(p.iStrideY) * h);
    std::memset(p.pU, u, static_cast<size_t>(p.iStrideU) * (h / 2));
    std::memset(p.pV, v, static_cast<size_t>(p.iStrideV) * (h / 2));
    p.i64TimeStamp = timeStamp;
    std::lock_guard<std::mutex> guard(m_lock);
    // Only pY is tracked: the record is known by its luma plane, and Forget frees all three
    // planes.
    m_live.insert(p.pY);
    return p;
}

// Erasing first under the lock makes a second or unknown hand-back count as bad and return without
// freeing. The planes are freed after the lock is released.
void PicturePool::Forget(ORV_Decoder_YUVFrame_t& p, bool viaCallback) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_live.erase(p.pY) == 0) {
            ++m_bad;
            return;
        }
        // FreeRefused passes false, so Released counts only returns made through the callback.
        if (viaCallback) ++m_released;
    }
    std::free(p.pY);
    std::free(p.pU);
    std::free(p.pV);
    std::memset(&p, 0, sizeof(p));
}

// user carries the pool. A null record or null user is ignored and not counted as a bad release.
void PicturePool::Release(ORV_Decoder_YUVFrame_t* picture, void* user) {
    if (picture == nullptr || user == nullptr) return;
    static_cast<PicturePool*>(user)->Forget(*picture, true);
}

void PicturePool::FreeRefused(ORV_Decoder_YUVFrame_t& picture) { Forget(picture, false); }

// Records made and not yet handed back by either route.
size_t PicturePool::Outstanding() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_live.size();
}
size_t PicturePool::Released() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_released;
}
size_t PicturePool::BadReleases() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bad;
}

// The byte pattern runs from 1 to 251 and repeats. With seed 250, byte 1 is 1 + 251 % 251 = 1.
ORV_Decoder_PCMFrame_t BlockPool::Make(int32_t channels, int32_t rate, int32_t bytes, uint8_t seed,
                                       uint64_t timeStamp) {
    ORV_Decoder_PCMFrame_t b{};
    b.iChannels = channels;
    b.iSampleRate = rate;
    b.iDataLen = bytes;
    b.pData = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    // Never a zero byte, so that the sound can be told from silence.
    for (int32_t i = 0; i < bytes; ++i) b.pData[i] = static_cast<uint8_t>(1 + (seed + i) % 251);
    b.i64TimeStamp = timeStamp;
    std::lock_guard<std::mutex> guard(m_lock);
    m_live.insert(b.pData);
    return b;
}

// Same rule as PicturePool::Forget, with a single buffer keyed by pData.
void BlockPool::Forget(ORV_Decoder_PCMFrame_t& b, bool viaCallback) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_live.erase(b.pData) == 0) {
            ++m_bad;
            return;
        }
        if (viaCallback) ++m_released;
    }
    std::free(b.pData);
    std::memset(&b, 0, sizeof(b));
}

void BlockPool::Release(ORV_Decoder_PCMFrame_t* block, void* user) {
    if (block == nullptr || user == nullptr) return;
    static_cast<BlockPool*>(user)->Forget(*block, true);
}

void BlockPool::FreeRefused(ORV_Decoder_PCMFrame_t& block) { Forget(block, false); }

size_t BlockPool::Outstanding() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_live.size();
}
size_t BlockPool::Released() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_released;
}
size_t BlockPool::BadReleases() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bad;
}

// Fontconfig keeps what it parsed from its configuration files until the
// process ends (Qt never calls FcFini); that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
