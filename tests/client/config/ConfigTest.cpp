/*
 * Implements the remote-configuration fixture and the free helpers its tests share. SetUp prepares
 * the network library, one named simulator and the Chinese texts; Login stores and logs in slot 0,
 * then clears the journal; OpenDialog, ShowPage and OpenAt build the dialog and switch pages, each
 * waiting for device tasks so the simulator's journal is complete when read. Journal filters the
 * simulator's received messages, Writes keeps those whose command is in kWrites, and ExpectWrites
 * compares them with expected blocks. The input helpers drive controls as a user would and wait
 * for the device tasks their handlers start.
 */
#include "ConfigTest.h"
#include "DeviceTaskProbe.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThreadPool>
#include <QTimeEdit>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <random>

#include "CClientData.h"
#include "CGbkCodec.h"
#include "CLangManager.h"
#include "ORV_Net_SDK.h"
#include "controls/CCheckComboBox.h"
#include "controls/CIPAddressCtrl.h"

using namespace clientkit;

// Qt is not built for ThreadSanitizer: the locks with which its raster
// engine hands parts of a large fill to its thread pool are invisible to it,
// so Qt's own memory reads as raced. What Qt does inside its own locks is
// not ours to check; our code stays checked. The same locks order an event
// the player's display thread posts before its delivery; its receiver states
// that order, but the client's application-wide key filter looks at the
// event's type first.
extern "C" const char* __tsan_default_suppressions() {
    // One newline-separated string: each called_from_lib entry silences reports raised inside a
    // whole library, each race entry silences reports in one function.
    return "called_from_lib:libQt6Core.so.6\ncalled_from_lib:libQt6Gui.so.6\ncalled_from_lib:libQt6Widgets.so.6\n"
           "race:CEnterEscFilter::eventFilter\ncalled_from_lib:libglib-2.0.so.0\nrace:tzset_internal\n";
}

namespace configtest {

namespace {
// Requests that change the device (the simulator refuses them to operators
// with 5): the configuration sets, then the other writes.
constexpr uint16_t kWrites[] = {
    0x0211, 0x0215, 0x021D, 0x0221, 0x0303, 0x0307, 0x030F, 0x0315, 0x0319, 0x031D, 0x0325, 0x0329, 0x070D, 0x090F,
    0x0A0D, 0x0A11, 0x0A15, 0x0A19, 0x0A1D, 0x0A21, 0x0A25, 0x0A29, 0x0A2D, 0x0A31, 0x0A35, 0x0A39, 0x032F, 0x0333,
    devsim::CMD_ENCODE_SET, devsim::CMD_CHAN_NAME_SET, devsim::CMD_DISK_INFO_SET, devsim::CMD_DISK_FORMAT_START,
    devsim::CMD_USER_ADD, devsim::CMD_USER_MODIFY, devsim::CMD_USER_DELETE, devsim::CMD_USER_KICK,
    devsim::CMD_SHUTDOWN, devsim::CMD_REBOOT, devsim::CMD_RESET, devsim::CMD_UPGRADE_START,
    devsim::CMD_CONFIG_IMPORT};

// A linear search of the fixed table; any command absent from it counts as a read, so Writes()
// never reports it.
bool IsWrite(uint16_t cmd) { return std::find(std::begin(kWrites), std::end(kWrites), cmd) != std::end(kWrites); }
}  // namespace

// Within one build the same seed gives the same bytes, so a fixture can be rebuilt for the
// expected side of a comparison.
std::vector<uint8_t> Fixture(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    // Drawing from 1 to 255 keeps every byte nonzero, so a zero in a block built from it was put
    // there by a Put helper or by the client.
    std::uniform_int_distribution<int> byte(1, 255);
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(byte(random));
    return out;
}

// No bounds check: the caller keeps offset + width inside the block.
void PutName(std::vector<uint8_t>& block, size_t offset, size_t width, const std::string& bytes) {
    // At most width bytes are copied, and the NUL only follows a shorter text: width 8 and "abc"
    // write 4 bytes and leave the other 4 as they were, while an 8-byte text fills the field with
    // no NUL.
    size_t n = std::min(bytes.size(), width);
    std::memcpy(block.data() + offset, bytes.data(), n);
    if (n < width) block[offset + n] = 0;
}

void PutText(std::vector<uint8_t>& block, size_t offset, size_t width, const std::string& bytes) {
    // Zeroing the whole field first leaves every byte after the text's NUL at 0.
    std::memset(block.data() + offset, 0, width);
    PutName(block, offset, width, bytes);
}

void PutU32(std::vector<uint8_t>& block, size_t offset, uint32_t value) {
    // Least significant byte first: 0x01020304 at offset 0 gives the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) block[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A text the codec cannot convert gives an empty string, not a test failure.
std::string Gbk(const QString& text) { return CGbkCodec::ToGbk(text).value_or(std::string()); }

void ConfigTest::SetUp() {
    // Qt's raster engine fills large areas on the global thread pool; its
    // idle threads would outlive a test by half a minute.
    QThreadPool::globalInstance()->setExpiryTimeout(0);
    CClientTest::SetUp();
    // A derived fixture sets m_bMedia in its constructor, so it is already known here; true loads
    // the decoder and player libraries with the network library, false takes InitNet.
    if (m_bMedia)
        ASSERT_TRUE(ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so"));
    else
        InitNet();
    // The simulator is kept by pointer; Login later stores it in slot 0 of the device table.
    m_sim = &AddSimulator();
    m_sim->SetName("SimRecorder");
    m_data = CClientData::GetInstance();
    // Language 0 gives the Chinese texts the tests compare against, kDone among them.
    ASSERT_TRUE(CLangManager::GetInstance()->SelectLanguage(0));
}

void ConfigTest::TearDown() {
    // The dialog is destroyed before the base fixture's TearDown runs.
    CloseDialog();
    CClientTest::TearDown();
}

void ConfigTest::Login(const char* user, const char* password) {
    StoreDevice(m_data, 0, *m_sim, user, password);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 0, TRUE));
    // Clearing here drops the login's own traffic, so Journal and Writes start at what the test
    // does next.
    ClearJournal();
}

CRemoteConfigDlg* ConfigTest::OpenDialog() {
    m_dlg = std::make_unique<CRemoteConfigDlg>();
    m_dlg->m_iDevIndex = 0;
    // Create starts the first page's reads on device tasks; the wait lets them finish before the
    // dialog is handed out.
    m_dlg->Create();
    // The first page's reads come on device tasks.
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    return m_dlg.get();
}

CRemoteConfigPage* ConfigTest::ShowPage(UINT nIDD) {
    QTreeWidgetItem* item = m_dlg->PageItem(nIDD);
    // A missing item fails the expectation but the call still returns Page(nIDD), which may then
    // be null.
    EXPECT_NE(item, nullptr) << "no tree item of page " << nIDD;
    if (item != nullptr) m_dlg->Tree()->setCurrentItem(item);
    // Making a page current starts its reads; they have answered before the page is returned.
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    return m_dlg->Page(nIDD);
}

CRemoteConfigPage* ConfigTest::OpenAt(UINT nIDD) {
    OpenDialog();
    CRemoteConfigPage* page = ShowPage(nIDD);
    // Cleared after the page shows, so the journal holds neither the opening reads nor this page's
    // reads.
    ClearJournal();
    return page;
}

void ConfigTest::Send(const CRemoteConfigPage* page, int id) {
    // The expected box text and its answer IDOK are registered before the click that raises the
    // box.
    Boxes().ExpectText(kDone, IDOK);
    ClickCtrl(page, id);
}

void ConfigTest::CloseDialog() { m_dlg.reset(); }

std::vector<Sent> ConfigTest::Journal() const {
    std::vector<Sent> out;
    for (const devsim::ReceivedMessage& m : m_sim->Sim().Received()) {
        uint16_t cmd = m.msg.Cmd();
        // Heartbeats, logins and message-channel traffic are dropped; each kept message keeps its
        // command, channel byte and data, in the order received.
        if (cmd == devsim::CMD_HEARTBEAT || cmd == devsim::CMD_LOGIN || cmd == devsim::CMD_MSG_CHANNEL) continue;
        out.push_back({cmd, m.msg.byChannel, m.msg.data});
    }
    return out;
}

std::vector<Sent> ConfigTest::Writes() const {
    std::vector<Sent> out;
    // Journal order is kept, which ExpectWrites compares index by index.
    for (const Sent& sent : Journal())
        if (IsWrite(sent.wCmd)) out.push_back(sent);
    return out;
}

void ConfigTest::FailNext(uint16_t cmd, uint32_t result, int times) {
    devsim::CommandScript script;
    script.wCmd = cmd;
    script.iTimes = times;
    script.result = result;
    // The simulator answers the next times requests of cmd with result; times is passed on
    // unchanged.
    m_sim->Sim().AddScript(script);
}

// The checks run from the most specific type: an address, date or time first, a check list before
// any plain combo, and a button only when checkable, so a push button falls through every case and
// shows "<?>".
QString Shown(const QWidget* ctrl) {
    if (auto* ip = dynamic_cast<const CIPAddressCtrl*>(ctrl)) return ip->GetAddress();
    if (auto* date = dynamic_cast<const QDateEdit*>(ctrl)) return date->date().toString(QStringLiteral("yyyy-MM-dd"));
    if (auto* time = dynamic_cast<const QTimeEdit*>(ctrl)) return time->time().toString(QStringLiteral("HH:mm:ss"));
    if (auto* list = dynamic_cast<const CCheckComboBox*>(ctrl)) return list->GetSummaryText();
    if (auto* combo = dynamic_cast<const QComboBox*>(ctrl)) return combo->currentText();
    if (auto* button = dynamic_cast<const QAbstractButton*>(ctrl); button != nullptr && button->isCheckable())
        return button->isChecked() ? QStringLiteral("[x]") : QStringLiteral("[ ]");
    if (auto* edit = dynamic_cast<const QLineEdit*>(ctrl)) return edit->text();
    if (auto* label = dynamic_cast<const QLabel*>(ctrl)) return label->text();
    return QStringLiteral("<?>");
}

void ExpectShown(const CRemoteConfigPage* page, const std::vector<std::pair<int, QString>>& table) {
    for (const auto& [id, text] : table) {
        // An id with no control on the page adds no failure; only controls that exist are
        // compared.
        QWidget* ctrl = PageCtrl(page, id);
        if (ctrl != nullptr) {
            EXPECT_EQ(Shown(ctrl).toStdString(), text.toStdString()) << "control " << id;
        }
    }
}

namespace {
void Retype(QLineEdit* edit, const QString& text) {
    // Select all and Delete before typing, so the new text replaces the old one through key events
    // as a user's typing would.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}
}  // namespace

void TypeInto(const CRemoteConfigPage* page, int id, const QString& text) {
    QWidget* ctrl = PageCtrl(page, id);
    if (auto* ip = dynamic_cast<CIPAddressCtrl*>(ctrl)) {
        // Split at dots, one part per field: "10.0.1" leaves the fourth field empty, and parts
        // beyond four are ignored.
        QStringList parts = text.split(QLatin1Char('.'));
        for (int i = 0; i < 4; ++i) Retype(ip->Part(i), i < parts.size() ? parts[i] : QString());
        return;
    }
    auto* edit = dynamic_cast<QLineEdit*>(ctrl);
    // An editable combo is typed into through its line edit; a combo that is not editable has
    // none, so the assertion below fails.
    if (auto* combo = dynamic_cast<QComboBox*>(ctrl)) edit = combo->lineEdit();
    ASSERT_NE(edit, nullptr) << "control " << id << " takes no text";
    Retype(edit, text);
}

void PickItem(const CRemoteConfigPage* page, int id, const QString& text) {
    auto* combo = PageCtrl<QComboBox>(page, id);
    if (combo == nullptr) return;
    // findText matches the whole text with case, so a partial name fails the assertion.
    int target = combo->findText(text);
    ASSERT_GE(target, 0) << "no item \"" << text.toStdString() << "\" in control " << id;
    // As a choice in the open list: the item becomes current, then the
    // combo reports the user's choice.
    combo->setCurrentIndex(target);
    // setCurrentIndex alone does not emit activated, the signal of a user's choice, so it is
    // emitted by hand after the index has changed.
    emit combo->activated(target);
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
}

void ClickCtrl(const CRemoteConfigPage* page, int id) {
    auto* button = PageCtrl<QAbstractButton>(page, id);
    if (button == nullptr) return;
    // Check boxes and radio buttons take clicks on their box and text only.
    QPoint at = button->isCheckable() ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
    // What the click started on the device has answered.
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
}

void CheckItem(const CRemoteConfigPage* page, int id, const QString& text, bool on) {
    auto* list = PageCtrl<CCheckComboBox>(page, id);
    if (list == nullptr) return;
    int row = list->findText(text);
    ASSERT_GE(row, 0) << "no item \"" << text.toStdString() << "\" in list " << id;
    // Unlike the other input helpers, this waits for no device tasks.
    list->SetCheck(row, on ? TRUE : FALSE);
}

void InvokeHandler(const CRemoteConfigPage* page, int id) {
    QWidget* ctrl = PageCtrl(page, id);
    // Emitting the signals directly runs the handlers even for a disabled or hidden control, which
    // a mouse click could not reach; any other widget type only waits.
    if (auto* button = dynamic_cast<QAbstractButton*>(ctrl)) emit button->clicked(false);
    if (auto* combo = dynamic_cast<QComboBox*>(ctrl)) emit combo->activated(combo->currentIndex());
    EXPECT_TRUE(clientkit::WaitForDeviceTasks());
}

void ConfigTest::ExpectWrites(const std::vector<Sent>& expected) const {
    std::vector<Sent> writes = Writes();
    // A count mismatch stops the test here, so the loop never indexes past either vector.
    ASSERT_EQ(writes.size(), expected.size()) << "number of writes";
    for (size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE("write " + std::to_string(i));
        EXPECT_EQ(writes[i].wCmd, expected[i].wCmd) << "command";
        EXPECT_EQ(writes[i].byChannel, expected[i].byChannel) << "index";
        const auto& got = writes[i].data;
        const auto& want = expected[i].data;
        // After a size mismatch only the shared prefix is compared, and only the first differing
        // byte of each write is reported.
        EXPECT_EQ(got.size(), want.size()) << "data size";
        for (size_t b = 0; b < std::min(got.size(), want.size()); ++b) {
            if (got[b] == want[b]) continue;
            ADD_FAILURE() << "byte " << b << " is " << int(got[b]) << ", expected " << int(want[b]);
            break;
        }
    }
}

}  // namespace configtest
