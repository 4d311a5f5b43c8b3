/*
 * Keeps one process-wide registry of the files that recording writers hold and of how many writer
 * threads run, under one mutex whose condition variable is signalled on each release and each
 * writer's end. A writer claims a path before creating it, adds the device and inode through
 * Identify once it has a descriptor, and releases it when done; Claim waits on the condition until
 * no entry names the same file. IdOf does all its disk lookups before the lock is taken.
 * WaitForWriters lets an ending program wait for the writers and learn which files are still held.
 */
#include "recfile/CRecordWriters.h"

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// The path with its links resolved; empty when it does not resolve (the
// file, or a folder on the way, does not exist).
std::string Resolved(const std::string& path) {
    // realpath needs a PATH_MAX buffer and fails when any part of the path does not exist, which
    // yields the empty string.
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

}  // namespace

std::shared_ptr<CRecordWriters> CRecordWriters::Get() {
    // A function-local static is built once, also when threads race; each writer's own copy of the
    // shared_ptr keeps the registry alive after this static is gone.
    static const std::shared_ptr<CRecordWriters> registry = std::make_shared<CRecordWriters>();
    return registry;
}

bool CRecordWriters::FileId::SameFile(const FileId& other) const {
    // The inode is compared first, so two hard links match; before creation neither side has an
    // inode and only the resolved paths decide.
    if (bInode && other.bInode && dev == other.dev && ino == other.ino) return true;
    return path == other.path;
}

// A file that does not exist yet is named by its folder, resolved, and its
// own name: two spellings of one folder give one name.
CRecordWriters::FileId CRecordWriters::IdOf(const std::string& path) {
    FileId id;
    id.path = Resolved(path);
    // Example: "rec/./a.ts" with rec a link to /data/r does not exist yet, so it is made absolute,
    // folded, its folder resolved to /data/r, giving /data/r/a.ts.
    if (id.path.empty()) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(path, error);
        if (error) absolute = path;
        absolute = absolute.lexically_normal();
        const std::string folder = Resolved(absolute.parent_path().string());
        id.path = folder.empty() ? absolute.string() : (std::filesystem::path(folder) / absolute.filename()).string();
    }
    struct stat st {};
    // stat follows links, so a link to an existing file carries that file's inode.
    if (stat(path.c_str(), &st) == 0) {
        id.bInode = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    return id;
}

bool CRecordWriters::HeldLocked(const FileId& id) const {
    for (const auto& [claim, held] : m_files)
        if (held.SameFile(id)) return true;
    return false;
}

CRecordWriters::ClaimId CRecordWriters::Claim(const std::string& path, int waitMs) {
    FileId id = IdOf(path);
    std::unique_lock<std::mutex> lock(m_lock);
    // With waitMs 0 the predicate is checked once; claims start at 1, so 0 keeps meaning none.
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !HeldLocked(id); })) return 0;
    const ClaimId claim = m_nextClaim++;
    m_files.emplace(claim, std::move(id));
    return claim;
}

void CRecordWriters::Identify(ClaimId claim, int fd) {
    struct stat st {};
    // When fstat fails the claim stays known by its path alone.
    if (fstat(fd, &st) != 0) return;
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_files.find(claim);
    if (it == m_files.end()) return;
    it->second.bInode = true;
    it->second.dev = st.st_dev;
    it->second.ino = st.st_ino;
}

void CRecordWriters::Release(ClaimId claim) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_files.erase(claim);
    }
    // Notified after the lock is dropped, so woken claimers do not block on it at once.
    m_changed.notify_all();
}

void CRecordWriters::WriterStarted() {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_writers;
}

void CRecordWriters::WriterEnded() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        --m_writers;
    }
    m_changed.notify_all();
}

size_t CRecordWriters::Writers() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_writers;
}

std::vector<std::string> CRecordWriters::WaitForWriters(int ms) {
    std::unique_lock<std::mutex> lock(m_lock);
    // Empty when every writer ended in time; otherwise the resolved paths of the claims still
    // held.
    if (m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_writers == 0; })) return {};
    std::vector<std::string> held;
    for (const auto& [claim, file] : m_files) held.push_back(file.path);
    return held;
}
