/*
 * Declares the audio-output manager, which holds a handle table of shared CAudioPlay objects plus
 * the release callback handed to each output when it is created. FindAudio returns a shared
 * pointer, so an output stays alive for its caller after DeleteAudioPlay removes it.
 */
#pragma once
// The table of audio outputs and the release callback given to new ones.
#include <memory>
#include <mutex>

#include "CAudioPlay.h"
#include "CHandleTable.h"
#include "ORV_Player_SDK.h"

class CAudioPlayManage {
public:
    CAudioPlayManage();
    virtual ~CAudioPlayManage();
    CAudioPlayManage(const CAudioPlayManage&) = delete;
    CAudioPlayManage& operator=(const CAudioPlayManage&) = delete;

    uint32_t CreateAudioPlay();
    bool RegisterReleasePCM(ORV_Player_ReleasePCMCB release, void* user);
    std::shared_ptr<CAudioPlay> FindAudio(uint32_t handle) const { return m_outputs.Find(handle); }
    bool DeleteAudioPlay(uint32_t handle);
    void DeleteAllAudioPlays();
    uint32_t GetAudioPlayCount() const { return static_cast<uint32_t>(m_outputs.Size()); }

private:
    // Built in the constructor on the process-wide id source.
    CHandleTable<CAudioPlay> m_outputs;

    // Guarded by m_lock.
    std::mutex m_lock;
    ORV_Player_ReleasePCMCB m_pfnRelease = nullptr;
    void* m_pReleaseUser = nullptr;
};
