#pragma once
// The library initialised with the decoder and player libraries, a
// simulated recorder of 16 channels logged in, and collectors for what the
// data callback and the notify callback receive.
#include <gtest/gtest.h>

#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "ManagerFixture.h"
#include "ORV_Net_SDK.h"
#include "SessionFixture.h"
#include "StreamGuiUtil.h"

namespace streamtest {

// Frames the data callback delivered (frame-record form: header and
// payload; payload form: the payload alone).
struct Delivered {
    uint32_t mode = NET_CBMODE_FRAME;
    std::mutex lock;
    std::vector<QVMX_FrameHead_t> heads;            // frame-record form
    std::vector<uint32_t> kinds;
    std::vector<std::vector<uint8_t>> payloads;
    std::atomic<uint32_t> count{0};

    static uint32_t Callback(uint32_t handle, uint32_t kind, void* data, uint32_t length, void* user);
    std::vector<uint8_t> Numbers();
    // Payloads of the video frames, in order.
    std::vector<std::vector<uint8_t>> Video();
};

class LiveTest : public nettest::ManagerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A playback of `seconds` recorded seconds starting an hour ago.
    static ORV_Net_PlayBackInfo_t PlayBackInfo(int seconds, uint64_t* startUs = nullptr);
    uint32_t StartLive(uint8_t channel, QWidget* window, Delivered* out, uint8_t stream = 1);
    // Sub-stream live views of channels 0 and 1 without a window, the first
    // with its sound switched off, the second with it on.
    void StartSoundOffAndOn(uint32_t* off, uint32_t* on);
    QWidget* NewWindow(int width = 352, int height = 288);
    // A point of the picture left of centre, away from the square some
    // channels show there.
    static QRgb Sample(QWidget* window);
    static QRgb Rgb(uint32_t rrggbb) { return qRgb((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF); }

    ORV_Net_LoginHandle_t m_login = 0;
    nettest::EventLog m_events;
    std::vector<std::unique_ptr<QWidget>> m_windows;
    int m_threads = 0;
};

}  // namespace streamtest
