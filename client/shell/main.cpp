// ORVClient: the client of the network video recorders.
#include <QApplication>

#include "CClientApp.h"
#include "CDisplayWatch.h"
#include "CSignalWatcher.h"
#include "ClientLook.h"

int main(int argc, char** argv) {
    // Before any thread starts: every thread inherits the blocked signals,
    // which only the GUI thread then reads.
    CSignalWatcher::BlockSignals();
    CDisplayWatch::Install();
    QApplication app(argc, argv);
    SetupClientLook(app);
    CClientApp theApp;
    return theApp.InitInstance();
}
