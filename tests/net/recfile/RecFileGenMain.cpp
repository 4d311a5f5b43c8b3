// orv_recfile_gen: writes a local recording file for tests and manual runs
// (RecFileGen.h says what the options shape).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "RecFileGen.h"

namespace {

// Usage text goes to the given stream: stdout when asked for with --help, stderr on a usage error.
void Usage(FILE* to) {
    std::fputs(
        "usage: orv_recfile_gen FILE [options]\n"
        "  --seconds S        time span of the video (default 4)\n"
        "  --start-us T       time stamp of the first frame, microseconds since 1970\n"
        "  --size WxH         picture size (default 352x288)\n"
        "  --rgb RRGGBB       picture colour in hex (default 36D99C)\n"
        "  --fps N            frames per second (default 25)\n"
        "  --channel N        channel byte of the headers (default 0)\n"
        "  --no-audio         no G.711 frame after each picture\n"
        "  --prefix BYTES     foreign bytes before the first frame\n"
        "  --damaged-middle   break the header of the first P frame after the middle\n"
        "  --bad-length N     that frame announces N payload bytes instead (header valid)\n"
        "  --audio-attr-on-video  video frames carry the audio attribute too\n"
        "  --end-marker       end with a record download's 16-byte marker\n"
        "  --filler BYTES     filler payloads of BYTES per P frame (4x per key frame)\n"
        "                     instead of H.264: large files quickly\n"
        "  --key-filler BYTES with --filler: BYTES per key frame (above 3110400 a\n"
        "                     key frame too large to be played)\n",
        to);
}

}  // namespace

int main(int argc, char** argv) {
    // --help is recognised only as the first argument; anywhere later it is an unknown option.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    recfilegen::Options o;
    // argv[1] is the output path, so the options start at argv[2].
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Consumes the following argument as this option's value. If it is missing, the run ends
        // with status 2 and a message.
        auto take = [&] {
            if (v == nullptr) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            ++i;
            return v;
        };
        if (a == "--seconds") {
            // strtod reads unparsable text as 0.
            o.seconds = std::strtod(take(), nullptr);
        } else if (a == "--start-us") {
            o.qwStartUs = std::strtoull(take(), nullptr, 10);
        } else if (a == "--size") {
            unsigned w = 0, h = 0;
            // "704x576" gives w 704 and h 576. Anything short of two numbers ends the run with
            // status 2 and no message.
            if (std::sscanf(take(), "%ux%u", &w, &h) != 2) return 2;
            o.wWidth = static_cast<uint16_t>(w);
            o.wHeight = static_cast<uint16_t>(h);
        } else if (a == "--rgb") {
            // Base 16, so 36D99C is read without a 0x prefix.
            o.dwRgb = static_cast<uint32_t>(std::strtoul(take(), nullptr, 16));
        } else if (a == "--fps") {
            // The value is cut to 8 bits, so 300 becomes 44. A rate of 0 makes Generate refuse,
            // and the run ends with status 1.
            o.byFrameRate = static_cast<uint8_t>(std::strtoul(take(), nullptr, 10));
        } else if (a == "--channel") {
            o.byChannel = static_cast<uint8_t>(std::strtoul(take(), nullptr, 10));
        } else if (a == "--no-audio") {
            o.bAudio = false;
        } else if (a == "--prefix") {
            o.foreignPrefix = std::strtoull(take(), nullptr, 10);
        } else if (a == "--damaged-middle") {
            o.bDamagedMiddle = true;
        } else if (a == "--bad-length") {
            // Base 0 takes decimal, or hex with 0x, for example 0xFFFFFFF0.
            o.badLength = static_cast<uint32_t>(std::strtoul(take(), nullptr, 0));
        } else if (a == "--audio-attr-on-video") {
            o.bAudioAttrOnVideo = true;
        } else if (a == "--end-marker") {
            o.bEndMarker = true;
        } else if (a == "--filler") {
            o.fillerBytes = static_cast<uint32_t>(std::strtoul(take(), nullptr, 10));
        } else if (a == "--key-filler") {
            o.keyFillerBytes = static_cast<uint32_t>(std::strtoul(take(), nullptr, 10));
        } else {
            Usage(stderr);
            return 2;
        }
    }
    recfilegen::Generated g;
    // The Generated is requested only to print the summary; a failed write or encode gives status
    // 1.
    if (!recfilegen::Generate(argv[1], o, &g)) {
        std::fprintf(stderr, "orv_recfile_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    // The count includes audio frames. With the defaults there are 200 frames, and the span from
    // the first key frame to the last time stamp is 99*40000 us, printed as 3.960 s.
    std::printf("%s: %zu frames, %llu bytes, %.3f s from the first key frame\n", argv[1], g.frames.size(),
                static_cast<unsigned long long>(g.qwFileSize), (g.qwLastUs - g.qwFirstKeyUs) / 1e6);
    return 0;
}
