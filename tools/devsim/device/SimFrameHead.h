#pragma once
// The 44-byte header in front of every frame of a media stream, as the
// simulated recorder writes it (all fields little-endian):
//
//   0  u8[3] 00 00 01        16 u32 payload bytes      32 u64 time stamp, µs
//   3  u8    frame type      20 u32 cover alarm        40 u8  audio attribute
//   4  u8    channel         24 u16 height             41 u8[3] reserved (0)
//   5  u8[3] reserved (0)    26 u16 width
//   8  u8    audio codec     28 u32 motion mask
//   9  u8    video attribute
//  10  u8    frame number (counts every frame of the stream, audio too, mod 256)
//  11  u8    frames per second
//  12  u32   reserved (0)
//
// The audio attribute is set on audio frames and, while the stream's audio
// is on, on its video frames too.
//
// The stream is these headers each followed by its payload, nothing between.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace devsim {

struct SimMediaClip;

constexpr size_t kFrameHeadLen = 44;

// Frame types (header byte 3). 0xA3 has a valid start code but is no frame a
// receiver may synchronise on; the fault injection sends it.
enum : uint8_t {
    FRAME_P = 0xA0,
    FRAME_I = 0xA1,
    FRAME_B = 0xA2,
    FRAME_A3 = 0xA3,
    FRAME_AUDIO = 0xA4,
};

// Audio of the simulated recorder: G.711 A-law, 8000 Hz, 16-bit samples once
// expanded, one channel.
constexpr uint8_t kAudioCodecG711A = 1;
constexpr uint8_t kAudioAttrG711 = 0x40 | 0x20 | 0x01;  // one channel, 16 bits, 8000 Hz

struct SimFrameHead {
    uint8_t byFrameType = FRAME_P;
    uint8_t byChannel = 0;
    uint8_t byAudioCodec = 0;
    uint8_t byVideoAttr = 0;
    uint8_t byFrameNo = 0;
    uint8_t byFrameRate = 0;
    uint32_t dwPayloadLen = 0;
    uint32_t dwCoverAlarm = 0;
    uint16_t wHeight = 0;
    uint16_t wWidth = 0;
    uint32_t dwMotionMask = 0;
    uint64_t qwTimeStamp = 0;
    uint8_t byAudioAttr = 0;

    // The head of a frame of a media loop as streams and recordings carry
    // it: a picture's size and the loop's rate from the clip, G.711 on audio
    // frames and, while the audio is on, on the pictures too. Number, payload
    // length and time stamp are left to the caller.
    static SimFrameHead OfClip(const SimMediaClip& clip, uint8_t type, uint8_t channel, bool audioOn);

    std::array<uint8_t, kFrameHeadLen> Encode() const;
    // The header at p when p holds at least 44 bytes that start with 00 00 01;
    // nullopt otherwise (the type byte is not checked).
    static std::optional<SimFrameHead> Decode(const uint8_t* p, size_t len);
};

}  // namespace devsim
