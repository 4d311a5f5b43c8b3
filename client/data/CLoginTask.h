#pragma once
// The device calls of a login, run as a device task (CDeviceTask) by
// CClientData::StartLogin.
//
// The worker owns a copy of the address and account and calls only the
// library: the login, then the capacity record, the general and network
// blocks and the channel names, in the order CClientData applies them. A
// login nobody takes any more ends the session it opened (LogoutLater).
#include <array>
#include <cstdint>

#include "ORV_Net_SDK.h"

struct DeviceRecord;

// The address and account of a stored device, copied; the password is
// wiped when the copy goes.
struct LoginAccount {
    char szIP[18] = {};
    uint16_t wPort = 0;
    char szUserName[32] = {};
    char szPassword[32] = {};

    LoginAccount() = default;
    explicit LoginAccount(const DeviceRecord& dev);
    LoginAccount(const LoginAccount& other) = default;
    LoginAccount& operator=(const LoginAccount& other) = default;
    ~LoginAccount();
};

// What a login read from the device, in the order it read it.
struct LoginFetch {
    uint32_t dwHandle = 0;  // 0: the login failed
    uint32_t dwError = 0;   // the library's last error of a failed login
    bool bCapacity = false;
    ORV_Net_DevCapacity_t stCapacity{};
    bool bGeneral = false;  // the whole 136-byte block came
    std::array<uint8_t, 136> general{};
    bool bNetwork = false;
    std::array<uint8_t, 595> network{};
    bool bNames = false;
    char names[16][32] = {};
};

class CLoginTask {
public:
    // The library calls of a login, on the calling thread.
    static LoginFetch Fetch(const LoginAccount& account);
    // The logout of a session nobody takes, on a device task that runs
    // whatever the program does meanwhile; nothing for 0. GUI thread.
    static void LogoutLater(uint32_t hLogin);
};
