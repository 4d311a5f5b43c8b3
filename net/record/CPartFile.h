#pragma once
// One output file of a record download, written under a temporary name
// beside the file it stands for ("<target>.<8 hex digits>.part") and put in
// place only when the download is over, so that a file already at the
// target's name (a finished earlier download of the same record) is never
// emptied or replaced by a download that does not complete.
//
// Order: Open, writes through Fd(), then one of
// - Commit: the download completed; flushed and renamed over the target;
// - PlaceIfFree: the download failed or was stopped; the file takes the
//   target's name only when nothing is there, else it is removed;
// - Discard: removed.
// The destructor discards what was not put in place. Used by one thread at
// a time (the download's worker, or its owner once the worker has ended).
#include <string>

class CPartFile {
public:
    CPartFile() = default;
    ~CPartFile();
    CPartFile(CPartFile&& other) noexcept;
    CPartFile& operator=(CPartFile&& other) noexcept;
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;

    // False, errno set, when the target is a folder or a file this process
    // may not write, or the temporary file cannot be made.
    bool Open(const std::string& target);
    int Fd() const { return m_fd; }
    const std::string& Target() const { return m_strTarget; }
    const std::string& TempPath() const { return m_strTemp; }
    // Closes the descriptor; the file stays under its temporary name.
    void Close();
    // False, errno set, when the flush or the rename fails; the temporary
    // file is then still there for PlaceIfFree or Discard.
    bool Commit();
    // True when the file now has the target's name.
    bool PlaceIfFree();
    void Discard();

    // Whether anything (file, folder, link) has this name.
    static bool Exists(const std::string& path);

private:
    std::string m_strTarget;
    std::string m_strTemp;  // empty once put in place or removed
    int m_fd = -1;
};
