#pragma once
// What the pipeline tests with the stand-in media libraries need of the GUI
// side: an application object (the main thread is their GUI thread) and a
// window that the stand-in player never looks at.
#include <QCoreApplication>
#include <cstdint>

#include "ORV_Net_SDK.h"

namespace streamtest {

inline void EnsureApp() {
    static int argc = 1;
    static char name[] = "test_net_pipeline";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

inline HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000)); }

}  // namespace streamtest
