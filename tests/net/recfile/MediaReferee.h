#pragma once
// The outside tools that referee saved files: ffprobe and ffmpeg for MPEG-TS
// and AVI, tshark for the transport stream's sections and counters.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace referee {

struct Shell {
    std::string output;  // standard output and error together
    int status = -1;
};
Shell Run(const std::string& command);

struct ProbeStream {
    std::string codecType;  // "video", "audio", ...
    std::string codecName;
    std::map<std::string, std::string> fields;  // every key=value ffprobe shows
    // A field as a number (0 when it is missing or not a number; "25/1"
    // gives 25).
    double Number(const std::string& key) const;
};
std::vector<ProbeStream> Streams(const std::string& path);

struct ProbePacket {
    int64_t pts = 0;
    int64_t dts = 0;
    bool key = false;
};
// The packets of the first stream of that type ("v" or "a").
std::vector<ProbePacket> Packets(const std::string& path, const char* type = "v");
// Where the last packet of the first stream of that type ends, in seconds
// (its presentation or decoding time plus its duration): how long a player
// plays that stream.
double PacketSeconds(const std::string& path, const char* type);
// Pictures ffprobe decodes from the first video stream.
int DecodedPictures(const std::string& path);
// What "ffmpeg -v error -i path <options> -f null -" prints (empty: no
// error).
std::string DecodeErrors(const std::string& path, const std::string& options = "");

struct TsharkReport {
    size_t sections = 0;   // PAT and PMT sections dissected
    size_t badCrcs = 0;    // of those, with a CRC that does not hold
    size_t ccDrops = 0;    // packets after a continuity-counter gap
};
TsharkReport Tshark(const std::string& path);

// The idx1 entries of an AVI file: for each chunk, its id and flags.
struct AviIndexEntry {
    std::string id;
    uint32_t flags = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};
std::vector<AviIndexEntry> AviIndex(const std::vector<uint8_t>& file);

}  // namespace referee
