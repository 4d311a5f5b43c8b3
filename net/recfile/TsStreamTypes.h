#pragma once
// The elementary streams of the transport streams that this library writes
// (CTsMuxChannel) and reads (CTsDemux): PMT stream types, and the format
// identifiers of the registration descriptors that name audio which MPEG-2
// has no stream type for.
//
// G.711 and PCM audio go out as PES private data (type 0x06, stream id
// 0xBD) with a registration descriptor naming the coding, not as AAC: a
// player takes 0x0F for AAC and fails on anything else ("Invalid data",
// sample rate 0). No stream type of a transport stream is read as A-law or
// mu-law by common players (ffmpeg writes G.711 as private data itself and
// reads it back as a data stream), so this form costs a foreign player
// only the sound it could not have played, and keeps the file free of
// errors; this library's own demuxer reads the descriptor, and the frames
// carry their codec in the private header anyway.
#include <cstdint>

constexpr uint8_t kTsTypePrivatePes = 0x06;
constexpr uint8_t kTsTypeAacAdts = 0x0F;
constexpr uint8_t kTsTypeAacLatm = 0x11;
constexpr uint8_t kTsTypeH264 = 0x1B;
constexpr uint8_t kTsTypeAudioFF = 0xFF;

constexpr uint8_t kTsStreamIdVideo = 0xE0;
constexpr uint8_t kTsStreamIdAudio = 0xC0;
constexpr uint8_t kTsStreamIdPrivate1 = 0xBD;

constexpr uint8_t kTsRegistrationTag = 0x05;
// Format identifiers, the four characters read big-endian.
constexpr uint32_t kTsRegG711ALaw = 0x414C4157;  // "ALAW"
constexpr uint32_t kTsRegG711MuLaw = 0x554C4157;  // "ULAW"
constexpr uint32_t kTsRegPcm = 0x4C50434D;        // "LPCM"
