// ORVClient: for now the application data, the libraries and an empty main
// window; the main dialog and its panels take this window's place.
#include <QApplication>
#include <QFile>
#include <QWidget>

#include "CClientData.h"
#include "CTextTable.h"
#include "ClientLook.h"
#include "ORV_Net_SDK.h"
#include "ORV_Search_SDK.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetupClientLook(app);

    CClientData* data = CClientData::GetInstance();
    // The network library only tests that both paths are given.
    QByteArray libDir = QFile::encodeName(data->GetAppDir() + QStringLiteral("../lib/"));
    QS_InitProtocol();
    ORV_Net_Init((libDir + "libORV_Decoder_SDK.so").constData(), (libDir + "libORV_Player_SDK.so").constData());

    QWidget window;
    window.setWindowTitle(QStringLiteral("ORVClient"));
    window.resize(1024, 768);
    window.show();
    int result = app.exec();

    CClientData::ReleaseInstance();
    CTextTable::ReleaseInstance();
    ORV_Net_Cleanup();
    QS_FreeProtocol();
    return result;
}
