/*
 * Each remote playback test starts with the network library initialised, a fake mixer installed
 * and one simulated four-channel recorder named DVR1 logged in as device 0, its traffic recorded
 * in m_journal. MakeMainPanel then builds the real main panel and switches it to view 1. The
 * accessors reach the bar, time line and search panel through that panel, so they need
 * MakeMainPanel to have run first. Times are compared as local seconds from Local, and a command's
 * journal data comes back as bytes through DataOf.
 */
#include "PlayBackFixture.h"
#include "DeviceTaskProbe.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <ctime>

#include "controls/CCalendarButton.h"
#include "playback/CPlayBackPanel.h"
#include "playback/CRecSearchPanel.h"
#include "controls/CSkinTreeCtrl.h"
#include "playback/CTimeLineCtrl.h"
#include "playback/CTimeLinePanel.h"
#include "ORV_Net_SDK.h"
#include "UiProbe.h"

namespace viewtest {

void CPlayBackTest::SetUp() {
    CClientTest::SetUp();
    ASSERT_TRUE(ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so"));
    m_mixer = CFakeMixer::Install();
    m_data = CClientData::GetInstance();
    m_sim = &AddSimulator();
    m_sim->SetName("DVR1");
    m_sim->SetCapacity(m_sim->Serial(), 4, m_sim->Firmware());
    m_journal.Attach(*m_sim);
    StoreDevice(m_data, 0, *m_sim);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 0, FALSE));
}

void CPlayBackTest::TearDown() {
    m_panel.reset();
    // Waits for the global thread pool only after the panel is gone, so no pooled task is still
    // running when the base teardown follows.
    QThreadPool::globalInstance()->waitForDone();
    CClientTest::TearDown();
}

int64_t Local(int y, int mo, int d, int h, int mi, int s) {
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    // -1 lets mktime decide whether daylight saving applies on that date, so local wall-clock
    // times convert without a fixed offset.
    t.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&t));
}

void CPlayBackTest::MakeMainPanel() {
    m_panel = std::make_unique<CMainPanel>(nullptr);
    m_panel->resize(1024, 768);
    m_panel->move(0, 0);
    m_panel->Create();
    m_panel->show();
    // The view is switched only once the panel is visible, and queued events are then let run so
    // the switch has taken effect before the test goes on.
    clientkit::WaitFor([this] { return m_panel->isVisible(); });
    m_panel->SwitchView(1);
    QCoreApplication::processEvents();
}

CPlayBackPanel* CPlayBackTest::Bar() const { return m_panel->PlayBackPanel(); }
CTimeLinePanel* CPlayBackTest::TimeLinePanel() const { return m_panel->TimeLinePanel(); }
CTimeLineCtrl* CPlayBackTest::TimeLine() const { return TimeLinePanel()->GetTimeLine(); }
CRecSearchPanel* CPlayBackTest::Search() const { return m_panel->RecSearchPanel(); }

void CPlayBackTest::SelectChannel(int dev, int channel) {
    QTreeWidgetItem* device = Search()->FindDeviceItem(dev);
    ASSERT_NE(device, nullptr);
    ASSERT_LT(channel, device->childCount());
    Search()->GetTree()->setCurrentItem(device->child(channel));
}

void CPlayBackTest::PickDay(int y, int mo, int d) {
    Search()->GetCalendar()->SetDate(static_cast<WORD>(y), static_cast<WORD>(mo), static_cast<WORD>(d));
    emit Search()->GetCalendar()->DayPicked();
}

bool CPlayBackTest::WaitPlayedTo(int64_t t, int timeoutMs) {
    return clientkit::WaitFor(
        [&] {
            const uint32_t h = Record(m_data->iSelPane[1]).hPlay;
            QVMX_Time_t now{};
            // No play handle, a failed query or a zero year all mean no time has been reported
            // yet, so the wait goes on until the timeout.
            if (h == 0 || !ORV_Net_PlayBackCurrentTimeGet(h, &now) || now.wYear == 0) return false;
            return Local(now.wYear, now.byMonth, now.byDay, now.byHour, now.byMinute, now.bySecond) >= t;
        },
        timeoutMs);
}

ORV_Net_SDKStatus_t CPlayBackTest::Status() {
    ORV_Net_SDKStatus_t status{};
    EXPECT_TRUE(ORV_Net_SDKStatusGet(&status));
    return status;
}

std::vector<std::vector<uint8_t>> CPlayBackTest::DataOf(const std::string& name) const {
    std::vector<std::vector<uint8_t>> out;
    for (const std::string& line : m_journal.Of(name)) {
        const std::string hex = CJournal::DataOf(line);
        std::vector<uint8_t> bytes;
        // Two hex digits make each byte. The i + 1 bound drops an odd last digit instead of
        // reading past the string.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        out.push_back(bytes);
    }
    return out;
}

}  // namespace viewtest
