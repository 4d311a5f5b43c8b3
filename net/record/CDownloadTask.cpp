#include "record/CDownloadTask.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "CByteReader.h"
#include "CDebugLog.h"
#include "core/CTcpClient.h"
#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"
#include "SysTime.h"

namespace {
std::atomic<uint64_t> g_splitSizeForTest{0};
}  // namespace

void CDownloadTask::SetSplitSizeForTest(uint64_t bytes) { g_splitSizeForTest.store(bytes); }

std::string CDownloadTask::SplitFileName(const std::string& path, uint32_t n) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    size_t stem = hasExt ? dot : path.size();
    std::string name(path, 0, stem);
    name.push_back('_');
    name.append(std::to_string(n));
    name.append(path, stem, std::string::npos);
    return name;
}

CDownloadTask::CDownloadTask(uint32_t handle, int socket, CPartFile file, const uint8_t* record,
                             uint64_t fileSize, std::string path)
    : m_dwHandle(handle),
      m_byChannel(record != nullptr ? record[0] : 0),
      m_qwStart(record != nullptr ? CByteReader(record + 5, 8).U64() : 0),
      m_qwEnd(record != nullptr ? CByteReader(record + 13, 8).U64() : 0),
      m_qwFileSize(fileSize),
      m_strPath(std::move(path)),
      m_qwSplitSize(g_splitSizeForTest.load() != 0 ? g_splitSizeForTest.load() : kSplitSize),
      m_sockId(socket),
      m_sock(socket) {
    m_parts.push_back(std::move(file));
}

CDownloadTask::~CDownloadTask() { Finish(); }

void CDownloadTask::End() {
    m_dwStopState = kStateRecvError;
    Finish();
}

bool CDownloadTask::Start() {
    m_bRun = true;
    if (m_thread.StartThread(&CDownloadTask::DownloadThread, this)) return true;
    m_bRun = false;
    return false;
}

void CDownloadTask::Finish() {
    if (m_bFinished.exchange(true)) return;
    m_bRun = false;
    // The worker may be waiting in a receive: waking it is what ends it.
    ShutdownConnection();
    char warning[96];
    snprintf(warning, sizeof(warning), "[WARN][%d]StopDownloadRecFile() return false\n", static_cast<int>(m_dwHandle));
    m_thread.WaitForExit(kStopPolls, warning);
    // A worker that never ran wrote nothing; one that ran settled every
    // part, which leaves nothing for a discard to remove.
    for (CPartFile& part : m_parts) part.Discard();
    CloseConnection();
}

void CDownloadTask::ShutdownConnection() {
    std::lock_guard<std::mutex> guard(m_sockLock);
    if (m_sock >= 0) shutdown(m_sock, SHUT_RDWR);
}

void CDownloadTask::CloseConnection() {
    std::lock_guard<std::mutex> guard(m_sockLock);
    CTcpClient::CloseSocket(&m_sock);
}

unsigned CDownloadTask::DownloadThread(void* context) {
    auto* task = static_cast<CDownloadTask*>(context);
    if (task == nullptr) return 0;
    g_DebugLog.Trace("[TIP][%d]DownloadThread() entry\n", static_cast<int>(task->m_dwHandle));
    task->Run();
    g_DebugLog.Trace("[TIP][%d]DownloadThread() exit\n", static_cast<int>(task->m_dwHandle));
    return 1;
}

// Bytes that are already there are taken without a wait, so that a fast
// transfer costs one receive per read; poll waits only when nothing is.
int CDownloadTask::RecvSome(uint8_t* buf, size_t len, int waitMs) {
    for (;;) {
        ssize_t got = recv(m_sock, buf, len, MSG_DONTWAIT);
        if (got > 0) return static_cast<int>(got);
        if (got == 0) {
            SetLastError(NET_ERR_SOCKET_EXCEPTION);
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetLastError(NET_ERR_SOCKET_EXCEPTION);
            return -1;
        }
        pollfd pfd{m_sock, POLLIN, 0};
        int ready = poll(&pfd, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            SetLastError(NET_ERR_RECV_TIMEOUT);
            return 0;
        }
        if (ready < 0) {
            SetLastError(NET_ERR_SOCKET_EXCEPTION);
            return -1;
        }
    }
}

void CDownloadTask::Run() {
    m_dwPercent = 0;
    m_dwState = kStateRunning;
    std::vector<uint8_t> buf(kRecvSize);
    const int waitMs = CTcpClient::SocketWaitMs(OrvScaledMs(kRecvTimeoutMs));
    uint64_t total = 0;
    uint32_t endState = kStateDone;
    bool completed = false;
    for (;;) {
        if (!m_bRun) {
            endState = m_dwStopState;
            break;
        }
        int got = RecvSome(buf.data(), buf.size(), waitMs);
        if (!m_bRun) continue;  // woken by a stop
        if (got <= 0) {
            endState = got == 0 ? kStateTimeout : kStateRecvError;
            break;
        }
        total += static_cast<uint64_t>(got);
        auto out = m_scanner.Feed(buf.data(), static_cast<size_t>(got));
        if (!WriteOut(out)) {
            endState = kStateTimeout;
            break;
        }
        if (out.bMarker) {
            completed = true;
            break;
        }
        UpdatePercent(total);
    }
    // What was held back in case it began the marker is data after all.
    if (m_scanner.HeldBack() > 0 && !WriteOut(m_scanner.Flush())) endState = kStateTimeout;
    if (endState != kStateDone) completed = false;
    endState = SettleFiles(endState, completed);
    if (completed && endState == kStateDone) m_dwPercent = 100;
    // The device sees the connection end now; its descriptor stays ours
    // until Finish closes it. The device knows the connection by that number,
    // which the stop names: closed here, the number could go to the next
    // download's connection, and this download's stop would end that one.
    if (m_bRun) ShutdownConnection();
    if (endState != kStateDone) {
        g_DebugLog.Trace("[ERROR][%d]DownloadThread() ends with state %d\n", static_cast<int>(m_dwHandle),
                         static_cast<int>(endState));
    }
    m_dwState = endState;
}

void CDownloadTask::UpdatePercent(uint64_t total) {
    if (m_qwFileSize == 0 || total > m_qwFileSize) {
        m_dwPercent = 99;
        return;
    }
    m_dwPercent = static_cast<uint32_t>(total * 100 / m_qwFileSize);
}

bool CDownloadTask::WriteOut(const CEndMarkerScanner::Output& out) {
    if (out.Size() == 0) return true;
    if (m_qwFilePos >= m_qwSplitSize) {
        uint32_t n = m_dwSplitCount.load() + 1;
        CloseFile();
        CPartFile next;
        if (!next.Open(SplitFileName(m_strPath, n))) {
            g_DebugLog.Trace("[ERROR][%d]DownloadThread() cannot open split file %d\n", static_cast<int>(m_dwHandle),
                             static_cast<int>(n));
            return false;
        }
        m_parts.push_back(std::move(next));
        m_dwSplitCount = n;
        m_qwFilePos = 0;
    }
    return WriteAll(out);
}

// Held-back bytes and the read's own bytes go out in one write.
bool CDownloadTask::WriteAll(const CEndMarkerScanner::Output& out) {
    iovec parts[2] = {{const_cast<uint8_t*>(out.head), out.headLen}, {const_cast<uint8_t*>(out.body), out.bodyLen}};
    iovec* next = parts;
    int count = 2;
    size_t left = out.Size();
    const int fd = m_parts.empty() ? -1 : m_parts.back().Fd();
    while (left > 0) {
        if (fd < 0) return false;
        while (count > 0 && next->iov_len == 0) {
            ++next;
            --count;
        }
        ssize_t n = writev(fd, next, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            g_DebugLog.Trace("[ERROR][%d]DownloadThread() write failed, errno %d\n", static_cast<int>(m_dwHandle),
                             errno);
            return false;
        }
        left -= static_cast<size_t>(n);
        m_qwFilePos += static_cast<uint64_t>(n);
        for (size_t done = static_cast<size_t>(n); done > 0 && count > 0;) {
            size_t take = std::min(done, next->iov_len);
            next->iov_base = static_cast<uint8_t*>(next->iov_base) + take;
            next->iov_len -= take;
            done -= take;
            if (next->iov_len == 0) {
                ++next;
                --count;
            }
        }
    }
    return true;
}

void CDownloadTask::CloseFile() {
    if (!m_parts.empty()) m_parts.back().Close();
}

uint32_t CDownloadTask::SettleFiles(uint32_t endState, bool bCompleted) {
    if (bCompleted) {
        // The first file last: once it has its name, the whole set has.
        for (auto it = m_parts.rbegin(); it != m_parts.rend(); ++it) {
            if (it->Commit()) continue;
            g_DebugLog.Trace("[ERROR][%d]DownloadThread() cannot rename the file into place, errno %d\n",
                             static_cast<int>(m_dwHandle), errno);
            endState = kStateTimeout;
            bCompleted = false;
            break;
        }
        if (bCompleted) return endState;
    }
    // What did not complete never replaces an earlier download of the
    // record; with none, it keeps what was written (a last file that holds
    // nothing goes: a full disk leaves no empty file behind).
    const bool earlier = CPartFile::Exists(m_strPath);
    for (CPartFile& part : m_parts) {
        if (earlier || (&part == &m_parts.back() && part.IsEmpty()))
            part.Discard();
        else
            part.PlaceIfFree();
    }
    return endState;
}
