#pragma once
// One record download: the device's bytes from a connection of its own into
// a local file, on a worker thread of its own, while the caller polls the
// progress. The stream ends with a 16-byte marker, which is not written;
// files are split into numbered files at the split limit.
//
// Each file is written under a temporary name beside it (CPartFile). When
// the marker arrives, every file is renamed into place before the state
// reads done. A transfer that fails or is stopped leaves a file already at
// the name as it was (its part files are removed); where nothing was
// there, what was written takes the name (a file that holds nothing is
// removed).
//
// Threads:
// - the worker alone receives, writes the files and sets percent and
//   state; it owns m_parts while it runs and puts them in place at its end.
// - percent and state are atomics that any thread may read.
// - a transfer that ends by itself (end marker, time-out, receive error)
//   closes its file and its connection on the worker, so that the device
//   does not keep a data connection per finished download.
// - Finish (from the owner, on a stop or at its destruction) shuts the
//   connection down to wake the worker, waits for it and joins, and only
//   then closes the connection (and removes the file of a worker that
//   never ran).
// - m_sockLock guards m_sock between the worker's close and Finish's
//   shutdown.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "record/CEndMarkerScanner.h"
#include "record/CPartFile.h"
#include "CThread.h"
#include "WaitBounds.h"

class CDownloadTask {
public:
    static constexpr uint64_t kSplitSize = 0x60000000;  // 1.5 GiB
    static constexpr uint32_t kRecvTimeoutMs = WaitBounds::Ms(WaitBounds::kDownloadTimeout);
    static constexpr size_t kRecvSize = 256 * 1024;
    static constexpr int kStopPolls = WaitBounds::kWorkerStopPolls;

    // States as a download uses them.
    static constexpr uint32_t kStateStarting = 0;
    static constexpr uint32_t kStateDone = 1;      // marker seen, or told to stop
    static constexpr uint32_t kStateRunning = 2;
    static constexpr uint32_t kStateTimeout = 3;   // no data in time, or a file could not be opened or written
    static constexpr uint32_t kStateRecvError = 4;

    // Takes the connection (descriptor) and the open first file.
    CDownloadTask(uint32_t handle, int socket, CPartFile file, const uint8_t* record, uint64_t fileSize,
                  std::string path);
    ~CDownloadTask();
    CDownloadTask(const CDownloadTask&) = delete;
    CDownloadTask& operator=(const CDownloadTask&) = delete;

    bool Start();
    // Stops the worker (bounded wait, then join), closes connection and
    // file. Idempotent; safe after the worker ended by itself. A transfer
    // that still ran ends in state 1 (told to stop).
    void Finish();
    // Finish for a transfer the library ends (its session went): one that
    // still ran ends as a failed one, in state 4, its files as any failed
    // transfer leaves them.
    void End();

    uint32_t Percent() const { return m_dwPercent.load(); }
    uint32_t State() const { return m_dwState.load(); }
    uint32_t SplitCount() const { return m_dwSplitCount.load(); }
    uint8_t Channel() const { return m_byChannel; }
    uint64_t FileSize() const { return m_qwFileSize; }
    uint64_t StartTime() const { return m_qwStart; }  // microseconds, from the record
    uint64_t EndTime() const { return m_qwEnd; }
    // The socket number the device knows the download by.
    int Socket() const { return m_sockId; }

    // "name.ext" -> "name_N.ext"; only a '.' in the last path component
    // counts; without one, "_N" is appended.
    static std::string SplitFileName(const std::string& path, uint32_t n);
    // Tests only: the split limit of tasks created afterwards (0: default).
    static void SetSplitSizeForTest(uint64_t bytes);

private:
    static unsigned DownloadThread(void* context);
    void Run();
    // Writes one marker scanner output, starting the next split file first
    // when the current one is full. False when a file fails.
    bool WriteOut(const CEndMarkerScanner::Output& out);
    bool WriteAll(const CEndMarkerScanner::Output& out);
    // >= 1 bytes, 0 after waitMs without any, -1 when the connection failed.
    int RecvSome(uint8_t* buf, size_t len, int waitMs);
    void UpdatePercent(uint64_t total);
    // Puts the files in place as the header says; the state the transfer
    // ends in (done becomes 3 when a completed file cannot take its name).
    uint32_t SettleFiles(uint32_t endState, bool bCompleted);
    void CloseFile();
    // Ends the connection for both sides; its descriptor stays until
    // CloseConnection.
    void ShutdownConnection();
    void CloseConnection();

    const uint32_t m_dwHandle;
    const uint8_t m_byChannel;
    const uint64_t m_qwStart;
    const uint64_t m_qwEnd;
    const uint64_t m_qwFileSize;
    const std::string m_strPath;
    const uint64_t m_qwSplitSize;
    const int m_sockId;  // the number sent to the device; stays after the close

    // m_parts (the first file, then one per split) is owned by the worker
    // while it runs, settled by it at its end, else by Finish after the
    // join; the last one is the file being written. The connection is
    // closed by the worker when the transfer ends by itself, else by Finish.
    std::mutex m_sockLock;
    int m_sock;  // guarded by m_sockLock where the worker and Finish meet
    std::vector<CPartFile> m_parts;
    uint64_t m_qwFilePos = 0;
    CEndMarkerScanner m_scanner;

    std::atomic<uint32_t> m_dwPercent{0};
    std::atomic<uint32_t> m_dwState{kStateStarting};
    std::atomic<uint32_t> m_dwSplitCount{0};
    std::atomic<bool> m_bRun{true};
    std::atomic<uint32_t> m_dwStopState{kStateDone};  // the state a stop leaves a running transfer in
    std::atomic<bool> m_bFinished{false};
    CThread m_thread;
};
