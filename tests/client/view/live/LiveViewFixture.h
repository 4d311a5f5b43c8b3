#pragma once
// The fixture of the viewing tests with streams: the network library with
// decoder and player, the simulator's pictures, the journal of the first
// (and a second) simulator, and looks at the records and the library.
#include <QFile>
#include <QImage>
#include <string>

#include "ORV_Net_SDK.h"
#include "CVideoPane.h"
#include "UiProbe.h"
#include "ViewFixture.h"

namespace viewtest {

// Sub and main pictures of the simulator's channels 0..3.
constexpr uint32_t kSubColour[] = {0x804739, 0x806139, 0x807B39, 0x6A8039};
constexpr uint32_t kMainColour2 = 0xD9B036;
constexpr uint32_t kSquare = 0x1E1E8C;
constexpr uint32_t kPaneBack = 0x0E1717;  // COLORREF 0x17170E

class CLiveViewTest : public CViewTest {
protected:
    void SetUp() override {
        CViewTest::SetUp();
        InitMedia();
    }

    QColor Centre(int pane) {
        const QImage image = clientkit::Grab(Pane(pane));
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    bool ShowsColour(int pane, uint32_t rgb, int timeoutMs = 6000) {
        return clientkit::WaitFor([&] { return Near(Centre(pane), Rgb(rgb)); }, timeoutMs);
    }
    LiveEntry& Entry(int dev, int pane) { return m_data->stDevice[dev].stLive[pane]; }
    PaneRecord& Record(int pane) { return m_data->stPane[0][pane]; }
    ORV_Net_SDKStatus_t Status() {
        ORV_Net_SDKStatus_t status{};
        EXPECT_TRUE(ORV_Net_SDKStatusGet(&status));
        return status;
    }
    static bool StartsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }
    // Whether the library records live streams locally (it fails with 1
    // while that part is not built).
    bool RecordingBuilt(uint32_t hRealPlay) {
        const QString probe = Root() + QStringLiteral("/probe.H264");
        if (!ORV_Net_RealPlayDataSaveStart(hRealPlay, QFile::encodeName(probe).constData(), NET_SAVE_FRAME)) {
            EXPECT_EQ(ORV_Net_LastErrorGet(), static_cast<uint32_t>(NET_ERR_OPERATE));
            return false;
        }
        ORV_Net_RealPlayDataSaveStop(hRealPlay);
        QFile::remove(probe);
        return true;
    }

    // Key frames the device sent on the running live streams of the channel.
    static uint64_t KeyFramesSent(clientkit::CSimDevice& sim, int channel) {
        uint64_t sent = 0;
        for (const devsim::SimStreamInfo& stream : sim.Sim().Streams())
            if (stream.bRunning && stream.eKind == devsim::StreamKind::Live && stream.byChannel == channel)
                sent += stream.qwKeyFramesSent;
        return sent;
    }
    // Until the channel's stream has sent two key frames more than `since`
    // (two seconds apart): a recording started before holds the first, so
    // its stop finds it whole.
    static bool KeyFrameRecorded(clientkit::CSimDevice& sim, int channel, uint64_t since) {
        return clientkit::WaitFor([&] { return KeyFramesSent(sim, channel) >= since + 2; }, 20000);
    }

    CJournal m_journal;
    CJournal m_second;
};

}  // namespace viewtest
