// The live view as a user sees it, for screenshots under Xvfb: a stand-in
// of the main window (1024 x 768 at (0, 0), the live view bar where the main
// panel puts it, a dark column where the device panel lies) logged in to a
// device simulator on loopback (orv_devsim), showing
//   --mode 4      four panes, channels 0..3
//   --mode 16     sixteen panes (open all)
//   --mode full   sixteen panes in full screen, controls shown
//   --mode alone  the same after the controls hid: the grid alone
//   --mode strip  sixteen panes and the layout strip open
//   --mode menu   sixteen panes and a pane's context menu open
// Options: --port N (the simulator), --lang 0|1 (Chinese, English). The
// protocol key comes from ORV_DEVICE_KEY_FILE. It runs until it is stopped.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cstring>

#include "CClientData.h"
#include "DeviceTaskProbe.h"
#include "CLangDialog.h"
#include "CLangManager.h"
#include "live/CLiveViewPanel.h"
#include "controls/CSkinButton.h"
#include "CSplitScreenPanel.h"
#include "skin/ClientLook.h"
#include "ColorRef.h"
#include "CtrlId.h"
#include "DeviceRecord.h"
#include "MessageDelivery.h"
#include "ORV_Net_SDK.h"
#include "ShotMainStandIn.h"
#include "UserMessages.h"

namespace {

void StoreDevice(CClientData* data, uint16_t port) {
    DeviceRecord& dev = data->stDevice[0];
    std::strcpy(dev.szDevName, "SimRecorder-1");
    std::strcpy(dev.szIP, "127.0.0.1");
    dev.wPort = port;
    std::strcpy(dev.szUserName, "admin");
    std::strcpy(dev.szPassword, "admin123");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetupClientLook(app);
    const QStringList args = app.arguments();
    const QString mode = ShotArg(args, QStringLiteral("--mode"), QStringLiteral("16"));
    CClientData* data = CClientData::GetInstance();
    data->LanguageType = ShotArg(args, QStringLiteral("--lang"), QStringLiteral("0")).toInt();
    CLangManager::GetInstance()->SelectLanguage(data->LanguageType);
    if (!ORV_Net_Init("libORV_Decoder_SDK.so", "libORV_Player_SDK.so")) return 1;
    ORV_Player_DebugConf_t conf{};
    if (ORV_Net_VideoDebugConfGet(0, &conf)) {
        conf.bKeepAspect = data->KeepScale;
        ORV_Net_VideoDebugConfSet(0, &conf);
    }
    StoreDevice(data, static_cast<uint16_t>(ShotArg(args, QStringLiteral("--port"), QStringLiteral("9000")).toUInt()));
    if (!clientkit::LoginNow(data, 0, TRUE)) return 1;

    CShotMainStandIn<CLiveViewPanel> main(true);
    data->SetWindow(1, &main);
    auto* bar = new CLiveViewPanel(&main);  // owned by the main window
    bar->setGeometry(219, 80, 795, 568);
    bar->Create();
    data->SetWindow(3, bar);
    main.m_pBar = bar;
    main.show();
    bar->UpdateButtons();

    QTimer::singleShot(300, bar, [bar, mode] {
        CSplitScreenPanel* grid = bar->GetGrid();
        if (mode == QLatin1String("4")) {
            SendUserMessage(bar, UM_SET_LAYOUT, 0, 1);
            for (int p = 0; p < 4; ++p) bar->OpenChannel(grid->GetPaneWnd(static_cast<BYTE>(p)), 0, p);
            bar->OpenChannel(grid->GetPaneWnd(1), 0, 1);
            return;
        }
        SendUserMessage(bar, UM_SET_LAYOUT, 0, 7);
        bar->OnOpenAll();
        if (mode == QLatin1String("strip")) {
            auto* button = FindCtrlAs<CSkinButton>(bar, CLiveViewPanel::IDC_LAYOUT);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &press);
            QCoreApplication::sendEvent(button, &release);
        }
        if (mode == QLatin1String("menu")) {
            QWidget* pane = grid->GetPaneWnd(5);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 30), pane->mapToGlobal(QPointF(40, 30)),
                                Qt::RightButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(pane, &release);
        }
        if (mode == QLatin1String("full") || mode == QLatin1String("alone")) bar->ToggleFullScreen();
        if (mode == QLatin1String("full")) {
            // A move over the bands keeps the controls for the picture.
            QMouseEvent move(QEvent::MouseMove, QPointF(400, 10), QPointF(400, 10), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &move);
        }
    });
    return app.exec();
}
