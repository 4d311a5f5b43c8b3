#pragma once
// The one way the client calls the network library: NetCall<ORV_Net_X>(...)
// calls ORV_Net_X(...) once the gate has admitted it.
//
// The gate knows which exports can wait for a device (they send it a
// request and wait for the answer, or connect to it) and admits none of
// them on the GUI thread: those run on a device task (CDeviceTask). In
// debug builds and tests such a call aborts the program with a message
// naming the export; a release build logs it once per export and lets it
// through. The exports that return at once (local look-ups, displays,
// local files, the start of a stream that does not wait for its answer)
// are admitted everywhere. ORV_Net_Cleanup waits for the devices' logouts:
// it is admitted on the GUI thread only once the end has begun (the window
// is gone).
//
// On a device task's worker a waiting call of a task whose result nobody
// takes any more (its window went, or the program ends) is not made: it
// fails at once without a new last error, so that a task of several calls
// ends after the one under way. Tasks that must run whole (the stops of
// streams) are admitted to the end.
//
// A ctest script (tests/client/check_net_gate.py) fails the build's tests
// when client code names an export other than through NetCall.
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ORV_Net_SDK.h"

namespace netgate {

enum class Wait {
    Never,         // returns at once
    Device,        // may wait for a device
    UnlessQuick,   // a stream start: waits only with info->block set
    End,           // ORV_Net_Cleanup: the end's own wait
};

template <auto F>
struct Export;  // every export the client calls is listed below

// Whether the call may go ahead on this thread; false: fail it at once.
bool Admit(Wait eWait, const char* pszName);
// Whether a refused call aborts (debug builds, and tests of every build)
// or is logged and let through.
void SetStrict(bool bStrict);

template <typename Info>
Wait StartWait(const Info* info) {
    return info != nullptr && info->block != 0 ? Wait::Device : Wait::Never;
}

}  // namespace netgate

#define ORV_NET_GATE_EXPORT(fn, wait)                         \
    template <>                                               \
    struct netgate::Export<&fn> {                             \
        static constexpr netgate::Wait kWait = netgate::Wait::wait; \
        static constexpr const char* kName = #fn;             \
    };

// Returns at once.
ORV_NET_GATE_EXPORT(ORV_Net_Init, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RegisterDevNotifyCB, Never)
ORV_NET_GATE_EXPORT(ORV_Net_LastErrorGet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_ErrorMsgGet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_SDKStatusGet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_HandleInfoGet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_VideoDebugConfGet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_VideoDebugConfSet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_UserAuthGet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RealPlayDrawCBRegister, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RealPlayBFrameThrow, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RealPlayDataSaveStart, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RealPlayDataSaveStop, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RealPlayRefresh, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RealPlayIsHaveVideo, Never)
ORV_NET_GATE_EXPORT(ORV_Net_PlayBackCurrentTimeGet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_PlayBackRefresh, Never)
ORV_NET_GATE_EXPORT(ORV_Net_PlayBackIsHaveVideo, Never)
ORV_NET_GATE_EXPORT(ORV_Net_VideoCtrl_ZoomIn, Never)
ORV_NET_GATE_EXPORT(ORV_Net_VideoCtrl_ZoomOut, Never)
ORV_NET_GATE_EXPORT(ORV_Net_VideoCtrl_ZoomRevert, Never)
ORV_NET_GATE_EXPORT(ORV_Net_VideoCtrl_ZoomMove, Never)
ORV_NET_GATE_EXPORT(ORV_Net_Shot, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecPlayStart, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecPlayStop, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecPlayCtrl, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecPlayPosSet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecPlayPosGet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecPlayCurInfoGet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecPlayTotleTimeGet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecPlayPlayedTimeGet, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecPlayRefresh, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecSearchClose, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecSegmentClose, Never)
ORV_NET_GATE_EXPORT(ORV_Net_DevLogSearchClose, Never)
ORV_NET_GATE_EXPORT(ORV_Net_RecDownloadProgressGet, Never)
// Stream starts: at once without info->block.
ORV_NET_GATE_EXPORT(ORV_Net_RealPlayStart, UnlessQuick)
ORV_NET_GATE_EXPORT(ORV_Net_PlayBackStart, UnlessQuick)
// May wait for a device.
ORV_NET_GATE_EXPORT(ORV_Net_Login, Device)
ORV_NET_GATE_EXPORT(ORV_Net_Logout, Device)
ORV_NET_GATE_EXPORT(ORV_Net_UserListGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_UserAdd, Device)
ORV_NET_GATE_EXPORT(ORV_Net_UserModify, Device)
ORV_NET_GATE_EXPORT(ORV_Net_UserDelete, Device)
ORV_NET_GATE_EXPORT(ORV_Net_UserKick, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DevConfigGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DevConfigSet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_ConfigFileExport, Device)
ORV_NET_GATE_EXPORT(ORV_Net_ConfigFileImport, Device)
ORV_NET_GATE_EXPORT(ORV_Net_ManualAlarmSwitch, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DefenceSwitch, Device)
ORV_NET_GATE_EXPORT(ORV_Net_AlarmClear, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DevLogSearch, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DevLogSearchNext, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DevLogDelete, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DevLogClear, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DevCapacityGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DiskListGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DiskInfoGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DiskInfoSet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DiskFormatStart, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DiskFormatStop, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DiskFormatProgressGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_UpgradeStart, Device)
ORV_NET_GATE_EXPORT(ORV_Net_UpgradeStop, Device)
ORV_NET_GATE_EXPORT(ORV_Net_UpgradeProgressGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DevReset, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DevReboot, Device)
ORV_NET_GATE_EXPORT(ORV_Net_DevShutDown, Device)
ORV_NET_GATE_EXPORT(ORV_Net_EncodeVideoGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_EncodeVideoSet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_RefQualityGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_ChannelNameGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_ChannelNameSet, Device)
ORV_NET_GATE_EXPORT(ORV_NET_ChannelNameAllGet, Device)
ORV_NET_GATE_EXPORT(ORV_NET_GpioInNameAllGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_GpioOutNameAllGet, Device)
ORV_NET_GATE_EXPORT(ORV_Net_RecSearch, Device)
ORV_NET_GATE_EXPORT(ORV_Net_RecSearchNext, Device)
ORV_NET_GATE_EXPORT(ORV_Net_RecSegmentSearch, Device)
ORV_NET_GATE_EXPORT(ORV_Net_RecSegmentNext, Device)
ORV_NET_GATE_EXPORT(ORV_Net_RecDownloadStart, Device)
ORV_NET_GATE_EXPORT(ORV_Net_RecDownloadStop, Device)
ORV_NET_GATE_EXPORT(ORV_Net_RealPlayStop, Device)
ORV_NET_GATE_EXPORT(ORV_Net_PlayBackStop, Device)
ORV_NET_GATE_EXPORT(ORV_Net_PlayBackControl, Device)
// Logs every device out: the end's.
ORV_NET_GATE_EXPORT(ORV_Net_Cleanup, End)

#undef ORV_NET_GATE_EXPORT

// F(args...) once the gate admits it; a refused call returns false (0, a
// null handle) without touching the last error.
template <auto F, typename... A>
auto NetCall(A&&... args) -> decltype(F(std::forward<A>(args)...)) {
    using Result = decltype(F(std::forward<A>(args)...));
    netgate::Wait eWait = netgate::Export<F>::kWait;
    if constexpr (netgate::Export<F>::kWait == netgate::Wait::UnlessQuick) {
        // The request is the fourth argument of both starts.
        const auto& info = std::get<3>(std::forward_as_tuple(args...));
        eWait = netgate::StartWait(info);
    }
    if (eWait != netgate::Wait::Never && !netgate::Admit(eWait, netgate::Export<F>::kName)) return Result{};
    return F(std::forward<A>(args)...);
}

// What a call on a worker gave, its last error taken on that thread (the
// last error is the calling thread's).
struct NetOutcome {
    bool bOk = false;
    uint32_t dwError = 0;
};

inline NetOutcome Outcome(bool bOk) { return {bOk, bOk ? 0u : NetCall<ORV_Net_LastErrorGet>()}; }

// A handle a call on a worker gave (0: none), with that thread's last error
// when it gave none.
struct NetHandleOutcome {
    uint32_t hHandle = 0;
    uint32_t dwError = 0;
};

inline NetHandleOutcome HandleOutcome(uint32_t hHandle) {
    return {hHandle, hHandle != 0 ? 0u : NetCall<ORV_Net_LastErrorGet>()};
}
