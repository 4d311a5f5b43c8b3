#include "CAudioPlayManage.h"

#include "CDebugLog.h"

CAudioPlayManage::~CAudioPlayManage() { DeleteAllAudioPlays(); }

uint32_t CAudioPlayManage::CreateAudioPlay() {
    auto output = std::make_shared<CAudioPlay>();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        output->SetReleaseFun(m_pfnRelease, m_pReleaseUser);
    }
    const uint32_t handle = m_outputs.Add(output);
    if (handle != 0 && output->Init(handle)) return handle;
    g_DebugLog.Trace("[ERROR]创建DirectSound失败, 请确认声卡驱动程序安装是否正确\n");
    m_outputs.Remove(handle);
    return 0;
}

bool CAudioPlayManage::RegisterReleasePCM(ORV_Player_ReleasePCMCB release, void* user) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pfnRelease = release;
    m_pReleaseUser = user;
    return true;
}

void CAudioPlayManage::DeleteAllAudioPlays() {
    auto all = m_outputs.RemoveAll();
    all.clear();
}
