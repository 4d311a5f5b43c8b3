// Local playback and the device log as a user sees them, for screenshots
// under Xvfb: a stand-in of the main window (1024 x 768 at (0, 0)) showing
//   --mode local    the local playback bar where the main panel puts it in
//                   view mode 2, four panes playing four generated
//                   recordings (green, red, blue, yellow), pane 1 selected
//                   and slowed to 1/2
//   --mode search   the same with the local record search dialog open,
//                   searched
//   --mode logs     the device log dialog of an in-process simulated
//                   recorder, searched, two rows checked
// Options: --dir FOLDER (recordings, settings), --lang 0|1. The protocol
// key comes from ORV_DEVICE_KEY_FILE. It runs until it is stopped.
#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <fstream>

#include "CClientData.h"
#include "DeviceTaskProbe.h"
#include "CDeviceSimulator.h"
#include "CGbkCodec.h"
#include "CLangDialog.h"
#include "CLangManager.h"
#include "local/CLocalPlayPanel.h"
#include "local/CLocalRecSearchDlg.h"
#include "logs/CLogSearchDlg.h"
#include "CSplitScreenPanel.h"
#include "skin/ClientLook.h"
#include "ColorRef.h"
#include "CtrlId.h"
#include "DeviceRecord.h"
#include "MessageDelivery.h"
#include "ORV_Net_SDK.h"
#include "RecFileGen.h"
#include "ShotMainStandIn.h"
#include "UserMessages.h"

namespace {

std::string ReadKey() {
    const char* path = std::getenv("ORV_DEVICE_KEY_FILE");
    std::ifstream in(path != nullptr ? path : "");
    std::string key;
    std::getline(in, key);
    return key;
}

devsim::LogEntry Log(int i, uint32_t type, uint8_t channel, const char* user, const QString& text) {
    devsim::LogEntry e;
    const uint16_t year = 2013;
    std::memcpy(e.time, &year, 2);
    e.time[2] = 12;
    e.time[3] = 17;
    e.time[5] = 9;
    e.time[6] = static_cast<uint8_t>(i * 3);
    e.time[7] = static_cast<uint8_t>(i * 7 % 60);
    const uint32_t ms = static_cast<uint32_t>(i * 137 % 1000);
    std::memcpy(e.time + 8, &ms, 4);
    e.dwType = type;
    e.byChannel = channel;
    e.strUser = user;
    e.strRemoteIp = "192.168.1.20";
    e.strText = *CGbkCodec::ToGbk(text);
    return e;
}

int ShowLogs(CClientData* data) {
    static devsim::CDeviceSimulator sim(ReadKey());
    sim.SetLogs({Log(0, 1, 255, "admin", QStringLiteral("系统启动")),
                 Log(1, 2, 255, "admin", QStringLiteral("远程登录")),
                 Log(2, 3, 0, "", QStringLiteral("通道1 移动侦测报警")),
                 Log(3, 3, 3, "", QStringLiteral("通道4 视频丢失")),
                 Log(4, 2, 1, "operator", QStringLiteral("远程回放")),
                 Log(5, 1, 255, "admin", QStringLiteral("硬盘检测正常"))});
    if (!sim.Start()) return 1;
    DeviceRecord& dev = data->stDevice[0];
    std::strcpy(dev.szIP, "127.0.0.1");
    dev.wPort = sim.Port();
    std::strcpy(dev.szUserName, "admin");
    std::strcpy(dev.szPassword, "admin123");
    if (!clientkit::LoginNow(data, 0, TRUE)) return 1;
    auto* dlg = new CLogSearchDlg(nullptr);  // lives until the program ends
    dlg->m_iDevIndex = 0;
    dlg->Create();
    // The day the entries above are of.
    FindCtrlAs<QDateEdit>(dlg, CLogSearchDlg::IDC_START_DATE)->setDate(QDate(2013, 12, 17));
    FindCtrlAs<QTimeEdit>(dlg, CLogSearchDlg::IDC_START_TIME)->setTime(QTime(0, 0, 0));
    FindCtrlAs<QDateEdit>(dlg, CLogSearchDlg::IDC_END_DATE)->setDate(QDate(2013, 12, 17));
    FindCtrlAs<QTimeEdit>(dlg, CLogSearchDlg::IDC_END_TIME)->setTime(QTime(23, 59, 59));
    dlg->move(120, 100);
    dlg->show();
    QTimer::singleShot(300, dlg, [dlg] {
        FindCtrlAs<QPushButton>(dlg, CLogSearchDlg::IDC_SEARCH)->click();
        auto* list = FindCtrlAs<QTreeWidget>(dlg, CLogSearchDlg::IDC_LIST);
        for (int i : {2, 3})
            if (i < list->topLevelItemCount()) list->topLevelItem(i)->setCheckState(0, Qt::Checked);
    });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetupClientLook(app);
    const QStringList args = app.arguments();
    const QString mode = ShotArg(args, QStringLiteral("--mode"), QStringLiteral("local"));
    const QString dir = ShotArg(args, QStringLiteral("--dir"), QStringLiteral("/tmp"));
    CClientData* data = CClientData::GetInstance();
    data->LanguageType = ShotArg(args, QStringLiteral("--lang"), QStringLiteral("0")).toInt();
    CLangManager::GetInstance()->SelectLanguage(data->LanguageType);
    if (!ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so")) return 1;
    if (mode == QLatin1String("logs")) {
        if (ShowLogs(data) != 0) return 1;
        return app.exec();
    }

    data->SetStorageDirs(dir + QStringLiteral("/rec"), dir + QStringLiteral("/bmp"), dir + QStringLiteral("/pic"),
                         dir + QStringLiteral("/down"));
    const uint32_t colours[] = {0x36D99C, 0xC03030, 0x3050C0, 0xD0C040};
    const char* names[] = {"DVR1_CHAN01_TIME20131217090000.H264", "DVR1_CHAN02_TIME20131217090000.H264",
                           "NVR2_CHAN01_TIME20131217100000.H264", "NVR2_CHAN03_TIME20131217103000.H264"};
    std::vector<QByteArray> paths;
    for (int i = 0; i < 4; ++i) {
        recfilegen::Options options;
        options.dwRgb = colours[i];
        options.seconds = 120;
        paths.push_back(QFile::encodeName(data->RecordFilesDir) + names[i]);
        if (!recfilegen::Generate(paths.back().toStdString(), options)) return 1;
    }

    data->nViewMode = 2;
    CShotMainStandIn<CLocalPlayPanel> main(false);
    data->SetWindow(1, &main);
    auto* bar = new CLocalPlayPanel(&main);  // owned by the main window
    bar->setGeometry(10, 80, 1004, 667);
    bar->Create();
    data->SetWindow(8, bar);
    main.m_pBar = bar;
    main.show();
    bar->UpdateButtons();

    QTimer::singleShot(300, bar, [bar, data, paths, mode] {
        SendUserMessage(bar, UM_SET_LAYOUT, 0, 1);
        for (int i = 0; i < 4; ++i) {
            data->iSelPane[2] = i;
            SendUserMessage(bar, UM_LOCAL_PLAY_FILE, reinterpret_cast<WPARAM>(paths[i].constData()), 0);
        }
        data->iSelPane[2] = 1;
        bar->PlayControl(NET_PLAY_SLOW);
        bar->UpdateButtons();
        if (mode == QLatin1String("search")) {
            bar->OnLocalSearch();
            bar->GetSearchDlg()->SearchFiles();
        }
    });
    return app.exec();
}
