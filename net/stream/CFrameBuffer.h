#pragma once
// The frame assembler of one play handle: a byte ring into which the
// receive thread writes whatever arrives, and from which the pre-processing
// thread cuts whole frames (a 44-byte header and its payload each).
//
// Resynchronisation: the search skips to the next 00 00 01 A0/A1/A2/A4; a
// frame is taken only when it ends exactly at the end of what is stored or
// a valid frame start follows it directly, otherwise its start code is
// dropped and the search goes on behind it. A header whose frame could
// never fit into the ring is dropped the same way at once, rather than
// stalling the stream until the ring overflows.
#include <cstdint>

#include "stream/CMediaFrame.h"
#include "stream/CRingBuffer.h"

class CFrameBuffer : public CRingBuffer {
public:
    static constexpr uint32_t kDefaultCapacity = 10 * 1024 * 1024;

    explicit CFrameBuffer(uint32_t capacity = kDefaultCapacity);

    // Write of received bytes; false when the ring overflowed (and was
    // emptied).
    bool InputData(const uint8_t* data, uint32_t len) { return Write(data, len); }

    // Takes the first complete frame out of the ring into *out (with a new
    // payload buffer) and consumes its bytes. False when no complete frame
    // is stored yet. A frame whose payload buffer cannot be allocated is
    // consumed, counted and passed over.
    bool GetFrame(CMediaFrame* out);

    uint32_t DroppedForMemory() const { return m_dwNoMemory; }

private:
    // Consumes everything in front of the next frame start; false when
    // fewer than 44 bytes remain to look at.
    bool SkipToFrameStart();

    uint32_t m_dwNoMemory = 0;  // the reader's thread only
};
