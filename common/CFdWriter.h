#pragma once
// A file written through a descriptor of its own, with a buffer in memory
// that only the thread writing the file fills and empties, by write(2) on
// that thread. A stdio stream is not fit for a writer that may still run
// when the program ends: exit() writes out every open stream's buffer,
// also while the stream's own thread is blocked in write() on that buffer,
// so a file on a disk that stalled got a stale buffer written a second
// time, and the program's end waited for that disk. Here bytes still
// buffered when the program ends are lost, never written twice: a file of
// records ends in whole records and at most one cut record.
//
// Writes append at the end of what was written; WriteAt changes bytes
// before it (a header) after the buffer has gone out. A failed write ends
// the writing: what the disk took stays, what is still buffered is dropped
// (Close does not try it again), Error() names the failure and every later
// write fails with it.
//
// Order: Create (or Adopt), writes, then Close or the destruction (which
// writes out the buffer first). One thread at a time.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CUniqueFd.h"

class CFdWriter {
public:
    // bufferBytes: how much a write may gather in memory before it goes to
    // the disk (0: every write goes at once).
    explicit CFdWriter(size_t bufferBytes = 0) : m_capacity(bufferBytes) {}
    ~CFdWriter() { Close(); }
    CFdWriter(CFdWriter&& other) noexcept;
    CFdWriter& operator=(CFdWriter&& other) noexcept;
    CFdWriter(const CFdWriter&) = delete;
    CFdWriter& operator=(const CFdWriter&) = delete;

    // Creates or empties the file for reading and writing (reading: an AVI
    // writer reads back its side file); false with errno set. A file open
    // before is closed first.
    bool Create(const std::string& path, mode_t mode = 0666);
    bool IsOpen() const { return m_fd.Valid(); }
    // For reads, stat and truncation; writes go through this object.
    int Fd() const { return m_fd.Get(); }

    // All of the bytes, gathered or written; false with errno set.
    bool Write(const void* data, size_t len);
    // What is gathered, to the disk; false with errno set.
    bool Flush();
    // len bytes at offset, which must lie before Size(): the buffer goes
    // out first. False with errno set.
    bool WriteAt(uint64_t offset, const void* data, size_t len);
    // Bytes written and gathered since Create.
    uint64_t Size() const { return m_qwWritten + m_used; }
    // Forgets what is gathered without writing it.
    void DropBuffered() { m_used = 0; }

    bool Failed() const { return m_iError != 0; }
    // The error number of the write that failed; 0 when none did.
    int Error() const { return m_iError; }

    // Writes out what is gathered (unless a write failed) and closes the
    // file; false, errno set, when that write or the close reports an
    // error. Closing a closed writer is true.
    bool Close();

    // A whole run of bytes through fd, retried where a signal cut a write
    // short; false with errno set.
    static bool WriteAll(int fd, const void* data, size_t len);
    static bool PWriteAll(int fd, const void* data, size_t len, uint64_t offset);

private:
    // Records the failure in errno and drops what is buffered; false.
    bool Fail();
    // Whether len bytes may be written now: false, errno set, once a write
    // has failed or with no file (nothing to write is always fine).
    bool CanWrite(size_t len);

    size_t m_capacity = 0;
    CUniqueFd m_fd;
    std::unique_ptr<uint8_t[]> m_buffer;  // m_capacity bytes once a write gathers
    size_t m_used = 0;
    uint64_t m_qwWritten = 0;  // bytes that went to the disk
    int m_iError = 0;
};
