/*
 * Maintenance requests to a device, most sent through CmdExchange. Three private helpers shape
 * most methods: GetFixed wants an answer of exactly one record's size and copies it out, SendBlock
 * sends a caller's record as request data and keeps only the outcome, and StopCommand sends a stop
 * without data. GetDiskList accepts any whole number of disk records up to kDiskListCount.
 * UpgradeProgress and StopUpgrade work together with a CUpgradeTask: they read its state, and only
 * after the package is sent do they ask the device.
 */
#include "device/CNMMaintainProtocol.h"

#include <array>
#include <cstring>
#include <vector>

#include "CByteReader.h"
#include "CByteWriter.h"
#include "CDebugLog.h"
#include "session/CmdExchange.h"
#include "core/NetLastError.h"
#include "core/QVMX_Cmd.h"

namespace {

}  // namespace

bool CNMMaintainProtocol::StopCommand(QVMX_Cmd_e cmd, uint8_t channel) {
    // A buffer of one full message is given for StopRequest to fill; the answer and its length are
    // thrown away.
    std::array<uint8_t, kMsgMaxData> answer{};
    int len = 0;
    return StopRequest(CmdClass(cmd), CmdSub(cmd), channel, answer.data(), &len);
}

bool CNMMaintainProtocol::GetFixed(QVMX_Cmd_e cmd, uint8_t channel, void* out, size_t size) {
    if (out == nullptr) return IllegalParam();
    std::vector<uint8_t> answer;
    // A request without data; the answer's bytes come back in answer.
    if (!CmdExchange(*this, cmd, channel, nullptr, 0, &answer)) return false;
    // An answer one byte longer or shorter than the record fails, and out is left untouched.
    if (answer.size() != size) return WrongSize();
    std::memcpy(out, answer.data(), size);
    return true;
}

bool CNMMaintainProtocol::SendBlock(QVMX_Cmd_e cmd, uint8_t channel, const void* block, size_t size) {
    if (block == nullptr) return IllegalParam();
    // The answer's data is not kept; the result is only whether the exchange succeeded.
    return CmdExchange(*this, cmd, channel, block, size, nullptr);
}

bool CNMMaintainProtocol::GetDevStatus(ORV_Net_DevStatus_t* out) {
    return GetFixed(QVMX_CMD_STATUS_GET, 0, out, sizeof(*out));
}

bool CNMMaintainProtocol::GetDevCapacity(ORV_Net_DevCapacity_t* out) {
    return GetFixed(QVMX_CMD_CAPACITY_GET, 0, out, sizeof(*out));
}

bool CNMMaintainProtocol::GetDiskList(ORV_Net_DiskInfo_t* out) {
    if (out == nullptr) return IllegalParam();
    std::vector<uint8_t> answer;
    if (!CmdExchange(*this, QVMX_CMD_DISK_LIST, 0, nullptr, 0, &answer)) return false;
    constexpr size_t kRecord = sizeof(ORV_Net_DiskInfo_t);
    // With 76-byte records, an answer of 152 bytes gives two disks; 150 bytes is not a whole
    // number of records and 17 records (1292 bytes) are more than the output holds, so both fail.
    if (answer.size() % kRecord != 0 || answer.size() > kRecord * kDiskListCount) return WrongSize();
    // All kDiskListCount records are zeroed so that those past the device's answer read as empty.
    std::memset(out, 0, kRecord * kDiskListCount);
    // memcpy is skipped for an empty answer because data() may then be null, which memcpy does not
    // allow even for zero bytes.
    if (!answer.empty()) std::memcpy(out, answer.data(), answer.size());
    return true;
}

bool CNMMaintainProtocol::GetDiskInfo(uint8_t disk, ORV_Net_DiskInfo_t* out) {
    return GetFixed(QVMX_CMD_DISK_INFO_GET, disk, out, sizeof(*out));
}

bool CNMMaintainProtocol::SetDiskInfo(uint8_t disk, const ORV_Net_DiskInfo_t* info) {
    return SendBlock(QVMX_CMD_DISK_INFO_SET, disk, info, sizeof(*info));
}

bool CNMMaintainProtocol::DiskFormatStart(uint8_t disk, uint32_t formatType) {
    std::vector<uint8_t> payload;
    // The format type goes as a 4-byte field written by CByteWriter.
    CByteWriter(payload).U32(formatType);
    return CmdExchange(*this, QVMX_CMD_DISK_FORMAT_START, disk, payload.data(), payload.size(), nullptr);
}

bool CNMMaintainProtocol::DiskFormatStop(uint8_t disk) {
    if (StopCommand(QVMX_CMD_DISK_FORMAT_STOP, disk)) return true;
    g_DebugLog.Trace("[ERROR]StopDiskFormat() return %d\n", static_cast<int>(GetLastError()));
    return false;
}

bool CNMMaintainProtocol::DiskFormatProgress(uint8_t disk, uint32_t* percent, uint32_t* state) {
    if (percent == nullptr || state == nullptr) return IllegalParam();
    uint8_t value = 0;
    // The answer is a single byte holding the percent: 57 reports running, 100 (kFormatDone)
    // reports done.
    if (!GetFixed(QVMX_CMD_DISK_FORMAT_PROGRESS, disk, &value, 1)) return false;
    *percent = value;
    *state = value == kFormatDone ? NET_TASK_DONE : NET_TASK_RUNNING;
    return true;
}

bool CNMMaintainProtocol::DevShutDown() { return CmdExchange(*this, QVMX_CMD_SHUTDOWN, 0, nullptr, 0, nullptr); }

bool CNMMaintainProtocol::DevReboot() { return CmdExchange(*this, QVMX_CMD_REBOOT, 0, nullptr, 0, nullptr); }

// The reset flag is the one byte of request data.
bool CNMMaintainProtocol::DevReset(uint8_t flag) { return CmdExchange(*this, QVMX_CMD_RESET, 0, &flag, 1, nullptr); }

bool CNMMaintainProtocol::DDNSTest(const ORV_Net_DdnsCfg_t* settings) {
    return SendBlock(QVMX_CMD_DDNS_TEST, 0, settings, sizeof(*settings));
}

bool CNMMaintainProtocol::PPPoETest(const ORV_Net_PPPoECfg_t* settings) {
    return SendBlock(QVMX_CMD_PPPOE_TEST, 0, settings, sizeof(*settings));
}

bool CNMMaintainProtocol::EMailTest(const ORV_Net_EmailCfg_t* settings) {
    return SendBlock(QVMX_CMD_EMAIL_TEST, 0, settings, sizeof(*settings));
}

bool CNMMaintainProtocol::UpgradeProgress(CUpgradeTask& task, uint32_t* percent, uint32_t* state) {
    if (percent == nullptr || state == nullptr) return IllegalParam();
    uint32_t current = task.GetState();
    *state = current;
    // Before the package is fully sent, the percent is the worker's own count of bytes sent.
    if (current != NET_TASK_UPGRADE_WRITING) {
        *percent = task.GetPercent();
        return true;
    }
    std::vector<uint8_t> answer;
    // A failed poll still returns true, so one lost answer does not end the caller's polling.
    if (!CmdExchange(*this, QVMX_CMD_UPGRADE_PROGRESS, 0, nullptr, 0, &answer)) return true;
    if (answer.size() != 4) return WrongSize();
    *percent = CByteReader(answer.data(), answer.size()).U32();
    // After SetDone the next call sees a state other than writing and returns the task's percent,
    // which the worker left at 100.
    if (*percent == 100) task.SetDone();
    return true;
}

bool CNMMaintainProtocol::StopUpgrade(CUpgradeTask& task) {
    if (!StopCommand(QVMX_CMD_UPGRADE_STOP, 0))
        g_DebugLog.Trace("[ERROR]ReqStopUpgrade() return %d\n", static_cast<int>(GetLastError()));
    // The task is stopped even when the device refused, so its worker and connection always end
    // here.
    task.Stop();
    return true;
}
