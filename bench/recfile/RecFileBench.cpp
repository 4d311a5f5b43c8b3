// Indexing a generated local recording of 1.5 GiB (what local playback does
// before it plays a file), as a ratio to `cat file > /dev/null` of the same
// file, measured in the same run: both read the file from the page cache
// once a first cat has brought it there. Target: under twice the read time.
//
// The recording is made of filler frames of a 2 Mbit/s stream (10,000 bytes
// a picture, a key frame four times as long every two seconds, a G.711
// frame after each picture), as the test generator writes them.
//
// Usage: bench_recfile [MiB] [folder]   (default 1536 MiB, /tmp)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RecFileGen.h"
#include "recfile/CRecFileReader.h"

namespace {

constexpr int kRounds = 5;
constexpr uint32_t kPictureBytes = 10000;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Cat(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "cat '" + path + "' > /dev/null";
    if (std::system(command.c_str()) != 0) return -1;
    return Seconds(start);
}

double Index(const std::string& path, RecFileIndex* index) {
    const auto start = std::chrono::steady_clock::now();
    CRecFileReader reader;
    if (!reader.Open(path) || !reader.Index(index, path.c_str())) return -1;
    return Seconds(start);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1536;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::string path = folder + "/bench_recfile_" + std::to_string(getpid()) + ".dat";

    recfilegen::Options o;
    o.fillerBytes = kPictureBytes;
    const double perLoop = 49.0 * (44 + kPictureBytes) + (44 + 4.0 * kPictureBytes) + 50.0 * (44 + 320);
    o.seconds = static_cast<double>(mib << 20) / perLoop * 2.0;
    const auto made = std::chrono::steady_clock::now();
    recfilegen::Generated g;
    if (!recfilegen::Generate(path, o, &g)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("recording: %.1f MiB, %zu frames, %.0f s of video (written in %.1f s)\n",
                g.qwFileSize / 1048576.0, g.frames.size(), o.seconds, Seconds(made));

    Cat(path);  // into the page cache
    std::vector<double> cat, index;
    RecFileIndex found;
    for (int i = 0; i < kRounds; ++i) {
        cat.push_back(Cat(path));
        index.push_back(Index(path, &found));
    }
    std::remove(path.c_str());
    if (found.dwFrameCount != g.frames.size()) {
        std::fprintf(stderr, "the index found %u frames of %zu\n", found.dwFrameCount, g.frames.size());
        return 1;
    }
    const double c = Median(cat), x = Median(index);
    std::printf("cat file > /dev/null: %.3f s (%.0f MiB/s)\n", c, g.qwFileSize / 1048576.0 / c);
    std::printf("index:                %.3f s (%.0f MiB/s), %u frames, %zu key frames\n", x,
                g.qwFileSize / 1048576.0 / x, found.dwFrameCount, found.keyFrames.size());
    std::printf("ratio index / cat:    %.2f (target: under 2)\n", x / c);
    return x / c < 2.0 ? 0 : 2;
}
