#pragma once
// Login, logout and the device's user accounts of one session. All requests
// go over the session's command connection.
#include <cstdint>

#include "session/CNMProtocolBase.h"
#include "ORV_Net_SDK.h"

static_assert(sizeof(ORV_Net_UserInfo_t) == 140);

constexpr int kUserListCount = 32;

class CNMLoginProtocol : public virtual CNMProtocolBase {
public:
    CNMLoginProtocol() = default;
    ~CNMLoginProtocol() override = default;

    // Opens the command, message and heartbeat connections; everything
    // opened is closed again when a step fails.
    bool Login(const char* ip, uint16_t port, const char* user, const char* password);
    // After a failed login: the device closed the connection right after
    // the login request, as a device does whose key differs.
    bool KeyMismatchSuspected() const { return m_bKeySuspect; }
    // Sends the logout request of a logged-in session (nothing otherwise),
    // closes the connections and clears the logged-in flag; the result is
    // the device's acknowledgement (true when nothing was sent).
    bool Logout();
    // Logout in three steps, so that the logouts of many sessions go out
    // together and share their waits: BeginLogout sends the request (see
    // SendStopRequest), AwaitLogout waits for its answer (true when none was
    // due) and EndLogout closes. The connections of other sessions are
    // closed only once every logout has been awaited: an await keeps its
    // session's command connection, which closing takes as well.
    struct LogoutStep {
        bool bAsked = false;     // a logout request was due
        PendingRequest request;  // null when it could not be sent
    };
    LogoutStep BeginLogout();
    bool AwaitLogout(LogoutStep step);
    void EndLogout(bool result);

    bool GetUserRight(uint32_t* level) const;
    // out: kUserListCount records (4480 bytes), zeroed and then filled from
    // the device's list.
    bool GetUserList(ORV_Net_UserInfo_t* out);
    bool AddUser(const ORV_Net_UserInfo_t* user);
    bool ModifyUser(const ORV_Net_UserInfo_t* user);
    bool DeleteUser(const char* name);
    bool KickUser(const char* name);

private:
    bool SendUserRecord(uint8_t sub, const ORV_Net_UserInfo_t* user);
    bool SendUserName(uint8_t sub, const char* name);
    void TakeUserRight();

    bool m_bKeySuspect = false;  // written and read by the login's thread
};
