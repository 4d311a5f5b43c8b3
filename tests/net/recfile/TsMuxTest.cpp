// The MPEG-TS muxer's bytes: CRC, PIDs, the PAT, PMT, PCR and PES packets
// and when each is sent, the continuity counters, and the frame header
// carried in the PES extension.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "DecoderTestMedia.h"
#include "MediaReferee.h"
#include "ORV_Net_SDK.h"
#include "RecFileGen.h"
#include "StreamTestUtil.h"
#include "TsParse.h"
#include "recfile/CCrc32.h"
#include "recfile/CTsMuxManage.h"
#include "recfile/CTsPacketWriter.h"
#include "sdk/NetOpHandle.h"

using namespace streamtest;
using namespace tsparse;

namespace {

constexpr uint64_t kT0 = 1700000000000000ull;  // µs
constexpr uint64_t kFrameUs = 40000;

// One frame record over its own payload.
struct TestFrame {
    ORV_Decoder_Frame_t record{};
    std::vector<uint8_t> payload;
    TestFrame(uint8_t type, uint32_t len, uint64_t t, uint8_t seed = 1) : payload(Payload(len, seed)) {
        record.stFrameHead = Head(type, seed, len, t);
        record.pPayload = payload.empty() ? nullptr : payload.data();
    }
};

std::vector<uint8_t> Mux(CTsMuxManage& muxer, uint32_t key, uint32_t slot, TestFrame& f, bool tables = false) {
    std::vector<uint8_t> out;
    muxer.Mux(key, slot, &f.record, QVMX_FRAMEHEAD_SIZE + f.record.stFrameHead.dwPayloadLen, tables, &out);
    return out;
}

// The PIDs of a frame's packets, in order.
std::vector<uint16_t> PidsOf(const std::vector<uint8_t>& ts) {
    std::vector<uint16_t> pids;
    for (const auto& p : Packets(ts)) pids.push_back(p.pid);
    return pids;
}

}  // namespace

TEST(TsMuxTest, Crc32OfTheCheckString) {
    CCrc32 crc;
    const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc.Crc(text, sizeof(text)), 0x0376E6E7u);
    EXPECT_EQ(crc.Crc(text, 0), 0xFFFFFFFFu);
}

TEST(TsMuxTest, PidsOfAKeyAndOfEveryIssuedHandle) {
    struct Case {
        uint32_t key;
        uint16_t pmt, video, audio;
    };
    for (const Case& c : {Case{0, 16, 17, 18}, Case{1, 32, 33, 34}, Case{0x07000005, 96, 97, 98},
                          Case{510, 0x1FF0, 0x1FF1, 0x1FF2}, Case{511, 0, 1, 2}}) {
        CTsMuxManage muxer;
        TestFrame f(kI, 10, kT0);
        Mux(muxer, c.key, 0, f);
        TestFrame a(kAudio, 10, kT0);
        a.record.stFrameHead.byAudioCodec = ACODEC_AAC;
        const auto packets = Packets(Mux(muxer, c.key, 1, a));  // the tables with the audio stream lead it
        ASSERT_GE(packets.size(), 3u);
        const auto pat = Section(packets[0]);
        EXPECT_EQ((pat[10] & 0x1F) << 8 | pat[11], c.pmt) << c.key;
        const auto pmt = Section(packets[1]);
        EXPECT_EQ(packets[1].pid, c.pmt) << c.key;
        EXPECT_EQ((pmt[8] & 0x1F) << 8 | pmt[9], c.video) << "PCR PID of " << c.key;
        EXPECT_EQ((pmt[13] & 0x1F) << 8 | pmt[14], c.video) << c.key;
        EXPECT_EQ((pmt[18] & 0x1F) << 8 | pmt[19], c.audio) << c.key;
        EXPECT_EQ(packets[2].pid, c.audio) << c.key;
    }
    // Play handles are the keys: none of them gives a PID below 0x20.
    for (uint32_t kind : {uint32_t(NET_OP_REALPLAY), uint32_t(NET_OP_PLAYBACK), kNetHandleKindRecPlay}) {
        for (int i = 0; i < 1100; ++i) {
            const uint32_t h = NetNewOpHandle(kind);
            const uint16_t pmt = static_cast<uint16_t>((h + 1) * 16) & 0x1FFF;
            const uint16_t video = static_cast<uint16_t>(h * 16 + 17) & 0x1FFF;
            ASSERT_GE(pmt, 0x20) << std::hex << h;
            ASSERT_GE(video, 0x20) << std::hex << h;
            ASSERT_LE(video + 1, 0x1FFE) << std::hex << h;
        }
    }
}

// The first frame of a key carries the PAT and PMT (a reader can start with
// it), after that every tenth video frame; a PCR packet leads the 1st, 6th,
// 11th ... video frame.
TEST(TsMuxTest, WhenTablesAndPcrAreSent) {
    CTsMuxManage muxer;
    std::vector<std::vector<uint16_t>> pids;
    for (int n = 1; n <= 21; ++n) {
        TestFrame f(n == 1 ? kI : kP, 30, kT0 + n * kFrameUs);
        pids.push_back(PidsOf(Mux(muxer, 1, 0, f)));
    }
    const std::vector<uint16_t> pcrTablesPes = {33, 0, 32, 33}, tablesPes = {0, 32, 33}, pcrPes = {33, 33},
                                pes = {33};
    for (int n = 1; n <= 21; ++n) {
        const bool pcr = (n - 1) % 5 == 0, tables = n == 1 || n % 10 == 0;
        const auto& expected = pcr ? (tables ? pcrTablesPes : pcrPes) : (tables ? tablesPes : pes);
        EXPECT_EQ(pids[n - 1], expected) << "frame " << n;
    }
    // Asked for, the tables lead any frame.
    TestFrame f(kI, 30, kT0 + 30 * kFrameUs);
    EXPECT_EQ(PidsOf(Mux(muxer, 1, 0, f, true)), tablesPes);
}

TEST(TsMuxTest, AudioOnlyStreamsCarryTheTablesUntilVideoCame) {
    CTsMuxManage muxer;
    std::vector<size_t> withTables;
    for (int n = 1; n <= 30; ++n) {
        TestFrame a(kAudio, 20, kT0 + n * kFrameUs);
        const auto pids = PidsOf(Mux(muxer, 1, 1, a));
        if (pids.front() == 0) withTables.push_back(n);
        EXPECT_EQ(pids.back(), 34) << n;
        if (n == 25) {
            TestFrame v(kI, 20, kT0 + n * kFrameUs);
            Mux(muxer, 1, 0, v);
        }
    }
    EXPECT_EQ(withTables, (std::vector<size_t>{1, 10, 20})) << "the 30th follows a video frame";
}

// The PMT lists the video alone until the first audio frame; that frame
// brings the tables again, the PMT at version 1 with the audio stream as
// its codec has it: AAC as 0x0F, G.711 and PCM as private data (0x06,
// stream id 0xBD) with a registration descriptor naming the coding, any
// other codec as private data without one.
TEST(TsMuxTest, PatAndPmtBytes) {
    CCrc32 crc;
    auto withCrc = [&](std::vector<uint8_t> section) {
        const uint32_t c = crc.Crc(section.data(), section.size());
        for (int s = 24; s >= 0; s -= 8) section.push_back(static_cast<uint8_t>(c >> s));
        return section;
    };
    const auto pat = withCrc({0x00, 0xB0, 13, 0x00, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE0, 32});
    auto expectPsi = [](const Packet& p, const std::vector<uint8_t>& section, uint8_t counter) {
        EXPECT_EQ(p.raw[0], 0x47);
        EXPECT_EQ(p.raw[1], 0x40);
        EXPECT_EQ(p.raw[3], 0x10 | counter) << "payload only";
        EXPECT_EQ(p.raw[4], 0x00) << "pointer field";
        EXPECT_EQ(std::vector<uint8_t>(p.raw.begin() + 5, p.raw.begin() + 5 + section.size()), section);
        for (size_t b = 5 + section.size(); b < 188; ++b) ASSERT_EQ(p.raw[b], 0xFF) << b;
    };
    struct Case {
        uint8_t codec;
        uint8_t type;
        uint8_t streamId;
        const char* registration;  // null: none
    };
    const Case cases[] = {
        {ACODEC_AAC, 0x0F, 0xC0, nullptr},
        {ACODEC_G711A, 0x06, 0xBD, "ALAW"},
        {ACODEC_G711U, 0x06, 0xBD, "ULAW"},
        {ACODEC_PCM, 0x06, 0xBD, "LPCM"},
        {0x55, 0x06, 0xBD, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.codec));
        CTsMuxManage muxer;
        TestFrame f(kI, 10, kT0);
        const auto packets = Packets(Mux(muxer, 1, 0, f));
        ASSERT_EQ(packets.size(), 4u);
        expectPsi(packets[1], pat, 0);
        expectPsi(packets[2], withCrc({0x02, 0xB0, 18, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE0, 33, 0xF0, 0x00, 0x1B, 0xE0,
                                       33, 0xF0, 0x00}),
                  0);

        TestFrame a(kAudio, 10, kT0 + kFrameUs);
        a.record.stFrameHead.byAudioCodec = c.codec;
        const auto withAudio = Packets(Mux(muxer, 1, 1, a));
        ASSERT_EQ(withAudio.size(), 3u);
        std::vector<uint8_t> pmt = {0x02, 0xB0, 0, 0x00, 0x01, 0xC3, 0x00, 0x00, 0xE0, 33, 0xF0, 0x00,
                                    0x1B, 0xE0, 33, 0xF0, 0x00, c.type, 0xE0, 34, 0xF0, 0x00};
        if (c.registration != nullptr) {
            pmt.back() = 6;
            pmt.insert(pmt.end(), {0x05, 4});
            pmt.insert(pmt.end(), c.registration, c.registration + 4);
        }
        pmt[2] = static_cast<uint8_t>(pmt.size() + 4 - 3);
        expectPsi(withAudio[0], pat, 1);
        expectPsi(withAudio[1], withCrc(pmt), 1);
        EXPECT_EQ(withAudio[2].pid, 34);
        const auto& pes = withAudio[2].payload;
        ASSERT_GE(pes.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(pes.begin(), pes.begin() + 4), (std::vector<uint8_t>{0, 0, 1, c.streamId}));

        // The audio stream, once declared, stays as it is.
        TestFrame b(kAudio, 10, kT0 + 2 * kFrameUs);
        b.record.stFrameHead.byAudioCodec = c.codec == ACODEC_AAC ? ACODEC_G711A : ACODEC_AAC;
        EXPECT_EQ(PidsOf(Mux(muxer, 1, 1, b)), std::vector<uint16_t>{34});
        TestFrame g(kP, 10, kT0 + 3 * kFrameUs);
        const auto again = Packets(Mux(muxer, 1, 0, g, true));
        ASSERT_EQ(again.size(), 3u);
        expectPsi(again[0], pat, 2);
        expectPsi(again[1], withCrc(pmt), 2);
    }
}

// Five seconds of H.264 with G.711 A-law, muxed as a recording does (the
// tables ahead of the first key frame): players read the video and take
// the audio for the data stream it is, without an error.
TEST(TsMuxTest, G711RecordingThatPlayersRead) {
    CTempDir dir;
    recfilegen::Options o;
    o.seconds = 5;
    recfilegen::Generated g;
    ASSERT_TRUE(recfilegen::Generate(dir.Path("src.dat"), o, &g, true));
    const auto bytes = ReadFileBytes(dir.Path("src.dat"));
    CTsMuxManage muxer;
    std::vector<uint8_t> ts;
    for (const auto& f : g.frames) {
        ORV_Decoder_Frame_t record{};
        std::memcpy(&record.stFrameHead, &bytes[f.qwOffset], QVMX_FRAMEHEAD_SIZE);
        record.pPayload = const_cast<uint8_t*>(f.payload.data());
        ASSERT_TRUE(muxer.Mux(1, f.byType == QVMX_FRAME_AUDIO ? 1 : 0, &record, QVMX_FRAMEHEAD_SIZE + f.dwPayloadLen,
                              ts.empty(), &ts));
    }
    const std::string path = dir.Path("x.ts");
    WriteFileBytes(path, ts);
    EXPECT_EQ(referee::DecodeErrors(path), "");
    const auto streams = referee::Streams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].codecName, "h264");
    EXPECT_EQ(streams[1].codecType, "data");
    EXPECT_EQ(streams[1].fields.at("codec_tag_string"), "ALAW");
    EXPECT_EQ(referee::DecodedPictures(path), 125);
}

// PCR packet: counter of the last packet on the PID, base 2 x clock; PES
// header: PTS and DTS at clock + 16,800 and + 15,000 (45 kHz, sent at
// 90 kHz), then the 44-byte frame header in the extension.
TEST(TsMuxTest, PcrAndPesHeaderBytes) {
    CTsMuxManage muxer;
    TestFrame first(kI, 100, kT0);
    const auto p1 = Packets(Mux(muxer, 1, 0, first));
    ASSERT_EQ(p1.size(), 4u);
    const std::vector<uint8_t> pcr0 = {0x47, 0x40, 33, 0x2F, 183, 0x10, 0, 0, 0, 0, 0x7E, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(p1[0].raw.begin(), p1[0].raw.begin() + 12), pcr0);
    for (size_t b = 12; b < 188; ++b) ASSERT_EQ(p1[0].raw[b], 0xFF);

    // 100 payload bytes: one packet, an adaptation field of 19 bytes.
    const auto& pes = p1[3].raw;
    EXPECT_EQ(pes[1], 0x40);
    EXPECT_EQ(pes[3], 0x30);
    EXPECT_EQ(pes[4], 18);
    EXPECT_EQ(pes[5], 0x00);
    for (int b = 6; b < 4 + 19; ++b) ASSERT_EQ(pes[b], 0xFF) << b;
    const std::vector<uint8_t> header(pes.begin() + 23, pes.begin() + 23 + 65);
    const std::vector<uint8_t> start = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x84, 0xC1, 56};
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.begin() + 9), start);
    EXPECT_EQ(DecodeTimeStamp(&header[9]), 2u * 16800) << "PTS";
    EXPECT_EQ(header[9] >> 4, 0x3);
    EXPECT_EQ(DecodeTimeStamp(&header[14]), 2u * 15000) << "DTS";
    EXPECT_EQ(header[14] >> 4, 0x1);
    EXPECT_EQ(header[19], 0x01);
    EXPECT_EQ(header[20], 0x80 | 44);
    const auto priv = CTsMuxChannel::PrivateHeader(first.record.stFrameHead);
    EXPECT_EQ(std::vector<uint8_t>(header.begin() + 21, header.end()), std::vector<uint8_t>(priv.begin(), priv.end()));
    EXPECT_EQ(std::vector<uint8_t>(pes.begin() + 88, pes.end()), first.payload);

    // Six frames later the clock has moved 5 x 40 ms: 5 x 1800 ticks.
    for (int n = 1; n <= 5; ++n) {
        TestFrame f(kP, 100, kT0 + n * kFrameUs);
        const auto p = Packets(Mux(muxer, 1, 0, f));
        if (n < 5) continue;
        ASSERT_EQ(p[0].pid, 33);
        EXPECT_EQ(p[0].raw[3], 0x20 | 4) << "the counter of the PES packet before";
        const uint64_t base = uint64_t(p[0].raw[6]) << 25 | uint64_t(p[0].raw[7]) << 17 | uint64_t(p[0].raw[8]) << 9 |
                              uint64_t(p[0].raw[9]) << 1 | (p[0].raw[10] >> 7);
        EXPECT_EQ(base, 2u * 5 * 1800);
        EXPECT_EQ(DecodeTimeStamp(&p[1].raw[4 + 19 + 9]) - DecodeTimeStamp(&p[1].raw[4 + 19 + 14]), 3600u);
    }
}

TEST(TsMuxTest, PrivateHeaderIsTheFrameHeaderInBigEndianWords) {
    QVMX_FrameHead_t h = Head(kI, 9, 0x01020304, 0x1122334455667788ull);
    h.dwReserved12 = 0xA1B2C3D4;
    h.dwCoverAlarm = 0x0A0B0C0D;
    h.wHeight = 0x0120;
    h.wWidth = 0x0160;
    h.dwMotionMask = 0xCAFEF00D;
    h.byAudioAttr = 0x61;
    const auto p = CTsMuxChannel::PrivateHeader(h);
    const auto* raw = reinterpret_cast<const uint8_t*>(&h);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 12), std::vector<uint8_t>(raw, raw + 12));
    const std::vector<uint8_t> words = {0xA1, 0xB2, 0xC3, 0xD4, 0x01, 0x02, 0x03, 0x04, 0x0A, 0x0B,
                                        0x0C, 0x0D, 0x01, 0x60, 0x01, 0x20, 0xCA, 0xFE, 0xF0, 0x0D};
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 12, p.begin() + 32), words);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 32, p.begin() + 40),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 40, p.end()), std::vector<uint8_t>(raw + 40, raw + 44));
}

// How a payload is cut: 119 bytes fill one packet after the 65-byte header,
// 120 need a second packet that carries 1 byte behind 182 bytes of
// adaptation field; long payloads run on in full packets.
TEST(TsMuxTest, PesPacketCuts) {
    struct Case {
        uint32_t len;
        std::vector<int> payloadPerPacket;
        std::vector<int> adaptationLength;  // -1: none
    };
    const Case cases[] = {
        {119, {119}, {-1}},
        {120, {119, 1}, {-1, 182}},
        {118, {118}, {0}},
        {119 + 184, {119, 184}, {-1, -1}},
        {119 + 184 + 183, {119, 184, 183}, {-1, -1, 0}},
    };
    for (const auto& c : cases) {
        CTsMuxManage muxer;
        TestFrame warm(kAudio, 5, kT0);  // the key's first frame, with its tables
        Mux(muxer, 1, 1, warm);
        TestFrame f(kAudio, c.len, kT0 + kFrameUs, 7);
        const auto packets = Packets(Mux(muxer, 1, 1, f));
        ASSERT_EQ(packets.size(), c.payloadPerPacket.size()) << c.len;
        std::vector<uint8_t> carried;
        for (size_t i = 0; i < packets.size(); ++i) {
            const auto& p = packets[i];
            EXPECT_EQ(p.unitStart, i == 0) << c.len;
            EXPECT_EQ(p.counter, (i + 1) % 16) << c.len;
            EXPECT_EQ(p.adaptationLength, c.adaptationLength[i]) << c.len << " packet " << i;
            const size_t skip = i == 0 ? 65 : 0;
            EXPECT_EQ(static_cast<int>(p.payload.size() - skip), c.payloadPerPacket[i]) << c.len << " packet " << i;
            carried.insert(carried.end(), p.payload.begin() + skip, p.payload.end());
        }
        EXPECT_EQ(carried, f.payload) << c.len;
    }
}

TEST(TsMuxTest, PesHeaderForms) {
    const uint8_t priv[44] = {};
    struct Case {
        uint32_t pts;
        size_t privLen;
        size_t length;
        uint8_t flags;
    };
    for (const Case& c : {Case{5, 44, 65, 0xC1}, Case{0, 44, 55, 0x01}, Case{5, 129, 19, 0xC0}, Case{0, 129, 9, 0x00},
                          Case{5, 0, 19, 0xC0}}) {
        std::vector<uint8_t> big(c.privLen);
        const auto h =
            CTsPacketWriter::PesHeader(0xC0, c.pts, 3, c.privLen == 44 ? priv : big.data(), c.privLen);
        EXPECT_EQ(h.size(), c.length) << c.pts << "/" << c.privLen;
        EXPECT_EQ(h[7], c.flags) << c.pts << "/" << c.privLen;
        EXPECT_EQ(h[8], c.length - 9) << c.pts << "/" << c.privLen;
    }
}

// Over many frames of both kinds every PID's counter runs on without a gap
// (a PCR packet repeats the counter of the packet before it), and every
// section's CRC holds.
TEST(TsMuxTest, CountersRunOnAndSectionsCheck) {
    CTsMuxManage muxer;
    std::vector<uint8_t> all;
    for (int n = 0; n < 120; ++n) {
        TestFrame v(n % 50 == 0 ? kI : kP, static_cast<uint32_t>(50 + (n * 997) % 3000), kT0 + n * kFrameUs, n);
        auto ts = Mux(muxer, 1, 0, v);
        all.insert(all.end(), ts.begin(), ts.end());
        TestFrame a(kAudio, 320, kT0 + n * kFrameUs + 1000, n);
        ts = Mux(muxer, 1, 1, a);
        all.insert(all.end(), ts.begin(), ts.end());
    }
    const auto report = Check(all);
    EXPECT_EQ(report.counterGaps, 0u);
    EXPECT_EQ(report.badSections, 0u);
    EXPECT_GE(report.sections, 2u * 13);
}

TEST(TsMuxTest, RefusalsAndForget) {
    CTsMuxManage muxer;
    TestFrame f(kI, 10, kT0);
    std::vector<uint8_t> out;
    EXPECT_FALSE(muxer.Mux(1, 3, &f.record, 54, false, &out));
    EXPECT_FALSE(muxer.Mux(1, 2, &f.record, 54, false, &out)) << "the private slot has no PID";
    EXPECT_FALSE(muxer.Mux(1, 0, &f.record, 0, false, &out));
    EXPECT_FALSE(muxer.Mux(1, 0, nullptr, 54, false, &out));
    TestFrame empty(kP, 0, kT0);
    EXPECT_FALSE(muxer.Mux(1, 0, &empty.record, 44, false, &out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(muxer.ChannelCount(), 0u) << "nothing was made for refused frames";

    EXPECT_TRUE(muxer.Mux(1, 0, &f.record, 54, false, &out));
    EXPECT_TRUE(muxer.Mux(2, 0, &f.record, 54, false, &out));
    EXPECT_EQ(muxer.ChannelCount(), 2u);
    muxer.Forget(1);
    EXPECT_EQ(muxer.ChannelCount(), 1u);
    // A key seen again starts over: tables first, counters from 0.
    out.clear();
    muxer.Mux(1, 0, &f.record, 54, false, &out);
    EXPECT_EQ(PidsOf(out), (std::vector<uint16_t>{33, 0, 32, 33}));
    EXPECT_EQ(Packets(out)[3].counter, 0);
    muxer.Release();
    EXPECT_EQ(muxer.ChannelCount(), 0u);
}
