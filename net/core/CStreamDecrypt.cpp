/*
 * Holds the one process-wide decryptor for encrypted stream payloads and the key it is made from.
 * SetKey stores the key under the lock, and GetInstance creates the instance from it on the first
 * call that finds a key, so a key set later does not change an instance already made. Decrypt only
 * reads the schedule, so once created the instance is shared without locking.
 */
#include "core/CStreamDecrypt.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace {
std::mutex g_instanceLock;
std::optional<DeviceKey_t> g_key;              // guarded by g_instanceLock
std::unique_ptr<CStreamDecrypt> g_instance;    // guarded by g_instanceLock; lives until exit
}  // namespace

void CStreamDecrypt::SetKey(const DeviceKey_t& key) {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    g_key = key;
}

CStreamDecrypt* CStreamDecrypt::GetInstance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    // With nothrow a failed allocation leaves the pointer null, and the next call tries again.
    if (!g_instance && g_key) g_instance.reset(new (std::nothrow) CStreamDecrypt(*g_key));
    return g_instance.get();
}

CStreamDecrypt::CStreamDecrypt(const DeviceKey_t& key) {
    AesSetDecryptKey(key.data(), static_cast<uint32_t>(key.size()), &m_decKey);
}

CStreamDecrypt::~CStreamDecrypt() { explicit_bzero(&m_decKey, sizeof(m_decKey)); }

bool CStreamDecrypt::Decrypt(uint8_t* buf, int len) const {
    if (buf == nullptr || len <= 0) return false;
    // Example: len 1600 gives 10 blocks, the first 160 bytes; any len under 160 decrypts nothing
    // and still returns true.
    const int blocks = len / 160;
    for (int i = 0; i < blocks; ++i) AesDecryptBlock(buf + 16 * i, buf + 16 * i, &m_decKey);
    return true;
}
