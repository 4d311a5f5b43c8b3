/*
 * Next cuts the descriptor's bytes into frames by length alone. It releases the previous frame's
 * bytes, has Fill read until a whole head is buffered, checks the start code and payload limit,
 * then has Fill read until the whole frame is buffered.
 */
#include "CFrameReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kBufferBytes = 256 * 1024;
constexpr uint32_t kMaxPayload = 16u << 20;

}  // namespace

CFrameReader::CFrameReader(int fd) : m_fd(fd), m_buffer(kBufferBytes) {}

const QVMX_FrameHead_t* CFrameReader::Next() {
    // The last frame is dropped only here, so the pointer Next returned stays valid until the next
    // call.
    m_begin += m_taken;
    m_taken = 0;
    if (!Fill(QVMX_FRAMEHEAD_SIZE)) return nullptr;
    const auto* head = reinterpret_cast<const QVMX_FrameHead_t*>(m_buffer.data() + m_begin);
    const uint8_t* start = head->abyStartCode;
    if (start[0] != 0 || start[1] != 0 || start[2] != 1 || head->dwPayloadLen > kMaxPayload) return nullptr;
    const size_t length = Length(*head);
    if (!Fill(length)) return nullptr;
    m_taken = length;
    // Fill may have moved the bytes or resized the buffer, so the head is found again from m_begin
    // instead of reusing head.
    return reinterpret_cast<const QVMX_FrameHead_t*>(m_buffer.data() + m_begin);
}

bool CFrameReader::Fill(size_t need) {
    while (m_end - m_begin < need) {
        // Bytes move only when the frame would run past the buffer's end: with 256 KiB, m_begin at
        // 200 KiB and need 100 KiB, the unread rest moves to offset 0.
        if (m_begin + need > m_buffer.size()) {
            // What is left moves to the front; a frame larger than the
            // buffer grows it.
            std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
            if (need > m_buffer.size()) m_buffer.resize(need);
        }
        // Each read takes all free space after m_end, so one read can bring several frames.
        const ssize_t n = read(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        m_end += static_cast<size_t>(n);
    }
    return true;
}
