// A recording onto a disk slower than its stream: 30 s of MPEG-TS (H.264 of
// about 850 kbit/s made by ffmpeg, with a G.711 frame after each picture, fed
// in real time through the muxer as the frame step feeds it) onto a pipe
// that a reader drains at 110 KB/s into a file. Reports the stream's rate,
// how long the stop took and what it returned, how long the writer then
// needed to complete the file, the share of the pictures that came while
// recording that the file holds, and what ffmpeg says decoding it.
// Targets: at least 98 % of the pictures kept, no message from ffmpeg, the
// stop within 1 s.
//
// Usage: bench_slow_disk [seconds] [KB/s]   (default 30 s, 110 KB/s)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "DecoderTestMedia.h"
#include "recfile/CQueuedRecorder.h"
#include "recfile/CTsMuxManage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kWidth = 704;
constexpr uint16_t kHeight = 576;
constexpr uint8_t kRate = 25;
constexpr uint32_t kAudioBytes = 320;   // 40 ms of 8 kHz A-law
constexpr uint8_t kAudioAttr = 0x51;    // 8000 Hz, 8 bits, one channel

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

CMediaFrame MakeFrame(uint8_t type, uint8_t number, uint64_t timeUs, const uint8_t* payload, uint32_t len) {
    QVMX_FrameHead_t head{};
    head.abyStartCode[2] = 1;
    head.byFrameType = type;
    head.byFrameNo = number;
    head.byFrameRate = kRate;
    head.dwPayloadLen = len;
    head.qwTimeStamp = timeUs;
    head.byAudioAttr = kAudioAttr;
    if (type == QVMX_FRAME_AUDIO) {
        head.byAudioCodec = ACODEC_G711A;
    } else {
        head.wWidth = kWidth;
        head.wHeight = kHeight;
    }
    CMediaFrame frame;
    if (frame.Allocate(head) && len != 0) std::copy(payload, payload + len, frame.Payload());
    return frame;
}

// The pictures and sounds of the stream, in the order they come.
std::vector<CMediaFrame> MakeStream(const CTempDir& dir, int seconds) {
    const std::string h264 = dir.Path("stream.h264");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=704x576:rate=25 -t " + std::to_string(seconds) +
               " -c:v libx264 -preset veryfast -b:v 850k -maxrate 850k -bufsize 850k -g 50 -bf 0"
               " -pix_fmt yuv420p -f h264 '" + h264 + "'");
    const auto units = SplitAccessUnits(ReadFileBytes(h264));
    const std::vector<uint8_t> silence(kAudioBytes, 0xD5);
    std::vector<CMediaFrame> frames;
    uint8_t number = 1;
    uint64_t timeUs = 1700000000000000ull;
    for (const auto& unit : units) {
        const uint8_t type = unit.pictType == 'I' ? QVMX_FRAME_I : QVMX_FRAME_P;
        frames.push_back(MakeFrame(type, number++, timeUs, unit.data.data(), static_cast<uint32_t>(unit.data.size())));
        frames.push_back(MakeFrame(QVMX_FRAME_AUDIO, number++, timeUs, silence.data(), kAudioBytes));
        timeUs += 1000000 / kRate;
    }
    return frames;
}

// Drains the pipe into `out` at `bytesPerSecond`, until its writer closes it.
void SlowReader(const std::string& pipe, const std::string& out, double bytesPerSecond) {
    FILE* in = std::fopen(pipe.c_str(), "rb");
    FILE* file = std::fopen(out.c_str(), "wb");
    std::vector<char> chunk(4096);
    const auto start = Clock::now();
    double taken = 0;
    while (in != nullptr && file != nullptr) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        if (n == 0) break;
        std::fwrite(chunk.data(), 1, n, file);
        taken += static_cast<double>(n);
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(taken / bytesPerSecond)));
    }
    if (file != nullptr) std::fclose(file);
    if (in != nullptr) std::fclose(in);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const double kbPerSecond = argc > 2 ? std::atof(argv[2]) : 110;
    CTempDir dir;
    const auto frames = MakeStream(dir, seconds);
    const std::string pipe = dir.Path("disk.fifo"), out = dir.Path("kept.ts");
    if (mkfifo(pipe.c_str(), 0600) != 0) return 1;
    std::thread reader(SlowReader, pipe, out, kbPerSecond * 1000);

    auto splits = std::make_shared<std::atomic<uint32_t>>(0);
    auto recording = CQueuedRecorder::Start(1, pipe.c_str(), NET_SAVE_TS, splits, nullptr);
    if (!recording) return 1;
    CTsMuxManage muxer;
    std::vector<uint8_t> ts;
    size_t pictures = 0;
    uint64_t tsBytes = 0;
    const auto start = Clock::now();
    for (size_t i = 0; i < frames.size(); ++i) {
        const CMediaFrame& f = frames[i];
        const bool audio = f.Head().byFrameType == QVMX_FRAME_AUDIO;
        const bool key = f.Head().byFrameType == QVMX_FRAME_I;
        const uint32_t kind = audio ? NET_FRAME_AUDIO : key ? NET_FRAME_I : NET_FRAME_P;
        if (!audio) std::this_thread::sleep_until(start + std::chrono::milliseconds(1000 / kRate) * (i / 2));
        const auto want = recording->WantsTs(kind);
        ts.clear();
        const bool tables = want == IStreamRecorder::TsWant::PacketsWithTables;
        if (want != IStreamRecorder::TsWant::None)
            muxer.FrameToTs(1, audio ? 1 : 0, f.Record(), f.FrameLen(), tables, &ts);
        tsBytes += ts.size();
        pictures += audio ? 0 : 1;
        recording->OnFrame(f, kind, ts.empty() ? nullptr : ts.data(), ts.size());
    }
    const double fed = Seconds(start);
    const auto stopAt = Clock::now();
    const bool whole = recording->Finish();
    const double stop = Seconds(stopAt);
    const size_t dropped = recording->Dropped();
    recording.reset();
    reader.join();
    const double complete = Seconds(stopAt);

    const std::string count = "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets"
                              " -of csv=p=0 '" + out + "'";
    const long kept = std::atol(RunCommand(count).c_str());
    const std::string errors = RunCommand("ffmpeg -v error -i '" + out + "' -f null - 2>&1");
    std::printf("stream: %zu pictures in %.1f s, MPEG-TS %.1f KB/s; disk %.0f KB/s\n", pictures, fed,
                static_cast<double>(tsBytes) / 1000 / fed, kbPerSecond);
    std::printf("stop: %.3f s, returned %s, %zu frames dropped\n", stop, whole ? "true" : "false", dropped);
    std::printf("file complete %.1f s after the stop\n", complete);
    std::printf("pictures kept: %ld of %zu (%.2f %%)\n", kept, pictures, 100.0 * static_cast<double>(kept) /
                                                                          static_cast<double>(pictures));
    std::printf("ffmpeg: %s\n", errors.empty() ? "no message" : errors.c_str());
    return 0;
}
