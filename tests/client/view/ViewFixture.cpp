/*
 * CJournal gathers a simulator's journal lines under a mutex and filters them by the name between
 * spaces. CViewTest::SetUp registers a CRefreshProbe as window 1, and MakeBar builds a real live
 * view panel in a fresh main widget, registers it as window 3 and links it to the probe so that
 * each UM_REFRESH_VIEW also updates the bar's buttons. TearDown undoes these steps in reverse: it
 * unlinks and frees the bar before unregistering the probe. Rgb and Near compare pane colours
 * channel by channel.
 */
#include "ViewFixture.h"
#include "DeviceTaskProbe.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "live/CLiveViewPanel.h"
#include "CSplitScreenPanel.h"
#include "CVideoPane.h"
#include "ORV_Net_SDK.h"
#include "UiProbe.h"
#include "UserMessages.h"

namespace viewtest {

void CJournal::Attach(clientkit::CSimDevice& sim) {
    // The callback captures this, so the journal must outlive the simulator's writes.
    sim.Sim().SetJournal([this](const std::string& line) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(line);
    });
}

std::vector<std::string> CJournal::Lines() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

std::vector<std::string> CJournal::Of(const std::string& name) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines())
        if (line.find(" " + name + " ") != std::string::npos) out.push_back(line);
    return out;
}

// For example, "x data=ab y" gives "ab", with 6 being the length of " data=". A line without that
// field gives an empty string.
std::string CJournal::DataOf(const std::string& line) {
    const size_t at = line.find(" data=");
    if (at == std::string::npos) return {};
    const size_t end = line.find(' ', at + 6);
    return line.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
}

bool CJournal::WaitFor(const std::string& name, size_t count) const {
    // Waits up to 10 s for at least count matching lines.
    return clientkit::WaitFor([&] { return Count(name) >= count; }, 10000);
}

void CJournal::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.clear();
}

LRESULT CRefreshProbe::OnUserMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The base records the message first, so Refreshes counts it whether or not a bar is linked.
    const LRESULT result = CMessageProbe::OnUserMessage(msg, wParam, lParam);
    if (msg == UM_REFRESH_VIEW && m_pBar != nullptr) m_pBar->UpdateButtons();
    return result;
}

void CViewTest::SetUp() {
    CClientTest::SetUp();
    m_data = CClientData::GetInstance();
    m_probe = std::make_unique<CRefreshProbe>();
    m_data->SetWindow(1, m_probe.get());
}

void CViewTest::TearDown() {
    // The bar goes first, while window 1 is still registered.
    DestroyBar();
    m_data->SetWindow(1, nullptr);
    m_probe.reset();
    // Qt paints large windows with the help of its thread pool, whose
    // threads would idle for half a minute: they end here.
    QThreadPool::globalInstance()->waitForDone();
    CClientTest::TearDown();
}

CLiveViewPanel* CViewTest::MakeBar() {
    m_main = std::make_unique<QWidget>();
    m_main->resize(1024, 700);
    m_bar = new CLiveViewPanel(m_main.get());  // owned by the main window
    m_bar->setGeometry(10, 10, 800, 600);
    m_bar->Create();
    m_data->SetWindow(3, m_bar);
    m_probe->m_pBar = m_bar;
    m_main->show();
    // Waits until the bar is shown, then drains pending events so the first layout and paint have
    // run before the test acts.
    clientkit::WaitFor([this] { return m_bar->isVisible(); });
    QCoreApplication::processEvents();
    return m_bar;
}

void CViewTest::DestroyBar() {
    if (m_probe != nullptr) m_probe->m_pBar = nullptr;
    // A full-screen bar has left the main window: back into it, so that the
    // main window's end takes it along.
    if (m_bar != nullptr && m_main != nullptr && m_bar->parentWidget() != m_main.get()) m_bar->setParent(m_main.get());
    m_bar = nullptr;
    // Resetting the main widget deletes the bar through Qt's parent ownership.
    m_main.reset();
    m_gridHolder.reset();
}

CSplitScreenPanel* CViewTest::MakeLoneGrid(int nMode, int nLayout) {
    m_gridHolder = std::make_unique<QWidget>();
    auto* grid = new CSplitScreenPanel(m_gridHolder.get());  // owned by the holder
    grid->Create();
    grid->setGeometry(0, 0, 400, 300);
    grid->SetLayout(nLayout, FALSE);
    grid->BindViewMode(nMode);
    m_gridHolder->resize(400, 300);
    m_gridHolder->show();
    return grid;
}

// Valid only between MakeBar and DestroyBar.
CSplitScreenPanel* CViewTest::Grid() const { return m_bar->GetGrid(); }

CVideoPane* CViewTest::Pane(int i) const { return Grid()->GetPane(i); }

void CViewTest::InitMedia() { ASSERT_TRUE(ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so")); }

clientkit::CSimDevice& CViewTest::AddLoggedIn(int slot, int channels, CJournal* journal) {
    clientkit::CSimDevice& sim = AddSimulator();
    sim.SetCapacity(sim.Serial(), channels, sim.Firmware());
    if (journal != nullptr) journal->Attach(sim);
    StoreDevice(m_data, slot, sim);
    // A failed login is recorded but does not stop the test, and the simulator is still returned.
    EXPECT_TRUE(clientkit::LoginNow(m_data, slot, FALSE));
    return sim;
}

size_t CViewTest::Refreshes() const { return m_probe->Count(UM_REFRESH_VIEW); }

// For example, 0x112233 gives red 0x11, green 0x22 and blue 0x33.
QColor Rgb(uint32_t rrggbb) { return QColor((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF); }

// Each channel may differ by up to tolerance, inclusive.
bool Near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace viewtest
