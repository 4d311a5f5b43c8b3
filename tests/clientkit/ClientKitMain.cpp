// The main of every client test program: GoogleTest with one QApplication
// (offscreen unless the caller chose a platform, e.g. xcb under Xvfb) set
// up as the program sets itself up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "NetGate.h"
#include "skin/ClientLook.h"

// Fontconfig keeps what it parsed from its configuration files until the
// process ends (Qt never calls FcFini); that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Qt is not built for ThreadSanitizer: the locks of its own thread pool
// (it paints and converts large images there) and of its event queue are
// invisible to it, so the memory Qt's threads hand each other through the
// C library reads as a race. What Qt does inside its own locks is not ours
// to check; our own code stays checked. The same for glib, which Qt's
// threads run their event dispatch in, for an event posted by another
// thread read in our filters (the post's lock is Qt's), and for the C
// library's time-zone state, which mktime and localtime guard with a lock
// of the C library's own. Weak: a test program may say the same itself.
extern "C" __attribute__((weak)) const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\ncalled_from_lib:libQt6Gui.so.6\ncalled_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libglib-2.0.so.0\nrace:QEvent::type\nrace:tzset_internal\n";
}

namespace {
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform cannot size native windows; that is no fault of a
// test.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
    // Nor can it grab the mouse or the keyboard (the drags still work: Qt
    // routes the events to the grabbing widget itself).
    if (text.contains(QLatin1String("does not support grabbing"))) return;
    if (text.contains(QLatin1String("does not support raise"))) return;
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}
}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt wants a runtime folder of its own; each test gets another one.
    char runtime[] = "/tmp/orvkit-runXXXXXX";
    bool ownRuntime = std::getenv("XDG_RUNTIME_DIR") == nullptr && mkdtemp(runtime) != nullptr;
    if (ownRuntime) setenv("XDG_RUNTIME_DIR", runtime, 1);
    g_previousHandler = qInstallMessageHandler(FilterMessages);
    ::testing::InitGoogleTest(&argc, argv);
    // A call that can wait for a device on the GUI thread fails the test
    // program in every build.
    netgate::SetStrict(true);
    QApplication app(argc, argv);
    SetupClientLook(app);
    {
        // Qt loads fonts and platform parts on first use; doing it here keeps
        // the first test's thread and descriptor counts like the others'.
        QLabel warmUp(QStringLiteral("ORVClient 设备"));
        warmUp.show();
        (void)warmUp.grab();
        QApplication::processEvents();
        // ThreadSanitizer starts a helper thread of its own with the
        // process's first thread.
        std::thread([] {}).join();
    }
    int result = RUN_ALL_TESTS();
    if (ownRuntime) QDir(QString::fromLatin1(runtime)).removeRecursively();
    return result;
}
