/*
 * Runs one firmware upgrade on a connection of its own. A package is a 20-byte header, one 28-byte
 * entry per part, and then the parts' bytes back to back in entry order. Start reads the whole
 * file, checks its tables with CheckPackage, sends the force byte and the tables as the start
 * request, then builds the task and starts its worker. The worker sends each part as an entry
 * request, its bytes in chunks and a part-end request whose answer it awaits, then sends the end
 * request. Progress and state live in atomics that other threads read; Stop clears the run flag,
 * wakes and waits for the worker, and only then closes the socket.
 */
#include "device/CUpgradeTask.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

#include "CByteReader.h"
#include "CDebugLog.h"
#include "core/NetLastError.h"
#include "SysTime.h"

namespace {

// fetch_add gives every task a distinct id in order from kFirstId, even when tasks start on
// several threads at once.
std::atomic<uint32_t> g_nextUpgradeId{CUpgradeTask::kFirstId};

// A descriptor closed when it goes out of scope.
struct FileDesc {
    // Negative when open failed; the destructor then closes nothing.
    int fd;
    ~FileDesc() {
        if (fd >= 0) close(fd);
    }
};

// The whole file, or false with 174 (not readable) or 175 (no memory).
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
    FileDesc file{open(path, O_RDONLY | O_CLOEXEC)};
    struct stat st {};
    // A directory or device file is refused, since the buffer size is taken from fstat's size.
    if (file.fd < 0 || fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(NET_ERR_FILE_OPEN);
        return false;
    }
    try {
        // length_error comes from a size above the vector's max_size and is reported as no memory,
        // like bad_alloc.
        out->resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        SetLastError(NET_ERR_NO_MEMORY);
        return false;
    } catch (const std::length_error&) {
        SetLastError(NET_ERR_NO_MEMORY);
        return false;
    }
    size_t have = 0;
    while (have < out->size()) {
        ssize_t n = read(file.fd, out->data() + have, out->size() - have);
        // A read cut short by a signal is tried again.
        if (n < 0 && errno == EINTR) continue;
        // A zero return means the file got shorter after fstat; that is reported as unreadable
        // rather than handing back a short package.
        if (n <= 0) {
            SetLastError(NET_ERR_FILE_OPEN);
            return false;
        }
        have += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

uint32_t CUpgradeTask::CheckPackage(const uint8_t* data, size_t size) {
    if (data == nullptr || size < kMinPackage) return 0;
    CByteReader head(data, kHeadLen);
    // The header holds its own length in its first 4 bytes and the part count at byte 16; the 12
    // bytes between are not checked.
    uint32_t headLen = head.U32();
    head.Skip(12);
    uint32_t parts = head.U32();
    if (headLen != kHeadLen || parts == 0 || parts > kMaxParts) return 0;
    // With 2 parts the tables take 20 + 56 = 76 bytes; parts of 1000 and 500 bytes then need a
    // file of at least 1576 bytes.
    const uint64_t tables = kHeadLen + static_cast<uint64_t>(kEntryLen) * parts;
    if (tables > size) return 0;
    uint64_t body = 0;
    CByteReader entries(data + kHeadLen, static_cast<size_t>(tables) - kHeadLen);
    for (uint32_t i = 0; i < parts; ++i) {
        entries.Skip(4);
        // A part's size is the 32-bit field at byte 4 of its entry, the same field SendPart reads.
        // The sum is 64-bit, so even 145 sizes near 4 GB cannot wrap.
        body += entries.U32();
        entries.Skip(kEntryLen - 8);
    }
    // The summed part sizes must fit in the bytes after the tables, so SendPart never reads past
    // the package.
    if (!entries.Ok() || body > size - tables) return 0;
    return parts;
}

std::shared_ptr<CUpgradeTask> CUpgradeTask::Start(std::shared_ptr<CNMProtocolBase> owner, const char* path,
                                                  uint8_t force) {
    if (!owner || path == nullptr) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return nullptr;
    }
    std::vector<uint8_t> package;
    if (!ReadWholeFile(path, &package)) return nullptr;
    uint32_t parts = CheckPackage(package.data(), package.size());
    if (parts == 0) {
        g_DebugLog.Trace("[ERROR]UpgradeStart() package of %zu bytes does not match its header\n", package.size());
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return nullptr;
    }

    // The force byte, the header and every part entry.
    std::array<uint8_t, kMsgMaxData> request{};
    // parts is at most kMaxParts, so the tables plus the force byte always fit in one request.
    const size_t tables = kHeadLen + kEntryLen * parts;
    request[0] = force;
    std::copy(package.begin(), package.begin() + static_cast<long>(tables), request.begin() + 1);
    int len = static_cast<int>(tables + 1);
    uint8_t type = 0;
    int sock = owner->ConnectRequest(CmdClass(QVMX_CMD_UPGRADE_START), CmdSub(QVMX_CMD_UPGRADE_START), 0, &type,
                                     request.data(), &len, 0, kRequestTimeoutMs);
    // ConnectRequest has already set the last error, for example the device's refusal.
    if (sock < 0) return nullptr;

    std::shared_ptr<CUpgradeTask> task;
    try {
        task = std::make_shared<CUpgradeTask>(owner, sock, std::move(package), parts);
    } catch (const std::bad_alloc&) {
        // No task owns the connection yet, so it is closed here.
        CTcpClient::CloseSocket(&sock);
        SetLastError(NET_ERR_NO_MEMORY);
        return nullptr;
    }
    if (!task->StartWorker()) return nullptr;  // the task closes its connection
    return task;
}

CUpgradeTask::CUpgradeTask(std::shared_ptr<CNMProtocolBase> owner, int sock, std::vector<uint8_t> package,
                           uint32_t parts)
    : m_dwId(g_nextUpgradeId.fetch_add(1)),
      m_owner(std::move(owner)),
      m_sock(sock),
      m_package(std::move(package)),
      m_dwParts(parts) {}

// Stop joins the worker before any member it uses is destroyed.
CUpgradeTask::~CUpgradeTask() { Stop(); }

bool CUpgradeTask::StartWorker() {
    if (m_thread.StartThread(&CUpgradeTask::UpgradeThread, this)) return true;
    // With the flag cleared and the connection closed, the later Stop from the destructor has no
    // worker to wake.
    m_bRun.store(false);
    CTcpClient::CloseSocket(&m_sock);
    return false;
}

void CUpgradeTask::Stop() {
    // Serialises concurrent stops, for example StopUpgrade racing the destructor.
    std::lock_guard<std::mutex> guard(m_stopLock);
    m_bRun.store(false);
    // Wakes a worker blocked on the connection; the descriptor stays valid
    // until the worker has been joined.
    if (m_sock >= 0) shutdown(m_sock, SHUT_RDWR);
    char warning[64];
    std::snprintf(warning, sizeof(warning), "[WARN][%d]StopUpgrade() return false\n", static_cast<int>(m_dwId));
    m_thread.WaitForExit(kStopPolls, warning);
    // The descriptor is closed only after the wait, so a running worker never reads from a closed
    // descriptor or from one reused for another file.
    CTcpClient::CloseSocket(&m_sock);
}

unsigned CUpgradeTask::UpgradeThread(void* context) {
    auto* task = static_cast<CUpgradeTask*>(context);
    g_DebugLog.Trace("[TIP][%d]UpgradeThread() entry\n", static_cast<int>(task->m_dwId));
    task->Run();
    g_DebugLog.Trace("[TIP][%d]UpgradeThread() exit\n", static_cast<int>(task->m_dwId));
    return 0;
}

void CUpgradeTask::Run() {
    m_dwState.store(NET_TASK_RUNNING);
    m_dwPercent.store(0);
    // Part data starts right after the tables; SendPart moves data forward by reference, so each
    // part begins where the previous one ended.
    const uint8_t* data = m_package.data() + kHeadLen + kEntryLen * m_dwParts;
    for (uint32_t i = 0; i < m_dwParts; ++i) {
        if (!SendPart(i, data)) return;
    }
    m_dwPercent.store(100);
    // The percent and the state are set before the end request, so UpgradeProgress starts asking
    // the device from here on.
    m_dwState.store(NET_TASK_UPGRADE_WRITING);
    if (!m_owner->SendRequest(m_sock, CmdClass(QVMX_CMD_UPGRADE_END), CmdSub(QVMX_CMD_UPGRADE_END), 0, 0, nullptr, 0,
                              0)) {
        m_dwState.store(NET_TASK_UPGRADE_FAILED);
        return;
    }
    if (!Running()) return;
    // The wait has no time limit; it ends on an answer, a stop or a failed read. An answer leaves
    // the state at writing until the device reports 100 percent.
    switch (WaitAnswer(QVMX_CMD_UPGRADE_END, 0)) {
        case WaitEnd::Answer: break;
        case WaitEnd::Stopped: m_dwState.store(NET_TASK_UPGRADE_STOPPED); break;
        default: m_dwState.store(NET_TASK_UPGRADE_FAILED); break;
    }
}

bool CUpgradeTask::SendPart(uint32_t index, const uint8_t*& data) {
    if (!Running()) return false;
    const uint8_t* entry = m_package.data() + kHeadLen + kEntryLen * index;
    // The part's size, read from byte 4 of its entry.
    uint32_t size = CByteReader(entry + 4, 4).U32();

    std::array<uint8_t, kMsgMaxData> buf{};
    std::copy(entry, entry + kEntryLen, buf.begin());
    int len = static_cast<int>(kEntryLen);
    uint8_t type = 0;
    // The entry's 28 bytes go as one request that waits for the device's answer before any of the
    // part's data is sent.
    if (!m_owner->Request(m_sock, CmdClass(QVMX_CMD_UPGRADE_PART), CmdSub(QVMX_CMD_UPGRADE_PART), 0, &type, buf.data(),
                          &len, 0, kRequestTimeoutMs)) {
        m_dwState.store(NET_TASK_UPGRADE_FAILED);
        return false;
    }
    if (!Running()) return false;

    const uint64_t total = m_package.size();
    size_t remaining = size;
    while (remaining > 0 && Running()) {
        // A part of 10000 bytes goes as chunks of 4080, 4080 and 1840 bytes.
        size_t chunk = std::min(remaining, kChunk);
        if (!m_owner->SendRequest(m_sock, CmdClass(QVMX_CMD_UPGRADE_DATA), CmdSub(QVMX_CMD_UPGRADE_DATA), 0, 0, data,
                                  static_cast<int>(chunk), 0)) {
            m_dwState.store(NET_TASK_UPGRADE_FAILED);
            return false;
        }
        MySleep(1);
        data += chunk;
        remaining -= chunk;
        // The percent counts the header and tables as sent: in a 100000-byte package with 76 bytes
        // of tables, the first 4080-byte chunk gives (76 + 4080) * 100 / 100000 = 4.
        m_dwPercent.store(Percent(static_cast<uint64_t>(data - m_package.data()), total));
    }
    if (!Running()) return false;
    if (!m_owner->SendRequest(m_sock, CmdClass(QVMX_CMD_UPGRADE_PART_END), CmdSub(QVMX_CMD_UPGRADE_PART_END), 0, 0,
                              nullptr, 0, 0)) {
        m_dwState.store(NET_TASK_UPGRADE_FAILED);
        return false;
    }
    if (!Running()) return false;
    // Every part has to be acknowledged within the scaled kPartEndWaitMs before the next part is
    // sent.
    if (WaitAnswer(QVMX_CMD_UPGRADE_PART_END, OrvScaledMs(kPartEndWaitMs)) != WaitEnd::Answer) {
        m_dwState.store(NET_TASK_UPGRADE_FAILED);
        return false;
    }
    return true;
}

CUpgradeTask::WaitEnd CUpgradeTask::WaitAnswer(QVMX_Cmd_e cmd, uint32_t limitMs) {
    const uint64_t start = OrvTickMs();
    std::vector<uint8_t> buf(kMsgBufSize);
    for (;;) {
        if (!Running()) return WaitEnd::Stopped;
        // The limit is checked only before each read, and each read waits up to one scaled
        // kAnswerPollMs, so a wait can run past the limit by up to one poll.
        if (limitMs != 0 && OrvTickMs() - start >= limitMs) {
            g_DebugLog.Trace("[ERROR][%d]UpgradeThread() no answer to 0x%04X\n", static_cast<int>(m_dwId), cmd);
            return WaitEnd::TimedOut;
        }
        int got = m_owner->TcpRecv(m_sock, buf.data(), static_cast<int>(buf.size()), OrvScaledMs(kAnswerPollMs), true,
                                   false);
        // Checked again after the read, because Stop's shutdown makes a blocked read return.
        if (!Running()) return WaitEnd::Stopped;
        if (got < 0) return WaitEnd::Failed;
        // Zero means nothing arrived within the poll; the loop checks the limit and reads again.
        if (got == 0) continue;
        QVMX_MsgHead_t head{};
        // A message that does not decode, or that answers another request, is skipped.
        if (!DecodeMsgHead(buf.data(), static_cast<size_t>(got), &head)) continue;
        if (m_owner->IsAnswer(CmdClass(cmd), CmdSub(cmd), head.byClass, head.bySubCmd)) return WaitEnd::Answer;
    }
}
