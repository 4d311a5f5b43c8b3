// H.264 decoding through the exports, checked against ffmpeg and ffprobe
// running over the same streams.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "CVideoDecoder.h"
#include "DecoderTestMedia.h"

namespace {

struct Stream {
    std::string path;
    std::vector<AccessUnit> units;
    std::vector<std::string> md5s;   // ffmpeg's, in output order
    std::vector<int> codedOrder;     // ffprobe's decode index of each output picture
};

// Streams are made once per test program; each recipe is a libx264 option set.
const Stream& GetStream(const std::string& name) {
    static CTempDir dir;
    static std::map<std::string, Stream> streams;
    static const std::map<std::string, std::string> recipes = {
        {"d1", "-s 704x576 -frames:v 8 -x264-params bframes=0:keyint=4 -pix_fmt yuv420p"},
        {"d1_b", "-s 704x576 -frames:v 12 -x264-params bframes=2:b-pyramid=0:keyint=6 -pix_fmt yuv420p"},
        {"hd_b", "-s 1920x1080 -frames:v 4 -x264-params bframes=1:keyint=4 -pix_fmt yuv420p"},
        {"cif", "-s 352x288 -frames:v 3 -x264-params bframes=0 -pix_fmt yuv420p"},
        {"yuv422", "-s 176x144 -frames:v 2 -x264-params bframes=0 -pix_fmt yuv422p"},
        {"yuv420p10", "-s 176x144 -frames:v 2 -x264-params bframes=0 -pix_fmt yuv420p10le"},
    };
    auto found = streams.find(name);
    if (found != streams.end()) return found->second;
    Stream s;
    s.path = dir.Path(name + ".h264");
    RunCommand("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 " +
               recipes.at(name) + " -c:v libx264 -preset ultrafast '" + s.path + "'");
    s.units = SplitAccessUnits(ReadFileBytes(s.path));
    if (name.rfind("yuv", 0) != 0) {
        s.md5s = FfmpegFrameMd5(s.path);
        s.codedOrder = FfprobeCodedOrder(s.path);
    }
    return streams.emplace(name, std::move(s)).first->second;
}

uint64_t StampOf(size_t decodeIndex) { return 1'700'000'000'000'000ull + decodeIndex * 40'000; }

class VideoDecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ORV_Decoder_InitProtocol());
        m_hVideo = ORV_Decoder_CreateVideoDecoder();
        ASSERT_NE(m_hVideo, 0u);
    }
    void TearDown() override { ORV_Decoder_FreeProtocol(); }

    // Decodes one access unit; on a picture appends it (released) to the results.
    bool Decode(const AccessUnit& unit, size_t index, bool pack, uint8_t attr = 0, uint8_t type = 0) {
        CTestFrame frame(type != 0 ? type : FrameTypeOf(unit.pictType), unit.data);
        frame.Head().qwTimeStamp = StampOf(index);
        frame.Head().byVideoAttr = attr;
        frame.Head().dwMotionMask = 0x100 + static_cast<uint32_t>(index);
        frame.Head().dwCoverAlarm = static_cast<uint32_t>(index & 1);
        ORV_Decoder_YUVFrame_t out;
        std::memset(&out, 0xCD, sizeof(out));
        if (!ORV_Decoder_VideoDecode(m_hVideo, frame.Get(), frame.Len(), &out, pack)) {
            EXPECT_EQ(out.pY, nullptr);
            EXPECT_EQ(out.pU, nullptr);
            EXPECT_EQ(out.pV, nullptr);
            return false;
        }
        m_md5s.push_back(PictureMd5(out));
        m_stamps.push_back(out.i64TimeStamp);
        m_sizeChanged.push_back(out.bSizeChanged);
        m_pictures.push_back(out);
        EXPECT_EQ(out.dwMotionMask, 0x100 + index);
        EXPECT_EQ(out.dwCoverAlarm, index & 1);
        EXPECT_EQ(out.iFormat, 0);
        // The last byte of every block is readable (AddressSanitizer checks).
        volatile uint8_t last = out.pY[static_cast<size_t>(out.iHeight) * out.iStrideY - 1];
        last = out.pU[static_cast<size_t>(out.iHeight / 2) * out.iStrideU - 1];
        last = out.pV[static_cast<size_t>(out.iHeight / 2) * out.iStrideV - 1];
        (void)last;
        return true;
    }
    void ReleaseAll() {
        for (auto& picture : m_pictures) EXPECT_TRUE(ORV_Decoder_ReleaseYUVFrame(&picture));
        m_pictures.clear();
    }

    ORV_Decoder_VideoHandle_t m_hVideo = 0;
    std::vector<std::string> m_md5s;
    std::vector<uint64_t> m_stamps;
    std::vector<uint8_t> m_sizeChanged;
    std::vector<ORV_Decoder_YUVFrame_t> m_pictures;
};

// Line sizes that a bare libavcodec decoder gives the first picture.
std::array<int, 3> BareLineSizes(const Stream& stream) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::array<int, 3> sizes{};
    for (const auto& unit : stream.units) {
        av_new_packet(packet, static_cast<int>(unit.data.size()));
        std::memcpy(packet->data, unit.data.data(), unit.data.size());
        avcodec_send_packet(ctx, packet);
        av_packet_unref(packet);
        if (avcodec_receive_frame(ctx, frame) == 0) {
            sizes = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
            break;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return sizes;
}

struct StreamCase {
    const char* name;
    bool pack;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name << (c.pack ? " packed" : " line sizes"); }

class StreamMatchTest : public VideoDecodeTest, public ::testing::WithParamInterface<StreamCase> {};

// Every picture equals ffmpeg's, in ffmpeg's order, and carries the time
// stamp of the frame that started it (ffprobe's coded picture number).
TEST_P(StreamMatchTest, PicturesAndStampsMatchFfmpeg) {
    const Stream& stream = GetStream(GetParam().name);
    ASSERT_FALSE(stream.units.empty());
    ASSERT_EQ(stream.md5s.size(), stream.units.size());
    for (size_t i = 0; i < stream.units.size(); ++i) Decode(stream.units[i], i, GetParam().pack);

    // Reordering holds back at most two pictures at the end of the stream.
    ASSERT_GE(m_md5s.size() + 2, stream.units.size());
    for (size_t k = 0; k < m_md5s.size(); ++k) {
        EXPECT_EQ(m_md5s[k], stream.md5s[k]) << "picture " << k;
        EXPECT_EQ(m_stamps[k], StampOf(static_cast<size_t>(stream.codedOrder[k]))) << "picture " << k;
        EXPECT_EQ(m_sizeChanged[k], k == 0 ? 1 : 0);
    }
    const auto& first = m_pictures.front();
    if (GetParam().pack) {
        EXPECT_EQ(first.iStrideY, first.iWidth);
        EXPECT_EQ(first.iStrideU, first.iWidth / 2);
        EXPECT_EQ(first.iStrideV, first.iWidth / 2);
    } else {
        const auto lines = BareLineSizes(stream);
        EXPECT_EQ(first.iStrideY, lines[0]);
        EXPECT_EQ(first.iStrideU, lines[1]);
        EXPECT_EQ(first.iStrideV, lines[2]);
    }
    ReleaseAll();
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamMatchTest,
                         ::testing::Values(StreamCase{"d1", false}, StreamCase{"d1", true},
                                           StreamCase{"d1_b", false}, StreamCase{"d1_b", true},
                                           StreamCase{"hd_b", false}),
                         [](const auto& info) {
                             return std::string(info.param.name) + (info.param.pack ? "_packed" : "_lines");
                         });

// With the decoder's line sizes the planes are the codec's own pictures,
// lent without a copy: a picture still held is never written by the codec,
// neither while it decodes the rest of the stream (B-frames reorder and
// reference them) nor after the decoder is gone, and the release export
// gives every one back.
TEST_F(VideoDecodeTest, HeldPicturesOutliveTheDecodingAndTheDecoder) {
    const Stream& stream = GetStream("d1_b");
    ASSERT_FALSE(stream.units.empty());
    for (size_t i = 0; i < stream.units.size(); ++i) Decode(stream.units[i], i, false);
    ASSERT_TRUE(ORV_Decoder_DeleteVideoDecoder(m_hVideo));
    m_hVideo = 0;
    ASSERT_FALSE(m_pictures.empty());
    for (size_t k = 0; k < m_pictures.size(); ++k) EXPECT_EQ(PictureMd5(m_pictures[k]), stream.md5s[k]) << k;
    ReleaseAll();
}

// Which frame types reach the codec, with and without B-frame dropping.
TEST_F(VideoDecodeTest, BFrameTable) {
    const auto& key = GetStream("d1").units.front();
    struct Row {
        uint8_t type;
        int throwB;
        bool decodes;
    };
    const Row rows[] = {
        {QVMX_FRAME_P, 0, true},  {QVMX_FRAME_I, 0, true},  {QVMX_FRAME_B, 0, true},  {QVMX_FRAME_A3, 0, true},
        {QVMX_FRAME_P, 1, true},  {QVMX_FRAME_I, 1, true},  {QVMX_FRAME_B, 1, false}, {QVMX_FRAME_A3, 1, true},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(ORV_Decoder_ResetVideoDecoder(m_hVideo));
        ASSERT_TRUE(ORV_Decoder_ThrowBFrame(m_hVideo, row.throwB));
        CLogCapture log;
        EXPECT_EQ(Decode(key, 0, false, 0, row.type), row.decodes)
            << "type " << int(row.type) << " throwB " << row.throwB;
        // A dropped frame never reaches the codec, so no decode failure is logged.
        EXPECT_EQ(log.Count("Decode false"), 0);
    }
    ReleaseAll();
}

// With dropping on, the non-B pictures of a B-frame stream still match ffmpeg.
TEST_F(VideoDecodeTest, DroppedBFramesLeaveTheOthersIntact) {
    const Stream& stream = GetStream("d1_b");
    ASSERT_TRUE(ORV_Decoder_ThrowBFrame(m_hVideo, 1));
    size_t dropped = 0;
    for (size_t i = 0; i < stream.units.size(); ++i) {
        const bool isB = stream.units[i].pictType == 'B';
        dropped += isB;
        const bool got = Decode(stream.units[i], i, true);
        if (isB) {
            EXPECT_FALSE(got);
        }
    }
    ASSERT_GT(dropped, 0u);
    std::vector<std::string> expected;
    for (size_t k = 0; k < stream.md5s.size(); ++k)
        if (stream.units[static_cast<size_t>(stream.codedOrder[k])].pictType != 'B') expected.push_back(stream.md5s[k]);
    ASSERT_GE(m_md5s.size() + 2, expected.size());
    for (size_t k = 0; k < m_md5s.size(); ++k) EXPECT_EQ(m_md5s[k], expected[k]) << "picture " << k;
    ReleaseAll();
}

// An attribute byte change rebuilds the codec once; the next stream then
// decodes on its own, and a new size is reported.
TEST_F(VideoDecodeTest, AttributeChangeRebuildsOnce) {
    const Stream& d1 = GetStream("d1");
    const Stream& cif = GetStream("cif");
    CLogCapture log;
    for (size_t i = 0; i < d1.units.size(); ++i) EXPECT_TRUE(Decode(d1.units[i], i, true, 0x01));
    EXPECT_EQ(log.Count("视频属性发生更改"), 1);
    for (size_t i = 0; i < cif.units.size(); ++i) EXPECT_TRUE(Decode(cif.units[i], i, true, 0x02));
    EXPECT_EQ(log.Count("视频属性发生更改"), 2);

    ASSERT_EQ(m_md5s.size(), d1.units.size() + cif.units.size());
    for (size_t k = 0; k < cif.units.size(); ++k) EXPECT_EQ(m_md5s[d1.units.size() + k], cif.md5s[k]);
    std::vector<uint8_t> changed(m_sizeChanged.size(), 0);
    changed[0] = 1;
    changed[d1.units.size()] = 1;
    EXPECT_EQ(m_sizeChanged, changed);
    EXPECT_EQ(m_pictures.back().iWidth, 352);
    EXPECT_EQ(m_pictures.back().iHeight, 288);

    // A reset forgets the size: the next picture reports a change again.
    ASSERT_TRUE(ORV_Decoder_ResetVideoDecoder(m_hVideo));
    EXPECT_TRUE(Decode(cif.units[0], 0, true, 0x02));
    EXPECT_EQ(m_sizeChanged.back(), 1);
    ReleaseAll();
}

TEST_F(VideoDecodeTest, FramesWithoutPictureAreRefused) {
    CLogCapture log;
    const std::vector<uint8_t> garbage(300, 0x47);
    EXPECT_FALSE(Decode({garbage, 'P'}, 0, false));
    EXPECT_EQ(log.Count("[TIP]Decode false,got_frame=0,pts=1700000000000000,frameLen=300"), 1);

    // No payload at all: refused before the codec, nothing logged.
    log.Clear();
    CTestFrame empty(QVMX_FRAME_P, {});
    ORV_Decoder_YUVFrame_t out{};
    EXPECT_FALSE(ORV_Decoder_VideoDecode(m_hVideo, empty.Get(), empty.Len(), &out, false));
    CTestFrame noPointer(QVMX_FRAME_P, std::vector<uint8_t>(16, 0));
    ORV_Decoder_Frame_t copy = *noPointer.Get();
    copy.pPayload = nullptr;
    EXPECT_FALSE(ORV_Decoder_VideoDecode(m_hVideo, &copy, noPointer.Len(), &out, false));
    EXPECT_FALSE(ORV_Decoder_VideoDecode(m_hVideo, nullptr, 100, &out, false));
    EXPECT_FALSE(ORV_Decoder_VideoDecode(m_hVideo, noPointer.Get(), 0, &out, false));
    EXPECT_EQ(log.Count("Decode false"), 0);

    // The handle still decodes after the refusals.
    EXPECT_TRUE(Decode(GetStream("d1").units[0], 0, false));
    ReleaseAll();
}

// Pictures that are not 8-bit 4:2:0 are refused with a warning instead of
// being copied as if they were.
TEST_F(VideoDecodeTest, OtherPixelFormatsAreRefused) {
    for (const char* name : {"yuv422", "yuv420p10"}) {
        ASSERT_TRUE(ORV_Decoder_ResetVideoDecoder(m_hVideo));
        CLogCapture log;
        const Stream& stream = GetStream(name);
        for (size_t i = 0; i < stream.units.size(); ++i) EXPECT_FALSE(Decode(stream.units[i], i, false)) << name;
        EXPECT_EQ(log.Count("is not 8-bit 4:2:0"), static_cast<int>(stream.units.size())) << name;
    }
}

TEST(VideoPlaneCheck, LineSizeTable) {
    struct Row {
        int y, u, v;
        bool sane;
    };
    const Row rows[] = {
        {736, 368, 368, true}, {1920, 960, 960, true}, {736, 368, 369, false}, {736, 369, 368, false},
        {736, 300, 300, false}, {0, 0, 0, false}, {-736, -368, -368, false}, {736, 736, 0, false},
    };
    for (const auto& r : rows) EXPECT_EQ(CVideoDecoder::PlanesLookSane(r.y, r.u, r.v), r.sane) << r.y << "," << r.u << "," << r.v;
}

}  // namespace
