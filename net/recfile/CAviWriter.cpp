#include "recfile/CAviWriter.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "CByteWriter.h"
#include "CDebugLog.h"

namespace {

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kIndexKeyFrame = 0x10;
constexpr uint32_t kSuggestedBuffer = 0x100000;
constexpr uint32_t kTimeRate = 1000000;
constexpr size_t kCopyBuffer = 256 * 1024;
constexpr long kTotalFramesPos = 48;

std::atomic<uint32_t> g_fullSizeForTest{0};

void Tag(CByteWriter& w, const char* fourcc) { w.Bytes(fourcc, 4); }

bool WriteAll(FILE* file, const void* data, size_t len) {
    return len == 0 || std::fwrite(data, 1, len, file) == len;
}

std::vector<uint8_t> BuildHeader(const AVI_CONFIG& c) {
    const bool audio = c.bAudio != 0;
    std::vector<uint8_t> out;
    CByteWriter w(out);
    Tag(w, "RIFF");
    w.U32(0);
    Tag(w, "AVI ");
    Tag(w, "LIST");
    w.U32(audio ? 294 : 192);
    Tag(w, "hdrl");
    Tag(w, "avih");
    w.U32(56);
    w.U32(100000000 / c.dwFrameRate100);
    w.U32((c.dwVideoBitRate + c.dwAudioBitRate) / 8);
    w.U32(0);
    w.U32(kAvifHasIndex);
    w.U32(0);  // total frames, patched by Finish
    w.U32(0);
    w.U32(audio ? 2 : 1);
    w.U32(kSuggestedBuffer);
    w.U32(c.dwWidth);
    w.U32(c.dwHeight);
    w.Zeros(16);

    Tag(w, "LIST");
    w.U32(116);
    Tag(w, "strl");
    Tag(w, "strh");
    w.U32(56);
    Tag(w, "vids");
    Tag(w, "H264");
    w.U32(0);
    w.U16(0);
    w.U16(0);
    w.U32(0);
    w.U32(100000000 / c.dwFrameRate100);
    w.U32(kTimeRate);
    w.U32(0);
    w.U32(0);  // length, patched by Finish
    w.U32(kSuggestedBuffer);
    w.U32(0xFFFFFFFF);
    w.U32(0);
    w.U16(0);
    w.U16(0);
    w.U16(static_cast<uint16_t>(c.dwWidth));
    w.U16(static_cast<uint16_t>(c.dwHeight));
    Tag(w, "strf");
    w.U32(40);
    w.U32(40);
    w.U32(c.dwWidth);
    w.U32(c.dwHeight);
    w.U16(1);
    w.U16(24);
    Tag(w, "H264");
    w.Zeros(20);

    if (audio) {
        Tag(w, "LIST");
        w.U32(94);
        Tag(w, "strl");
        Tag(w, "strh");
        w.U32(56);
        Tag(w, "auds");
        w.U32(0);
        w.U32(0);
        w.U16(0);
        w.U16(0);
        w.U32(0);
        w.U32(kTimeRate / c.dwSampleRate);
        w.U32(kTimeRate);
        w.U32(0);
        w.U32(0);  // length, patched by Finish
        w.U32(c.dwSampleRate * c.dwBitsPerSample / 8);
        w.U32(0xFFFFFFFF);
        w.U32(0);
        w.Zeros(8);
        Tag(w, "strf");
        w.U32(18);
        w.U16(1);  // PCM
        w.U16(c.byChannels);
        w.U32(c.dwSampleRate);
        w.U32(c.dwSampleRate * c.byChannels * c.dwBitsPerSample / 8);
        w.U16(static_cast<uint16_t>(c.byChannels * c.dwBitsPerSample / 8));
        w.U16(static_cast<uint16_t>(c.dwBitsPerSample));
        w.U16(18);
    }
    Tag(w, "LIST");
    w.U32(4);  // movi size, patched by Finish
    Tag(w, "movi");
    return out;
}

}  // namespace

void CAviWriter::SetFullSizeForTest(uint32_t bytes) { g_fullSizeForTest.store(bytes); }

void CAviWriter::Reset() {
    m_cfg = AVI_CONFIG{};
    m_dwRiffSize = m_dwMoviSize = m_dwIndexLen = m_dwMediaOffset = 0;
    m_dwVideoCount = m_dwAudioCount = m_dwVideoLenPos = m_dwAudioLenPos = 0;
    m_qwDataSize = 0;
}

bool CAviWriter::WriteHeader(const AVI_CONFIG* cfg) {
    if (cfg == nullptr || cfg->pData == nullptr || cfg->pIndex == nullptr) return false;
    Reset();
    m_cfg = *cfg;
    if (m_cfg.dwFrameRate100 == 0) {
        g_DebugLog.Trace("[WARN]AVI stream without a frame rate: written as %u fps\n", kDefaultFrameRate100 / 100);
        m_cfg.dwFrameRate100 = kDefaultFrameRate100;
    }
    if (m_cfg.bAudio != 0 && m_cfg.dwSampleRate == 0) {
        g_DebugLog.Trace("[WARN]AVI audio without a sample rate: the file gets no audio stream\n");
        m_cfg.bAudio = 0;
    }
    const std::vector<uint8_t> header = BuildHeader(m_cfg);
    m_dwMediaOffset = static_cast<uint32_t>(header.size());
    m_dwVideoLenPos = 140;
    m_dwAudioLenPos = m_cfg.bAudio != 0 ? 264 : 0;
    m_dwMoviSize = 4;
    g_DebugLog.Trace("[TIP]AVI media offset is %u (AIM: v + a: 326, v: 224)\n", m_dwMediaOffset);
    const uint8_t indexHead[8] = {'i', 'd', 'x', '1', 0, 0, 0, 0};
    const bool ok = std::fseek(m_cfg.pData, 0, SEEK_SET) == 0 && WriteAll(m_cfg.pData, header.data(), header.size()) &&
                    std::fseek(m_cfg.pIndex, 0, SEEK_SET) == 0 && WriteAll(m_cfg.pIndex, indexHead, sizeof(indexHead));
    m_qwDataSize = header.size();
    return ok;
}

CAviWriter::Result CAviWriter::WriteFrame(const uint8_t* payload, const AVI_FRAME_INFO* info) {
    if (payload == nullptr || info == nullptr || m_cfg.pData == nullptr || m_cfg.pIndex == nullptr)
        return Result::Failed;
    const bool audio = info->bAudio != 0;
    const char* id = audio ? "01wb" : "00dc";
    const uint32_t len = info->dwLength;
    const uint32_t pad = len & 1;

    std::vector<uint8_t> entry;
    CByteWriter e(entry);
    Tag(e, id);
    e.U32(!audio && info->bKeyFrame != 0 ? kIndexKeyFrame : 0);
    e.U32(static_cast<uint32_t>(m_qwDataSize));
    e.U32(len);
    std::vector<uint8_t> chunkHead;
    CByteWriter c(chunkHead);
    Tag(c, id);
    c.U32(len);
    const uint8_t zero = 0;
    if (!WriteAll(m_cfg.pIndex, entry.data(), entry.size()) ||
        !WriteAll(m_cfg.pData, chunkHead.data(), chunkHead.size()) || !WriteAll(m_cfg.pData, payload, len) ||
        !WriteAll(m_cfg.pData, &zero, pad))
        return Result::Failed;
    if (audio)
        ++m_dwAudioCount;
    else
        ++m_dwVideoCount;
    m_dwIndexLen += 16;
    m_dwMoviSize += len + 8 + pad;
    m_qwDataSize += 8ull + len + pad;
    const uint32_t full = g_fullSizeForTest.load() != 0 ? g_fullSizeForTest.load() : kMoviFull;
    if (m_dwMoviSize >= full) {
        g_DebugLog.Trace("[ERROR]avi file is full,must finish the file!!!\n");
        return Result::Full;
    }
    return Result::Ok;
}

bool CAviWriter::IsBelow(uint64_t limit) const { return m_cfg.pData == nullptr || m_qwDataSize < limit; }

bool CAviWriter::PatchU32(FILE* file, long offset, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return std::fseek(file, offset, SEEK_SET) == 0 && WriteAll(file, bytes, sizeof(bytes));
}

// The side file, its length patched, copied to the end of the data file in
// pieces.
bool CAviWriter::AppendIndex(uint32_t indexSize) {
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(kCopyBuffer);
    } catch (const std::bad_alloc&) {
        g_DebugLog.Trace("[ERROR]Avi Export Finish: but malloc failed...\n");
        return false;
    }
    if (!PatchU32(m_cfg.pIndex, 4, m_dwIndexLen) || std::fflush(m_cfg.pIndex) != 0 ||
        std::fseek(m_cfg.pIndex, 0, SEEK_SET) != 0 || std::fseek(m_cfg.pData, 0, SEEK_END) != 0)
        return false;
    for (uint32_t left = indexSize; left > 0;) {
        const size_t n = left < kCopyBuffer ? left : kCopyBuffer;
        if (std::fread(buffer.data(), 1, n, m_cfg.pIndex) != n || !WriteAll(m_cfg.pData, buffer.data(), n))
            return false;
        left -= static_cast<uint32_t>(n);
    }
    return true;
}

bool CAviWriter::Finish() {
    if (m_cfg.pData == nullptr || m_cfg.pIndex == nullptr) return false;
    const uint32_t frames = m_dwVideoCount + m_dwAudioCount;
    long indexSize = -1;
    if (std::fseek(m_cfg.pIndex, 0, SEEK_END) == 0) indexSize = std::ftell(m_cfg.pIndex);
    g_DebugLog.Trace("[TIP]avi index file size %u, index len %u, frcnt %u(vcnt %u,acnt %u)\n",
                     static_cast<uint32_t>(indexSize), m_dwIndexLen, frames, m_dwVideoCount, m_dwAudioCount);
    if (indexSize != static_cast<long>(m_dwIndexLen) + 8) {
        g_DebugLog.Trace("[ERROR]Avi Export Finish: but index size abnormal...\n");
        Reset();
        return false;
    }
    bool ok = AppendIndex(static_cast<uint32_t>(indexSize));
    long dataSize = ok ? std::ftell(m_cfg.pData) : -1;
    ok = ok && dataSize >= 8;
    if (ok) {
        m_dwRiffSize = static_cast<uint32_t>(dataSize - 8);
        ok = PatchU32(m_cfg.pData, 4, m_dwRiffSize) && PatchU32(m_cfg.pData, kTotalFramesPos, frames);
    }
    if (ok) {
        g_DebugLog.Trace("[TIP]avi index file size %u, index len %u, frcnt %u(vcnt %u,acnt %u)\n",
                         static_cast<uint32_t>(indexSize), m_dwIndexLen, frames, m_dwVideoCount, m_dwAudioCount);
        g_DebugLog.Trace("[TIP]video count fill pos is %u <aim is 140>\n", m_dwVideoLenPos);
        g_DebugLog.Trace("[TIP]audio count fill pos is %u <aim is 264>, auEnable is %d\n", m_dwAudioLenPos,
                         static_cast<int>(m_cfg.bAudio));
        ok = PatchU32(m_cfg.pData, m_dwVideoLenPos, frames) &&
             (m_cfg.bAudio == 0 || PatchU32(m_cfg.pData, m_dwAudioLenPos, frames)) &&
             PatchU32(m_cfg.pData, m_dwMediaOffset - 8, m_dwMoviSize) && std::fflush(m_cfg.pData) == 0;
    }
    Reset();
    if (!ok) {
        g_DebugLog.Trace("[ERROR]Avi Export Finish: writing the file failed\n");
        return false;
    }
    g_DebugLog.Trace("[TIP]avi file finish!!!\n");
    return true;
}
