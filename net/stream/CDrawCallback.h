#pragma once
// The caller's draw callback of one play handle, as its display calls it.
// The display is given DisplayFn and DisplayUser: a trampoline and an id,
// not the channel, so that a display that outlives its channel (another
// thread was still inside a call on it when it was deleted) finds the id
// gone instead of freed memory. Every call of the caller's callback runs
// inside a CCallbackWaits::CInside of this object, so that waits for it
// can tell its thread.
#include <cstdint>
#include <memory>
#include <mutex>

#include "ORV_Player_SDK.h"

class CDrawCallback {
public:
    // A new one, reachable through its id until End (std::bad_alloc when
    // memory runs out).
    static std::shared_ptr<CDrawCallback> Create();

    // Sets the caller's callback (null: none). A call of the old one under
    // way is not waited for.
    void Set(ORV_Player_DrawCB fn, void* user);
    // What the display is to be given: the trampoline while a callback is
    // set, else null.
    ORV_Player_DrawCB DisplayFn();
    void* DisplayUser() const;
    // No call starts from now on; calls under way may still run.
    void End();

private:
    static void Call(HWND window, HDC dc, void* user);

    uint32_t m_dwId = 0;  // set once by Create
    std::mutex m_lock;
    ORV_Player_DrawCB m_pfn = nullptr;  // guarded by m_lock
    void* m_pUser = nullptr;            // guarded by m_lock
};
