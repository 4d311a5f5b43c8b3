#include "CVideoDisplayManage.h"

#include "CDebugLog.h"

ORV_Player_DebugConf_t CVideoDisplayManage::DefaultDebugConf() {
    ORV_Player_DebugConf_t conf{};
    conf.bSync = 1;
    conf.bShowVideo = 1;
    conf.bShowMotion = 0;
    conf.crMotion = 0x00FF00;
    conf.bShowCover = 0;
    conf.crCover = 0xFFFF00;
    conf.bShowInfo = 0;
    conf.crInfoText = 0xFF0000;
    conf.fZoomStep = 0.1f;
    conf.bKeepAspect = 1;
    conf.dwDelayFrames = 0;
    return conf;
}

namespace {
// Ids continue across re-initialisations of the library, so that a handle
// kept from before a FreeProtocol never reaches a later window's display.
CHandleIds& DisplayIds() {
    static CHandleIds ids;
    return ids;
}
}  // namespace

CVideoDisplayManage::CVideoDisplayManage() : m_displays(DisplayIds()), m_defaultConf(DefaultDebugConf()) {}

CVideoDisplayManage::~CVideoDisplayManage() { DeleteAllVideoDisplays(); }

uint32_t CVideoDisplayManage::CreateVideoDisplay(HWND hWnd) {
    std::lock_guard<std::mutex> guard(m_lock);
    const uint32_t existing = m_displays.FindId([hWnd](const CVideoDisplay& d) { return d.GetWindow() == hWnd; });
    if (existing != 0) {
        g_DebugLog.Trace("[TIP]已存在句柄\n");
        if (auto display = m_displays.Find(existing)) display->ReattachIfWindowDied();
        return existing;
    }
    auto display = std::make_shared<CVideoDisplay>(hWnd, m_defaultConf);
    display->SetReleaseFun(m_pfnRelease, m_pReleaseUser);
    const uint32_t handle = m_displays.Add(display);
    if (handle != 0 && display->Create(handle)) return handle;
    g_DebugLog.Trace("[ERROR]创建DirectDraw失败, 请确认显卡驱动程序安装是否正确, 也有可能是硬件不支持\n");
    m_displays.Remove(handle);
    return 0;
}

bool CVideoDisplayManage::RegisterReleaseYUV(ORV_Player_ReleaseYUVCB release, void* user) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pfnRelease = release;
    m_pReleaseUser = user;
    return true;
}

bool CVideoDisplayManage::DeleteVideoDisplay(uint32_t handle) {
    // A display cannot end its own thread from inside one of its callbacks:
    // the thread would run on in a destroyed object.
    auto display = m_displays.Find(handle);
    if (display && display->IsDisplayThread()) {
        g_DebugLog.Trace("[WARN][%d]DeleteVideoDisplay() on its own display thread refused\n", static_cast<int>(handle));
        return false;
    }
    display.reset();
    // The table lets go first; the display stops and flushes when the last
    // user of it (this one, normally) drops it, outside the table's lock.
    return m_displays.Remove(handle) != nullptr;
}

void CVideoDisplayManage::DeleteAllVideoDisplays() {
    auto all = m_displays.RemoveAll();
    all.clear();
}

bool CVideoDisplayManage::SetDebugConf(uint32_t handle, const ORV_Player_DebugConf_t* conf) {
    if (conf == nullptr) return false;
    if (handle != 0) {
        auto display = m_displays.Find(handle);
        if (!display) return false;
        display->SetDebugConf(*conf);
        return true;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_defaultConf = *conf;
    }
    for (auto& [id, display] : m_displays.Snapshot()) display->SetDebugConf(*conf);
    return true;
}

bool CVideoDisplayManage::GetDebugConf(uint32_t handle, ORV_Player_DebugConf_t* out) {
    if (out == nullptr) return false;
    if (handle == 0) {
        std::lock_guard<std::mutex> guard(m_lock);
        *out = m_defaultConf;
        return true;
    }
    auto display = m_displays.Find(handle);
    if (!display) return false;
    *out = display->GetDebugConf();
    return true;
}
