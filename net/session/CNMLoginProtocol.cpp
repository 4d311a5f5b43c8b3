/*
 * Logs into a device and manages its accounts. Login opens the command, message-channel and
 * heartbeat connections in turn, closing what it already opened when a later step fails. It then
 * starts the message thread and reads the user's level from the account list. Logout runs a begin,
 * an await and an end step in that order. Account changes each send one fixed-size record or name
 * on the command connection and wipe the local copy.
 */
#include "session/CNMLoginProtocol.h"

#include <cstring>
#include <vector>

#include "CDebugLog.h"
#include "core/NetLastError.h"
#include "core/QVMX_Cmd.h"

namespace {
constexpr size_t kUserRecordLen = sizeof(ORV_Net_UserInfo_t);
constexpr size_t kUserListBytes = kUserRecordLen * kUserListCount;  // 4480
constexpr size_t kMaxNameLen = 31;

// Account names are at most 31 bytes with their terminator in a 32-byte field.
bool NameFits(const char* name, size_t field) { return name != nullptr && strnlen(name, field) < field; }
}  // namespace

bool CNMLoginProtocol::Login(const char* ip, uint16_t port, const char* user, const char* password) {
    if (!SetLoginInfo(ip, port, user, password)) return false;
    if (!HasCryptKey()) {
        g_DebugLog.Trace("[ERROR]Login(ip=%s,port=%d,name=%s) false: no valid device key configured\n", m_szDevIP,
                         m_wDevPort, m_szUserName);
        SetLastError(NET_ERR_FILE_OPEN);
        return false;
    }
    // A connect that fails leaves sockCmd negative and skips the login request.
    int sockCmd = Connect(m_szDevIP, m_wDevPort);
    int len = 0;
    if (sockCmd >= 0 &&
        !Request(sockCmd, CmdClass(QVMX_CMD_LOGIN), CmdSub(QVMX_CMD_LOGIN), 0, nullptr, nullptr, &len, 0,
                 kRequestTimeoutMs)) {
        // A device that cannot decrypt the request hangs up without an
        // answer: the one sign that the keys differ.
        m_bKeySuspect = GetLastError() == NET_ERR_SOCKET_EXCEPTION;
        CloseSocket(&sockCmd);
    }
    if (sockCmd < 0) {
        g_DebugLog.Trace("[ERROR]Login(ip=%s,port=%d,name=%s) false\n", m_szDevIP, m_wDevPort, m_szUserName);
        return false;
    }
    len = 0;
    // The message channel is a connection of its own, opened and asked for in one call; its socket
    // goes to the message thread below.
    int sockMsg = ConnectRequest(CmdClass(QVMX_CMD_MSG_CHANNEL), CmdSub(QVMX_CMD_MSG_CHANNEL), 0, nullptr, nullptr,
                                 &len, 0, kRequestTimeoutMs);
    if (sockMsg < 0) {
        g_DebugLog.Trace("[ERROR]Create RecvMsgSocket false\n");
        CloseSocket(&sockCmd);
        return false;
    }
    int sockHeart = Connect(m_szDevIP, m_wDevPort);
    if (sockHeart < 0) {
        g_DebugLog.Trace("[ERROR]Create HeardSocket false\n");
        CloseSocket(&sockCmd);
        CloseSocket(&sockMsg);
        return false;
    }
    // The sockets are handed over only once all three are open, so every earlier failure closes
    // them locally instead.
    SetHeartSocket(sockHeart);
    SetCmdSocket(sockCmd);
    if (!StartRecvMsg(sockMsg)) {
        g_DebugLog.Trace("[ERROR]RecvMsgThread Create false\n");
        // From here on the sockets belong to the object, so one call closes them all.
        Net_CloseAllSocket();
        return false;
    }
    // Read after the message thread starts; the level stays 1 when the list cannot be read or
    // holds no matching name.
    TakeUserRight();
    m_bLogin = true;
    g_DebugLog.Trace("[TIP]Login() return true\n");
    return true;
}

void CNMLoginProtocol::TakeUserRight() {
    std::vector<ORV_Net_UserInfo_t> users(kUserListCount);
    uint32_t level = 1;
    if (GetUserList(users.data())) {
        for (const auto& record : users) {
            // Compared over the whole field, so a stored name that fills it without a terminator
            // is still read within bounds.
            if (strncmp(record.szUserName, m_szUserName, sizeof(record.szUserName)) == 0) {
                level = record.dwLevel;
                break;
            }
        }
    } else {
        g_DebugLog.Trace("[ERROR]GetUserList false\n");
    }
    // The list holds every account's password.
    explicit_bzero(users.data(), users.size() * sizeof(ORV_Net_UserInfo_t));
    m_dwUserRight = level;
}

bool CNMLoginProtocol::Logout() {
    // BeginLogout sends nothing when not logged in, and AwaitLogout then reports success without
    // waiting.
    const bool result = AwaitLogout(BeginLogout());
    EndLogout(result);
    return result;
}

CNMLoginProtocol::LogoutStep CNMLoginProtocol::BeginLogout() {
    LogoutStep step;
    step.bAsked = m_bLogin;
    if (step.bAsked)
        step.request = SendStopRequest(CmdClass(QVMX_CMD_LOGOUT), CmdSub(QVMX_CMD_LOGOUT), 0, nullptr, 0);
    return step;
}

bool CNMLoginProtocol::AwaitLogout(LogoutStep step) {
    if (!step.bAsked) return true;
    int len = 0;
    return AwaitRequest(std::move(step.request), nullptr, &len);
}

void CNMLoginProtocol::EndLogout(bool result) {
    // Sockets are closed and the flag is cleared even when the device never answered.
    Net_CloseAllSocket();
    m_bLogin = false;
    g_DebugLog.Trace("[TIP]Logout() return %d\n", result ? 1 : 0);
}

bool CNMLoginProtocol::GetUserRight(uint32_t* level) const {
    if (level == nullptr) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    if (!m_bLogin) {
        SetLastError(NET_ERR_NOT_LOGIN);
        return false;
    }
    *level = m_dwUserRight;
    return true;
}

bool CNMLoginProtocol::GetUserList(ORV_Net_UserInfo_t* out) {
    if (out == nullptr) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    std::vector<uint8_t> data(kMsgMaxData);
    int len = 0;
    uint8_t type = 0;
    bool ok = CmdRequestData(CmdClass(QVMX_CMD_USER_LIST), CmdSub(QVMX_CMD_USER_LIST), 0, &type, data.data(), &len,
                             kRequestTimeoutMs);
    // A reply must be whole records and no more than the list holds; for example, three records
    // plus one stray byte is refused.
    if (ok && (len % kUserRecordLen != 0 || static_cast<size_t>(len) > kUserListBytes)) {
        SetLastError(NET_ERR_PACKET_SIZE);
        ok = false;
    }
    if (ok) {
        // Records the device did not send are zeroed, so a short list ends in empty names.
        std::memset(out, 0, kUserListBytes);
        std::memcpy(out, data.data(), static_cast<size_t>(len));
    }
    explicit_bzero(data.data(), data.size());
    return ok;
}

bool CNMLoginProtocol::SendUserRecord(uint8_t sub, const ORV_Net_UserInfo_t* user) {
    // Only the name is checked; the rest of the record goes as the caller filled it.
    if (user == nullptr || !NameFits(user->szUserName, sizeof(user->szUserName))) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    uint8_t record[kUserRecordLen];
    std::memcpy(record, user, sizeof(record));
    int len = static_cast<int>(sizeof(record));
    uint8_t type = 0;
    bool ok = CmdRequestData(CmdClass(QVMX_CMD_USER_ADD), sub, 0, &type, record, &len, kRequestTimeoutMs,
                             static_cast<int>(sizeof(record)));
    explicit_bzero(record, sizeof(record));
    return ok;
}

bool CNMLoginProtocol::SendUserName(uint8_t sub, const char* name) {
    // At most 32 bytes are scanned, so a longer name is refused before strlen below reads it.
    if (name == nullptr || strnlen(name, kMaxNameLen + 1) > kMaxNameLen) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    uint8_t data[kMaxNameLen + 1] = {};
    size_t n = std::strlen(name);
    std::memcpy(data, name, n);
    // len counts the terminator: a 3-byte name sends 4 bytes from the zero-filled 32-byte buffer.
    int len = static_cast<int>(n + 1);
    uint8_t type = 0;
    return CmdRequestData(CmdClass(QVMX_CMD_USER_DELETE), sub, 0, &type, data, &len, kRequestTimeoutMs,
                          static_cast<int>(sizeof(data)));
}

bool CNMLoginProtocol::AddUser(const ORV_Net_UserInfo_t* user) { return SendUserRecord(CmdSub(QVMX_CMD_USER_ADD), user); }

bool CNMLoginProtocol::ModifyUser(const ORV_Net_UserInfo_t* user) {
    return SendUserRecord(CmdSub(QVMX_CMD_USER_MODIFY), user);
}

bool CNMLoginProtocol::DeleteUser(const char* name) { return SendUserName(CmdSub(QVMX_CMD_USER_DELETE), name); }

bool CNMLoginProtocol::KickUser(const char* name) { return SendUserName(CmdSub(QVMX_CMD_USER_KICK), name); }
