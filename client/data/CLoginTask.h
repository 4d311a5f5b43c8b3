#pragma once
// A device login run on a worker thread while the GUI thread goes on with
// its events: the windows paint, timers (the status bar's clock) and device
// events run; user input waits until the login has ended, so nothing the
// user does can overlap it.
//
// The worker owns a copy of the address and account and calls only the
// library: the login, then the capacity record, the general and network
// blocks and the channel names, in the order CClientData applies them. It
// touches no widget and no CClientData. Its result goes to the waiting GUI
// thread; when the wait ended first (the widget it ran for was destroyed,
// the event loop was told to end), the result is dropped and whoever holds
// it last ends the session the login opened.
//
// Threads: a worker is joined by the next Run once it has finished, and
// every one by WaitAll (the program's end, each test's end); a worker's
// time is bounded by the library's time-outs.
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
    // Joins every worker; each ends within the library's time-outs.
    static void WaitAll();
    // Workers not joined yet.
    static int Running();
};
