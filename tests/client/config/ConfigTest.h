#pragma once
// The fixture of the remote-configuration tests: one simulator named
// "SimRecorder" in slot 0 of the device table, logged in (administrator
// by default), Chinese texts, and the dialog made as the opener makes it,
// driven without a modal loop. Helpers read the simulator's journal of
// received messages and build fixtures.
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "CClientTest.h"
#include "CRemoteConfigDlg.h"
#include "CRemoteConfigPage.h"
#include "UiProbe.h"

class CClientData;

namespace configtest {

// The box a write the device took ends with.
inline const QString kDone = QStringLiteral("操作成功！");

// A block of that size whose bytes are none of them zero.
std::vector<uint8_t> Fixture(size_t size, uint32_t seed);
// Text (GBK bytes, or any bytes) in a field of width bytes: PutName writes
// it and its NUL and leaves the bytes behind as they were (a device's
// field); PutText zero-fills the rest of the field (what the client writes
// for a text it changed).
void PutName(std::vector<uint8_t>& block, size_t offset, size_t width, const std::string& bytes);
void PutText(std::vector<uint8_t>& block, size_t offset, size_t width, const std::string& bytes);
void PutU32(std::vector<uint8_t>& block, size_t offset, uint32_t value);
std::string Gbk(const QString& text);

struct Sent {
    uint16_t wCmd;
    uint8_t byChannel;
    std::vector<uint8_t> data;
};

class ConfigTest : public clientkit::CClientTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs slot 0 in as that account.
    void Login(const char* user = "admin", const char* password = "admin123");
    // A dialog for slot 0, initialised (page 343 shown and loaded).
    CRemoteConfigDlg* OpenDialog();
    // Makes the page current through the tree, as a click on its item does.
    CRemoteConfigPage* ShowPage(UINT nIDD);
    // A dialog opened on that page, its reads out of the journal.
    CRemoteConfigPage* OpenAt(UINT nIDD);
    // Clicks Set (or another sending button) and expects the success box.
    void Send(const CRemoteConfigPage* page, int id);
    void CloseDialog();

    devsim::CDeviceSimulator& Sim() { return m_sim->Sim(); }
    clientkit::CSimDevice& SimDevice() { return *m_sim; }
    CRemoteConfigDlg* Dialog() { return m_dlg.get(); }

    // Messages the device received since the last ClearJournal, heartbeats
    // and logins aside.
    std::vector<Sent> Journal() const;
    // The set requests among them (configuration and the other writes).
    std::vector<Sent> Writes() const;
    void ClearJournal() { m_sim->Sim().ClearReceived(); }
    size_t Count(uint16_t cmd) const { return m_sim->Sim().ReceivedCmd(cmd).size(); }
    // A script failing the next `times` requests cmd with a result code.
    void FailNext(uint16_t cmd, uint32_t result, int times = 1);
    // The writes since the last ClearJournal are exactly these (command,
    // index, data), in order; a mismatch names the first differing byte.
    void ExpectWrites(const std::vector<Sent>& expected) const;
    // The texts of the boxes shown so far.
    std::vector<QString> BoxTexts() { return Boxes().Texts(); }

    // Set by a fixture's constructor: the network library decodes and shows
    // streams (the decoder and player libraries initialised too).
    bool m_bMedia = false;
    CClientData* m_data = nullptr;
    clientkit::CSimDevice* m_sim = nullptr;
    std::unique_ptr<CRemoteConfigDlg> m_dlg;
};

// The control of that id on the page.
template <typename T = QWidget>
T* PageCtrl(const CRemoteConfigPage* page, int id) {
    return clientkit::Ctrl<T>(page, id);
}

// What a control shows: an edit's or label's text, a combo's current item,
// "[x]" or "[ ]" for a check box or radio button, an address, a date
// (yyyy-MM-dd) or time (HH:mm:ss).
QString Shown(const QWidget* ctrl);
// Each (control id, shown) of the table, on the page.
void ExpectShown(const CRemoteConfigPage* page, const std::vector<std::pair<int, QString>>& table);
// The user's input: replacing an edit's text by typing, choosing a combo's
// item from its list, clicking a button, check box or radio button.
void TypeInto(const CRemoteConfigPage* page, int id, const QString& text);
void PickItem(const CRemoteConfigPage* page, int id, const QString& text);
void ClickCtrl(const CRemoteConfigPage* page, int id);
// Sets the check of the item of that text in a check list, as a click on
// its box does.
void CheckItem(const CRemoteConfigPage* page, int id, const QString& text, bool on = true);
// Runs the control's handler (a button's clicked, a combo's activated) as a
// direct call would, whatever the widget's state.
void InvokeHandler(const CRemoteConfigPage* page, int id);

}  // namespace configtest
