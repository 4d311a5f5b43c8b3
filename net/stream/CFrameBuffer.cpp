/*
 * Cuts header-plus-payload frames out of the byte ring. GetFrame finds a frame under the ring's
 * lock, allocates its payload with the lock released, and then copies only if the ring's
 * generation still matches what FindFrame saw. A failed allocation passes the frame over, and a
 * changed generation restarts the search. HasWork makes FindFrame's decisions without consuming
 * anything.
 */
#include "stream/CFrameBuffer.h"


#include "CAutoLock.h"
#include "CDebugLog.h"
#include "stream/FrameHeadCheck.h"

namespace {
constexpr uint32_t kHead = QVMX_FRAMEHEAD_SIZE;
// Two headers' worth per pass: in an 88-byte window, starts at offsets 0 to 44 each still have a
// whole header inside it.
constexpr uint32_t kSearchWindow = 2 * kHead;
constexpr uint32_t kStartCode = 4;

// Whether the n bytes at p (n below 4) can be the beginning of a frame start
// that the assembler syncs on.
bool CouldStartFrame(const uint8_t* p, uint32_t n) {
    static const uint8_t kPrefix[3] = {0x00, 0x00, 0x01};
    for (uint32_t i = 0; i < n && i < 3; ++i)
        if (p[i] != kPrefix[i]) return false;
    return n < kStartCode || IsSyncStart(p);
}
}  // namespace

CFrameBuffer::CFrameBuffer(uint32_t capacity) : CRingBuffer(capacity) {}

void CFrameBuffer::InputEnded() {
    CAutoLock guard(RingLock());
    m_bEnded = true;
}

bool CFrameBuffer::SkipToFrameStart() {
    uint8_t window[kSearchWindow];
    for (;;) {
        uint32_t n = kSearchWindow;
        if (!Peek(window, &n, 0, false) || n < kHead) return false;
        for (uint32_t p = 0; p + kHead <= n; ++p) {
            if (IsSyncStart(window + p)) {
                Consume(p, false);
                return true;
            }
        }
        // With n = 88, 45 bytes go and the next pass begins at old offset 45, so no offset is
        // checked twice or skipped.
        Consume(n - kHead + 1, false);
    }
}

CFrameBuffer::Next CFrameBuffer::ByWhatFollows(uint32_t total) {
    const uint32_t stored = GetDataLen();
    if (stored == total) return Next::Take;
    uint8_t next[kStartCode];
    uint32_t got = sizeof(next);
    // got may stay below 4 when the next header has barely begun; the check by prefix below uses
    // only those bytes.
    Peek(next, &got, total, false);
    if (stored - total < kHead) {
        // The next header is still arriving, unless nothing more will come:
        // then only its beginning can be checked.
        if (!m_bEnded) return Next::Wait;
        return CouldStartFrame(next, got) ? Next::Take : Next::Drop;
    }
    return IsSyncStart(next) ? Next::Take : Next::Drop;
}

bool CFrameBuffer::HasWork() {
    CAutoLock guard(RingLock());
    QVMX_FrameHead_t head{};
    uint32_t n = kHead;
    if (!Peek(reinterpret_cast<uint8_t*>(&head), &n, 0, false) || n < kHead) return false;
    if (!IsSyncStart(reinterpret_cast<const uint8_t*>(&head))) return true;
    const uint64_t total = static_cast<uint64_t>(kHead) + head.dwPayloadLen;
    // A frame larger than the ring is work, because FindFrame drops its start code at once.
    if (total > Capacity()) return true;
    const uint32_t stored = GetDataLen();
    if (stored < total) return false;
    // Same rule as ByWhatFollows: take, or drop the start code, once the following header is whole
    // or the input has ended.
    return stored == total || stored - total >= kHead || m_bEnded;
}

bool CFrameBuffer::FindFrame(FrameSpot* spot) {
    CAutoLock guard(RingLock());
    for (;;) {
        if (!SkipToFrameStart()) return false;
        uint32_t n = kHead;
        Peek(reinterpret_cast<uint8_t*>(&spot->head), &n, 0, false);
        const uint64_t total = static_cast<uint64_t>(kHead) + spot->head.dwPayloadLen;
        if (total > Capacity()) {
            // Drops only the 4-byte start code, so the search resumes inside the rejected header.
            Consume(kStartCode, false);
            continue;
        }
        if (GetDataLen() < total) return false;
        switch (ByWhatFollows(static_cast<uint32_t>(total))) {
            case Next::Wait: return false;
            case Next::Drop: Consume(kStartCode, false); continue;
            case Next::Take: break;
        }
        // Recorded so TakeFrame and PassOver can tell whether an overflow emptied the ring
        // meanwhile.
        spot->qwGeneration = Generation();
        return true;
    }
}

// Only this thread consumes, so while the generation stands the frame's
// bytes stay where FindFrame saw them; writers only append behind them.
bool CFrameBuffer::TakeFrame(const FrameSpot& spot, CMediaFrame* out) {
    CAutoLock guard(RingLock());
    if (Generation() != spot.qwGeneration) return false;
    const uint32_t len = spot.head.dwPayloadLen;
    uint32_t copied = len;
    // A short copy means the ring no longer holds the whole payload; nothing is consumed then.
    if (len > 0 && (!Peek(out->Payload(), &copied, kHead, false) || copied != len)) return false;
    Consume(kHead + len, false);
    return true;
}

void CFrameBuffer::PassOver(const FrameSpot& spot) {
    CAutoLock guard(RingLock());
    if (Generation() == spot.qwGeneration) Consume(kHead + spot.head.dwPayloadLen, false);
}

bool CFrameBuffer::GetFrame(CMediaFrame* out) {
    if (out == nullptr) return false;
    for (;;) {
        FrameSpot spot;
        if (!FindFrame(&spot)) return false;
        // The buffer is had outside the lock, so that the writer never waits
        // for the allocator.
        if (!out->Allocate(spot.head)) {
            ++m_dwNoMemory;
            g_DebugLog.Trace("[WARN]GetFrame() no memory for a payload of %u bytes, frame dropped\n",
                             spot.head.dwPayloadLen);
            // Consumes the frame only if the generation is unchanged; an overflow has already
            // discarded it otherwise.
            PassOver(spot);
            continue;
        }
        if (TakeFrame(spot, out)) return true;
        *out = CMediaFrame();
        // The reset above frees the unused buffer; the search starts over on whatever the ring
        // holds now.
        ++m_qwOverwritten;
    }
}
