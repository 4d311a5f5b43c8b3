#pragma once
// The player library's singleton: its displays, audio outputs and capture,
// and the count of library users.
#include <memory>

#include "CAudioCaptureManage.h"
#include "CAudioPlayManage.h"
#include "CDecoderManage.h"
#include "CVideoDisplayManage.h"

class CPlayerSdkManage : public CVideoDisplayManage,
                         public CAudioPlayManage,
                         public CAudioCaptureManage,
                         public CDecoderManage {
public:
    CPlayerSdkManage() = default;
    ~CPlayerSdkManage() override;

    // The singleton while the library is initialised, else null. The
    // returned reference keeps it alive for the caller's call.
    static std::shared_ptr<CPlayerSdkManage> Instance();
    // Counts one user more, making the singleton on the first.
    static bool Init();
    // Counts one user less; the last one destroys everything.
    static void Free();
};
