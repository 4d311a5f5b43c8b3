// The device panel and its dialogs against two simulators that also
// answer device searches: adding a discovered device, the add and login
// cases, names that clash, a logout the device does not answer, the
// firmware upgrade and dragging a channel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>

#include "CAddDeviceDlg.h"
#include "CByteWriter.h"
#include "CheckedFormat.h"
#include "CClientData.h"
#include "CClientTest.h"
#include "DeviceTaskProbe.h"
#include "CDeviceLoginDlg.h"
#include "CFakeMixer.h"
#include "CGbkCodec.h"
#include "controls/CIPAddressCtrl.h"
#include "CLangManager.h"
#include "CMainPanel.h"
#include "CRenameDeviceDlg.h"
#include "controls/CSkinTreeCtrl.h"
#include "ShellProbes.h"
#include "UiProbe.h"

using namespace clientkit;

namespace {

constexpr uint16_t kCmdGeneralSet = 0x0303;

class DeviceDialogsTest : public CClientTest {
public:
    void SetUp() override {
        CClientTest::SetUp();
        InitNet();
        m_mixer = CFakeMixer::Install();
        m_first = &AddSimulator();
        m_second = &AddSimulator();
        StartDiscovery();
        ASSERT_TRUE(QS_InitProtocol());
        m_data = CClientData::GetInstance();
        m_probes = std::make_unique<shellprobe::ScopedFactory>();
        m_panel = shellprobe::MakeShownMainPanel();
        // The discovery library knows both recorders before a dialog asks.
        ASSERT_TRUE(WaitFor([] {
            QS_DevSearch(false, 0);
            int n = 0;
            QS_FindHandle_t find = QS_FindDevStatus(QS_TYPE_DVR);
            QS_DevStatus_t record{};
            while (QS_FindDevStatusNext(find, &record)) n += record.bOnline ? 1 : 0;
            QS_FindDevStatusClose(find);
            return n == 2;
        }, 10000));
    }
    void TearDown() override {
        m_panel.reset();
        m_probes.reset();
        QS_FreeProtocol();
        CClientTest::TearDown();
    }

    CDevicePanel* Devices() { return m_panel->DevicePanel(); }
    CSkinTreeCtrl* Tree() { return Devices()->Tree(); }
    shellprobe::Log& Log() { return *m_probes->log; }

    static QTreeWidgetItem* ListItem(CLangDialog* d, const QString& name) {
        auto* list = Ctrl<QTreeWidget>(d, 213);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name) return list->topLevelItem(i);
        return nullptr;
    }
    static void Type(CLangDialog* d, int id, const QString& text) { Ctrl<QLineEdit>(d, id)->setText(text); }
    static QString Text(CLangDialog* d, int id) { return Ctrl<QLineEdit>(d, id)->text(); }

    // Picks a discovered device in the add dialog and types an account.
    static void Pick(CLangDialog* d, const QString& name, const char* user, const char* password) {
        QTreeWidgetItem* item = ListItem(d, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        Ctrl<QTreeWidget>(d, 213)->setCurrentItem(item);
        Type(d, 274, user);
        Type(d, 275, password);
    }

    // The question before the entry of the same device in a slot is
    // replaced.
    QString ReplaceQuestion(int slot) const {
        const DeviceRecord& dev = m_data->stDevice[slot];
        return FormatText(LangText(2630), {CGbkCodec::ToUnicode(dev.szDevName), CGbkCodec::ToUnicode(dev.szIP),
                                           unsigned{dev.wPort}});
    }

    // An upgrade package of the given version.
    void WritePackage(uint32_t version) {
        std::vector<uint8_t> bytes;
        CByteWriter w(bytes);
        w.U32(20);
        w.U32(0x11111111);
        w.U32(0x22222222);
        w.U32(version);
        w.U32(1);
        w.U32(0xA0);
        w.U32(3000);
        w.Zeros(20);
        for (int i = 0; i < 3000; ++i) w.U8(static_cast<uint8_t>(i * 7));
        WriteFile(ConfigDir() + "/upgrade.img", QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<qsizetype>(bytes.size())));
    }

    // Adds the discovered device through the add button.
    void AddThroughDialog(const QString& name, const char* user, const char* password) {
        ExpectModal(CAddDeviceDlg::IDD, [&](CLangDialog* d) {
            Pick(d, name, user, password);
            Click(Ctrl<QPushButton>(d, IDOK));
        });
        ClickDevices(1012);
    }

    // A button of the device panel, and the device work it started (a
    // login, a logout) waited for.
    void ClickDevices(int id) {
        Click(Ctrl<QAbstractButton>(Devices(), id));
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    }

    std::shared_ptr<CFakeMixerState> m_mixer;
    CSimDevice* m_first = nullptr;
    CSimDevice* m_second = nullptr;
    CClientData* m_data = nullptr;
    std::unique_ptr<shellprobe::ScopedFactory> m_probes;
    std::unique_ptr<CMainPanel> m_panel;
};

TEST_F(DeviceDialogsTest, TheAddDialogListsBothRecordersAndThePickedOneLogsIn) {
    ExpectModal(CAddDeviceDlg::IDD, [&](CLangDialog* d) {
        EXPECT_EQ(Ctrl<QTreeWidget>(d, 213)->topLevelItemCount(), 2);
        EXPECT_NE(ListItem(d, "SimDVR-1"), nullptr);
        Pick(d, "SimDVR-2", "admin", "admin123");
        EXPECT_EQ(Text(d, 272), "SimDVR-2");
        EXPECT_EQ(Ctrl<CIPAddressCtrl>(d, 280)->GetAddress(), "127.0.0.1");
        EXPECT_EQ(Text(d, 273), QString::number(m_second->Port()));
        EXPECT_EQ(Text(d, 276).toStdString(), m_second->Mac());
        EXPECT_EQ(Text(d, 277).toStdString(), m_second->Serial());
        // Software: the application version; hardware: the firmware, as
        // the information dialog shows the same record.
        EXPECT_EQ(Text(d, 278), "1.4.0 (build 7)");
        EXPECT_EQ(Text(d, 279), "2.1.3 (build 5)");
        Click(Ctrl<QPushButton>(d, IDOK));
    });
    ClickDevices(1012);

    const DeviceRecord& dev = m_data->stDevice[0];
    ASSERT_NE(dev.dwLoginHandle, 0u);
    EXPECT_STREQ(dev.szDevName, "SimDVR-2");
    EXPECT_STREQ(dev.szUserName, "admin");
    EXPECT_EQ(dev.szPassword[0], '\0') << "the password is gone after the login";
    for (uint16_t cmd : std::initializer_list<uint16_t>{devsim::CMD_LOGIN, devsim::CMD_CAPACITY_GET, kCmdGeneralGet, kCmdNetworkGet,
                         devsim::CMD_CHAN_NAME_GET})
        EXPECT_EQ(m_second->Sim().ReceivedCmd(cmd).size(), 1u) << std::hex << cmd;
    EXPECT_TRUE(m_first->Sim().ReceivedCmd(devsim::CMD_LOGIN).empty());
    ASSERT_EQ(Tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* item = Tree()->topLevelItem(0);
    EXPECT_EQ(item->text(0), "SimDVR-2");
    ASSERT_EQ(item->childCount(), 4);
    EXPECT_EQ(item->child(0)->text(0).toStdString(), m_second->Sim().ChannelNames()[0]);
    EXPECT_TRUE(item->isExpanded());
    EXPECT_GE(Log().Count("search.RebuildTree"), 1u);
    EXPECT_GE(Log().Count("live.UpdateButtons"), 1u);
}

TEST_F(DeviceDialogsTest, AddCases) {
    // Slot 3 holds the first recorder under an old address, logged out.
    DeviceRecord& old = m_data->stDevice[3];
    std::strcpy(old.szDevName, "Old name");
    std::strcpy(old.szIP, "10.0.0.9");
    std::strcpy(old.stCapacity.szSerial, m_first->Serial().c_str());
    // Slot 5 holds a device at an address and port the hand-typed one will
    // match.
    std::strcpy(m_data->stDevice[5].szDevName, "By address");
    std::strcpy(m_data->stDevice[5].szIP, "10.0.0.77");
    m_data->stDevice[5].wPort = 8000;
    // Slot 7 held a device that was deleted: its serial stays, its address
    // is gone.
    std::strcpy(m_data->stDevice[7].stCapacity.szSerial, "GONE-7");
    const auto byHand = [](const char* address, const char* port) {
        return [=](CLangDialog* d) {
            Type(d, 277, "");
            Ctrl<CIPAddressCtrl>(d, 280)->SetAddress(address);
            Type(d, 273, port);
        };
    };
    const QString replaceOld = FormatText(LangText(2630), {QStringLiteral("Old name"), QStringLiteral("10.0.0.9"),
                                                           unsigned{m_first->Port()}});
    const QString replaceByAddress = FormatText(LangText(2630), {QStringLiteral("By address"),
                                                                 QStringLiteral("10.0.0.77"), 8000u});
    old.wPort = m_first->Port();
    // An address typed in part ("192.168"): its blank parts would be read
    // as 0 and stored.
    const auto partAddress = [](CLangDialog* d) {
        auto* address = Ctrl<CIPAddressCtrl>(d, 280);
        address->ClearAddress();
        QTest::keyClicks(address->Part(0), QStringLiteral("192"));
        QTest::keyClicks(address->Part(1), QStringLiteral("168"));
    };
    struct Case {
        const char* what;
        std::function<void(CLangDialog*)> fill;
        QString box;     // empty: none
        int answer;      // to the box
        int slot;        // -1: the dialog stays open
    } cases[] = {
        {"no name", [](CLangDialog* d) { Type(d, 272, ""); }, LangText(965), IDOK, -1},
        {"no user", [](CLangDialog* d) { Type(d, 274, ""); }, LangText(207), IDOK, -1},
        {"no password", [](CLangDialog* d) { Type(d, 275, ""); }, LangText(208), IDOK, -1},
        {"no address", [](CLangDialog* d) { Ctrl<CIPAddressCtrl>(d, 280)->ClearAddress(); }, LangText(2725), IDOK,
         -1},
        {"an address in part", partAddress, LangFormat(2726, {QStringLiteral("192.168._._")}), IDOK, -1},
        {"port 0, which the table's next load would not take back", [](CLangDialog* d) { Type(d, 273, "0"); },
         LangText(2620), IDOK, -1},
        {"the same device is not replaced without a yes", [](CLangDialog*) {}, replaceOld, IDNO, -1},
        {"the serial finds its slot though the address moved", [](CLangDialog*) {}, replaceOld, IDYES, 3},
        {"without a serial the address and port find the slot", byHand("10.0.0.77", "8000"), replaceByAddress, IDYES,
         5},
        {"a pasted port is held at 65535", byHand("10.0.0.78", "70000"), {}, IDOK, 0},
        {"the same address on another port is another device", byHand("10.0.0.77", "8001"), {}, IDOK, 1},
        {"a deleted device's serial holds no slot",
         [&](CLangDialog* d) {
             byHand("10.0.0.90", "8002")(d);
             Type(d, 277, "GONE-7");
         },
         {}, IDOK, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAddDeviceDlg dlg(nullptr);
        bool open = false;
        if (!c.box.isEmpty()) Boxes().ExpectText(c.box, c.answer);
        ExpectModal(CAddDeviceDlg::IDD, [&](CLangDialog* d) {
            Pick(d, "SimDVR-1", "admin", "admin123");
            c.fill(d);
            Click(Ctrl<QPushButton>(d, IDOK));
            open = d->isVisible();
            if (open) d->EndDialog(IDCANCEL);
        });
        int result = dlg.DoModal();
        EXPECT_EQ(Boxes().Unanswered(), 0u);
        EXPECT_EQ(open, c.slot < 0);
        if (c.slot < 0) continue;
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dlg.m_iDevIndex, c.slot);
    }
    EXPECT_STREQ(old.szIP, "127.0.0.1");
    EXPECT_STREQ(old.szDevName, "SimDVR-1");
    EXPECT_EQ(m_data->stDevice[0].wPort, 65535);
    EXPECT_STREQ(m_data->stDevice[1].szIP, "10.0.0.77");
    EXPECT_EQ(m_data->stDevice[1].wPort, 8001);
    EXPECT_EQ(m_data->stDevice[5].wPort, 8000);
    EXPECT_EQ(Boxes().Unanswered(), 0u);

    // A device of the table that is logged in cannot be added twice; a
    // full table is told.
    ASSERT_TRUE(clientkit::LoginNow(m_data, 3, TRUE));
    for (int i = 0; i < kDeviceCount; ++i)
        if (m_data->stDevice[i].szIP[0] == '\0') std::strcpy(m_data->stDevice[i].szIP, "10.9.9.9");
    struct Refusal {
        const char* what;
        const char* device;
        UINT text;
    } refusals[] = {{"logged in already", "SimDVR-1", 956}, {"no free slot", "SimDVR-2", 2001}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        Boxes().ExpectText(LangText(r.text), IDOK);
        CAddDeviceDlg dlg(nullptr);
        ExpectModal(CAddDeviceDlg::IDD, [&](CLangDialog* d) {
            Pick(d, r.device, "admin", "admin123");
            Click(Ctrl<QPushButton>(d, IDOK));
            EXPECT_TRUE(d->isVisible());
            d->EndDialog(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
}

// The add dialog opens in the name, the first field one types in, and Tab
// goes through the fields one can type in, passing the read-only ones by.
TEST_F(DeviceDialogsTest, TheAddDialogOpensInTheNameAndTabSkipsTheReadOnlyFields) {
    CAddDeviceDlg dlg(nullptr);
    ExpectModal(CAddDeviceDlg::IDD, [&](CLangDialog* d) {
        auto* name = Ctrl<QLineEdit>(d, 272);
        EXPECT_EQ(d->focusWidget(), name);
        std::vector<int> order;
        for (QWidget* w = name->nextInFocusChain(); w != name && order.size() < 40; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) == 0 || !w->isVisibleTo(d) || !w->isEnabled()) continue;
            QWidget* ctrl = qobject_cast<CIPAddressCtrl*>(w->parentWidget()) != nullptr ? w->parentWidget() : w;
            const int id = CtrlId(ctrl);
            if (order.empty() || order.back() != id) order.push_back(id);
        }
        EXPECT_EQ(order, (std::vector<int>{280, 273, 274, 275, 277, IDOK, IDCANCEL, 215, 213}));
        d->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DeviceDialogsTest, AFailedLoginOfAnAddedDeviceLeavesNoPassword) {
    Boxes().ExpectText(LangText(926), IDOK);
    AddThroughDialog("SimDVR-1", "admin", "wrong");
    EXPECT_EQ(m_data->stDevice[0].dwLoginHandle, 0u);
    EXPECT_EQ(m_data->stDevice[0].szPassword[0], '\0');
    ASSERT_EQ(Tree()->topLevelItemCount(), 1) << "stored all the same";
}

TEST_F(DeviceDialogsTest, LoginDialogCases) {
    StoreDevice(m_data, 0, *m_first, "admin", "");
    std::strcpy(m_data->stDevice[0].stCapacity.szSerial, m_first->Serial().c_str());
    uint16_t stored = static_cast<uint16_t>(m_first->Port() + 100);
    m_data->stDevice[0].wPort = stored;
    Devices()->FillTree();

    // The recorder answers from another port: shown with a note, stored by
    // OK only; port 0 and a wrong password keep the dialog open.
    Boxes().ExpectText(LangText(2620), IDOK);
    Boxes().ExpectText(LangText(926), IDOK);
    ExpectModal(CDeviceLoginDlg::IDD, [&](CLangDialog* d) {
        EXPECT_EQ(Text(d, 273), QString::number(m_first->Port()));
        auto* note = Ctrl<QLabel>(d, CDeviceLoginDlg::IDC_NOTE);
        EXPECT_FALSE(note->isHidden());
        EXPECT_TRUE(note->text().contains(QString::number(m_first->Port())));
        EXPECT_TRUE(note->text().contains(QString::number(stored)));
        EXPECT_EQ(m_data->stDevice[0].wPort, stored) << "nothing stored before OK";
        EXPECT_TRUE(Ctrl<QLineEdit>(d, 275)->hasFocus() || QApplication::focusWidget() == nullptr);
        Type(d, 273, "0");
        Type(d, 275, "admin123");
        Click(Ctrl<QPushButton>(d, IDOK));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(m_data->stDevice[0].wPort, stored) << "nothing stored";
        Type(d, 273, QString::number(m_first->Port()));
        Type(d, 275, "wrong");
        Click(Ctrl<QPushButton>(d, IDOK));
        // The login runs on a device task; the dialog holds its input
        // until the refusal has come.
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
        EXPECT_TRUE(d->isVisible());
        Type(d, 275, "admin123");
        Click(Ctrl<QPushButton>(d, IDOK));
        // The login's end closes the dialog.
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    });
    Tree()->setCurrentItem(Tree()->topLevelItem(0));
    ClickDevices(1011);
    ASSERT_NE(m_data->stDevice[0].dwLoginHandle, 0u);
    EXPECT_EQ(m_data->stDevice[0].wPort, m_first->Port());
    EXPECT_EQ(m_data->stDevice[0].szPassword[0], '\0');
    EXPECT_TRUE(Ctrl<QAbstractButton>(Devices(), 1014)->isEnabled());

    // A logged-in device: information only, closed with "Close" (in
    // Chinese too: it closes a dialog, it does not exit).
    CLangManager::GetInstance()->SelectLanguage(0);
    ExpectModal(CDeviceLoginDlg::IDD, [&](CLangDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("设备信息"));
        EXPECT_EQ(Ctrl<QPushButton>(d, IDOK)->text(), QStringLiteral("关闭"));
        EXPECT_EQ(Text(d, 278), "1.4.0 (build 7)");
        EXPECT_EQ(Text(d, 279), "2.1.3 (build 5)");
        EXPECT_FALSE(Ctrl<QLineEdit>(d, 275)->isEnabled());
        EXPECT_TRUE(Ctrl<QLabel>(d, CDeviceLoginDlg::IDC_NOTE)->isHidden());
        Click(Ctrl<QPushButton>(d, IDOK));
        EXPECT_FALSE(d->isVisible());
    });
    ClickDevices(1014);
    CLangManager::GetInstance()->SelectLanguage(1);

    // Double-clicking a channel of a logged-out device asks for the login;
    // of a logged-in one, opens it in the selected pane.
    Log().Clear();
    emit Tree()->itemDoubleClicked(Tree()->topLevelItem(0)->child(2), 0);
    EXPECT_EQ(Log().Count("live.OpenInSelectedPane 0 2"), 1u);
    clientkit::LogoutNow(m_data, 0, TRUE, TRUE);
    Devices()->UpdateDevice(0);
    ExpectModal(CDeviceLoginDlg::IDD, [](CLangDialog* d) { d->EndDialog(IDCANCEL); });
    emit Tree()->itemDoubleClicked(Tree()->topLevelItem(0)->child(2), 0);
}

TEST_F(DeviceDialogsTest, ASecondDeviceOfTheSameName) {
    m_second->SetName("SimDVR-1");
    StoreDevice(m_data, 0, *m_first);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 0, TRUE));
    Devices()->FillTree();

    // An operator may not rename it: 997, and the session ends. (The
    // discovery list still names the device as it started.)
    Boxes().ExpectText(LangText(997), IDOK);
    AddThroughDialog("SimDVR-2", "operator", "op123");
    ASSERT_EQ(m_second->Sim().ReceivedCmd(devsim::CMD_LOGIN).size(), 1u);
    EXPECT_EQ(m_second->Sim().ReceivedCmd(devsim::CMD_LOGOUT).size(), 1u);
    EXPECT_EQ(m_data->stDevice[1].dwLoginHandle, 0u);

    // An administrator renames it: the proposal, the refusals, then the
    // device's general block with only the name changed.
    std::vector<uint8_t> before = m_second->Sim().ConfigBlock(kCmdGeneralGet, 0);
    ExpectModal(CAddDeviceDlg::IDD, [&](CLangDialog* d) {
        Pick(d, "SimDVR-2", "admin", "admin123");
        Click(Ctrl<QPushButton>(d, IDOK));
        // The login runs on a device task; its end asks for the new name
        // and closes the dialog.
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    });
    Boxes().ExpectText(ReplaceQuestion(1), IDYES);
    Boxes().ExpectText(LangText(965), IDOK);
    Boxes().ExpectText(LangText(847), IDOK);
    QString proposal;
    ExpectModal(CRenameDeviceDlg::IDD, [&](CLangDialog* d) {
        proposal = Text(d, 272);
        EXPECT_EQ(Text(d, 273), "SimDVR-1");
        Type(d, 272, "   ");
        Click(Ctrl<QPushButton>(d, IDOK));
        Type(d, 272, QString(32, 'x'));
        Click(Ctrl<QPushButton>(d, IDOK));
        EXPECT_TRUE(d->isVisible());
        Type(d, 272, " Back door ");
        Click(Ctrl<QPushButton>(d, IDOK));
        // The new name goes to the device on a device task; its end closes
        // the dialog.
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
    });
    ClickDevices(1012);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^SimDVR-1_\\d+$")).match(proposal).hasMatch()) << proposal.toStdString();
    EXPECT_NE(m_data->stDevice[1].dwLoginHandle, 0u);
    EXPECT_STREQ(m_data->stDevice[1].szDevName, "Back door");
    auto sets = m_second->Sim().ReceivedCmd(kCmdGeneralSet);
    ASSERT_EQ(sets.size(), 1u);
    std::vector<uint8_t> expected = before;
    std::memset(expected.data(), 0, 10);
    std::memcpy(expected.data(), "Back door", 10);
    EXPECT_EQ(sets[0].msg.data, expected) << "only the name differs";
    EXPECT_EQ(m_second->Sim().DeviceName(), "Back door");
}

// Two recorders at one address, each on its own port: adding the second by
// hand beside the first (known by its serial since its last login) takes a
// slot of its own and logs in there, the first left as it was.
TEST_F(DeviceDialogsTest, ASecondDeviceAtTheSameAddressTakesASlotOfItsOwn) {
    StoreDevice(m_data, 0, *m_first);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 0, TRUE));
    clientkit::LogoutNow(m_data, 0, TRUE, TRUE);
    ASSERT_EQ(std::string(m_data->stDevice[0].stCapacity.szSerial), m_first->Serial());
    Devices()->FillTree();
    ExpectModal(CAddDeviceDlg::IDD, [&](CLangDialog* d) {
        Type(d, 272, "By hand");
        Ctrl<CIPAddressCtrl>(d, 280)->SetAddress("127.0.0.1");
        Type(d, 273, QString::number(m_second->Port()));
        Type(d, 274, "admin");
        Type(d, 275, "admin123");
        Type(d, 277, "");
        Click(Ctrl<QPushButton>(d, IDOK));
    });
    ClickDevices(1012);
    EXPECT_STREQ(m_data->stDevice[0].szDevName, "SimDVR-1");
    EXPECT_EQ(m_data->stDevice[0].wPort, m_first->Port());
    EXPECT_EQ(m_data->stDevice[1].wPort, m_second->Port());
    EXPECT_NE(m_data->stDevice[1].dwLoginHandle, 0u);
    EXPECT_EQ(m_second->Sim().ReceivedCmd(devsim::CMD_LOGIN).size(), 1u);
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);
}

TEST_F(DeviceDialogsTest, DeletingADeviceFreesItsSlotAndKeepsItsMac) {
    StoreDevice(m_data, 2, *m_first);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 2, TRUE));
    Devices()->FillTree();
    Tree()->setCurrentItem(Devices()->FindDeviceItem(2));
    QString ask = LangFormat(706, {QStringLiteral("SimDVR-1")});
    Boxes().ExpectText(ask, IDNO);
    ClickDevices(1013);
    EXPECT_NE(m_data->stDevice[2].dwLoginHandle, 0u) << "No keeps it";
    Boxes().ExpectText(ask, IDYES);
    ClickDevices(1013);
    const DeviceRecord& dev = m_data->stDevice[2];
    EXPECT_EQ(dev.dwLoginHandle, 0u);
    EXPECT_TRUE(m_first->Sim().WaitForCmd(devsim::CMD_LOGOUT, 1, 3000));
    EXPECT_FALSE(dev.IsUsed());
    EXPECT_EQ(dev.szIP[0], '\0');
    EXPECT_EQ(dev.wPort, 0);
    EXPECT_EQ(std::string(dev.szMAC), m_first->Mac());
    EXPECT_EQ(Devices()->FindDeviceItem(2), nullptr);
    EXPECT_FALSE(Ctrl<QAbstractButton>(Devices(), 1013)->isEnabled());
}

// The delete of a device whose download runs asks once, the download
// question (it asks whether to delete), and stops the downloads only when
// the delete goes ahead: a No leaves the download running.
TEST_F(DeviceDialogsTest, DeletingADownloadingDeviceAsksOnceAndStopsItsDownloadsOnlyOnYes) {
    StoreDevice(m_data, 2, *m_first);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 2, TRUE));
    Devices()->FillTree();
    shellprobe::DownloadProbe downloads(m_probes->log);
    m_data->SetWindow(10, &downloads);
    downloads.m_bActive = true;
    downloads.m_iDevice = 2;
    const std::string stop = "download.StopDeviceDownloads 2";
    for (UINT answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        Tree()->setCurrentItem(Devices()->FindDeviceItem(2));
        Boxes().ExpectText(LangText(1002), answer);
        ClickDevices(1013);
        EXPECT_EQ(Boxes().Boxes().size(), 1u) << "one question";
        Boxes().Reset();
        const bool bDeleted = answer == IDYES;
        EXPECT_EQ(Log().Count(stop), bDeleted ? 1u : 0u);
        EXPECT_EQ(m_data->stDevice[2].IsUsed(), !bDeleted);
    }
    m_data->SetWindow(10, nullptr);
}

// A device that lets the logout go unanswered: the library waits for it
// (5 s), the window does not. Its clock goes on, the wait cursor shows,
// and the device ends logged out here, its panes emptied (the library ends
// the session all the same: no box).
TEST_F(DeviceDialogsTest, ALogoutTheDeviceDoesNotAnswerLeavesTheWindowServed) {
    devsim::CommandScript silent;
    silent.wCmd = devsim::CMD_LOGOUT;
    silent.eMode = devsim::ReplyMode::Silent;
    m_first->Sim().AddScript(silent);
    struct Case {
        const char* what;
        int button;
        bool bDelete;
    } cases[] = {{"the logout button", 1011, false}, {"a delete", 1013, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreDevice(m_data, 0, *m_first);
        ASSERT_TRUE(clientkit::LoginNow(m_data, 0, TRUE));
        Devices()->FillTree();
        Tree()->setCurrentItem(Devices()->FindDeviceItem(0));
        // A live pane of the device (a handle the library never gave).
        PaneRecord& pane = m_data->stPane[0][3];
        pane.iDevIndex = 0;
        pane.iChannel = 1;
        pane.hPlay = 0x7FFFFFF0;
        const size_t logouts = m_first->Sim().ReceivedCmd(devsim::CMD_LOGOUT).size();
        if (c.bDelete) Boxes().ExpectText(LangFormat(706, {QString::fromStdString(m_first->Name())}), IDYES);

        // A timer of the GUI thread, as the status bar's clock is.
        QWidget* window = m_panel->window();
        QElapsedTimer since;
        qint64 longest = 0;
        int ticks = 0;
        bool waitCursor = false;
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout, [&] {
            ++ticks;
            longest = std::max(longest, since.restart());
            // The device panel, which the logout holds, shows the wait.
            waitCursor = waitCursor || Devices()->cursor().shape() == Qt::WaitCursor;
        });
        clock.start(50);
        since.start();
        Click(Ctrl<QAbstractButton>(Devices(), c.button));
        // The logout runs on a device task, waited for with the clock on.
        EXPECT_TRUE(clientkit::WaitForDeviceTasks());
        clock.stop();
        longest = std::max(longest, since.elapsed());

        EXPECT_EQ(m_first->Sim().ReceivedCmd(devsim::CMD_LOGOUT).size(), logouts + 1);
        EXPECT_EQ(m_data->stDevice[0].dwLoginHandle, 0u);
        EXPECT_GT(ticks, 20) << "the clock went on while the device kept silent";
        EXPECT_LT(longest, 2000) << "the GUI thread stood still for " << longest << " ms";
        EXPECT_TRUE(waitCursor);
        EXPECT_NE(window->cursor().shape(), Qt::WaitCursor);
        EXPECT_NE(Devices()->cursor().shape(), Qt::WaitCursor);
        EXPECT_EQ(pane.hPlay, 0u);
        EXPECT_EQ(pane.iChannel, -1);
        EXPECT_EQ(m_data->stDevice[0].IsUsed(), !c.bDelete);
        EXPECT_EQ(Devices()->FindDeviceItem(0) == nullptr, c.bDelete);
    }
}

TEST(DeviceUpgradeText, ProgressStatesToItemTexts) {
    struct Case {
        uint32_t state, progress;
        UINT text;
        int percent;  // -1: none
        bool ended, succeeded;
    } cases[] = {
        {2, 40, 971, 20, false, false}, {3, 40, 971, 70, false, false}, {2, 100, 971, 50, false, false},
        {1, 100, 973, -1, true, true},  {4, 10, 972, -1, true, false},  {5, 0, 972, -1, true, false},
    };
    for (const Case& c : cases) {
        CDevicePanel::UpgradeStep step = CDevicePanel::UpgradeProgressStep("Gate", c.state, c.progress);
        QString expected = "Gate[" + LangText(c.text) + (c.percent >= 0 ? QString::number(c.percent) + "%" : "") + "]";
        EXPECT_EQ(step.strText, expected) << c.state << " " << c.progress;
        EXPECT_EQ(step.bEnded, c.ended);
        EXPECT_EQ(step.bSucceeded, c.succeeded);
    }
}

TEST_F(DeviceDialogsTest, UpgradeOfferedAfterALogin) {
    m_data->LanguageType = 0;
    CLangManager::GetInstance()->SelectLanguage(0);
    WritePackage(0x03000000);
    m_second->Sim().SetUpgradeEndDelay(0);
    StoreDevice(m_data, 0, *m_first, "operator", "");
    StoreDevice(m_data, 1, *m_second, "admin", "");
    Devices()->FillTree();
    auto login = [&](int slot, const char* password) {
        ExpectModal(CDeviceLoginDlg::IDD, [password](CLangDialog* d) {
            Type(d, 275, password);
            Click(Ctrl<QPushButton>(d, IDOK));
            // The login's end closes the dialog.
            EXPECT_TRUE(clientkit::WaitForDeviceTasks());
        });
        Tree()->setCurrentItem(Devices()->FindDeviceItem(slot));
        ClickDevices(1011);
    };

    // An operator is only told.
    Boxes().ExpectText(LangText(1005), IDOK);
    login(0, "op123");
    EXPECT_FALSE(Devices()->IsUpgradeRunning());

    // An administrator says yes: the package goes to the device, the item
    // shows the progress, then success, and the device reboots.
    Boxes().ExpectText(LangText(982), IDYES);
    login(1, "admin123");
    EXPECT_TRUE(Devices()->IsUpgradeRunning());
    EXPECT_TRUE(m_panel->IsUpgradeRunning());
    EXPECT_EQ(m_second->Sim().ReceivedCmd(devsim::CMD_UPGRADE_START).size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return !Devices()->IsUpgradeRunning(); }, 15000));
    EXPECT_EQ(Devices()->FindDeviceItem(1)->text(0), "SimDVR-2[" + LangText(973) + "]");
    EXPECT_TRUE(m_second->Sim().WaitForCmd(devsim::CMD_REBOOT, 1, 3000));
}

TEST_F(DeviceDialogsTest, ALogoutDuringTheUpgradeEndsItAsFailed) {
    m_data->LanguageType = 0;
    CLangManager::GetInstance()->SelectLanguage(0);
    WritePackage(0x03000000);
    m_second->Sim().SetUpgradeEndDelay(std::nullopt);
    StoreDevice(m_data, 1, *m_second);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 1, TRUE));
    Devices()->FillTree();
    Boxes().ExpectText(LangText(982), IDYES);
    Devices()->OfferUpgrade(1);
    // The upgrade starts on a device task.
    ASSERT_TRUE(WaitFor([&] { return Devices()->IsUpgradeRunning(); }, 5000));
    ASSERT_TRUE(WaitFor([&] { return Devices()->FindDeviceItem(1)->text(0).contains(LangText(971)); }, 5000));

    Boxes().ExpectText(LangText(974), IDYES);
    Tree()->setCurrentItem(Devices()->FindDeviceItem(1));
    ClickDevices(1011);
    EXPECT_EQ(m_data->stDevice[1].dwLoginHandle, 0u);
    ASSERT_TRUE(WaitFor([&] { return !Devices()->IsUpgradeRunning(); }, 5000));
    EXPECT_EQ(Devices()->FindDeviceItem(1)->text(0), "SimDVR-2[" + LangText(972) + "]");
}

TEST_F(DeviceDialogsTest, DraggingAChannelOntoALivePane) {
    StoreDevice(m_data, 0, *m_first);
    ASSERT_TRUE(clientkit::LoginNow(m_data, 0, TRUE));
    Devices()->FillTree();
    QTreeWidgetItem* channel = Tree()->topLevelItem(0)->child(1);
    QWidget* viewport = Tree()->viewport();
    QPoint start = Tree()->visualItemRect(channel).center();
    QWidget* pane = m_probes->factory->live->m_pane;
    auto send = [](QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    struct Case {
        const char* what;
        QPoint target;  // global
        std::string open;
    } cases[] = {
        {"onto the pane", pane->mapToGlobal(pane->rect().center()), "live.OpenChannel pane 0 1"},
        {"onto the event list", m_panel->EventPanel()->mapToGlobal(QPoint(50, 20)), "live.OpenChannel other 0 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log().Clear();
        QPoint global = viewport->mapToGlobal(start);
        send(viewport, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
        send(viewport, QEvent::MouseMove, global + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(Devices()->IsDragging());
        ASSERT_NE(Devices()->DragImage(), nullptr);
        EXPECT_TRUE(Devices()->DragImage()->isVisible());
        EXPECT_EQ(Tree()->DropHilite(), channel);
        EXPECT_EQ(QWidget::mouseGrabber(), Devices());
        send(Devices(), QEvent::MouseMove, c.target, Qt::NoButton, Qt::LeftButton);
        bool onPane = c.open.find("pane") != std::string::npos;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), onPane ? Qt::ArrowCursor : Qt::ForbiddenCursor);
        send(Devices(), QEvent::MouseButtonRelease, c.target, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(Devices()->IsDragging());
        EXPECT_EQ(Devices()->DragImage(), nullptr);
        EXPECT_EQ(Tree()->DropHilite(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(Log().Count(c.open), 1u);
    }
}

}  // namespace
