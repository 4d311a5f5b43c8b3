#pragma once
// The writer threads of this process's local recordings and the files they
// hold. A recording's writer goes on after its stop until it has written
// what was queued (a slow disk takes its time), so a file can still be held
// by the writer of a recording that has ended; a new recording onto it must
// not open it beside that writer. Every file a recording creates is claimed
// here first and released once it is closed: one writer per file.
//
// Files are named by their absolute path with "." and ".." folded, so that
// "rec/a.dat" and "/home/u/rec/./a.dat" are one file; the names are not
// looked up on the disk (a disk that does not answer must not hold a
// claim up), so links to one file are not known to be one.
//
// Any thread. Held by every writer through a shared_ptr, so that a writer
// still running when the program ends never touches a registry that is gone.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CRecordWriters {
public:
    static std::shared_ptr<CRecordWriters> Get();

    // Claims the file for a writer, waiting up to waitMs while another one
    // holds it: the name to release it by, or empty when it is still held.
    std::string Claim(const std::string& path, int waitMs);
    void Release(const std::string& claimed);

    // A writer thread starting and ending.
    void WriterStarted();
    void WriterEnded();
    size_t Writers() const;
    // Waits up to ms until no writer runs; the files still held then.
    std::vector<std::string> WaitForWriters(int ms);

private:
    static std::string Key(const std::string& path);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;  // a file released, a writer ended
    std::set<std::string> m_files;       // guarded by m_lock: the files claimed
    size_t m_writers = 0;                // guarded by m_lock
};
