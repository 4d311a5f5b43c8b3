// Decoding cost of the export path (ORV_Decoder_VideoDecode plus the release
// of every picture, as the stream pipeline does it) against a bare
// libavcodec send/receive loop over the same access units, both with one
// thread. Streams are made by the ffmpeg command line at start.
//
//   bench_decode [rounds]
//
// Columns: CPU ms per picture of the fastest round of each path, their
// ratio, the median of the per-round ratios, and minor page faults per
// picture. The export path should stay within 5% of the bare loop.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "ORV_Decoder_SDK.h"

namespace {

// Thread CPU time: the machine is shared, and time spent waiting for a core
// says nothing about either path.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& stream) {
    std::vector<std::vector<uint8_t>> units;
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    const uint8_t* data = stream.data();
    int remaining = static_cast<int>(stream.size());
    for (;;) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(parser, ctx, &out, &outSize, data, remaining, AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
        if (outSize > 0) units.emplace_back(out, out + outSize);
        if (remaining == 0) {
            if (outSize == 0) break;
            continue;
        }
        data += used;
        remaining -= used;
    }
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return units;
}

// Seconds for one pass of bare libavcodec over pre-built packets.
double BarePass(const std::vector<PacketPtr>& packets, int* pictures) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = 1;
    ctx->thread_type = 0;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    *pictures = 0;
    const double start = CpuSeconds();
    for (const auto& packet : packets) {
        avcodec_send_packet(ctx, packet.get());
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++*pictures;
            av_frame_unref(frame);
        }
    }
    const double seconds = CpuSeconds() - start;
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return seconds;
}

// Seconds for one pass through the exports over the same access units.
double ExportPass(const std::vector<ORV_Decoder_Frame_t>& frames, int* pictures) {
    const ORV_Decoder_VideoHandle_t h = ORV_Decoder_CreateVideoDecoder();
    *pictures = 0;
    const double start = CpuSeconds();
    for (const auto& frame : frames) {
        ORV_Decoder_YUVFrame_t picture{};
        const auto len = static_cast<int32_t>(QVMX_FRAMEHEAD_SIZE + frame.stFrameHead.dwPayloadLen);
        if (ORV_Decoder_VideoDecode(h, &frame, len, &picture, false)) {
            ++*pictures;
            ORV_Decoder_ReleaseYUVFrame(&picture);
        }
    }
    const double seconds = CpuSeconds() - start;
    ORV_Decoder_DeleteVideoDecoder(h);
    return seconds;
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The fastest round is the one least disturbed by other work on the machine.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Case {
    const char* name;
    const char* options;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::string dir = (std::filesystem::temp_directory_path() / "orv_bench_decode_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return 1;
    ORV_Decoder_InitProtocol();

    const Case cases[] = {
        {"1080p", "-s 1920x1080 -frames:v 150 -b:v 4M"},
        {"D1", "-s 704x576 -frames:v 300 -b:v 1500k"},
    };
    std::printf("%-6s %7s %12s %12s %10s %10s %10s %10s\n", "stream", "frames", "bare ms/f", "export ms/f",
                "min ratio", "med ratio", "bare pf/f", "export pf/f");
    int status = 0;
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name + ".h264";
        const std::string make = std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                             "testsrc2=size=1920x1080:rate=25 ") +
                                 c.options + " -c:v libx264 -preset veryfast -x264-params keyint=50 "
                                 "-pix_fmt yuv420p '" + path + "'";
        if (!Run(make)) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", make.c_str());
            status = 1;
            break;
        }
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto units = SplitAccessUnits(bytes);

        std::vector<PacketPtr> packets;
        std::vector<ORV_Decoder_Frame_t> frames;
        for (size_t i = 0; i < units.size(); ++i) {
            PacketPtr packet(av_packet_alloc());
            av_new_packet(packet.get(), static_cast<int>(units[i].size()));
            std::memcpy(packet->data, units[i].data(), units[i].size());
            packet->pts = static_cast<int64_t>(i * 40000);
            packets.push_back(std::move(packet));
            ORV_Decoder_Frame_t frame{};
            frame.stFrameHead.abyStartCode[2] = 1;
            frame.stFrameHead.byFrameType = i % 50 == 0 ? QVMX_FRAME_I : QVMX_FRAME_P;
            frame.stFrameHead.dwPayloadLen = static_cast<uint32_t>(units[i].size());
            frame.stFrameHead.qwTimeStamp = i * 40000;
            frame.pPayload = const_cast<uint8_t*>(units[i].data());
            frames.push_back(frame);
        }

        std::vector<double> bare, exported;
        int barePictures = 0, exportPictures = 0;
        BarePass(packets, &barePictures);   // warm caches and the allocator
        ExportPass(frames, &exportPictures);
        long bareFaults = 0, exportFaults = 0;
        for (int r = 0; r < rounds; ++r) {
            long before = MinorFaults();
            bare.push_back(BarePass(packets, &barePictures));
            bareFaults += MinorFaults() - before;
            before = MinorFaults();
            exported.push_back(ExportPass(frames, &exportPictures));
            exportFaults += MinorFaults() - before;
        }
        // Rounds are paired (bare then export, back to back), so that a burst of
        // load on the machine hits both sides of a ratio alike.
        std::vector<double> ratios;
        for (size_t r = 0; r < bare.size(); ++r) ratios.push_back(exported[r] / bare[r]);
        const double b = Fastest(bare), e = Fastest(exported);
        std::printf("%-6s %7zu %12.3f %12.3f %10.3f %10.3f %10.1f %10.1f\n", c.name, units.size(),
                    1000 * b / barePictures, 1000 * e / std::max(exportPictures, 1), e / b, Median(ratios),
                    static_cast<double>(bareFaults) / rounds / barePictures,
                    static_cast<double>(exportFaults) / rounds / std::max(exportPictures, 1));
        if (exportPictures + 2 < barePictures) {
            std::fprintf(stderr, "%s: export path gave %d pictures, bare %d\n", c.name, exportPictures,
                         barePictures);
            status = 1;
        }
    }
    ORV_Decoder_FreeProtocol();
    std::filesystem::remove_all(dir);
    return status;
}
