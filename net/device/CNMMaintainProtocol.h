#pragma once
// Maintenance of a device over the session's command connection: capacity
// and status records, disks and their formatting, power commands, the
// device's tests of DDNS, PPPoE and e-mail settings, and the two requests of
// a firmware upgrade that go over the command connection (progress, stop).
// The upgrade transfer itself runs in CUpgradeTask on a connection of its
// own.
//
// No state of its own: every request takes the command connection's lock
// in CNMProtocolBase for its request and answer.
#include <cstddef>
#include <cstdint>

#include "session/CNMProtocolBase.h"
#include "device/CUpgradeTask.h"
#include "ORV_Net_SDK.h"
#include "core/QVMX_Cmd.h"

static_assert(sizeof(ORV_Net_DevCapacity_t) == 74);
static_assert(offsetof(ORV_Net_DevCapacity_t, dwFirmwareVersion) == 37);
static_assert(offsetof(ORV_Net_DevCapacity_t, byVideoIn) == 53);
static_assert(sizeof(ORV_Net_DevStatus_t) == 75);
static_assert(sizeof(ORV_Net_DiskInfo_t) == 76);
static_assert(offsetof(ORV_Net_DiskInfo_t, dwState) == 36);
static_assert(offsetof(ORV_Net_DiskInfo_t, ullTotal) == 56);
static_assert(offsetof(ORV_Net_DiskInfo_t, byFreeLow) == 72);
static_assert(sizeof(ORV_Net_DdnsCfg_t) == 331);
static_assert(offsetof(ORV_Net_DdnsCfg_t, szPassword) == 298);
static_assert(sizeof(ORV_Net_PPPoECfg_t) == 66);
static_assert(sizeof(ORV_Net_EmailCfg_t) == 453);
static_assert(offsetof(ORV_Net_EmailCfg_t, szPassword) == 180);

class CNMMaintainProtocol : public virtual CNMProtocolBase {
public:
    static constexpr int kDiskListCount = 16;
    static constexpr uint32_t kFormatDone = 100;

    CNMMaintainProtocol() = default;
    ~CNMMaintainProtocol() override = default;

    bool GetDevStatus(ORV_Net_DevStatus_t* out);
    bool GetDevCapacity(ORV_Net_DevCapacity_t* out);
    // out: kDiskListCount records, zeroed first; unused ones have an empty
    // serial.
    bool GetDiskList(ORV_Net_DiskInfo_t* out);
    bool GetDiskInfo(uint8_t disk, ORV_Net_DiskInfo_t* out);
    bool SetDiskInfo(uint8_t disk, const ORV_Net_DiskInfo_t* info);

    // The device side of a disk format; the handle is the caller's.
    bool DiskFormatStart(uint8_t disk, uint32_t formatType);
    bool DiskFormatStop(uint8_t disk);
    // *state: NET_TASK_DONE at 100 percent, else NET_TASK_RUNNING.
    bool DiskFormatProgress(uint8_t disk, uint32_t* percent, uint32_t* state);

    bool DevShutDown();
    bool DevReboot();
    bool DevReset(uint8_t flag);

    // The device tries the settings; its answer is the result.
    bool DDNSTest(const ORV_Net_DdnsCfg_t* settings);
    bool PPPoETest(const ORV_Net_PPPoECfg_t* settings);
    bool EMailTest(const ORV_Net_EmailCfg_t* settings);

    // *state is the task's; once the package is sent (state 3) the percent
    // is the device's, asked over the command connection: an answer of 100
    // makes the task done for the next call, an answer that is not 4 bytes
    // fails with 164, and a request that fails leaves *percent unwritten
    // (the next poll asks again).
    bool UpgradeProgress(CUpgradeTask& task, uint32_t* percent, uint32_t* state);
    // Tells the device to stop, then ends the task's transfer and worker.
    // True; a refused stop request is logged.
    bool StopUpgrade(CUpgradeTask& task);

private:
    // A request whose answer must be exactly `size` bytes, copied to out.
    bool GetFixed(QVMX_Cmd_e cmd, uint8_t channel, void* out, size_t size);
    // A stop without data (see StopRequest).
    bool StopCommand(QVMX_Cmd_e cmd, uint8_t channel);
    bool SendBlock(QVMX_Cmd_e cmd, uint8_t channel, const void* block, size_t size);
};
