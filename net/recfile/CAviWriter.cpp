/*
 * Writes an H.264 stream, and optionally audio, as an AVI file. Header builds the header bytes
 * from the configuration and a Totals record. WriteHeader writes that header with zero totals, and
 * WriteFrame then appends one chunk per frame to the data file and one index entry per frame to
 * the side file. Finish copies the side file after the chunks and rewrites the header at offset 0
 * with the real totals; the header's size depends only on whether there is an audio stream, so the
 * rewrite replaces it in place. After a write error, FinishAfterError rescans the data file's
 * chunks and rebuilds the index from them instead. m_iWriteError keeps the first failure until the
 * next WriteHeader.
 */
#include "recfile/CAviWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "CByteReader.h"
#include "CByteWriter.h"
#include "CDebugLog.h"
#include "QVMX_FrameHead.h"

namespace {

// Main-header flag telling readers that an idx1 chunk follows the chunks.
constexpr uint32_t kAvifHasIndex = 0x10;
// idx1 entry flag that marks a key frame.
constexpr uint32_t kIndexKeyFrame = 0x10;
constexpr uint32_t kSuggestedBuffer = 0x100000;
constexpr uint32_t kTimeRate = 1000000;
// Piece size for copying the side file and for writing a rebuilt index in blocks.
constexpr size_t kCopyBuffer = 256 * 1024;
// A chunk head: the four-character id and the 32-bit payload length.
constexpr uint32_t kChunkHead = 8;
// An idx1 entry: id, flags, offset and length, 4 bytes each.
constexpr uint32_t kIndexEntry = 16;
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagAac = 0xFF;
// Used as the AAC stream's scale, so rate / scale gives chunks per second: 48000 / 1024 is about
// 46.9.
constexpr uint32_t kAacFrameSamples = 1024;

// Zero means kMoviFull applies; WriteFrame reads it on every frame.
std::atomic<uint32_t> g_fullSizeForTest{0};

void Tag(CByteWriter& w, const char* fourcc) { w.Bytes(fourcc, 4); }

// Loops until len bytes are read at offset at, retrying after EINTR and after short reads. A read
// that returns 0 first counts as a failure with errno EIO, so callers can tell a file that ends
// early from a real error.
bool PReadAll(int fd, uint8_t* data, size_t len, uint64_t at) {
    while (len > 0) {
        const ssize_t n = pread(fd, data, len, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
        at += static_cast<uint64_t>(n);
    }
    return true;
}

// The audio stream as the header declares it: what the audio frames carry,
// not what they decode to (G.711 decodes to 16-bit samples but stores 8).
struct AudioFormat {
    uint16_t wTag = kTagPcm;
    uint16_t wChannels = 0;
    uint32_t dwRate = 0;
    uint16_t wBlockAlign = 1;
    uint16_t wBits = 0;
    uint32_t dwScale = 1;       // strh scale / rate: one unit of the length
    uint32_t dwSampleSize = 0;  // 0: one unit a chunk
    uint32_t dwAvgBytes = 0;
};

// For G.711 mono at 8000 Hz: bits 8, block align max(1, 1*8/8) = 1, sample size 1, average 8000
// bytes a second. For AAC it returns early: the sample size stays 0, so the length counts chunks,
// and the average comes from the bit rate.
AudioFormat AudioFormatOf(const AVI_CONFIG& c, uint8_t codec) {
    AudioFormat f;
    f.wChannels = c.byChannels;
    f.dwRate = c.dwSampleRate;
    switch (codec) {
        case ACODEC_AAC:
            f.wTag = kTagAac;
            f.wBits = 16;
            f.dwScale = kAacFrameSamples;
            f.dwAvgBytes = c.dwAudioBitRate / 8;
            return f;
        case ACODEC_G711A:
        case ACODEC_G711U:
            f.wTag = codec == ACODEC_G711A ? kTagALaw : kTagMuLaw;
            f.wBits = 8;
            break;
        default: f.wBits = static_cast<uint16_t>(c.dwBitsPerSample); break;
    }
    // The max keeps the block align at least 1 when channels or bits are 0; for 16-bit stereo PCM
    // it is 2*16/8 = 4.
    f.wBlockAlign = static_cast<uint16_t>(std::max(1u, c.byChannels * f.wBits / 8u));
    f.dwSampleSize = f.wBlockAlign;
    f.dwAvgBytes = f.dwRate * f.wBlockAlign;
    return f;
}

}  // namespace

void CAviWriter::SetFullSizeForTest(uint32_t bytes) { g_fullSizeForTest.store(bytes); }

// The sizes written here are fixed. 192 is 'hdrl' (4) + the avih chunk (8+56) + the video strl
// LIST (8+116); the audio strl LIST (8+94) makes 294. With the 12-byte RIFF head, the 8-byte hdrl
// LIST head and the 12-byte movi head, the header is 224 bytes, or 326 with audio, which is where
// the first chunk starts.
std::vector<uint8_t> CAviWriter::Header(const Totals& n) const {
    const AVI_CONFIG& c = m_cfg;
    const bool audio = c.bAudio != 0;
    const AudioFormat a = AudioFormatOf(c, m_byAudioCodec);
    // 16000 bytes of 16-bit mono PCM (block align 2) give a length of 8000 samples; with sample
    // size 0 (AAC) the chunk count is used.
    const uint32_t audioLength = a.dwSampleSize == 0 ? n.dwAudioChunks
                                                     : static_cast<uint32_t>(n.qwAudioBytes / a.dwSampleSize);
    std::vector<uint8_t> out;
    CByteWriter w(out);
    Tag(w, "RIFF");
    w.U32(n.dwRiffSize);
    Tag(w, "AVI ");
    Tag(w, "LIST");
    w.U32(audio ? 294 : 192);
    Tag(w, "hdrl");
    Tag(w, "avih");
    w.U32(56);
    // Microseconds per frame: a frame rate x100 of 2500 gives 40000.
    w.U32(100000000 / c.dwFrameRate100);
    // Maximum bytes per second, from the two bit rates.
    w.U32((c.dwVideoBitRate + c.dwAudioBitRate) / 8);
    w.U32(0);
    // Totals defaults bIndex to true; only FinishAfterError clears it, when no index could be
    // appended.
    w.U32(n.bIndex ? kAvifHasIndex : 0);
    w.U32(n.dwVideoChunks);  // total frames: those of the video stream
    w.U32(0);
    w.U32(audio ? 2 : 1);
    w.U32(kSuggestedBuffer);
    w.U32(c.dwWidth);
    w.U32(c.dwHeight);
    w.Zeros(16);

    Tag(w, "LIST");
    // 116 = 'strl' (4) + strh (8+56) + strf (8+40).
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
    // The scale is the microseconds per frame, so rate / scale is the frame rate: 1000000 / 40000
    // = 25.
    w.U32(kTimeRate);
    w.U32(0);
    w.U32(n.dwVideoChunks);
    w.U32(kSuggestedBuffer);
    w.U32(0xFFFFFFFF);
    w.U32(0);
    w.U16(0);
    w.U16(0);
    w.U16(static_cast<uint16_t>(c.dwWidth));
    w.U16(static_cast<uint16_t>(c.dwHeight));
    Tag(w, "strf");
    w.U32(40);
    // A 40-byte bitmap header: width, height, one plane, 24 bits, compression H264, then 20 zero
    // bytes.
    w.U32(40);
    w.U32(c.dwWidth);
    w.U32(c.dwHeight);
    w.U16(1);
    w.U16(24);
    Tag(w, "H264");
    w.Zeros(20);

    if (audio) {
        Tag(w, "LIST");
        // 94 = 'strl' (4) + strh (8+56) + strf (8+18).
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
        w.U32(a.dwScale);
        w.U32(a.dwRate);
        w.U32(0);
        w.U32(audioLength);
        // Suggested buffer: one second of the decoded audio, from dwBitsPerSample rather than from
        // the bits the frames store.
        w.U32(c.dwSampleRate * c.dwBitsPerSample / 8);
        w.U32(0xFFFFFFFF);
        w.U32(a.dwSampleSize);
        w.Zeros(8);
        Tag(w, "strf");
        w.U32(18);
        w.U16(a.wTag);
        w.U16(a.wChannels);
        w.U32(a.dwRate);
        w.U32(a.dwAvgBytes);
        w.U16(a.wBlockAlign);
        w.U16(a.wBits);
        w.U16(0);  // no format bytes follow
    }
    Tag(w, "LIST");
    // The movi size counts the 'movi' tag plus every chunk, so it is 4 when there is no chunk.
    w.U32(n.dwMoviSize);
    Tag(w, "movi");
    return out;
}

// m_iWriteError is left alone so that WriteError still reports after Finish.
void CAviWriter::Reset() {
    m_cfg = AVI_CONFIG{};
    m_dwMoviSize = m_dwIndexLen = m_dwMediaOffset = 0;
    m_dwVideoCount = m_dwAudioCount = 0;
    m_qwDataSize = m_qwAudioBytes = 0;
    m_byAudioCodec = 0;
    m_dwAudioLeftOut = 0;
    m_keyOffsets.clear();
}

void CAviWriter::Failed() {
    // Only the first error is kept; a write that failed without setting errno is recorded as EIO.
    if (m_iWriteError == 0) m_iWriteError = errno != 0 ? errno : EIO;
}

bool CAviWriter::WriteHeader(const AVI_CONFIG* cfg) {
    if (cfg == nullptr || cfg->pData == nullptr || cfg->pIndex == nullptr) return false;
    Reset();
    m_iWriteError = 0;
    m_cfg = *cfg;
    if (m_cfg.dwFrameRate100 == 0) {
        g_DebugLog.Trace("[WARN]AVI stream without a frame rate: written as %u fps\n", kDefaultFrameRate100 / 100);
        m_cfg.dwFrameRate100 = kDefaultFrameRate100;
    }
    if (m_cfg.bAudio != 0 && m_cfg.dwSampleRate == 0) {
        g_DebugLog.Trace("[WARN]AVI audio without a sample rate: the file gets no audio stream\n");
        m_cfg.bAudio = 0;
    }
    // Placeholder totals: RIFF size 0, movi size 4, no counts. m_byAudioCodec is still 0 here, so
    // the audio format is PCM until Finish rewrites it with the first audio frame's codec.
    const std::vector<uint8_t> header = Header(Totals{});
    m_dwMediaOffset = static_cast<uint32_t>(header.size());
    // Just the 'movi' tag so far.
    m_dwMoviSize = 4;
    g_DebugLog.Trace("[TIP]AVI media offset is %u (AIM: v + a: 326, v: 224)\n", m_dwMediaOffset);
    // The idx1 head with a zero length, which AppendIndex patches at byte 4.
    const uint8_t indexHead[8] = {'i', 'd', 'x', '1', 0, 0, 0, 0};
    // Cleared so that Failed records the errno of these writes, not a stale one.
    errno = 0;
    const bool ok = m_cfg.pData->Write(header.data(), header.size()) && m_cfg.pIndex->Write(indexHead, sizeof(indexHead));
    // The first chunk begins right after the header; WriteFrame records this absolute offset in
    // the first index entry.
    m_qwDataSize = header.size();
    if (!ok) Failed();
    return ok;
}

CAviWriter::Result CAviWriter::WriteFrame(const uint8_t* payload, const AVI_FRAME_INFO* info) {
    if (payload == nullptr || info == nullptr || m_cfg.pData == nullptr || m_cfg.pIndex == nullptr)
        return Result::Failed;
    const bool audio = info->bAudio != 0;
    if (audio && m_cfg.bAudio == 0) {
        // A chunk of a stream the header does not declare makes players
        // refuse the file or play it wrong.
        if (m_dwAudioLeftOut++ == 0)
            g_DebugLog.Trace("[WARN]AVI file without an audio stream: its audio frames are left out\n");
        return Result::Ok;
    }
    const bool key = !audio && info->bKeyFrame != 0;
    const char* id = audio ? "01wb" : "00dc";
    const uint32_t len = info->dwLength;
    // Chunks are padded to an even length: a 1001-byte payload takes 8 + 1001 + 1 = 1010 bytes.
    const uint32_t pad = len & 1;

    std::vector<uint8_t> entry;
    CByteWriter e(entry);
    Tag(e, id);
    e.U32(key ? kIndexKeyFrame : 0);
    // The absolute offset of this chunk's head, taken before its bytes are counted.
    e.U32(static_cast<uint32_t>(m_qwDataSize));
    e.U32(len);
    std::vector<uint8_t> chunkHead;
    CByteWriter c(chunkHead);
    Tag(c, id);
    c.U32(len);
    const uint8_t zero = 0;
    if (key) {
        try {
            // Offsets are pushed in write order, so the vector stays ascending for the binary
            // search in AppendRebuiltIndex.
            m_keyOffsets.push_back(m_qwDataSize);
        } catch (const std::bad_alloc&) {
            // Only a file finished after a write error would miss the flag.
        }
    }
    errno = 0;
    // The index entry goes first. On any failure no count or size is updated, so the totals
    // describe only frames whose writes all succeeded.
    if (!m_cfg.pIndex->Write(entry.data(), entry.size()) || !m_cfg.pData->Write(chunkHead.data(), chunkHead.size()) ||
        !m_cfg.pData->Write(payload, len) || !m_cfg.pData->Write(&zero, pad)) {
        Failed();
        return Result::Failed;
    }
    if (audio) {
        ++m_dwAudioCount;
        m_qwAudioBytes += len;
        // The first audio frame's codec selects the format that the finished header declares.
        if (m_byAudioCodec == 0) m_byAudioCodec = info->byAudioCodec;
    } else {
        ++m_dwVideoCount;
    }
    m_dwIndexLen += kIndexEntry;
    m_dwMoviSize += len + kChunkHead + pad;
    m_qwDataSize += kChunkHead + len + pad;
    // Checked after the write, so the frame that crosses the limit stays in the file.
    const uint32_t full = g_fullSizeForTest.load() != 0 ? g_fullSizeForTest.load() : kMoviFull;
    if (m_dwMoviSize >= full) {
        g_DebugLog.Trace("[ERROR]avi file is full,must finish the file!!!\n");
        return Result::Full;
    }
    return Result::Ok;
}

bool CAviWriter::IsBelow(uint64_t limit) const { return m_cfg.pData == nullptr || m_qwDataSize < limit; }

// Writes value little-endian at offset.
bool CAviWriter::PatchU32(CFdWriter& file, uint64_t offset, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return file.WriteAt(offset, bytes, sizeof(bytes));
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
    // The idx1 length in the side file's head must be right before the copy, because the head is
    // copied with the entries.
    if (!PatchU32(*m_cfg.pIndex, 4, m_dwIndexLen)) return false;
    uint64_t at = 0;
    // Copies indexSize bytes from offset 0 of the side file in 256 KiB pieces; pread is used, so
    // the side file's own position is not used.
    for (uint32_t left = indexSize; left > 0;) {
        const size_t n = left < kCopyBuffer ? left : kCopyBuffer;
        if (!PReadAll(m_cfg.pIndex->Fd(), buffer.data(), n, at) || !m_cfg.pData->Write(buffer.data(), n)) return false;
        left -= static_cast<uint32_t>(n);
        at += n;
    }
    return true;
}

bool CAviWriter::Finish() {
    if (m_cfg.pData == nullptr || m_cfg.pIndex == nullptr) return false;
    // A write already failed in WriteHeader or WriteFrame.
    if (m_iWriteError != 0) return FinishFailed(nullptr);
    const uint32_t frames = m_dwVideoCount + m_dwAudioCount;
    // What is still buffered of the side file goes out first: when that
    // fails, the disk is full, as for any other write.
    errno = 0;
    struct stat st {};
    // Flush pushes out index entries still buffered, so the fstat size is what the disk holds.
    if (!m_cfg.pIndex->Flush() || fstat(m_cfg.pIndex->Fd(), &st) != 0) return FinishFailed("the index file");
    const auto indexSize = static_cast<long>(st.st_size);
    g_DebugLog.Trace("[TIP]avi index file size %u, index len %u, frcnt %u(vcnt %u,acnt %u)\n",
                     static_cast<uint32_t>(indexSize), m_dwIndexLen, frames, m_dwVideoCount, m_dwAudioCount);
    // Each frame adds 16 to m_dwIndexLen, and the side file also holds its 8-byte head: 1000
    // frames need 16008 bytes.
    if (indexSize != static_cast<long>(m_dwIndexLen) + 8) {
        g_DebugLog.Trace("[ERROR]Avi Export Finish: but index size abnormal...\n");
        Reset();
        return false;
    }
    errno = 0;
    bool ok = AppendIndex(static_cast<uint32_t>(indexSize));
    const auto dataSize = static_cast<long>(m_cfg.pData->Size());
    // The RIFF size is the file size minus the 8-byte RIFF head, so a smaller file cannot be
    // completed.
    ok = ok && dataSize >= 8;
    if (ok) {
        g_DebugLog.Trace("[TIP]avi index file size %u, index len %u, frcnt %u(vcnt %u,acnt %u)\n",
                         static_cast<uint32_t>(indexSize), m_dwIndexLen, frames, m_dwVideoCount, m_dwAudioCount);
        Totals totals;
        totals.dwRiffSize = static_cast<uint32_t>(dataSize - 8);
        totals.dwMoviSize = m_dwMoviSize;
        totals.dwVideoChunks = m_dwVideoCount;
        totals.dwAudioChunks = m_dwAudioCount;
        totals.qwAudioBytes = m_qwAudioBytes;
        const std::vector<uint8_t> header = Header(totals);
        // The finished header is the same size as the placeholder one and overwrites it at offset
        // 0.
        ok = m_cfg.pData->WriteAt(0, header.data(), header.size()) && m_cfg.pData->Flush();
    }
    if (!ok) return FinishFailed("the file");
    Reset();
    g_DebugLog.Trace("[TIP]avi file finish!!!\n");
    return true;
}

// A non-null what means the failure happened in Finish, so its errno is recorded and logged; null
// means m_iWriteError was set earlier.
bool CAviWriter::FinishFailed(const char* what) {
    if (what != nullptr) {
        Failed();
        g_DebugLog.Trace("[ERROR]Avi Export Finish: writing %s failed: %s\n", what, std::strerror(m_iWriteError));
    }
    FinishAfterError();
    Reset();
    return false;
}

namespace {

// The chunk at at, if it lies whole before end: its id and payload length.
bool ReadChunkHead(int fd, uint64_t at, uint64_t end, bool* audio, uint32_t* len) {
    // Only 00dc and 01wb chunks count, and the whole chunk, pad byte included, must lie before
    // end; anything else ends the scan.
    uint8_t head[kChunkHead];
    if (at + kChunkHead > end || pread(fd, head, sizeof(head), static_cast<off_t>(at)) != sizeof(head)) return false;
    const bool video = std::memcmp(head, "00dc", 4) == 0;
    *audio = std::memcmp(head, "01wb", 4) == 0;
    if (!video && !*audio) return false;
    *len = CByteReader(head + 4, 4).U32();
    return at + kChunkHead + *len + (*len & 1) <= end;
}

}  // namespace

void CAviWriter::FinishAfterError() {
    // Whole chunks still buffered for a data file none of whose writes
    // failed (the side file's did) go to the disk as far as it takes them.
    // What is buffered beside a failed write never reached the disk: it is
    // dropped, so that closing the files writes nothing more, and the side
    // file's blocks go back to the disk before the index needs them.
    if (!m_cfg.pData->Failed()) m_cfg.pData->Flush();
    m_cfg.pData->DropBuffered();
    m_cfg.pIndex->DropBuffered();
    const int fd = m_cfg.pData->Fd();
    if (ftruncate(m_cfg.pIndex->Fd(), 0) != 0) {
        g_DebugLog.Trace("[WARN]avi: the side file could not be emptied: %s\n", std::strerror(errno));
    }
    struct stat st {};
    // Without a usable data file nothing more can be completed.
    if (fd < 0 || fstat(fd, &st) != 0) return;
    const auto size = static_cast<uint64_t>(st.st_size);
    Totals totals;
    // end becomes the offset just past the last whole chunk found from the first chunk on.
    uint64_t end = m_dwMediaOffset;
    for (;;) {
        bool audio = false;
        uint32_t len = 0;
        if (!ReadChunkHead(fd, end, size, &audio, &len)) break;
        if (audio) {
            ++totals.dwAudioChunks;
            totals.qwAudioBytes += len;
        } else {
            ++totals.dwVideoChunks;
        }
        end += kChunkHead + len + (len & 1);
    }
    // Not even the header was whole: it is written below, if it can be, and
    // the file then holds no chunk.
    if (size < m_dwMediaOffset) end = m_dwMediaOffset;
    // Removes a chunk that reached the disk only in part.
    if (end < size && ftruncate(fd, static_cast<off_t>(end)) != 0)
        g_DebugLog.Trace("[WARN]avi: a cut chunk could not be cut off: %s\n", std::strerror(errno));
    const uint32_t chunks = totals.dwVideoChunks + totals.dwAudioChunks;
    // An index is appended only when the header region is whole; its chunk count comes from the
    // scan above.
    totals.bIndex = size >= m_dwMediaOffset && AppendRebuiltIndex(fd, end, chunks);
    // Removes whatever part of the index was written before a failure.
    if (!totals.bIndex && size >= m_dwMediaOffset && ftruncate(fd, static_cast<off_t>(end)) != 0)
        g_DebugLog.Trace("[WARN]avi: a cut index could not be cut off: %s\n", std::strerror(errno));
    // With end at 10000 and 3 chunks, the file is 10000 + 8 + 48 = 10056 bytes when the index
    // fits.
    const uint64_t fileSize = totals.bIndex ? end + kChunkHead + uint64_t{kIndexEntry} * chunks : end;
    totals.dwRiffSize = static_cast<uint32_t>(fileSize - 8);
    // Chunk bytes plus 4 for the 'movi' tag.
    totals.dwMoviSize = static_cast<uint32_t>(end - m_dwMediaOffset + 4);
    const std::vector<uint8_t> header = Header(totals);
    // The header is rewritten directly at offset 0; it occupies bytes that are already on disk.
    const bool headerOk = CFdWriter::PWriteAll(fd, header.data(), header.size(), 0);
    g_DebugLog.Trace("[ERROR]avi file ended by a write error (%s): %u video and %u audio chunks kept, %s, %s\n",
                     std::strerror(m_iWriteError), totals.dwVideoChunks, totals.dwAudioChunks,
                     totals.bIndex ? "with its index" : "no room for its index",
                     headerOk ? "header completed" : "the header could not be written");
}

// Re-reads each chunk head from the first chunk on and writes idx1 at end. Entries are collected
// in a block and written whenever it reaches 256 KiB; the first block begins with the idx1 head. A
// chunk that can no longer be read, or any failed write, gives false.
bool CAviWriter::AppendRebuiltIndex(int fd, uint64_t end, uint32_t chunks) {
    std::vector<uint8_t> block;
    CByteWriter w(block);
    Tag(w, "idx1");
    w.U32(kIndexEntry * chunks);
    uint64_t writeAt = end;
    uint64_t at = m_dwMediaOffset;
    auto flush = [&] {
        const bool ok = CFdWriter::PWriteAll(fd, block.data(), block.size(), writeAt);
        writeAt += block.size();
        block.clear();
        return ok;
    };
    for (uint32_t i = 0; i < chunks; ++i) {
        bool audio = false;
        uint32_t len = 0;
        if (!ReadChunkHead(fd, at, end, &audio, &len)) return false;
        // A video chunk is flagged as key only if its offset was recorded by WriteFrame as a key
        // frame.
        const bool key = !audio && std::binary_search(m_keyOffsets.begin(), m_keyOffsets.end(), at);
        Tag(w, audio ? "01wb" : "00dc");
        w.U32(key ? kIndexKeyFrame : 0);
        w.U32(static_cast<uint32_t>(at));
        w.U32(len);
        at += kChunkHead + len + (len & 1);
        if (block.size() >= kCopyBuffer && !flush()) return false;
    }
    // Writes the remainder; with zero chunks this is just the 8-byte head.
    return flush();
}
