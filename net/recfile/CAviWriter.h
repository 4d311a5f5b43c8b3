#pragma once
// Writes a stream (H.264 video, optionally audio) as a RIFF AVI file while
// it arrives: the header with placeholder sizes first, then one chunk per
// frame in the data file and one 16-byte index entry per frame in a side
// file, so that the index of a long recording never sits in memory; Finish
// appends the side file as the idx1 chunk and completes the header.
//
// The files are read by other programs (players), so the finished header
// describes what was recorded: the total frame count and the video
// stream's length count video frames; the audio stream declares the codec
// of the audio frames (G.711 A-law as format tag 6, mu-law as 7, each 8 bits
// a sample, block align = channels; PCM as PCM; AAC as tag 0xFF, timed by
// chunk) and counts its length in samples (AAC: in chunks). The index holds
// absolute file offsets and marks only video key frames.
//
// A write error (a full disk), also one that shows only when Finish writes
// out what is buffered of the side file, does not leave a file that strict
// readers take for empty: Finish then completes it as far as the disk
// allows. Chunks still held for a data file whose writes have not failed
// go out first; the chunks that reached the disk whole are kept (a cut one
// is cut off), the side file's blocks are given back, the index of the kept
// chunks is appended if it fits (rebuilt from the data file, key flags from
// the key frames' offsets kept in memory), and the header is rewritten in
// place, which needs no new space; the result is still false.
//
// A file whose header declares no audio stream (the key frame that began
// it named no audio format) gets no audio chunks: audio frames given to
// it are left out, with one log line.
//
// The writer owns neither file; the caller creates both (empty) and closes
// them (and deletes the side file) after Finish. Order: WriteHeader,
// WriteFrame..., Finish. One thread at a time: the one that writes the
// files.
#include <cstdint>
#include <vector>

#include "CFdWriter.h"

struct AVI_CONFIG {
    CFdWriter* pData = nullptr;   // the AVI file
    CFdWriter* pIndex = nullptr;  // the index side file
    uint32_t dwWidth = 0;
    uint32_t dwHeight = 0;
    uint32_t dwFrameRate100 = 0;  // frames per second x 100
    uint32_t dwSampleRate = 0;
    uint32_t dwBitsPerSample = 0;  // of the decoded audio (PCM: of the samples recorded)
    uint32_t dwVideoBitRate = 0;
    uint32_t dwAudioBitRate = 0;
    uint8_t byChannels = 0;
    uint8_t bAudio = 0;  // 1: the file has an audio stream
};

struct AVI_FRAME_INFO {
    uint32_t dwLength = 0;  // payload bytes
    uint8_t bAudio = 0;
    uint8_t bKeyFrame = 0;
    uint8_t byAudioCodec = 0;  // QVMX_AudioCodec_e of an audio frame; 0: not known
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
    // side file does not match what was written (the header then keeps its
    // placeholders) or a write failed, now or before (the file is then
    // completed as far as the disk allows, see above).
    bool Finish();
    // The error number of the first write that failed since WriteHeader (it
    // outlasts Finish); 0 when none did.
    int WriteError() const { return m_iWriteError; }

    const AVI_CONFIG& Config() const { return m_cfg; }

    // Tests only: the chunk bytes at which WriteFrame reports Full (0: the
    // real limit).
    static void SetFullSizeForTest(uint32_t bytes);

private:
    // What the finished header says besides the configuration.
    struct Totals {
        uint32_t dwRiffSize = 0;
        uint32_t dwMoviSize = 4;
        uint32_t dwVideoChunks = 0;
        uint32_t dwAudioChunks = 0;
        uint64_t qwAudioBytes = 0;
        bool bIndex = true;
    };

    void Reset();
    void Failed();
    static bool PatchU32(CFdWriter& file, uint64_t offset, uint32_t value);
    bool AppendIndex(uint32_t indexSize);
    // Completes the file after a write error (see above).
    void FinishAfterError();
    // Finish's end after a write error: what names the write that just
    // failed (null: one before Finish); always false.
    bool FinishFailed(const char* what);
    // Appends the idx1 chunk of the whole chunks in [media offset, end) at
    // end; false when it does not fit.
    bool AppendRebuiltIndex(int fd, uint64_t end, uint32_t chunks);
    std::vector<uint8_t> Header(const Totals& totals) const;

    // Set by WriteHeader, zeroed by Finish.
    AVI_CONFIG m_cfg{};
    uint32_t m_dwMoviSize = 0;
    uint32_t m_dwIndexLen = 0;
    uint32_t m_dwMediaOffset = 0;
    uint32_t m_dwVideoCount = 0;
    uint32_t m_dwAudioCount = 0;
    uint64_t m_qwDataSize = 0;      // bytes in the data file
    uint64_t m_qwAudioBytes = 0;    // audio payload bytes written
    uint8_t m_byAudioCodec = 0;     // of the first audio frame
    uint32_t m_dwAudioLeftOut = 0;  // audio frames a file without audio stream was given
    std::vector<uint64_t> m_keyOffsets;  // of the video key chunks, ascending
    int m_iWriteError = 0;
};
