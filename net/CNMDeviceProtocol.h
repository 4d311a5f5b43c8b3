#pragma once
// All feature classes of one device session over their one shared
// transport base.
#include "CNMLoginProtocol.h"

class CNMDeviceProtocol : public CNMLoginProtocol {
public:
    CNMDeviceProtocol() = default;
    ~CNMDeviceProtocol() override = default;
};
