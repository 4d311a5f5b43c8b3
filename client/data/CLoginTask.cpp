/*
 * LoginAccount copies a device's address, port and credentials with forced terminators and wipes
 * the password on destruction. CLoginTask::Fetch logs in through NetCall. After a successful login
 * it collects capacity, general and network configuration and channel names into one LoginFetch,
 * giving each its own success flag. LogoutLater hands the logout of a handle to a CDeviceTask.
 */
#include "CLoginTask.h"

#include <cstring>

#include "CDeviceTask.h"
#include "DeviceRecord.h"
#include "NetGate.h"

LoginAccount::LoginAccount(const DeviceRecord& dev) : wPort(dev.wPort) {
    std::memcpy(szIP, dev.szIP, sizeof(szIP));
    std::memcpy(szUserName, dev.szUserName, sizeof(szUserName));
    std::memcpy(szPassword, dev.szPassword, sizeof(szPassword));
    // The last byte is forced to NUL, so each copy is a C string even when the record's field
    // filled its whole width.
    szIP[sizeof(szIP) - 1] = '\0';
    szUserName[sizeof(szUserName) - 1] = '\0';
    szPassword[sizeof(szPassword) - 1] = '\0';
}

LoginAccount::~LoginAccount() { SecureZero(szPassword, sizeof(szPassword)); }

LoginFetch CLoginTask::Fetch(const LoginAccount& account) {
    LoginFetch fetch;
    fetch.dwHandle = NetCall<ORV_Net_Login>(account.szIP, account.wPort, account.szUserName, account.szPassword);
    // A handle of 0 means the login failed; the error code is fetched right away, before any other
    // call can replace it.
    if (fetch.dwHandle == 0) {
        fetch.dwError = NetCall<ORV_Net_LastErrorGet>();
        return fetch;
    }
    const uint32_t handle = fetch.dwHandle;
    fetch.bCapacity = NetCall<ORV_Net_DevCapacityGet>(handle, &fetch.stCapacity);
    uint32_t received = 0;
    // General configuration counts only if exactly the buffer's size came back. The network call
    // reuses received and accepts any length.
    fetch.bGeneral = NetCall<ORV_Net_DevConfigGet>(handle, CFG_GENERAL, 0, fetch.general.data(),
                                                   static_cast<uint32_t>(fetch.general.size()), &received) &&
                     received == fetch.general.size();
    fetch.bNetwork = NetCall<ORV_Net_DevConfigGet>(handle, CFG_NETWORK, 0, fetch.network.data(),
                                                   static_cast<uint32_t>(fetch.network.size()), &received);
    fetch.bNames = NetCall<ORV_NET_ChannelNameAllGet>(handle, fetch.names);
    return fetch;
}

void CLoginTask::LogoutLater(uint32_t hLogin) {
    // Handle 0 never came from a successful login, so there is nothing to log out.
    if (hLogin == 0) return;
    DeviceTaskOptions options;
    options.bMustRun = true;
    CDeviceTask::Start<bool>(nullptr, [hLogin] { return NetCall<ORV_Net_Logout>(hLogin); }, {}, {}, options);
}
