/*
 * Implements the framing declared with CSimCrypt on top of OpenSSL's EVP cipher interface.
 * EncodeFrame zero-pads the message to whole 16-byte blocks, encrypts it through Encrypt and
 * writes the head before the cipher text; DecodeBody reads the leading plain length, decrypts the
 * rest through Decrypt and trims the padding off. Both directions go through Run, which builds a
 * fresh cipher context on each call, so the key is the only state the calls share.
 */
#include "CSimCrypt.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "CByteReader.h"
#include "CByteWriter.h"
#include "CDeviceSimulator.h"

namespace devsim {

namespace {
// Lets unique_ptr free the cipher context on every return path of Run.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
// Magic written in place of kFrameMagic when the fault is BadMagic.
constexpr uint16_t kBadMagic = 0x5450;
// Cipher length an OversizeBody frame is padded up to, above kMaxBody (4196), so the receiver sees
// an announced body it must refuse.
constexpr uint32_t kOversizeCipher = 8192;
}  // namespace

CSimCrypt::CSimCrypt(const std::string& key) {
    // A key of the wrong length leaves m_bValid false, and Run then refuses every call.
    if (key.size() != sizeof(m_key)) return;
    std::memcpy(m_key, key.data(), sizeof(m_key));
    m_bValid = true;
}

bool CSimCrypt::Run(bool encrypt, const uint8_t* in, size_t len, uint8_t* out) const {
    // With padding off only whole blocks can be processed. A zero length succeeds without creating
    // a context.
    if (!m_bValid || len % 16 != 0) return false;
    if (len == 0) return true;
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, m_key, nullptr, encrypt ? 1 : 0) != 1) return false;
    // Padding stays off because callers pad with zeros themselves. Otherwise encryption would
    // append an extra block and decryption would try to strip padding that is not there.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int outLen = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &outLen, in, static_cast<int>(len)) != 1) return false;
    int finalLen = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out + outLen, &finalLen) != 1) return false;
    return static_cast<size_t>(outLen + finalLen) == len;
}

bool CSimCrypt::Encrypt(const uint8_t* in, size_t len, uint8_t* out) const { return Run(true, in, len, out); }
bool CSimCrypt::Decrypt(const uint8_t* in, size_t len, uint8_t* out) const { return Run(false, in, len, out); }

std::vector<uint8_t> CSimCrypt::EncodeFrame(const std::vector<uint8_t>& plain, FrameFault fault) const {
    // Rounds up to whole blocks: 23 bytes give 32, 32 stay 32, and an empty message gives no
    // cipher text at all.
    size_t padded = (plain.size() + 15) / 16 * 16;
    if (fault == FrameFault::OversizeBody && padded < kOversizeCipher) padded = kOversizeCipher;
    std::vector<uint8_t> block(plain);
    block.resize(padded, 0);
    std::vector<uint8_t> cipher(padded, 0);
    Encrypt(block.data(), padded, cipher.data());

    std::vector<uint8_t> frame;
    frame.reserve(kFrameHeadLen + padded);
    CByteWriter writer(frame);
    writer.U16(fault == FrameFault::BadMagic ? kBadMagic : kFrameMagic);
    // The body length counts the 4-byte plain length plus the cipher text (32 + 4 = 36).
    // ZeroBodyLength writes 0 but still appends the cipher text.
    writer.U32(fault == FrameFault::ZeroBodyLength ? 0 : static_cast<uint32_t>(padded + 4));
    writer.U32(static_cast<uint32_t>(plain.size()));
    writer.Bytes(cipher.data(), cipher.size());
    return frame;
}

std::optional<std::vector<uint8_t>> CSimCrypt::DecodeBody(const uint8_t* body, size_t len) const {
    CByteReader reader(body, len);
    uint32_t plainLen = reader.U32();
    if (!reader.Ok()) return std::nullopt;
    size_t cipherLen = reader.Remaining();
    // A body shorter than 4 bytes already failed at Ok(). A plain length above the cipher length
    // would keep bytes that were never decrypted.
    if (cipherLen % 16 != 0 || plainLen > cipherLen) return std::nullopt;
    std::vector<uint8_t> plain(cipherLen);
    if (!Decrypt(reader.View(cipherLen), cipherLen, plain.data())) return std::nullopt;
    // Shrinks to the announced length, dropping the zero padding.
    plain.resize(plainLen);
    return plain;
}

}  // namespace devsim
