// Audio decoding: G.711 against ffmpeg, AAC against the faad command line,
// the attribute byte, the codec byte and the AAC error limit.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "CAudioDecoder.h"
#include "DecoderTestMedia.h"

namespace {

// Fixture giving each test an initialised library and one audio handle created through the
// exported C calls; TearDown frees the library without deleting the handle, and after the last
// free the handle no longer counts (as the handle-table tests assert).
class AudioDecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ORV_Decoder_InitProtocol());
        m_hAudio = ORV_Decoder_CreateAudioDecoder();
        // A zero handle is the failure value: creation returns 0 before initialisation.
        ASSERT_NE(m_hAudio, 0u);
    }
    void TearDown() override { ORV_Decoder_FreeProtocol(); }

    ORV_Decoder_AudioHandle_t m_hAudio = 0;
};

// The fixed timestamp lets the tests check that the decoder copies qwTimeStamp into the PCM
// record's i64TimeStamp, even when decoding fails.
CTestFrame AudioFrame(uint8_t codec, uint8_t attr, const std::vector<uint8_t>& payload) {
    CTestFrame frame(QVMX_FRAME_AUDIO, payload);
    frame.Head().byAudioCodec = codec;
    frame.Head().byAudioAttr = attr;
    frame.Head().qwTimeStamp = 123456789;
    return frame;
}

// Copies iDataLen bytes starting at pData, so pData must be valid whenever iDataLen is above zero.
std::vector<uint8_t> Bytes(const ORV_Decoder_PCMFrame_t& pcm) {
    return {pcm.pData, pcm.pData + pcm.iDataLen};
}

// Every one of the 256 code bytes is decoded by ffmpeg (8 kHz, mono, signed 16-bit little-endian)
// and by the library; the outputs must be byte-identical, so each code maps to the same sample:
// 256 codes give 512 bytes.
TEST_F(AudioDecodeTest, G711AllCodesMatchFfmpeg) {
    CTempDir dir;
    std::vector<uint8_t> codes(256);
    std::iota(codes.begin(), codes.end(), 0);
    WriteFileBytes(dir.Path("codes"), codes);
    for (const auto& [codec, format] : {std::pair{ACODEC_G711A, "alaw"}, std::pair{ACODEC_G711U, "mulaw"}}) {
        const std::string ref = RunCommand(std::string("ffmpeg -hide_banner -loglevel error -f ") + format +
                                           " -ar 8000 -ac 1 -i '" + dir.Path("codes") + "' -f s16le -");
        // Attribute 0x61 is the value the table test decodes as 8000 Hz mono, matching ffmpeg's
        // -ar 8000 -ac 1.
        CTestFrame frame = AudioFrame(static_cast<uint8_t>(codec), 0x61, codes);
        ORV_Decoder_PCMFrame_t pcm{};
        ASSERT_TRUE(ORV_Decoder_AudioDecode(m_hAudio, frame.Get(), frame.Len(), &pcm)) << format;
        EXPECT_EQ(Bytes(pcm), std::vector<uint8_t>(ref.begin(), ref.end())) << format;
        ORV_Decoder_ReleasePCMFrame(&pcm);
    }
}

// The 160 payload bytes become 320 bytes from G.711 (one 16-bit sample per code) and stay 160
// bytes unchanged for PCM. The rows also assert that codec bytes 0, 4, 5, 6, 8 and 255 are
// refused.
TEST_F(AudioDecodeTest, PcmAndG711Table) {
    std::vector<uint8_t> payload(160);
    // The product wraps in uint8_t: i = 37 gives 259, stored as 3.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
    struct Row {
        uint8_t codec, attr;
        bool ok;
        int dataLen, channels, rate;
    };
    const Row rows[] = {
        {ACODEC_G711U, 0x61, true, 320, 1, 8000},   {ACODEC_G711U, 0xA1, true, 320, 2, 8000},
        {ACODEC_G711A, 0x62, true, 320, 1, 16000},  {ACODEC_PCM, 0x62, true, 160, 1, 16000},
        {ACODEC_PCM, 0xA6, true, 160, 2, 48000},
        // An invalid attribute byte does not stop the decode; what it leaves
        // open falls back to 8000 Hz, one channel.
        {ACODEC_G711U, 0x00, true, 320, 1, 8000},   {ACODEC_PCM, 0x24, true, 160, 1, 32000},
        {0, 0x61, false, 0, 0, 0}, {4, 0x61, false, 0, 0, 0}, {5, 0x61, false, 0, 0, 0},
        {6, 0x61, false, 0, 0, 0}, {8, 0x61, false, 0, 0, 0}, {255, 0x61, false, 0, 0, 0},
    };
    for (const auto& row : rows) {
        CTestFrame frame = AudioFrame(row.codec, row.attr, payload);
        ORV_Decoder_PCMFrame_t pcm;
        // Filling with 0xCD shows any field the decoder leaves unwritten. The checks below then
        // require failing rows to zero the length, channels and rate, null pData, and still copy
        // the timestamp.
        std::memset(&pcm, 0xCD, sizeof(pcm));
        EXPECT_EQ(ORV_Decoder_AudioDecode(m_hAudio, frame.Get(), frame.Len(), &pcm), row.ok) << int(row.codec);
        EXPECT_EQ(pcm.iDataLen, row.dataLen) << int(row.codec) << " " << int(row.attr);
        EXPECT_EQ(pcm.iChannels, row.channels) << int(row.codec) << " " << int(row.attr);
        EXPECT_EQ(pcm.iSampleRate, row.rate) << int(row.codec) << " " << int(row.attr);
        EXPECT_EQ(pcm.i64TimeStamp, 123456789u);
        if (!row.ok) {
            EXPECT_EQ(pcm.pData, nullptr);
        }
        // PCM passes through byte for byte, so its length equals the payload's 160 bytes.
        if (row.ok && row.codec == ACODEC_PCM) {
            EXPECT_EQ(Bytes(pcm), payload);
        }
        // Release is also called on failed rows, where pData is null.
        ORV_Decoder_ReleasePCMFrame(&pcm);
    }
    // Frames without payload are refused.
    CTestFrame empty = AudioFrame(ACODEC_PCM, 0x61, {});
    ORV_Decoder_PCMFrame_t pcm{};
    // CTestFrame::Get gives a null pPayload for an empty payload; that frame and a null frame
    // pointer must both fail.
    EXPECT_FALSE(ORV_Decoder_AudioDecode(m_hAudio, empty.Get(), empty.Len(), &pcm));
    EXPECT_FALSE(ORV_Decoder_AudioDecode(m_hAudio, nullptr, 100, &pcm));
}

// Calls ParseAudioAttr directly with outputs preset to -1, so any field it leaves unwritten stays
// -1. The rows show it stops at the first invalid field: 0x43 writes rate 24000 but neither bits
// nor channels, 0x22 writes rate and bits but not channels, and 0x67 writes nothing.
TEST(AudioAttr, ParseTable) {
    struct Row {
        uint8_t attr;
        bool valid;
        int rate, bits, channels;   // -1: left unwritten
    };
    const Row rows[] = {
        {0x62, true, 16000, 16, 1}, {0xA1, true, 8000, 16, 2},  {0x75, true, 44100, 24, 1},
        {0x56, true, 48000, 8, 1},  {0x22, false, 16000, 16, -1}, {0xE2, false, 16000, 16, -1},
        {0x67, false, -1, -1, -1},  {0x60, false, -1, -1, -1},  {0x00, false, -1, -1, -1},
        {0x43, false, 24000, -1, -1},
    };
    for (const auto& row : rows) {
        int rate = -1, bits = -1, channels = -1;
        EXPECT_EQ(CAudioDecoder::ParseAudioAttr(row.attr, &rate, &bits, &channels), row.valid) << int(row.attr);
        EXPECT_EQ(rate, row.rate) << int(row.attr);
        EXPECT_EQ(bits, row.bits) << int(row.attr);
        EXPECT_EQ(channels, row.channels) << int(row.attr);
    }
}

// ADTS frames of one stream, made once.
struct AacStream {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> faadPcm;   // the faad command line's output for the whole file
};

// Builds the AAC test stream once per process: one second of a 440 Hz tone, stereo at 44.1 kHz,
// encoded by ffmpeg into ADTS, plus faad's raw 16-bit decode of the same file. The ADTS stream is
// then cut into single frames. The folder static is declared first so it is built before, and
// destroyed after, the stream that uses its files.
const AacStream& GetAac() {
    static CTempDir dir;
    static AacStream stream = [] {
        AacStream s;
        const std::string path = dir.Path("a.aac");
        RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
                   "-ac 2 -c:a aac -b:a 96k -f adts '" + path + "'");
        // The redirect discards faad's console text; only the raw output file is read back.
        RunCommand("faad -q -f 2 -b 1 -o '" + dir.Path("a.raw") + "' '" + path + "' >/dev/null 2>&1");
        s.faadPcm = ReadFileBytes(dir.Path("a.raw"));
        const auto bytes = ReadFileBytes(path);
        // Each ADTS header is at least 7 bytes. The frame length is a 13-bit field: the low two
        // bits of byte 3, all of byte 4 and the top three bits of byte 5. For example, bytes 0x01,
        // 0x20, 0x40 give 2048 + 256 + 2 = 2306.
        for (size_t pos = 0; pos + 7 <= bytes.size();) {
            const size_t len = ((bytes[pos + 3] & 3u) << 11) | (bytes[pos + 4] << 3) | (bytes[pos + 5] >> 5);
            // A length below 7 would never advance pos, and a frame running past the end is
            // incomplete; either one ends the split.
            if (len < 7 || pos + len > bytes.size()) break;
            s.frames.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(pos),
                                  bytes.begin() + static_cast<ptrdiff_t>(pos + len));
            pos += len;
        }
        return s;
    }();
    return stream;
}

// Concatenates frames [first, first + count) into one payload; the caller keeps first + count
// within frames.size().
std::vector<uint8_t> Join(size_t first, size_t count) {
    std::vector<uint8_t> joined;
    for (size_t i = first; i < first + count; ++i)
        joined.insert(joined.end(), GetAac().frames[i].begin(), GetAac().frames[i].end());
    return joined;
}

// Feeds one ADTS frame per device frame. The first gives nothing, and each later one gives 1024
// samples x 2 channels x 2 bytes = 4096 bytes. Together they must equal faad's output file byte
// for byte.
TEST_F(AudioDecodeTest, AacMatchesFaadCommandLine) {
    const AacStream& aac = GetAac();
    // One second at 44.1 kHz with 1024 samples per frame is about 43 frames, and the later Join(4,
    // 31) reads up to index 34.
    ASSERT_GT(aac.frames.size(), 40u);
    std::vector<uint8_t> all;
    for (size_t i = 0; i < aac.frames.size(); ++i) {
        CTestFrame frame = AudioFrame(ACODEC_AAC, 0x00, aac.frames[i]);
        ORV_Decoder_PCMFrame_t pcm{};
        const bool ok = ORV_Decoder_AudioDecode(m_hAudio, frame.Get(), frame.Len(), &pcm);
        // A fresh FAAD2 instance gives nothing for its first frame.
        EXPECT_EQ(ok, i != 0) << "frame " << i;
        if (!ok) continue;
        EXPECT_EQ(pcm.iChannels, 2);
        EXPECT_EQ(pcm.iSampleRate, 44100);
        EXPECT_EQ(pcm.iDataLen, 4096);
        const auto bytes = Bytes(pcm);
        all.insert(all.end(), bytes.begin(), bytes.end());
        ORV_Decoder_ReleasePCMFrame(&pcm);
    }
    EXPECT_EQ(all, aac.faadPcm);
}

// Several ADTS frames in one device frame must come out as one contiguous PCM block carrying the
// device frame's timestamp. Three frames give 3 x 2048 x 2 = 12288 bytes.
TEST_F(AudioDecodeTest, AacFramesOfOneDeviceFrameMakeOneBlock) {
    CTestFrame warm = AudioFrame(ACODEC_AAC, 0, GetAac().frames[0]);
    ORV_Decoder_PCMFrame_t pcm{};
    // Frame 0 primes the new instance and yields no output.
    EXPECT_FALSE(ORV_Decoder_AudioDecode(m_hAudio, warm.Get(), warm.Len(), &pcm));
    CTestFrame three = AudioFrame(ACODEC_AAC, 0, Join(1, 3));
    ASSERT_TRUE(ORV_Decoder_AudioDecode(m_hAudio, three.Get(), three.Len(), &pcm));
    EXPECT_EQ(pcm.iDataLen, 3 * 2048 * 2);
    EXPECT_EQ(pcm.iChannels, 2);
    EXPECT_EQ(pcm.i64TimeStamp, 123456789u);
    ORV_Decoder_ReleasePCMFrame(&pcm);

    // 31 frames of output would pass the work buffer: refused as a whole.
    CLogCapture log;
    // Frames 4 to 34 would give 31 x 4096 = 126976 bytes. The whole device frame is refused, with
    // no partial output: pData is null, the length is zero, and the size message is logged exactly
    // once.
    CTestFrame tooMany = AudioFrame(ACODEC_AAC, 0, Join(4, 31));
    EXPECT_FALSE(ORV_Decoder_AudioDecode(m_hAudio, tooMany.Get(), tooMany.Len(), &pcm));
    EXPECT_EQ(log.Count("预留1024X1024的PCMBUF长度不够"), 1);
    EXPECT_EQ(pcm.pData, nullptr);
    EXPECT_EQ(pcm.iDataLen, 0);
    // 30 fit exactly.
    CTestFrame thirty = AudioFrame(ACODEC_AAC, 0, Join(4, 30));
    // Frames 4 to 33 give 30 x 4096 = 122880 bytes, the largest block accepted. It decodes at
    // once, so the refused frame did not close the instance.
    ASSERT_TRUE(ORV_Decoder_AudioDecode(m_hAudio, thirty.Get(), thirty.Len(), &pcm));
    EXPECT_EQ(pcm.iDataLen, 122880);
    ORV_Decoder_ReleasePCMFrame(&pcm);
}

// Consecutive errors: the sixth closes the instance; the next frame opens a
// new one, which (being new) gives nothing for that first frame.
TEST(AacErrorLimit, SixErrorsCloseAndTheNextFrameReopens) {
    const auto& frames = GetAac().frames;
    // 200 bytes of 0x5A carry no valid ADTS frame, so each one counts as a decode error.
    const std::vector<uint8_t> junk(200, 0x5A);
    // Rounds with 5, 6 and 7 consecutive errors. The close warning is expected errors - 5 times
    // (0, 1, 2), so the sixth error and each later one log it.
    for (int errors : {5, 6, 7}) {
        // Used directly rather than through a handle, so HasAacInstance can be inspected; no
        // library initialisation is needed.
        CAudioDecoder decoder;
        CLogCapture log;
        ORV_Decoder_PCMFrame_t pcm{};
        // Frees the record after every call so pcm can be reused, and checks that failures leave
        // pData null.
        auto decode = [&](const std::vector<uint8_t>& payload) {
            CTestFrame frame = AudioFrame(ACODEC_AAC, 0, payload);
            const bool ok = decoder.AudioDecode(frame.Get(), frame.Len(), &pcm);
            if (!ok) {
                EXPECT_EQ(pcm.pData, nullptr);
            }
            CAudioDecoder::FreePCMFrame(&pcm);
            return ok;
        };
        // Frames 0 and 1 bring the instance to a working state before the errors start.
        EXPECT_FALSE(decode(frames[0]));
        EXPECT_TRUE(decode(frames[1]));
        for (int i = 0; i < errors; ++i) EXPECT_FALSE(decode(junk));
        EXPECT_EQ(log.Count("[ERROR]NeAACDecDecode() error="), errors);
        const bool closed = errors >= 6;
        EXPECT_EQ(log.Count("[WARN]NeAACDecDecode() error 5 time -> NeAACDecClose"), errors - 5) << errors;
        EXPECT_EQ(decoder.HasAacInstance(), !closed) << errors;
        // A kept instance decodes at once; a new one needs a first frame.
        EXPECT_EQ(decode(frames[2]), !closed) << errors;
        EXPECT_TRUE(decode(frames[3]));
    }
}

// An instance whose initialisation failed is closed, so the next frame
// initialises again instead of decoding with an unconfigured instance.
TEST(AacInit, FailedInitialisationIsRetried) {
    auto bad = GetAac().frames[0];
    // Mask 0x3C clears bits 2 to 5 of byte 2, and the new value puts 15 in them.
    bad[2] = static_cast<uint8_t>((bad[2] & ~0x3C) | (15 << 2));   // sampling index 15 is reserved
    CAudioDecoder decoder;
    CLogCapture log;
    ORV_Decoder_PCMFrame_t pcm{};
    CTestFrame badFrame = AudioFrame(ACODEC_AAC, 0, bad);
    EXPECT_FALSE(decoder.AudioDecode(badFrame.Get(), badFrame.Len(), &pcm));
    EXPECT_EQ(log.Count("[ERROR]NeAACDecInit() false"), 1);
    EXPECT_FALSE(decoder.HasAacInstance());
    // Frame 0 initialises a fresh instance and gives nothing; frames 1 and 2 decode. The init
    // error count stays at one.
    for (size_t i = 0; i < 3; ++i) {
        CTestFrame good = AudioFrame(ACODEC_AAC, 0, GetAac().frames[i]);
        EXPECT_EQ(decoder.AudioDecode(good.Get(), good.Len(), &pcm), i != 0) << i;
        CAudioDecoder::FreePCMFrame(&pcm);
    }
    // Without the [ERROR] prefix, this matches any line that contains the text.
    EXPECT_EQ(log.Count("NeAACDecInit() false"), 1);
    EXPECT_TRUE(decoder.HasAacInstance());
}

}  // namespace
