#pragma once
// Puts a decoded picture into a window-sized image: libswscale scales and
// converts the visible part of the picture straight into its destination
// rectangle, and the letterbox bars are filled black. The rectangle
// arithmetic is one pure function (ComputeLayout); the renderer only caches
// its result and draws what it computed.
//
// Not thread-safe: the owning display serialises every call with its render
// lock.
#include <cstdint>
#include <optional>

#include "ORV_Decoder_SDK.h"

class QImage;
struct SwsContext;

// A rectangle in window pixels; right and bottom are exclusive.
struct PictureRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsNone() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const PictureRect&) const = default;
};

struct PictureLayout {
    PictureRect window;     // the window (0, 0, width, height)
    PictureRect srcBlit;    // the part of the picture that is shown, in picture pixels
    PictureRect dest;       // where that part goes in the window; none = nothing visible
    PictureRect border1;    // black bars; none = no bar
    PictureRect border2;
    PictureRect picture;    // the whole (zoomed) picture without bars, for the overlays
    int32_t originX = 0;    // the picture's top-left corner relative to the window's
    int32_t originY = 0;
};

class CPictureRenderer {
public:
    CPictureRenderer() = default;
    virtual ~CPictureRenderer();
    CPictureRenderer(const CPictureRenderer&) = delete;
    CPictureRenderer& operator=(const CPictureRenderer&) = delete;

    // display: the window widened by the zoom margins; window: (0, 0, w, h);
    // srcW x srcH: the picture size. Empty when the window or the display has
    // no area or the picture has no size: the caller keeps what it had.
    static std::optional<PictureLayout> ComputeLayout(const PictureRect& display, const PictureRect& window,
                                                      int32_t srcW, int32_t srcH, bool keepAspect);

    // A changed mode forgets the cached rectangles so that the next picture
    // computes them again.
    void SetKeepAspect(bool keepAspect);
    bool GetKeepAspect() const { return m_bKeepAspect; }
    void SetSourceSize(int32_t width, int32_t height);

    // Recomputes the rectangles unless display and picture size are those of
    // the last computation; a window without area keeps the last ones.
    void UpdateLayout(const PictureRect& display, const PictureRect& window);
    const PictureLayout& Layout() const { return m_layout; }
    bool HasLayout() const { return m_bHasLayout; }

    // Draws the picture with the current layout into image, which must come
    // from MakeCanvas and be the window's size. A window that shows none of
    // the picture (zoomed onto a bar) is drawn black and counts as drawn.
    // False, logged, when the scaler could not draw it; the image is then
    // black.
    bool Draw(const ORV_Decoder_YUVFrame_t& picture, QImage& image);

    // A Format_RGB32 image with slack behind its last row: libswscale's
    // vector code may store a few pixels past the end of a destination row.
    static QImage MakeCanvas(int32_t width, int32_t height);
    static bool IsCanvas(const QImage& image);

private:
    static bool Failed();

    bool m_bKeepAspect = true;
    int32_t m_srcW = 0;
    int32_t m_srcH = 0;

    // The last computation and its inputs.
    bool m_bHasCache = false;
    PictureRect m_cachedDisplay;
    int32_t m_cachedW = 0;
    int32_t m_cachedH = 0;
    bool m_bHasLayout = false;
    PictureLayout m_layout;

    SwsContext* m_pSws = nullptr;  // owned; freed by the destructor
};
