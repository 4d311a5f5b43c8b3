#pragma once
// Look-ups shared by the exported calls: steps 2 and 3 of the call frame.
#include <cstdint>
#include <memory>

#include "sdk/CNetSdkManage.h"
#include "core/NetLastError.h"

// The session of a login; null when the library is not initialised (no new
// error) or the login is unknown or logged out (161, set by the manager).
inline std::shared_ptr<CNMUserProtocol> LoginSession(ORV_Net_LoginHandle_t login) {
    auto manager = CNetSdkManage::Get();
    if (!manager) return nullptr;
    return manager->FindLoginSession(login);
}

// The session of an operation, for a call that asks the device about it or
// starts more work on it: a session the heartbeat logged out sends nothing
// (null, with the 161 of the look-up). Stops and local reads take the
// session as found.
inline std::shared_ptr<CNMUserProtocol> Asking(std::shared_ptr<CNMUserProtocol> session) {
    return session && session->IsLoggedIn() ? std::move(session) : nullptr;
}

// The session of an operation handle of the given type; null when the
// handle is unknown (162), the session is gone (161) or the handle is of
// another type (no new error).
inline std::shared_ptr<CNMUserProtocol> OpSession(CNetSdkManage& manager, uint32_t handle, uint32_t type,
                                                  uint8_t* channel = nullptr) {
    uint32_t entryType = 0xFFFFFFFF;
    auto session = manager.FindOpSession(handle, &entryType, channel);
    return entryType == type ? session : nullptr;
}
