/*
 * Tests the YUV-to-RGB table and SaveYuvToBmp, which turns a planar YUV frame into a 24-bit
 * bottom-up BMP file. QuadPicture builds frames of four flat-coloured quadrants with padded
 * strides, so a wrong stride, a flipped row order or swapped halves shows as a wrong colour at a
 * known place. Snapshots are checked by header bytes, by the first stored pixel and, where
 * ImageMagick's convert exists, by reading the file back. Other tests require that bad frames, bad
 * paths and a write cut short by a file-size limit fail and leave no file.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CYuvRgbTable.h"

namespace {

namespace fs = std::filesystem;

// A picture whose four quadrants have their own Y, U and V, with strides
// wider than the rows, as a decoder may hand them over.
struct QuadPicture {
    struct Yuv {
        uint8_t y, u, v;
    };
    QuadPicture(int32_t w, int32_t h, Yuv tl, Yuv tr, Yuv bl, Yuv br) : quad{tl, tr, bl, br} {
        // Strides wider than the rows, e.g. 384 and 192 for a width of 352; chroma has half the
        // width and (h+1)/2 rows.
        const int32_t sy = w + 32, sc = w / 2 + 16;
        Y.assign(static_cast<size_t>(sy) * h, 0);
        U.assign(static_cast<size_t>(sc) * ((h + 1) / 2), 0);
        V.assign(static_cast<size_t>(sc) * ((h + 1) / 2), 0);
        for (int32_t yy = 0; yy < h; ++yy)
            for (int32_t xx = 0; xx < w; ++xx) {
                const Yuv& q = At(xx, yy, w, h);
                Y[static_cast<size_t>(yy) * sy + xx] = q.y;
                // Each chroma sample covers 2 by 2 luma pixels and is written by all four; with
                // w/2 and h/2 even, all four lie in one quadrant.
                U[static_cast<size_t>(yy / 2) * sc + xx / 2] = q.u;
                V[static_cast<size_t>(yy / 2) * sc + xx / 2] = q.v;
            }
        frame.iWidth = w;
        frame.iHeight = h;
        frame.iStrideY = sy;
        frame.iStrideU = sc;
        frame.iStrideV = sc;
        // frame points into this object's own vectors, so it is valid only while the object lives.
        frame.pY = Y.data();
        frame.pU = U.data();
        frame.pV = V.data();
    }
    const Yuv& At(int32_t x, int32_t y, int32_t w, int32_t h) const {
        // Quadrant index: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
        return quad[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
    }
    Yuv quad[4];
    std::vector<uint8_t> Y, U, V;
    ORV_Decoder_YUVFrame_t frame{};
};

std::string TempPath(const char* name) { return (fs::temp_directory_path() / (std::to_string(getpid()) + name)).string(); }

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    // Little-endian: bytes 36 A4 04 00 read as 304182.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(YuvRgbTable, ReferenceColours) {
    struct Case {
        uint8_t y, u, v, r, g, b;
    } cases[] = {{235, 128, 128, 255, 255, 255}, {16, 128, 128, 0, 0, 0}, {128, 128, 128, 130, 131, 130}};
    const CYuvRgbTable& table = CYuvRgbTable::Get();
    for (const auto& c : cases) {
        const RgbPixel px = table.Convert(c.y, c.u, c.v);
        EXPECT_EQ(px.r, c.r) << int(c.y);
        EXPECT_EQ(px.g, c.g) << int(c.y);
        EXPECT_EQ(px.b, c.b) << int(c.y);
    }
}

// The file's layout is checked byte by byte, and an outside reader must see
// the quadrants where the picture has them (top stays top, left stays left).
TEST(BmpSnapshot, CifPictureReadsBackWithItsOrientation) {
    const QuadPicture pic(352, 288, {235, 128, 128}, {16, 128, 128}, {81, 90, 240}, {41, 240, 110});
    const std::string path = TempPath("_cif.bmp");
    ASSERT_TRUE(SaveYuvToBmp(CYuvRgbTable::Get(), &pic.frame, path.c_str()));
    const auto bytes = ReadAll(path);
    // 352 × 288 × 3 = 304128 pixel bytes plus a 54-byte header; 1056-byte rows are a multiple of 4
    // and need no padding.
    ASSERT_EQ(bytes.size(), 304182u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(U32At(bytes, 2), 304182u);
    EXPECT_EQ(U32At(bytes, 10), 54u);
    EXPECT_EQ(U32At(bytes, 14), 40u);
    EXPECT_EQ(U32At(bytes, 18), 352u);
    // A positive height means rows are stored bottom to top.
    EXPECT_EQ(U32At(bytes, 22), 288u);
    EXPECT_EQ(bytes[26] | (bytes[27] << 8), 1);
    EXPECT_EQ(bytes[28] | (bytes[29] << 8), 24);
    EXPECT_EQ(U32At(bytes, 34), 304128u);
    // The first stored row is the picture's bottom row: bottom-left quadrant, B G R.
    const RgbPixel bl = CYuvRgbTable::Get().Convert(81, 90, 240);
    EXPECT_EQ(bytes[54], bl.b);
    EXPECT_EQ(bytes[55], bl.g);
    EXPECT_EQ(bytes[56], bl.r);

    const std::string raw = path + ".rgb";
    const std::string cmd = "convert '" + path + "' -depth 8 'rgb:" + raw + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        fs::remove(path);
        GTEST_SKIP() << "ImageMagick convert is not available";
    }
    const auto rgb = ReadAll(raw);
    ASSERT_EQ(rgb.size(), 352u * 288u * 3u);
    // Sampling both sides of each quadrant edge (143/144, 175/176) and the corners catches an
    // off-by-one split or a flip.
    for (int32_t y : {0, 143, 144, 287})
        for (int32_t x : {0, 175, 176, 351}) {
            const auto& q = pic.At(x, y, 352, 288);
            const RgbPixel want = CYuvRgbTable::Get().Convert(q.y, q.u, q.v);
            const size_t at = (static_cast<size_t>(y) * 352 + x) * 3;
            EXPECT_EQ(rgb[at], want.r) << x << "," << y;
            EXPECT_EQ(rgb[at + 1], want.g) << x << "," << y;
            EXPECT_EQ(rgb[at + 2], want.b) << x << "," << y;
        }
    fs::remove(raw);
    fs::remove(path);
}

TEST(BmpSnapshot, FullHdIsAccepted) {
    const QuadPicture pic(1920, 1080, {235, 128, 128}, {16, 128, 128}, {128, 128, 128}, {60, 100, 200});
    const std::string path = TempPath("_hd.bmp");
    ASSERT_TRUE(SaveYuvToBmp(CYuvRgbTable::Get(), &pic.frame, path.c_str()));
    // 5760-byte rows are a multiple of 4, so the size is 54 + 6220800 with no padding.
    EXPECT_EQ(fs::file_size(path), 54u + 1920u * 1080u * 3u);
    fs::remove(path);
}

TEST(BmpSnapshot, RefusedPicturesLeaveNoFile) {
    const std::string path = TempPath("_bad.bmp");
    QuadPicture odd(362, 288, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1});  // rows would need padding
    EXPECT_FALSE(SaveYuvToBmp(CYuvRgbTable::Get(), &odd.frame, path.c_str()));
    // An odd height is refused as well.
    QuadPicture oddHeight(352, 287, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1});
    EXPECT_FALSE(SaveYuvToBmp(CYuvRgbTable::Get(), &oddHeight.frame, path.c_str()));
    QuadPicture ok(352, 288, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1});
    ORV_Decoder_YUVFrame_t noPlane = ok.frame;
    noPlane.pU = nullptr;
    EXPECT_FALSE(SaveYuvToBmp(CYuvRgbTable::Get(), &noPlane, path.c_str()));
    ORV_Decoder_YUVFrame_t narrowStride = ok.frame;
    // A Y stride below the width of 352 is refused.
    narrowStride.iStrideY = 100;
    EXPECT_FALSE(SaveYuvToBmp(CYuvRgbTable::Get(), &narrowStride, path.c_str()));
    EXPECT_FALSE(SaveYuvToBmp(CYuvRgbTable::Get(), nullptr, path.c_str()));
    EXPECT_FALSE(SaveYuvToBmp(CYuvRgbTable::Get(), &ok.frame, ""));
    EXPECT_FALSE(SaveYuvToBmp(CYuvRgbTable::Get(), &ok.frame, "/nonexistent-dir/x.bmp"));
    // None of the refusals that named path may have created it.
    EXPECT_FALSE(fs::exists(path));
}

// A disk that fills up half-way must not leave a truncated snapshot that
// looks like a good one.
TEST(BmpSnapshot, ShortWriteFailsAndRemovesTheFile) {
    const QuadPicture pic(352, 288, {235, 128, 128}, {16, 128, 128}, {81, 90, 240}, {41, 240, 110});
    const std::string path = TempPath("_short.bmp");
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which would end the process; ignored, the write
    // fails instead.
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 100000 bytes is under a third of the 304182-byte file, so the write is cut short.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = SaveYuvToBmp(CYuvRgbTable::Get(), &pic.frame, path.c_str());
    // Limit and handler are restored before any check, so later writes in the run are not limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
