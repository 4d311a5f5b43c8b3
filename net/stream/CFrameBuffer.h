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
// stalling the stream until the ring overflows. Once the input has ended,
// a frame followed by no more than the beginning of a header is taken too:
// that header can no longer complete.
//
// Overflow: a write that does not fit empties the ring while the reader
// may be copying a frame out of it. A frame is handed out only when its
// header and every payload byte came from one stretch of the ring that no
// overflow interrupted (the ring's generation is the same before and after,
// and the payload is copied under the ring's lock); a frame whose bytes
// were overwritten is dropped and counted.
#include <atomic>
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
    // No more bytes will come (the device closed the connection).
    void InputEnded();

    // Whether GetFrame has something to do now: a whole frame to take (or
    // to pass over), or bytes in front of the next frame start to skip.
    // False while the frame at the read position, or the header behind it
    // that decides whether it is taken, is still arriving.
    bool HasWork();

    // Takes the first complete frame out of the ring into *out (with a new
    // payload buffer) and consumes its bytes. False when no complete frame
    // is stored yet. A frame whose payload buffer cannot be allocated, or
    // whose bytes an overflow discarded meanwhile, is passed over and
    // counted.
    bool GetFrame(CMediaFrame* out);

    uint32_t DroppedForMemory() const { return m_dwNoMemory.load(); }
    uint64_t DroppedOverwritten() const { return m_qwOverwritten.load(); }

private:
    // A frame found at the read position, and the ring's generation then.
    struct FrameSpot {
        QVMX_FrameHead_t head{};
        uint64_t qwGeneration = 0;
    };
    enum class Next { Take, Wait, Drop };

    // The first complete frame at the read position, with whatever lay in
    // front of it consumed; false when none is complete yet.
    bool FindFrame(FrameSpot* spot);
    // Under the ring's lock: consumes everything in front of the next frame
    // start; false when fewer than 44 bytes remain to look at.
    bool SkipToFrameStart();
    // Under the ring's lock: what to do with a frame of `total` bytes by
    // what follows it.
    Next ByWhatFollows(uint32_t total);
    // Copies the payload and consumes the frame when the ring still holds
    // the bytes that FindFrame saw; false (nothing consumed) otherwise.
    bool TakeFrame(const FrameSpot& spot, CMediaFrame* out);
    // Consumes a frame that cannot be handed out, if it is still there.
    void PassOver(const FrameSpot& spot);

    bool m_bEnded = false;  // guarded by the ring's lock
    std::atomic<uint32_t> m_dwNoMemory{0};      // written by the reader
    std::atomic<uint64_t> m_qwOverwritten{0};   // written by the reader
};
