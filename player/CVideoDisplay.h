#pragma once
// The object behind a video handle: one per window. Pictures wait in a
// bounded queue; the display thread shows each one when the reference clock
// says it is due, composing it into a window-sized image (scaled picture,
// statistics, motion and cover frames, then the owner's draw callback) that
// the GUI thread paints. The last shown picture is kept for repaints and
// snapshots.
//
// Threads: created on the GUI thread (its surface must live there); every
// other call may come from any thread, and destruction never waits for the
// GUI thread. Decoded pictures go back through the release callback on the
// display thread, or on the destroying thread for what is still queued.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <QImage>

#include "CFrameQueue.h"
#include "CPictureRenderer.h"
#include "CPictureSlot.h"
#include "CReferenceClock.h"
#include "CThread.h"
#include "ORV_Player_SDK.h"

class CDisplaySurface;
class QPainter;

class CVideoDisplay {
public:
    struct ZoomMargins {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        bool operator==(const ZoomMargins&) const = default;
    };

    CVideoDisplay(HWND hWnd, const ORV_Player_DebugConf_t& conf);
    virtual ~CVideoDisplay();
    CVideoDisplay(const CVideoDisplay&) = delete;
    CVideoDisplay& operator=(const CVideoDisplay&) = delete;

    // GUI thread only: attaches to the widget and starts the display thread.
    // handle is used in log lines.
    bool Create(uint32_t handle);

    HWND GetWindow() const { return m_hWnd; }
    // GUI thread: when the window this display was made for has died and a
    // new widget now lives at its address, attach to the new one.
    void ReattachIfWindowDied();
    // True on the display thread itself (inside a draw or release callback).
    bool IsDisplayThread() const { return m_thread.IsCallingThread(); }
    void SetReleaseFun(ORV_Player_ReleaseYUVCB release, void* user) { m_queue.SetRelease(release, user); }

    // Converts the picture's time stamp in place to its presentation time and
    // queues a copy; from a true result on the display owns its planes.
    bool Push(ORV_Decoder_YUVFrame_t* picture);
    bool Refresh();
    bool ShotLast(const char* path);
    bool IsHaveVideo() const;
    void SetDrawFun(ORV_Player_DrawCB draw, void* user);
    bool VideoCtrl(int32_t type, const POINT* from, const POINT* to);
    void SetMotionDConf(const ORV_Player_DConf_t* conf);
    void SetCoverDConf(const ORV_Player_DConf_t* conf);
    void SetDebugConf(const ORV_Player_DebugConf_t& conf);
    ORV_Player_DebugConf_t GetDebugConf();
    uint32_t RenderedCount() const { return m_dwRendered.load(); }
    size_t QueuedCount() { return m_queue.Count(); }
    // Canvases made so far: a few per window size, not one per picture.
    uint32_t CanvasesMade() const { return m_dwCanvasesMade.load(); }
    ZoomMargins GetZoom();

    // The digital zoom on the four margins by which the picture outgrows
    // the window. step: pixels per zoom step.
    static bool ApplyZoom(ZoomMargins& m, int32_t type, int32_t step, const POINT* from, const POINT* to);
    static int32_t ZoomStep(int32_t windowWidth, float zoomStep);

private:
    static unsigned DisplayThreadProc(void* context);
    void DisplayThread();
    bool StartDisplayThread();
    void StopDisplayThread();
    void UpdateFrameRate();
    bool WindowResizedSinceCompose();
    // Composes and publishes one picture; m_renderLock must be held. False
    // only when the picture cannot be shown at all (unusable planes, no
    // canvas); a failed scale still counts as shown.
    bool Compose(const ORV_Decoder_YUVFrame_t& picture, bool fromDisplayThread);
    // A canvas of the window's size that no other thread looks at; null
    // (logged once) when none can be had.
    PictureCanvas* PrepareCanvas(const QSize& size);
    void CountRendered();
    void DrawStatistics(QPainter& painter, const ORV_Player_DebugConf_t& conf, const QSize& size);
    void DrawOverlays(QPainter& painter, const ORV_Decoder_YUVFrame_t& picture, const ORV_Player_DebugConf_t& conf,
                      const ORV_Player_DConf_t& motion, const ORV_Player_DConf_t& cover);

    // Fixed after construction / Create.
    const HWND m_hWnd;
    uint32_t m_dwHandle = 0;
    std::shared_ptr<CPictureSlot> m_slot;

    // GUI-thread object, replaced only under m_renderLock (re-attachment) and
    // deleted by the destructor once the display thread has ended.
    CDisplaySurface* m_pSurface = nullptr;

    // Guarded by m_confLock (never held while drawing or calling out).
    std::mutex m_confLock;
    ORV_Player_DebugConf_t m_conf{};
    ORV_Player_DConf_t m_motion{};
    ORV_Player_DConf_t m_cover{};
    ZoomMargins m_zoom;
    bool m_bLive = false;  // shows a live stream: its clock follows the stream
    ORV_Player_DrawCB m_pfnDraw = nullptr;
    void* m_pDrawUser = nullptr;

    // Guarded by m_renderLock: a refresh on a caller's thread and a render
    // on the display thread never overlap. Lock order: m_renderLock, then the
    // queue's lock, then m_confLock.
    std::recursive_mutex m_renderLock;
    CPictureRenderer m_renderer;
    // Composed here in turn and shared with the slot; m_published is the
    // slot's (none before the first picture).
    std::array<PictureCanvas, 3> m_canvases;
    size_t m_published = SIZE_MAX;
    std::atomic<uint32_t> m_dwCanvasesMade{0};
    QSize m_composedSize;        // window size of the last published picture
    bool m_bRecreateSurface = true;
    bool m_bCanvasFailed = false;  // the failure is logged
    int32_t m_sizeW = 0;         // picture size of the size text
    int32_t m_sizeH = 0;
    std::string m_strSize;
    std::string m_strRunTime;

    // Owned by the display thread (read by others only through atomics).
    std::atomic<uint32_t> m_dwRendered{0};
    std::atomic<uint32_t> m_dwFrameRate{0};
    uint64_t m_rateTick = 0;
    uint32_t m_rateCount = 0;
    int64_t m_runStartSec = -1;

    std::atomic<uint64_t> m_lastRenderTick;
    CReferenceClock m_clock;
    CYuvFrameQueue m_queue{true};
    std::atomic<bool> m_bRunning{false};
    CThread m_thread;
};
