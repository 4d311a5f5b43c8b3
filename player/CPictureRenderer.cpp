#include "CPictureRenderer.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>

#include "CDebugLog.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr size_t kCanvasSlack = 256;
// How far past the end of a destination row libswscale's vector code may
// store (it writes whole blocks of pixels): with bars filled only once per
// layout, what it spilt there is made black again after every picture.
constexpr int32_t kScalerSpill = 32;

void FreeCanvas(void* data) { std::free(data); }

// value * num / den, truncated toward zero, exactly: the scale factors are
// ratios of picture and screen sizes, and a floating-point product can land
// just below a whole pixel.
int32_t Scale(int64_t value, int64_t num, int64_t den) { return static_cast<int32_t>(value * num / den); }

PictureRect ClampToPicture(PictureRect r, int32_t w, int32_t h) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w);
    r.bottom = std::min(r.bottom, h);
    return r;
}

void FillBlack(QImage& image, const PictureRect& rect) {
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, image.width());
    const int32_t bottom = std::min(rect.bottom, image.height());
    if (left >= right || top >= bottom) return;
    for (int32_t y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        std::fill(row + left, row + right, kBlack);
    }
}

// The pixels the scaler may have stored behind each row of rect, where they
// are not rect's own (those the scaler writes again with the next row). The
// canvas rows have no padding, so a spill past the last column runs on into
// the next row.
void BlackenSpill(QImage& image, const PictureRect& rect) {
    const int64_t width = image.width();
    const int64_t end = width * image.height();
    auto* bits = reinterpret_cast<uint32_t*>(image.bits());
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        int64_t at = y * width + rect.right;
        int64_t left = kScalerSpill;
        while (left > 0 && at < end) {
            const int64_t row = at / width;
            const int64_t col = at % width;
            const int64_t stop = std::min(width, col + left);
            uint32_t* line = bits + row * width;
            if (row >= rect.top && row < rect.bottom) {
                std::fill(line + col, line + std::max(col, std::min<int64_t>(stop, rect.left)), kBlack);
                std::fill(line + std::min(stop, std::max<int64_t>(col, rect.right)), line + stop, kBlack);
            } else {
                std::fill(line + col, line + stop, kBlack);
            }
            left -= stop - col;
            at += stop - col;
        }
    }
}

}  // namespace

CPictureRenderer::~CPictureRenderer() { sws_freeContext(m_pSws); }

PictureCanvas CPictureRenderer::MakeCanvas(int32_t width, int32_t height) {
    PictureCanvas canvas;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return canvas;
    const size_t bpl = static_cast<size_t>(width) * 4;
    void* data = std::malloc(bpl * static_cast<size_t>(height) + kCanvasSlack);
    if (data == nullptr) return canvas;
    canvas.m_image = QImage(static_cast<uchar*>(data), width, height, static_cast<qsizetype>(bpl),
                            QImage::Format_RGB32, &FreeCanvas, data);
    return canvas;
}

std::optional<PictureLayout> CPictureRenderer::ComputeLayout(const PictureRect& D, const PictureRect& V,
                                                             int32_t w, int32_t h, bool keepAspect) {
    if (V.Width() < 1 || V.Height() < 1 || D.Width() < 1 || D.Height() < 1) return std::nullopt;
    if (w <= 0 || h <= 0) return std::nullopt;

    PictureLayout out;
    out.window = V;
    if (!keepAspect) {
        const int64_t x0 = V.left - D.left;
        const int64_t y0 = V.top - D.top;
        out.srcBlit = ClampToPicture({Scale(x0, w, D.Width()), Scale(y0, h, D.Height()),
                                      Scale(x0 + V.Width(), w, D.Width()), Scale(y0 + V.Height(), h, D.Height())},
                                     w, h);
        out.dest = V;
        out.picture = D;
        // The stretched picture starts where the zoomed display starts, so
        // the overlays follow the zoom as they do with letterboxing.
        out.originX = D.left - V.left;
        out.originY = D.top - V.top;
        return out;
    }

    PictureRect P = D;
    PictureRect T = V;
    // Dw / Dh >= w / h, compared exactly.
    if (static_cast<int64_t>(D.Width()) * h >= static_cast<int64_t>(w) * D.Height()) {
        // Bars left and right.
        const int64_t m = (D.Width() - static_cast<int64_t>(D.Height()) * w / h) / 2;
        const int32_t mi = static_cast<int32_t>(m);
        P.left += mi;
        P.right -= mi;
        if (V.left < D.left + mi) out.border1 = {V.left, V.top, D.left + mi, V.bottom};
        if (D.right - mi < V.right) out.border2 = {D.right - mi, V.top, V.right, V.bottom};
        T.left = std::max(V.left, D.left + mi);
        T.right = std::min(V.right, D.right - mi);
        if (T.left < T.right) {
            const int64_t Dh = D.Height();
            out.dest = T;
            out.srcBlit = ClampToPicture({Scale(T.left - D.left - m, h, Dh), Scale(T.top - D.top, h, Dh),
                                          Scale(T.right - D.left - m, h, Dh), Scale(T.bottom - D.top, h, Dh)},
                                         w, h);
        }
        out.originX = D.left + mi - V.left;
        out.originY = D.top - V.top;
    } else {
        // Bars above and below.
        const int64_t r = (D.Height() - static_cast<int64_t>(D.Width()) * h / w) / 2;
        const int32_t ri = static_cast<int32_t>(r);
        P.top += ri;
        P.bottom -= ri;
        if (V.top < D.top + ri) out.border1 = {V.left, V.top, V.right, D.top + ri};
        if (D.bottom - ri < V.bottom) out.border2 = {V.left, D.bottom - ri, V.right, V.bottom};
        T.top = std::max(V.top, D.top + ri);
        T.bottom = std::min(V.bottom, D.bottom - ri);
        if (T.top < T.bottom) {
            const int64_t Dw = D.Width();
            out.dest = T;
            out.srcBlit = ClampToPicture({Scale(T.left - D.left, w, Dw), Scale(T.top - D.top - r, w, Dw),
                                          Scale(T.right - D.left, w, Dw), Scale(T.bottom - D.top - r, w, Dw)},
                                         w, h);
        }
        out.originX = D.left - V.left;
        out.originY = D.top + ri - V.top;
    }
    out.picture = P;
    return out;
}

void CPictureRenderer::SetKeepAspect(bool keepAspect) {
    if (keepAspect == m_bKeepAspect) return;
    m_bKeepAspect = keepAspect;
    m_bHasCache = false;
}

void CPictureRenderer::SetSourceSize(int32_t width, int32_t height) {
    m_srcW = width;
    m_srcH = height;
}

void CPictureRenderer::UpdateLayout(const PictureRect& display, const PictureRect& window) {
    if (m_bHasCache && display == m_cachedDisplay && m_srcW == m_cachedW && m_srcH == m_cachedH &&
        m_bHasLayout && window == m_layout.window)
        return;
    auto layout = ComputeLayout(display, window, m_srcW, m_srcH, m_bKeepAspect);
    if (!layout) return;
    m_bHasCache = true;
    m_cachedDisplay = display;
    m_cachedW = m_srcW;
    m_cachedH = m_srcH;
    m_layout = *layout;
    m_bHasLayout = true;
    const PictureRect& dest = m_layout.dest;
    m_scaled = dest.IsNone() ? dest : PictureRect{dest.left, dest.top, dest.left + EvenWidth(dest.Width()), dest.bottom};
    ++m_layoutNumber;
}

void CPictureRenderer::FillBars(QImage& image) const {
    const PictureRect& r = m_scaled;
    const int32_t w = image.width();
    const int32_t h = image.height();
    FillBlack(image, {0, 0, w, r.top});
    FillBlack(image, {0, r.top, r.left, r.bottom});
    FillBlack(image, {r.right, r.top, w, r.bottom});
    FillBlack(image, {0, r.bottom, w, h});
}

bool CPictureRenderer::Draw(const ORV_Decoder_YUVFrame_t& picture, PictureCanvas& canvas) {
    QImage& image = canvas.m_image;
    // A shared image would detach into a plain copy (without slack) on the
    // first write; only an unshared canvas may be drawn into.
    if (!m_bHasLayout || image.isNull() || !image.isDetached() || image.format() != QImage::Format_RGB32)
        return Failed();
    if (picture.pY == nullptr || picture.pU == nullptr || picture.pV == nullptr) return Failed();
    if (picture.iWidth != m_cachedW || picture.iHeight != m_cachedH) return Failed();

    const PictureLayout& L = m_layout;
    const PictureRect& dst = m_scaled;
    const PictureRect imageRect{0, 0, image.width(), image.height()};
    // Whatever fails from here on leaves the canvas black, bars and all.
    const bool barsHeld = canvas.m_barsLayout == m_layoutNumber;
    canvas.m_barsLayout = 0;
    if (dst.IsNone()) {
        // Zoomed onto a bar: nothing of the picture lies in the window.
        FillBlack(image, imageRect);
        return true;
    }
    if (dst.left < 0 || dst.top < 0 || dst.right > imageRect.right || dst.bottom > imageRect.bottom ||
        dst.Width() < 1 || dst.Height() < 1) {
        FillBlack(image, imageRect);
        return Failed();
    }

    // Chroma rows and columns cover two luma ones: start the crop on an even
    // pixel so that the planes stay in step.
    const int32_t srcLeft = L.srcBlit.left & ~1;
    const int32_t srcTop = L.srcBlit.top & ~1;
    const int32_t srcW = L.srcBlit.right - srcLeft;
    const int32_t srcH = L.srcBlit.bottom - srcTop;
    if (srcW < 1 || srcH < 1) {
        FillBlack(image, imageRect);
        return Failed();
    }

    m_pSws = sws_getCachedContext(m_pSws, srcW, srcH, AV_PIX_FMT_YUV420P, dst.Width(), dst.Height(),
                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // On a failure the window shows black, never what the allocator left
    // in a fresh canvas.
    if (m_pSws == nullptr) {
        FillBlack(image, imageRect);
        return Failed();
    }

    const uint8_t* src[4] = {
        picture.pY + static_cast<ptrdiff_t>(srcTop) * picture.iStrideY + srcLeft,
        picture.pU + static_cast<ptrdiff_t>(srcTop / 2) * picture.iStrideU + srcLeft / 2,
        picture.pV + static_cast<ptrdiff_t>(srcTop / 2) * picture.iStrideV + srcLeft / 2, nullptr};
    const int srcStride[4] = {picture.iStrideY, picture.iStrideU, picture.iStrideV, 0};
    const int bpl = static_cast<int>(image.bytesPerLine());
    uint8_t* dstPtr[4] = {image.bits() + static_cast<ptrdiff_t>(dst.top) * bpl + dst.left * 4, nullptr, nullptr,
                          nullptr};
    const int dstStride[4] = {bpl, 0, 0, 0};
    if (sws_scale(m_pSws, src, srcStride, 0, srcH, dstPtr, dstStride) <= 0) {
        FillBlack(image, imageRect);
        return Failed();
    }
    // The bars after the picture: the scaler may have spilt a few pixels
    // into them. A canvas that holds this layout's bars already needs only
    // that spill undone.
    if (barsHeld)
        BlackenSpill(image, dst);
    else
        FillBars(image);
    canvas.m_barsLayout = m_layoutNumber;
    return true;
}

bool CPictureRenderer::Failed() {
    g_DebugLog.Trace("[ERROR]VideoBlitting() return false\n");
    return false;
}
