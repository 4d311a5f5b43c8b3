// Indexing and reading recording files: where the first frame is, which
// frames and key frames the walk finds through foreign bytes and damage,
// the times, and how single frames read.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DecoderTestMedia.h"
#include "RecFileGen.h"
#include "recfile/CRecFileReader.h"
#include "recfile/CTsMuxManage.h"

namespace {

class RecFileReaderTest : public ::testing::Test {
protected:
    std::string Make(const recfilegen::Options& o, recfilegen::Generated* g) {
        const std::string path = m_dir.Path("r" + std::to_string(m_count++) + ".dat");
        EXPECT_TRUE(recfilegen::Generate(path, o, g));
        return path;
    }
    static recfilegen::Options Filler() {
        recfilegen::Options o;
        o.fillerBytes = 700;
        o.seconds = 6;
        return o;
    }
    CTempDir m_dir;
    int m_count = 0;
};

struct Expected {
    uint64_t first = 0;
    uint32_t frames = 0;
    std::vector<uint64_t> keys;
    uint64_t start = 0;  // of the first intact key frame, else of the first intact frame
};

// Frames with a broken header or one too large to play do not count.
Expected ExpectedOf(const recfilegen::Generated& g) {
    Expected e;
    e.first = g.frames.front().qwOffset;
    std::optional<uint64_t> firstTime, firstKeyTime;
    for (const auto& f : g.frames) {
        if (f.bDamaged || f.dwPayloadLen > CRecFileReader::kMaxPayload) continue;
        ++e.frames;
        if (!firstTime) firstTime = f.qwTimeStamp;
        if (f.byType != QVMX_FRAME_I) continue;
        e.keys.push_back(f.qwOffset);
        if (!firstKeyTime) firstKeyTime = f.qwTimeStamp;
    }
    e.start = firstKeyTime.value_or(firstTime.value_or(0));
    return e;
}

// The recording as NET_SAVE_TS writes it: every frame muxed with the
// frame header in its PES (in big-endian words, so that its start code and
// type stand in the file as they would in a recording).
std::vector<uint8_t> AsTransportStream(const std::string& recording, const recfilegen::Generated& g) {
    const auto bytes = ReadFileBytes(recording);
    CTsMuxManage muxer;
    std::vector<uint8_t> ts;
    for (const auto& f : g.frames) {
        ORV_Decoder_Frame_t record{};
        std::memcpy(&record.stFrameHead, &bytes[f.qwOffset], QVMX_FRAMEHEAD_SIZE);
        std::vector<uint8_t> payload(bytes.begin() + static_cast<std::ptrdiff_t>(f.qwOffset + QVMX_FRAMEHEAD_SIZE),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(f.qwOffset + QVMX_FRAMEHEAD_SIZE +
                                                                                 f.dwPayloadLen));
        record.pPayload = payload.data();
        muxer.Mux(1, f.byType == QVMX_FRAME_AUDIO ? 1 : 0, &record, QVMX_FRAMEHEAD_SIZE + f.dwPayloadLen,
                  f.byType == QVMX_FRAME_I, &ts);
    }
    return ts;
}

}  // namespace

// Foreign bytes in front, a damaged header or an impossible length in the
// middle and a download's end marker behind: the walk finds every intact
// frame and each key frame, to the end of the file. Key frames too large
// to play are damage too: a file whose key frames all are is timed from
// its first intact frame.
TEST_F(RecFileReaderTest, IndexWalksThroughForeignBytesAndDamage) {
    struct Case {
        const char* name;
        size_t prefix;
        bool damaged;
        bool marker;
        std::optional<uint32_t> badLength;
        std::optional<uint32_t> keyBytes = {};
        bool audio = true;
    };
    const Case cases[] = {
        {"plain", 0, false, false, {}},
        {"prefix", 100, false, false, {}},
        {"damaged", 0, true, false, {}},
        {"all three", 333, true, true, {}},
        {"one byte more than a frame may hold", 0, false, false, CRecFileReader::kMaxPayload + 1},
        {"a length near 4 GiB", 0, false, false, 0xFFFFFFF0u},
        {"a length past the file's end", 100, false, true, 3000000},
        {"key frames as large as a frame may be", 0, false, false, {}, CRecFileReader::kMaxPayload, false},
        {"key frames too large", 0, false, false, {}, CRecFileReader::kMaxPayload + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = Filler();
        o.foreignPrefix = c.prefix;
        o.bDamagedMiddle = c.damaged;
        o.bEndMarker = c.marker;
        o.badLength = c.badLength;
        o.keyFillerBytes = c.keyBytes;
        o.bAudio = c.audio;
        if (c.keyBytes) o.seconds = 4.2;  // three key frames
        recfilegen::Generated g;
        CRecFileReader reader;
        ASSERT_TRUE(reader.Open(Make(o, &g)));
        RecFileIndex index;
        ASSERT_TRUE(reader.Index(&index));
        const Expected e = ExpectedOf(g);
        EXPECT_EQ(index.qwFirstFrame, e.first);
        EXPECT_EQ(index.dwFrameCount, e.frames);
        EXPECT_EQ(index.keyFrames, e.keys);
        EXPECT_EQ(index.qwStartTime, e.start);
        if (c.keyBytes) {
            EXPECT_EQ(index.keyFrames.size(), *c.keyBytes > CRecFileReader::kMaxPayload ? 0u : 3u);
        }
        EXPECT_EQ(index.qwEndTime, g.qwLastUs);
        EXPECT_EQ(reader.Length(), g.qwFileSize);
    }
}

TEST_F(RecFileReaderTest, FilesThatHoldNoRecording) {
    CLogCapture log;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    std::vector<uint8_t> header = recfilegen::FrameHeader(QVMX_FRAME_I, 1, 10, 5, recfilegen::Options{});
    std::vector<uint8_t> late(CRecFileReader::kSearchSize + 10, 0x41);
    late.insert(late.end(), header.begin(), header.end());
    late.resize(late.size() + 10, 0x42);
    // A header alone, one with an empty payload, and a frame cut short:
    // not one whole frame.
    std::vector<uint8_t> cut = header;
    cut.resize(cut.size() + 5, 0x42);
    const std::vector<uint8_t> empty = recfilegen::FrameHeader(QVMX_FRAME_I, 1, 0, 5, recfilegen::Options{});
    recfilegen::Generated g;
    const std::vector<uint8_t> ts = AsTransportStream(Make(Filler(), &g), g);
    const Case cases[] = {
        {"empty", {}, "FileLen=0"},
        {"three bytes", {0, 0, 1}, nullptr},
        {"no frame header", std::vector<uint8_t>(5000, 0x55), nullptr},
        {"first header beyond the searched start", late, nullptr},
        {"a header start without room for the header", {0x33, 0, 0, 1, 0xA1, 0, 0}, nullptr},
        {"a header alone", header, "no whole frame"},
        {"an empty frame", empty, "no whole frame"},
        {"a frame cut short", cut, "no whole frame"},
        {"an MPEG-TS recording", ts, "no whole frame"},
    };
    for (const auto& c : cases) {
        const std::string path = m_dir.Path(c.name);
        WriteFileBytes(path, c.bytes);
        CRecFileReader reader;
        ASSERT_TRUE(reader.Open(path)) << c.name;
        RecFileIndex index;
        EXPECT_FALSE(reader.Index(&index, path.c_str())) << c.name;
        if (c.logged != nullptr) {
            EXPECT_EQ(log.Count(path + (c.logged[0] == 'F' ? " " : ": ") + c.logged), 1) << c.name;
        }
    }
    CRecFileReader missing;
    EXPECT_FALSE(missing.Open(m_dir.Path("missing")));
    CRecFileReader folder;
    EXPECT_FALSE(folder.Open(m_dir.Path(""))) << "a folder is no record file";
}

// Frames read whole; a damaged header, one announcing more than a frame may
// hold and a frame cut short by the end of the file each say so.
TEST_F(RecFileReaderTest, ReadingSingleFrames) {
    const recfilegen::Options o;
    std::vector<uint8_t> file;
    auto add = [&](uint8_t type, uint32_t announced, uint32_t present) {
        const auto h = recfilegen::FrameHeader(type, 1, announced, 7, o);
        file.insert(file.end(), h.begin(), h.end());
        file.resize(file.size() + present, 0x5A);
    };
    add(QVMX_FRAME_I, CRecFileReader::kMaxPayload, CRecFileReader::kMaxPayload);
    const uint64_t tooLarge = file.size();
    add(QVMX_FRAME_P, CRecFileReader::kMaxPayload + 1, 10);
    const uint64_t damaged = file.size();
    add(QVMX_FRAME_P, 10, 10);
    file[damaged + 2] = 7;
    const uint64_t cut = file.size();
    add(QVMX_FRAME_P, 100, 50);
    const std::string path = m_dir.Path("frames.dat");
    WriteFileBytes(path, file);
    CRecFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::vector<uint8_t> frame;
    using R = CRecFileReader::ReadResult;
    EXPECT_EQ(reader.ReadFrame(0, &frame), R::Ok);
    EXPECT_EQ(frame.size(), 44u + CRecFileReader::kMaxPayload);
    EXPECT_EQ(reader.ReadFrame(tooLarge, &frame), R::TooLarge);
    EXPECT_EQ(reader.ReadFrame(damaged, &frame), R::Invalid);
    EXPECT_EQ(reader.ReadFrame(cut, &frame), R::End);
    EXPECT_EQ(reader.ReadFrame(file.size() - 20, &frame), R::End);
    EXPECT_EQ(reader.ReadFrame(file.size() + 5, &frame), R::End);
    EXPECT_EQ(reader.NextFrameStart(damaged), cut) << "the damaged header is passed over";
    EXPECT_EQ(reader.NextFrameStart(cut + 1), std::nullopt);
}

// The search for the next header looks across the reader's block edges.
TEST_F(RecFileReaderTest, NextHeaderAcrossBlockEdges) {
    const recfilegen::Options o;
    for (size_t at : {CRecFileReader::kBlockSize - 20, CRecFileReader::kBlockSize - 44, CRecFileReader::kBlockSize,
                      2 * CRecFileReader::kBlockSize - 3}) {
        std::vector<uint8_t> file(at, 0x00);  // zeros: every byte begins a search
        const auto h = recfilegen::FrameHeader(QVMX_FRAME_P, 1, 0, 7, o);
        file.insert(file.end(), h.begin(), h.end());
        const std::string path = m_dir.Path("edge.dat");
        WriteFileBytes(path, file);
        CRecFileReader reader;
        ASSERT_TRUE(reader.Open(path));
        EXPECT_EQ(reader.NextFrameStart(1), at) << at;
    }
}
