#pragma once
// Puts a decoded picture into a window-sized image: libswscale scales and
// converts the visible part of the picture straight into its destination
// rectangle, and the letterbox bars are filled black. The rectangle
// arithmetic is one pure function (ComputeLayout); the renderer caches its
// result, narrows the scaled rectangle to an even width (libswscale takes a
// slow path, several times dearer, for an odd one) and draws what it
// computed. The bars are filled once per canvas and layout, not for every
// picture.
//
// Not thread-safe: the owning display serialises every call with its render
// lock.
#include <QImage>
#include <cstdint>
#include <optional>

#include "ORV_Decoder_SDK.h"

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

// A window-sized image to draw pictures into (made by
// CPictureRenderer::MakeCanvas), and the layout whose black bars it holds.
class PictureCanvas {
public:
    PictureCanvas() = default;
    QImage& Image() { return m_image; }
    const QImage& Image() const { return m_image; }
    bool IsNull() const { return m_image.isNull(); }
    // Something was painted over the canvas (text, frames, an owner's
    // drawing): its bars are filled again with the next picture.
    void BarsPaintedOver() { m_barsLayout = 0; }

private:
    friend class CPictureRenderer;
    QImage m_image;
    uint64_t m_barsLayout = 0;  // the renderer's layout number, 0 for none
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
    // Where the scaler puts the picture: the layout's destination, one
    // pixel narrower when that is odd (the pixel goes to the bar beside it).
    const PictureRect& ScaledRect() const { return m_scaled; }
    // Even(width): the width the scaler is given for a destination width.
    static int32_t EvenWidth(int32_t width) { return width > 1 ? width & ~1 : width; }

    // Draws the picture with the current layout into the canvas, which must
    // be the window's size and shared with no one. A window that shows none
    // of the picture (zoomed onto a bar) is drawn black and counts as drawn.
    // False, logged, when the scaler could not draw it; the image is then
    // black.
    bool Draw(const ORV_Decoder_YUVFrame_t& picture, PictureCanvas& canvas);

    // A Format_RGB32 image with slack behind its last row: libswscale's
    // vector code may store a few pixels past the end of a destination row.
    // Null when it cannot be had.
    static PictureCanvas MakeCanvas(int32_t width, int32_t height);

private:
    static bool Failed();
    void FillBars(QImage& image) const;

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
    PictureRect m_scaled;
    uint64_t m_layoutNumber = 0;  // counts the layouts computed; bars follow it

    SwsContext* m_pSws = nullptr;  // owned; freed by the destructor
};
