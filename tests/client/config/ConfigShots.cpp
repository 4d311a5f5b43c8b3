// The remote-configuration dialog against an in-process simulator, page by
// page, for screenshots under Xvfb (config_shots.py drives it): the dialog
// sits at (0, 0); for every page the program makes it current, prints
// "PAGE <template id>" and waits for a line on stdin before the next; it
// prints "DONE" at the end. The device key comes from the file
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
#include "ORV_Net_SDK.h"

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
    ORV_Net_Init("", "");
    int status = 0;
    {
        devsim::CDeviceSimulator sim(key);
        DressUp(sim);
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
