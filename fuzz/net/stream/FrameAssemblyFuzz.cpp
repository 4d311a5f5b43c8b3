// Arbitrary bytes as a device stream cut into reads, then the end of the
// connection: the first byte picks the read sizes and the ring's capacity.
// Every frame the assembler hands out must be a whole frame of a
// synchronising type, its payload buffer as long as the rule says with
// nothing but zeros behind the payload, and the ring never holds more than
// its capacity.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "stream/CFrameBuffer.h"
#include "stream/FrameHeadCheck.h"

namespace {

void CheckFrame(const CMediaFrame& frame, uint32_t capacity) {
    const auto* head = reinterpret_cast<const uint8_t*>(&frame.Head());
    if (!IsSyncStart(head)) __builtin_trap();
    if (frame.FrameLen() > capacity || frame.FrameLen() < QVMX_FRAMEHEAD_SIZE) __builtin_trap();
    if (frame.Record().pPayload != frame.Payload()) __builtin_trap();
    const size_t len = frame.PayloadLen();
    if (frame.BufferSize() < len + 1) __builtin_trap();
    for (size_t i = len; i < frame.BufferSize(); ++i)
        if (frame.Payload()[i] != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t shape = data[0];
    const uint32_t capacity = 256u << (shape >> 5);  // 256 B to 32 KiB
    const size_t step = (shape & 0x1F) * 37 + 1;
    CFrameBuffer ring(capacity);
    CMediaFrame frame;
    for (size_t at = 1; at < size;) {
        const size_t n = std::min(step, size - at);
        ring.InputData(data + at, static_cast<uint32_t>(n));
        at += n;
        while (ring.GetFrame(&frame)) CheckFrame(frame, capacity);
        if (ring.GetDataLen() > capacity) __builtin_trap();
    }
    // The connection ends: what is left may still give a last frame.
    ring.InputEnded();
    while (ring.GetFrame(&frame)) CheckFrame(frame, capacity);
    return 0;
}
