#pragma once
// All feature classes of one device session over their one shared
// transport base, constructed in this order and destroyed in reverse.
#include "device/CNMAlarmProtocol.h"
#include "device/CNMConfigProtocol.h"
#include "device/CNMEncodeProtocol.h"
#include "device/CNMLogProtocol.h"
#include "session/CNMLoginProtocol.h"
#include "device/CNMMaintainProtocol.h"
#include "record/CNMRecordProtocol.h"
#include "stream/CNMPreviewProtocol.h"

class CNMDeviceProtocol : public CNMConfigProtocol,
                          public CNMLoginProtocol,
                          public CNMAlarmProtocol,
                          public CNMLogProtocol,
                          public CNMMaintainProtocol,
                          public CNMEncodeProtocol,
                          public CNMRecordProtocol,
                          public CNMPreviewProtocol {
public:
    CNMDeviceProtocol() = default;
    ~CNMDeviceProtocol() override = default;
};
