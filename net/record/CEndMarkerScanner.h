#pragma once
// Finds the 16-byte marker that ends a record download in a byte stream
// that arrives in reads of any size. The marker counts only at the very end
// of what has arrived, and it may be cut across reads: the last 15 bytes of
// every read are held back until the next read shows whether they start the
// marker. Held-back bytes are data if the stream ends otherwise (Flush).
//
// Owned by one thread (the download worker).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class CEndMarkerScanner {
public:
    static constexpr std::string_view kMarker{"VORTANE-MIRELHOX"};
    static constexpr size_t kMarkerLen = 16;
    static_assert(kMarker.size() == kMarkerLen);

    // What one read leaves to write: head (held back from earlier reads)
    // then body (a part of the read itself). Valid until the next call.
    struct Output {
        const uint8_t* head = nullptr;
        size_t headLen = 0;
        const uint8_t* body = nullptr;
        size_t bodyLen = 0;
        bool bMarker = false;  // the stream ended with the marker
        size_t Size() const { return headLen + bodyLen; }
    };

    Output Feed(const uint8_t* data, size_t len);
    // The bytes still held back (at most 15); the scanner is empty after.
    Output Flush();
    size_t HeldBack() const { return m_carryLen; }

private:
    std::array<uint8_t, kMarkerLen - 1> m_carry{};  // held-back bytes
    size_t m_carryLen = 0;
    std::array<uint8_t, kMarkerLen - 1> m_head{};   // the head of the last Output
};
