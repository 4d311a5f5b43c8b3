#pragma once
// Decrypts, in place, the leading tenth (in whole 16-byte blocks) of each
// key-frame payload of an encrypted video-on-demand stream. One instance for
// the library, created under a lock on first use; Decrypt changes nothing in
// it, so any thread may call it.
#include <cstdint>

#include "core/Aes.h"
#include "core/CDeviceKey.h"

class CStreamDecrypt {
public:
    // The instance, or null while no device key is known.
    static CStreamDecrypt* GetInstance();
    // Sets the key that the instance is made with (the library's
    // initialisation does it); an instance made earlier keeps its key.
    static void SetKey(const DeviceKey_t& key);

    virtual ~CStreamDecrypt();
    bool Decrypt(uint8_t* buf, int len) const;

private:
    explicit CStreamDecrypt(const DeviceKey_t& key);
    AesKey_t m_decKey;
};
