#pragma once
// Manual alarm output, one-key arming and one-key alarm clearing of a
// device, over the command connection.
#include <cstdint>

#include "session/CNMProtocolBase.h"

class CNMAlarmProtocol : public virtual CNMProtocolBase {
public:
    CNMAlarmProtocol() = default;
    ~CNMAlarmProtocol() override = default;

    bool ManualAlarmSwitch(uint8_t on);
    bool ManualAlarmStatusGet(uint8_t* on);
    bool AlarmClear();
    bool DefenceSwitch(uint8_t arm);
    bool DefenceStatusGet(uint8_t* armed);

private:
    bool SwitchRequest(uint8_t sub, uint8_t value);
    bool StatusRequest(uint8_t sub, uint8_t* state);
};
