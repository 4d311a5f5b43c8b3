#pragma once
// The 81-byte message header and its optional body, to and from bytes.
#include <cstdint>
#include <optional>
#include <vector>

#include "CDeviceSimulator.h"

namespace devsim {

class CSimMessageCodec {
public:
    // Writes the header and, when the message has a body (data not empty or
    // wDataLen of 1 or more), the type byte and the data; the header then says
    // data size + 1. `wDataLen` replaces the header value only, the body is
    // written as it is. Data beyond 4096 bytes are sent (for tests of
    // oversize messages) up to what the 16-bit length can announce.
    static std::vector<uint8_t> Encode(const SimMessage& msg, std::optional<int16_t> wDataLen = std::nullopt);
    // Reads a decrypted message. The body is what wDataLen announces, cut to
    // the bytes present; nullopt when the header itself is incomplete.
    static std::optional<SimMessage> Decode(const std::vector<uint8_t>& plain);

private:
    static constexpr size_t kNameField = 32;
};

}  // namespace devsim
