/*
 * Implements AES with lookup tables that are computed at compile time from GF(2^8) arithmetic
 * rather than written out as literals. A key is expanded once by AesSetEncryptKey or
 * AesSetDecryptKey into an AesKey_t; each block call then reads only that schedule and the shared
 * constant tables, so calls never write shared state. The decrypt schedule is derived from the
 * encrypt schedule, so both setters accept and refuse keys the same way. A block call given a
 * refused or wrong-direction schedule returns without writing out.
 */
#include "core/Aes.h"

#include <array>
#include <cstring>

namespace {

// Multiplies by x in GF(2^8): shift left, and if the top bit fell off, reduce by the AES
// polynomial's low byte 0x1B.
constexpr uint8_t Xtime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00)); }

// Shift-and-add multiplication in GF(2^8): for each set bit of b, adds (XORs) the matching
// doubling of a; the loop ends once b has no bits left, so at most eight steps.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b != 0) {
        if (b & 1) product ^= a;
        a = Xtime(a);
        b >>= 1;
    }
    return product;
}

// x^254 is the multiplicative inverse in GF(2^8) (and maps 0 to 0).
constexpr uint8_t GfInverse(uint8_t x) {
    // Square-and-multiply over the bits of 254, so x=0 stays 0 because every product with 0 is 0.
    uint8_t result = 1;
    uint8_t base = x;
    for (unsigned e = 254; e != 0; e >>= 1) {
        if (e & 1) result = GfMul(result, base);
        base = GfMul(base, base);
    }
    return result;
}

// Only called with n from 1 to 4, so neither shift is by 8 or more.
constexpr uint8_t Rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

// The S-box, its inverse and four rotated round tables for each direction, built once by
// MakeTables.
struct Tables {
    // SubBytes table: sbox[b] is the substituted byte.
    std::array<uint8_t, 256> sbox{};
    // Inverse of sbox: inv[sbox[b]] == b for every byte b.
    std::array<uint8_t, 256> inv{};
    // Encryption round tables: te[k] is te[0] rotated right by 8*k bits, one table per byte
    // position in a column.
    std::array<uint32_t, 256> te[4]{};
    // Decryption round tables, built the same way from the inverse S-box and InvMixColumns
    // coefficients.
    std::array<uint32_t, 256> td[4]{};
};

// n == 0 is handled apart because shifting a 32-bit value by 32 is undefined.
constexpr uint32_t Ror32(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

// The S-box is the affine map of the multiplicative inverse; the round tables
// combine it with MixColumns (and their inverses), as the standard defines.
constexpr Tables MakeTables() {
    Tables t;
    for (unsigned i = 0; i < 256; ++i) {
        uint8_t b = GfInverse(static_cast<uint8_t>(i));
        // The affine step: the inverse XORed with its rotations by 1 to 4 bits and the constant
        // 0x63.
        uint8_t s = static_cast<uint8_t>(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
        t.sbox[i] = s;
        // Filled in the same pass; since the S-box is a permutation, every inv entry gets written
        // exactly once.
        t.inv[s] = static_cast<uint8_t>(i);
    }
    for (unsigned i = 0; i < 256; ++i) {
        uint8_t s = t.sbox[i];
        // One MixColumns column for byte s in the top position: the coefficients 2, 1, 1, 3 from
        // top to bottom.
        uint32_t e = static_cast<uint32_t>(GfMul(s, 2)) << 24 | static_cast<uint32_t>(s) << 16 |
                     static_cast<uint32_t>(s) << 8 | GfMul(s, 3);
        uint8_t v = t.inv[i];
        // InvMixColumns coefficients 14, 9, 13, 11 applied to the inverse S-box output, so one
        // lookup does InvSubBytes and InvMixColumns together.
        uint32_t d = static_cast<uint32_t>(GfMul(v, 14)) << 24 | static_cast<uint32_t>(GfMul(v, 9)) << 16 |
                     static_cast<uint32_t>(GfMul(v, 13)) << 8 | GfMul(v, 11);
        for (int k = 0; k < 4; ++k) {
            // Rotating gives the tables for the other three byte positions of a column, so a round
            // is four lookups and XORs per column.
            t.te[k][i] = Ror32(e, 8 * k);
            t.td[k][i] = Ror32(d, 8 * k);
        }
    }
    return t;
}

// Evaluated at compile time, so no table building runs at start-up and the tables are read-only.
constexpr Tables kT = MakeTables();
// Checks a few entries against the standard S-box, so a slip in the GF arithmetic fails the build.
static_assert(kT.sbox[0x00] == 0x63 && kT.sbox[0x53] == 0xED && kT.inv[0x63] == 0x00);

// Round constants of the key expansion; 10 are enough because the largest index used is 9 (16-byte
// key, word 40).
constexpr uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};

// Words are big-endian: byte 0 of the block or key becomes the most significant byte.
uint32_t LoadBe(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void StoreBe(uint32_t v, uint8_t* p) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// SubBytes applied to each byte of one key-schedule word.
uint32_t SubWord(uint32_t w) {
    return static_cast<uint32_t>(kT.sbox[w >> 24]) << 24 | static_cast<uint32_t>(kT.sbox[(w >> 16) & 0xFF]) << 16 |
           static_cast<uint32_t>(kT.sbox[(w >> 8) & 0xFF]) << 8 | kT.sbox[w & 0xFF];
}

// Zeroing makes rounds 0, which both block functions refuse, and decrypt false.
void Refuse(AesKey_t* schedule) {
    if (schedule == nullptr) return;
    std::memset(schedule, 0, sizeof(*schedule));
}

}  // namespace

// Example: a 16-byte key gives nk 4, 10 rounds and 44 words; a 32-byte key gives nk 8, 14 rounds
// and 60 words, which exactly fills rk.
bool AesSetEncryptKey(const uint8_t* key, uint32_t keyLen, AesKey_t* schedule) {
    if (key == nullptr || schedule == nullptr || (keyLen != 16 && keyLen != 24 && keyLen != 32)) {
        Refuse(schedule);
        return false;
    }
    // Clears words past the last one used, so a 16- or 24-byte schedule leaves no stale words.
    std::memset(schedule, 0, sizeof(*schedule));
    const int nk = static_cast<int>(keyLen / 4);
    schedule->rounds = nk + 6;
    const int words = 4 * (schedule->rounds + 1);
    uint32_t* w = schedule->rk;
    for (int i = 0; i < nk; ++i) w[i] = LoadBe(key + 4 * i);
    for (int i = nk; i < words; ++i) {
        uint32_t temp = w[i - 1];
        // Every nk-th word takes RotWord (rotate left 8, written as right 24), SubWord and the
        // round constant; for nk 4 word 4 uses kRcon[0] and word 40 uses kRcon[9].
        if (i % nk == 0)
            temp = SubWord(Ror32(temp, 24)) ^ (static_cast<uint32_t>(kRcon[i / nk - 1]) << 24);
        else if (nk > 6 && i % nk == 4)
            temp = SubWord(temp);
        // Each word is the one nk places earlier XORed with the possibly transformed previous
        // word.
        w[i] = w[i - nk] ^ temp;
    }
    return true;
}

// The equivalent inverse cipher: the encryption schedule in reverse round
// order, with InvMixColumns applied to every round key but the outer two.
bool AesSetDecryptKey(const uint8_t* key, uint32_t keyLen, AesKey_t* schedule) {
    // Temporary encrypt schedule, wiped before returning.
    AesKey_t enc;
    if (!AesSetEncryptKey(key, keyLen, &enc)) {
        Refuse(schedule);
        return false;
    }
    const int rounds = enc.rounds;
    // Round keys reversed in blocks of four words, so decryption starts with the final encryption
    // round key.
    for (int r = 0; r <= rounds; ++r)
        for (int c = 0; c < 4; ++c) schedule->rk[4 * r + c] = enc.rk[4 * (rounds - r) + c];
    // Skips words 0 to 3 and the last four, the outer two round keys that meet no InvMixColumns.
    for (int i = 4; i < 4 * rounds; ++i) {
        uint32_t w = schedule->rk[i];
        // td[k][sbox[b]] uses inv[sbox[b]] == b, so this applies InvMixColumns to the raw key
        // bytes without a separate table.
        schedule->rk[i] = kT.td[0][kT.sbox[w >> 24]] ^ kT.td[1][kT.sbox[(w >> 16) & 0xFF]] ^
                          kT.td[2][kT.sbox[(w >> 8) & 0xFF]] ^ kT.td[3][kT.sbox[w & 0xFF]];
    }
    // 16- and 24-byte keys use fewer than 60 words; the rest is zeroed because this path never
    // clears the whole struct.
    for (int i = 4 * (rounds + 1); i < 60; ++i) schedule->rk[i] = 0;
    schedule->rounds = rounds;
    schedule->decrypt = true;
    // explicit_bzero, unlike a plain memset, is not removed by the compiler as a dead store.
    explicit_bzero(&enc, sizeof(enc));
    return true;
}

void AesEncryptBlock(const uint8_t in[16], uint8_t out[16], const AesKey_t* schedule) {
    // rounds == 0 marks a refused schedule, and decrypt rejects a decrypt-direction schedule.
    if (in == nullptr || out == nullptr || schedule == nullptr || schedule->decrypt || schedule->rounds == 0) return;
    const uint32_t* rk = schedule->rk;
    // Initial AddRoundKey with round key 0.
    uint32_t s0 = LoadBe(in) ^ rk[0], s1 = LoadBe(in + 4) ^ rk[1];
    uint32_t s2 = LoadBe(in + 8) ^ rk[2], s3 = LoadBe(in + 12) ^ rk[3];
    const auto& te = kT.te;
    // rounds - 1 full rounds; each te lookup does SubBytes and MixColumns for one byte, and taking
    // byte k from column c+k does ShiftRows.
    for (int r = 1; r < schedule->rounds; ++r) {
        rk += 4;
        uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^ te[2][(s2 >> 8) & 0xFF] ^ te[3][s3 & 0xFF] ^ rk[0];
        uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^ te[2][(s3 >> 8) & 0xFF] ^ te[3][s0 & 0xFF] ^ rk[1];
        uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^ te[2][(s0 >> 8) & 0xFF] ^ te[3][s1 & 0xFF] ^ rk[2];
        uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^ te[2][(s1 >> 8) & 0xFF] ^ te[3][s2 & 0xFF] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    // The final round has no MixColumns, so it uses the plain S-box and shifts the bytes back into
    // place itself.
    rk += 4;
    const auto& sb = kT.sbox;
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return (static_cast<uint32_t>(sb[a >> 24]) << 24 | static_cast<uint32_t>(sb[(b >> 16) & 0xFF]) << 16 |
                static_cast<uint32_t>(sb[(c >> 8) & 0xFF]) << 8 | sb[d & 0xFF]) ^ k;
    };
    // The rotated argument order is the ShiftRows of the final round; all input was read into
    // locals, so in and out may overlap.
    uint32_t o0 = last(s0, s1, s2, s3, rk[0]), o1 = last(s1, s2, s3, s0, rk[1]);
    uint32_t o2 = last(s2, s3, s0, s1, rk[2]), o3 = last(s3, s0, s1, s2, rk[3]);
    StoreBe(o0, out);
    StoreBe(o1, out + 4);
    StoreBe(o2, out + 8);
    StoreBe(o3, out + 12);
}

void AesDecryptBlock(const uint8_t in[16], uint8_t out[16], const AesKey_t* schedule) {
    // Requires a decrypt schedule, so an encrypt schedule given by mistake leaves out untouched.
    if (in == nullptr || out == nullptr || schedule == nullptr || !schedule->decrypt || schedule->rounds == 0) return;
    const uint32_t* rk = schedule->rk;
    uint32_t s0 = LoadBe(in) ^ rk[0], s1 = LoadBe(in + 4) ^ rk[1];
    uint32_t s2 = LoadBe(in + 8) ^ rk[2], s3 = LoadBe(in + 12) ^ rk[3];
    const auto& td = kT.td;
    for (int r = 1; r < schedule->rounds; ++r) {
        rk += 4;
        // InvShiftRows runs the other way: byte k of column c comes from column c-k, hence s3
        // before s2 and s1.
        uint32_t t0 = td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xFF] ^ td[2][(s2 >> 8) & 0xFF] ^ td[3][s1 & 0xFF] ^ rk[0];
        uint32_t t1 = td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xFF] ^ td[2][(s3 >> 8) & 0xFF] ^ td[3][s2 & 0xFF] ^ rk[1];
        uint32_t t2 = td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xFF] ^ td[2][(s0 >> 8) & 0xFF] ^ td[3][s3 & 0xFF] ^ rk[2];
        uint32_t t3 = td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xFF] ^ td[2][(s1 >> 8) & 0xFF] ^ td[3][s0 & 0xFF] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    const auto& ib = kT.inv;
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return (static_cast<uint32_t>(ib[a >> 24]) << 24 | static_cast<uint32_t>(ib[(b >> 16) & 0xFF]) << 16 |
                static_cast<uint32_t>(ib[(c >> 8) & 0xFF]) << 8 | ib[d & 0xFF]) ^ k;
    };
    // The last round uses the inverse S-box only, with the same reversed column order as the full
    // rounds.
    uint32_t o0 = last(s0, s3, s2, s1, rk[0]), o1 = last(s1, s0, s3, s2, rk[1]);
    uint32_t o2 = last(s2, s1, s0, s3, rk[2]), o3 = last(s3, s2, s1, s0, rk[3]);
    StoreBe(o0, out);
    StoreBe(o1, out + 4);
    StoreBe(o2, out + 8);
    StoreBe(o3, out + 12);
}
