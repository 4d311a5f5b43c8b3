/*
 * Hands out process-wide operation handles from one atomic counter, skipping zero.
 */
#include "NetOpHandle.h"

#include <atomic>

uint32_t NetNewOpHandle() {
    static std::atomic<uint32_t> next{1};
    uint32_t id = next.fetch_add(1);
    while (id == 0) id = next.fetch_add(1);  // after 2^32 handles: skip 0
    return id;
}
