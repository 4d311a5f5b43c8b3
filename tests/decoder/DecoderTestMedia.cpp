/*
 * Helpers for the decoder tests: private temporary folders, shell commands (ffmpeg, ffprobe, faad)
 * whose files or standard output are read back, H.264 splitting with libavcodec's parser, device
 * frames that own their payload, picture hashing, and capture of debug lines. Commands write into
 * CTempDir paths, and the results return through ReadFileBytes or by parsing the captured output.
 * CTestFrame refreshes its payload pointer on each Get. CLogCapture installs a process-wide sink
 * for its lifetime.
 */
#include "DecoderTestMedia.h"

#include "DebugSink.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/md5.h>
}

CTempDir::CTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv_decoder_XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern ends up holding the created
    // folder's name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

CTempDir::~CTempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; removal failures are ignored.
    std::filesystem::remove_all(m_path, ignored);
}

std::string RunCommand(const std::string& command) {
    // popen runs the command through the shell. The unique_ptr closes the pipe if reading throws,
    // and release() before the explicit pclose keeps it from being closed twice. Only standard
    // output is captured.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("popen failed: " + command);
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe.get())) > 0) output.append(buffer, n);
    const int status = pclose(pipe.release());
    // A pclose failure, a signal death or a non-zero exit all throw, so callers never parse output
    // from a failed command.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("command failed: " + command);
    return output;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Reads the whole file in binary; an empty file gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checking the stream after the write covers both a failed open and a failed write.
    if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

// Picture types other than I, P and B become '?', which FrameTypeOf later labels as P.
char PictChar(int pictType) {
    switch (pictType) {
    case AV_PICTURE_TYPE_I: return 'I';
    case AV_PICTURE_TYPE_P: return 'P';
    case AV_PICTURE_TYPE_B: return 'B';
    default: return '?';
    }
}

}  // namespace

// The parser emits an access unit only once it sees the start of the next one. The loop feeds
// input until none remains, then keeps calling with empty input to flush the final units, and
// stops when a call returns nothing.
std::vector<AccessUnit> SplitAccessUnits(const std::vector<uint8_t>& stream) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    std::unique_ptr<AVCodecParserContext, void (*)(AVCodecParserContext*)> parser(
        av_parser_init(AV_CODEC_ID_H264), av_parser_close);
    AVCodecContext* rawCtx = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(
        rawCtx, [](AVCodecContext* p) { avcodec_free_context(&p); });
    if (!parser || !ctx) throw std::runtime_error("no H.264 parser");

    std::vector<AccessUnit> units;
    const uint8_t* data = stream.data();
    int remaining = static_cast<int>(stream.size());
    for (;;) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(parser.get(), ctx.get(), &out, &outSize, data, remaining,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        // out points into the parser's own buffer, so the unit is copied before the next call.
        if (outSize > 0) units.push_back({std::vector<uint8_t>(out, out + outSize), PictChar(parser->pict_type)});
        if (remaining == 0) {
            if (outSize == 0) break;
            continue;
        }
        data += used;
        remaining -= used;
    }
    return units;
}

// m_frame{} zeroes the header; the start code becomes 0, 0, 1. pPayload is set only in Get, so it
// points at this object's own vector.
CTestFrame::CTestFrame(uint8_t frameType, const std::vector<uint8_t>& payload) : m_payload(payload) {
    QVMX_FrameHead_t& head = m_frame.stFrameHead;
    head.abyStartCode[2] = 1;
    head.byFrameType = frameType;
    head.dwPayloadLen = static_cast<uint32_t>(payload.size());
}

// The copied pPayload still refers to the other frame's vector until Get rewrites it.
CTestFrame::CTestFrame(const CTestFrame& other) : m_frame(other.m_frame), m_payload(other.m_payload) {}

uint8_t FrameTypeOf(char pictType) {
    switch (pictType) {
    case 'I': return QVMX_FRAME_I;
    case 'B': return QVMX_FRAME_B;
    default: return QVMX_FRAME_P;
    }
}

// Hashes only width bytes of each row, skipping stride padding, in the order Y, then U and V at
// half width and height. This matches framemd5 over packed yuv420p.
std::string PictureMd5(const ORV_Decoder_YUVFrame_t& picture) {
    std::unique_ptr<AVMD5, void (*)(void*)> md5(av_md5_alloc(), av_free);
    av_md5_init(md5.get());
    auto rows = [&](const uint8_t* plane, int stride, int width, int height) {
        for (int r = 0; r < height; ++r) av_md5_update(md5.get(), plane + static_cast<size_t>(r) * stride, width);
    };
    rows(picture.pY, picture.iStrideY, picture.iWidth, picture.iHeight);
    rows(picture.pU, picture.iStrideU, picture.iWidth / 2, picture.iHeight / 2);
    rows(picture.pV, picture.iStrideV, picture.iWidth / 2, picture.iHeight / 2);
    uint8_t digest[16];
    av_md5_final(md5.get(), digest);
    char hex[33];
    // Each step writes two hex digits plus a terminator, so 16 bytes fill 32 digits and the NUL
    // fits in hex[33].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// Single-threaded with passthrough timing, so ffmpeg neither drops nor repeats pictures. Lines
// starting with '#' are header lines; the md5 is the text after each line's last comma, with
// leading spaces removed.
std::vector<std::string> FfmpegFrameMd5(const std::string& h264Path) {
    const std::string out = RunCommand("ffmpeg -hide_banner -loglevel error -threads 1 -i '" + h264Path +
                                       "' -fps_mode passthrough -pix_fmt yuv420p -f framemd5 -");
    std::vector<std::string> md5s;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto comma = line.rfind(',');
        std::string md5 = line.substr(comma + 1);
        md5.erase(0, md5.find_first_not_of(' '));
        md5s.push_back(md5);
    }
    return md5s;
}

// csv=p=0 prints bare values. After leading spaces and CRs are stripped, lines that do not start
// with a digit are skipped, and the number before any comma is kept.
std::vector<int> FfprobeCodedOrder(const std::string& h264Path) {
    const std::string out = RunCommand("ffprobe -hide_banner -loglevel error -threads 1 -show_entries "
                                       "frame=coded_picture_number -of csv=p=0 '" + h264Path + "'");
    std::vector<int> order;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        line.erase(0, line.find_first_not_of(" \r"));
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;
        order.push_back(std::stoi(line.substr(0, line.find(','))));
    }
    return order;
}

CLogCapture::CLogCapture() {
    // The lock lets Count and Clear run while other threads log through this sink.
    OrvSetDebugSinkForTest([this](const char* text) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.emplace_back(text);
    });
}

// Clearing the sink before the members are destroyed keeps the lambda, which captures this, from
// reaching a dead object.
CLogCapture::~CLogCapture() { OrvSetDebugSinkForTest({}); }

// Counts lines containing part, so a line that holds it twice counts once.
int CLogCapture::Count(const std::string& part) const {
    std::lock_guard<std::mutex> guard(m_lock);
    int n = 0;
    for (const auto& line : m_lines)
        if (line.find(part) != std::string::npos) ++n;
    return n;
}

void CLogCapture::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.clear();
}
