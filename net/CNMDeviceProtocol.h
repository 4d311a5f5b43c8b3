#pragma once
// All feature classes of one device session over their one shared
// transport base, constructed in this order and destroyed in reverse.
#include "CNMAlarmProtocol.h"
#include "CNMConfigProtocol.h"
#include "CNMEncodeProtocol.h"
#include "CNMLogProtocol.h"
#include "CNMLoginProtocol.h"
#include "CNMMaintainProtocol.h"
#include "CNMRecordProtocol.h"

class CNMDeviceProtocol : public CNMConfigProtocol,
                          public CNMLoginProtocol,
                          public CNMAlarmProtocol,
                          public CNMLogProtocol,
                          public CNMMaintainProtocol,
                          public CNMEncodeProtocol,
                          public CNMRecordProtocol {
public:
    CNMDeviceProtocol() = default;
    ~CNMDeviceProtocol() override = default;
};
