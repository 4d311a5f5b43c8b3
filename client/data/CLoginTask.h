#pragma once
// A device login run as a device task (CDeviceTask: on a worker thread
// while the windows go on painting, user input held).
//
// The worker owns a copy of the address and account and calls only the
// library: the login, then the capacity record, the general and network
// blocks and the channel names, in the order CClientData applies them. When
// the wait ended first, whoever holds the result last ends the session the
// login opened.
#include <array>
#include <cstdint>
#include <optional>

#include "ORV_Net_SDK.h"

class QWidget;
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
    // Fetch on a worker thread, waited for in an event loop that leaves
    // user input for later, with the wait cursor over pBusy's window.
    // Nothing when pBusy was destroyed or the loop was ended before the
    // login was (the session it opened is then ended). GUI thread.
    static std::optional<LoginFetch> Run(const LoginAccount& account, QWidget* pBusy);
};
