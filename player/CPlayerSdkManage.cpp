/*
 * Keeps one process-wide manager behind a mutex. Init creates it on first use and adds a reference
 * on each successful call, Free removes one, and the last Free takes the instance out of the
 * global. Instance hands out a shared pointer that keeps it alive for the caller.
 */
#include "CPlayerSdkManage.h"

#include <mutex>
#include <new>

namespace {
std::mutex g_instanceLock;
std::shared_ptr<CPlayerSdkManage> g_instance;  // guarded by g_instanceLock
}  // namespace

CPlayerSdkManage::~CPlayerSdkManage() {
    StopAudioCapture();
    DeleteAllVideoDisplays();
    DeleteAllAudioPlays();
}

std::shared_ptr<CPlayerSdkManage> CPlayerSdkManage::Instance() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    return g_instance;
}

bool CPlayerSdkManage::Init() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance) {
        try {
            g_instance = std::make_shared<CPlayerSdkManage>();
        } catch (const std::bad_alloc&) {
            // On allocation failure no reference is added and the global stays empty.
            return false;
        }
    }
    g_instance->AddRef();
    return true;
}

void CPlayerSdkManage::Free() {
    std::shared_ptr<CPlayerSdkManage> last;
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        if (!g_instance) return;
        g_instance->Release();
        if (g_instance->GetRefCount() != 0) return;
        last = std::move(g_instance);
    }
    // Destroyed outside the lock, once no export call holds it any more.
}
