// The remote-configuration dialog against an in-process simulator, page by
// page, for screenshots under Xvfb (config_shots.py drives it): the dialog
// sits at (0, 0); for every page the program makes it current, prints
// "PAGE <template id>" and waits for a line on stdin before the next; it
// prints "DONE" at the end. Before the OSD page it prints the pixels the
// screenshot must show ("PROBE x y rrggbb tolerance") once the preview has
// its live picture. The device key comes from the file
// ORV_DEVICE_KEY_FILE names, the language from the first argument (0
// Chinese, 1 English).
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "CClientData.h"
#include "CDeviceSimulator.h"
#include "CLangManager.h"
#include "CRemoteConfigDlg.h"
#include "CRemoteConfigPage.h"
#include "CSkinResources.h"
#include "ClientLook.h"
#include "ConfigPageClasses.h"
#include "CtrlId.h"
#include "ORV_Net_SDK.h"
#include "encoding/COsdPage.h"
#include "preview/CVideoPreviewCtrl.h"

// What the X11 platform's libraries keep until the process ends (fontconfig's
// parsed configuration, D-Bus's connection data) is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace {

std::vector<uint8_t> Disk(uint8_t id, const char* serial, uint8_t port, uint64_t total, uint64_t used) {
    std::vector<uint8_t> record(76, 0);
    record[0] = id;
    std::snprintf(reinterpret_cast<char*>(record.data() + 1), 32, "%s", serial);
    record[33] = 1;
    record[34] = 1;
    record[35] = port;
    for (int i = 0; i < 8; ++i) {
        record[56 + static_cast<size_t>(i)] = static_cast<uint8_t>(total >> (8 * i));
        record[64 + static_cast<size_t>(i)] = static_cast<uint8_t>(used >> (8 * i));
    }
    return record;
}

// Settings a recorder would hold, so that the pages show readable values.
void DressUp(devsim::CDeviceSimulator& sim) {
    auto set = [&sim](uint16_t get, const std::vector<uint8_t>& block) { sim.SetConfigBlock(get, 0, block); };
    std::vector<uint8_t> general(136, 0);
    std::snprintf(reinterpret_cast<char*>(general.data()), 128, "SimRecorder");
    general[128] = 7;
    set(0x0301, general);
    set(0x0313, {0xEA, 0x07, 11, 20, 0, 10, 15, 30, 0, 0, 0, 0});
    set(0x0317, {28, 0, 0, 0});
    std::vector<uint8_t> ntp(154, 0);
    ntp[0] = 1;
    std::snprintf(reinterpret_cast<char*>(ntp.data() + 1), 128, "pool.ntp.example");
    ntp[129] = 1;
    const uint8_t last[] = {0xEA, 0x07, 11, 20, 0, 9, 0, 0}, next[] = {0xEA, 0x07, 11, 21, 0, 9, 0, 0};
    std::copy(std::begin(last), std::end(last), ntp.begin() + 130);
    std::copy(std::begin(next), std::end(next), ntp.begin() + 142);
    set(0x030D, ntp);
    std::vector<uint8_t> net = sim.ConfigBlock(0x031B, 0);
    auto text = [](std::vector<uint8_t>& block, size_t at, size_t width, const char* value) {
        std::fill(block.begin() + static_cast<long>(at), block.begin() + static_cast<long>(at + width), 0);
        std::snprintf(reinterpret_cast<char*>(block.data() + at), width, "%s", value);
    };
    net[0] = 0;
    text(net, 1, 32, "192.168.1.64");
    text(net, 33, 32, "255.255.255.0");
    text(net, 65, 32, "192.168.1.1");
    text(net, 97, 32, "00:1A:2B:3C:4D:01");
    net[129] = 0x40;
    net[130] = 0x1F;
    net[131] = 0;
    net[132] = 0;
    net[133] = 0;
    text(net, 134, 32, "192.168.1.1");
    text(net, 166, 32, "8.8.8.8");
    set(0x031B, net);
    std::vector<uint8_t> access(22, 0);
    access[0] = 1;
    std::snprintf(reinterpret_cast<char*>(access.data() + 1), 21, "ORVSIM-0001-ABCD");
    set(0x032D, access);
    set(0x0331, {80, 0, 0, 0});
    std::vector<uint8_t> mail(453, 0);
    text(mail, 0, 128, "smtp.example.com");
    mail[128] = 25;
    text(mail, 132, 48, "recorder@example.com");
    text(mail, 180, 32, "secret");
    text(mail, 212, 48, "guard@example.com");
    text(mail, 308, 48, "office@example.com");
    set(0x0327, mail);
    set(0x070B, {2, 0, 0, 0, 3, 4});
    set(0x090D, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0});
    set(0x021F, {0, 0, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x40, 1, 0, 0});
    set(0x0A27, {5, 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 3, 0, 0, 0});
    set(0x0A2F, {1, 0});
    set(0x0A33, {1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    set(0x0A37, {1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1});
    for (uint8_t ch = 0; ch < 4; ++ch) sim.SetConfigBlock(0x021B, ch, {2, 0, 0, 0, 0});
    sim.SetDisks({Disk(1, "WD-WCC4E1234567", 1, 1000204886016ull, 400000000000ull),
                  Disk(2, "ST2000DM-Z4Z0ABCD", 5, 2000398934016ull, 12000000000ull)});
}

// A block image with little-endian fields.
struct Block {
    std::vector<uint8_t> bytes;
    explicit Block(size_t size) : bytes(size, 0) {}
    Block& U8(size_t at, uint8_t v) {
        bytes[at] = v;
        return *this;
    }
    Block& I32(size_t at, int32_t v) {
        for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        return *this;
    }
    Block& Text(size_t at, const char* text) {
        std::snprintf(reinterpret_cast<char*>(bytes.data() + at), 32, "%s", text);
        return *this;
    }
    Block& Area(size_t at, int32_t l, int32_t t, int32_t w, int32_t h) { return I32(at, l).I32(at + 4, t).I32(at + 8, w).I32(at + 12, h); }
    // Period p of day d of the timetable at week.
    Block& Period(size_t week, int d, int p, uint8_t sh, uint8_t sm, uint8_t eh, uint8_t em) {
        const size_t at = week + 64 * static_cast<size_t>(d) + 8 * static_cast<size_t>(p);
        return U8(at, 1).U8(at + 1, sh).U8(at + 2, sm).U8(at + 3, eh).U8(at + 4, em);
    }
};

// The blocks of the OSD, schedule and alarm pages, as a recorder in use
// would hold them.
void DressUpArming(devsim::CDeviceSimulator& sim) {
    sim.SetConfigBlock(0x020F, 0, Block(98).U8(0, 1).U8(1, 1).I32(2, 8).I32(6, 156).U8(10, 1).I32(11, 8).I32(15, 8)
                                      .Text(19, "Front gate").U8(51, 1).I32(52, 130).I32(56, 8).U8(60, 1).bytes);
    sim.SetConfigBlock(0x0213, 0, Block(69).U8(0, 1).Area(5, 200, 100, 64, 40).bytes);
    sim.SetNameBytes(devsim::SimNameKind::Channel, 0, "Lobby");
    Block record(462), snapshot(453);
    record.U8(0, 1);
    snapshot.U8(0, 1);
    for (int day = 1; day <= 5; ++day) {
        record.Period(1, day, 0, 8, 0, 12, 0).Period(1, day, 1, 13, 0, 18, 30);
        record.U8(1 + 64 * static_cast<size_t>(day) + 7, 1);  // the morning with audio
        snapshot.Period(5, day, 0, 9, 0, 17, 0);
    }
    record.Period(1, 6, 0, 9, 0, 12, 0);
    sim.SetConfigBlock(0x0A0B, 0, record.bytes);
    sim.SetConfigBlock(0x0A0F, 0, snapshot.bytes);
    Block motion(1012);
    motion.U8(0, 1).I32(1, 1).Area(5, 14, 14, 70, 56).Area(21, 196, 28, 84, 70).Area(37, 112, 112, 56, 42);
    for (int day = 0; day < 7; ++day) motion.Period(517, day, 0, 0, 0, 24, 0);
    motion.U8(965, 1).U8(970, 1).U8(986, 1).U8(1003, 1).U8(1004, 1);
    sim.SetConfigBlock(0x0A13, 0, motion.bytes);
    sim.SetConfigBlock(0x0A17, 0, Block(500).U8(0, 1).I32(1, 2).U8(458, 1).U8(491, 1).bytes);
    sim.SetConfigBlock(0x0A1B, 0, Block(464).U8(0, 1).U8(449, 1).U8(455, 1).U8(456, 1).bytes);
    for (uint8_t type = 0; type < 5; ++type)
        sim.SetConfigBlock(0x0A23, type, Block(509).U8(449, 1).I32(450, 1).U8(467, 1).U8(468, 1).U8(499, 1).U8(502, 1).bytes);
    const char* inputs[] = {"Front door", "Back door", "Window", "Garage"};
    for (uint8_t i = 0; i < 4; ++i) {
        sim.SetNameBytes(devsim::SimNameKind::AlarmIn, i, inputs[i]);
        Block in(542);
        in.U8(0, 1).Text(1, inputs[i]).U8(33, i % 2).U8(482, 1).U8(500, 1).U8(532, 1).U8(534, 1);
        for (int day = 1; day <= 5; ++day) in.Period(34, day, 0, 18, 0, 24, 0).Period(34, day, 1, 0, 0, 7, 30);
        sim.SetConfigBlock(0x0A1F, i, in.bytes);
    }
    const char* outputs[] = {"Siren", "Strobe"};
    for (uint8_t i = 0; i < 2; ++i) {
        sim.SetNameBytes(devsim::SimNameKind::AlarmOut, i, outputs[i]);
        sim.SetConfigBlock(0x0A2B, i, Block(485).Text(1, outputs[i]).I32(33, i == 0 ? 5 : -1).bytes);
    }
}

// Pixels of the OSD page's preview the screenshot must show, in screen
// coordinates: the channel's picture away from the overlays, the mask,
// a motion-free corner. Printed as "PROBE x y rrggbb tolerance".
void PrintProbes(CRemoteConfigPage* page) {
    auto* preview = FindCtrlAs<CVideoPreviewCtrl>(page, 559);
    if (preview == nullptr) return;
    // Without a picture the probes fail, as they should.
    if (QTest::qWaitFor([preview] { return preview->HasPicture(); }, 10000)) QTest::qWait(300);
    const uint32_t picture = devsim::CDeviceSimulator::DefaultChannelVideo(0).sub.dwRgb;
    const struct {
        QPoint at;
        uint32_t rgb;
        int tolerance;
    } probes[] = {{{100, 60}, picture, 24}, {{300, 170}, picture, 24}, {{232, 120}, 0x323232, 0}};
    for (const auto& probe : probes) {
        const QPoint at = preview->mapToGlobal(probe.at);
        std::printf("PROBE %d %d %06x %d\n", at.x(), at.y(), probe.rgb, probe.tolerance);
    }
}

bool WaitForLine() {
    std::string line;
    return static_cast<bool>(std::getline(std::cin, line));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetupClientLook(app);
    CSkinResources::Init();
    int language = argc > 1 ? std::atoi(argv[1]) : 0;
    const char* keyFile = std::getenv("ORV_DEVICE_KEY_FILE");
    QFile keyIn(QString::fromLocal8Bit(keyFile != nullptr ? keyFile : ""));
    if (!keyIn.open(QIODevice::ReadOnly)) return 2;
    std::string key = keyIn.readAll().trimmed().toStdString();

    CClientData* data = CClientData::GetInstance();
    CLangManager::GetInstance()->SelectLanguage(language);
    // With the decoder and player: the previews show the channel's picture.
    ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so");
    int status = 0;
    {
        devsim::CDeviceSimulator sim(key);
        DressUp(sim);
        DressUpArming(sim);
        if (!sim.Start()) return 3;
        DeviceRecord& dev = data->stDevice[0];
        CopyTextField(dev.szDevName, sizeof(dev.szDevName), "SimRecorder", 12, 31);
        CopyTextField(dev.szIP, sizeof(dev.szIP), "127.0.0.1", 10, 17);
        dev.wPort = sim.Port();
        CopyTextField(dev.szUserName, sizeof(dev.szUserName), "admin", 6, 31);
        CopyTextField(dev.szPassword, sizeof(dev.szPassword), "admin123", 9, 31);
        if (!data->Login(0, FALSE)) return 4;
        {
            CRemoteConfigDlg dlg;
            dlg.m_iDevIndex = 0;
            dlg.Create();
            dlg.move(0, 0);
            dlg.show();
            dlg.Tree()->expandAll();
            for (const ConfigPageClass& page : ConfigPageClasses()) {
                dlg.Tree()->setCurrentItem(dlg.PageItem(page.nIDD));
                QTest::qWait(400);
                if (page.nIDD == COsdPage::IDD) PrintProbes(dlg.CurrentPage());
                std::printf("PAGE %u\n", page.nIDD);
                std::fflush(stdout);
                if (!WaitForLine()) {
                    status = 5;
                    break;
                }
            }
        }
        data->Logout(0, FALSE, TRUE);
        sim.Stop();
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    CClientData::ReleaseInstance();
    ORV_Net_Cleanup();
    return status;
}
