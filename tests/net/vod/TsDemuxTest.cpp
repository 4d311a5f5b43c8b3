// The MPEG-TS demuxer: transport streams of this system's muxer come back
// as the frames that went in, however the bytes are cut; foreign streams
// get headers made from their time stamps and stream types; damaged
// tables, counters and lengths are passed over without reading beyond
// what arrived.
#include <gtest/gtest.h>

#include <functional>

#include "TsBuild.h"
#include "vod/CTsDemux.h"

using namespace vodtest;

namespace {

constexpr uint8_t kVideoId = 0xE0;
constexpr uint8_t kAudioId = 0xC0;

struct Got {
    QVMX_FrameHead_t head;
    std::vector<uint8_t> payload;
    uint32_t pid;
};

class TsDemuxTest : public ::testing::Test {
protected:
    TsDemuxTest() {
        m_demux.SetFrameCallback([this](uint8_t* p, uint32_t len, uint32_t pid, const QVMX_FrameHead_t& head) {
            m_got.push_back({head, std::vector<uint8_t>(p, p + len), pid});
        });
    }
    void Feed(const std::vector<uint8_t>& ts, size_t step) {
        for (size_t at = 0; at < ts.size(); at += step)
            m_demux.Input(ts.data() + at, static_cast<uint32_t>(std::min(step, ts.size() - at)));
    }
    // Tables for PMT PID 0x100, video 0x101 (H.264), audio 0x102 (AAC).
    static std::vector<uint8_t> Tables() {
        std::vector<uint8_t> ts = Packet(0, 0, true, PsiPayload(PatSection(0x100)));
        Add(ts, Packet(0x100, 0, true, PsiPayload(PmtSection(0x101, {{0x1B, 0x101}, {0x0F, 0x102}}))));
        return ts;
    }

    CTsDemux m_demux;
    std::vector<Got> m_got;
};

// Every header byte and payload comes back for streams cut into blocks of
// any size, starting in the middle of a packet; the last frame of each
// stream waits for the next one (a sentinel pair here).
// The audio is AAC in one stream, G.711 in the other (which the muxer
// declares as private data, and only once its first frame has come).
TEST_F(TsDemuxTest, OwnStreamsComeBackAsTheFramesMuxed) {
  for (const uint32_t seed : {7u, 8u}) {
    SCOPED_TRACE(seed);
    auto frames = MakeFrames(60, seed);
    const size_t compared = frames.size();
    auto sentinels = MakeFrames(2, seed + 2, 10);
    frames.insert(frames.end(), sentinels.begin(), sentinels.end());
    const std::vector<uint8_t> ts = MuxFrames(0x08000123, frames);
    std::vector<uint8_t> cutIn(ts.end() - 97, ts.end());  // a packet's tail in front
    cutIn.insert(cutIn.end(), ts.begin(), ts.end());
    const struct {
        const char* name;
        const std::vector<uint8_t>* bytes;
        size_t step;
    } feeds[] = {{"one block", &ts, ts.size()},   {"100-byte blocks", &ts, 100}, {"datagrams", &ts, 7 * 188},
                 {"single bytes", &ts, 1},        {"odd blocks", &ts, 1001},     {"starts mid-packet", &cutIn, 4096}};
    for (const auto& feed : feeds) {
        SCOPED_TRACE(feed.name);
        m_demux.Reset();
        m_got.clear();
        Feed(*feed.bytes, feed.step);
        // Each stream in its own order: a frame leaves when its stream's
        // next one begins.
        for (const bool audio : {false, true}) {
            std::vector<const Frame*> sent;
            for (size_t i = 0; i < compared; ++i)
                if ((frames[i].head.byFrameType == QVMX_FRAME_AUDIO) == audio) sent.push_back(&frames[i]);
            std::vector<const Got*> got;
            for (const auto& g : m_got)
                if ((g.head.byFrameType == QVMX_FRAME_AUDIO) == audio) got.push_back(&g);
            ASSERT_GE(got.size(), sent.size()) << (audio ? "audio" : "video");
            for (size_t i = 0; i < sent.size(); ++i) {
                ASSERT_EQ(HeadBytes(got[i]->head), HeadBytes(sent[i]->head)) << "frame " << i;
                ASSERT_EQ(got[i]->payload, sent[i]->payload) << "frame " << i;
            }
        }
    }
    EXPECT_EQ(m_demux.Pmt().wVideoPid, 0x123 * 16 + 17);
    EXPECT_EQ(m_demux.Pmt().wAudioPid, 0x123 * 16 + 18);
    EXPECT_EQ(m_demux.Pmt().byAudioType, seed % 2 == 0 ? 0x06 : 0x0F);
  }
}

// A PAT whose CRC fails is passed over for the next good one; the PMT's
// H.264 and AAC entries are followed (video in the first slot), another
// stream type is not.
TEST_F(TsDemuxTest, TablesChooseTheStreams) {
    std::vector<uint8_t> ts = Packet(0, 0, true, PsiPayload(PatSection(0x200, true)));
    Add(ts, Packet(0, 1, true, PsiPayload(PatSection(0x100))));
    Add(ts, Packet(0x200, 0, true, PsiPayload(PmtSection(17, {{0x1B, 99}, {0x0F, 99}}))));
    Add(ts, Packet(0x100, 0, true, PsiPayload(PmtSection(17, {{0x06, 16}, {0x1B, 17}, {0x0F, 18}}))));
    uint8_t cv = 0, ca = 0, co = 0;
    Add(ts, PesPackets(17, &cv, Pes(kVideoId, 900000, std::vector<uint8_t>(500, 0x11))));
    Add(ts, PesPackets(18, &ca, Pes(kAudioId, 1800000, std::vector<uint8_t>(50, 0x22))));
    Add(ts, PesPackets(16, &co, Pes(0xBD, 1800000, std::vector<uint8_t>(50, 0x33))));
    Add(ts, PesPackets(17, &cv, Pes(kVideoId, 1803600, {1})));
    Add(ts, PesPackets(18, &ca, Pes(kAudioId, 1803600, {2})));
    Add(ts, PesPackets(16, &co, Pes(0xBD, 1803600, {3})));
    Feed(ts, ts.size());
    EXPECT_EQ(m_demux.Pat().wPmtPid, 0x100);
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[0].pid, 17u);
    EXPECT_EQ(m_got[0].head.byFrameType, QVMX_FRAME_P);
    EXPECT_EQ(m_got[0].head.qwTimeStamp, 10000000u) << "PTS 900,000 at 90 kHz";
    EXPECT_EQ(m_got[0].payload, std::vector<uint8_t>(500, 0x11));
    EXPECT_EQ(m_got[1].pid, 18u);
    EXPECT_EQ(m_got[1].head.byFrameType, QVMX_FRAME_AUDIO);
    EXPECT_EQ(m_got[1].head.byAudioCodec, ACODEC_AAC);
    EXPECT_EQ(m_got[1].head.qwTimeStamp, 20000000u);
    EXPECT_EQ(m_got[1].head.dwPayloadLen, 50u);
}

// Private data is audio when a registration descriptor names it as this
// library's G.711 or PCM, whatever descriptors stand before it; other
// private data is not followed, AAC always is.
TEST_F(TsDemuxTest, PrivateDataIsAudioWhenRegisteredAsThisLibrarys) {
    std::vector<uint8_t> language = {0x0A, 4, 'e', 'n', 'g', 0};
    auto both = language;
    const auto alaw = Registration("ALAW");
    both.insert(both.end(), alaw.begin(), alaw.end());
    const struct {
        const char* name;
        EsEntry audio;
        bool followed;
    } cases[] = {
        {"AAC", {0x0F, 0x102}, true},
        {"A-law", {0x06, 0x102, Registration("ALAW")}, true},
        {"mu-law", {0x06, 0x102, Registration("ULAW")}, true},
        {"PCM", {0x06, 0x102, Registration("LPCM")}, true},
        {"after another descriptor", {0x06, 0x102, both}, true},
        {"private data", {0x06, 0x102}, false},
        {"another registration", {0x06, 0x102, Registration("KLVA")}, false},
        {"a language alone", {0x06, 0x102, language}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_demux.Reset();
        m_got.clear();
        std::vector<uint8_t> ts = Packet(0, 0, true, PsiPayload(PatSection(0x100)));
        Add(ts, Packet(0x100, 0, true, PsiPayload(PmtSection(0x101, {{0x1B, 0x101}, c.audio}))));
        uint8_t counter = 0;
        Add(ts, PesPackets(0x102, &counter, Pes(0xBD, 90000, std::vector<uint8_t>(50, 0x22))));
        Add(ts, PesPackets(0x102, &counter, Pes(0xBD, 93600, {1})));
        Add(ts, Packet(0x1FFF, 0, false, {}));
        Feed(ts, ts.size());
        ASSERT_TRUE(m_demux.IsPmtFound());
        EXPECT_EQ(m_demux.Pmt().wAudioPid, c.followed ? 0x102 : 0);
        EXPECT_EQ(m_got.size(), c.followed ? 1u : 0u);
    }
}

// A sender that moves to another program is followed there: a PAT of a
// new version naming another PMT, a PMT of a new version, or a PMT that
// names other streams under the same version. Frames of the old streams
// stop, those of the new ones come; a stream that stays keeps the frame
// under way.
TEST_F(TsDemuxTest, FollowsTheSenderToAnotherProgram) {
    auto start = [] {
        std::vector<uint8_t> ts = Packet(0, 0, true, PsiPayload(PatSection(0x100)));
        Add(ts, Packet(0x100, 0, true, PsiPayload(PmtSection(0x101, {{0x1B, 0x101}, {0x0F, 0x102}}))));
        return ts;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> tables;  // the switch
        uint16_t video, audio;        // the new program's PIDs
    } cases[] = {
        {"another PMT",
         [] {
             std::vector<uint8_t> t = Packet(0, 1, true, PsiPayload(PatSection(0x200, false, 1, 2)));
             Add(t, Packet(0x200, 0, true, PsiPayload(PmtSection(0x201, {{0x1B, 0x201}, {0x0F, 0x202}}, 0, 2))));
             return t;
         }(),
         0x201, 0x202},
        {"a new PMT version", Packet(0x100, 1, true, PsiPayload(PmtSection(0x301, {{0x1B, 0x301}, {0x0F, 0x302}}, 1))),
         0x301, 0x302},
        {"other PIDs, same version", Packet(0x100, 1, true, PsiPayload(PmtSection(0x401, {{0x1B, 0x401}, {0x0F, 0x402}}))),
         0x401, 0x402},
        {"audio added, the video stays", Packet(0x100, 1, true, PsiPayload(PmtSection(0x101, {{0x1B, 0x101}, {0x0F, 0x502}}, 1))),
         0x101, 0x502},
    };
    for (const auto& c : cases) {
        for (const size_t step : {size_t{188}, size_t{1000}}) {
            SCOPED_TRACE(testing::Message() << c.name << ", blocks of " << step);
            m_demux.Reset();
            m_got.clear();
            std::vector<uint8_t> ts = start();
            uint8_t cv = 0, ca = 0, nv = 0, na = 0;
            Add(ts, PesPackets(0x101, &cv, Pes(kVideoId, 90000, {0xA1})));
            Add(ts, PesPackets(0x102, &ca, Pes(kAudioId, 90000, {0xB1})));
            Add(ts, PesPackets(0x101, &cv, Pes(kVideoId, 93600, {0xA2})));  // under way at the switch
            Add(ts, c.tables);
            uint8_t* videoCounter = c.video == 0x101 ? &cv : &nv;
            Add(ts, PesPackets(c.video, videoCounter, Pes(kVideoId, 97200, {0xC1})));
            Add(ts, PesPackets(c.audio, &na, Pes(kAudioId, 97200, {0xD1})));
            Add(ts, PesPackets(c.video, videoCounter, Pes(kVideoId, 100800, {0xC2})));
            Add(ts, PesPackets(c.audio, &na, Pes(kAudioId, 100800, {0xD2})));
            Add(ts, Packet(0x1FFF, 0, false, {}));
            Feed(ts, step);
            std::vector<uint8_t> seen;
            for (const auto& g : m_got) seen.push_back(g.payload.at(0));
            const std::vector<uint8_t> expected =
                c.video == 0x101 ? std::vector<uint8_t>{0xA1, 0xA2, 0xC1, 0xD1} : std::vector<uint8_t>{0xA1, 0xC1, 0xD1};
            EXPECT_EQ(seen, expected);
            EXPECT_EQ(m_demux.Pmt().wVideoPid, c.video);
            EXPECT_EQ(m_demux.Pmt().wAudioPid, c.audio);
        }
    }
}

// Damage inside a stream: a counter gap drops the PES it hits, an
// adaptation-only packet changes nothing, a PES beyond 512 KiB is dropped,
// a PES without a time stamp takes the last one handed on, a PES whose header claims
// more than it holds gives nothing; the next unit start always begins
// afresh.
TEST_F(TsDemuxTest, DamageInsideAStreamDropsOnlyWhatItHits) {
    std::vector<uint8_t> ts = Tables();
    uint8_t c = 0;
    Add(ts, PesPackets(0x101, &c, Pes(kVideoId, 90000, std::vector<uint8_t>(400, 0xA1))));  // whole
    auto gap = PesPackets(0x101, &c, Pes(kVideoId, 180000, std::vector<uint8_t>(600, 0xA2)));
    gap[188 + 3] = static_cast<uint8_t>((gap[188 + 3] & 0xF0) | ((gap[188 + 3] + 5) & 0x0F));
    Add(ts, gap);
    auto adapted = PesPackets(0x101, &c, Pes(kVideoId, 270000, std::vector<uint8_t>(400, 0xA3)));
    const auto adaptation = AdaptationOnly(0x101, 9);
    adapted.insert(adapted.begin() + 188, adaptation.begin(), adaptation.end());
    Add(ts, adapted);
    Add(ts, PesPackets(0x101, &c, Pes(kVideoId, 360000, std::vector<uint8_t>(CTsDemux::kPesCapacity, 0xA4))));
    Add(ts, PesPackets(0x101, &c, Pes(kVideoId, std::nullopt, std::vector<uint8_t>(10, 0xA5))));
    auto lying = Pes(kVideoId, 450000, std::vector<uint8_t>(4, 0xA6));
    lying[8] = 200;  // header data length beyond the PES
    Add(ts, PesPackets(0x101, &c, lying));
    Add(ts, PesPackets(0x101, &c, Pes(kVideoId, 540000, std::vector<uint8_t>(3, 0xA7))));
    Add(ts, PesPackets(0x101, &c, Pes(kVideoId, 630000, {0})));  // closes the one before
    Add(ts, Packet(0x1FFF, 0, false, {}));  // and is seen once the next packet has begun
    Feed(ts, 188);
    std::vector<std::pair<uint8_t, uint64_t>> seen;
    for (const auto& g : m_got) seen.emplace_back(g.payload.at(0), g.head.qwTimeStamp);
    const std::vector<std::pair<uint8_t, uint64_t>> expected = {
        {0xA1, 1000000}, {0xA3, 3000000}, {0xA5, 3000000}, {0xA7, 6000000}};
    EXPECT_EQ(seen, expected);
}

// Lengths that reach beyond their packet: a section longer than its
// payload, program and ES descriptor loops past the section's end, a
// private header cut short. None is read past the data (the sanitizer
// watches); tables that do not fit are refused.
TEST_F(TsDemuxTest, LengthsBeyondTheDataAreRefused) {
    auto longPat = PatSection(0x100);
    longPat[2] = 0xFF;  // section_length 255 in a 184-byte payload
    auto pmtInfo = PmtSection(0x101, {{0x1B, 0x101}});
    pmtInfo[10] = 0xF3;  // program_info_length 0x3FF
    pmtInfo[11] = 0xFF;
    pmtInfo = WithCrc(std::vector<uint8_t>(pmtInfo.begin(), pmtInfo.end() - 4));
    auto pmtEs = PmtSection(0x101, {{0x0F, 0x102}, {0x1B, 0x101}});
    pmtEs[15] = 0xF0;  // the first ES_info_length 0x0FF
    pmtEs[16] = 0xFF;
    pmtEs = WithCrc(std::vector<uint8_t>(pmtEs.begin(), pmtEs.end() - 4));
    const struct {
        const char* name;
        std::vector<uint8_t> pat;
        std::vector<uint8_t> pmt;
        bool patFound;
        bool pmtFound;
    } cases[] = {
        {"section beyond payload", longPat, PmtSection(0x101, {{0x1B, 0x101}}), false, false},
        {"program descriptors beyond section", PatSection(0x100), pmtInfo, true, false},
        {"ES descriptors beyond section", PatSection(0x100), pmtEs, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_demux.Reset();
        std::vector<uint8_t> ts = Packet(0, 0, true, PsiPayload(c.pat));
        Add(ts, Packet(0x100, 0, true, PsiPayload(c.pmt)));
        Add(ts, Packet(0x1FFF, 0, false, {}));
        Feed(ts, ts.size());
        EXPECT_EQ(m_demux.IsPatFound(), c.patFound);
        EXPECT_EQ(m_demux.IsPmtFound(), c.pmtFound);
        if (c.pmtFound) {
            EXPECT_EQ(m_demux.Pmt().wVideoPid, 0) << "the entries stop where their lengths do not fit";
        }
    }

    // A PES whose extension announces this system's header but ends first.
    m_demux.Reset();
    m_got.clear();
    std::vector<uint8_t> ts = Tables();
    std::vector<uint8_t> cut = {0x00, 0x00, 0x01, kVideoId, 0x00, 0x00, 0x84, 0x01, 20, 0x01, 0x80 | 44};
    cut.insert(cut.end(), 18, 0x55);
    uint8_t c = 0;
    Add(ts, PesPackets(0x101, &c, cut));
    Add(ts, PesPackets(0x101, &c, Pes(kVideoId, 90000, {1})));
    Add(ts, Packet(0x1FFF, 0, false, {}));
    Feed(ts, ts.size());
    ASSERT_EQ(m_got.size(), 1u) << "the short PES holds its header's 20 bytes and nothing else";
    EXPECT_EQ(m_got[0].head.dwPayloadLen, 0u);
    EXPECT_EQ(m_got[0].head.byFrameType, QVMX_FRAME_P) << "made from the stream type, not from the cut copy";
}

}  // namespace
