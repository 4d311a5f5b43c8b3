/*
 * Draws one picture of a looping test pattern into three Y'CbCr 4:2:0 planes. The constructor does
 * the per-size work once: it converts the channel colour, picks the text luma against it, places
 * the chequerboard and ramp panels on 8-pixel blocks, and precomputes the ramp luma line and the
 * bar colours. Draw fills the background and the optional square, then calls DrawBoard, DrawRamps
 * and DrawText with the picture's index in the loop. Each of these uses Shift, so its motion
 * returns to zero at the loop's end. Chroma is written at half the luma coordinates, so the panels
 * and the text area are kept to even edges.
 */
#include "CSimTestPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace devsim {

namespace {

constexpr int kGlyphW = 5;
constexpr int kGlyphH = 7;
// Glyph rows, top first, the leftmost pixel in bit 4.
struct Glyph {
    char ch;
    uint8_t rows[kGlyphH];
};
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
};

// Text luma: light on dark backgrounds, dark on light ones; never pure
// white, which tests of overlays drawn by the client look for.
constexpr uint8_t kLightText = 225;
constexpr uint8_t kDarkText = 16;
constexpr uint8_t kTextThreshold = 110;
constexpr uint8_t kNeutral = 128;
constexpr uint8_t kBlackY = 16;
constexpr uint8_t kWhiteY = 225;
constexpr uint32_t kBarRgb[] = {0xBFBFBF, 0xBFBF00, 0x00BFBF, 0x00BF00, 0xBF00BF, 0xBF0000, 0x0000BF, 0x101010};

// Rounds to the nearest integer and clamps to 0..255 before narrowing, so out-of-range Y'CbCr
// values saturate instead of wrapping.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

// Panel edges on 8-pixel blocks, so that flat areas mostly stay flat
// blocks; a panel's start rounds up and its end down, so it never grows into
// the areas it keeps away from.
int BlockDown(double v) { return std::max(0, static_cast<int>(v) / 8 * 8); }
// Example at 704x576: the chequerboard starts at BlockUp(352) = 352 and ends at BlockDown(675.84)
// = 672, so it is 320 wide; BlockUp(23.04) takes ceil 24 and gives 24.
int BlockUp(double v) { return std::max(0, (static_cast<int>(std::ceil(v)) + 7) / 8 * 8); }

// Linear search of the small glyph table; a character it lacks, such as the space in the label,
// gives null and is left blank.
const Glyph* FindGlyph(char ch) {
    for (const auto& g : kGlyphs)
        if (g.ch == ch) return &g;
    return nullptr;
}

}  // namespace

// Worked values: white 0xFFFFFF gives Y 16 + 219 = 235, and Cb and Cr of 128 because each chroma
// row of coefficients sums to zero; black gives 16, 128, 128.
void CSimTestPicture::RgbToYuv(uint32_t rgb, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    *y = Clamp(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0);
    *cb = Clamp(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
    *cr = Clamp(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
}

CSimTestPicture::CSimTestPicture(const SimPicture& picture, int loopFrames)
    : m_picture(picture), m_loopFrames(std::max(1, loopFrames)) {
    const int w = picture.wWidth, h = picture.wHeight;
    // Both scales are whole numbers of at least 1: 704x576 gives m_unit 4 and m_textScale 4, and
    // anything under 176 wide or 144 high stays at 1.
    m_unit = std::max(1, w / 176);
    m_textScale = std::max(1, h / 144);
    RgbToYuv(picture.dwRgb, &m_back.y, &m_back.cb, &m_back.cr);
    // Background luma of 110 or more gets dark text, anything lower gets light text; chroma stays
    // neutral, so the text is grey.
    m_text = {m_back.y >= kTextThreshold ? kDarkText : kLightText, kNeutral, kNeutral};
    m_board = {BlockUp(0.50 * w), BlockUp(0.04 * h), 0, 0};
    m_board.w = std::max(0, BlockDown(0.96 * w) - m_board.x);
    m_board.h = std::max(0, BlockDown(0.20 * h) - m_board.y);
    // At 704x576 the ramps panel is x 456, y 128, 216 by 96. A panel that rounds to nothing gets
    // zero width or height, and Draw then skips it.
    m_ramps = {BlockUp(0.64 * w), BlockUp(0.22 * h), 0, 0};
    m_ramps.w = std::max(0, BlockDown(0.96 * w) - m_ramps.x);
    m_ramps.h = std::max(0, BlockDown(0.40 * h) - m_ramps.y);
    // A triangle wave from black to white and back, one period, then as
    // much again as a row of the panel reads past its start.
    const int period = 32 * m_unit;
    // The line is one period longer than the panel, so a row starting at any offset below the
    // period can copy r.w bytes without wrapping.
    m_rampLine.resize(static_cast<size_t>(period + std::max(0, m_ramps.w)));
    for (size_t i = 0; i < m_rampLine.size(); ++i) {
        const int t = static_cast<int>(i % static_cast<size_t>(period));
        const int half = period / 2;
        const int up = t < half ? t : period - t;
        // With m_unit 1, the period is 32 and half is 16: t 0 gives 16, t 8 gives 16 + 209 * 8 /
        // 16 = 120, t 16 gives 225, and t 24 falls back to 120.
        m_rampLine[i] = static_cast<uint8_t>(kBlackY + (kWhiteY - kBlackY) * up / half);
    }
    for (uint32_t rgb : kBarRgb) {
        Colour c;
        RgbToYuv(rgb, &c.y, &c.cb, &c.cr);
        m_bars.push_back(c);
    }
}

// The width has 10 character cells with a label or 5 without, each 6 scaled pixels wide. The
// height 7 * scale rounds up to even (scale 1 gives 8, scale 4 gives 28). The origin is rounded
// down to even, for example 22, 12 at 704x576.
CSimTestPicture::Rect CSimTestPicture::TextArea() const {
    const int s = m_textScale;
    const int chars = m_picture.wLabel != 0 ? 10 : 5;  // "CH01 1.48", room for a third digit
    // Even edges: the chroma of a glyph's pixel covers its 2x2 neighbours.
    return {std::max(2, m_picture.wWidth / 32) / 2 * 2, std::max(2, m_picture.wHeight / 48) / 2 * 2,
            chars * (kGlyphW + 1) * s, (kGlyphH * s + 1) / 2 * 2};
}

// periods is loopFrames * step / period, rounded to nearest and at least 1. index * period *
// periods / loopFrames grows by that many whole periods over the loop, so an index of loopFrames
// would give 0 again. Example: 50 frames, step 1, period 10 gives periods 5, and index 7 gives 350
// / 50 = 7. The product is taken in 64 bits because it can exceed int.
int CSimTestPicture::Shift(int index, int period, int step) const {
    const int periods = std::max(1, (m_loopFrames * step + period / 2) / period);
    return static_cast<int>(static_cast<int64_t>(index) * period * periods / m_loopFrames % period);
}

// Luma rows are filled in full, while chroma rows and columns are halved. This covers the
// rectangle exactly only when its edges are even.
void CSimTestPicture::Fill(const Planes& out, const Rect& r, const Colour& c) const {
    for (int y = r.y; y < r.y + r.h; ++y) std::memset(out.data[0] + y * out.linesize[0] + r.x, c.y, static_cast<size_t>(r.w));
    for (int y = r.y / 2; y < (r.y + r.h) / 2; ++y) {
        std::memset(out.data[1] + y * out.linesize[1] + r.x / 2, c.cb, static_cast<size_t>(r.w / 2));
        std::memset(out.data[2] + y * out.linesize[2] + r.x / 2, c.cr, static_cast<size_t>(r.w / 2));
    }
}

void CSimTestPicture::Draw(int index, const Planes& out) const {
    const int w = m_picture.wWidth, h = m_picture.wHeight;
    // The background goes first, so each picture is drawn from scratch; the square, the panels and
    // the text then overwrite parts of it.
    Fill(out, {0, 0, w, h}, m_back);
    if (m_picture.squareRgb) {
        // The square is a quarter of each dimension rounded down to 8, and its corner is rounded
        // down to 8 too; 704x576 gives a 176x144 square at 264, 216.
        const int sw = w / 4 / 8 * 8, sh = h / 4 / 8 * 8;
        Colour square;
        RgbToYuv(*m_picture.squareRgb, &square.y, &square.cb, &square.cr);
        Fill(out, {(w - sw) / 2 / 8 * 8, (h - sh) / 2 / 8 * 8, sw, sh}, square);
    }
    // Taking the index modulo the loop lets callers pass a running picture count.
    const int frame = index % m_loopFrames;
    if (m_board.w > 0 && m_board.h > 0) DrawBoard(frame, out);
    if (m_ramps.w > 0 && m_ramps.h > 0) DrawRamps(frame, out);
    // Text goes last, so it lies on top of whatever is under it.
    DrawText(frame, out);
}

void CSimTestPicture::DrawBoard(int index, const Planes& out) const {
    const Rect& r = m_board;
    const int cell = 5 * m_unit, period = 2 * cell;
    const int shift = Shift(index, period, m_unit);
    for (int y = 0; y < r.h; ++y) {
        uint8_t* row = out.data[0] + (r.y + y) * out.linesize[0] + r.x;
        // Moving down and to the right: what shows at (x, y) came from
        // (x - shift, y - shift).
        const bool rowOdd = ((y - shift + period) / cell) % 2 != 0;
        for (int x = 0; x < r.w;) {
            const int fromX = x - shift + period;
            // Each memset runs to the end of the current source cell or to the panel edge: with
            // cell 5 and fromX 7, the run is 5 - 2 = 3.
            const int run = std::min(cell - fromX % cell, r.w - x);
            // A square is white when the column and row parities differ.
            const bool odd = ((fromX / cell) % 2 != 0) != rowOdd;
            std::memset(row + x, odd ? kWhiteY : kBlackY, static_cast<size_t>(run));
            x += run;
        }
    }
    // Board chroma is neutral, so the board stays grey whatever the channel colour.
    for (int y = r.y / 2; y < (r.y + r.h) / 2; ++y) {
        std::memset(out.data[1] + y * out.linesize[1] + r.x / 2, kNeutral, static_cast<size_t>(r.w / 2));
        std::memset(out.data[2] + y * out.linesize[2] + r.x / 2, kNeutral, static_cast<size_t>(r.w / 2));
    }
}

void CSimTestPicture::DrawRamps(int index, const Planes& out) const {
    const Rect& r = m_ramps;
    const int period = 32 * m_unit;
    // The ramps move up and to the left along their diagonal...
    const int rampShift = Shift(index, period, m_unit);
    for (int y = 0; y < r.h; ++y) {
        // Lower rows start earlier on the wave, which tilts the ramps into diagonals. from stays
        // below period, so the r.w-byte copy stays inside m_rampLine.
        const size_t from = static_cast<size_t>((rampShift + r.h - 1 - y) % period);
        std::memcpy(out.data[0] + (r.y + y) * out.linesize[0] + r.x, m_rampLine.data() + from, static_cast<size_t>(r.w));
    }
    // ...while the colour bars under them move to the right, the whole row
    // of bars once over the loop.
    const int cw = r.w / 2;
    // Bars are laid out in chroma columns: eight bars share cw, half the panel width, and columns
    // past barPeriod wrap round to the row's first bars. Example: a panel 216 wide gives cw 108,
    // bar 13 and barPeriod 104.
    const int bar = std::max(1, cw / static_cast<int>(m_bars.size()));
    const int barPeriod = bar * static_cast<int>(m_bars.size());
    const int barShift = Shift(index, barPeriod, std::max(1, bar / m_loopFrames));
    std::vector<uint8_t> cb(static_cast<size_t>(cw)), cr(static_cast<size_t>(cw));
    for (int x = 0; x < cw; ++x) {
        const Colour& c = m_bars[static_cast<size_t>(((x - barShift + barPeriod) % barPeriod) / bar) % m_bars.size()];
        cb[static_cast<size_t>(x)] = c.cb;
        cr[static_cast<size_t>(x)] = c.cr;
    }
    // Only the chroma planes get the bars, so their colours tint the grey luma of the ramps.
    for (int y = r.y / 2; y < (r.y + r.h) / 2; ++y) {
        std::memcpy(out.data[1] + y * out.linesize[1] + r.x / 2, cb.data(), cb.size());
        std::memcpy(out.data[2] + y * out.linesize[2] + r.x / 2, cr.data(), cr.size());
    }
}

void CSimTestPicture::DrawText(int index, const Planes& out) const {
    const int rate = std::max<int>(1, m_picture.byFrameRate);
    // Index 74 at 50 frames per second gives 148 hundredths, printed as "1.48"; a zero rate counts
    // as 1.
    const int hundredths = index * 100 / rate;
    char text[24];
    if (m_picture.wLabel != 0)
        std::snprintf(text, sizeof(text), "CH%02u %d.%02d", static_cast<unsigned>(m_picture.wLabel), hundredths / 100,
                      hundredths % 100);
    else
        std::snprintf(text, sizeof(text), "%d.%02d", hundredths / 100, hundredths % 100);
    const Rect area = TextArea();
    int x = area.x;
    for (const char* p = text; *p != '\0'; ++p) {
        DrawGlyph(*p, x, area.y, out);
        // Every character, drawn or not, advances one cell of 6 scaled pixels.
        x += (kGlyphW + 1) * m_textScale;
    }
}

void CSimTestPicture::DrawGlyph(char ch, int x, int y, const Planes& out) const {
    const Glyph* glyph = FindGlyph(ch);
    if (glyph == nullptr) return;  // a space
    const int s = m_textScale;
    const int w = m_picture.wWidth, h = m_picture.wHeight;
    for (int gy = 0; gy < kGlyphH; ++gy) {
        for (int gx = 0; gx < kGlyphW; ++gx) {
            // Bit 0x10 is the leftmost pixel, so gx shifts the mask to the right.
            if ((glyph->rows[gy] & (0x10 >> gx)) == 0) continue;
            const int px = x + gx * s, py = y + gy * s;
            // A glyph pixel that would cross the right or bottom edge is skipped whole, not
            // clipped.
            if (px + s > w || py + s > h) continue;
            for (int yy = py; yy < py + s; ++yy) std::memset(out.data[0] + yy * out.linesize[0] + px, m_text.y, static_cast<size_t>(s));
            // Rows and columns from px/2 to (px+s-1)/2 cover every chroma sample the glyph pixel
            // touches. With s 1 and px 5 that is column 2 alone, which also colours luma column 4;
            // this is why TextArea keeps even edges.
            for (int yy = py / 2; yy <= (py + s - 1) / 2; ++yy) {
                const size_t n = static_cast<size_t>((px + s - 1) / 2 - px / 2 + 1);
                std::memset(out.data[1] + yy * out.linesize[1] + px / 2, m_text.cb, n);
                std::memset(out.data[2] + yy * out.linesize[2] + px / 2, m_text.cr, n);
            }
        }
    }
}

}  // namespace devsim
