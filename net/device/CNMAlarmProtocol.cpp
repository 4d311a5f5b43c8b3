/*
 * Switches and queries the manual alarm output and one-key arming, and clears alarms, as single
 * command exchanges. Two helpers serve all four switch and status calls, with only the sub-command
 * differing between them.
 */
#include "device/CNMAlarmProtocol.h"

#include <vector>

#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"
#include "core/QVMX_Cmd.h"

bool CNMAlarmProtocol::SwitchRequest(uint8_t sub, uint8_t value) {
    uint8_t data = value;
    int len = 1;
    uint8_t type = 0;
    // The class always comes from the manual-alarm switch command, and the caller picks only the
    // sub-command. The value goes out as one byte of request data.
    return CmdRequestData(CmdClass(QVMX_CMD_MANUAL_ALARM_SWITCH), sub, 0, &type, &data, &len, kRequestTimeoutMs, 1);
}

bool CNMAlarmProtocol::StatusRequest(uint8_t sub, uint8_t* state) {
    if (state == nullptr) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    std::vector<uint8_t> data(kMsgMaxData);
    int len = 0;
    uint8_t type = 0;
    if (!CmdRequestData(CmdClass(QVMX_CMD_MANUAL_ALARM_STATUS), sub, 0, &type, data.data(), &len, kRequestTimeoutMs))
        return false;
    // A status answer must be exactly one byte. Empty or longer answers fail with the packet-size
    // error.
    if (len != 1) {
        SetLastError(NET_ERR_PACKET_SIZE);
        return false;
    }
    *state = data[0] != 0 ? 1 : 0;
    return true;
}

bool CNMAlarmProtocol::ManualAlarmSwitch(uint8_t on) { return SwitchRequest(CmdSub(QVMX_CMD_MANUAL_ALARM_SWITCH), on); }

bool CNMAlarmProtocol::ManualAlarmStatusGet(uint8_t* on) { return StatusRequest(CmdSub(QVMX_CMD_MANUAL_ALARM_STATUS), on); }

bool CNMAlarmProtocol::AlarmClear() {
    return CmdRequest(CmdClass(QVMX_CMD_ALARM_CLEAR), CmdSub(QVMX_CMD_ALARM_CLEAR), 0, kRequestTimeoutMs);
}

bool CNMAlarmProtocol::DefenceSwitch(uint8_t arm) { return SwitchRequest(CmdSub(QVMX_CMD_DEFENCE_SWITCH), arm); }

bool CNMAlarmProtocol::DefenceStatusGet(uint8_t* armed) { return StatusRequest(CmdSub(QVMX_CMD_DEFENCE_STATUS), armed); }
