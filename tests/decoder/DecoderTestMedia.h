#pragma once
// Test media for the decoder: streams made by the ffmpeg command line in a
// private temporary folder, cut into access units and wrapped in device
// frame headers.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ORV_Decoder_SDK.h"

class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs a shell command; its standard output, or throws when it fails.
std::string RunCommand(const std::string& command);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct AccessUnit {
    std::vector<uint8_t> data;
    char pictType = '?';   // 'I', 'P' or 'B'
};
// Cuts an Annex B H.264 byte stream into access units, in decode order.
std::vector<AccessUnit> SplitAccessUnits(const std::vector<uint8_t>& stream);

// One device frame that owns its payload (pPayload always points into it).
class CTestFrame {
public:
    CTestFrame(uint8_t frameType, const std::vector<uint8_t>& payload);
    CTestFrame(const CTestFrame& other);
    CTestFrame& operator=(const CTestFrame&) = delete;
    QVMX_FrameHead_t& Head() { return m_frame.stFrameHead; }
    const ORV_Decoder_Frame_t* Get() { m_frame.pPayload = m_payload.empty() ? nullptr : m_payload.data(); return &m_frame; }
    int32_t Len() const { return static_cast<int32_t>(QVMX_FRAMEHEAD_SIZE + m_payload.size()); }

private:
    ORV_Decoder_Frame_t m_frame{};
    std::vector<uint8_t> m_payload;
};

uint8_t FrameTypeOf(char pictType);

// MD5 (hex) of a picture's packed planes in Y, U, V order, as ffmpeg's
// framemd5 prints it for yuv420p.
std::string PictureMd5(const ORV_Decoder_YUVFrame_t& picture);

struct FrameMd5Line {
    std::string md5;
};
// "ffmpeg -f framemd5" of a raw H.264 file, one md5 per output picture.
std::vector<std::string> FfmpegFrameMd5(const std::string& h264Path);
// ffprobe's coded picture number of each output picture, in output order.
std::vector<int> FfprobeCodedOrder(const std::string& h264Path);

// Captures this module's debug lines while it lives.
class CLogCapture {
public:
    CLogCapture();
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;
    int Count(const std::string& part) const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;   // guarded by m_lock
};
