// The AVI writer's bytes: the header of a file with and without audio, the
// chunks and their index entries, what Finish patches, and what happens when
// the side file does not match, a write fails or the file is full. Then a
// whole file of real H.264 under ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CByteReader.h"
#include "DecoderTestMedia.h"
#include "MediaReferee.h"
#include "RecFileGen.h"
#include "recfile/CAviWriter.h"

namespace {

// The files' buffers, as a recording has them.
constexpr size_t kBuffer = 256 * 1024;

class AviWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_data = CFdWriter(kBuffer);
        m_index = CFdWriter(kBuffer);
        ASSERT_TRUE(m_data.Create(Path()) && m_index.Create(Path() + ".idx"));
    }
    void TearDown() override { CAviWriter::SetFullSizeForTest(0); }
    std::string Path() const { return m_dir.Path("a.avi"); }
    AVI_CONFIG Config(bool audio, uint32_t rate100 = 2500) {
        AVI_CONFIG c;
        c.pData = &m_data;
        c.pIndex = &m_index;
        c.dwWidth = 352;
        c.dwHeight = 288;
        c.dwFrameRate100 = rate100;
        c.dwVideoBitRate = 2400000;
        if (audio) {
            c.bAudio = 1;
            c.dwSampleRate = 8000;
            c.dwBitsPerSample = 16;
            c.byChannels = 1;
            c.dwAudioBitRate = 128000;
        }
        return c;
    }
    std::vector<uint8_t> Bytes() {
        m_data.Flush();
        return ReadFileBytes(Path());
    }
    static CAviWriter::Result Write(CAviWriter& w, const std::vector<uint8_t>& payload, bool audio, bool key,
                                    uint8_t codec = 0) {
        AVI_FRAME_INFO info;
        info.dwLength = static_cast<uint32_t>(payload.size());
        info.bAudio = audio ? 1 : 0;
        info.bKeyFrame = key ? 1 : 0;
        info.byAudioCodec = codec;
        return w.WriteFrame(payload.data(), &info);
    }

    // A generated recording (H.264, G.711 A-law after each picture) written
    // under a header with or without audio stream, and finished; the
    // number of pictures.
    size_t WriteRecording(double seconds, bool audioStream) {
        recfilegen::Options o;
        o.seconds = seconds;
        recfilegen::Generated g;
        EXPECT_TRUE(recfilegen::Generate(m_dir.Path("src.dat"), o, &g, true));
        CAviWriter w;
        const auto cfg = Config(audioStream);
        EXPECT_TRUE(w.WriteHeader(&cfg));
        size_t video = 0;
        for (const auto& f : g.frames) {
            const bool audio = f.byType == QVMX_FRAME_AUDIO;
            video += audio ? 0 : 1;
            EXPECT_EQ(Write(w, f.payload, audio, f.byType == QVMX_FRAME_I, audio ? ACODEC_G711A : 0),
                      CAviWriter::Result::Ok);
        }
        EXPECT_TRUE(w.Finish());
        m_data.Flush();
        return video;
    }

    CTempDir m_dir;
    CFdWriter m_data;
    CFdWriter m_index;
};

// A row of the header table: a four-character tag or a little-endian value.
struct Row {
    uint32_t offset;
    int size;  // 2 or 4
    uint32_t value;
    const char* tag = nullptr;
};

Row Tag(uint32_t offset, const char* tag) { return {offset, 4, 0, tag}; }

void ExpectRows(const std::vector<uint8_t>& file, const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        ASSERT_LE(row.offset + row.size, file.size()) << row.offset;
        if (row.tag != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[row.offset]), 4), row.tag) << "at " << row.offset;
            continue;
        }
        CByteReader r(&file[row.offset], row.size);
        const uint32_t v = row.size == 2 ? r.U16() : r.U32();
        EXPECT_EQ(v, row.value) << "at " << row.offset;
    }
}

const std::vector<Row> kVideoRows = {
    Tag(0, "RIFF"), {4, 4, 0},        Tag(8, "AVI "),  Tag(12, "LIST"), {16, 4, 192},      Tag(20, "hdrl"),
    Tag(24, "avih"), {28, 4, 56},     {32, 4, 40000},  {36, 4, 300000}, {40, 4, 0},        {44, 4, 0x10},
    {48, 4, 0},      {52, 4, 0},      {56, 4, 1},      {60, 4, 0x100000}, {64, 4, 352},    {68, 4, 288},
    {72, 4, 0},      {84, 4, 0},      Tag(88, "LIST"), {92, 4, 116},    Tag(96, "strl"),   Tag(100, "strh"),
    {104, 4, 56},    Tag(108, "vids"), Tag(112, "H264"), {116, 4, 0},   {120, 2, 0},       {122, 2, 0},
    {124, 4, 0},     {128, 4, 40000}, {132, 4, 1000000}, {136, 4, 0},   {140, 4, 0},       {144, 4, 0x100000},
    {148, 4, 0xFFFFFFFF}, {152, 4, 0}, {156, 2, 0},    {158, 2, 0},     {160, 2, 352},     {162, 2, 288},
    Tag(164, "strf"), {168, 4, 40},   {172, 4, 40},    {176, 4, 352},   {180, 4, 288},     {184, 2, 1},
    {186, 2, 24},    Tag(188, "H264"), {192, 4, 0},    {196, 4, 0},     {200, 4, 0},       {204, 4, 0},
    {208, 4, 0},
};

}  // namespace

TEST_F(AviWriterTest, HeaderWithoutAudio) {
    CAviWriter w;
    const auto cfg = Config(false);
    ASSERT_TRUE(w.WriteHeader(&cfg));
    const auto file = Bytes();
    ASSERT_EQ(file.size(), CAviWriter::kMediaOffsetVideo);
    ExpectRows(file, kVideoRows);
    ExpectRows(file, {Tag(212, "LIST"), {216, 4, 4}, Tag(220, "movi")});
    m_index.Flush();
    EXPECT_EQ(ReadFileBytes(Path() + ".idx"), (std::vector<uint8_t>{'i', 'd', 'x', '1', 0, 0, 0, 0}));
}

// Until the first audio frame names its codec the audio stream is the PCM
// that the configuration describes (16-bit mono at 8000 Hz here): one unit
// a sample frame, block align 2, no format bytes after the 18.
TEST_F(AviWriterTest, HeaderWithAudio) {
    CAviWriter w;
    const auto cfg = Config(true);
    ASSERT_TRUE(w.WriteHeader(&cfg));
    const auto file = Bytes();
    ASSERT_EQ(file.size(), CAviWriter::kMediaOffsetAudio);
    auto rows = kVideoRows;
    rows[4].value = 294;         // hdrl list size
    rows[9].value = 316000;      // max bytes per second: (2,400,000 + 128,000) / 8
    rows[14].value = 2;          // streams
    ExpectRows(file, rows);
    ExpectRows(file, {Tag(212, "LIST"),  {216, 4, 94},      Tag(220, "strl"),   Tag(224, "strh"), {228, 4, 56},
                      Tag(232, "auds"),  {236, 4, 0},       {240, 4, 0},        {244, 2, 0},      {246, 2, 0},
                      {248, 4, 0},       {252, 4, 1},       {256, 4, 8000},     {260, 4, 0},      {264, 4, 0},
                      {268, 4, 16000},   {272, 4, 0xFFFFFFFF}, {276, 4, 2},     {280, 4, 0},      {284, 4, 0},
                      Tag(288, "strf"),  {292, 4, 18},      {296, 2, 1},        {298, 2, 1},      {300, 4, 8000},
                      {304, 4, 16000},   {308, 2, 2},       {310, 2, 16},       {312, 2, 0},      Tag(314, "LIST"),
                      {318, 4, 4},       Tag(322, "movi")});
}

// The frame rate a device names goes into the header as it is (25 fps:
// 40,000 µs per frame); a rate of 0 is written as 25 fps instead of
// dividing by it, and a sample rate of 0 leaves the audio stream out.
TEST_F(AviWriterTest, RatesThatCannotDivide) {
    for (uint32_t rate : {2995u, 0u}) {
        SetUp();  // empty files
        CAviWriter w;
        auto cfg = Config(true, rate);
        cfg.dwSampleRate = rate == 0 ? 0 : 8000;
        ASSERT_TRUE(w.WriteHeader(&cfg));
        const auto file = Bytes();
        const uint32_t us = rate == 0 ? 40000 : 100000000 / 2995;
        ExpectRows(file, {{32, 4, us}, {128, 4, us}, {56, 4, rate == 0 ? 1u : 2u}});
        EXPECT_EQ(file.size(), rate == 0 ? CAviWriter::kMediaOffsetVideo : CAviWriter::kMediaOffsetAudio);
        EXPECT_EQ(w.Config().dwFrameRate100, rate == 0 ? 2500u : 2995u);
    }
}

// A 5-byte key frame: "00dc", its length, the bytes and a pad byte, an index
// entry flagged 0x10 at the chunk's absolute offset; after two video frames
// and one audio frame Finish writes 2 as the frame total and the video
// stream's length, the audio frames' samples as the audio stream's, appends
// the 56-byte idx1 chunk and patches the sizes. The audio stream takes the
// codec of its frames, whatever the configuration's sample width says:
// each G.711 sample is one byte.
TEST_F(AviWriterTest, ChunksIndexAndFinish) {
    struct Case {
        uint8_t codec;
        uint16_t tag, bits, blockAlign;
        uint32_t scale, sampleSize;
        uint32_t length;  // of the audio stream, for 3 bytes, then 4
    };
    const Case cases[] = {
        {ACODEC_G711A, 6, 8, 1, 1, 1, 7},
        {ACODEC_G711U, 7, 8, 1, 1, 1, 7},
        {ACODEC_PCM, 1, 16, 2, 1, 2, 3},     // 16-bit samples, 3 bytes hold one of them
        {ACODEC_AAC, 0xFF, 16, 1, 1024, 0, 2},  // one unit a chunk
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.codec});
        SetUp();
        CAviWriter w;
        const auto cfg = Config(true);
        ASSERT_TRUE(w.WriteHeader(&cfg));
        const std::vector<uint8_t> key = {1, 2, 3, 4, 5}, p = {6, 7, 8, 9}, a = {10, 11, 12}, a2 = {1, 2, 3, 4};
        EXPECT_EQ(Write(w, key, false, true), CAviWriter::Result::Ok);
        auto file = Bytes();
        ASSERT_EQ(file.size(), 326u + 14);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 326, file.end()),
                  (std::vector<uint8_t>{'0', '0', 'd', 'c', 5, 0, 0, 0, 1, 2, 3, 4, 5, 0}));
        EXPECT_EQ(Write(w, p, false, false), CAviWriter::Result::Ok);
        EXPECT_EQ(Write(w, a, true, false, c.codec), CAviWriter::Result::Ok);
        EXPECT_TRUE(w.IsBelow(326 + 14 + 12 + 12 + 1));
        EXPECT_FALSE(w.IsBelow(326 + 14 + 12 + 12));
        EXPECT_EQ(Write(w, a2, true, false, c.codec), CAviWriter::Result::Ok);
        ASSERT_TRUE(w.Finish());
        file = Bytes();
        const uint32_t chunks = 14 + 12 + 12 + 12;
        ASSERT_EQ(file.size(), 326u + chunks + 72);
        ExpectRows(file, {{4, 4, static_cast<uint32_t>(file.size() - 8)},
                          {44, 4, 0x10},
                          {48, 4, 2},
                          {140, 4, 2},
                          {252, 4, c.scale},
                          {256, 4, 8000},
                          {264, 4, c.length},
                          {276, 4, c.sampleSize},
                          {296, 2, c.tag},
                          {298, 2, 1},
                          {300, 4, 8000},
                          {308, 2, c.blockAlign},
                          {310, 2, c.bits},
                          {312, 2, 0},
                          {318, 4, 4 + chunks},
                          Tag(326 + chunks, "idx1"),
                          {326 + chunks + 4, 4, 64}});
    }
}

// The index entries: key flags on video key frames only, absolute offsets.
TEST_F(AviWriterTest, IndexEntries) {
    CAviWriter w;
    const auto cfg = Config(true);
    ASSERT_TRUE(w.WriteHeader(&cfg));
    const std::vector<uint8_t> key = {1, 2, 3, 4, 5}, p = {6, 7, 8, 9}, a = {10, 11, 12};
    EXPECT_EQ(Write(w, key, false, true), CAviWriter::Result::Ok);
    EXPECT_EQ(Write(w, p, false, false), CAviWriter::Result::Ok);
    EXPECT_EQ(Write(w, a, true, true), CAviWriter::Result::Ok);
    ASSERT_TRUE(w.Finish());
    const auto file = Bytes();
    const auto index = referee::AviIndex(file);
    ASSERT_EQ(index.size(), 3u);
    const std::vector<std::pair<std::string, uint32_t>> flags = {{"00dc", 0x10}, {"00dc", 0}, {"01wb", 0}};
    const uint32_t offsets[] = {326, 340, 352}, lengths[] = {5, 4, 3};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(index[i].id, flags[i].first);
        EXPECT_EQ(index[i].flags, flags[i].second);
        EXPECT_EQ(index[i].offset, offsets[i]);
        EXPECT_EQ(index[i].length, lengths[i]);
    }
}

TEST_F(AviWriterTest, SideFileThatDoesNotMatchLeavesThePlaceholders) {
    CAviWriter w;
    const auto cfg = Config(false);
    ASSERT_TRUE(w.WriteHeader(&cfg));
    ASSERT_EQ(Write(w, {1, 2, 3}, false, true), CAviWriter::Result::Ok);
    const uint8_t stray = 0;
    m_index.Write(&stray, 1);  // one byte that no entry accounts for
    EXPECT_FALSE(w.Finish());
    ExpectRows(Bytes(), {{4, 4, 0}, {48, 4, 0}, {140, 4, 0}, {216, 4, 4}});
}

TEST_F(AviWriterTest, FullAndFailedWrites) {
    CAviWriter::SetFullSizeForTest(4 + 3 * 108);
    CAviWriter w;
    const auto cfg = Config(false);
    ASSERT_TRUE(w.WriteHeader(&cfg));
    const std::vector<uint8_t> payload(100, 7);
    EXPECT_EQ(Write(w, payload, false, true), CAviWriter::Result::Ok);
    EXPECT_EQ(Write(w, payload, false, false), CAviWriter::Result::Ok);
    EXPECT_EQ(Write(w, payload, false, false), CAviWriter::Result::Full) << "written, and the file is full";
    EXPECT_TRUE(w.Finish());
    EXPECT_EQ(referee::AviIndex(Bytes()).size(), 3u);

    // A disk that takes nothing: the first chunk fails.
    CFdWriter full;  // unbuffered
    ASSERT_TRUE(full.Create("/dev/full"));
    CAviWriter failing;
    auto onFull = Config(false);
    onFull.pData = &full;
    EXPECT_FALSE(failing.WriteHeader(&onFull));
    EXPECT_EQ(Write(failing, payload, false, true), CAviWriter::Result::Failed);
    EXPECT_FALSE(failing.Finish());
}

// A side file whose buffered entries the disk refuses only when Finish
// writes them out: that is a full disk like any other, not a side file that
// does not match. The chunks still held in the data file's buffer reach the
// disk, and the file is completed with its counts and a rebuilt index.
TEST_F(AviWriterTest, SideFileRefusedAtTheStop) {
    m_index = CFdWriter(kBuffer);
    ASSERT_TRUE(m_index.Create("/dev/full"));
    CAviWriter w;
    const auto cfg = Config(false);
    ASSERT_TRUE(w.WriteHeader(&cfg));
    const std::vector<uint8_t> payload(100, 7);
    ASSERT_EQ(Write(w, payload, false, true), CAviWriter::Result::Ok);
    ASSERT_EQ(Write(w, payload, false, false), CAviWriter::Result::Ok);
    EXPECT_FALSE(w.Finish());
    EXPECT_EQ(w.WriteError(), ENOSPC);
    const auto file = Bytes();
    ASSERT_EQ(file.size(), 224u + 2 * 108 + 8 + 2 * 16);
    ExpectRows(file, {{4, 4, static_cast<uint32_t>(file.size() - 8)}, {44, 4, 0x10}, {48, 4, 2}, {140, 4, 2}});
    const auto index = referee::AviIndex(file);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].flags, 0x10u);
    EXPECT_EQ(index[1].offset, 224u + 108);
}

// Real H.264 and G.711 frames: ffprobe sees the H.264 stream with a key
// flag on exactly the chunks the index flags and the A-law stream, and
// ffmpeg decodes every picture without an error.
TEST_F(AviWriterTest, RefereedByFfprobeAndFfmpeg) {
    const size_t video = WriteRecording(4, true);
    const auto streams = referee::Streams(Path());
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].codecName, "h264");
    EXPECT_EQ(streams[1].codecName, "pcm_alaw");
    std::vector<bool> indexKeys;
    for (const auto& e : referee::AviIndex(ReadFileBytes(Path())))
        if (e.id == "00dc") indexKeys.push_back(e.flags == 0x10);
    std::vector<bool> probeKeys;
    for (const auto& p : referee::Packets(Path())) probeKeys.push_back(p.key);
    EXPECT_EQ(probeKeys, indexKeys);
    EXPECT_EQ(indexKeys.size(), video);
    EXPECT_EQ(referee::DecodedPictures(Path()), static_cast<int>(video));
    EXPECT_EQ(referee::DecodeErrors(Path()), "");
}

// A file whose header declares no audio stream gets no audio chunk: the
// audio frames it is given are left out, with one log line, and players
// read it as the video alone.
TEST_F(AviWriterTest, AudioOfAFileWithoutAudioStreamIsLeftOut) {
    CLogCapture log;
    const size_t video = WriteRecording(2, false);
    const auto file = ReadFileBytes(Path());
    const std::string text(file.begin(), file.end());
    EXPECT_EQ(text.find("01wb"), std::string::npos);
    const auto index = referee::AviIndex(file);
    EXPECT_EQ(index.size(), video);
    ExpectRows(file, {{48, 4, static_cast<uint32_t>(video)}, {56, 4, 1}, {140, 4, static_cast<uint32_t>(video)}});
    EXPECT_EQ(log.Count("AVI file without an audio stream: its audio frames are left out"), 1);
    const auto streams = referee::Streams(Path());
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].codecName, "h264");
    EXPECT_EQ(referee::DecodeErrors(Path()), "");
}

// AAC as devices send it (ADTS frames, one a chunk) beside the pictures:
// ffprobe sees an aac stream lasting as long as the pictures, and ffmpeg
// decodes it without an error.
TEST_F(AviWriterTest, AacAudio) {
    const std::string adts = m_dir.Path("a.aac");
    referee::Run("ffmpeg -v error -y -f lavfi -i 'sine=f=440:r=16000:d=4' -c:a aac -b:a 32k -f adts '" + adts + "'");
    const auto aac = ReadFileBytes(adts);
    std::vector<std::vector<uint8_t>> frames;  // ADTS frames: 13 bits of length from the fourth byte on
    for (size_t at = 0; at + 7 <= aac.size();) {
        ASSERT_EQ(aac[at], 0xFF);
        const size_t len = (aac[at + 3] & 3u) << 11 | aac[at + 4] << 3 | aac[at + 5] >> 5;
        ASSERT_LE(at + len, aac.size());
        frames.emplace_back(aac.begin() + static_cast<std::ptrdiff_t>(at), aac.begin() + static_cast<std::ptrdiff_t>(at + len));
        at += len;
    }
    ASSERT_GT(frames.size(), 60u);
    recfilegen::Options o;
    o.seconds = 4;
    o.bAudio = false;
    recfilegen::Generated g;
    ASSERT_TRUE(recfilegen::Generate(m_dir.Path("src.dat"), o, &g, true));
    CAviWriter w;
    auto cfg = Config(true);
    cfg.dwSampleRate = 16000;
    cfg.dwAudioBitRate = 32000;
    ASSERT_TRUE(w.WriteHeader(&cfg));
    // 16000 / 1024 AAC frames a second beside 25 pictures.
    size_t sent = 0;
    for (size_t i = 0; i < g.frames.size(); ++i) {
        const auto& f = g.frames[i];
        ASSERT_EQ(Write(w, f.payload, false, f.byType == QVMX_FRAME_I), CAviWriter::Result::Ok);
        for (; sent < frames.size() && sent * 1024 * 25 < (i + 1) * 16000; ++sent)
            ASSERT_EQ(Write(w, frames[sent], true, false, ACODEC_AAC), CAviWriter::Result::Ok);
    }
    ASSERT_TRUE(w.Finish());
    m_data.Flush();
    const auto streams = referee::Streams(Path());
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1].codecName, "aac");
    EXPECT_EQ(streams[1].Number("sample_rate"), 16000);
    EXPECT_NEAR(referee::PacketSeconds(Path(), "a"), 4, 0.1);
    EXPECT_NEAR(referee::PacketSeconds(Path(), "v"), 4, 0.1);
    EXPECT_EQ(referee::DecodeErrors(Path()), "");
}
