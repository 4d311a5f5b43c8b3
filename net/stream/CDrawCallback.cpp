/*
 * Keeps each draw callback in a handle table under a numeric id, and gives the display a static
 * trampoline with that id as its user pointer. Call looks the id up, copies the caller's function
 * under the lock and runs it outside the lock. End removes the id before clearing the function.
 */
#include "stream/CDrawCallback.h"

#include <cstdint>
#include <optional>

#include "CCallbackWaits.h"
#include "CHandleTable.h"

namespace {
// Never destroyed: a display thread may still call in while the program
// ends.
CHandleTable<CDrawCallback>& Table() {
    static auto* table = new CHandleTable<CDrawCallback>;
    return *table;
}
}  // namespace

std::shared_ptr<CDrawCallback> CDrawCallback::Create() {
    auto draw = std::make_shared<CDrawCallback>();
    draw->m_dwId = Table().Add(draw);
    return draw;
}

void CDrawCallback::Set(ORV_Player_DrawCB fn, void* user) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pfn = fn;
    m_pUser = user;
}

ORV_Player_DrawCB CDrawCallback::DisplayFn() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pfn != nullptr ? &CDrawCallback::Call : nullptr;
}

// The id travels as the pointer's value; Call turns it back into the table key.
void* CDrawCallback::DisplayUser() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(m_dwId)); }

void CDrawCallback::End() {
    Table().Remove(m_dwId);
    Set(nullptr, nullptr);
}

void CDrawCallback::Call(HWND window, HDC dc, void* user) {
    auto self = Table().Find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)));
    if (!self) return;
    ORV_Player_DrawCB fn = nullptr;
    void* fnUser = nullptr;
    // Declared outside the locked block so the CInside lasts through fn's call below, after m_lock
    // is released.
    std::optional<CCallbackWaits::CInside> inside;
    {
        std::lock_guard<std::mutex> guard(self->m_lock);
        // A Set(nullptr) made after the lookup still takes effect here, since the function is read
        // under the same lock.
        if (self->m_pfn == nullptr) return;
        fn = self->m_pfn;
        fnUser = self->m_pUser;
        inside.emplace(self.get());
    }
    fn(window, dc, fnUser);
}
