/*
 * Cuts each read into bytes ready to write and up to 15 trailing bytes held back, and tests the
 * held-back bytes followed by the read for the marker at the very end. Feed and Flush both fill
 * m_head, so an Output stays valid only until the next call.
 */
#include "record/CEndMarkerScanner.h"

#include <algorithm>
#include <cstring>

CEndMarkerScanner::Output CEndMarkerScanner::Feed(const uint8_t* data, size_t len) {
    if (data == nullptr) len = 0;
    const size_t carry = m_carryLen;
    const size_t total = carry + len;
    // Byte i of the held-back bytes followed by this read.
    auto at = [&](size_t i) { return i < carry ? m_carry[i] : data[i - carry]; };

    bool marker = total >= kMarkerLen;
    for (size_t i = 0; marker && i < kMarkerLen; ++i)
        marker = at(total - kMarkerLen + i) == static_cast<uint8_t>(kMarker[i]);

    // Without the marker, the last 15 bytes are held back: 15 carried plus a 100-byte read gives
    // keep 15 and ready 100, so the head is the 15 carried bytes and the body is the read's first
    // 85.
    const size_t keep = marker ? 0 : std::min(kMarkerLen - 1, total);
    const size_t ready = marker ? total - kMarkerLen : total - keep;

    Output out;
    out.bMarker = marker;
    out.headLen = std::min(carry, ready);
    std::memcpy(m_head.data(), m_carry.data(), out.headLen);
    out.head = m_head.data();
    out.bodyLen = ready - out.headLen;
    out.body = out.bodyLen > 0 ? data : nullptr;

    // The new carry is built apart from m_carry, because at() still reads m_carry while the new
    // carry is being copied.
    std::array<uint8_t, kMarkerLen - 1> next{};
    for (size_t i = 0; i < keep; ++i) next[i] = at(total - keep + i);
    m_carry = next;
    m_carryLen = keep;
    return out;
}

CEndMarkerScanner::Output CEndMarkerScanner::Flush() {
    Output out;
    out.headLen = m_carryLen;
    std::memcpy(m_head.data(), m_carry.data(), m_carryLen);
    out.head = m_head.data();
    m_carryLen = 0;
    return out;
}
