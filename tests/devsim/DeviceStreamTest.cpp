// The simulator's live and playback streams: what goes on the wire checked
// against the FFmpeg command line, pacing, control from the command
// connection, the playback end event, the injected faults and the stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <thread>

#include "CByteReader.h"
#include "CByteWriter.h"
#include "CDeviceSimulator.h"
#include "CSimRecordingFile.h"
#include "CSimTestClient.h"
#include "DirEntries.h"

using namespace devsim;
using Clock = std::chrono::steady_clock;

namespace {

// Drives a CDeviceSimulator over real connections with CSimTestClient and checks its streams from
// the client side. The fixture raises the simulator to 16 video inputs, starts it and keeps one
// logged-in command connection, which carries the key-frame, audio, control and stop requests.
// Each stream or search opens a connection of its own, whose answer comes before any frame or
// record. Received payloads are written under a CTempDir and checked by running ffmpeg on them, so
// ffmpeg must be on the PATH. The last test builds its own simulator so that it can compare the
// open descriptors and threads before and after it.
const std::string kKey = "4815162342108016";
// The timeout for each Recv, RecvFrame, RecvRaw, WaitClosed and WaitForStreams call that does not
// give a shorter or longer one of its own.
constexpr int kWait = 2000;
// One second in microseconds, the unit of frame timestamps and recording bounds; for example t0 +
// 11 * kSecond is eleven seconds after t0.
constexpr uint64_t kSecond = 1000000;

// A private folder for the files handed to ffmpeg, removed with its files.
class CTempDir {
public:
    CTempDir() {
        // mkdtemp replaces the six X's in this buffer and creates the directory, so the buffer
        // must stay writable.
        char dir[] = "/tmp/devsim-stream-XXXXXX";
        if (mkdtemp(dir) != nullptr) m_path = dir;
    }
    // Only the files made by Write are unlinked, and rmdir succeeds only once the directory is
    // empty.
    ~CTempDir() {
        for (const auto& file : m_files) unlink(file.c_str());
        rmdir(m_path.c_str());
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = m_path + "/" + name;
        // The unnamed ofstream is flushed and closed at the end of this statement, so the whole
        // file is on disk before ffmpeg is run on the returned path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        m_files.push_back(path);
        return path;
    }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

// Reads the command's standard output through popen until end of file; the result is empty if
// popen fails, and stderr is captured only when the command redirects it itself.
std::string RunCommand(const std::string& cmd) {
    std::string out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n = 0;
        while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, n);
        // pclose waits for the child process to exit.
        pclose(pipe);
    }
    return out;
}

// ffmpeg's per-frame checksums of a raw H.264 file, without its header lines.
std::string FrameMd5(const std::string& path) {
    // -nostdin keeps ffmpeg off the test's input; because stderr is merged into the text, any
    // decoding error line becomes part of the result and makes comparisons fail.
    std::string text = RunCommand("ffmpeg -nostdin -v error -f h264 -i " + path + " -f framemd5 - 2>&1");
    std::string frames;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        // Lines that start with '#' are framemd5's header; every other non-empty line is one
        // decoded frame, so counting newlines counts pictures.
        if (!line.empty() && line[0] != '#') frames += line + "\n";
        from = end + 1;
    }
    return frames;
}

// The first picture of a raw H.264 file as 24-bit RGB, decoded by ffmpeg.
std::vector<uint8_t> FirstPictureRgb(const std::string& path) {
    // -frames:v 1 stops after the first picture, and rgb24 gives width * height * 3 bytes row by
    // row; ffmpeg's stderr is not read here.
    std::string rgb = RunCommand("ffmpeg -nostdin -v error -f h264 -i " + path + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    return {rgb.begin(), rgb.end()};
}

void ExpectColour(const std::vector<uint8_t>& rgb, int width, int x, int y, uint32_t expected, const std::string& what) {
    // Byte offset of pixel (x, y) in packed RGB rows; for width 704, x 88 and y 72 it is (72 * 704
    // + 88) * 3 = 152328.
    size_t at = (static_cast<size_t>(y) * width + x) * 3;
    ASSERT_LT(at + 2, rgb.size()) << what;
    for (int c = 0; c < 3; ++c) {
        // expected is 0xRRGGBB: c = 0 shifts by 16 for red, c = 1 by 8 for green, c = 2 by 0 for
        // blue; the tolerance of 4 allows for encoder loss.
        int want = static_cast<int>((expected >> (16 - 8 * c)) & 0xFF);
        EXPECT_NEAR(rgb[at + c], want, 4) << what << " component " << c << " at " << x << "," << y;
    }
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& pieces) {
    std::vector<uint8_t> out;
    for (const auto& p : pieces) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A device date and time of a local time.
std::vector<uint8_t> DeviceTime(uint64_t us) {
    // Fractions of a second are dropped; localtime_r converts in the local zone, matching the
    // mktime of MorningUs.
    time_t seconds = static_cast<time_t>(us / kSecond);
    std::tm t{};
    localtime_r(&seconds, &t);
    // Twelve bytes: a 16-bit year, 1-based month, day, a zero byte, hour, minute, second and a
    // 32-bit zero.
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U16(static_cast<uint16_t>(t.tm_year + 1900));
    w.U8(static_cast<uint8_t>(t.tm_mon + 1));
    w.U8(static_cast<uint8_t>(t.tm_mday));
    w.U8(0);
    w.U8(static_cast<uint8_t>(t.tm_hour));
    w.U8(static_cast<uint8_t>(t.tm_min));
    w.U8(static_cast<uint8_t>(t.tm_sec));
    w.U32(0);
    return out;
}

// A record or segment search condition: the listed channels, the type mask,
// either lock state, the period.
std::vector<uint8_t> SearchCondition(std::vector<uint8_t> channels, uint32_t types, uint64_t fromUs, uint64_t toUs) {
    std::vector<uint8_t> cond;
    CByteWriter w(cond);
    // The count is written before padding, so it still gives the real number of listed channels.
    w.U8(static_cast<uint8_t>(channels.size()));
    // The channel list is always 16 bytes: short lists are padded with zeros, and entries past 16
    // are cut off.
    channels.resize(16);
    w.Bytes(channels.data(), 16);
    w.U32(0);
    w.U32(types);
    w.U8(2);
    // With the 1 + 16 + 4 + 4 + 1 bytes before them, the two 12-byte times make a 50-byte
    // condition.
    auto from = DeviceTime(fromUs), to = DeviceTime(toUs);
    w.Bytes(from.data(), from.size());
    w.Bytes(to.data(), to.size());
    return cond;
}

// 2026-12-01 10:00:00 local time, in µs.
uint64_t MorningUs() {
    std::tm base{};
    base.tm_year = 126;
    base.tm_mon = 11;
    base.tm_mday = 1;
    base.tm_hour = 10;
    // -1 lets mktime choose whether daylight saving applies; the result depends on the local time
    // zone.
    base.tm_isdst = -1;
    return static_cast<uint64_t>(mktime(&base)) * kSecond;
}

std::vector<uint8_t> U32s(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    // Each value is appended by a fresh writer on the same vector, in CByteWriter's byte order.
    for (uint32_t v : values) CByteWriter(out).U32(v);
    return out;
}

class DeviceStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Index 53 of the capacity must be changed before Start.
        auto capacity = m_sim.Capacity();
        capacity[53] = 16;  // video inputs
        m_sim.SetCapacity(capacity);
        ASSERT_TRUE(m_sim.Start());
        // This login connection serves every Command call of the test.
        m_command = Connect(CMD_LOGIN);
    }

    // Opens a new connection per call and expects the answer's command to be cmd + 1 with the
    // given result; the client is returned even on failure, so a caller can check that no frame
    // follows.
    std::unique_ptr<CSimTestClient> Connect(uint16_t cmd, const std::vector<uint8_t>& data = {}, uint8_t channel = 0,
                                            uint32_t result = RES_OK) {
        auto client = std::make_unique<CSimTestClient>(kKey, m_sim.Port());
        EXPECT_TRUE(client->Request(cmd, "admin", "admin123", data, channel));
        auto answer = client->Recv(kWait);
        EXPECT_TRUE(answer && answer->Cmd() == cmd + 1) << std::hex << cmd;
        if (answer) {
            EXPECT_EQ(answer->dwResult, result) << std::hex << cmd;
        }
        return client;
    }
    // An 11-byte start request: stream number, a 1, a 32-bit zero, the socket value and a 1; the
    // socket value is how later commands and StreamOf name this stream.
    std::unique_ptr<CSimTestClient> StartLive(uint8_t channel, uint8_t stream, uint32_t socket) {
        std::vector<uint8_t> req;
        CByteWriter w(req);
        w.U8(stream);
        w.U8(1);
        w.U32(0);
        w.U32(socket);
        w.U8(1);
        return Connect(CMD_REALPLAY_START, req, channel);
    }
    // A 34-byte playback request: a 32-bit zero, the start and end device times, a 1, the socket
    // value and a 1; the channel goes in the packet header.
    std::unique_ptr<CSimTestClient> StartPlayback(uint8_t channel, uint64_t from, uint64_t to, uint32_t socket) {
        std::vector<uint8_t> req;
        CByteWriter w(req);
        w.U32(0);
        auto a = DeviceTime(from), b = DeviceTime(to);
        w.Bytes(a.data(), a.size());
        w.Bytes(b.data(), b.size());
        w.U8(1);
        w.U32(socket);
        w.U8(1);
        return Connect(CMD_PLAYBACK_START, req, channel);
    }
    // A request on the command connection; its answer's result.
    uint32_t Command(uint16_t cmd, const std::vector<uint8_t>& data, std::vector<uint8_t>* answerData = nullptr) {
        // Answers are paired with requests only by order on this connection.
        EXPECT_TRUE(m_command->Request(cmd, "admin", "admin123", data));
        auto answer = m_command->Recv(kWait);
        EXPECT_TRUE(answer) << std::hex << cmd;
        // Without an answer, 0xFFFFFFFF is returned as the result and answerData is left as it
        // was.
        if (!answer) return 0xFFFFFFFF;
        if (answerData != nullptr) *answerData = answer->data;
        return answer->dwResult;
    }
    // A search on a connection of its own: every record of every packet.
    std::vector<std::vector<uint8_t>> Search(uint16_t cmd, const std::vector<uint8_t>& cond, size_t recordSize) {
        // A separate connection keeps the search packets apart from the command connection's
        // answers.
        CSimTestClient client(kKey, m_sim.Port());
        EXPECT_TRUE(client.Request(cmd, "admin", "admin123", cond));
        std::vector<std::vector<uint8_t>> out;
        for (;;) {
            auto packet = client.Recv(kWait);
            if (!packet) {
                ADD_FAILURE() << "search not ended";
                return out;
            }
            // Each packet is cut into fixed-size records; a trailing partial record is dropped.
            for (size_t at = 0; at + recordSize <= packet->data.size(); at += recordSize)
                out.emplace_back(packet->data.begin() + static_cast<long>(at), packet->data.begin() + static_cast<long>(at + recordSize));
            // A non-zero byFlag marks the last packet; without it, the loop ends only through the
            // timeout failure above.
            if (packet->byFlag != 0) return out;
        }
    }
    // Takes the first stream record with the given socket value; after the failure it returns a
    // default-constructed SimStreamInfo.
    SimStreamInfo StreamOf(uint32_t socket) {
        for (const auto& info : m_sim.Streams())
            if (info.dwClientSocket == socket) {
            return info;
        }
        ADD_FAILURE() << "no stream for socket " << socket;
        return {};
    }

    // Declared before m_command, so the command connection is destroyed before the simulator.
    CDeviceSimulator m_sim{kKey};
    std::unique_ptr<CSimTestClient> m_command;
};

TEST_F(DeviceStreamTest, LiveStreamsCarryTheEncodedPictureOfTheirChannel) {
    // Channel 5's main picture becomes 1080p before any clip is encoded, so its clip is made at
    // that size.
    SimChannelVideo full = m_sim.ChannelVideo(5);
    full.main.wWidth = 1920;
    full.main.wHeight = 1080;
    m_sim.SetChannelVideo(5, full);
    struct Case {
        uint8_t channel, stream;
        int width, height;
        uint32_t rgb;
        std::optional<uint32_t> centre;
    };
    const SimChannelVideo video0 = CDeviceSimulator::DefaultChannelVideo(0);
    const SimChannelVideo video3 = CDeviceSimulator::DefaultChannelVideo(3);
    const Case cases[] = {
        {0, 1, 704, 576, video0.main.dwRgb, std::nullopt},
        {0, 2, 352, 288, video0.sub.dwRgb, std::nullopt},
        {3, 1, 704, 576, video3.main.dwRgb, video3.main.squareRgb},
        {5, 1, 1920, 1080, full.main.dwRgb, std::nullopt},
    };
    // The main and sub pictures of channel 0 differ, so a stream carrying the wrong one fails the
    // colour check.
    EXPECT_NE(video0.main.dwRgb, video0.sub.dwRgb);
    // Encoded before the starts: a 1080p loop takes long under load, and the
    // start's answer waits for it.
    for (const Case& c : cases) ASSERT_TRUE(m_sim.StreamClip(c.channel, c.stream));
    std::vector<std::unique_ptr<CSimTestClient>> streams;
    // Socket values 100 to 103, one per case, in the order of cases.
    for (size_t i = 0; i < std::size(cases); ++i) streams.push_back(StartLive(cases[i].channel, cases[i].stream, 100 + static_cast<uint32_t>(i)));

    CTempDir dir;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "channel " << int(c.channel) << " stream " << int(c.stream));
        auto clip = m_sim.StreamClip(c.channel, c.stream);
        ASSERT_TRUE(clip);
        // 50 pictures, two seconds of loop at the 25 frames per second checked below.
        ASSERT_EQ(clip->video.size(), 50u);
        // Past the end of the loop, so that the replay is seen too.
        const size_t videoFrames = clip->video.size() + 5;
        std::vector<std::vector<uint8_t>> received, source;
        // Numbers start at 1 and count audio and video frames alike.
        uint8_t number = 1;
        while (received.size() < videoFrames) {
            auto frame = streams[i]->RecvFrame(kWait);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->head.byFrameNo, number++);
            EXPECT_EQ(frame->head.byChannel, c.channel);
            EXPECT_EQ(frame->head.byFrameRate, 25);
            if (frame->head.byFrameType == FRAME_AUDIO) {
                EXPECT_EQ(frame->head.byAudioCodec, kAudioCodecG711A);
                EXPECT_EQ(frame->head.byAudioAttr, 0x61);
                EXPECT_EQ(frame->payload, clip->audio);
                // At G.711's 8000 one-byte samples a second, 320 bytes are 40 ms, one video frame
                // interval at 25 fps.
                EXPECT_EQ(frame->payload.size(), 320u);
                continue;
            }
            // The position in the loop; received.size() 50 gives 0 again, so the replay must
            // restart with a key frame.
            size_t at = received.size() % clip->video.size();
            EXPECT_EQ(frame->head.byFrameType, at == 0 ? FRAME_I : FRAME_P) << received.size();
            EXPECT_EQ(frame->head.wWidth, c.width);
            EXPECT_EQ(frame->head.wHeight, c.height);
            EXPECT_EQ(frame->head.byAudioAttr, 0x61) << "the pictures announce the stream's audio";
            received.push_back(frame->payload);
            source.push_back(clip->video[at]);
        }
        std::string got = dir.Write("got" + std::to_string(i) + ".h264", Concat(received));
        std::string want = dir.Write("src" + std::to_string(i) + ".h264", Concat(source));
        std::string md5 = FrameMd5(want);
        // 55 lines: every one of the 50 + 5 source pictures decodes.
        EXPECT_EQ(std::count(md5.begin(), md5.end(), '\n'), static_cast<long>(videoFrames));
        // Equal checksums mean the received payloads decode to the same pictures as the clip.
        EXPECT_EQ(FrameMd5(got), md5);
        // The picture moves: every picture of the loop differs from the others.
        std::set<std::string> pictures;
        // Walks the first 50 framemd5 lines; the checksum is the text after the last comma of each
        // line.
        for (size_t from = 0, n = 0; n < clip->video.size() && from < md5.size(); ++n) {
            const size_t end = md5.find('\n', from);
            const size_t comma = md5.rfind(',', end);
            pictures.insert(md5.substr(comma + 1, end - comma - 1));
            from = end + 1;
        }
        EXPECT_EQ(pictures.size(), clip->video.size());

        auto rgb = FirstPictureRgb(got);
        // Only the first picture is decoded: for 704 x 576 that is 704 * 576 * 3 = 1216512 bytes.
        ASSERT_EQ(rgb.size(), static_cast<size_t>(c.width * c.height * 3));
        // One eighth in from the corner samples the background; the centre samples channel 3's
        // square or, for the other cases, the background again.
        ExpectColour(rgb, c.width, c.width / 8, c.height / 8, c.rgb, "corner");
        ExpectColour(rgb, c.width, c.width / 2, c.height / 2, c.centre.value_or(c.rgb), "centre");
    }

    // The video-size record follows the main picture.
    std::vector<uint8_t> size;
    // Asked with channel 5 in the header on the command connection.
    m_command->Request(0x0223, "admin", "admin123", {}, 5);
    auto answer = m_command->Recv(kWait);
    ASSERT_TRUE(answer);
    // Integer divisions give 1920 / 22 = 87 and 1080 / 18 = 60.
    EXPECT_EQ(answer->data, U32s({1920, 1080, 1920 / 22, 1080 / 18}));
    // Channel 0's block keeps the default 704 x 576 picture.
    EXPECT_EQ(m_sim.ConfigBlock(0x0223, 0), U32s({704, 576, 32, 32}));
}

TEST_F(DeviceStreamTest, LiveStreamIsPacedNumberedAndControlled) {
    // Added before the start, so the stream's first frame number is 250.
    StreamScript wrap;
    wrap.kind = StreamKind::Live;
    wrap.channel = 1;
    wrap.firstFrameNo = 250;
    m_sim.AddStreamScript(wrap);
    const uint32_t socket = 77;
    auto stream = StartLive(1, 1, socket);

    // Numbers wrap from 255 to 0; 25 video frames take a second.
    uint8_t number = 250;
    std::vector<uint64_t> stamps;
    auto first = Clock::now();
    // 26 video timestamps span 25 frame intervals, one second at 25 fps; audio frames are counted
    // in numbering only.
    while (stamps.size() < 26) {
        auto frame = stream->RecvFrame(kWait);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->head.byFrameNo, number++);
        if (frame->head.byFrameType == FRAME_AUDIO) continue;
        // The clock restarts at the first video frame, so connection setup is not measured.
        if (stamps.empty()) first = Clock::now();
        stamps.push_back(frame->head.qwTimeStamp);
    }
    // At least 900 ms of wall time shows pacing rather than a burst.
    EXPECT_GE(Clock::now() - first, std::chrono::milliseconds(900));
    // The timestamps span 1000000 µs, within 150 ms.
    EXPECT_NEAR(static_cast<double>(stamps.back() - stamps.front()), 1000000.0, 150000.0);

    // A key frame on request, in the middle of the loop; the loop goes on
    // from there.
    EXPECT_EQ(Command(CMD_IFRAME_MAKE, U32s({socket})), RES_OK);
    // Up to two P frames may already be on their way before the requested key frame.
    int untilKey = 0;
    for (;;) {
        auto frame = stream->RecvFrame(kWait);
        ASSERT_TRUE(frame);
        if (frame->head.byFrameType == FRAME_AUDIO) continue;
        if (frame->head.byFrameType == FRAME_I) break;
        ASSERT_LT(++untilKey, 3) << "no key frame after the request";
    }
    auto next = stream->RecvFrame(kWait);
    // The key frame is followed by its audio, then by a P frame.
    ASSERT_TRUE(next && next->head.byFrameType == FRAME_AUDIO);
    next = stream->RecvFrame(kWait);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->head.byFrameType, FRAME_P);
    EXPECT_EQ(StreamOf(socket).dwKeyFrameRequests, 1u);

    // Audio off: video only from then on, announcing no audio.
    std::vector<uint8_t> status;
    // The five bytes are the socket value 77 and zeros, and the stream records the switch value 0
    // in audioSwitches.
    EXPECT_EQ(Command(CMD_REALPLAY_AUDIO_SWITCH, {socket, 0, 0, 0, 0}), RES_OK);
    EXPECT_EQ(Command(CMD_REALPLAY_AUDIO_STATUS, U32s({socket}), &status), RES_OK);
    EXPECT_EQ(status, std::vector<uint8_t>{0});
    // Discarded without checking.
    stream->RecvFrame(kWait);  // one may have been on its way
    for (int i = 0; i < 3; ++i) {
        auto frame = stream->RecvFrame(kWait);
        ASSERT_TRUE(frame);
        EXPECT_NE(frame->head.byFrameType, FRAME_AUDIO);
        EXPECT_EQ(frame->head.byAudioAttr, 0);
    }

    // The stop names the stream by its socket value and closes it.
    EXPECT_EQ(Command(CMD_REALPLAY_STOP, U32s({socket + 1})), RES_WRONG_PARAM);
    EXPECT_EQ(Command(CMD_PLAYBACK_STOP, U32s({socket})), RES_WRONG_PARAM) << "not a playback";
    EXPECT_EQ(Command(CMD_REALPLAY_STOP, U32s({socket})), RES_OK);
    EXPECT_TRUE(stream->WaitClosed(kWait));
    // at(0) is the only stream of this test.
    ASSERT_TRUE(m_sim.WaitForStreams([](const auto& all) { return !all.at(0).bRunning; }, kWait));
    SimStreamInfo info = StreamOf(socket);
    EXPECT_TRUE(info.bStopRequested);
    EXPECT_EQ(info.eKind, StreamKind::Live);
    EXPECT_EQ(info.byChannel, 1);
    // The 11 bytes sent by StartLive are kept as the request.
    EXPECT_EQ(info.request.size(), 11u);
    EXPECT_EQ(info.audioSwitches, std::vector<uint8_t>{0});
    // The count starts at 250 for the first frame, so after 100 frames the last number is (249 +
    // 100) mod 256 = 93.
    EXPECT_EQ(info.byLastFrameNo, static_cast<uint8_t>(249 + info.qwFramesSent));
}

TEST_F(DeviceStreamTest, LiveStartsThatTheDeviceRefuses) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint8_t channel;
    } cases[] = {
        {"short", std::vector<uint8_t>(10, 0), 0},
        {"stream 3", {3, 1, 0, 0, 0, 0, 9, 0, 0, 0, 1}, 0},
        {"transport 1", {1, 1, 1, 0, 0, 0, 9, 0, 0, 0, 1}, 0},
        {"channel 16", {1, 1, 0, 0, 0, 0, 9, 0, 0, 0, 1}, 16},
    };
    for (const auto& c : cases) {
        auto client = Connect(CMD_REALPLAY_START, c.data, c.channel, RES_WRONG_PARAM);
        // A refused start delivers no frame within 100.
        EXPECT_FALSE(client->RecvFrame(100)) << c.name;
    }
    // Not on the command connection.
    EXPECT_EQ(Command(CMD_REALPLAY_START, {1, 1, 0, 0, 0, 0, 9, 0, 0, 0, 1}), RES_OPERATE);
    // None of the refused starts left a stream record.
    EXPECT_TRUE(m_sim.Streams().empty());
}

// A device that starts its streams at its next key frame: the answer comes
// at once, then nothing until the delay is over, whatever key-frame request
// comes meanwhile; the first frame is a key frame. Live views and playbacks.
TEST_F(DeviceStreamTest, TheFirstKeyFrameComesAsLateAsTheDeviceSays) {
    constexpr auto kDelay = std::chrono::milliseconds(700);
    // The delay is given in milliseconds.
    m_sim.SetFirstKeyFrameDelay(static_cast<uint32_t>(kDelay.count()));
    const uint64_t t0 = MorningUs();
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "playback");
        const uint32_t socket = live ? 61 : 62;
        // Taken before the start request, so the measured wait includes the start's answer.
        const auto answered = Clock::now();
        auto stream = live ? StartLive(0, 2, socket) : StartPlayback(0, t0, t0 + 60 * kSecond, socket);
        // Sent after the answer and before any frame; it must not bring the first frame forward.
        EXPECT_EQ(Command(CMD_IFRAME_MAKE, U32s({socket})), RES_OK);
        auto frame = stream->RecvFrame(kWait);
        ASSERT_TRUE(frame);
        EXPECT_GE(Clock::now() - answered, kDelay);
        EXPECT_EQ(frame->head.byFrameType, FRAME_I);
    }
}

TEST_F(DeviceStreamTest, PlaybackPlaysTheRecordingsUnderControlAndEndsWithItsEvent) {
    const uint64_t t0 = MorningUs();
    // The third field is the recording type: 2, 4 and 1 here, matched by the search masks below.
    const SimRecording timed{t0, t0 + 4 * kSecond, 2}, alarm{t0 + 10 * kSecond, t0 + 12 * kSecond, 4},
        manual{t0 + 100 * kSecond, t0 + 200 * kSecond, 1};
    m_sim.SetRecordings(1, {timed, alarm});
    m_sim.SetRecordings(2, {manual});

    // The searches report the recordings that the condition selects.
    auto condition = [&](std::vector<uint8_t> channels, uint32_t types) {
        return SearchCondition(std::move(channels), types, t0 - 3600 * kSecond, t0 + 3600 * kSecond);
    };
    // Mask 7 selects all three recordings; they come in channel order 1 then 2, even though the
    // condition lists 2 first.
    EXPECT_EQ(Search(CMD_REC_SEARCH, condition({2, 1}, 7), 34),
              (std::vector<std::vector<uint8_t>>{m_sim.RecordFile(1, timed), m_sim.RecordFile(1, alarm),
                                                 m_sim.RecordFile(2, manual)}));
    // Mask 4 keeps only the type-4 alarm recording.
    EXPECT_EQ(Search(CMD_REC_SEARCH, condition({1, 2}, 4), 34),
              (std::vector<std::vector<uint8_t>>{m_sim.RecordFile(1, alarm)}));
    // Whole seconds, fraction dropped.
    auto seconds = [&](uint64_t us) { return static_cast<uint32_t>(us / kSecond); };
    // Segment records are 12 bytes: type, start second and end second.
    EXPECT_EQ(Search(CMD_REC_SEGMENT_SEARCH, condition({1}, 7), 12),
              (std::vector<std::vector<uint8_t>>{U32s({2, seconds(timed.qwStartUs), seconds(timed.qwEndUs)}),
                                                 U32s({4, seconds(alarm.qwStartUs), seconds(alarm.qwEndUs)})}));

    // Playback of 1 s to 11 s: from its start, a key frame and its audio.
    auto message = Connect(CMD_MSG_CHANNEL);
    const uint32_t socket = 55;
    // The range starts 1 s into the timed recording and ends 1 s before the end of the alarm
    // recording.
    auto stream = StartPlayback(1, t0 + kSecond, t0 + 11 * kSecond, socket);
    auto frame = stream->RecvFrame(kWait);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->head.byFrameType, FRAME_I);
    EXPECT_EQ(frame->head.qwTimeStamp, t0 + kSecond);
    EXPECT_EQ(frame->head.byChannel, 1);
    frame = stream->RecvFrame(kWait);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->head.byFrameType, FRAME_AUDIO);
    EXPECT_EQ(frame->head.qwTimeStamp, t0 + kSecond);

    // Paused: silence. A step: one video frame, the next one.
    auto control = [&](uint32_t command, uint32_t value = 0) {
        // Every control carries the socket value, a command and a value.
        return Command(CMD_PLAYBACK_CONTROL, U32s({socket, command, value}));
    };
    EXPECT_EQ(control(3), RES_OK);
    uint64_t last = frame->head.qwTimeStamp;
    while (auto late = stream->RecvFrame(150)) last = late->head.qwTimeStamp;
    EXPECT_TRUE(stream->RecvRaw(1, 300).empty());
    EXPECT_EQ(control(10), RES_OK);
    frame = stream->RecvFrame(kWait);
    ASSERT_TRUE(frame);
    // One step is one frame interval, 40000 µs at 25 fps.
    EXPECT_EQ(frame->head.qwTimeStamp, last + 40000);
    EXPECT_NE(frame->head.byFrameType, FRAME_AUDIO);
    // A single frame per step.
    EXPECT_TRUE(stream->RecvRaw(1, 200).empty());

    // 8x: key frames only, 2 s of recorded time apart, the gap between the
    // recordings skipped; then the end of the range is announced.
    EXPECT_EQ(control(7, 13), RES_WRONG_PARAM);
    EXPECT_EQ(control(7, 3), RES_OK);
    EXPECT_EQ(control(4), RES_OK);
    std::vector<uint64_t> keys;
    while (keys.size() < 2) {
        frame = stream->RecvFrame(kWait);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->head.byFrameType, FRAME_I);
        keys.push_back(frame->head.qwTimeStamp);
    }
    // From the paused position the next key frame is at 3 s; 5 s would be past the timed
    // recording's end at 4 s, so the next is the alarm recording's start at 10 s, and the next
    // step reaches the range end at 11 s.
    EXPECT_EQ(keys, (std::vector<uint64_t>{t0 + 3 * kSecond, t0 + 10 * kSecond}));
    auto end = message->Recv(kWait);
    ASSERT_TRUE(end);
    // The end event is sub-command 128 on the playback's channel, carrying the socket value.
    EXPECT_EQ(end->bySubCmd, 128);
    EXPECT_EQ(end->byChannel, 1);
    EXPECT_EQ(end->data, U32s({socket}));
    // After the end event the stream sends nothing more.
    EXPECT_TRUE(stream->RecvRaw(1, 200).empty());

    // Back to the key frame shown last, at once.
    EXPECT_EQ(control(8), RES_OK);
    frame = stream->RecvFrame(kWait);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->head.byFrameType, FRAME_I);
    EXPECT_EQ(frame->head.qwTimeStamp, t0 + 10 * kSecond);

    SimStreamInfo info = StreamOf(socket);
    EXPECT_EQ(info.eKind, StreamKind::Playback);
    EXPECT_TRUE(info.bRunning);
    // The range has ended, yet the stream keeps running until it is stopped.
    EXPECT_TRUE(info.bRangeEnded);
    EXPECT_EQ(info.qwRangeStartUs, t0 + kSecond);
    EXPECT_EQ(info.qwRangeEndUs, t0 + 11 * kSecond);
    EXPECT_EQ(info.bySpeedCode, 3);
    // Every control is recorded in order, the refused one included.
    EXPECT_EQ(info.controls, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}, {10, 0}, {7, 13}, {7, 3}, {4, 0}, {8, 0}}));
    EXPECT_EQ(Command(CMD_PLAYBACK_STOP, U32s({socket})), RES_OK);
    EXPECT_TRUE(stream->WaitClosed(kWait));
}

// A record downloads as its recording in the device's recording format
// (CSimRecordingFile: the channel's main-picture loop re-stamped from the
// record's start), as many bytes as the search gave it and the answer
// announces, then the end marker. The pictures' payloads alone are H.264
// that ffmpeg decodes, every one of them.
TEST_F(DeviceStreamTest, ARecordDownloadsAsItsRecordingInTheRecordingFormat) {
    const uint64_t t0 = MorningUs();
    // 3010000 µs at 40000 µs a picture is 75.25, so pictures stamped 0 to 3000 ms make 76.
    const SimRecording recording{t0, t0 + 3 * kSecond + 10000, 4};  // 76 pictures
    m_sim.SetRecordings(2, {recording});
    // Encoded now, not within the search's wait for its answer.
    const auto clip = m_sim.StreamClip(2, 1);
    ASSERT_TRUE(clip);
    const auto records = Search(CMD_REC_SEARCH, SearchCondition({2}, 7, t0, t0 + 60 * kSecond), 34);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], m_sim.RecordFile(2, recording));
    // The size is the last 8 bytes of the 34-byte record, at offset 26.
    const uint64_t size = CByteReader(records[0].data() + 26, 8).U64();
    // Built locally from the same clip and bounds, so its bytes are what the download must carry.
    CSimRecordingFile expected({clip, 2, true}, recording.qwStartUs, recording.qwEndUs);
    ASSERT_EQ(size, expected.Size());
    std::vector<uint8_t> file(size);
    ASSERT_EQ(expected.Read(file.data(), file.size()), size);

    CSimTestClient download(kKey, m_sim.Port());
    std::vector<uint8_t> request = {7, 0, 0, 0};  // the client's socket value
    request.insert(request.end(), records[0].begin(), records[0].end());
    ASSERT_TRUE(download.Request(CMD_REC_DOWNLOAD_START, "admin", "admin123", request, 2));
    auto answer = download.Recv(kWait);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->dwResult, RES_OK);
    ASSERT_EQ(answer->data.size(), 8u);
    EXPECT_EQ(CByteReader(answer->data.data(), 8).U64(), size);
    // The file is followed by a 16-byte end marker; the wait is five times longer for the larger
    // transfer.
    std::vector<uint8_t> bytes = download.RecvRaw(size + 16, 5 * kWait);
    ASSERT_EQ(bytes.size(), size + 16);
    EXPECT_EQ(std::string(bytes.end() - 16, bytes.end()), "VORTANE-MIRELHOX");
    bytes.resize(size);
    // Byte for byte equal to the locally built file.
    EXPECT_TRUE(bytes == file);

    std::vector<uint8_t> pictures;
    size_t count = 0;
    for (size_t at = 0; at < bytes.size();) {
        // Each frame is a head of kFrameHeadLen bytes followed by dwPayloadLen bytes of payload; a
        // head that cannot be decoded stops the walk.
        auto head = SimFrameHead::Decode(&bytes[at], bytes.size() - at);
        ASSERT_TRUE(head);
        const auto payload = bytes.begin() + static_cast<long>(at + kFrameHeadLen);
        if (head->byFrameType != FRAME_AUDIO) {
            pictures.insert(pictures.end(), payload, payload + head->dwPayloadLen);
            ++count;
        }
        at += kFrameHeadLen + head->dwPayloadLen;
    }
    EXPECT_EQ(count, 76u);
    CTempDir dir;
    const std::string decoded = FrameMd5(dir.Write("pictures.h264", pictures));
    // One framemd5 line per picture; the first 500 characters are printed on failure.
    EXPECT_EQ(static_cast<size_t>(std::count(decoded.begin(), decoded.end(), '\n')), count) << decoded.substr(0, 500);
}

TEST_F(DeviceStreamTest, ScriptedFaultsBreakTheStreamAtTheirFrame) {
    struct Case {
        const char* name;
        StreamFault fault;
        uint32_t value;
    };
    const Case cases[] = {
        {"gap", StreamFault::FrameNoGap, 2}, {"junk", StreamFault::Junk, 100},    {"A3", StreamFault::A3Successor, 0},
        {"close", StreamFault::Close, 10},   {"pause", StreamFault::Silence, 400}, {"silence", StreamFault::Silence, 0},
    };
    // Every case on a channel of its own, all at once; each fault hits the
    // fifth frame (a video frame after V A V A).
    std::vector<std::unique_ptr<CSimTestClient>> streams;
    // Channel i with socket value 200 + i, for six channels.
    for (uint8_t i = 0; i < std::size(cases); ++i) {
        StreamScript script;
        script.channel = i;
        // Index 4 counts from zero, so the fault hits the fifth frame.
        script.faults = {{4, cases[i].fault, cases[i].value}};
        m_sim.AddStreamScript(script);
        streams.push_back(StartLive(i, 1, 200 + i));
    }
    for (uint8_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        CSimTestClient& stream = *streams[i];
        SCOPED_TRACE(c.name);
        std::optional<CSimTestClient::Frame> frame;
        for (int n = 0; n < 4; ++n) {
            frame = stream.RecvFrame(kWait);
            ASSERT_TRUE(frame);
        }
        // Frames 1 to 4 arrived.
        ASSERT_EQ(frame->head.byFrameNo, 4);
        const uint64_t before = frame->head.qwTimeStamp;
        switch (c.fault) {
            case StreamFault::FrameNoGap:
                frame = stream.RecvFrame(kWait);
                ASSERT_TRUE(frame);
                // Value 2 skips two numbers.
                EXPECT_EQ(frame->head.byFrameNo, 7) << "frames 5 and 6 lost";
                break;
            case StreamFault::Junk: {
                auto junk = stream.RecvRaw(100, kWait);
                ASSERT_EQ(junk.size(), 100u);
                // Without any zero byte, the junk cannot contain a 00 00 01 start code.
                EXPECT_EQ(std::count(junk.begin(), junk.end(), 0), 0) << "no start code can hide in it";
                frame = stream.RecvFrame(kWait);
                ASSERT_TRUE(frame);
                // The stream resumes with the fifth frame, still numbered 5.
                EXPECT_EQ(frame->head.byFrameNo, 5);
                break;
            }
            case StreamFault::A3Successor:
                frame = stream.RecvFrame(kWait);
                ASSERT_TRUE(frame);
                // The A3 frame takes number 5 and is followed by an audio frame.
                EXPECT_EQ(frame->head.byFrameType, FRAME_A3);
                EXPECT_EQ(frame->head.byFrameNo, 5);
                frame = stream.RecvFrame(kWait);
                ASSERT_TRUE(frame);
                EXPECT_EQ(frame->head.byFrameType, FRAME_AUDIO);
                break;
            case StreamFault::Close: {
                // 11 bytes are asked for, but the connection closes after 10 bytes of the fifth
                // frame, which begin with 00 00 01.
                auto part = stream.RecvRaw(11, kWait);
                EXPECT_EQ(part.size(), 10u);
                EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + 3), (std::vector<uint8_t>{0, 0, 1}));
                EXPECT_TRUE(stream.WaitClosed(kWait));
                break;
            }
            case StreamFault::Silence:
                if (c.value == 0) {
                    // Value 0 stops the stream's output entirely; it stays open until stopped by
                    // command.
                    EXPECT_TRUE(stream.RecvRaw(1, 400).empty());
                    EXPECT_EQ(Command(CMD_REALPLAY_STOP, U32s({200u + i})), RES_OK);
                    EXPECT_TRUE(stream.WaitClosed(kWait));
                    break;
                }
                // The held frame keeps its time; the next one is made after
                // the silence.
                for (uint8_t number : {5, 6, 7}) {
                    frame = stream.RecvFrame(kWait);
                    ASSERT_TRUE(frame);
                    EXPECT_EQ(frame->head.byFrameNo, number);
                }
                // Frame 7 must come at least 380 ms after frame 4, 20 ms less than the 400 ms
                // silence.
                EXPECT_GE(frame->head.qwTimeStamp - before, 380000u);
                break;
        }
    }
}

TEST(DeviceStreamStop, ManyStreamsEndInBoundedTimeAndLeaveNothingOpen) {
    std::thread([] {}).join();  // ThreadSanitizer's helper thread, before the counts
    // Baseline counts, taken before the simulator exists.
    size_t fds = CountEntries("/proc/self/fd");
    size_t threads = CountEntries("/proc/self/task");
    {
        CDeviceSimulator sim(kKey);
        auto capacity = sim.Capacity();
        capacity[53] = 16;
        sim.SetCapacity(capacity);
        // 16 D1 streams and 4 of 1080p.
        for (uint8_t ch = 0; ch < 4; ++ch) {
            SimChannelVideo video = sim.ChannelVideo(ch);
            // The sub pictures of channels 0 to 3 become 1080p.
            video.sub.wWidth = 1920;
            video.sub.wHeight = 1080;
            sim.SetChannelVideo(ch, video);
        }
        // Encoded now: twenty encodings at once under load can outlast the
        // wait for the start answers.
        for (uint8_t ch = 0; ch < 16; ++ch) {
            ASSERT_TRUE(sim.StreamClip(ch, 1));
            if (ch < 4) {
                ASSERT_TRUE(sim.StreamClip(ch, 2));
            }
        }
        ASSERT_TRUE(sim.Start());
        CSimTestClient command(kKey, sim.Port());
        ASSERT_TRUE(command.Request(CMD_LOGIN, "admin", "admin123"));
        ASSERT_TRUE(command.Recv(kWait));
        std::vector<std::unique_ptr<CSimTestClient>> streams;
        // Starts 1 to 16 take the main stream of channels 0 to 15, starts 17 to 20 the sub stream
        // of channels 0 to 3; the socket values are 1 to 20, as the last check confirms.
        for (uint32_t i = 0; i < 20; ++i) {
            auto client = std::make_unique<CSimTestClient>(kKey, sim.Port());
            uint8_t stream = i < 16 ? 1 : 2;
            ASSERT_TRUE(client->Request(CMD_REALPLAY_START, "admin", "admin123",
                                        {stream, 1, 0, 0, 0, 0, static_cast<uint8_t>(i + 1), 0, 0, 0, 0},
                                        static_cast<uint8_t>(i % 16)));
            streams.push_back(std::move(client));
        }
        for (auto& client : streams) {
            // A longer wait for twenty starts answered at once.
            auto answer = client->Recv(5000);
            ASSERT_TRUE(answer);
            ASSERT_EQ(answer->dwResult, 0u);
            // Each stream delivers a frame before the count is taken.
            ASSERT_TRUE(client->RecvFrame(kWait));
        }
        EXPECT_EQ(sim.RunningStreamCount(), 20u);

        // Five stopped by the device, five closed by the client, ten left
        // running for the simulator's stop.
        for (uint8_t i = 0; i < 5; ++i) {
            // Streams with socket values 1 to 5 are stopped from the command connection.
            ASSERT_TRUE(command.Request(CMD_REALPLAY_STOP, "admin", "admin123", {static_cast<uint8_t>(i + 1), 0, 0, 0}));
            auto answer = command.Recv(kWait);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->dwResult, 0u);
            EXPECT_TRUE(streams[i]->WaitClosed(kWait));
            // Destroying these clients closes streams 6 to 10 from the client side.
            streams[5 + i].reset();
        }
        EXPECT_TRUE(sim.WaitForStreams(
            [](const auto& all) { return std::count_if(all.begin(), all.end(), [](const auto& s) { return s.bRunning; }) == 10; },
            kWait));

        auto started = Clock::now();
        sim.Stop();
        // Stop must end the ten running streams within 2 s.
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
        for (size_t i = 10; i < streams.size(); ++i) EXPECT_TRUE(streams[i]->WaitClosed(kWait)) << i;
        auto all = sim.Streams();
        // All 20 stream records remain after Stop.
        ASSERT_EQ(all.size(), 20u);
        for (const auto& info : all) {
            EXPECT_FALSE(info.bRunning);
            // Only the five device stops set bStopRequested; neither client closes nor Stop do.
            EXPECT_EQ(info.bStopRequested, info.dwClientSocket <= 5) << info.dwClientSocket;
        }
    }
    // After the simulator is destroyed at the end of the scope, the descriptor and thread counts
    // match the baseline.
    EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
}

}  // namespace
