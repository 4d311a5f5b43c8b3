#pragma once
// The table of video displays (one per window), the release callback given
// to new displays and the default configuration they start with.
#include <memory>
#include <mutex>

#include "CHandleTable.h"
#include "CVideoDisplay.h"
#include "ORV_Player_SDK.h"

class CVideoDisplayManage {
public:
    CVideoDisplayManage();
    virtual ~CVideoDisplayManage();
    CVideoDisplayManage(const CVideoDisplayManage&) = delete;
    CVideoDisplayManage& operator=(const CVideoDisplayManage&) = delete;

    // GUI thread. Returns the existing display of the window, if any.
    uint32_t CreateVideoDisplay(HWND hWnd);
    bool RegisterReleaseYUV(ORV_Player_ReleaseYUVCB release, void* user);
    std::shared_ptr<CVideoDisplay> FindDisplay(uint32_t handle) const { return m_displays.Find(handle); }
    bool DeleteVideoDisplay(uint32_t handle);
    void DeleteAllVideoDisplays();
    uint32_t GetVideoDisplayCount() const { return static_cast<uint32_t>(m_displays.Size()); }

    // Handle 0: the default for new displays, applied to every existing one.
    bool SetDebugConf(uint32_t handle, const ORV_Player_DebugConf_t* conf);
    bool GetDebugConf(uint32_t handle, ORV_Player_DebugConf_t* out);

    static ORV_Player_DebugConf_t DefaultDebugConf();

private:
    CHandleTable<CVideoDisplay> m_displays;

    // Guarded by m_lock, which also serialises creation so that a window
    // never gets two displays.
    std::mutex m_lock;
    ORV_Player_ReleaseYUVCB m_pfnRelease = nullptr;
    void* m_pReleaseUser = nullptr;
    ORV_Player_DebugConf_t m_defaultConf{};
};
