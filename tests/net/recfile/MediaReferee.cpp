/*
 * Runs ffprobe, ffmpeg and tshark on a saved file and turns their text output into small structs
 * that tests compare. Each tool helper builds a command line with the path quoted and passes it to
 * Run, which returns standard output and error together along with the exit status. Lines then
 * drops empty lines, and Fields splits each line on the separator the chosen output format uses.
 * AviIndex runs no tool: it walks the file's RIFF chunks with CByteReader.
 */
#include "MediaReferee.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "CByteReader.h"

namespace referee {

namespace {

// Single quotes make the shell pass the path as one word, even with spaces in it.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::vector<std::string> Fields(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, sep);) out.push_back(f);
    return out;
}

}  // namespace

Shell Run(const std::string& command) {
    Shell shell;
    // The appended redirect merges error text into the captured output, so a tool's complaints
    // reach the test's messages.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // On a failed popen the result has empty output and status -1.
    if (pipe == nullptr) return shell;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) shell.output.append(buffer, n);
    const int status = pclose(pipe);
    // A child killed by a signal also gives -1, the same as a failed popen.
    shell.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return shell;
}

// One "stream|key=value|..." line per stream.
std::vector<ProbeStream> Streams(const std::string& path) {
    std::vector<ProbeStream> out;
    const auto shell = Run("ffprobe -v error -show_streams -of compact " + Quote(path));
    for (const auto& line : Lines(shell.output)) {
        // The first field, "stream", has no '=' and so is skipped below.
        if (line.rfind("stream|", 0) != 0) continue;
        ProbeStream s;
        for (const auto& field : Fields(line, '|')) {
            const size_t eq = field.find('=');
            if (eq != std::string::npos) s.fields[field.substr(0, eq)] = field.substr(eq + 1);
            // 11 is the length of "codec_type=" and of "codec_name=".
            if (field.rfind("codec_type=", 0) == 0) s.codecType = field.substr(11);
            if (field.rfind("codec_name=", 0) == 0) s.codecName = field.substr(11);
        }
        out.push_back(s);
    }
    return out;
}

double ProbeStream::Number(const std::string& key) const {
    const auto it = fields.find(key);
    if (it == fields.end()) return 0;
    char* end = nullptr;
    const double value = std::strtod(it->second.c_str(), &end);
    if (end == it->second.c_str()) return 0;
    // Rationals divide: "25/1" gives 25 and "30000/1001" about 29.97; a zero divisor, as in "0/0",
    // gives 0.
    if (*end == '/') {
        const double divisor = std::strtod(end + 1, nullptr);
        return divisor == 0 ? 0 : value / divisor;
    }
    return value;
}

std::vector<ProbePacket> Packets(const std::string& path, const char* type) {
    std::vector<ProbePacket> out;
    const auto shell = Run(std::string("ffprobe -v error -select_streams ") + type +
                           ":0 -show_entries packet=pts,dts,flags -of csv=p=0 " + Quote(path));
    for (const auto& line : Lines(shell.output)) {
        const auto f = Fields(line, ',');
        if (f.size() < 3) continue;
        ProbePacket p;
        // ffprobe prints N/A for a missing time stamp, and it becomes -1 here.
        p.pts = f[0] == "N/A" ? -1 : std::stoll(f[0]);
        p.dts = f[1] == "N/A" ? -1 : std::stoll(f[1]);
        // The flags field starts with 'K' on key packets, for example "K__".
        p.key = !f[2].empty() && f[2][0] == 'K';
        out.push_back(p);
    }
    return out;
}

double PacketSeconds(const std::string& path, const char* type) {
    const auto shell = Run(std::string("ffprobe -v error -select_streams ") + type +
                           ":0 -show_entries packet=pts_time,dts_time,duration_time -of csv=p=0 " + Quote(path));
    double end = 0;
    for (const auto& line : Lines(shell.output)) {
        const auto f = Fields(line, ',');
        if (f.size() < 3) continue;
        // The presentation time is used when present, otherwise the decoding time. A packet with
        // neither time, or with no duration, is skipped. For example, pts 4.96 with duration 0.04
        // gives 5.0.
        const std::string& at = f[0] != "N/A" ? f[0] : f[1];
        if (at == "N/A" || f[2] == "N/A") continue;
        // Taking the maximum over all packets gives the latest end even when the packets are out
        // of order.
        end = std::max(end, std::stod(at) + std::stod(f[2]));
    }
    return end;
}

int DecodedPictures(const std::string& path) {
    const auto shell = Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                           "-of csv=p=0 " +
                           Quote(path));
    const auto lines = Lines(shell.output);
    // Returns -1 when ffprobe printed nothing, for example when it could not open the file.
    return lines.empty() ? -1 : std::atoi(lines.front().c_str());
}

std::string DecodeErrors(const std::string& path, const std::string& options) {
    const auto shell = Run("ffmpeg -nostdin -v error -i " + Quote(path) + " " + options + " -f null -");
    // A failing exit adds "(exit N)", so a failed run without any text still gives a non-empty
    // result.
    return shell.status == 0 ? shell.output : shell.output + "(exit " + std::to_string(shell.status) + ")";
}

TsharkReport Tshark(const std::string& path) {
    TsharkReport r;
    // The " 2>&1" that Run appends comes after this redirect and overrides it, so tshark's
    // "Running as" notice reaches the output and is skipped below.
    const auto crc = Run("tshark -o mpeg_sect.verify_crc:TRUE -r " + Quote(path) +
                         " -Y mpeg_sect.crc.status -T fields -e mpeg_sect.crc.status 2>/dev/null");
    for (const auto& line : Lines(crc.output)) {
        if (line.rfind("Running as", 0) == 0) continue;
        // One packet can carry several sections, whose statuses appear comma-separated. Each one
        // counts, and only "1" counts as good.
        for (const auto& status : Fields(line, ',')) {
            ++r.sections;
            if (status != "1") ++r.badCrcs;
        }
    }
    const auto drops = Run("tshark -r " + Quote(path) + " -Y mp2t.cc.drop -T fields -e frame.number 2>/dev/null");
    for (const auto& line : Lines(drops.output))
        if (line.rfind("Running as", 0) != 0) ++r.ccDrops;
    return r;
}

std::vector<AviIndexEntry> AviIndex(const std::vector<uint8_t>& file) {
    std::vector<AviIndexEntry> out;
    // The top-level chunks after "RIFF size AVI ".
    CByteReader r(file.data(), file.size());
    // Skips the 12-byte "RIFF", size and "AVI " header.
    r.Skip(12);
    while (r.Remaining() >= 8) {
        char id[4];
        r.Bytes(id, 4);
        const uint32_t size = r.U32();
        if (std::string(id, 4) != "idx1") {
            // RIFF chunks are padded to an even size, so an odd size skips one more byte.
            r.Skip(size + (size & 1));
            continue;
        }
        // Entries are 16 bytes each; a trailing partial entry is ignored, and only the first idx1
        // chunk is read.
        for (uint32_t at = 0; at + 16 <= size && r.Ok(); at += 16) {
            AviIndexEntry e;
            char entryId[4];
            r.Bytes(entryId, 4);
            e.id.assign(entryId, 4);
            e.flags = r.U32();
            e.offset = r.U32();
            e.length = r.U32();
            out.push_back(e);
        }
        break;
    }
    return out;
}

}  // namespace referee
