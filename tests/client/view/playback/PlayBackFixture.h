#pragma once
// The fixture of the remote playback tests: the real main panel (its
// playback bar, time line, record search panel and event dispatcher) with
// a simulated recorder of four channels logged in as device 0, the
// network library with decoder and player, the simulator's journal, and
// remote playback as the view.
#include <QDateTime>
#include <memory>
#include <string>
#include <vector>

#include "CClientData.h"
#include "CClientTest.h"
#include "CFakeMixer.h"
#include "CMainPanel.h"
#include "ViewFixture.h"

class CPlayBackPanel;
class CRecSearchPanel;
class CTimeLineCtrl;
class CTimeLinePanel;

namespace viewtest {

// Seconds since 1970 of a local date and time.
int64_t Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);

class CPlayBackTest : public clientkit::CClientTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static uint64_t LocalUs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return static_cast<uint64_t>(Local(y, mo, d, h, mi, s)) * 1000000;
    }
    // The main panel, made and shown at 1024 x 768 in remote playback.
    void MakeMainPanel();

    CPlayBackPanel* Bar() const;
    CTimeLinePanel* TimeLinePanel() const;
    CTimeLineCtrl* TimeLine() const;
    CRecSearchPanel* Search() const;
    // Selects the channel in the search panel's tree.
    void SelectChannel(int dev, int channel);
    // Picks a day in the search panel's calendar.
    void PickDay(int y, int mo, int d);
    PaneRecord& Record(int pane) { return m_data->stPane[1][pane]; }
    PlayBackEntry& Entry(int dev, int pane) { return m_data->stDevice[dev].stPlayBack[pane]; }
    // The selected pane's playback has reported a time at or after t.
    bool WaitPlayedTo(int64_t t, int timeoutMs = 6000);
    ORV_Net_SDKStatus_t Status();
    // Journal lines' data of one command, as bytes.
    std::vector<std::vector<uint8_t>> DataOf(const std::string& name) const;

    CClientData* m_data = nullptr;
    clientkit::CSimDevice* m_sim = nullptr;
    CJournal m_journal;
    std::shared_ptr<CFakeMixerState> m_mixer;
    std::unique_ptr<CMainPanel> m_panel;
};

}  // namespace viewtest
