/*
 * Converts planar YUV pictures, with chroma at half width and half height, into a bottom-up 24-bit
 * BMP file. One process-wide CYuvRgbTable holds fixed-point terms per sample value, and Convert
 * adds them up and clamps each channel. SaveYuvToBmp checks the planes and converts every row into
 * one buffer before it touches the file. It then writes the two packed headers and the pixels
 * through a descriptor, and removes the file if any part fails.
 */
#include "CYuvRgbTable.h"

#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CDebugLog.h"
#include "CFdWriter.h"

namespace {

#pragma pack(push, 1)
// Packed, so that the struct can be written byte for byte as the 14-byte header that the asserts
// below pin down.
struct BmpFileHeader {
    char bfType[2];
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
struct BmpInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#pragma pack(pop)
// The headers go to disk straight from memory, so the build stops unless the byte order and the
// packed offsets match the file layout.
static_assert(std::endian::native == std::endian::little, "BMP headers are written as they lie in memory");
static_assert(sizeof(BmpFileHeader) == 14, "BMP file header is 14 bytes");
static_assert(offsetof(BmpFileHeader, bfSize) == 2 && offsetof(BmpFileHeader, bfOffBits) == 10);
static_assert(sizeof(BmpInfoHeader) == 40, "BMP info header is 40 bytes");
static_assert(offsetof(BmpInfoHeader, biWidth) == 4 && offsetof(BmpInfoHeader, biBitCount) == 14);
static_assert(offsetof(BmpInfoHeader, biSizeImage) == 20);

// 14 + 40 = 54 bytes come before the first pixel.
constexpr uint32_t kHeadersSize = sizeof(BmpFileHeader) + sizeof(BmpInfoHeader);

// Saturates instead of wrapping: -3 gives 0 and 300 gives 255.
uint8_t Clamp(int32_t value) {
    if (value < 0) return 0;
    if (value > 255) return 255;
    return static_cast<uint8_t>(value);
}

// A width that is a multiple of 4 makes each 3-byte-per-pixel row a multiple of 4 bytes, so the
// rows need no padding. Chroma is read at x/2 and y/2, so its strides must cover at least half the
// width.
bool PlanesUsable(const ORV_Decoder_YUVFrame_t& p) {
    if (p.iWidth <= 0 || p.iHeight <= 0) return false;
    if (p.iWidth % 4 != 0 || p.iHeight % 2 != 0) return false;
    if (p.pY == nullptr || p.pU == nullptr || p.pV == nullptr) return false;
    return p.iStrideY >= p.iWidth && p.iStrideU >= p.iWidth / 2 && p.iStrideV >= p.iWidth / 2;
}

}  // namespace

// call_once builds the table on the first call from any thread; callers that arrive meanwhile wait
// and then share it.
const CYuvRgbTable& CYuvRgbTable::Get() {
    static std::once_flag once;
    static std::unique_ptr<CYuvRgbTable> table;
    std::call_once(once, [] { table = std::make_unique<CYuvRgbTable>(); });
    return *table;
}

// The index is the 8-bit sample value, and each entry is scaled by 10000.
CYuvRgbTable::CYuvRgbTable() {
    for (int32_t i = 0; i < 256; ++i) {
        m_UB[i] = -2771300 + 20238 * i;
        m_VR[i] = -2221300 + 15938 * i;
        m_YY[i] = 11644 * i;
        m_YG[i] = -311710 + 19837 * i;
    }
}

// Example y=u=v=128: r=(-181236+1490432)/10000=130 and b=(-180836+1490432)/10000=130. Then
// g=(2227426-5094*130-1942*130)/10000=131. Green is derived from the already clamped r and b.
RgbPixel CYuvRgbTable::Convert(uint8_t y, uint8_t u, uint8_t v) const {
    RgbPixel px{};
    px.r = Clamp((m_VR[v] + m_YY[y]) / 10000);
    px.b = Clamp((m_UB[u] + m_YY[y]) / 10000);
    px.g = Clamp((m_YG[y] - 5094 * px.r - 1942 * px.b) / 10000);
    return px;
}

bool SaveYuvToBmp(const CYuvRgbTable& table, const ORV_Decoder_YUVFrame_t* picture, const char* path) {
    // An empty path is refused before any work is done.
    if (picture == nullptr || path == nullptr || path[0] == '\0') return false;
    const ORV_Decoder_YUVFrame_t& p = *picture;
    if (!PlanesUsable(p)) return false;

    const size_t rowBytes = static_cast<size_t>(p.iWidth) * 3;
    const size_t dataBytes = rowBytes * static_cast<size_t>(p.iHeight);
    // bfSize is 32 bits wide, so the pixel bytes plus the 54 header bytes must fit in it.
    if (dataBytes > 0xFFFFFFFFu - kHeadersSize) return false;
    std::vector<uint8_t> pixels;
    // Allocation and conversion happen before the file is created, so running out of memory leaves
    // nothing on disk.
    try {
        pixels.resize(dataBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }

    for (int32_t y = 0; y < p.iHeight; ++y) {
        // The buffer is bottom-up: with height 4, source row 0 lands in buffer row 3.
        uint8_t* out = pixels.data() + static_cast<size_t>(p.iHeight - 1 - y) * rowBytes;
        const uint8_t* rowY = p.pY + static_cast<ptrdiff_t>(y) * p.iStrideY;
        const uint8_t* rowU = p.pU + static_cast<ptrdiff_t>(y / 2) * p.iStrideU;
        const uint8_t* rowV = p.pV + static_cast<ptrdiff_t>(y / 2) * p.iStrideV;
        // Each chroma pair covers two neighbouring pixels; the width check makes it even, so x+1
        // stays inside the row.
        for (int32_t x = 0; x < p.iWidth; x += 2) {
            const uint8_t u = rowU[x / 2];
            const uint8_t v = rowV[x / 2];
            for (int32_t k = 0; k < 2; ++k) {
                // BMP stores each pixel as blue, green, red, in that order.
                const RgbPixel px = table.Convert(rowY[x + k], u, v);
                *out++ = px.b;
                *out++ = px.g;
                *out++ = px.r;
            }
        }
    }

    // Written through a descriptor, not stdio: a program that ends while a
    // snapshot is written never writes it out a second time.
    CFdWriter file;
    if (!file.Create(path)) {
        g_DebugLog.Trace("[WARN]Can not create BMP file: %s\n", path);
        return false;
    }
    BmpFileHeader fileHeader{};
    std::memcpy(fileHeader.bfType, "BM", 2);
    fileHeader.bfSize = kHeadersSize + static_cast<uint32_t>(dataBytes);
    fileHeader.bfOffBits = kHeadersSize;
    BmpInfoHeader info{};
    info.biSize = sizeof(BmpInfoHeader);
    info.biWidth = p.iWidth;
    info.biHeight = p.iHeight;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = static_cast<uint32_t>(dataBytes);

    // A snapshot cut short is not a snapshot: report it and leave no file.
    // The count logged is what the file holds of the part that failed.
    bool complete = true;
    // Writes one piece. After the first failure, later pieces are skipped. fstat measures how far
    // the file grew past the size noted before the failed write, with 0 if it did not grow.
    auto part = [&](const void* data, size_t len, const char* what) {
        const uint64_t before = file.Size();
        if (!complete || file.Write(data, len)) return;
        struct stat now {};
        const auto held = fstat(file.Fd(), &now) == 0 && static_cast<uint64_t>(now.st_size) > before
                              ? static_cast<uint64_t>(now.st_size) - before
                              : 0;
        g_DebugLog.Trace("[WARN]%s failed: count=%d\n", what, static_cast<int>(held));
        complete = false;
    };
    part(&fileHeader, sizeof(fileHeader), "write BMP file header");
    part(&info, sizeof(info), "Read BMP file info");
    part(pixels.data(), dataBytes, "write BMP file data");
    // Only a regular file that this call truncated is removed (never a
    // device or a pipe that the path happened to name).
    struct stat st {};
    // Checked before Close, while the descriptor is still open.
    const bool regular = fstat(file.Fd(), &st) == 0 && S_ISREG(st.st_mode);
    // A failed close also counts as an incomplete snapshot.
    if (!file.Close()) complete = false;
    if (!complete && regular) unlink(path);
    return complete;
}
