#pragma once
// The per-thread last error of the network library and its text table.
#include <cstdint>

#include "ORV_Net_SDK.h"

// Stores the code in the calling thread's slot and writes a line for it to
// the debug sink, whatever the log object's switches are.
void SetLastError(uint32_t code);
uint32_t GetLastError();

// Sets the code and fails: the one-line error returns of the features.
inline bool FailWith(uint32_t code) {
    SetLastError(code);
    return false;
}
inline bool IllegalParam() { return FailWith(NET_ERR_ILLEGAL_PARAM); }
inline bool WrongSize() { return FailWith(NET_ERR_PACKET_SIZE); }

// Whether the library is initialised (the SDK manager exists). Set only by
// the manager's creation and destruction.
void NetSetInitialised(bool initialised);
bool NetIsInitialised();

// The constant GBK text of a code: language 0 Chinese, any other English;
// "unknown" for codes without a text.
const char* NetErrorText(uint32_t code, int32_t language);
// The text given for every code while the library is not initialised.
const char* NetUninitialisedText(int32_t language);
