// Exported functions of the display configuration, of device information
// and maintenance (capacity, status, disks and their formatting, firmware
// upgrade, power, setting tests) and of encoding, names, device recording
// and snapshots. Each is the exported-call frame: out-pointer check (163,
// also before initialisation), initialisation test (false without an
// error), look-up of the login (161) or operation handle (162, then 161),
// type check of the operation handle (false without an error), the
// feature, and the map update of the start and stop exports.
#include <memory>

#include "device/CMaintOperations.h"
#include "sdk/CNetSdkManage.h"
#include "sdk/ExportFrame.h"
#include "device/CUpgradeTask.h"
#include "core/NetLastError.h"
#include "sdk/NetVideoDebugConf.h"
#include "ORV_Net_SDK.h"

namespace {

// Starting value for the type the look-up reports; unless FindOpSession reports exactly the type
// this stop is for, StopMaintOperation returns false before the device is asked or the map is
// touched. For example, a format handle passed to the upgrade stop reports NET_OP_DISKFORMAT,
// which differs from NET_OP_UPGRADE, so nothing is stopped or freed.
constexpr uint32_t kNoType = 0xFFFFFFFF;

// The stop exports. A handle whose session has gone is freed all the same
// (the device then gets no stop request, and the result is false).
bool StopMaintOperation(ORV_Net_OpHandle_t handle, uint32_t type) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    // The stop is logged before any check, so calls with unknown or wrongly typed handles appear
    // in the log too.
    CMaintOperations::LogStop(type, handle);
    uint32_t entryType = kNoType;
    // The session can come back null while a type is still reported; session.get() then hands null
    // to StopOperation, which frees the handle without asking the device.
    auto session = manager->FindOpSession(handle, &entryType, nullptr);
    if (entryType != type) return false;
    // The type tells Maint which of its operations (format or upgrade) the handle belongs to; the
    // result is the device's answer to the stop, or false when there was no session to ask.
    bool result = manager->Maint().StopOperation(type, handle, session.get(), false);
    // The map entry is erased whatever StopOperation returned, so a failed stop still ends the
    // handle for later calls.
    manager->EarseDevChanMap(handle);
    return result;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- display configuration

ORV_NET_API bool ORV_Net_VideoDebugConfSet(uint32_t playHandle, const ORV_Player_DebugConf_t* conf) {
    auto manager = CNetSdkManage::Get();
    // No login or operation handle is involved: NetVideoDebugConfSet resolves playHandle against
    // the manager, and a missing manager yields false without an error of its own.
    return manager && NetVideoDebugConfSet(*manager, playHandle, conf);
}

ORV_NET_API bool ORV_Net_VideoDebugConfGet(uint32_t playHandle, ORV_Player_DebugConf_t* out) {
    // The null check comes before the manager is fetched, so a null out reports the
    // illegal-parameter error even before initialisation.
    if (out == nullptr) return IllegalParam();
    auto manager = CNetSdkManage::Get();
    return manager && NetVideoDebugConfGet(*manager, playHandle, out);
}

// ---------------------------------------------------------------- device information and maintenance

ORV_NET_API bool ORV_Net_DevStatusGet(ORV_Net_LoginHandle_t login, ORV_Net_DevStatus_t* out) {
    if (out == nullptr) return IllegalParam();
    // A login that is not found gives a null session and false, and the device is not asked.
    auto session = LoginSession(login);
    return session && session->GetDevStatus(out);
}

ORV_NET_API bool ORV_Net_DevCapacityGet(ORV_Net_LoginHandle_t login, ORV_Net_DevCapacity_t* out) {
    if (out == nullptr) return IllegalParam();
    auto session = LoginSession(login);
    return session && session->GetDevCapacity(out);
}

ORV_NET_API bool ORV_Net_DiskListGet(ORV_Net_LoginHandle_t login, ORV_Net_DiskInfo_t* out) {
    auto session = LoginSession(login);
    return session && session->GetDiskList(out);
}

ORV_NET_API bool ORV_Net_DiskInfoGet(ORV_Net_LoginHandle_t login, uint8_t disk, ORV_Net_DiskInfo_t* out) {
    if (out == nullptr) return IllegalParam();
    auto session = LoginSession(login);
    return session && session->GetDiskInfo(disk, out);
}

ORV_NET_API bool ORV_Net_DiskInfoSet(ORV_Net_LoginHandle_t login, uint8_t disk, const ORV_Net_DiskInfo_t* info) {
    auto session = LoginSession(login);
    return session && session->SetDiskInfo(disk, info);
}

// The device must accept the format before any handle exists; any failure returns 0, the no-handle
// value, and leaves no entry in Maint or the map.
ORV_NET_API ORV_Net_OpHandle_t ORV_Net_DiskFormatStart(ORV_Net_LoginHandle_t login, uint8_t disk,
                                                      uint32_t formatType) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return 0;
    auto session = manager->FindLoginSession(login);
    if (!session || !session->DiskFormatStart(disk, formatType)) return 0;
    // AddFormat remembers the disk under the new handle, because the device's progress query is by
    // disk; ORV_Net_DiskFormatProgressGet recovers it with FindFormat.
    uint32_t handle = manager->Maint().AddFormat(disk);
    // The entry's type NET_OP_DISKFORMAT is what the stop and progress exports compare the handle
    // against; channel 0 is used since a format has no channel.
    manager->AddDevChanMap(handle, NET_OP_DISKFORMAT, login, 0);
    return handle;
}

ORV_NET_API bool ORV_Net_DiskFormatStop(ORV_Net_OpHandle_t format) {
    return StopMaintOperation(format, NET_OP_DISKFORMAT);
}

ORV_NET_API bool ORV_Net_DiskFormatProgressGet(ORV_Net_OpHandle_t format, uint32_t* percent, uint32_t* state) {
    // Both out pointers are checked before anything else, so a null one reports the
    // illegal-parameter error ahead of any handle error.
    if (percent == nullptr || state == nullptr) return IllegalParam();
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    // The type check rejects handles of other operations, such as an upgrade handle passed here.
    auto session = Asking(OpSession(*manager, format, NET_OP_DISKFORMAT));
    uint8_t disk = 0;
    // A handle in the map but without a format entry in Maint fails here without an error of its
    // own.
    if (!session || !manager->Maint().FindFormat(format, &disk)) return false;
    return session->DiskFormatProgress(disk, percent, state);
}

ORV_NET_API ORV_Net_OpHandle_t ORV_Net_UpgradeStart(ORV_Net_LoginHandle_t login, const char* packagePath,
                                                   uint8_t force) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return 0;
    auto session = manager->FindLoginSession(login);
    if (!session) return 0;
    // Start receives the session and package path; a null task means the upgrade did not start,
    // and 0 is returned with nothing registered.
    auto task = CUpgradeTask::Start(session, packagePath, force);
    if (!task) return 0;
    // Maint takes the task over (task is empty after the move) and later hands it back to the
    // progress export through FindUpgrade.
    uint32_t handle = manager->Maint().AddUpgrade(std::move(task));
    manager->AddDevChanMap(handle, NET_OP_UPGRADE, login, 0);
    return handle;
}

ORV_NET_API bool ORV_Net_UpgradeStop(ORV_Net_OpHandle_t upgrade) { return StopMaintOperation(upgrade, NET_OP_UPGRADE); }

ORV_NET_API bool ORV_Net_UpgradeProgressGet(ORV_Net_OpHandle_t upgrade, uint32_t* percent, uint32_t* state) {
    if (percent == nullptr || state == nullptr) return IllegalParam();
    auto manager = CNetSdkManage::Get();
    if (!manager) return false;
    // The handle must be mapped as NET_OP_UPGRADE before Maint is asked for its task.
    auto session = OpSession(*manager, upgrade, NET_OP_UPGRADE);
    if (!session) return false;
    auto task = manager->Maint().FindUpgrade(upgrade);
    // A mapped handle with no task in Maint gets NET_ERR_NO_HANDLE set here, so the caller sees a
    // reason for the false.
    if (!task) {
        SetLastError(NET_ERR_NO_HANDLE);
        return false;
    }
    // Progress is read from the task Maint holds, through the session that owns the device
    // connection.
    return session->UpgradeProgress(*task, percent, state);
}

// flag goes to DevReset unchanged; its meaning is left to the session.
ORV_NET_API bool ORV_Net_DevReset(ORV_Net_LoginHandle_t login, uint8_t flag) {
    auto session = LoginSession(login);
    return session && session->DevReset(flag);
}

ORV_NET_API bool ORV_Net_DevReboot(ORV_Net_LoginHandle_t login) {
    auto session = LoginSession(login);
    return session && session->DevReboot();
}

ORV_NET_API bool ORV_Net_DevShutDown(ORV_Net_LoginHandle_t login) {
    auto session = LoginSession(login);
    return session && session->DevShutDown();
}

// The settings are handed to the session's test as given; the result is the session's answer, or
// false when the login is not found.
ORV_NET_API bool ORV_NET_DDNSTest(ORV_Net_LoginHandle_t login, const ORV_Net_DdnsCfg_t* settings) {
    auto session = LoginSession(login);
    return session && session->DDNSTest(settings);
}

ORV_NET_API bool ORV_NET_PPPoETest(ORV_Net_LoginHandle_t login, const ORV_Net_PPPoECfg_t* settings) {
    auto session = LoginSession(login);
    return session && session->PPPoETest(settings);
}

ORV_NET_API bool ORV_NET_EMailTest(ORV_Net_LoginHandle_t login, const ORV_Net_EmailCfg_t* settings) {
    auto session = LoginSession(login);
    return session && session->EMailTest(settings);
}

// ---------------------------------------------------------------- encoding, names, recording and snapshots

ORV_NET_API bool ORV_Net_EncodeVideoGet(ORV_Net_LoginHandle_t login, uint8_t channel,
                                        const ORV_Net_EncodeVideoSel_t* sel, ORV_Net_EncodeVideoCfg_t* out) {
    // sel chooses which encoding the session reads into out; the session receives all three
    // pointers unchanged.
    auto session = LoginSession(login);
    return session && session->GetEncodeVideo(channel, sel, out);
}

ORV_NET_API bool ORV_Net_EncodeVideoSet(ORV_Net_LoginHandle_t login, uint8_t channel,
                                        const ORV_Net_EncodeVideoSel_t* sel, const ORV_Net_EncodeVideoCfg_t* cfg) {
    auto session = LoginSession(login);
    return session && session->SetEncodeVideo(channel, sel, cfg);
}

ORV_NET_API bool ORV_Net_RefQualityGet(ORV_Net_LoginHandle_t login, uint8_t channel, uint8_t stream,
                                       ORV_Net_RefQualityTable_t* out) {
    auto session = LoginSession(login);
    return session && session->GetRefQuality(channel, stream, out);
}

// name is filled by the session; this export sets no size limit of its own.
ORV_NET_API bool ORV_Net_ChannelNameGet(ORV_Net_LoginHandle_t login, uint8_t channel, char* name) {
    auto session = LoginSession(login);
    return session && session->GetChannelName(channel, name);
}

ORV_NET_API bool ORV_Net_ChannelNameSet(ORV_Net_LoginHandle_t login, uint8_t channel, const char* name) {
    auto session = LoginSession(login);
    return session && session->SetChannelName(channel, name);
}

// names points to rows of 32 chars each, one per channel.
ORV_NET_API bool ORV_NET_ChannelNameAllGet(ORV_Net_LoginHandle_t login, char (*names)[32]) {
    auto session = LoginSession(login);
    return session && session->GetChannelNameAll(names);
}

ORV_NET_API bool ORV_NET_GpioInNameAllGet(ORV_Net_LoginHandle_t login, char (*names)[32]) {
    auto session = LoginSession(login);
    return session && session->GetGpioInNameAll(names);
}

ORV_NET_API bool ORV_Net_GpioOutNameAllGet(ORV_Net_LoginHandle_t login, char (*names)[32]) {
    auto session = LoginSession(login);
    return session && session->GetGpioOutNameAll(names);
}

// Starting and stopping recording on the device need only the login; no operation handle is
// created, so nothing enters the device/channel map.
ORV_NET_API bool ORV_Net_DevRecordStart(ORV_Net_LoginHandle_t login, uint8_t channel) {
    auto session = LoginSession(login);
    return session && session->DevRecordStart(channel);
}

ORV_NET_API bool ORV_Net_DevRecordStop(ORV_Net_LoginHandle_t login, uint8_t channel) {
    auto session = LoginSession(login);
    return session && session->DevRecordStop(channel);
}

ORV_NET_API bool ORV_Net_DevRecordStatusGet(ORV_Net_LoginHandle_t login, uint8_t channel, uint8_t* recording) {
    // Null is checked before the login look-up, so it reports the illegal-parameter error even for
    // a bad login.
    if (recording == nullptr) return IllegalParam();
    auto session = LoginSession(login);
    return session && session->DevRecordStatus(channel, recording);
}

ORV_NET_API bool ORV_Net_DevShot(ORV_Net_LoginHandle_t login, uint8_t channel) {
    auto session = LoginSession(login);
    return session && session->DevShot(channel);
}

}  // extern "C"
