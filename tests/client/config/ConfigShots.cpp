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
#include "DeviceTaskProbe.h"
#include "CDeviceSimulator.h"
#include "CDeviceTask.h"
#include "CLangManager.h"
#include "CRemoteConfigDlg.h"
#include "CRemoteConfigPage.h"
#include "CSkinResources.h"
#include "ConfigPageClasses.h"
#include "CtrlId.h"
#include "SimRecorderSettings.h"
#include "ORV_Net_SDK.h"
#include "encoding/COsdPage.h"
#include "preview/CVideoPreviewCtrl.h"
#include "skin/ClientLook.h"

// What the X11 platform's libraries keep until the process ends (fontconfig's
// parsed configuration, D-Bus's connection data) is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace {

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
        devsim::DressAsRecorderInUse(sim);
        sim.SetNameBytes(devsim::SimNameKind::Channel, 0, "Lobby");
        if (!sim.Start()) return 3;
        DeviceRecord& dev = data->stDevice[0];
        CopyTextField(dev.szDevName, sizeof(dev.szDevName), "SimRecorder", 12, 31);
        CopyTextField(dev.szIP, sizeof(dev.szIP), "127.0.0.1", 10, 17);
        dev.wPort = sim.Port();
        CopyTextField(dev.szUserName, sizeof(dev.szUserName), "admin", 6, 31);
        CopyTextField(dev.szPassword, sizeof(dev.szPassword), "admin123", 9, 31);
        if (!clientkit::LoginNow(data, 0, FALSE)) return 4;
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
        // The pages read their blocks on device tasks: the last one's
        // worker is joined before the session and the library go.
        CDeviceTask::WaitAll();
        clientkit::LogoutNow(data, 0, FALSE, TRUE);
        sim.Stop();
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    CClientData::ReleaseInstance();
    ORV_Net_Cleanup();
    return status;
}
