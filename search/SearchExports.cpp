// The library's C interface: thin calls into one process-wide CSearchSdk.
// Nothing may throw past these functions.
#include <exception>

#include "CSearchSdk.h"
#include "ORV_Search_SDK.h"
#include "SysTime.h"

#if defined(ORV_HAVE_ZYKSEH)
#if __has_include("ZYKSEH.h")
#include "ZYKSEH.h"
#else
extern "C" void ZYKSEH_Enable(void);
#endif
#endif

namespace {

// The product's periods; a test run of a whole program may shrink them
// through the suite's time divisor, and without it they stay as they are.
CDevSearch::Config ProductConfig() {
    CDevSearch::Config config;
    config.dwTickMs = OrvScaledMs(config.dwTickMs);
    config.dwResearchMs = OrvScaledMs(config.dwResearchMs);
    config.dwTimerStepMs = OrvScaledMs(config.dwTimerStepMs);
    return config;
}

// Built at the first call, after this module's log object, so that it is
// torn down (threads joined) before the log object goes at exit.
CSearchSdk& Sdk() {
    static CSearchSdk sdk(ProductConfig());
    return sdk;
}

}  // namespace

extern "C" {

ORV_SEARCH_API bool QS_InitProtocol(void) {
#if defined(ORV_HAVE_ZYKSEH)
    ZYKSEH_Enable();
#endif
    try {
        return Sdk().InitProtocol();
    } catch (const std::exception&) {
        return false;
    }
}

ORV_SEARCH_API void QS_FreeProtocol(void) { Sdk().FreeProtocol(); }

ORV_SEARCH_API uint32_t QS_GetSDKVersion(void) { return QS_SDK_VERSION; }

ORV_SEARCH_API bool QS_DevSearch(bool bWait, uint32_t dwWaitMs) { return Sdk().DevSearch(bWait, dwWaitMs); }

ORV_SEARCH_API QS_FindHandle_t QS_FindDevStatus(int32_t iDevType) {
    try {
        return Sdk().FindDevStatus(iDevType);
    } catch (const std::exception&) {
        return 0;
    }
}

ORV_SEARCH_API bool QS_FindDevStatusNext(QS_FindHandle_t hFind, QS_DevStatus_t* pDevStatus) {
    return Sdk().FindDevStatusNext(hFind, pDevStatus);
}

ORV_SEARCH_API bool QS_FindDevStatusClose(QS_FindHandle_t hFind) { return Sdk().FindDevStatusClose(hFind); }

}  // extern "C"
