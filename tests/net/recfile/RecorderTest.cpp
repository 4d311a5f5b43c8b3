// The recording of a play handle: what each format writes from the first
// key frame on, split files and their names, the AVI file's restarts, the
// refusals of a start and what a write error does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CByteReader.h"
#include "DecoderTestMedia.h"
#include "FileSizeLimit.h"
#include "FrozenDisk.h"
#include "MediaReferee.h"
#include "NetTestUtil.h"
#include "RecFileGen.h"
#include "StalledPipe.h"
#include "StreamTestUtil.h"
#include "TsParse.h"
#include "WaitBounds.h"
#include "core/NetLastError.h"
#include "recfile/CQueuedRecorder.h"
#include "recfile/CRecordWriters.h"
#include "recfile/CTsMuxManage.h"
#include "recfile/CStreamRecorder.h"
#include "record/CDownloadTask.h"

using namespace streamtest;

namespace {

constexpr uint64_t kT0 = 1700000000000000ull;

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A frame to feed: type, payload length, number (which also times it),
// picture size, frame rate and audio attribute.
struct F {
    uint8_t type;
    uint32_t len;
    uint8_t no;
    uint16_t width = 352;
    uint16_t height = 288;
    uint8_t rate = 25;
    uint8_t audioAttr = 0;
};

CMediaFrame MakeFrame(const F& spec) {
    QVMX_FrameHead_t h = Head(spec.type, spec.no, spec.len, kT0 + spec.no * 40000ull);
    h.byFrameRate = spec.rate;
    h.byAudioAttr = spec.audioAttr;
    h.wWidth = spec.type == kAudio ? 0 : spec.width;
    h.wHeight = spec.type == kAudio ? 0 : spec.height;
    CMediaFrame f;
    EXPECT_TRUE(f.Allocate(h));
    const auto p = Payload(spec.len, spec.no);
    std::copy(p.begin(), p.end(), f.Payload());
    return f;
}

uint32_t KindOf(const CMediaFrame& f) {
    switch (f.Head().byFrameType) {
        case kI: return NET_FRAME_I;
        case kAudio: return NET_FRAME_AUDIO;
        default: return NET_FRAME_P;
    }
}

std::vector<uint8_t> FrameBytes(const CMediaFrame& f) {
    std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(&f.Head()),
                             reinterpret_cast<const uint8_t*>(&f.Head()) + QVMX_FRAMEHEAD_SIZE);
    out.insert(out.end(), f.Payload(), f.Payload() + f.PayloadLen());
    return out;
}

// What the muxer gives a recording: a 188-byte packet standing for the PAT
// and PMT when it asks for the tables, then one packet for the frame.
void FeedWithTs(IStreamRecorder& r, const std::vector<F>& frames) {
    for (const auto& spec : frames) {
        const CMediaFrame f = MakeFrame(spec);
        const auto want = r.WantsTs(KindOf(f));
        std::vector<uint8_t> ts;
        if (want == IStreamRecorder::TsWant::PacketsWithTables) ts.assign(188, 0xAB);
        if (want != IStreamRecorder::TsWant::None) ts.insert(ts.end(), 188, spec.no);
        r.OnFrame(f, KindOf(f), ts.empty() ? nullptr : ts.data(), ts.size());
    }
}

// The frames of a generated recording, as the pipeline hands them on.
std::vector<CMediaFrame> FramesOf(const std::string& path, const recfilegen::Generated& g) {
    const auto bytes = ReadFileBytes(path);
    std::vector<CMediaFrame> frames(g.frames.size());
    for (size_t i = 0; i < g.frames.size(); ++i) {
        QVMX_FrameHead_t head;
        std::memcpy(&head, &bytes[g.frames[i].qwOffset], QVMX_FRAMEHEAD_SIZE);
        EXPECT_TRUE(frames[i].Allocate(head));
        std::memcpy(frames[i].Payload(), &bytes[g.frames[i].qwOffset + QVMX_FRAMEHEAD_SIZE], head.dwPayloadLen);
    }
    return frames;
}

// What a recording's failure callback was told, and on which thread. The
// callback holds it, so a writer that outlives a failed test touches
// nothing freed.
struct Told {
    std::mutex lock;
    int count = 0;
    std::thread::id thread;
    uint32_t handle = 0;
    int error = 0;
    std::string path;

    static SaveFailedFn Into(const std::shared_ptr<Told>& told) {
        return [told](uint32_t h, int e, const std::string& p) {
            std::lock_guard<std::mutex> guard(told->lock);
            ++told->count;
            told->thread = std::this_thread::get_id();
            told->handle = h;
            told->error = e;
            told->path = p;
        };
    }
    int Count() {
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }
};

// A pseudo-terminal that no one reads, standing for a disk that stops
// taking writes and later fails them: writes into its path block once its
// buffer is full, until HangUp makes them fail with EIO.
class CStalledTerminal {
public:
    CStalledTerminal() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
        m_path = ptsname(m_master);
        // Raw, so that the bytes pass unchanged; kept while any open lasts.
        m_slave = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        if (m_slave < 0 || tcgetattr(m_slave, &raw) != 0) return;
        cfmakeraw(&raw);
        m_ok = tcsetattr(m_slave, TCSANOW, &raw) == 0;
    }
    ~CStalledTerminal() {
        if (m_slave >= 0) close(m_slave);
        HangUp();
    }
    CStalledTerminal(const CStalledTerminal&) = delete;
    CStalledTerminal& operator=(const CStalledTerminal&) = delete;
    bool Ok() const { return m_ok; }
    const std::string& Path() const { return m_path; }
    void HangUp() {
        if (m_master >= 0) close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    bool m_ok = false;
};

// Feeds frames the way the pre-processing step does, with the MPEG-TS bytes
// the muxer makes of each as the recording asks; how many it made.
size_t FeedMuxed(IStreamRecorder& r, CTsMuxManage& muxer, uint32_t key, const std::vector<CMediaFrame>& frames) {
    size_t total = 0;
    std::vector<uint8_t> ts;
    for (const auto& f : frames) {
        const uint32_t kind = KindOf(f);
        const auto want = r.WantsTs(kind);
        ts.clear();
        if (want != IStreamRecorder::TsWant::None)
            muxer.FrameToTs(key, kind == NET_FRAME_AUDIO ? 1 : 0, f.Record(), f.FrameLen(),
                            want == IStreamRecorder::TsWant::PacketsWithTables, &ts);
        total += ts.size();
        r.OnFrame(f, kind, ts.empty() ? nullptr : ts.data(), ts.size());
    }
    return total;
}

class RecorderTest : public ::testing::Test {
protected:
    void TearDown() override {
        CStreamRecorder::SetSplitSizeForTest(0);
        CQueuedRecorder::SetQueueBytesForTest(0);
        CAviWriter::SetFullSizeForTest(0);
    }
    std::unique_ptr<CStreamRecorder> Start(const std::string& name, uint32_t format) {
        return CStreamRecorder::Start(7, m_dir.Path(name).c_str(), static_cast<ORV_Net_SaveFormat_e>(format),
                                      m_splits);
    }
    // Feeds frames the way the pre-processing step does (no muxer here:
    // the TS format gets no bytes from this helper).
    static void Feed(IStreamRecorder& r, const std::vector<F>& frames) {
        for (const auto& spec : frames) {
            const CMediaFrame f = MakeFrame(spec);
            r.OnFrame(f, KindOf(f), nullptr, 0);
        }
    }

    static void Feed(CStreamRecorder& r, const std::vector<CMediaFrame>& frames) {
        for (const auto& f : frames) r.OnFrame(f, KindOf(f), nullptr, 0);
    }
    // Five seconds of 704x576 H.264 at 25 fps, each picture followed by 40 ms
    // of G.711 A-law, the key frames announcing the audio (or, with
    // attrOnVideo false, the audio frames alone naming their format).
    std::vector<CMediaFrame> FiveSeconds(double seconds = 5, bool attrOnVideo = true) {
        recfilegen::Options o;
        o.seconds = seconds;
        o.wWidth = 704;
        o.wHeight = 576;
        o.bAudioAttrOnVideo = attrOnVideo;
        recfilegen::Generated g;
        const std::string path = m_dir.Path("five.dat");
        EXPECT_TRUE(recfilegen::Generate(path, o, &g));
        return FramesOf(path, g);
    }

    CTempDir m_dir;
    SplitCounter m_splits = std::make_shared<std::atomic<uint32_t>>(0);
};

}  // namespace

// Frames before the first key frame are not written; from it on, the frame
// format holds header and payload, the payload format the payloads alone.
TEST_F(RecorderTest, FrameAndPayloadFormatsStartAtTheKeyFrame) {
    const std::vector<F> frames = {{kP, 30, 1}, {kAudio, 20, 2}, {kI, 50, 3}, {kAudio, 21, 4}, {kP, 31, 5}};
    for (uint32_t format : {NET_SAVE_FRAME, NET_SAVE_PAYLOAD}) {
        auto r = Start("f.dat", format);
        ASSERT_TRUE(r);
        Feed(*r, frames);
        EXPECT_TRUE(r->Finish());
        std::vector<uint8_t> expected;
        for (size_t i = 2; i < frames.size(); ++i) {
            const auto bytes = FrameBytes(MakeFrame(frames[i]));
            expected.insert(expected.end(), bytes.begin() + (format == NET_SAVE_FRAME ? 0 : 44), bytes.end());
        }
        EXPECT_EQ(ReadFileBytes(m_dir.Path("f.dat")), expected) << format;
    }
}

// A stop before any key frame leaves no file behind, in any format, and
// says that nothing was recorded.
TEST_F(RecorderTest, StopBeforeAKeyFrameDeletesTheFiles) {
    for (uint32_t format : {NET_SAVE_FRAME, NET_SAVE_PAYLOAD, NET_SAVE_TS, NET_SAVE_AVI}) {
        auto r = Start("empty.avi", format);
        ASSERT_TRUE(r);
        EXPECT_TRUE(Exists(m_dir.Path("empty.avi")));
        EXPECT_EQ(Exists(m_dir.Path("empty.avi.idx")), format == NET_SAVE_AVI);
        Feed(*r, {{kP, 10, 1}, {kAudio, 10, 2}});
        EXPECT_FALSE(r->Finish()) << format;
        EXPECT_FALSE(Exists(m_dir.Path("empty.avi"))) << format;
        EXPECT_FALSE(Exists(m_dir.Path("empty.avi.idx"))) << format;
    }
}

TEST_F(RecorderTest, StartsThatAreRefused) {
    struct Case {
        const char* name;
        const char* path;
        uint32_t format;
        uint32_t error;
    };
    const std::string longPath = m_dir.Path(std::string(1100, 'x'));
    const std::string noFolder = m_dir.Path("missing/f.dat");
    const std::string f4 = m_dir.Path("f4.dat");
    const Case cases[] = {
        {"null path", nullptr, NET_SAVE_FRAME, NET_ERR_ILLEGAL_PARAM},
        {"empty path", "", NET_SAVE_FRAME, NET_ERR_ILLEGAL_PARAM},
        {"path of 1024 bytes and more", longPath.c_str(), NET_SAVE_FRAME, NET_ERR_ILLEGAL_PARAM},
        {"format 4", f4.c_str(), 4, NET_ERR_ILLEGAL_PARAM},
        {"no such folder", noFolder.c_str(), NET_SAVE_AVI, NET_ERR_FILE_OPEN},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(CStreamRecorder::Start(7, c.path, static_cast<ORV_Net_SaveFormat_e>(c.format), m_splits))
            << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_FALSE(Exists(m_dir.Path("f4.dat"))) << "an unknown format makes no file";
}

// Frames reach the disk in writes of the file buffer's size, not a page at
// a time: until that much is recorded nothing is on the disk, and the stop
// writes everything.
TEST_F(RecorderTest, FilesAreWrittenThroughTheirBuffer) {
    auto onDisk = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : ~0ull;
    };
    std::vector<F> frames;
    for (uint8_t n = 0; n < 20; ++n) frames.push_back({n % 10 == 0 ? kI : kP, 10000, n});
    ASSERT_LT(20 * (44 + 10000), CStreamRecorder::kFileBuffer);
    for (uint32_t format : {NET_SAVE_FRAME, NET_SAVE_AVI}) {
        SCOPED_TRACE(format);
        const std::string name = format == NET_SAVE_AVI ? "b.avi" : "b.dat";
        const std::string path = m_dir.Path(name);
        auto r = Start(name, format);
        ASSERT_TRUE(r);
        Feed(*r, frames);
        EXPECT_EQ(onDisk(path), 0u);
        if (format == NET_SAVE_AVI) {
            EXPECT_EQ(onDisk(path + ".idx"), 0u);
        }
        EXPECT_TRUE(r->Finish());
        EXPECT_GT(onDisk(path), 20u * 10000);
    }
}

// At a key frame once a file has reached the split size, formats 0 to 2
// go on in name_1.ext, name_2.ext ...; each file starts with that key
// frame, and the numbers go on in the handle's next recording.
TEST_F(RecorderTest, SplitsAtKeyFramesWithNumberedNames) {
    CStreamRecorder::SetSplitSizeForTest(300);
    auto r = Start("rec.dat", NET_SAVE_FRAME);
    ASSERT_TRUE(r);
    for (uint8_t n = 0; n < 12; ++n) Feed(*r, {{n % 4 == 0 ? kI : kP, 100, n}});
    EXPECT_TRUE(r->Finish());
    const std::vector<std::string> names = {"rec.dat", "rec_1.dat", "rec_2.dat"};
    for (const auto& name : names) {
        const auto bytes = ReadFileBytes(m_dir.Path(name));
        ASSERT_EQ(bytes.size(), 4u * 144) << name;
        EXPECT_EQ(bytes[3], kI) << name << " starts with its key frame";
    }
    EXPECT_FALSE(Exists(m_dir.Path("rec_3.dat")));
    EXPECT_EQ(m_splits->load(), 2u);

    auto next = Start("other", NET_SAVE_PAYLOAD);
    for (uint8_t n = 0; n < 8; ++n) Feed(*next, {{n % 4 == 0 ? kI : kP, 100, n}});
    EXPECT_TRUE(next->Finish());
    EXPECT_TRUE(Exists(m_dir.Path("other")));
    EXPECT_TRUE(Exists(m_dir.Path("other_3"))) << "a name without a dot gets the number at its end";
}

// The TS format asks the muxer for the PAT and PMT with every key frame that
// starts a file, and for packets of the other frames once started.
TEST_F(RecorderTest, TsFilesStartWithTheTables) {
    CStreamRecorder::SetSplitSizeForTest(1000);
    auto r = Start("t.ts", NET_SAVE_TS);
    ASSERT_TRUE(r);
    using W = IStreamRecorder::TsWant;
    EXPECT_EQ(r->WantsTs(NET_FRAME_P), W::None);
    EXPECT_EQ(r->WantsTs(NET_FRAME_I), W::PacketsWithTables);
    const std::vector<uint8_t> packets(752, 0x47);
    const auto key = MakeFrame({kI, 10, 1});
    r->OnFrame(key, NET_FRAME_I, packets.data(), packets.size());
    EXPECT_EQ(r->WantsTs(NET_FRAME_P), W::Packets);
    EXPECT_EQ(r->WantsTs(NET_FRAME_I), W::Packets);
    r->OnFrame(key, NET_FRAME_P, packets.data(), packets.size());
    EXPECT_EQ(r->WantsTs(NET_FRAME_I), W::PacketsWithTables) << "the next key frame starts t_1.ts";
    EXPECT_TRUE(r->Finish());
    EXPECT_EQ(ReadFileBytes(m_dir.Path("t.ts")).size(), 2 * packets.size());
    EXPECT_EQ(r->WantsTs(NET_FRAME_I), W::None);
}

// An AVI file ends when a video frame changes the picture size or the frame
// rate, or at a key frame once it is full; a key frame that ends a file
// begins the next one, which otherwise waits for a key frame. Audio frames
// carry no picture size: they never end a file, and go only into a file
// that has an audio stream.
TEST_F(RecorderTest, AviRestartsAndAudio) {
    CAviWriter::SetFullSizeForTest(4 + 3 * 58);
    auto r = Start("v.avi", NET_SAVE_AVI);
    ASSERT_TRUE(r);
    const uint8_t g711 = 0x61;
    auto v = [](uint8_t type, uint8_t no, uint16_t width, uint8_t rate = 30) {
        return F{type, 50, no, width, static_cast<uint16_t>(width == 352 ? 288 : 576), rate};
    };
    F key = v(kI, 1, 352);
    key.audioAttr = g711;
    Feed(*r, {key, {kAudio, 20, 2}, v(kP, 3, 352), v(kP, 4, 704), v(kP, 5, 704), v(kI, 6, 704), {kAudio, 20, 7},
              v(kP, 8, 704), v(kP, 9, 704), v(kP, 10, 704), v(kI, 11, 704, 25), v(kI, 12, 704)});
    EXPECT_TRUE(r->Finish());
    struct File {
        std::string name;
        uint32_t width;
        uint32_t rate100;
        std::vector<std::string> chunks;
    };
    const File files[] = {
        {"v.avi", 352, 2995, {"00dc", "01wb", "00dc"}},
        {"v_1.avi", 704, 2995, {"00dc", "00dc", "00dc", "00dc"}},  // full after three, ended at the key frame
        {"v_2.avi", 704, 2500, {"00dc"}},
        {"v_3.avi", 704, 2995, {"00dc"}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const auto bytes = ReadFileBytes(m_dir.Path(f.name));
        ASSERT_GT(bytes.size(), 224u);
        CByteReader r(bytes.data(), bytes.size());
        r.Skip(32);
        EXPECT_EQ(r.U32(), 100000000 / f.rate100);
        r.Skip(28);
        EXPECT_EQ(r.U32(), f.width);
        std::vector<std::string> chunks;
        for (const auto& e : referee::AviIndex(bytes)) chunks.push_back(e.id);
        EXPECT_EQ(chunks, f.chunks);
        EXPECT_FALSE(Exists(m_dir.Path(f.name + ".idx")));
    }
    EXPECT_FALSE(Exists(m_dir.Path("v_4.avi")));
}

// A write error ends the recording at once with an error line; the stop
// reports it.
TEST_F(RecorderTest, WriteErrorEndsTheRecording) {
    CLogCapture log;
    auto r = CStreamRecorder::Start(7, "/dev/full", NET_SAVE_FRAME, m_splits);
    ASSERT_TRUE(r);
    Feed(*r, {{kI, 300000, 1}});
    EXPECT_FALSE(r->IsSaving()) << "a frame larger than the file buffer reached the disk and failed";
    EXPECT_EQ(log.Count("local recording into /dev/full ended"), 1);
    Feed(*r, {{kP, 10, 2}});
    EXPECT_FALSE(r->Finish());
    EXPECT_FALSE(r->Finish()) << "asked again, the answer stays";

    // A small frame fails only when the buffer is flushed at the stop.
    auto late = CStreamRecorder::Start(7, "/dev/full", NET_SAVE_PAYLOAD, m_splits);
    ASSERT_TRUE(late);
    Feed(*late, {{kI, 10, 1}});
    EXPECT_TRUE(late->IsSaving());
    EXPECT_FALSE(late->Finish());
}

// What players make of a recorded AVI file: 5 s of 704x576 H.264 at 25 fps
// with G.711 A-law audio are an h264 stream at 25 fps and a pcm_alaw stream
// at 8000 Hz mono, each lasting the 5 s recorded, that decode without an
// error.
TEST_F(RecorderTest, AviThatPlayersReadRight) {
    const auto frames = FiveSeconds();
    const std::string path = m_dir.Path("x.avi");
    auto r = Start("x.avi", NET_SAVE_AVI);
    ASSERT_TRUE(r);
    Feed(*r, frames);
    ASSERT_TRUE(r->Finish());
    const auto streams = referee::Streams(path);
    ASSERT_EQ(streams.size(), 2u);
    const auto& video = streams[0];
    const auto& audio = streams[1];
    EXPECT_EQ(video.codecName, "h264");
    EXPECT_EQ(video.Number("width"), 704);
    EXPECT_EQ(video.Number("height"), 576);
    EXPECT_NEAR(video.Number("avg_frame_rate"), 25, 0.01);
    EXPECT_NEAR(video.Number("duration"), 5, 0.1);
    EXPECT_NEAR(referee::PacketSeconds(path, "v"), 5, 0.1);
    EXPECT_EQ(audio.codecName, "pcm_alaw");
    EXPECT_EQ(audio.Number("sample_rate"), 8000);
    EXPECT_EQ(audio.Number("channels"), 1);
    EXPECT_EQ(audio.Number("nb_frames"), 40000) << "the stream's length in samples";
    EXPECT_NEAR(referee::PacketSeconds(path, "a"), 5, 0.1);
    EXPECT_EQ(referee::DecodeErrors(path), "");
    EXPECT_EQ(referee::Packets(path, "v").size(), 125u);
}

// A device whose key frames name no audio format, only its audio frames:
// the recording, begun after the stream's first key frame, declares the
// audio that came before its own first key frame (2 s in), and players
// read 5 s of pcm_alaw at 8000 Hz beside 5 s of pictures.
TEST_F(RecorderTest, AviAudioNamedOnTheAudioFramesOnly) {
    const auto frames = FiveSeconds(7, false);
    ASSERT_EQ(frames[0].Head().byFrameType, QVMX_FRAME_I);
    ASSERT_EQ(frames[0].Head().byAudioAttr, 0);
    const std::string path = m_dir.Path("late.avi");
    auto r = Start("late.avi", NET_SAVE_AVI);
    ASSERT_TRUE(r);
    for (size_t i = 1; i < frames.size(); ++i) r->OnFrame(frames[i], KindOf(frames[i]), nullptr, 0);
    ASSERT_TRUE(r->Finish());
    const auto streams = referee::Streams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1].codecName, "pcm_alaw");
    EXPECT_EQ(streams[1].Number("sample_rate"), 8000);
    EXPECT_NEAR(referee::PacketSeconds(path, "v"), 5, 0.1);
    EXPECT_NEAR(referee::PacketSeconds(path, "a"), 5, 0.1);
    EXPECT_EQ(referee::DecodeErrors(path), "");
}

// A disk that fills during an AVI recording: the file is finished as far as
// the disk allows. The whole chunks stay (a cut one is cut off), the header
// counts them, the index follows when there is room for it, and a player
// reads every frame kept without an error. The stop fails (174) with a line
// that names the error, also when the error came long before it.
TEST_F(RecorderTest, AviOnAFullDisk) {
    const auto five = FiveSeconds();
    // Where each chunk ends.
    std::vector<uint64_t> ends;
    uint64_t at = CAviWriter::kMediaOffsetAudio;
    for (const auto& f : five) ends.push_back(at += 8 + f.PayloadLen() + (f.PayloadLen() & 1));
    ASSERT_EQ(five[100].Head().byFrameType, QVMX_FRAME_I) << "the key frame at 2 s";
    const uint64_t indexOf100 = 8 + 16 * 100;
    ASSERT_LT(indexOf100, 8 + five[100].PayloadLen()) << "the cut key frame leaves room for the index";
    struct Case {
        const char* name;
        uint64_t limit;
        bool endsEarly;  // the recording ends before the stop
        bool index;
    };
    const Case cases[] = {
        {"full during the recording, no room for the index", ends[59], true, false},
        {"full during the recording, room for the index", ends[99] + indexOf100 + 100, true, true},
        {"full at the stop, when the index comes", ends.back(), false, false},
        {"no room for a frame after the header", CAviWriter::kMediaOffsetAudio + 100, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("full") + std::to_string(&c - cases) + ".avi";
        const std::string path = m_dir.Path(name);
        const size_t kept = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), c.limit) - ends.begin());
        CLogCapture log;
        {
            CFileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.Ok());
            auto r = Start(name, NET_SAVE_AVI);
            ASSERT_TRUE(r);
            Feed(*r, five);
            // The disk refuses the write that stdio makes once its buffer
            // is full: a recording that goes on ends a buffer later at most.
            const uint64_t bound = c.limit + 2 * CStreamRecorder::kFileBuffer;
            for (uint64_t fed = ends.back(); c.endsEarly && r->IsSaving() && fed < bound; fed += ends.back())
                Feed(*r, five);
            EXPECT_EQ(r->IsSaving(), !c.endsEarly);
            EXPECT_FALSE(r->Finish());
        }
        EXPECT_EQ(log.Count("the recording into " + path + " failed: File too large"), 1);
        EXPECT_FALSE(Exists(path + ".idx"));
        const auto bytes = ReadFileBytes(path);
        size_t video = 0, samples = 0;
        for (size_t i = 0; i < kept; ++i) {
            const auto& f = five[i];
            if (f.Head().byFrameType == QVMX_FRAME_AUDIO)
                samples += f.PayloadLen();
            else
                ++video;
        }
        const uint64_t moviEnd = kept == 0 ? CAviWriter::kMediaOffsetAudio : ends[kept - 1];
        ASSERT_EQ(bytes.size(), c.index ? moviEnd + 8 + 16 * kept : moviEnd);
        CByteReader h(bytes.data(), bytes.size());
        h.Skip(4);
        EXPECT_EQ(h.U32(), bytes.size() - 8) << "RIFF size";
        h.Skip(36);
        EXPECT_EQ(h.U32(), c.index ? 0x10u : 0u) << "has-index flag";
        EXPECT_EQ(h.U32(), video) << "total frames";
        h.Skip(88);
        EXPECT_EQ(h.U32(), video) << "video length";
        h.Skip(120);
        EXPECT_EQ(h.U32(), samples) << "audio length";
        h.Skip(50);
        EXPECT_EQ(h.U32(), moviEnd - CAviWriter::kMediaOffsetAudio + 4) << "movi size";
        const auto index = referee::AviIndex(bytes);
        ASSERT_EQ(index.size(), c.index ? kept : 0u);
        for (size_t i = 0; i < index.size(); ++i) {
            const uint8_t type = five[i].Head().byFrameType;
            EXPECT_EQ(index[i].id, type == QVMX_FRAME_AUDIO ? "01wb" : "00dc") << i;
            EXPECT_EQ(index[i].flags, type == QVMX_FRAME_I ? 0x10u : 0u) << i;
            EXPECT_EQ(index[i].offset, i == 0 ? CAviWriter::kMediaOffsetAudio : ends[i - 1]) << i;
        }
        EXPECT_EQ(referee::Packets(path, "v").size(), video);
        if (kept > 0) {
            EXPECT_EQ(referee::DecodeErrors(path), "") << "(without frames ffmpeg cannot tell the picture format)";
        }
    }
}

// Through the queue and its writer thread a recording writes exactly what
// the recorder writes when fed directly: the same files, split at the same
// key frames (an MPEG-TS file starting with the tables each time).
TEST_F(RecorderTest, QueuedRecordingsWriteWhatTheRecorderWrites) {
    CStreamRecorder::SetSplitSizeForTest(3000);
    std::vector<F> frames;
    for (uint8_t n = 0; n < 90; ++n) {
        if (n % 3 == 2) {
            frames.push_back({kAudio, 160, n});
            continue;
        }
        frames.push_back({n % 15 == 1 ? kI : kP, static_cast<uint32_t>(300 + n * 7), n});
    }
    frames.front().type = kP;  // the recording waits for the first key frame
    for (uint32_t format : {NET_SAVE_FRAME, NET_SAVE_TS, NET_SAVE_AVI}) {
        SCOPED_TRACE(format);
        const std::string ext = format == NET_SAVE_TS ? ".ts" : format == NET_SAVE_AVI ? ".avi" : ".dat";
        auto direct = Start("direct" + ext, format);
        ASSERT_TRUE(direct);
        auto queued = CQueuedRecorder::Start(7, m_dir.Path("queued" + ext).c_str(),
                                             static_cast<ORV_Net_SaveFormat_e>(format),
                                             std::make_shared<std::atomic<uint32_t>>(0), nullptr);
        ASSERT_TRUE(queued);
        FeedWithTs(*direct, frames);
        FeedWithTs(*queued, frames);
        // The writer catches up first: a slow machine must not make this a
        // test of the stop's bound.
        EXPECT_TRUE(nettest::WaitFor([&] { return queued->QueuedBytes() == 0; }, 20000));
        EXPECT_TRUE(direct->Finish());
        EXPECT_TRUE(queued->Finish());
        EXPECT_EQ(queued->Dropped(), 0u);
        size_t files = 0;
        for (uint32_t n = 0;; ++n) {
            auto name = [&](const char* stem) {
                const std::string first = m_dir.Path(stem + ext);
                return n == 0 ? first : CDownloadTask::SplitFileName(first, n);
            };
            if (!Exists(name("direct"))) {
                EXPECT_FALSE(Exists(name("queued"))) << n;
                break;
            }
            EXPECT_EQ(ReadFileBytes(name("queued")), ReadFileBytes(name("direct"))) << n;
            ++files;
        }
        EXPECT_GE(files, 3u) << "the recordings were split";
        m_splits->store(0);
    }
}

// A disk whose writes block (a stalled mount; here a pipe no one reads):
// the frames are handed over at once whatever the disk does; once the
// queue is full they are dropped, each run up to the next key frame, and
// logged. The stop returns within its bound, false, and leaves the writer
// to end by itself, which it does once the pipe is read: the file then
// holds whole frames from a key frame on, with gaps only before key frames.
TEST_F(RecorderTest, AStalledDiskNeverHoldsUpTheStream) {
    const int threads = nettest::BaselineThreadCount();
    CStalledPipe pipe(m_dir.Path("stalled.dat"));
    ASSERT_TRUE(pipe.Ok());
    CQueuedRecorder::SetQueueBytesForTest(1024 * 1024);
    CLogCapture log;
    auto r = CQueuedRecorder::Start(7, pipe.Path().c_str(), NET_SAVE_FRAME, m_splits, nullptr);
    ASSERT_TRUE(r);
    std::vector<F> frames;
    for (uint32_t n = 0; n < 300; ++n) frames.push_back({n % 10 == 0 ? kI : kP, 40000, static_cast<uint8_t>(n)});
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        for (const auto& spec : frames) {
            const CMediaFrame f = MakeFrame(spec);
            r->OnFrame(f, KindOf(f), nullptr, 0);
        }
        fed = true;
    });
    const bool inTime = nettest::WaitFor([&] { return fed.load(); }, 10000);
    if (!inTime) pipe.Drain();  // lets a blocked feeder go on
    feeder.join();
    ASSERT_TRUE(inTime) << "feeding 12 MB of frames waited for the disk";
    EXPECT_GT(r->Dropped(), 0u);
    EXPECT_GE(log.Count("frames are dropped up to the next key frame"), 1);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(r->Finish());
    EXPECT_LT(std::chrono::steady_clock::now() - before, WaitBounds::kRecordingStopBound + nettest::kLoadMargin);
    EXPECT_EQ(log.Count("the disk has not taken its writes"), 1);
    r.reset();

    const auto bytes = pipe.Drain();
    EXPECT_TRUE(nettest::WaitForThreadCount(threads)) << "the abandoned writer ended";
    std::vector<uint8_t> numbers;
    size_t at = 0;
    for (; at + QVMX_FRAMEHEAD_SIZE <= bytes.size();) {
        QVMX_FrameHead_t h{};
        std::memcpy(&h, &bytes[at], sizeof(h));
        if (at + QVMX_FRAMEHEAD_SIZE + h.dwPayloadLen > bytes.size()) break;
        if (!numbers.empty() && h.byFrameNo != static_cast<uint8_t>(numbers.back() + 1)) {
            EXPECT_EQ(h.byFrameType, kI) << "a gap before frame " << int(h.byFrameNo);
        }
        numbers.push_back(h.byFrameNo);
        at += QVMX_FRAMEHEAD_SIZE + h.dwPayloadLen;
    }
    EXPECT_EQ(at, bytes.size()) << "whole frames only";
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.front(), 0);
}

// Sixteen recordings on one disk that has stalled, stopped one after
// another (a session's end, the client's way out) once every writer has
// been blocked for a stop's whole wait: no stop waits for its writer again,
// so the stops together cost at most one wait, not one each. Nothing was
// dropped, so each stop reports a recording that can still be whole, and
// the writers write it all once the disk takes it.
TEST_F(RecorderTest, RecordingsOnAStalledDiskCostOneStopWaitTogether) {
    const int threads = nettest::BaselineThreadCount();
    constexpr int kRecordings = 16;
    std::vector<std::unique_ptr<CStalledPipe>> pipes;
    std::vector<std::unique_ptr<CQueuedRecorder>> recordings;
    for (int i = 0; i < kRecordings; ++i) {
        pipes.push_back(std::make_unique<CStalledPipe>(m_dir.Path("stalled" + std::to_string(i) + ".dat")));
        ASSERT_TRUE(pipes.back()->Ok());
        recordings.push_back(CQueuedRecorder::Start(static_cast<uint32_t>(i + 1), pipes.back()->Path().c_str(),
                                                    NET_SAVE_FRAME, m_splits, nullptr));
        ASSERT_TRUE(recordings.back());
    }
    // More than a pipe and a file buffer take: every writer blocks.
    for (uint32_t n = 0; n < 12; ++n)
        for (auto& r : recordings) {
            const CMediaFrame f = MakeFrame({n % 10 == 0 ? kI : kP, 40000, static_cast<uint8_t>(n)});
            r->OnFrame(f, KindOf(f), nullptr, 0);
        }
    const bool blocked = nettest::WaitFor(
        [&] {
            return std::all_of(recordings.begin(), recordings.end(),
                               [](const auto& r) { return r->WriteBlockedMs() >= CQueuedRecorder::kStopWaitMs; });
        },
        30000);
    ASSERT_TRUE(blocked) << "a writer that the stalled pipe did not block";

    CLogCapture log;
    for (auto& r : recordings) EXPECT_TRUE(r->Finish());
    EXPECT_EQ(log.Count("the stop waited 0 ms and returns"), kRecordings) << "a stop waited for a stalled disk anew";
    recordings.clear();
    for (auto& pipe : pipes) EXPECT_EQ(pipe->Drain().size(), 12u * (QVMX_FRAMEHEAD_SIZE + 40000));
    EXPECT_TRUE(nettest::WaitFor([] { return CRecordWriters::Get()->Writers() == 0; }));
    EXPECT_TRUE(nettest::WaitForThreadCount(threads)) << "the writers ended";
}

// A write error ends the recording on its writer thread, which says so
// once, with the error and the file; the stop reports it.
TEST_F(RecorderTest, AWriteErrorIsToldOnceFromTheWriterThread) {
    auto told = std::make_shared<Told>();
    auto r = CQueuedRecorder::Start(9, "/dev/full", NET_SAVE_FRAME, m_splits, Told::Into(told));
    ASSERT_TRUE(r);
    for (uint8_t n = 0; n < 20; ++n) Feed(*r, {{n % 5 == 0 ? kI : kP, 100000, n}});
    ASSERT_TRUE(nettest::WaitFor([&] { return told->Count() > 0; }, 5000));
    for (uint8_t n = 20; n < 40; ++n) Feed(*r, {{n % 5 == 0 ? kI : kP, 100000, n}});
    EXPECT_FALSE(r->Finish());
    std::lock_guard<std::mutex> guard(told->lock);
    EXPECT_EQ(told->count, 1);
    EXPECT_NE(told->thread, std::this_thread::get_id());
    EXPECT_EQ(told->handle, 9u);
    EXPECT_EQ(told->error, ENOSPC);
    EXPECT_EQ(told->path, "/dev/full");
}

// A stop hands what is queued to the writer and returns without waiting
// for the disk: onto a disk that takes nothing until the stop has returned
// (a pipe read only then), the stop reports a recording that can be whole
// while its writer still holds the rest. Once the disk takes it, the
// MPEG-TS file holds every picture from the first key frame on, and ffmpeg
// decodes it without a message.
TEST_F(RecorderTest, AStopHandsTheQueueToItsWriter) {
    const int threads = nettest::BaselineThreadCount();
    const auto frames = FiveSeconds(30);
    CStalledPipe pipe(m_dir.Path("slow.ts"));
    ASSERT_TRUE(pipe.Ok());
    CTsMuxManage muxer;
    const size_t writers = CRecordWriters::Get()->Writers();
    auto r = CQueuedRecorder::Start(7, pipe.Path().c_str(), NET_SAVE_TS, m_splits, nullptr);
    ASSERT_TRUE(r);
    const size_t tsBytes = FeedMuxed(*r, muxer, 7, frames);
    ASSERT_GT(tsBytes, CStreamRecorder::kFileBuffer + 2 * 65536) << "more than the file's buffer and a pipe take";
    EXPECT_TRUE(r->Finish());
    EXPECT_GT(r->QueuedBytes(), 0u) << "the stop waited until the queue was written";
    EXPECT_EQ(CRecordWriters::Get()->Writers(), writers + 1);
    r.reset();

    const std::string kept = m_dir.Path("kept.ts");
    WriteFileBytes(kept, pipe.Drain());
    EXPECT_TRUE(nettest::WaitForThreadCount(threads)) << "the writer ended";
    const size_t pictures = static_cast<size_t>(
        std::count_if(frames.begin(), frames.end(), [](const auto& f) { return KindOf(f) != NET_FRAME_AUDIO; }));
    ASSERT_EQ(KindOf(frames.front()), NET_FRAME_I);
    EXPECT_EQ(referee::Packets(kept, "v").size(), pictures);
    EXPECT_EQ(referee::DecodeErrors(kept), "");
}

// No failure of a recording is told after a stop that has reported the
// recording as failed: onto a disk that stops taking writes and later
// fails them (a terminal no one reads, then hung up), a recording that lost
// frames is reported by its stop alone, while one that lost none, whose
// stop could not know, is told once, with its file.
TEST_F(RecorderTest, AFailureIsToldUnlessTheStopReportedOne) {
    struct Case {
        const char* name;
        size_t queueBytes;  // 0: the default
        bool stopResult;
        int told;
    };
    const Case cases[] = {
        {"frames dropped", 128 * 1024, false, 0},
        {"nothing dropped", 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int threads = nettest::BaselineThreadCount();
        CQueuedRecorder::SetQueueBytesForTest(c.queueBytes);
        CStalledTerminal terminal;
        ASSERT_TRUE(terminal.Ok());
        auto told = std::make_shared<Told>();
        auto r = CQueuedRecorder::Start(9, terminal.Path().c_str(), NET_SAVE_FRAME, m_splits, Told::Into(told));
        ASSERT_TRUE(r);
        // More than the terminal and the file's buffer take; where the queue
        // is to overflow, frames go on until the blocked writer has made it.
        uint32_t n = 0;
        auto feed = [&] {
            Feed(*r, {{n % 10 == 0 ? kI : kP, 40000, static_cast<uint8_t>(n)}});
            ++n;
        };
        while (n < 12) feed();
        const bool stalled = nettest::WaitFor(
            [&] {
                if (!c.stopResult) feed();
                return r->WriteBlockedMs() > 0 && (r->Dropped() != 0) == !c.stopResult;
            },
            20000);
        ASSERT_TRUE(stalled) << r->Dropped() << " frames dropped";
        EXPECT_EQ(r->Finish(), c.stopResult);
        terminal.HangUp();
        EXPECT_TRUE(nettest::WaitForThreadCount(threads)) << "the writer ended";
        std::lock_guard<std::mutex> guard(told->lock);
        EXPECT_EQ(told->count, c.told);
        if (c.told == 0) continue;
        EXPECT_EQ(told->error, EIO);
        EXPECT_EQ(told->path, terminal.Path());
    }
}

// One writer per file: while the writer of a stopped recording still holds
// its file (the disk has not taken the end yet), a recording started onto
// that file, under any name of it (another spelling, a folder reached
// through a link, a link to the file, a hard link), is refused with 174
// after a bounded wait, with a line that says why; the held file gets the
// first recording's frames alone. Once that writer has ended the file can
// be recorded again.
TEST_F(RecorderTest, OneWriterPerFile) {
    CStalledPipe pipe(m_dir.Path("held.dat"));
    ASSERT_TRUE(pipe.Ok());
    ASSERT_EQ(symlink(m_dir.Path("").c_str(), m_dir.Path("folder").c_str()), 0);
    ASSERT_EQ(symlink("held.dat", m_dir.Path("alias.dat").c_str()), 0);
    ASSERT_EQ(link(pipe.Path().c_str(), m_dir.Path("hard.dat").c_str()), 0);
    auto first = CQueuedRecorder::Start(7, pipe.Path().c_str(), NET_SAVE_FRAME, m_splits, nullptr);
    ASSERT_TRUE(first);
    for (uint32_t n = 0; n < 12; ++n) Feed(*first, {{n == 0 ? kI : kP, 40000, static_cast<uint8_t>(n)}});
    EXPECT_TRUE(first->Finish());
    first.reset();

    CLogCapture log;
    const std::string names[] = {pipe.Path(), m_dir.Path("./held.dat"), m_dir.Path("folder/held.dat"),
                                 m_dir.Path("alias.dat"), m_dir.Path("hard.dat")};
    for (const std::string& path : names) {
        SetLastError(0);
        EXPECT_FALSE(CQueuedRecorder::Start(8, path.c_str(), NET_SAVE_FRAME, m_splits, nullptr)) << path;
        EXPECT_EQ(GetLastError(), static_cast<uint32_t>(NET_ERR_FILE_OPEN)) << path;
    }
    EXPECT_EQ(log.Count("is still being written by an earlier recording"), static_cast<int>(std::size(names)));
    // A file not made yet is known by its folder, resolved.
    const auto registry = CRecordWriters::Get();
    const CRecordWriters::ClaimId claim = registry->Claim(m_dir.Path("new.dat"), 0);
    ASSERT_NE(claim, 0u);
    EXPECT_EQ(registry->Claim(m_dir.Path("folder/new.dat"), 0), 0u);
    registry->Release(claim);
    EXPECT_EQ(pipe.Drain().size(), 12u * (QVMX_FRAMEHEAD_SIZE + 40000));
    ASSERT_TRUE(nettest::WaitFor([] { return CRecordWriters::Get()->Writers() == 0; }));
    auto again = CQueuedRecorder::Start(8, pipe.Path().c_str(), NET_SAVE_FRAME, m_splits, nullptr);
    EXPECT_TRUE(again);
}

// A disk that does not answer (a frozen file system): a start onto it
// returns with 174 within its own bound instead of waiting in open(), and
// the file its writer creates once the disk thaws is removed. A recording
// whose writer the frozen disk holds keeps its file: a start onto it is
// refused, and when the disk thaws the writer completes it, an AVI file
// with its index that ffmpeg decodes without a message.
TEST_F(RecorderTest, AFrozenDiskHoldsUpNoStart) {
    CFrozenDisk disk(m_dir.Path(""));
    if (!disk.Ok()) GTEST_SKIP() << "no file system can be frozen here (root, a loop device and mkfs.ext4)";
    const int threads = nettest::BaselineThreadCount();
    const auto frames = FiveSeconds();
    const std::string held = disk.Path("held.avi"), late = disk.Path("late.dat");
    auto first = CQueuedRecorder::Start(7, held.c_str(), NET_SAVE_AVI, m_splits, nullptr);
    ASSERT_TRUE(first);
    ASSERT_TRUE(disk.Freeze());
    for (const auto& f : frames) first->OnFrame(f, KindOf(f), nullptr, 0);
    EXPECT_TRUE(first->Finish());
    first.reset();

    CLogCapture log;
    auto start = [&](const std::string& path) {
        return std::async(std::launch::async, [this, path] {
            auto r = CQueuedRecorder::Start(8, path.c_str(), NET_SAVE_FRAME, m_splits, nullptr);
            return std::make_pair(r != nullptr, GetLastError());
        });
    };
    auto onHeld = start(held);
    auto onLate = start(late);
    const auto bound = std::chrono::seconds(10);
    const bool inTime = onHeld.wait_for(bound) == std::future_status::ready &&
                        onLate.wait_for(bound) == std::future_status::ready;
    disk.Thaw();
    EXPECT_TRUE(inTime) << "a start waited for the frozen disk";
    for (auto* result : {&onHeld, &onLate}) {
        const auto [started, error] = result->get();
        EXPECT_FALSE(started);
        EXPECT_EQ(error, static_cast<uint32_t>(NET_ERR_FILE_OPEN));
    }
    EXPECT_EQ(log.Count("is still being written by an earlier recording"), 1);
    EXPECT_EQ(log.Count("has not created the file within"), 1);

    ASSERT_TRUE(nettest::WaitFor([] { return CRecordWriters::Get()->Writers() == 0; }, 10000));
    EXPECT_TRUE(nettest::WaitForThreadCount(threads));
    EXPECT_FALSE(Exists(late));
    EXPECT_FALSE(Exists(held + ".idx"));
    EXPECT_EQ(referee::Packets(held, "v").size(), 125u);
    EXPECT_EQ(referee::DecodeErrors(held), "");
}
