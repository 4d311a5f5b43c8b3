/*
 * Writes to a descriptor through an optional buffer of m_capacity bytes, counting in m_qwWritten
 * what reached it. The first failure is kept in m_iError and the buffer dropped: every later
 * Write, Flush or WriteAt returns false with that errno until Create. WriteAll and PWriteAll are
 * the loops beneath, also called on their own.
 */
#include "CFdWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

// The source keeps no descriptor, buffered bytes or error, so closing it writes nothing.
CFdWriter::CFdWriter(CFdWriter&& other) noexcept
    : m_capacity(other.m_capacity),
      m_fd(std::move(other.m_fd)),
      m_buffer(std::move(other.m_buffer)),
      m_used(std::exchange(other.m_used, 0)),
      m_qwWritten(std::exchange(other.m_qwWritten, 0)),
      m_iError(std::exchange(other.m_iError, 0)) {}

CFdWriter& CFdWriter::operator=(CFdWriter&& other) noexcept {
    if (this == &other) return *this;
    Close();
    m_capacity = other.m_capacity;
    m_fd = std::move(other.m_fd);
    m_buffer = std::move(other.m_buffer);
    m_used = std::exchange(other.m_used, 0);
    m_qwWritten = std::exchange(other.m_qwWritten, 0);
    m_iError = std::exchange(other.m_iError, 0);
    return *this;
}

bool CFdWriter::WriteAll(int fd, const void* data, size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (len > 0) {
        const ssize_t n = write(fd, p, len);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes would loop forever, so it fails as EIO.
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool CFdWriter::PWriteAll(int fd, const void* data, size_t len, uint64_t offset) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (len > 0) {
        const ssize_t n = pwrite(fd, p, len, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool CFdWriter::Create(const std::string& path, mode_t mode) {
    // Flushes and closes any earlier file, and clears a kept failure.
    Close();
    m_used = 0;
    m_qwWritten = 0;
    m_iError = 0;
    m_fd.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    return m_fd.Valid();
}

bool CFdWriter::Fail() {
    // Stores a nonzero code even when errno is clear, so CanWrite refuses from now on.
    m_iError = errno != 0 ? errno : EIO;
    m_used = 0;
    return false;
}

bool CFdWriter::CanWrite(size_t len) {
    if (m_iError != 0) {
        errno = m_iError;
        return false;
    }
    // An empty write or flush passes without a descriptor; anything else becomes a lasting EBADF
    // failure.
    if (len == 0 || m_fd.Valid()) return true;
    errno = EBADF;
    return Fail();
}

bool CFdWriter::Flush() {
    if (!CanWrite(m_used)) return false;
    if (m_used == 0) return true;
    if (!WriteAll(m_fd.Get(), m_buffer.get(), m_used)) return Fail();
    m_qwWritten += m_used;
    m_used = 0;
    return true;
}

bool CFdWriter::Write(const void* data, size_t len) {
    if (!CanWrite(len)) return false;
    if (len == 0) return true;
    if (m_capacity != 0 && !m_buffer) {
        // Without the memory the file is written unbuffered, only slower.
        m_buffer.reset(new (std::nothrow) uint8_t[m_capacity]);
        if (!m_buffer) m_capacity = 0;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    while (len > 0) {
        // With m_capacity 0 every write takes this path and never touches the null buffer; with
        // 4096, 10000 bytes on an empty buffer go straight out, while 100 are copied.
        if (m_used == 0 && len >= m_capacity) {
            // A run at least as long as the buffer goes out without a copy.
            if (!WriteAll(m_fd.Get(), p, len)) return Fail();
            m_qwWritten += len;
            return true;
        }
        const size_t n = std::min(len, m_capacity - m_used);
        std::memcpy(m_buffer.get() + m_used, p, n);
        m_used += n;
        p += n;
        len -= n;
        if (m_used == m_capacity && !Flush()) return false;
    }
    return true;
}

bool CFdWriter::WriteAt(uint64_t offset, const void* data, size_t len) {
    // Buffered bytes go out first, so a later flush cannot overwrite what is placed here.
    if (!Flush()) return false;
    if (!PWriteAll(m_fd.Get(), data, len, offset)) return Fail();
    // The furthest end: after 100 bytes, WriteAt(200, 50 bytes) makes it 250, while WriteAt(0, 10
    // bytes) leaves 100.
    if (offset + len > m_qwWritten) m_qwWritten = offset + len;
    return true;
}

// A writer whose write failed has nothing to write out: its close reports
// only what close() says.
bool CFdWriter::Close() {
    if (!m_fd.Valid()) return true;
    const bool ok = m_iError != 0 || Flush();
    // Saved so that a close that succeeds does not hide why the flush failed.
    const int error = errno;
    m_used = 0;
    if (!m_fd.Close()) return false;
    errno = error;
    return ok;
}
