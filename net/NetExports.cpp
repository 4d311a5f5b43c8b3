// The exported C functions of the network library.
#include "NetLastError.h"
#include "ORV_Net_SDK.h"

extern "C" {

ORV_NET_API uint32_t ORV_Net_LastErrorGet(void) {
    if (!NetIsInitialised()) return NET_ERR_UNINIT;
    return GetLastError();
}

ORV_NET_API const char* ORV_Net_ErrorMsgGet(const uint32_t* code, int32_t language) {
    if (!NetIsInitialised()) return NetUninitialisedText(language);
    return NetErrorText(code != nullptr ? *code : GetLastError(), language);
}

}  // extern "C"
