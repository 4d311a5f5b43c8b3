#include "stream/CFrameBuffer.h"

#include <cstring>

#include "CAutoLock.h"
#include "CDebugLog.h"
#include "stream/FrameHeadCheck.h"

namespace {
constexpr uint32_t kHead = QVMX_FRAMEHEAD_SIZE;
constexpr uint32_t kSearchWindow = 2 * kHead;
}  // namespace

CFrameBuffer::CFrameBuffer(uint32_t capacity) : CRingBuffer(capacity) {}

bool CFrameBuffer::SkipToFrameStart() {
    uint8_t window[kSearchWindow];
    Lock();
    for (;;) {
        uint32_t n = kSearchWindow;
        if (!Peek(window, &n, 0, false) || n < kHead) {
            Unlock();
            return false;
        }
        for (uint32_t p = 0; p + kHead <= n; ++p) {
            if (IsSyncStart(window + p)) {
                Consume(p, false);
                Unlock();
                return true;
            }
        }
        Consume(n - kHead + 1, false);
    }
}

bool CFrameBuffer::GetFrame(CMediaFrame* out) {
    if (out == nullptr) return false;
    for (;;) {
        if (!SkipToFrameStart()) return false;
        // Only this thread consumes, so what was found stays at the read
        // position while writers append behind it.
        QVMX_FrameHead_t head{};
        uint32_t n = kHead;
        Peek(reinterpret_cast<uint8_t*>(&head), &n, 0);
        const uint64_t total = static_cast<uint64_t>(kHead) + head.dwPayloadLen;
        if (total > Capacity()) {
            Consume(4);
            continue;
        }
        const uint32_t stored = GetDataLen();
        if (stored < total) return false;
        if (stored > total) {
            if (stored < total + kHead) return false;
            uint8_t next[4];
            uint32_t got = sizeof(next);
            Peek(next, &got, static_cast<uint32_t>(total));
            if (!IsSyncStart(next)) {
                Consume(4);
                continue;
            }
        }
        if (!out->Allocate(head)) {
            ++m_dwNoMemory;
            g_DebugLog.Trace("[WARN]GetFrame() no memory for a payload of %u bytes, frame dropped\n",
                             head.dwPayloadLen);
            Consume(static_cast<uint32_t>(total));
            continue;
        }
        uint32_t len = head.dwPayloadLen;
        if (len > 0) Peek(out->Payload(), &len, kHead);
        Consume(static_cast<uint32_t>(total));
        return true;
    }
}
