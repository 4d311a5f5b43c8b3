#pragma once
// Device tasks in tests: waiting (events served) until their results have
// come, logins and logouts as a user's click starts them and waited for,
// and how long the GUI thread stood still while something ran.
#include <QWidget>
#include <functional>

#include "WinTypes.h"

class CClientData;

namespace clientkit {

// Serves events until no device task is pending; false when the time ran
// out first.
bool WaitForDeviceTasks(int timeoutMs = 30000);

// CClientData::StartLogin of slot i for pHold (context and window held),
// its result waited for (events served); FALSE also when nobody took it.
BOOL LoginNow(CClientData* data, int i, BOOL bShowError = TRUE, QWidget* pHold = nullptr);
// With bLogout the logout request (StartLogout), waited for; without it
// the local end (EndLogin). TRUE but for a bad index.
BOOL LogoutNow(CClientData* data, int i, BOOL bShowError, BOOL bLogout);

// The longest time, in milliseconds, the GUI thread went without serving
// a 20 ms timer while act ran and then until done held (events served),
// or timeoutMs more; -1 when done never held.
int LongestStallMs(const std::function<void()>& act, const std::function<bool()>& done, int timeoutMs);
// The same, counting only what of each stall came after from first held
// (polled every 5 ms on a thread of its own, so from must be safe there):
// a window that builds itself before it asks the device is not waiting
// for the device meanwhile.
int LongestStallMsAfter(const std::function<bool()>& from, const std::function<void()>& act,
                        const std::function<bool()>& done, int timeoutMs);

}  // namespace clientkit
