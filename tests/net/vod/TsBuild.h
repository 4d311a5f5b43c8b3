#pragma once
// Transport streams for the demuxer's tests, built here apart from the
// muxer: packets of a PID with a payload, PAT and PMT sections with their
// CRC, PES packets with or without a time stamp; and streams that this
// system's own muxer makes of frames.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "QVMX_FrameHead.h"
#include "TsParse.h"
#include "recfile/CTsMuxManage.h"

namespace vodtest {

// One packet; a payload shorter than 184 bytes is preceded by adaptation
// stuffing. counter: the continuity counter to write.
inline std::vector<uint8_t> Packet(uint16_t pid, uint8_t counter, bool unitStart, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p = {0x47, static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8 & 0x1F)),
                              static_cast<uint8_t>(pid & 0xFF)};
    const size_t n = payload.size() < 184 ? payload.size() : 184;
    if (n == 184) {
        p.push_back(static_cast<uint8_t>(0x10 | (counter & 0x0F)));
    } else {
        p.push_back(static_cast<uint8_t>(0x30 | (counter & 0x0F)));
        const size_t gap = 184 - n;  // adaptation length byte plus gap - 1 bytes
        p.push_back(static_cast<uint8_t>(gap - 1));
        if (gap > 1) {
            p.push_back(0x00);
            p.insert(p.end(), gap - 2, 0xFF);
        }
    }
    p.insert(p.end(), payload.begin(), payload.begin() + static_cast<long>(n));
    return p;
}

// An adaptation-only packet (no payload).
inline std::vector<uint8_t> AdaptationOnly(uint16_t pid, uint8_t counter) {
    std::vector<uint8_t> p = {0x47, static_cast<uint8_t>(pid >> 8 & 0x1F), static_cast<uint8_t>(pid & 0xFF),
                              static_cast<uint8_t>(0x20 | (counter & 0x0F)), 183, 0x00};
    p.insert(p.end(), 182, 0xFF);
    return p;
}

// A section's bytes (table id up to the CRC) with its CRC appended.
inline std::vector<uint8_t> WithCrc(std::vector<uint8_t> section, bool badCrc = false) {
    uint32_t crc = tsparse::Crc32(section.data(), section.size());
    if (badCrc) crc ^= 1;
    for (int i = 3; i >= 0; --i) section.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    return section;
}

// The payload of a PSI packet: pointer field 0 and the section.
inline std::vector<uint8_t> PsiPayload(const std::vector<uint8_t>& section) {
    std::vector<uint8_t> payload = {0x00};
    payload.insert(payload.end(), section.begin(), section.end());
    return payload;
}

// The version byte of a section: reserved bits, version_number, current.
inline uint8_t VersionByte(uint8_t version) { return static_cast<uint8_t>(0xC1 | (version & 0x1F) << 1); }

inline std::vector<uint8_t> PatSection(uint16_t pmtPid, bool badCrc = false, uint8_t version = 0,
                                       uint16_t program = 1) {
    return WithCrc({0x00, 0xB0, 13, 0x00, 0x01, VersionByte(version), 0x00, 0x00, static_cast<uint8_t>(program >> 8),
                    static_cast<uint8_t>(program & 0xFF), static_cast<uint8_t>(0xE0 | pmtPid >> 8),
                    static_cast<uint8_t>(pmtPid & 0xFF)},
                   badCrc);
}

struct EsEntry {
    uint8_t type;
    uint16_t pid;
    std::vector<uint8_t> descriptors = {};  // the ES descriptors, as they are written
};

// A registration descriptor with the four characters of its format.
inline std::vector<uint8_t> Registration(const char* format) {
    return {0x05, 4, static_cast<uint8_t>(format[0]), static_cast<uint8_t>(format[1]), static_cast<uint8_t>(format[2]),
            static_cast<uint8_t>(format[3])};
}

inline std::vector<uint8_t> PmtSection(uint16_t pcrPid, const std::vector<EsEntry>& streams, uint8_t version = 0,
                                       uint16_t program = 1) {
    size_t length = 13;
    for (const auto& e : streams) length += 5 + e.descriptors.size();
    std::vector<uint8_t> s = {0x02, static_cast<uint8_t>(0xB0 | length >> 8), static_cast<uint8_t>(length & 0xFF),
                              static_cast<uint8_t>(program >> 8), static_cast<uint8_t>(program & 0xFF),
                              VersionByte(version), 0x00, 0x00, static_cast<uint8_t>(0xE0 | pcrPid >> 8),
                              static_cast<uint8_t>(pcrPid & 0xFF), 0xF0, 0x00};
    for (const auto& e : streams) {
        s.insert(s.end(), {e.type, static_cast<uint8_t>(0xE0 | e.pid >> 8), static_cast<uint8_t>(e.pid & 0xFF),
                           static_cast<uint8_t>(0xF0 | e.descriptors.size() >> 8),
                           static_cast<uint8_t>(e.descriptors.size() & 0xFF)});
        s.insert(s.end(), e.descriptors.begin(), e.descriptors.end());
    }
    return WithCrc(std::move(s));
}

inline void PutTimeStamp(std::vector<uint8_t>& out, uint8_t prefix, uint64_t t) {
    out.push_back(static_cast<uint8_t>(prefix << 4 | (t >> 29 & 0x0E) | 1));
    out.push_back(static_cast<uint8_t>(t >> 22));
    out.push_back(static_cast<uint8_t>((t >> 14 & 0xFE) | 1));
    out.push_back(static_cast<uint8_t>(t >> 7));
    out.push_back(static_cast<uint8_t>((t << 1 & 0xFE) | 1));
}

// A PES packet (length 0: unbounded) with an optional PTS, no private
// header.
inline std::vector<uint8_t> Pes(uint8_t streamId, std::optional<uint64_t> pts, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> pes = {0x00, 0x00, 0x01, streamId, 0x00, 0x00, 0x80,
                                static_cast<uint8_t>(pts ? 0x80 : 0x00), static_cast<uint8_t>(pts ? 5 : 0)};
    if (pts) PutTimeStamp(pes, 0x2, *pts);
    pes.insert(pes.end(), payload.begin(), payload.end());
    return pes;
}

// The PES cut into packets of pid; counter advances per packet.
inline std::vector<uint8_t> PesPackets(uint16_t pid, uint8_t* counter, const std::vector<uint8_t>& pes) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at < pes.size(); at += 184) {
        const size_t n = pes.size() - at < 184 ? pes.size() - at : 184;
        const auto p = Packet(pid, (*counter)++, at == 0, std::vector<uint8_t>(pes.begin() + static_cast<long>(at),
                                                                               pes.begin() + static_cast<long>(at + n)));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

inline void Add(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) { out.insert(out.end(), more.begin(), more.end()); }

// A frame as the device sends it: header and payload.
struct Frame {
    QVMX_FrameHead_t head{};
    std::vector<uint8_t> payload;
};

// The frames as this system's muxer writes them for a stream key, the
// tables ahead of the first. ends (optional): where each frame's packets
// end in the result.
inline std::vector<uint8_t> MuxFrames(uint32_t key, const std::vector<Frame>& frames,
                                      std::vector<size_t>* ends = nullptr) {
    std::vector<uint8_t> ts;
    bool first = true;
    for (const auto& f : frames) {
        ORV_Decoder_Frame_t record{};
        record.stFrameHead = f.head;
        record.pPayload = const_cast<uint8_t*>(f.payload.data());
        CTsMuxManage::Instance().Mux(key, f.head.byFrameType == QVMX_FRAME_AUDIO ? 1 : 0, &record,
                                     QVMX_FRAMEHEAD_SIZE + f.head.dwPayloadLen, first, &ts);
        first = false;
        if (ends != nullptr) ends->push_back(ts.size());
    }
    CTsMuxManage::Instance().Forget(key);
    return ts;
}

}  // namespace vodtest

#include <random>

namespace vodtest {

// Frames of a stream: a key frame, then P and B frames, an audio frame
// after every second video frame; every header byte but the start code,
// type, length and audio codec random, payload sizes from 1 byte to maxPayload (the
// first few at the sizes where the muxer's packet layout changes).
inline std::vector<Frame> MakeFrames(size_t videoFrames, uint32_t seed, uint32_t maxPayload = 6000) {
    std::mt19937 rng(seed);
    const uint32_t edges[] = {100, 119, 120, 184, 1};
    std::vector<Frame> frames;
    uint64_t timeStamp = 1700000000000000ull + seed;
    for (size_t i = 0; i < videoFrames; ++i) {
        for (int audio = 0; audio < ((i % 2 == 1) ? 2 : 1); ++audio) {
            Frame f;
            auto* bytes = reinterpret_cast<uint8_t*>(&f.head);
            for (size_t b = 0; b < sizeof(f.head); ++b) bytes[b] = static_cast<uint8_t>(rng());
            f.head.abyStartCode[0] = 0;
            f.head.abyStartCode[1] = 0;
            f.head.abyStartCode[2] = 1;
            f.head.byFrameType = audio == 1 ? QVMX_FRAME_AUDIO
                                 : i % 12 == 0 ? QVMX_FRAME_I
                                 : i % 3 == 2  ? QVMX_FRAME_B
                                               : QVMX_FRAME_P;
            // The codec the muxer declares the audio by: one a stream, as
            // devices send it.
            if (audio == 1) f.head.byAudioCodec = seed % 2 == 0 ? ACODEC_G711A : ACODEC_AAC;
            const size_t k = frames.size();
            f.head.dwPayloadLen = k < std::size(edges) ? edges[k] : 1 + rng() % maxPayload;
            timeStamp += 40000;
            f.head.qwTimeStamp = timeStamp;
            f.payload.resize(f.head.dwPayloadLen);
            for (auto& b : f.payload) b = static_cast<uint8_t>(rng());
            frames.push_back(std::move(f));
        }
    }
    return frames;
}

inline std::vector<uint8_t> HeadBytes(const QVMX_FrameHead_t& head) {
    const auto* h = reinterpret_cast<const uint8_t*>(&head);
    return {h, h + QVMX_FRAMEHEAD_SIZE};
}

}  // namespace vodtest
