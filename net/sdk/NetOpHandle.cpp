/*
 * Issues handles from one atomic counter per kind, retrying past any count the muxer cannot use.
 */
#include "sdk/NetOpHandle.h"

#include <array>
#include <atomic>

namespace {
constexpr uint32_t kKinds = 16;
constexpr uint32_t kCountMask = 0x00FFFFFF;
std::array<std::atomic<uint32_t>, kKinds> g_next{};
}  // namespace

uint32_t NetNewOpHandle(uint32_t kind) {
    kind %= kKinds;
    uint32_t count = 0;
    do {
        // Counts run from 1 to 0xFFFFFF, so a count of 0 never appears.
        count = (g_next[kind].fetch_add(1) % kCountMask) + 1;
    } while (NetHandleCountSkipped(count));
    return kind << 24 | count;
}
