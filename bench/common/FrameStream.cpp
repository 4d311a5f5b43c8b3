/*
 * ReadFrameStream loads a file of back-to-back frames as one byte vector per frame, and
 * WriteFrameStream writes them back the same way. PicturesOf gives decoder frames for the pictures
 * only.
 */
#include "FrameStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "CFrameReader.h"

FrameStream ReadFrameStream(const std::string& path) {
    FrameStream stream;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // An unreadable file yields an empty stream.
    if (fd < 0) return stream;
    CFrameReader reader(fd);
    // Reading stops at the end or at the first bytes that are not a frame head; a partial last
    // frame is dropped.
    while (const QVMX_FrameHead_t* head = reader.Next()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(head);
        stream.emplace_back(bytes, bytes + CFrameReader::Length(*head));
    }
    close(fd);
    return stream;
}

bool WriteFrameStream(const std::string& path, const FrameStream& stream) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = true;
    for (const auto& frame : stream) {
        // A short write counts as a failure and is not retried.
        if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
            written = false;
            break;
        }
    }
    return close(fd) == 0 && written;
}

std::vector<ORV_Decoder_Frame_t> PicturesOf(const FrameStream& stream) {
    std::vector<ORV_Decoder_Frame_t> pictures;
    for (const auto& bytes : stream) {
        ORV_Decoder_Frame_t frame{};
        std::memcpy(&frame.stFrameHead, bytes.data(), QVMX_FRAMEHEAD_SIZE);
        // The payload points into the stream's own bytes, so the stream must outlive the returned
        // frames and stay unchanged.
        frame.pPayload = const_cast<uint8_t*>(bytes.data()) + QVMX_FRAMEHEAD_SIZE;
        if (frame.stFrameHead.byFrameType != QVMX_FRAME_AUDIO) pictures.push_back(frame);
    }
    return pictures;
}
