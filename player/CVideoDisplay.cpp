/*
 * Shows decoded YUV pictures in a Qt widget at the times their stamps give. Push turns each
 * picture's stamp into a presentation time through m_clock, resetting the clock when pictures pile
 * up, and queues the picture. The display thread peeks at the head, waits until it is due when
 * sync is on, composes it under the render lock and pops it. Compose scales the picture onto a
 * canvas, paints statistics, overlays and the owner's callback, then exchanges the image into the
 * slot shared with CDisplaySurface, which repaints it on the GUI thread. Configuration and zoom
 * sit under m_confLock and are copied out at each compose.
 */
#include "CVideoDisplay.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QPicture>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "CDebugLog.h"
#include "CDisplaySurface.h"
#include "CYuvRgbTable.h"
#include "ColorRef.h"
#include "SysTime.h"
#include "WaitBounds.h"

namespace {

// A display has video while a picture was composed within this window.
constexpr uint32_t kHaveVideoMs = WaitBounds::Ms(WaitBounds::kHaveVideoWindow);
// Pictures waiting at a push beyond which the clock starts again at "now".
constexpr size_t kPileUp = 3;
// The longest single wait of the display thread, so that it notices a stop or a window resize.
constexpr auto kIdleWait = std::chrono::milliseconds(50);
constexpr int32_t kMaxMargin = 1000000;  // keeps the zoomed rectangles far from overflow

// False when there is no QCoreApplication.
bool OnGuiThread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Chroma planes are half the width, rounded up: a 101-pixel-wide picture needs chroma strides of
// at least 51.
bool PicturePlanesUsable(const ORV_Decoder_YUVFrame_t& p) {
    if (p.iWidth <= 0 || p.iHeight <= 0) return false;
    if (p.pY == nullptr || p.pU == nullptr || p.pV == nullptr) return false;
    return p.iStrideY >= p.iWidth && p.iStrideU >= (p.iWidth + 1) / 2 && p.iStrideV >= (p.iWidth + 1) / 2;
}

// A GDI-style frame: one pixel wide, inside the rectangle.
void FrameRect(QPainter& painter, int32_t left, int32_t top, int32_t right, int32_t bottom, const QColor& color) {
    const int32_t w = right - left;
    const int32_t h = bottom - top;
    if (w <= 0 || h <= 0) return;
    // Right and bottom are exclusive, so the lines sit at right-1 and bottom-1.
    painter.fillRect(left, top, w, 1, color);
    painter.fillRect(left, bottom - 1, w, 1, color);
    painter.fillRect(left, top, 1, h, color);
    painter.fillRect(right - 1, top, 1, h, color);
}

// Delay frames are counted at 25 per second: 10 frames give 400 ms, and the result is capped at
// INT32_MAX.
uint32_t DelayMs(const ORV_Player_DebugConf_t& conf) {
    return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(conf.dwDelayFrames) * 1000 / 25, 0x7FFFFFFF));
}

}  // namespace

// m_lastRenderTick starts at now, so IsHaveVideo answers true for its first window after creation.
CVideoDisplay::CVideoDisplay(HWND hWnd, const ORV_Player_DebugConf_t& conf)
    : m_hWnd(hWnd), m_slot(std::make_shared<CPictureSlot>()), m_conf(conf), m_lastRenderTick(OrvTickMs()) {
    m_clock.SetDelay(DelayMs(conf));
    // Only the live sync mode makes the clock follow the stream.
    m_bLive = conf.bSync == ORV_PLAYER_SYNC_LIVE;
    m_clock.SetFollowStream(m_bLive);
    m_renderer.SetKeepAspect(conf.bKeepAspect != 0);
}

// The thread is stopped first, so it no longer composes through the surface that is deleted below.
CVideoDisplay::~CVideoDisplay() {
    StopDisplayThread();
    m_queue.Flush();
    if (m_pSurface == nullptr) return;
    // The surface belongs to the GUI thread: delete it there, never wait for it.
    if (QCoreApplication::instance() == nullptr || OnGuiThread())
        delete m_pSurface;
    else
        m_pSurface->PostDelete();
    m_pSurface = nullptr;
}

bool CVideoDisplay::Create(uint32_t handle) {
    m_dwHandle = handle;
    // The surface is made only on the GUI thread, and the display thread starts only once the
    // surface exists.
    if (m_hWnd == nullptr || !OnGuiThread()) {
        g_DebugLog.Trace("[ERROR]CVideoDisplay::Create() must run on the GUI thread with a window\n");
        return false;
    }
    m_pSurface = new CDisplaySurface(static_cast<QWidget*>(m_hWnd), m_slot);
    return StartDisplayThread();
}

void CVideoDisplay::ReattachIfWindowDied() {
    // Only on the GUI thread, and only when the surface has lost its widget, is it replaced by one
    // on the same window and slot.
    if (!OnGuiThread()) return;
    // The display thread posts through m_pSurface under the render lock.
    std::lock_guard<std::recursive_mutex> guard(m_renderLock);
    if (m_pSurface == nullptr || m_pSurface->HasWidget()) return;
    delete m_pSurface;
    m_pSurface = new CDisplaySurface(static_cast<QWidget*>(m_hWnd), m_slot);
}

bool CVideoDisplay::StartDisplayThread() {
    // The flag is set before the thread starts because its loop ends at once while the flag is
    // false; the reset makes the first pushed picture anchor the clock.
    m_bRunning = true;
    m_clock.Reset();
    if (m_thread.StartThread(&CVideoDisplay::DisplayThreadProc, this)) return true;
    m_bRunning = false;
    return false;
}

void CVideoDisplay::StopDisplayThread() {
    // When the flag was already clear and no thread runs, a repeated call does nothing; Wake ends
    // the thread's current queue wait.
    if (!m_bRunning.exchange(false) && !m_thread.IsThreadRunning()) return;
    m_queue.Wake();
    char warning[96];
    std::snprintf(warning, sizeof(warning), "[WARN][%d]StopDisplayThread() return false\n", static_cast<int>(m_dwHandle));
    m_thread.WaitForExit(300, warning);
}

unsigned CVideoDisplay::DisplayThreadProc(void* context) {
    static_cast<CVideoDisplay*>(context)->DisplayThread();
    return 0;
}

void CVideoDisplay::DisplayThread() {
    g_DebugLog.Trace("[TIP][%d]DisplayThread() entry\n", static_cast<int>(m_dwHandle));
    // A run-start second of -1 makes the next counted picture start the run time.
    m_rateTick = OrvTickMs();
    m_rateCount = m_dwRendered.load();
    m_runStartSec = -1;
    while (m_bRunning) {
        UpdateFrameRate();
        ORV_Decoder_YUVFrame_t head{};
        // The head is peeked, not popped, so a picture that is not yet due stays first for the
        // next pass.
        if (!m_queue.Peek(head)) {
            // A still picture (paused playback) follows the window's size.
            if (WindowResizedSinceCompose()) Refresh();
            m_queue.Wait(kIdleWait);
            continue;
        }
        bool sync = false;
        bool show = false;
        {
            // The flags are read on each pass, so a SetDebugConf takes effect at the next picture.
            std::lock_guard<std::mutex> guard(m_confLock);
            sync = m_conf.bSync != 0;
            show = m_conf.bShowVideo != 0;
        }
        if (sync) {
            const uint64_t now = CReferenceClock::NowUs();
            // A picture due within kDueSlackUs is shown now. One due 120 ms ahead gets waits of at
            // most 50 ms and is checked again after each, so a stop or a new push is seen.
            if (head.i64TimeStamp > now + CReferenceClock::kDueSlackUs) {
                const auto wait = std::chrono::microseconds(head.i64TimeStamp - now);
                m_queue.Wait(std::min<std::chrono::microseconds>(wait, kIdleWait));
                continue;
            }
        }
        // With video hidden, the picture is still popped on time, so the queue does not grow.
        if (show) {
            std::lock_guard<std::recursive_mutex> guard(m_renderLock);
            Compose(head, true);
        }
        m_queue.Pop();
    }
    m_queue.Flush();
    g_DebugLog.Trace("[TIP][%d]DisplayThread() exit\n", static_cast<int>(m_dwHandle));
}

// Once at least a second has passed, the rate is the pictures counted since the last update per
// second: 51 pictures over 2040 ms give 25. The unsigned subtraction holds across counter wrap.
void CVideoDisplay::UpdateFrameRate() {
    const uint64_t now = OrvTickMs();
    const uint64_t elapsed = now - m_rateTick;
    if (elapsed < 1000) return;
    const uint32_t count = m_dwRendered.load();
    m_dwFrameRate = static_cast<uint32_t>((static_cast<uint64_t>(count - m_rateCount) * 1000) / elapsed);
    m_rateTick = now;
    m_rateCount = count;
}

bool CVideoDisplay::WindowResizedSinceCompose() {
    const QSize size = m_slot->WindowSize();
    if (size.width() <= 0 || size.height() <= 0) return false;
    std::lock_guard<std::recursive_mutex> guard(m_renderLock);
    // An unset m_composedSize is invalid and gives false; after a compose with no area it is 0×0,
    // so any real window size counts as a resize.
    return m_composedSize.isValid() && size != m_composedSize;
}

// The caller holds the render lock. The configuration is copied once, so m_confLock is not held
// while drawing or while the draw callback runs.
bool CVideoDisplay::Compose(const ORV_Decoder_YUVFrame_t& picture, bool fromDisplayThread) {
    if (!PicturePlanesUsable(picture)) return false;

    ORV_Player_DebugConf_t conf{};
    ORV_Player_DConf_t motion{};
    ORV_Player_DConf_t cover{};
    ZoomMargins zoom;
    ORV_Player_DrawCB draw = nullptr;
    void* drawUser = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_confLock);
        conf = m_conf;
        motion = m_motion;
        cover = m_cover;
        zoom = m_zoom;
        draw = m_pfnDraw;
        drawUser = m_pDrawUser;
    }

    // The picture's own size always drives the scaler, so a size change that
    // a decoder failed to flag can never make it read past the planes.
    if (m_bRecreateSurface || picture.bSizeChanged == 1 || picture.iWidth != m_sizeW || picture.iHeight != m_sizeH) {
        // The size text is rebuilt only on a size change or when m_bRecreateSurface forces it.
        m_bRecreateSurface = false;
        m_sizeW = picture.iWidth;
        m_sizeH = picture.iHeight;
        char text[32];
        std::snprintf(text, sizeof(text), "%d X %d", picture.iWidth, picture.iHeight);
        m_strSize = text;
    }
    m_renderer.SetSourceSize(picture.iWidth, picture.iHeight);
    m_renderer.SetKeepAspect(conf.bKeepAspect != 0);

    const QSize windowSize = m_slot->WindowSize();
    const bool hasArea = windowSize.width() > 0 && windowSize.height() > 0;
    if (hasArea) {
        const PictureRect window{0, 0, windowSize.width(), windowSize.height()};
        // The zoom margins push the display rectangle beyond the window, so the picture is drawn
        // larger and clipped: margins of 100 on a 640×480 window give a display from (-100,-100)
        // to (740,580).
        const PictureRect display{window.left - zoom.left, window.top - zoom.top, window.right + zoom.right,
                                  window.bottom + zoom.bottom};
        m_renderer.UpdateLayout(display, window);
    }
    const bool visible = hasArea && m_renderer.HasLayout();
    QSize imageSize;
    PictureCanvas* canvas = nullptr;
    if (visible) {
        const PictureLayout& layout = m_renderer.Layout();
        imageSize = QSize(layout.window.Width(), layout.window.Height());
        canvas = PrepareCanvas(imageSize);
        // Without a canvas, the picture is neither stamped nor counted; the display thread pops it
        // all the same.
        if (canvas == nullptr) return false;
        // A picture the scaler could not draw still counts as shown (the
        // renderer has logged it): its owner's drawing and the have-video
        // answer follow the stream, not the scaler.
        m_renderer.Draw(picture, *canvas);
    }

    // The stamp for IsHaveVideo is taken even when nothing was drawn; only display-thread composes
    // count toward the frame rate and the total, so Refresh repaints do not.
    m_lastRenderTick = OrvTickMs();
    if (fromDisplayThread) CountRendered();

    if (!visible) {
        // A window without area (a collapsed pane) shows nothing, but its
        // owner still hears of every picture: it paints on a device of no
        // area whose drawing goes nowhere (a painter may work on a picture
        // recording off the GUI thread).
        if (draw != nullptr) {
            QPicture nowhere;
            QPainter painter(&nowhere);
            draw(m_hWnd, static_cast<HDC>(&painter), drawUser);
        }
        // Any later size differs from this one, so a still picture is
        // composed again once the window has an area.
        m_composedSize = QSize(0, 0);
        return true;
    }

    const bool showMotion = conf.bShowMotion && motion.bEnable && picture.dwMotionMask != 0;
    const bool showCover = conf.bShowCover && cover.bEnable && picture.dwCoverAlarm != 0;
    if (conf.bShowInfo || showMotion || showCover || draw != nullptr) {
        QPainter painter(&canvas->Image());
        if (conf.bShowInfo) DrawStatistics(painter, conf, imageSize);
        DrawOverlays(painter, picture, conf, motion, cover);
        // HDC of the callback: this painter, valid for the call only.
        if (draw != nullptr) draw(m_hWnd, static_cast<HDC>(&painter), drawUser);
        canvas->BarsPaintedOver();
    }

    m_composedSize = imageSize;
    bool needPost = false;
    // The slot shares the canvas; the image it gave back was shared too.
    m_slot->Exchange(canvas->Image(), needPost);
    // Remembers which canvas the slot now holds, so that PrepareCanvas skips it.
    m_published = static_cast<size_t>(canvas - m_canvases.data());
    if (needPost && m_pSurface != nullptr) m_pSurface->PostUpdate();
    return true;
}

PictureCanvas* CVideoDisplay::PrepareCanvas(const QSize& size) {
    // One canvas is the slot's (the picture on show) and one may still be
    // painted by the GUI thread: a third is always free, so no canvas is
    // made while the window keeps its size.
    PictureCanvas* spare = nullptr;
    // A canvas is free when it is not the published one and is either null or no longer shared
    // with the slot. A free one of the wanted size is reused; otherwise the first free one is
    // remade at that size.
    for (size_t i = 0; i < m_canvases.size(); ++i) {
        PictureCanvas& canvas = m_canvases[i];
        if (i == m_published) continue;
        if (!canvas.IsNull() && !m_slot->IsUnshared(canvas.Image())) continue;
        if (canvas.Image().size() == size) return &canvas;
        if (spare == nullptr) spare = &canvas;
    }
    if (spare != nullptr) {
        *spare = CPictureRenderer::MakeCanvas(size.width(), size.height());
        ++m_dwCanvasesMade;
    }
    // No free canvas, or one the renderer failed to make, fails the compose.
    if (spare == nullptr || spare->IsNull()) {
        // Once per failure, not once per picture.
        if (!m_bCanvasFailed) g_DebugLog.Trace("[ALARM]创建离屏表面失败, 可能是本机硬件不支持DirectDraw\n");
        m_bCanvasFailed = true;
        return nullptr;
    }
    m_bCanvasFailed = false;
    return spare;
}

void CVideoDisplay::CountRendered() {
    ++m_dwRendered;
    // The run time counts wall-clock seconds since the first picture of this thread run: 3725 s
    // shows as 01:02:05.
    const int64_t nowSec = MyGetSysUTime() / 1000000;
    if (m_runStartSec < 0) m_runStartSec = nowSec;
    const int64_t run = nowSec - m_runStartSec;
    char text[32];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", static_cast<int>(run / 3600), static_cast<int>(run / 60 % 60),
                  static_cast<int>(run % 60));
    m_strRunTime = text;
}

void CVideoDisplay::DrawStatistics(QPainter& painter, const ORV_Player_DebugConf_t& conf, const QSize& size) {
    char text[256];
    std::snprintf(text, sizeof(text), "size: %s\nframe rate: %d\ndecode frame: %d\ndrop frame: %d\nrun time: %s\n",
                  m_strSize.c_str(), static_cast<int>(m_dwFrameRate.load()), static_cast<int>(m_dwRendered.load()), 0,
                  m_strRunTime.c_str());
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(20);
    font.setStyleHint(QFont::SansSerif);
    painter.save();
    painter.setFont(font);
    painter.setPen(ColorFromColorRef(conf.crInfoText));
    // The text stays 2 pixels from the left and top and 4 from the right and bottom of the image.
    const QRect box(2, 2, size.width() - 4 - 2, size.height() - 4 - 2);
    painter.drawText(box, Qt::AlignRight | Qt::AlignTop, QString::fromUtf8(text));
    painter.restore();
}

void CVideoDisplay::DrawOverlays(QPainter& painter, const ORV_Decoder_YUVFrame_t& picture,
                                 const ORV_Player_DebugConf_t& conf, const ORV_Player_DConf_t& motion,
                                 const ORV_Player_DConf_t& cover) {
    const PictureLayout& layout = m_renderer.Layout();
    // The overlays are placed in the layout's picture rectangle, offset by its origin; 64-bit
    // values keep grid coordinate times picture size from overflowing.
    const int64_t W = layout.picture.Width();
    const int64_t H = layout.picture.Height();
    const int64_t ox = layout.originX;
    const int64_t oy = layout.originY;

    // A grid without columns or rows has no areas to frame.
    if (conf.bShowMotion && motion.bEnable && picture.dwMotionMask != 0 && motion.wCols != 0 && motion.wRows != 0) {
        const QColor color = ColorFromColorRef(conf.crMotion);
        for (int i = 0; i < ORV_PLAYER_MAX_AREAS; ++i) {
            // Bit i of the mask selects area i: with 22 columns over a 704-pixel-wide picture,
            // column 11 maps to x = 352 plus the origin.
            if ((picture.dwMotionMask & (1u << i)) == 0) continue;
            const ORV_Player_DArea_t& a = motion.stArea[i];
            FrameRect(painter, static_cast<int32_t>(a.wLeft * W / motion.wCols + ox),
                      static_cast<int32_t>(a.wTop * H / motion.wRows + oy),
                      static_cast<int32_t>(a.wRight * W / motion.wCols + ox),
                      static_cast<int32_t>(a.wBottom * H / motion.wRows + oy), color);
        }
    }
    if (conf.bShowCover && cover.bEnable && picture.dwCoverAlarm != 0) {
        // A cover alarm frames the whole picture.
        FrameRect(painter, static_cast<int32_t>(ox), static_cast<int32_t>(oy), static_cast<int32_t>(ox + W),
                  static_cast<int32_t>(oy + H), ColorFromColorRef(conf.crCover));
    }
}

bool CVideoDisplay::Push(ORV_Decoder_YUVFrame_t* picture) {
    // The picture's stamp is overwritten in place with its presentation time before the picture is
    // queued.
    if (picture == nullptr || !m_bRunning) return false;
    bool sync = false;
    size_t pileUp = kPileUp;
    {
        std::lock_guard<std::mutex> guard(m_confLock);
        sync = m_conf.bSync != 0;
        // The pictures that a live display's delay holds back are its
        // buffer, not a pile-up.
        if (m_bLive) pileUp += m_conf.dwDelayFrames;
    }
    // A live display with 10 delay frames resets its clock only once 13 pictures wait; any other
    // display resets at 3.
    if (sync && m_queue.Count() >= pileUp) m_clock.Reset();
    m_clock.Convert(picture->i64TimeStamp);
    return m_queue.Push(*picture);
}

bool CVideoDisplay::Refresh() {
    bool show = false;
    {
        std::lock_guard<std::mutex> guard(m_confLock);
        show = m_conf.bShowVideo != 0;
    }
    if (!show) return false;
    // Render lock before queue lock, the order in which the display thread's
    // draw callback would take them.
    std::lock_guard<std::recursive_mutex> guard(m_renderLock);
    return m_queue.WithKept([this](const ORV_Decoder_YUVFrame_t& kept) {
        // A kept picture with zero height means no picture is kept yet.
        if (kept.iHeight == 0) return false;
        return Compose(kept, false);
    });
}

bool CVideoDisplay::ShotLast(const char* path) {
    return m_queue.WithKept([path](const ORV_Decoder_YUVFrame_t& kept) {
        if (kept.iHeight == 0) return false;
        return SaveYuvToBmp(CYuvRgbTable::Get(), &kept, path);
    });
}

// The tick difference is taken in unsigned arithmetic.
bool CVideoDisplay::IsHaveVideo() const { return OrvTickMs() - m_lastRenderTick.load() <= kHaveVideoMs; }

void CVideoDisplay::SetDrawFun(ORV_Player_DrawCB draw, void* user) {
    std::lock_guard<std::mutex> guard(m_confLock);
    m_pfnDraw = draw;
    // A null callback also drops its user pointer.
    m_pDrawUser = draw != nullptr ? user : nullptr;
}

int32_t CVideoDisplay::ZoomStep(int32_t windowWidth, float zoomStep) {
    // A step outside [0, 100] (or not a number) would make the margins
    // meaningless; clamp it.
    double f = std::isfinite(zoomStep) ? std::clamp<double>(zoomStep, 0.0, 100.0) : 0.0;
    // Half the window width times the clamped step, truncated: a width of 640 or 641 with a step
    // of 0.1 gives 32.
    return static_cast<int32_t>(std::trunc(static_cast<double>(std::max(windowWidth, 0) / 2) * f));
}

bool CVideoDisplay::VideoCtrl(int32_t type, const POINT* from, const POINT* to) {
    // The width is read before m_confLock is taken; the margins change under that lock.
    const int32_t width = m_slot->WindowSize().width();
    std::lock_guard<std::mutex> guard(m_confLock);
    return ApplyZoom(m_zoom, type, ZoomStep(width, m_conf.fZoomStep), from, to);
}

CVideoDisplay::ZoomMargins CVideoDisplay::GetZoom() {
    std::lock_guard<std::mutex> guard(m_confLock);
    return m_zoom;
}

bool CVideoDisplay::ApplyZoom(ZoomMargins& m, int32_t type, int32_t step, const POINT* from, const POINT* to) {
    auto fixPair = [](int32_t& first, int32_t& second) {
        // What one side went below zero moves over to the other side.
        if (first < 0) {
            // Example: left -10 and right 30 become 0 and 20.
            second += first;
            first = 0;
            if (second < 0) second = 0;
        } else if (second < 0) {
            first += second;
            second = 0;
            if (first < 0) first = 0;
        }
    };
    switch (type) {
        case ORV_PLAYER_ZOOM_IN:
            for (int32_t* v : {&m.left, &m.top, &m.right, &m.bottom}) *v = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(*v) + step, kMaxMargin));
            return true;
        case ORV_PLAYER_ZOOM_OUT:
            // Margins of 20 with a step of 32 become -12 each, and fixPair then makes both pairs
            // 0.
            for (int32_t* v : {&m.left, &m.top, &m.right, &m.bottom}) *v -= step;
            fixPair(m.left, m.right);
            fixPair(m.top, m.bottom);
            return true;
        case ORV_PLAYER_ZOOM_RESET:
            m = ZoomMargins{};
            return true;
        case ORV_PLAYER_ZOOM_MOVE: {
            if (from == nullptr || to == nullptr) return false;
            // Without zoom, nothing lies outside the window to move to.
            if (m == ZoomMargins{}) return false;
            if (from->x == to->x && from->y == to->y) return false;
            int64_t dx = static_cast<int64_t>(to->x) - from->x;
            int64_t dy = static_cast<int64_t>(to->y) - from->y;
            // A drag toward a side whose margin is already zero is ignored on that axis.
            if ((m.left == 0 && dx > 0) || (m.right == 0 && dx < 0)) dx = 0;
            if ((m.top == 0 && dy > 0) || (m.bottom == 0 && dy < 0)) dy = 0;
            // Shifts d from first to second and keeps their sum, putting the whole sum on one side
            // on overshoot: left 50, right 50 and dx 80 give left 0 and right 100.
            auto move = [](int32_t& first, int32_t& second, int64_t d) {
                const int64_t sum = static_cast<int64_t>(first) + second;
                int64_t a = first - d;
                int64_t b = second + d;
                if (a < 0) {
                    b = sum;
                    a = 0;
                }
                if (b < 0) {
                    a = sum;
                    b = 0;
                }
                first = static_cast<int32_t>(a);
                second = static_cast<int32_t>(b);
            };
            move(m.left, m.right, dx);
            move(m.top, m.bottom, dy);
            return true;
        }
        default:
            return false;
    }
}

void CVideoDisplay::SetMotionDConf(const ORV_Player_DConf_t* conf) {
    std::lock_guard<std::mutex> guard(m_confLock);
    // Cleared first, so a null conf leaves the overlay disabled.
    std::memset(&m_motion, 0, sizeof(m_motion));
    if (conf != nullptr) std::memcpy(&m_motion, conf, sizeof(m_motion));
}

void CVideoDisplay::SetCoverDConf(const ORV_Player_DConf_t* conf) {
    std::lock_guard<std::mutex> guard(m_confLock);
    std::memset(&m_cover, 0, sizeof(m_cover));
    if (conf != nullptr) std::memcpy(&m_cover, conf, sizeof(m_cover));
}

void CVideoDisplay::SetDebugConf(const ORV_Player_DebugConf_t& conf) {
    bool live = false;
    {
        std::lock_guard<std::mutex> guard(m_confLock);
        m_conf = conf;
        // Once live, always live: the owner's later configurations say 1.
        if (conf.bSync == ORV_PLAYER_SYNC_LIVE) m_bLive = true;
        live = m_bLive;
    }
    // Every configuration sets the delay, while the follow mode is only ever turned on.
    m_clock.SetDelay(DelayMs(conf));
    if (live) m_clock.SetFollowStream(true);
}

ORV_Player_DebugConf_t CVideoDisplay::GetDebugConf() {
    std::lock_guard<std::mutex> guard(m_confLock);
    return m_conf;
}
