#pragma once
// The fixture of the viewing tests: a stand-in main window holding the live
// view bar (the bar's parent plays the main panel), a probe in registry
// slot 1 counting the refreshes the bar and its panes send, the bar in slot
// 3, and for the tests with streams the network library with the decoder
// and player, simulated recorders logged in and their journals collected.
#include <QWidget>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CClientData.h"
#include "CClientTest.h"
#include "CMessageProbe.h"

class CLiveViewPanel;
class CSplitScreenPanel;
class CVideoPane;

namespace viewtest {

// The lines a simulator's journal wrote (it writes from its own threads).
class CJournal {
public:
    void Attach(clientkit::CSimDevice& sim);
    std::vector<std::string> Lines() const;
    // Lines of one command name ("live-start", "live-stop", ...).
    std::vector<std::string> Of(const std::string& name) const;
    size_t Count(const std::string& name) const { return Of(name).size(); }
    // Streams start without waiting for the device, which takes each start
    // in on a connection of its own: waits (serving events) until the
    // journal holds at least count lines of the command.
    bool WaitFor(const std::string& name, size_t count) const;
    // The hex data of a line ("" when it has none).
    static std::string DataOf(const std::string& line);
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// The main panel's part: a refresh brings the bar's buttons in line.
class CRefreshProbe : public clientkit::CMessageProbe {
public:
    LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    CLiveViewPanel* m_pBar = nullptr;
};

class CViewTest : public clientkit::CClientTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The bar, made and initialised in a shown 1024 x 700 main window at
    // 800 x 600.
    CLiveViewPanel* MakeBar();
    void DestroyBar();
    CSplitScreenPanel* Grid() const;
    CVideoPane* Pane(int i) const;

    // A grid of its own (the bar of its mode is not built here), 400 x 300
    // in a shown holder window, bound to the view mode.
    CSplitScreenPanel* MakeLoneGrid(int nMode, int nLayout);

    // The library with decoder and player (pictures are shown).
    void InitMedia();
    // A simulator of `channels` channels stored in `slot` and logged in.
    clientkit::CSimDevice& AddLoggedIn(int slot, int channels, CJournal* journal = nullptr);

    size_t Refreshes() const;

    CClientData* m_data = nullptr;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<QWidget> m_gridHolder;
    CLiveViewPanel* m_bar = nullptr;  // owned by m_main
    std::unique_ptr<CRefreshProbe> m_probe;
};

// Colours: a QColor of 0xRRGGBB; near within tolerance in each channel.
QColor Rgb(uint32_t rrggbb);
bool Near(const QColor& a, const QColor& b, int tolerance = 8);

}  // namespace viewtest
