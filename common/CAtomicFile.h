#pragma once
// A file written under a temporary name beside its target and given the
// target's name only once it is whole, so that a crash, a full disk or a
// transfer that breaks off never leaves part of a file under that name nor
// an old file half overwritten.
//
// The temporary file is "<target>.<8 hex digits><suffix>" in the target's
// folder, created by us (exclusive, so never through a link someone put
// there) with the mode given, less the umask. Order: Open, then Write (or
// writes through Fd()) and SetMode, then one of
// - Commit: flushed as asked, closed and renamed over the target;
// - PlaceIfFree: takes the target's name only where nothing has it yet;
// - Discard: removed.
// A failed Commit leaves the temporary file for PlaceIfFree or Discard; the
// destructor discards what was not put in place. Failures set errno, which
// Discard keeps, and leave the target as it was. No Qt here: every library
// uses it. One thread at a time.
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "CUniqueFd.h"

class CAtomicFile {
public:
    // What Commit flushes to the disk before the rename returns.
    enum class Sync {
        None,           // nothing: the system writes the bytes back in time
        File,           // the file's bytes
        FileAndFolder,  // those, and afterwards the folder with the new name
    };

    CAtomicFile() = default;
    ~CAtomicFile();
    CAtomicFile(CAtomicFile&& other) noexcept;
    CAtomicFile& operator=(CAtomicFile&& other) noexcept;
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Makes the temporary file of target (discarding an earlier one of this
    // object). False, errno set, when it cannot be made.
    bool Open(const std::string& target, mode_t mode, const char* pszSuffix = "");
    bool IsOpen() const { return m_fd.Valid(); }
    int Fd() const { return m_fd.Get(); }
    const std::string& Target() const { return m_strTarget; }
    // Empty once put in place or removed.
    const std::string& TempPath() const { return m_strTemp; }

    // The temporary file's permission bits, exactly (no umask).
    bool SetMode(mode_t mode);
    // All of the bytes, retried where a signal cut a write short.
    bool Write(const void* pData, size_t nSize);
    // Closes the descriptor; the file stays under its temporary name.
    void Close();
    bool Commit(Sync sync);
    // True when the file now has the target's name.
    bool PlaceIfFree();
    void Discard();

    // The whole file in one step: the bytes with exactly mode, flushed, in
    // the target's place. On failure the target is as it was, no temporary
    // file is left, and errno says why.
    static bool Replace(const std::string& target, const void* pData, size_t nSize, mode_t mode);

private:
    std::string m_strTarget;
    std::string m_strTemp;
    CUniqueFd m_fd;
};
