// Exported functions that work on one device login: session and users,
// configuration, alarms and device logs. Each is the exported-call frame:
// out-pointer check (163, also before initialisation), initialisation test
// (false without an error), session look-up (161), then the feature.
#include "sdk/CNetSdkManage.h"
#include "sdk/ExportFrame.h"
#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"

extern "C" {

// ---------------------------------------------------------------- session and users

ORV_NET_API ORV_Net_LoginHandle_t ORV_Net_Login(const char* ip, uint16_t port, const char* user,
                                                const char* password) {
    // The shared_ptr keeps this manager alive until Login returns, even if Cleanup runs meanwhile.
    // A call that began on an old manager never reaches one made by a later Init. Returns the 0
    // handle when the library is not initialised.
    auto manager = CNetSdkManage::Get();
    return manager ? manager->Login(ip, port, user, password) : 0;
}

ORV_NET_API bool ORV_Net_Logout(ORV_Net_LoginHandle_t login) {
    // Returns false with no new error when the library is not initialised. Otherwise the result is
    // the manager's Logout, called with remove set to true.
    auto manager = CNetSdkManage::Get();
    return manager && manager->Logout(login, true);
}

ORV_NET_API bool ORV_Net_UserAuthGet(ORV_Net_LoginHandle_t login, uint32_t* rights) {
    // The pointer is tested before the initialisation test, so a null rights reports 163 even
    // before ORV_Net_Init.
    if (rights == nullptr) return IllegalParam();
    // Null, with 161, for an unknown login or one the heartbeat logged out. The returned
    // shared_ptr keeps the session alive while GetUserRight runs, even if a sweep takes it out of
    // the registry meanwhile.
    auto session = LoginSession(login);
    return session && session->GetUserRight(rights);
}

ORV_NET_API bool ORV_Net_UserListGet(ORV_Net_LoginHandle_t login, ORV_Net_UserInfo_t* out) {
    // The && short-circuits on a null session, so the device is never asked. The error already set
    // by the look-up stays as the caller's last error.
    auto session = LoginSession(login);
    return session && session->GetUserList(out);
}

ORV_NET_API bool ORV_Net_UserAdd(ORV_Net_LoginHandle_t login, const ORV_Net_UserInfo_t* user) {
    auto session = LoginSession(login);
    return session && session->AddUser(user);
}

ORV_NET_API bool ORV_Net_UserModify(ORV_Net_LoginHandle_t login, const ORV_Net_UserInfo_t* user) {
    auto session = LoginSession(login);
    return session && session->ModifyUser(user);
}

ORV_NET_API bool ORV_Net_UserDelete(ORV_Net_LoginHandle_t login, const char* userName) {
    auto session = LoginSession(login);
    return session && session->DeleteUser(userName);
}

ORV_NET_API bool ORV_Net_UserKick(ORV_Net_LoginHandle_t login, const char* userName) {
    auto session = LoginSession(login);
    return session && session->KickUser(userName);
}

// ---------------------------------------------------------------- configuration

ORV_NET_API bool ORV_Net_DevConfigGet(ORV_Net_LoginHandle_t login, ORV_Net_DevConfigCmd_e type, uint32_t index,
                                      uint8_t* buffer, uint32_t size, uint32_t* received) {
    // Only received is tested here; buffer and size go to GetDevConfig unchanged.
    if (received == nullptr) return IllegalParam();
    auto session = LoginSession(login);
    return session && session->GetDevConfig(type, index, buffer, size, received);
}

ORV_NET_API bool ORV_Net_DevConfigSet(ORV_Net_LoginHandle_t login, ORV_Net_DevConfigCmd_e type, uint32_t index,
                                      const uint8_t* buffer, uint32_t size) {
    auto session = LoginSession(login);
    return session && session->SetDevConf(type, index, buffer, size);
}

ORV_NET_API bool ORV_Net_ConfigFileExport(ORV_Net_LoginHandle_t login, const char* path) {
    auto session = LoginSession(login);
    return session && session->ExportConf(path);
}

ORV_NET_API bool ORV_Net_ConfigFileImport(ORV_Net_LoginHandle_t login, const char* path) {
    auto session = LoginSession(login);
    return session && session->ImportConf(path);
}

// ---------------------------------------------------------------- alarms

ORV_NET_API bool ORV_Net_ManualAlarmSwitch(ORV_Net_LoginHandle_t login, bool on) {
    auto session = LoginSession(login);
    // The session takes a numeric switch value, so the bool becomes 1 or 0.
    return session && session->ManualAlarmSwitch(on ? 1 : 0);
}

ORV_NET_API bool ORV_Net_ManualAlarmStatusGet(ORV_Net_LoginHandle_t login, uint8_t* on) {
    if (on == nullptr) return IllegalParam();
    auto session = LoginSession(login);
    return session && session->ManualAlarmStatusGet(on);
}

ORV_NET_API bool ORV_Net_DefenceSwitch(ORV_Net_LoginHandle_t login, bool arm) {
    auto session = LoginSession(login);
    return session && session->DefenceSwitch(arm ? 1 : 0);
}

ORV_NET_API bool ORV_Net_DefenceStatusGet(ORV_Net_LoginHandle_t login, uint8_t* armed) {
    if (armed == nullptr) return IllegalParam();
    auto session = LoginSession(login);
    return session && session->DefenceStatusGet(armed);
}

ORV_NET_API bool ORV_Net_AlarmClear(ORV_Net_LoginHandle_t login) {
    auto session = LoginSession(login);
    return session && session->AlarmClear();
}

// ---------------------------------------------------------------- device logs

ORV_NET_API ORV_Net_SearchHandle_t ORV_Net_DevLogSearch(ORV_Net_LoginHandle_t login,
                                                        const ORV_Net_LogSearchCond_t* cond) {
    // The manager is fetched once and used for both the session look-up and the registration of
    // the search. The search handle therefore lives in the same manager that found the session.
    auto manager = CNetSdkManage::Get();
    if (!manager) return 0;
    auto session = manager->FindLoginSession(login);
    if (!session) return 0;
    // The records SearchLog returns are moved into the manager's log-search table, which owns them
    // until LogSearchClose or cleanup. The handle that table issues is returned.
    return manager->AddLogSearch(session->SearchLog(cond));
}

ORV_NET_API bool ORV_Net_DevLogSearchNext(ORV_Net_SearchHandle_t search, QVMX_Log_t* out) {
    // Tested before initialisation, so a null out reports 163 in every state.
    if (out == nullptr) return IllegalParam();
    auto manager = CNetSdkManage::Get();
    // No login is needed here: the records belong to the search itself, and reading goes through
    // the search's own cursor.
    return manager && manager->LogSearchNext(search, out);
}

ORV_NET_API bool ORV_Net_DevLogSearchClose(ORV_Net_SearchHandle_t search) {
    auto manager = CNetSdkManage::Get();
    // Closing frees the records the search owns. An unknown handle, or a library that is not
    // initialised, gives false.
    return manager && manager->LogSearchClose(search);
}

ORV_NET_API bool ORV_Net_DevLogDelete(ORV_Net_LoginHandle_t login, uint32_t count, const QVMX_Time_t* times) {
    auto session = LoginSession(login);
    // count and times are passed to the device request unchanged.
    return session && session->DeleteLog(count, times);
}

ORV_NET_API bool ORV_Net_DevLogClear(ORV_Net_LoginHandle_t login) {
    auto session = LoginSession(login);
    return session && session->ClearLog();
}

}  // extern "C"
