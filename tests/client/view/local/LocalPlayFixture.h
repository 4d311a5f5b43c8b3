#pragma once
// The fixture of the local playback tests: a stand-in main window holding
// the local playback bar (slot 8) in view mode 2, a probe in slot 1 that
// brings the bar's buttons in line on a refresh, the network library with
// decoder and player, and recording files made by the test generator.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThreadPool>
#include <memory>
#include <string>

#include "CClientData.h"
#include "CClientTest.h"
#include "local/CLocalPlayPanel.h"
#include "CMessageProbe.h"
#include "CSplitScreenPanel.h"
#include "CVideoPane.h"
#include "ORV_Net_SDK.h"
#include "RecFileGen.h"
#include "UiProbe.h"
#include "UserMessages.h"
#include "ViewFixture.h"

namespace viewtest {

class CLocalRefreshProbe : public clientkit::CMessageProbe {
public:
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        const LRESULT result = CMessageProbe::OnUserMessage(msg, wParam, lParam);
        if (msg == UM_REFRESH_VIEW && m_pBar != nullptr) m_pBar->UpdateButtons();
        return result;
    }
    CLocalPlayPanel* m_pBar = nullptr;
};

class CLocalPlayTest : public clientkit::CClientTest {
protected:
    void SetUp() override {
        CClientTest::SetUp();
        m_data = CClientData::GetInstance();
        m_probe = std::make_unique<CLocalRefreshProbe>();
        m_data->SetWindow(1, m_probe.get());
        m_data->nViewMode = 2;
        ASSERT_TRUE(ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so"));
    }
    void TearDown() override {
        DestroyBar();
        m_data->SetWindow(1, nullptr);
        m_probe.reset();
        QThreadPool::globalInstance()->waitForDone();
        CClientTest::TearDown();
    }

    CLocalPlayPanel* MakeBar() {
        m_main = std::make_unique<QWidget>();
        m_main->resize(1024, 700);
        m_bar = new CLocalPlayPanel(m_main.get());  // owned by the main window
        m_bar->setGeometry(10, 10, 800, 600);
        m_bar->Create();
        m_data->SetWindow(8, m_bar);
        m_probe->m_pBar = m_bar;
        m_main->show();
        clientkit::WaitFor([this] { return m_bar->isVisible(); });
        QCoreApplication::processEvents();
        return m_bar;
    }
    void DestroyBar() {
        if (m_probe != nullptr) m_probe->m_pBar = nullptr;
        if (m_bar != nullptr && m_main != nullptr && m_bar->parentWidget() != m_main.get())
            m_bar->setParent(m_main.get());
        m_bar = nullptr;
        if (m_main != nullptr) m_data->SetWindow(8, nullptr);
        m_main.reset();
    }

    CVideoPane* Pane(int i) const { return m_bar->GetGrid()->GetPane(i); }
    LocalPlayRecord& Record(int i) { return m_data->stLocalPlay[i]; }
    void Select(int i) {
        m_data->iSelPane[2] = i;
        m_bar->UpdateButtons();
    }
    // Plays the path's bytes in the selected pane as the search dialog does.
    LRESULT Play(const QByteArray& path) {
        return SendUserMessage(m_bar, UM_LOCAL_PLAY_FILE, reinterpret_cast<WPARAM>(path.constData()), 0);
    }
    bool ShowsColour(int pane, uint32_t rgb, int timeoutMs = 4000) {
        return clientkit::WaitFor(
            [&] {
                const QImage image = clientkit::Grab(Pane(pane));
                return Near(image.pixelColor(image.width() / 2, image.height() / 2), Rgb(rgb));
            },
            timeoutMs);
    }
    // Pauses the selected pane's file, seeks just past the key frame at 62 s
    // (playing goes on from the next one, at 64 s) and steps with the bar's
    // button until the frame at 65 s shows: the seconds played then.
    uint32_t PauseAt65(LocalPlayRecord& record, const recfilegen::Generated& generated) {
        clientkit::Click(clientkit::Ctrl<QWidget>(m_bar, CLocalPlayPanel::IDC_PLAY_PAUSE));
        uint64_t offset = 0;
        for (const recfilegen::FrameInfo& frame : generated.frames)
            if (frame.byType == 0xA1 && frame.qwTimeStamp - generated.qwFirstKeyUs == 62000000ull)
                offset = frame.qwOffset;
        EXPECT_NE(offset, 0u);
        EXPECT_TRUE(ORV_Net_RecPlayPosSet(record.hRecPlay, static_cast<float>(offset + 1) / generated.qwFileSize));
        // Each step waits for its own frame: a step clicked before the last
        // one showed (a slow machine) would pass 65 unseen.
        uint32_t played = 0;
        for (int i = 0; i < 5 && played != 65; ++i) {
            const uint32_t before = played;
            clientkit::Click(clientkit::Ctrl<QWidget>(m_bar, CLocalPlayPanel::IDC_FRAME_STEP));
            clientkit::WaitFor(
                [&] {
                    return ORV_Net_RecPlayPlayedTimeGet(record.hRecPlay, &played) && played >= 64 && played != before;
                },
                2000);
        }
        return played;
    }
    // A recording at one frame a second, without sound, of that span.
    static recfilegen::Options SlowFile(double seconds) {
        recfilegen::Options options;
        options.byFrameRate = 1;
        options.bAudio = false;
        options.seconds = seconds;
        return options;
    }

    // A recording of the generator in the folder (made), named as given.
    QString MakeFile(const QString& folder, const QByteArray& name, recfilegen::Options options = {},
                     recfilegen::Generated* out = nullptr) {
        QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder) + "/" + name;
        EXPECT_TRUE(recfilegen::Generate(path.toStdString(), options, out));
        return QFile::decodeName(path);
    }

    CClientData* m_data = nullptr;
    std::unique_ptr<QWidget> m_main;
    CLocalPlayPanel* m_bar = nullptr;  // owned by m_main
    std::unique_ptr<CLocalRefreshProbe> m_probe;
};

}  // namespace viewtest
