// Frame assembly while a writer floods a small ring: overflows empty the
// ring again and again while the reader is cutting frames out of it. Every
// frame that comes out must be one that was sent, byte for byte.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "StreamTestUtil.h"
#include "stream/CFrameBuffer.h"

using namespace streamtest;

namespace {

constexpr uint32_t kRing = 16 * 1024;
constexpr uint32_t kFrames = 15000;

// Frame `seq` is fully known from its number, which it carries in its time
// stamp (above a low byte of 0xFF, so that the header never holds a start
// code anywhere but at its front).
uint32_t LenOf(uint32_t seq) { return 64 + (seq * 2654435761u >> 7) % 4000; }
uint8_t TypeOf(uint32_t seq) { return seq % 25 == 0 ? kI : (seq % 4 == 1 ? kAudio : kP); }
uint8_t ByteOf(uint32_t seq, uint32_t i) { return static_cast<uint8_t>(0x10 + (seq * 131 + i * 7) % 0xE0); }

std::vector<uint8_t> FrameOf(uint32_t seq) {
    const uint32_t len = LenOf(seq);
    std::vector<uint8_t> payload(len);
    for (uint32_t i = 0; i < len; ++i) payload[i] = ByteOf(seq, i);
    std::vector<uint8_t> out;
    Append(out, Head(TypeOf(seq), static_cast<uint8_t>(seq), len, (static_cast<uint64_t>(seq) << 8) | 0xFF),
           payload);
    return out;
}

// Whether the frame is the one its header names, payload and buffer tail
// included.
bool IsAsSent(const CMediaFrame& frame) {
    const QVMX_FrameHead_t& head = frame.Head();
    if ((head.qwTimeStamp & 0xFF) != 0xFF) return false;
    const auto seq = static_cast<uint32_t>(head.qwTimeStamp >> 8);
    if (seq >= kFrames || head.dwPayloadLen != LenOf(seq) || head.byFrameType != TypeOf(seq)) return false;
    for (uint32_t i = 0; i < head.dwPayloadLen; ++i)
        if (frame.Payload()[i] != ByteOf(seq, i)) return false;
    for (size_t i = head.dwPayloadLen; i < frame.BufferSize(); ++i)
        if (frame.Payload()[i] != 0) return false;
    return true;
}

}  // namespace

TEST(FrameFlood, OverflowsNeverMixFrames) {
    CFrameBuffer ring(kRing);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::mt19937 rng(11);
        std::vector<uint8_t> pending;
        for (uint32_t seq = 0; seq < kFrames; ++seq) {
            const auto frame = FrameOf(seq);
            pending.insert(pending.end(), frame.begin(), frame.end());
            // Reads of any size, as a socket gives them.
            size_t at = 0;
            while (pending.size() - at > 4096) {
                const size_t n = 1 + rng() % 4096;
                ring.InputData(pending.data() + at, static_cast<uint32_t>(n));
                at += n;
            }
            pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(at));
        }
        ring.InputData(pending.data(), static_cast<uint32_t>(pending.size()));
        done = true;
    });
    uint32_t delivered = 0;
    uint32_t wrong = 0;
    CMediaFrame frame;
    for (;;) {
        const bool finished = done.load();
        while (ring.GetFrame(&frame)) {
            ++delivered;
            if (!IsAsSent(frame)) ++wrong;
        }
        if (finished) break;
    }
    writer.join();
    EXPECT_EQ(wrong, 0u) << "of " << delivered << " frames delivered, " << ring.DroppedOverwritten()
                         << " dropped as overwritten";
    EXPECT_GT(delivered, 0u);
}
