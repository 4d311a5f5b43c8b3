#include "CDecoderSdkManage.h"

#include <mutex>

namespace {
// Guards s_pInstance and the user count of the object it points to.
std::mutex s_instanceLock;
std::shared_ptr<CDecoderSdkManage> s_pInstance;
}  // namespace

bool CDecoderSdkManage::AddUser() {
    std::lock_guard<std::mutex> guard(s_instanceLock);
    if (!s_pInstance) s_pInstance = std::make_shared<CDecoderSdkManage>();
    s_pInstance->AddRef();
    return true;
}

void CDecoderSdkManage::RemoveUser() {
    std::shared_ptr<CDecoderSdkManage> last;
    {
        std::lock_guard<std::mutex> guard(s_instanceLock);
        if (!s_pInstance) return;
        s_pInstance->Release();
        if (s_pInstance->GetRefCount() == 0) last = std::move(s_pInstance);
    }
    // Destroyed outside the lock: closing codecs can take a while.
}

std::shared_ptr<CDecoderSdkManage> CDecoderSdkManage::Get() {
    std::lock_guard<std::mutex> guard(s_instanceLock);
    return s_pInstance;
}
