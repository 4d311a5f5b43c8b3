#pragma once
// The moving test picture of a simulated channel, drawn into Y'CbCr 4:2:0
// planes one picture of the loop at a time. The channel's colour fills the
// picture and stays untouched where viewers and tests look for it: the
// centre (with the optional square) and the middle rows, the whole lower
// half and the upper left below the text line. What moves lies in the upper
// right and along the top:
// - the text line at the top left: the channel number ("CH01", when the
//   picture has one) and the time within the loop in seconds ("1.48");
// - a chequerboard at the top right that drifts down and to the right;
// - below it, right of the centre square, diagonal grey ramps that slide
//   across colour bars moving the other way, so that no single motion
//   predicts them.
// Each moving part comes back to where it started after the loop's last
// picture, so the loop replays without a jump. Drawing is row runs and row
// copies: cheap beside the encoder.
#include <cstdint>
#include <vector>

#include "SimStreamTypes.h"

namespace devsim {

class CSimTestPicture {
public:
    // Planes of one picture: luma at full size, the two chroma planes at half
    // width and height.
    struct Planes {
        uint8_t* data[3] = {nullptr, nullptr, nullptr};
        int linesize[3] = {0, 0, 0};
    };

    // picture: an even, non-zero size; loopFrames: pictures in the loop (1 or more).
    CSimTestPicture(const SimPicture& picture, int loopFrames);

    // Draws picture `index` (0 .. loopFrames - 1) of the loop.
    void Draw(int index, const Planes& out) const;

    // BT.601 limited-range Y'CbCr of 0xRRGGBB.
    static void RgbToYuv(uint32_t rgb, uint8_t* y, uint8_t* cb, uint8_t* cr);

    // Luma rectangles, in pixels, that the moving parts and the text use (for
    // tests that check where the channel's colour must stay).
    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    Rect TextArea() const;
    Rect Chequerboard() const { return m_board; }
    Rect Ramps() const { return m_ramps; }

private:
    struct Colour {
        uint8_t y = 0, cb = 0, cr = 0;
    };

    void Fill(const Planes& out, const Rect& r, const Colour& c) const;
    void DrawBoard(int index, const Planes& out) const;
    void DrawRamps(int index, const Planes& out) const;
    void DrawText(int index, const Planes& out) const;
    void DrawGlyph(char ch, int x, int y, const Planes& out) const;
    // Shift of a pattern of the given period at picture `index`: about
    // `step` pixels a picture, a whole number of periods over the loop.
    int Shift(int index, int period, int step) const;

    SimPicture m_picture;
    int m_loopFrames = 1;
    int m_unit = 1;       // pattern scale: 1 at 176 pixels wide
    int m_textScale = 1;  // glyph pixel size: 1 at 144 pixels high
    Colour m_back;
    Colour m_text;
    Rect m_board;
    Rect m_ramps;
    std::vector<uint8_t> m_rampLine;  // one period of the ramp and a panel's width more
    std::vector<Colour> m_bars;
};

}  // namespace devsim
