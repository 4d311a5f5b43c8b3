#pragma once
// Test generator of local recording files, in the format that real-data
// saving writes with NET_SAVE_FRAME and that local playback reads: a 44-byte
// frame header and its payload per frame, nothing between frames.
//
// Library: target orv_recfile_testgen (include "RecFileGen.h", namespace
// recfilegen). Tool: orv_recfile_gen (`orv_recfile_gen --help`).
//
// Video is real H.264: the device simulator's two-second loop of a solid
// picture (one key frame, then P frames; devsim::CSimClipCache), repeated
// for the time span with fresh numbers and time stamps, so that a file
// decodes and shows the picture's colour. With `fillerBytes` set the
// payloads are filler bytes of that size instead (a key frame four times
// as long), for files of a given size that only the index reads. Audio,
// when on, is one G.711 A-law frame after each picture, as the simulator
// streams it.
//
// Options that shape a file for the edge cases of local playback:
// - foreignPrefix: bytes that hold no frame header before the first frame
//   (a download's or another program's leading bytes);
// - damagedMiddle: the header of the first P frame at or after the middle
//   of the file is broken (its start code and type), so that indexing and
//   playing must resynchronise on the next frame;
// - badLength: the same frame keeps a valid header but announces this
//   payload length instead of its own (an impossible length in the middle
//   of a file);
// - audioAttrOnVideo: the video frames carry the audio attribute too, as
//   devices do that announce their audio on the key frame (AVI saving
//   reads it there);
// - endMarker: the 16 bytes that end a record download follow the last
//   frame;
// - seconds and startUs: the time span the frames cover and its start.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace recfilegen {

struct Options {
    uint16_t wWidth = 352;
    uint16_t wHeight = 288;
    uint32_t dwRgb = 0x36D99C;   // the picture's colour, 0xRRGGBB
    uint8_t byFrameRate = 25;
    double seconds = 4.0;        // time span of the video frames
    uint64_t qwStartUs = 1700000000000000ull;
    uint8_t byChannel = 0;
    bool bAudio = true;
    size_t foreignPrefix = 0;
    bool bDamagedMiddle = false;
    std::optional<uint32_t> badLength;
    bool bAudioAttrOnVideo = false;
    bool bEndMarker = false;
    std::optional<uint32_t> fillerBytes;  // payload size of a P frame in filler mode
    // Payload size of a key frame in filler mode (default four times
    // fillerBytes); above 3,110,400 bytes the frame is too large to be
    // played.
    std::optional<uint32_t> keyFillerBytes;
};

// One frame as written.
struct FrameInfo {
    uint64_t qwOffset = 0;
    uint8_t byType = 0;  // 0xA0 P, 0xA1 key, 0xA4 audio
    uint64_t qwTimeStamp = 0;
    uint32_t dwPayloadLen = 0;
    bool bDamaged = false;  // its header was broken, or announces a bad length
    std::vector<uint8_t> payload;  // kept when Generate's keepPayloads is set
};

struct Generated {
    std::vector<FrameInfo> frames;
    uint64_t qwFileSize = 0;
    uint64_t qwFirstKeyUs = 0;
    uint64_t qwLastUs = 0;
};

// Writes the file (created or truncated); false when it cannot be written
// or the picture cannot be encoded. out (optional) describes every frame.
bool Generate(const std::string& path, const Options& options, Generated* out = nullptr, bool keepPayloads = false);

// The 44-byte header of a frame as the simulator and the library write it.
std::vector<uint8_t> FrameHeader(uint8_t type, uint8_t frameNo, uint32_t payloadLen, uint64_t timeStamp,
                                 const Options& options);

}  // namespace recfilegen
