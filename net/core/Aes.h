#pragma once
// The AES block cipher (FIPS-197), table-driven, for 16-, 24- and 32-byte
// keys. A schedule is made for one direction; a block operation given a
// schedule of the other direction does nothing.
#include <cstdint>

struct AesKey_t {
    uint32_t rk[60];   // round keys, 4 words per round plus the initial one
    int rounds;        // 10, 12 or 14; 0 when the key was refused
    bool decrypt;      // the schedule is for the inverse cipher
};

// False (and a schedule that no block operation accepts) for a null key or
// schedule, or a key length other than 16, 24 or 32 bytes.
bool AesSetEncryptKey(const uint8_t* key, uint32_t keyLen, AesKey_t* schedule);
bool AesSetDecryptKey(const uint8_t* key, uint32_t keyLen, AesKey_t* schedule);

// in and out may be the same 16 bytes.
void AesEncryptBlock(const uint8_t in[16], uint8_t out[16], const AesKey_t* schedule);
void AesDecryptBlock(const uint8_t in[16], uint8_t out[16], const AesKey_t* schedule);
