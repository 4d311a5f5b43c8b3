#pragma once
// All feature classes of one device session over their one shared
// transport base, constructed in this order and destroyed in reverse.
#include "CNMAlarmProtocol.h"
#include "CNMConfigProtocol.h"
#include "CNMLogProtocol.h"
#include "CNMLoginProtocol.h"

class CNMDeviceProtocol : public CNMConfigProtocol,
                          public CNMLoginProtocol,
                          public CNMAlarmProtocol,
                          public CNMLogProtocol {
public:
    CNMDeviceProtocol() = default;
    ~CNMDeviceProtocol() override = default;
};
