/*
 * Creates, finds and deletes audio outputs by handle, with ids drawn from one process-wide source
 * so a handle is not reissued after the manager is rebuilt. A new output takes the release
 * callback registered at that moment, so a later registration reaches only outputs made
 * afterwards.
 */
#include "CAudioPlayManage.h"

#include "CDebugLog.h"

namespace {
// As display ids: never reused across re-initialisations.
CHandleIds& AudioIds() {
    static CHandleIds ids;
    return ids;
}
}  // namespace

CAudioPlayManage::CAudioPlayManage() : m_outputs(AudioIds()) {}

CAudioPlayManage::~CAudioPlayManage() { DeleteAllAudioPlays(); }

uint32_t CAudioPlayManage::CreateAudioPlay() {
    auto output = std::make_shared<CAudioPlay>();
    {
        // Read under m_lock so the callback and its user pointer are taken as one pair.
        std::lock_guard<std::mutex> guard(m_lock);
        output->SetReleaseFun(m_pfnRelease, m_pReleaseUser);
    }
    const uint32_t handle = m_outputs.Add(output);
    // A zero handle or a failed Init yields 0, and the entry is taken out of the table again.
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

bool CAudioPlayManage::DeleteAudioPlay(uint32_t handle) {
    // Not from inside the output's own release callback: its thread would
    // run on in a destroyed object.
    auto output = m_outputs.Find(handle);
    if (output && output->IsPlayThread()) {
        g_DebugLog.Trace("[WARN][%d]DeleteAudioPlay() on its own play thread refused\n", static_cast<int>(handle));
        return false;
    }
    output.reset();
    return m_outputs.Remove(handle) != nullptr;
}

void CAudioPlayManage::DeleteAllAudioPlays() {
    auto all = m_outputs.RemoveAll();
    all.clear();
}
