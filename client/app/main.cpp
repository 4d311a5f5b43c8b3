// ORVClient: the client of the network video recorders.
#include <QApplication>

#include "CClientApp.h"
#include "CDisplayWatch.h"
#include "CDeviceTask.h"
#include "CMemoryTrim.h"
#include "CSignalWatcher.h"
#include "skin/ClientLook.h"

int main(int argc, char** argv) {
    CMemoryTrim::SetUpAllocator();
    // Before any thread starts: every thread inherits the blocked signals,
    // which only the GUI thread then reads.
    CSignalWatcher::BlockSignals();
    CDisplayWatch::Install();
    QApplication app(argc, argv);
    // The installed desktop entry's name: desktops match the window to it
    // (its icon in task bars and docks).
    QGuiApplication::setDesktopFileName(QStringLiteral("ORVClient"));
    SetupClientLook(app);
    CClientApp theApp;
    const int status = theApp.InitInstance();
    // A login or logout still waiting for its device ends within the
    // library's time-outs; its thread is joined before the libraries go.
    CDeviceTask::WaitAll();
    return status;
}
