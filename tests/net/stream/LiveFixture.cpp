/*
 * Fixture for live-view tests. SetUp initialises the library, sets capacity entry 53 of the
 * simulator to 16, records the baseline thread count, registers the notify collector and logs in.
 * TearDown cleans up and checks that the thread count returns to that baseline.
 * Delivered::Callback stores each delivery under its mutex, and Numbers and Video read those
 * records back under the same mutex.
 */
#include "LiveFixture.h"

#include <ctime>

#include "stream/StreamTime.h"

namespace streamtest {

// Each call appends one entry to kinds and one to payloads, so the two stay index-aligned. heads
// only grows in frame mode. count is incremented last, so pollers that read it without the lock
// see a finished record.
uint32_t Delivered::Callback(uint32_t, uint32_t kind, void* data, uint32_t length, void* user) {
    auto* self = static_cast<Delivered*>(user);
    std::lock_guard<std::mutex> guard(self->lock);
    self->kinds.push_back(kind);
    if (self->mode == NET_CBMODE_FRAME) {
        const auto* frame = static_cast<const ORV_Decoder_Frame_t*>(data);
        // In frame mode the reported length must equal the header size plus the payload length: a
        // frame with a 100-byte payload reports QVMX_FRAMEHEAD_SIZE + 100.
        EXPECT_EQ(length, QVMX_FRAMEHEAD_SIZE + frame->stFrameHead.dwPayloadLen);
        self->heads.push_back(frame->stFrameHead);
        self->payloads.emplace_back(frame->pPayload, frame->pPayload + frame->stFrameHead.dwPayloadLen);
    } else {
        const auto* bytes = static_cast<const uint8_t*>(data);
        self->payloads.emplace_back(bytes, bytes + length);
    }
    ++self->count;
    return 0;
}

std::vector<uint8_t> Delivered::Numbers() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<uint8_t> out;
    // This reads only heads, so in payload mode the result is empty.
    for (const auto& h : heads) out.push_back(h.byFrameNo);
    return out;
}

std::vector<std::vector<uint8_t>> Delivered::Video() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::vector<uint8_t>> out;
    // This depends on kinds[i] and payloads[i] coming from the same delivery. Audio is dropped, so
    // any other kind counts as video.
    for (size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] != NET_FRAME_AUDIO) out.push_back(payloads[i]);
    return out;
}

void LiveTest::SetUp() {
    App();
    nettest::ManagerTest::SetUp();
    auto capacity = m_sim->Capacity();
    capacity[53] = 16;
    m_sim->SetCapacity(capacity);
    m_threads = nettest::BaselineThreadCount();
    ASSERT_TRUE(ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so"));
    ASSERT_TRUE(ORV_Net_RegisterDevNotifyCB(&nettest::EventLog::Callback, &m_events));
    m_login = Login();
    ASSERT_NE(m_login, 0u);
}

void LiveTest::TearDown() {
    while (CNetSdkManage::Get()) ORV_Net_Cleanup();
    m_windows.clear();
    Pump(50);
    EXPECT_TRUE(nettest::WaitForThreadCount(m_threads))
        << nettest::ThreadCount() << " threads, " << m_threads << " before";
    nettest::ManagerTest::TearDown();
}

ORV_Net_PlayBackInfo_t LiveTest::PlayBackInfo(int seconds, uint64_t* startUs) {
    // For seconds = 10, start is now minus 3600 and stop is now minus 3590.
    const time_t start = time(nullptr) - 3600;
    const time_t stop = start + seconds;
    // The device's times are local times, as the library reads them.
    auto fill = [](time_t t, QVMX_Time_t* out) {
        *out = QVMX_Time_t{};
        MyMKSysUTime(static_cast<uint64_t>(t) * 1000000, out);
    };
    ORV_Net_PlayBackInfo_t info{};
    fill(start, &info.StartTime);
    fill(stop, &info.StopTime);
    info.HighQuality = 1;
    info.block = 1;
    // This is the same start expressed in microseconds, matching what fill converts.
    if (startUs != nullptr) *startUs = static_cast<uint64_t>(start) * 1000000;
    return info;
}

uint32_t LiveTest::StartLive(uint8_t channel, QWidget* window, Delivered* out, uint8_t stream) {
    auto info = LiveInfo(stream);
    // Without a collector no callback is passed, and the mode falls back to frame mode.
    return ORV_Net_RealPlayStart(m_login, channel, window, &info, out != nullptr ? &Delivered::Callback : nullptr, out,
                                 out != nullptr ? static_cast<ORV_Net_DataCBMode_e>(out->mode) : NET_CBMODE_FRAME);
}

void LiveTest::StartSoundOffAndOn(uint32_t* off, uint32_t* on) {
    *off = StartLive(0, nullptr, nullptr, 2);
    *on = StartLive(1, nullptr, nullptr, 2);
    ASSERT_NE(*off, 0u);
    ASSERT_NE(*on, 0u);
    ASSERT_TRUE(ORV_Net_RealPlayAudioSwitch(*off, false));
    ASSERT_TRUE(ORV_Net_RealPlayAudioSwitch(*on, true));
}

QWidget* LiveTest::NewWindow(int width, int height) {
    m_windows.push_back(std::make_unique<QWidget>());
    m_windows.back()->resize(width, height);
    m_windows.back()->show();
    return m_windows.back().get();
}

QRgb LiveTest::Sample(QWidget* window) {
    // For the default 352×288 window this samples pixel (88, 144).
    return window->grab().toImage().pixel(window->width() / 4, window->height() / 2);
}

}  // namespace streamtest
