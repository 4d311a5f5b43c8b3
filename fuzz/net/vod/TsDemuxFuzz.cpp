// Arbitrary bytes as a transport stream from the network, cut into
// datagrams. The first byte's low six bits pick the cut length (1 byte to
// a few packets), so that packets, sections and PES packets straddle the
// cuts. A CRC is out of a fuzzer's reach, so its top bit has the harness
// give every section that starts and ends inside an aligned packet its
// right CRC (the table walks behind the check). The next bit reaches the
// PES path instead: a sound PAT and PMT (video on PID 0x101, audio on
// 0x102), then packets that the harness makes of the rest, each a control
// byte (bit 0: the audio PID, bit 1: a unit start, bit 2: a continuity
// gap) and up to 184 payload bytes. Every frame handed out must announce the payload it comes
// with, and that payload must fit in the demuxer's PES buffer; reading all
// of it lets the sanitizer see any byte outside.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "recfile/CCrc32.h"
#include "recfile/CTsPacketWriter.h"
#include "vod/CTsDemux.h"

namespace {

void SealSection(const CCrc32& crc, uint8_t* packet) {
    if (packet[0] != kTsSyncByte || (packet[1] & 0x40) == 0) return;
    size_t at = 4;
    if ((packet[3] & 0x20) != 0) at += 1 + packet[4];
    if (at >= kTsPacketSize) return;
    at += 1 + packet[at];  // pointer field
    if (at + 3 > kTsPacketSize) return;
    const size_t length = (static_cast<size_t>(packet[at + 1] & 0x0F) << 8) | packet[at + 2];
    if (length < 4 || at + 3 + length > kTsPacketSize) return;
    const size_t end = at + 3 + length;
    const uint32_t value = crc.Crc(packet + at, end - 4 - at);
    for (int i = 0; i < 4; ++i) packet[end - 4 + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The muxer's own PAT and PMT: the program's table on PID 0x100, H.264
// video (which carries the PCR) on 0x101, AAC audio on 0x102.
void AddTables(std::vector<uint8_t>* out) {
    CTsPacketWriter writer;
    const CTsPacketWriter::PmtStream streams[] = {{kTsTypeH264, 0x101}, {kTsTypeAacAdts, 0x102}};
    writer.AppendPat(*out, 0x100);
    writer.AppendPmt(*out, 0x100, 0x101, 0, streams, std::size(streams));
}

void AddPackets(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
    uint8_t counters[2] = {0, 0};
    for (size_t at = 0; at < size;) {
        const uint8_t control = data[at++];
        const int slot = control & 1;
        const uint16_t pid = slot == 0 ? 0x101 : 0x102;
        counters[slot] = static_cast<uint8_t>((counters[slot] + ((control & 4) != 0 ? 2 : 1)) & 0x0F);
        const uint8_t start = (control & 2) != 0 ? 0x40 : 0;
        const size_t n = std::min<size_t>(kTsPacketSize - 4, size - at);
        const size_t before = out->size();
        out->insert(out->end(), {kTsSyncByte, static_cast<uint8_t>(start | pid >> 8), static_cast<uint8_t>(pid),
                                 static_cast<uint8_t>(0x10 | counters[slot])});
        out->insert(out->end(), data + at, data + at + n);
        out->resize(before + kTsPacketSize, 0xFF);
        at += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t step = static_cast<size_t>(data[0] & 0x3F) * 13 + 1;
    const CCrc32 crc;
    std::vector<uint8_t> ts;
    if ((data[0] & 0x40) != 0) {
        AddTables(&ts);
        AddPackets(data + 1, size - 1, &ts);
    } else {
        ts.assign(data + 1, data + size);
        if ((data[0] & 0x80) != 0)
            for (size_t at = 0; at + kTsPacketSize <= ts.size(); at += kTsPacketSize) SealSection(crc, ts.data() + at);
    }
    CTsDemux demux;
    demux.SetFrameCallback([](uint8_t* payload, uint32_t len, uint32_t, const QVMX_FrameHead_t& head) {
        if (head.dwPayloadLen != len || len > CTsDemux::kPesCapacity) __builtin_trap();
        uint8_t sum = 0;
        for (uint32_t i = 0; i < len; ++i) sum = static_cast<uint8_t>(sum + payload[i]);
        if (len > 0) payload[len - 1] = sum;
    });
    for (size_t at = 0; at < ts.size();) {
        const size_t n = std::min(step, ts.size() - at);
        demux.Input(ts.data() + at, static_cast<uint32_t>(n));
        at += n;
    }
    return 0;
}
