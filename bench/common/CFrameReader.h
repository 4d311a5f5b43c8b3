#pragma once
// A device's frames read from a descriptor (a stream's socket, or a file of
// frames as they came) by nothing but their length: each is the 44-byte head
// and the payload it counts, frames back to back. Read through a buffer of
// its own: one read takes whatever has come, however many frames that is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QVMX_FrameHead.h"

class CFrameReader {
public:
    // Reads from fd, which stays the caller's.
    explicit CFrameReader(int fd);

    // The next whole frame, its head followed by its payload, valid until
    // the next call; null at the end of the stream, on a read error, or at
    // bytes that are no frame head (no 00 00 01, a payload beyond 16 MiB).
    const QVMX_FrameHead_t* Next();

    // A frame's bytes, head and payload.
    static size_t Length(const QVMX_FrameHead_t& head) { return QVMX_FRAMEHEAD_SIZE + head.dwPayloadLen; }

private:
    // Reads once more; false at the end or on an error.
    bool Fill(size_t need);

    int m_fd;
    std::vector<uint8_t> m_buffer;
    size_t m_begin = 0;  // the first byte not handed out
    size_t m_end = 0;    // after the last byte read
    size_t m_taken = 0;  // the length of the frame last handed out
};
