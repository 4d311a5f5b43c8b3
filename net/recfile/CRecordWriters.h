#pragma once
// The writer threads of this process's local recordings and the files they
// hold. A recording's writer goes on after its stop until it has written
// what was queued (a slow disk takes its time), so a file can still be held
// by the writer of a recording that has ended; a new recording onto it must
// not open it beside that writer. Every file a recording creates is claimed
// here first and released once it is closed: one writer per file.
//
// A file is known by what it is, not by how its path is spelled: by its
// device and inode once it exists (a hard link, a symbolic link, a folder
// reached through a link all name the same inode), and before that by its
// path with every link resolved and "." and ".." folded. The names are
// looked up on the disk before the registry's lock is taken, on the
// writer's thread: a disk that does not answer holds up that writer alone
// (whose start has its own bound), never a claim or release of another.
//
// Any thread. Held by every writer through a shared_ptr, so that a writer
// still running when the program ends never touches a registry that is gone.
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CRecordWriters {
public:
    // Names one claim; 0 is none.
    using ClaimId = uint64_t;

    static std::shared_ptr<CRecordWriters> Get();

    // Claims the file for a writer, waiting up to waitMs while another one
    // holds it: the claim to identify and release it by, or 0 when it is
    // still held.
    ClaimId Claim(const std::string& path, int waitMs);
    // The claimed file has been created (or opened) on fd: from now on it
    // is known by its device and inode too.
    void Identify(ClaimId claim, int fd);
    void Release(ClaimId claim);

    // A writer thread starting and ending.
    void WriterStarted();
    void WriterEnded();
    size_t Writers() const;
    // Waits up to ms until no writer runs; the files still held then.
    std::vector<std::string> WaitForWriters(int ms);

private:
    // What a file is: its resolved path, and its inode once it exists.
    struct FileId {
        std::string path;
        bool bInode = false;
        dev_t dev = 0;
        ino_t ino = 0;
        bool SameFile(const FileId& other) const;
    };
    static FileId IdOf(const std::string& path);
    bool HeldLocked(const FileId& id) const;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;  // a file released, a writer ended
    std::map<ClaimId, FileId> m_files;   // guarded by m_lock: the files claimed
    ClaimId m_nextClaim = 1;             // guarded by m_lock
    size_t m_writers = 0;                // guarded by m_lock
};
