#pragma once
// Reading a recording file (a 44-byte frame header and its payload per
// frame, nothing between frames; outside input): the index of its frames
// and the frames themselves. The file is read with pread in blocks, never a
// byte at a time, and every length in it is checked before it is used.
//
// Owns its descriptor. The index is built once, on the opening thread; the
// frame reads then come from one thread at a time (the local-file reader
// under its lock).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVMX_FrameHead.h"

// Only frames the walk trusts (a valid header and a length that a frame may
// have and the file holds) count: a damaged or oversized one, also a key
// frame, is passed over as if it were not there.
struct RecFileIndex {
    uint64_t qwFirstFrame = 0;     // offset of the first frame header found
    uint32_t dwFrameCount = 0;     // frames walked over (valid header, length that fits)
    // Time stamp of the first key frame walked over (µs); of the first frame
    // walked over when there is no such key frame.
    uint64_t qwStartTime = 0;
    uint64_t qwEndTime = 0;        // time stamp of the last frame walked over
    std::vector<uint64_t> keyFrames;  // offsets, ascending
};

class CRecFileReader {
public:
    static constexpr uint32_t kMaxPayload = 3110400;
    // The first frame is looked for in this much of the file's start.
    static constexpr size_t kSearchSize = 0xA0000;
    static constexpr size_t kBlockSize = 1024 * 1024;

    enum class ReadResult { Ok, End, Invalid, TooLarge, NoMemory };

    // blockSize: the bytes read at a time (at least 64).
    explicit CRecFileReader(size_t blockSize = kBlockSize);
    ~CRecFileReader();
    CRecFileReader(const CRecFileReader&) = delete;
    CRecFileReader& operator=(const CRecFileReader&) = delete;

    // Opens the file for reading; false (errno set) when it cannot be.
    bool Open(const std::string& path);
    // Takes over an open descriptor (the fuzz targets read from memory).
    void Attach(int fd);
    uint64_t Length() const { return m_qwLength; }

    // Walks the file from its first frame header to the end, header by
    // header, resynchronising on the next header start after a damaged
    // header or a length that cannot be (above kMaxPayload, or past the
    // file's end); such a frame is not indexed. False for an empty file, one
    // without a frame header at its start or in its first kSearchSize
    // bytes, or one without a whole frame: a header, a payload of at least
    // one byte, and then the next header or the file's end.
    bool Index(RecFileIndex* out, const char* pathForLog = "");

    // The frame at offset into bytes (the 44 header bytes, then the
    // payload). End: the file ends before the frame does.
    ReadResult ReadFrame(uint64_t offset, std::vector<uint8_t>* bytes);
    // The first offset at or after from where a whole frame header begins.
    std::optional<uint64_t> NextFrameStart(uint64_t from);
    // The same among the starts below limit.
    std::optional<uint64_t> NextFrameStart(uint64_t from, uint64_t limit);

private:
    // Reads up to a block at offset into m_block; false when nothing could
    // be read there.
    bool LoadBlock(uint64_t offset);
    // The first offset p >= from with p + need <= end where a frame header
    // starts (its first four bytes).
    std::optional<uint64_t> FindStart(uint64_t from, uint64_t end, size_t need);
    bool InBlock(uint64_t offset, size_t len) const {
        return offset >= m_qwBlockAt && offset + len <= m_qwBlockAt + m_blockLen;
    }
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t len) const;

    const size_t m_blockSize;
    int m_fd = -1;
    uint64_t m_qwLength = 0;
    std::unique_ptr<uint8_t[]> m_block;  // a window of the file, m_blockSize bytes once read
    size_t m_blockLen = 0;               // bytes of the window that hold file bytes
    uint64_t m_qwBlockAt = 0;            // file offset of m_block[0]
};
