#pragma once
// The device's side of the encrypted framing: AES-128 in ECB mode over the
// message, zero-padded to whole blocks, led by a 10-byte head (magic, body
// length, plain length). Stateless after construction, so one object serves
// every connection thread at once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

enum class FrameFault;

class CSimCrypt {
public:
    static constexpr size_t kFrameHeadLen = 10;
    // The largest body a client may announce: a 4178-byte message, padded.
    static constexpr uint32_t kMaxBody = 4 + 4192;

    // key: exactly 16 bytes, else Valid() is false and nothing is encrypted.
    explicit CSimCrypt(const std::string& key);
    bool Valid() const { return m_bValid; }

    // One frame around `plain`, damaged as `fault` asks.
    std::vector<uint8_t> EncodeFrame(const std::vector<uint8_t>& plain, FrameFault fault) const;
    // Opens the body of a frame (plain length + cipher text); nullopt when the
    // cipher part is not whole blocks or the plain length does not fit it.
    std::optional<std::vector<uint8_t>> DecodeBody(const uint8_t* body, size_t len) const;

    // Raw ECB over whole blocks (len a multiple of 16); false on a library error.
    bool Encrypt(const uint8_t* in, size_t len, uint8_t* out) const;
    bool Decrypt(const uint8_t* in, size_t len, uint8_t* out) const;

private:
    bool Run(bool encrypt, const uint8_t* in, size_t len, uint8_t* out) const;

    // Set by the constructor, read-only afterwards.
    uint8_t m_key[16] = {};
    bool m_bValid = false;
};

}  // namespace devsim
