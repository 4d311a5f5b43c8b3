#pragma once
// Tests on the 44-byte frame header of the device streams and recordings.
// Each takes a pointer to at least 44 bytes (null gives false or 0).
#include <cstdint>

#include "QVMX_FrameHead.h"

// 00 00 01 followed by a frame type 0xA0..0xA4.
bool IsFrameHead(const uint8_t* p);
// A key frame; an audio frame too unless videoOnly.
bool IsKeyOrAudioFrame(const uint8_t* p, bool videoOnly);
bool IsAudioFrame(const uint8_t* p);
// The ORV_Net_FrameKind_e of the header, 0 for anything that is not a frame.
// The A3 type counts as a P frame here although the assembler never syncs
// on it.
uint32_t GetFrameKind(const uint8_t* p);
// Whether the four bytes at p (only these are read) start a frame that the
// assembler syncs on: A0, A1, A2 or A4.
bool IsSyncStart(const uint8_t* p);

// The audio format byte: sample rate, bits per sample and channels, when
// every part of it is valid.
bool ParseAudioAttr(uint8_t attr, uint32_t* rate, uint32_t* bits, uint32_t* channels);
