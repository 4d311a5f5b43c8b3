// Remote playback as a user sees it, for screenshots under Xvfb: the real
// main window (1024 x 768 at (0, 0)) in remote playback, logged in to a
// simulated recorder of its own (in process, on loopback) whose four
// channels recorded parts of 2013-12-17, showing
//   --mode 4      four panes playing channels 0..3 from 09:30, pane 0
//                 selected, the time line at zoom 1
//   --mode zoom9  the same with the time line at zoom 9 round the marker
// Options: --lang 0|1 (Chinese, English). The protocol key comes from
// ORV_DEVICE_KEY_FILE (16 digits). It runs until it is stopped.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <ctime>
#include <cstring>

#include "CClientData.h"
#include "DeviceTaskProbe.h"
#include "CDeviceSimulator.h"
#include "CLangManager.h"
#include "CMainPanel.h"
#include "playback/CPlayBackPanel.h"
#include "playback/CRecSearchPanel.h"
#include "controls/CSkinTreeCtrl.h"
#include "playback/CTimeLineCtrl.h"
#include "playback/CTimeLinePanel.h"
#include "skin/ClientLook.h"
#include "MessageDelivery.h"
#include "ORV_Net_SDK.h"
#include "UserMessages.h"

namespace {

QString Arg(const QStringList& args, const QString& name, const QString& fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

uint64_t LocalUs(int h, int m) {
    tm t{};
    t.tm_year = 2013 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 17;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_isdst = -1;
    return static_cast<uint64_t>(mktime(&t)) * 1000000;
}

std::string ReadKey() {
    QFile file(QString::fromLocal8Bit(qgetenv("ORV_DEVICE_KEY_FILE")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().trimmed().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetupClientLook(app);
    const QStringList args = app.arguments();
    const QString mode = Arg(args, QStringLiteral("--mode"), QStringLiteral("4"));
    devsim::CDeviceSimulator sim(ReadKey());
    if (!sim.Start(0)) return 1;
    // Every channel recorded: a timed night, a manual morning, an alarm in
    // the afternoon, a timed evening (channel c shifted by c hours).
    for (uint8_t c = 0; c < 4; ++c)
        sim.SetRecordings(c, {{LocalUs(0, 0), LocalUs(6 + c, 0), 2},
                              {LocalUs(8, 0), LocalUs(11 + c, 30), 1},
                              {LocalUs(13 + c, 0), LocalUs(14 + c, 15), 4},
                              {LocalUs(18, 0), LocalUs(22, 0), 2}});

    CClientData* data = CClientData::GetInstance();
    data->LoadConfig();
    data->LanguageType = Arg(args, QStringLiteral("--lang"), QStringLiteral("0")).toInt();
    CLangManager::GetInstance()->SelectLanguage(data->LanguageType);
    if (!ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so")) return 1;
    DeviceRecord& dev = data->stDevice[0];
    std::strcpy(dev.szDevName, "SimRecorder");
    std::strcpy(dev.szIP, "127.0.0.1");
    dev.wPort = sim.Port();
    std::strcpy(dev.szUserName, "admin");
    std::strcpy(dev.szPassword, "admin123");
    if (!clientkit::LoginNow(data, 0, TRUE)) return 1;

    auto* main = new CMainPanel(nullptr);
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    main->setGeometry(0, 0, 1024, 768);
    main->Create();
    main->show();
    main->SwitchView(1);
    QTimer::singleShot(300, main, [main, data, mode] {
        main->RecSearchPanel()->RebuildTree();
        SendUserMessage(main->PlayBackPanel(), UM_SET_LAYOUT, 0, 1);
        SYSTEMTIME at;
        at.wYear = 2013;
        at.wMonth = 12;
        at.wDay = 17;
        at.wHour = 9;
        at.wMinute = 30;
        CRecSearchPanel* search = main->RecSearchPanel();
        for (int p = 3; p >= 0; --p) {
            data->iSelPane[1] = p;
            search->GetTree()->setCurrentItem(search->FindDeviceItem(0)->child(p));
            search->PlayAtTime(&at);
        }
        SendUserMessage(main, UM_REFRESH_VIEW);
        if (mode != QLatin1String("zoom9")) return;
        // Zoom in once the marker is on the line, round it.
        QTimer::singleShot(2500, main, [main] {
            CTimeLineCtrl* line = main->TimeLinePanel()->GetTimeLine();
            const int x = line->XOf(line->GetCurrentSecond(0));
            for (int i = 0; i < 6; ++i) line->ZoomIn(x);
        });
    });
    const int status = app.exec();
    ORV_Net_Cleanup();
    return status;
}
