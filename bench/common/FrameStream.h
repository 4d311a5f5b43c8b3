#pragma once
// A stream's frames as the device sends them, each a whole frame (the
// 44-byte head, then its payload), kept in memory or in a file (the frames
// back to back, as they come on the wire).
#include <cstdint>
#include <string>
#include <vector>

#include "QVMX_FrameHead.h"

using FrameStream = std::vector<std::vector<uint8_t>>;

// Empty when the file holds no whole frame.
FrameStream ReadFrameStream(const std::string& path);
bool WriteFrameStream(const std::string& path, const FrameStream& stream);

// The stream's pictures (its sound frames passed over) as the decoder takes
// them, their payloads pointing into the stream.
std::vector<ORV_Decoder_Frame_t> PicturesOf(const FrameStream& stream);
