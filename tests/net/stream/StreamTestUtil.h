#pragma once
// Frames of the device stream format for the stream tests: a 44-byte header
// and a payload each.
#include <cstdint>
#include <cstring>
#include <vector>

#include "QVMX_FrameHead.h"

namespace streamtest {

constexpr uint8_t kP = QVMX_FRAME_P;
constexpr uint8_t kI = QVMX_FRAME_I;
constexpr uint8_t kB = QVMX_FRAME_B;
constexpr uint8_t kA3 = QVMX_FRAME_A3;
constexpr uint8_t kAudio = QVMX_FRAME_AUDIO;

inline QVMX_FrameHead_t Head(uint8_t type, uint8_t frameNo, uint32_t payloadLen, uint64_t timeStamp = 0) {
    QVMX_FrameHead_t h{};
    h.abyStartCode[2] = 1;
    h.byFrameType = type;
    h.byChannel = 3;
    h.byFrameNo = frameNo;
    h.byFrameRate = 25;
    h.dwPayloadLen = payloadLen;
    h.qwTimeStamp = timeStamp;
    h.wWidth = 352;
    h.wHeight = 288;
    return h;
}

// A payload that says which frame it belongs to and never holds 00 00 01.
inline std::vector<uint8_t> Payload(uint32_t len, uint8_t seed) {
    std::vector<uint8_t> p(len);
    for (uint32_t i = 0; i < len; ++i) p[i] = static_cast<uint8_t>(0x10 + (seed + i) % 0xE0);
    return p;
}

inline void Append(std::vector<uint8_t>& out, const QVMX_FrameHead_t& head, const std::vector<uint8_t>& payload) {
    const auto* h = reinterpret_cast<const uint8_t*>(&head);
    out.insert(out.end(), h, h + sizeof(head));
    out.insert(out.end(), payload.begin(), payload.end());
}

inline std::vector<uint8_t> Frame(uint8_t type, uint8_t frameNo, uint32_t len, uint64_t timeStamp = 0) {
    std::vector<uint8_t> out;
    Append(out, Head(type, frameNo, len, timeStamp), Payload(len, frameNo));
    return out;
}

inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace streamtest
