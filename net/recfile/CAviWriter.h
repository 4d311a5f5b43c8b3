#pragma once
// Writes a stream (H.264 video, optionally audio) as a RIFF AVI file while
// it arrives: the header with placeholder sizes first, then one chunk per
// frame in the data file and one 16-byte index entry per frame in a side
// file, so that the index of a long recording never sits in memory; Finish
// appends the side file as the idx1 chunk and patches the sizes and counts.
//
// The header is that of the files this system has always written, quirks
// and all: both stream lengths and the total frame count count video and
// audio chunks together, the audio stream claims 16-bit PCM whatever its
// payload is, its scale is 1,000,000 / sample rate against a rate of
// 1,000,000, its format chunk is 18 bytes with an extra-size field of 18,
// the index holds absolute file offsets and marks only video key frames.
//
// The writer owns neither file; the caller opens both for binary reading
// and writing, and closes them (and deletes the side file) after Finish.
// Order: WriteHeader, WriteFrame..., Finish. One thread at a time.
#include <cstdint>
#include <cstdio>

struct AVI_CONFIG {
    FILE* pData = nullptr;   // the AVI file
    FILE* pIndex = nullptr;  // the index side file
    uint32_t dwWidth = 0;
    uint32_t dwHeight = 0;
    uint32_t dwFrameRate100 = 0;  // frames per second x 100
    uint32_t dwSampleRate = 0;
    uint32_t dwBitsPerSample = 0;
    uint32_t dwVideoBitRate = 0;
    uint32_t dwAudioBitRate = 0;
    uint8_t byChannels = 0;
    uint8_t bAudio = 0;  // 1: the file has an audio stream
};

struct AVI_FRAME_INFO {
    uint32_t dwLength = 0;  // payload bytes
    uint8_t bAudio = 0;
    uint8_t bKeyFrame = 0;
};

class CAviWriter {
public:
    static constexpr uint32_t kMoviFull = 0x70000000;       // 1.75 GiB of chunks
    static constexpr uint32_t kDefaultFrameRate100 = 2500;  // for a stream that names no rate
    static constexpr uint32_t kMediaOffsetVideo = 224;
    static constexpr uint32_t kMediaOffsetAudio = 326;

    enum class Result { Ok, Full, Failed };

    CAviWriter() = default;
    virtual ~CAviWriter() = default;
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // False when cfg or a file is missing or a write fails. A frame rate of
    // 0 is written as 25 fps, a sample rate of 0 as no audio stream.
    bool WriteHeader(const AVI_CONFIG* cfg);
    // Full: the chunks have reached kMoviFull (the frame is written; the
    // caller should begin a new file). Failed: nothing usable was written.
    Result WriteFrame(const uint8_t* payload, const AVI_FRAME_INFO* info);
    // The data file's size is below limit (or there is no data file).
    bool IsBelow(uint64_t limit) const;
    // Appends the index and completes the header; false (logged) when the
    // side file does not match what was written or a write fails.
    bool Finish();

    const AVI_CONFIG& Config() const { return m_cfg; }

    // Tests only: the chunk bytes at which WriteFrame reports Full (0: the
    // real limit).
    static void SetFullSizeForTest(uint32_t bytes);

private:
    void Reset();
    bool PatchU32(FILE* file, long offset, uint32_t value);
    bool AppendIndex(uint32_t indexSize);

    // Set by WriteHeader, zeroed by Finish.
    AVI_CONFIG m_cfg{};
    uint32_t m_dwRiffSize = 0;
    uint32_t m_dwMoviSize = 0;
    uint32_t m_dwIndexLen = 0;
    uint32_t m_dwMediaOffset = 0;
    uint32_t m_dwVideoCount = 0;
    uint32_t m_dwAudioCount = 0;
    uint32_t m_dwVideoLenPos = 0;
    uint32_t m_dwAudioLenPos = 0;
    uint64_t m_qwDataSize = 0;  // bytes in the data file
};
