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

#include "CAtomicFile.h"

class CPartFile : public CAtomicFile {
public:
    // False, errno set, when the target is a folder or a file this process
    // may not write, or the temporary file cannot be made.
    bool Open(const std::string& target);
    // False, errno set, when the flush or the rename fails; the temporary
    // file is then still there for PlaceIfFree or Discard.
    bool Commit() { return CAtomicFile::Commit(Sync::File); }

    // Whether the temporary file holds no byte (also when there is none).
    bool IsEmpty() const;
    // Whether anything (file, folder, link) has this name.
    static bool Exists(const std::string& path);
};
