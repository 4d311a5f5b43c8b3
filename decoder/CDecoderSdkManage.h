#pragma once
// The decoder library's one object: both decoder tables and the count of
// library users. It exists from the first InitProtocol to the FreeProtocol
// that brings the count back to 0.
#include <memory>

#include "CAudioDecoderManage.h"
#include "CDecoderManage.h"
#include "CVideoDecoderManage.h"

class CDecoderSdkManage : public CVideoDecoderManage, public CAudioDecoderManage, public CDecoderManage {
public:
    CDecoderSdkManage() = default;
    ~CDecoderSdkManage() override = default;

    // Creates the object on first use and counts one more user.
    static bool AddUser();
    // Counts one user less; the last one drops the object, whose decoders
    // close as soon as no call is using them any more.
    static void RemoveUser();
    // The current object, or null while the library is not initialised. The
    // caller's copy keeps it alive for the length of one export call.
    static std::shared_ptr<CDecoderSdkManage> Get();
};
