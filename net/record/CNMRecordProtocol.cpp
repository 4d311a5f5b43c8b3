/*
 * Carries the record and picture commands to the device. A search runs on a connection of its own
 * and gathers the device's answer packets into a CRecordList. Lock, unlock, delete and bookmark
 * lists go out through CmdRequestData. Picture browsing and record downloads each open a data
 * connection, which the device knows by its socket number. Browses and downloads live in maps
 * keyed by a NetNewOpHandle handle and guarded by m_opLock; each call copies or removes the shared
 * pointer under the lock and then works on the operation without holding it.
 */
#include "record/CNMRecordProtocol.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "CByteWriter.h"
#include "CDebugLog.h"
#include "core/NetLastError.h"
#include "sdk/NetOpHandle.h"
#include "core/QVMX_Cmd.h"
#include "record/RecordAnswerParse.h"
#include "SysTime.h"

namespace {

// Longest path a download accepts (the system's own limit).
constexpr size_t kMaxPathLen = 4095;

using AnswerBuffer = std::array<uint8_t, kMsgMaxData>;

// The data of a request about a data connection: the connection's socket
// as the device knows it (4 bytes), then `size` bytes of `body`. Returns
// its length.
int FillSocketRequest(AnswerBuffer& data, int socket, const void* body, size_t size) {
    // The socket number goes first as 4 bytes, then the body; the encoded bytes are copied into
    // the fixed buffer that the request later reads its answer into.
    std::vector<uint8_t> request;
    CByteWriter w(request);
    w.U32(static_cast<uint32_t>(socket));
    w.Bytes(body, size);
    std::memcpy(data.data(), request.data(), request.size());
    return static_cast<int>(request.size());
}

// In the methods that return a uint32_t handle, this false becomes 0, the failed handle.
bool Refuse() {
    SetLastError(NET_ERR_ILLEGAL_PARAM);
    return false;
}

}  // namespace

// The maps are swapped out under the lock and the operations are ended outside it, because Finish
// waits for each worker thread and any other call would block on m_opLock for that long.
CNMRecordProtocol::~CNMRecordProtocol() {
    std::map<uint32_t, std::shared_ptr<CDownloadTask>> downloads;
    std::map<uint32_t, std::shared_ptr<CPicBrowse>> browses;
    {
        std::lock_guard<std::mutex> guard(m_opLock);
        downloads.swap(m_downloads);
        browses.swap(m_browses);
    }
    for (auto& [id, task] : downloads) task->Finish();
    for (auto& [id, browse] : browses) browse->Close();
}

// ---------------------------------------------------------------- searches

std::unique_ptr<CRecordList> CNMRecordProtocol::SearchDevRec(const ORV_Net_RecSearchCond_t* cond) {
    // The four searches differ only in the command, the condition type and the size of one answer
    // record.
    return SearchOnNewConnection(QVMX_CMD_REC_SEARCH, cond, sizeof(*cond), sizeof(ORV_Net_RecFile_t),
                                 "[ERROR]SearchDevRec false\n");
}

std::unique_ptr<CRecordList> CNMRecordProtocol::SearchDevRecSegment(const ORV_Net_RecSearchCond_t* cond) {
    return SearchOnNewConnection(QVMX_CMD_REC_SEGMENT_SEARCH, cond, sizeof(*cond), sizeof(ORV_Net_RecSegment_t),
                                 "[ERROR]SearchDevRecSegment false\n");
}

std::unique_ptr<CRecordList> CNMRecordProtocol::SearchDevPic(const ORV_Net_RecSearchCond_t* cond) {
    return SearchOnNewConnection(QVMX_CMD_PIC_SEARCH, cond, sizeof(*cond), sizeof(ORV_Net_PicFile_t),
                                 "[ERROR]SearchDevPic false\n");
}

std::unique_ptr<CRecordList> CNMRecordProtocol::SearchBookMark(const ORV_Net_BookMarkSearchCond_t* cond) {
    return SearchOnNewConnection(QVMX_CMD_BOOKMARK_SEARCH, cond, sizeof(*cond), sizeof(ORV_Net_BookMark_t),
                                 "[ERROR]SearchBookMark false\n");
}

std::unique_ptr<CRecordList> CNMRecordProtocol::SearchOnNewConnection(uint16_t cmd, const void* cond,
                                                                      size_t condLen, size_t recordSize,
                                                                      const char* failText) {
    // A null condition is refused before any connection is opened.
    if (cond == nullptr) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return nullptr;
    }
    const auto id = static_cast<QVMX_Cmd_e>(cmd);
    int s = ConnectSend(CmdClass(id), CmdSub(id), 0, 0, static_cast<const uint8_t*>(cond), static_cast<int>(condLen));
    if (s < 0) {
        g_DebugLog.Trace("%s", failText);
        return nullptr;
    }
    // With nothrow new a failed allocation becomes NET_ERR_NO_MEMORY; every return from here on
    // closes s.
    std::unique_ptr<CRecordList> list(new (std::nothrow) CRecordList(recordSize));
    if (!list) {
        SetLastError(NET_ERR_NO_MEMORY);
        CloseSocket(&s);
        return nullptr;
    }
    AnswerBuffer packet{};
    // answered turns true after the first pass, so only the first packet goes through
    // AcceptFirstPacket, and only a failed read after it can end the answer as a success.
    for (bool answered = false;; answered = true) {
        size_t len = 0;
        uint8_t last = 0;
        uint32_t result = 0;
        bool malformed = false;
        if (!RecvSearchPacket(s, packet.data(), &len, &last, &result, &malformed)) {
            // Silence or a closed connection after the device began to answer
            // ends the answer with what arrived; before its first packet it is
            // no answer at all, and the read has said why (173, 170).
            if (!malformed && answered) break;
            // A malformed head overrides the error the read left, and a receive time-out is
            // reported through NoteUnanswered.
            if (malformed) SetLastError(NET_ERR_PACKET_SIZE);
            if (GetLastError() == static_cast<uint32_t>(NET_ERR_RECV_TIMEOUT)) NoteUnanswered();
            g_DebugLog.Trace("%s", failText);
            CloseSocket(&s);
            return nullptr;
        }
        // The device's result code and the length of its first packet decide whether the search
        // was accepted at all.
        if (!answered && !AcceptFirstPacket(result, len)) {
            g_DebugLog.Trace("%s", failText);
            CloseSocket(&s);
            return nullptr;
        }
        bool whole = false;
        // AppendSearchPacket may throw bad_alloc, and it returns false for a packet that is not
        // whole records; 100 bytes with 48-byte records leaves 4 over and is refused.
        try {
            whole = AppendSearchPacket(list.get(), packet.data(), len);
        } catch (const std::bad_alloc&) {
            SetLastError(NET_ERR_NO_MEMORY);
            CloseSocket(&s);
            return nullptr;
        }
        if (!whole) {
            g_DebugLog.Trace("[ERROR]search answer of %d bytes is not whole records of %d\n", static_cast<int>(len),
                             static_cast<int>(recordSize));
            SetLastError(NET_ERR_PACKET_SIZE);
            CloseSocket(&s);
            return nullptr;
        }
        // A nonzero flag in the message head marks the last packet: flags 0, 0, 1 give a list
        // built from all three packets.
        if (last != 0) break;
    }
    CloseSocket(&s);
    return list;
}

bool CNMRecordProtocol::RecvSearchPacket(int s, uint8_t* out, size_t* len, uint8_t* flag, uint32_t* result,
                                         bool* malformed) {
    *malformed = false;
    std::array<uint8_t, kMsgBufSize> buf{};
    // Any byte received counts as hearing from the device, even when the head then fails to
    // decode.
    int got = TcpRecv(s, buf.data(), static_cast<int>(buf.size()), OrvScaledMs(kPacketTimeoutMs), true, true);
    if (got < 1) return false;
    NoteHeard();
    QVMX_MsgHead_t head{};
    // A head that does not decode, or a data length MsgDataLength refuses, gives -1 and sets
    // malformed, so the caller can tell a bad packet from silence.
    int dataLen = DecodeMsgHead(buf.data(), static_cast<size_t>(got), &head)
                      ? MsgDataLength(head, static_cast<size_t>(got))
                      : -1;
    if (dataLen < 0) {
        *malformed = true;
        return false;
    }
    // out is the caller's AnswerBuffer of kMsgMaxData bytes, and the data starts kMsgDataOffset
    // bytes into the received message.
    if (dataLen > 0) std::memcpy(out, buf.data() + kMsgDataOffset, static_cast<size_t>(dataLen));
    *len = static_cast<size_t>(dataLen);
    *flag = head.byFlag;
    *result = head.dwResult;
    return true;
}

// ---------------------------------------------------------------- lists on the command connection

bool CNMRecordProtocol::SendRecordList(uint16_t cmd, uint32_t count, const void* records, size_t recordSize) {
    // An empty list would make the device act on nothing or on everything:
    // neither is what a caller with no records means.
    if (count == 0 || records == nullptr) return Refuse();
    // The product is taken in 64 bits so that it cannot wrap past the check (2^30 records of 16
    // bytes would wrap to 0 in 32 bits); passing the check also keeps len within the buffer.
    if (static_cast<uint64_t>(count) * recordSize > kMsgMaxData) return Refuse();
    AnswerBuffer data{};
    int len = static_cast<int>(count * recordSize);
    std::memcpy(data.data(), records, static_cast<size_t>(len));
    uint8_t type = 0;
    const auto id = static_cast<QVMX_Cmd_e>(cmd);
    // The list goes out on channel 0 with the shared request time-out.
    return CmdRequestData(CmdClass(id), CmdSub(id), 0, &type, data.data(), &len, kRequestTimeoutMs);
}

bool CNMRecordProtocol::RecLock(uint32_t count, const ORV_Net_RecFile_t* files) {
    return SendRecordList(QVMX_CMD_REC_LOCK, count, files, sizeof(ORV_Net_RecFile_t));
}

bool CNMRecordProtocol::RecUnlock(uint32_t count, const ORV_Net_RecFile_t* files) {
    return SendRecordList(QVMX_CMD_REC_UNLOCK, count, files, sizeof(ORV_Net_RecFile_t));
}

bool CNMRecordProtocol::RecDelete(uint32_t count, const ORV_Net_RecFile_t* files) {
    return SendRecordList(QVMX_CMD_REC_DELETE, count, files, sizeof(ORV_Net_RecFile_t));
}

bool CNMRecordProtocol::PicDelete(uint32_t count, const ORV_Net_PicFile_t* pictures) {
    return SendRecordList(QVMX_CMD_REC_DELETE, count, pictures, sizeof(ORV_Net_PicFile_t));
}

bool CNMRecordProtocol::BookMarkAdd(const ORV_Net_BookMark_t* mark) {
    if (mark == nullptr) return Refuse();
    return SendRecordList(QVMX_CMD_BOOKMARK_ADD, 1, mark, sizeof(ORV_Net_BookMark_t));
}

bool CNMRecordProtocol::BookMarkDelete(uint32_t count, const ORV_Net_BookMark_t* marks) {
    return SendRecordList(QVMX_CMD_BOOKMARK_DELETE, count, marks, sizeof(ORV_Net_BookMark_t));
}

// ---------------------------------------------------------------- picture browsing

uint32_t CNMRecordProtocol::BrowsePicture(const ORV_Net_PicFile_t* picture) {
    // Returns 0 here, the handle that means failure.
    if (picture == nullptr) return Refuse();
    // Each browse opens its own connection, and the request names that connection to the device by
    // its socket number.
    int s = Connect(m_szDevIP, m_wDevPort);
    if (s < 0) return 0;
    AnswerBuffer data{};
    int len = FillSocketRequest(data, s, picture, sizeof(*picture));
    uint8_t type = 0;
    if (!Request(s, CmdClass(QVMX_CMD_PIC_BROWSE), CmdSub(QVMX_CMD_PIC_BROWSE), 0, &type, data.data(), &len, 0,
                 kRequestTimeoutMs)) {
        CloseSocket(&s);
        return 0;
    }
    // From here this method no longer closes s; BrowsePictureClose and the destructor call the
    // browse's Close.
    std::shared_ptr<CPicBrowse> browse(new (std::nothrow) CPicBrowse(s, picture->byData));
    if (!browse) {
        CloseSocket(&s);
        SetLastError(NET_ERR_NO_MEMORY);
        return 0;
    }
    // A handle is taken only once the browse exists, so a failure before this point leaves no
    // entry behind.
    uint32_t id = NetNewOpHandle(NET_OP_PICBROWSE);
    {
        std::lock_guard<std::mutex> guard(m_opLock);
        m_browses.emplace(id, browse);
    }
    g_DebugLog.Trace("[TEST]BrowsePicture() return %d\n", static_cast<int>(id));
    return id;
}

bool CNMRecordProtocol::BrowsePicturePrev(uint32_t browse, uint32_t* size, uint8_t* buffer) {
    return BrowseStep(browse, kBrowsePrev, size, buffer);
}

bool CNMRecordProtocol::BrowsePictureNext(uint32_t browse, uint32_t* size, uint8_t* buffer) {
    return BrowseStep(browse, kBrowseNext, size, buffer);
}

bool CNMRecordProtocol::BrowseStep(uint32_t handle, uint8_t direction, uint32_t* size, uint8_t* buffer) {
    if (size == nullptr) return Refuse();
    std::shared_ptr<CPicBrowse> browse;
    {
        std::lock_guard<std::mutex> guard(m_opLock);
        auto it = m_browses.find(handle);
        if (it == m_browses.end()) return false;
        browse = it->second;
    }
    // The step lock keeps two steps on one browse from mixing their requests and picture packets
    // on one connection; m_opLock is already released, so steps on other handles are not held up.
    std::lock_guard<std::mutex> step(browse->StepLock());
    int s = browse->Socket();
    AnswerBuffer data{};
    // The direction byte, previous or next, follows the socket number.
    int len = FillSocketRequest(data, s, &direction, sizeof(direction));
    uint8_t type = 0;
    if (!Request(s, CmdClass(QVMX_CMD_PIC_BROWSE_STEP), CmdSub(QVMX_CMD_PIC_BROWSE_STEP), 0, &type, data.data(), &len,
                 0, kRequestTimeoutMs))
        return false;
    uint32_t pictureSize = 0;
    // The answer gives only the picture's size; the picture itself follows in packets on the same
    // connection.
    if (!ParsePictureSizeAnswer(data.data(), static_cast<size_t>(len), &pictureSize)) {
        g_DebugLog.Trace("[ERROR]BrowsePicture answer of %d bytes refused\n", len);
        // The picture's packets, if any follow, would be read as the next
        // step's answer: the connection is of no further use.
        if (s >= 0) shutdown(s, SHUT_RDWR);
        SetLastError(NET_ERR_PACKET_SIZE);
        return false;
    }
    // The picture is received into a buffer of its own first, so the connection is drained even
    // when the caller's buffer is null or too small.
    std::vector<uint8_t> picture;
    try {
        picture.resize(pictureSize);
    } catch (const std::bad_alloc&) {
        SetLastError(NET_ERR_NO_MEMORY);
        return false;
    }
    // RecvPackets gathers exactly pictureSize bytes across however many packets the device sends.
    if (pictureSize > 0 && !RecvPackets(s, picture.data(), static_cast<int>(pictureSize))) return false;
    // An empty picture still comes as one (empty, last) packet: read, it
    // would be taken for the next step's answer.
    if (pictureSize == 0) {
        AnswerBuffer empty{};
        int emptyLen = static_cast<int>(empty.size());
        // Only the packet's removal matters here; its result is not checked.
        RecvPacket(s, empty.data(), &emptyLen, nullptr);
    }
    // A null buffer asks for the size only: a 30000-byte picture sets *size to 30000 and returns
    // true, but the step is spent, so the next call moves on again.
    if (buffer == nullptr) {
        *size = pictureSize;
        return true;
    }
    // A buffer that is too small gets the needed size and an illegal-parameter error, and this
    // picture is gone from the connection.
    if (*size < pictureSize) {
        *size = pictureSize;
        return Refuse();
    }
    if (pictureSize > 0) std::memcpy(buffer, picture.data(), pictureSize);
    *size = pictureSize;
    return true;
}

// A stop request carries only the socket number as its data.
bool CNMRecordProtocol::SendDataStop(QVMX_Cmd_e cmd, uint8_t channel, int socket) {
    AnswerBuffer data{};
    int len = FillSocketRequest(data, socket, nullptr, 0);
    return StopRequest(CmdClass(cmd), CmdSub(cmd), channel, data.data(), &len);
}

bool CNMRecordProtocol::BrowsePictureClose(uint32_t handle) {
    std::shared_ptr<CPicBrowse> browse;
    {
        std::lock_guard<std::mutex> guard(m_opLock);
        auto it = m_browses.find(handle);
        if (it == m_browses.end()) return false;
        // The entry is erased before the stop, so a second close of the same handle returns false.
        browse = std::move(it->second);
        m_browses.erase(it);
    }
    bool ok = SendDataStop(QVMX_CMD_PIC_BROWSE_CLOSE, 0, browse->Socket());
    if (!ok) g_DebugLog.Trace("[ERROR]BrowsePictureClose() return %d\n", static_cast<int>(GetLastError()));
    // The browse is closed even when the device refused the stop.
    browse->Close();
    return ok;
}

// ---------------------------------------------------------------- downloads

uint32_t CNMRecordProtocol::DownloadRecFile(const ORV_Net_RecFile_t* record, const char* path) {
    // The path is refused before any connection when it is null, empty or longer than kMaxPathLen
    // (4095) characters.
    if (record == nullptr || path == nullptr || *path == '\0' || std::strlen(path) > kMaxPathLen) return Refuse();
    int s = Connect(m_szDevIP, m_wDevPort);
    if (s < 0) return 0;
    AnswerBuffer data{};
    // The record goes whole after the socket number; the task later reads the channel from its
    // first byte and the start and end times from bytes 5 and 13.
    int len = FillSocketRequest(data, s, record, sizeof(*record));
    uint8_t type = 0;
    if (!Request(s, CmdClass(QVMX_CMD_REC_DOWNLOAD_START), CmdSub(QVMX_CMD_REC_DOWNLOAD_START), record->byChannel,
                 &type, data.data(), &len, 0, kRequestTimeoutMs)) {
        CloseSocket(&s);
        return 0;
    }
    uint64_t fileSize = 0;
    // The answer must give the file's size, which the task divides by to report the percent.
    if (!ParseDownloadSizeAnswer(data.data(), static_cast<size_t>(len), &fileSize)) {
        g_DebugLog.Trace("[ERROR]DownloadRecFile() answer of %d bytes refused\n", len);
        SetLastError(NET_ERR_PACKET_SIZE);
        CloseSocket(&s);
        return 0;
    }
    g_DebugLog.Trace("[TIP]DownloadRecFile() filesize=%llu\n", static_cast<unsigned long long>(fileSize));
    // A file already at the path stays as it is until this download
    // completes.
    CPartFile file;
    // The socket opened above is closed on every failure before the task takes it over.
    if (!file.Open(path)) {
        SetLastError(NET_ERR_FILE_OPEN);
        CloseSocket(&s);
        return 0;
    }
    // The handle is taken before the task is built so that the task logs under it.
    uint32_t id = NetNewOpHandle(NET_OP_RECDOWNLOAD);
    std::shared_ptr<CDownloadTask> task(new (std::nothrow) CDownloadTask(
        id, s, std::move(file), reinterpret_cast<const uint8_t*>(record), fileSize, path));
    if (!task) {
        CloseSocket(&s);
        SetLastError(NET_ERR_NO_MEMORY);
        return 0;
    }
    // No handle is returned and no entry is added, so nothing is left for a stop to find.
    if (!task->Start()) return 0;  // the task closes the file and the connection
    {
        std::lock_guard<std::mutex> guard(m_opLock);
        m_downloads.emplace(id, task);
    }
    g_DebugLog.Trace("[TEST]StartDownloadRecFile(%d)\n", static_cast<int>(id));
    return id;
}

bool CNMRecordProtocol::StopDownloadRecFile(uint32_t handle) {
    std::shared_ptr<CDownloadTask> task;
    {
        std::lock_guard<std::mutex> guard(m_opLock);
        auto it = m_downloads.find(handle);
        if (it == m_downloads.end()) return false;
        task = std::move(it->second);
        m_downloads.erase(it);
    }
    // The stop goes to the device before Finish, because Finish closes the socket, after which its
    // number could go to another connection.
    bool ok = SendDataStop(QVMX_CMD_REC_DOWNLOAD_STOP, task->Channel(), task->Socket());
    // Whatever the device said, the transfer ends here and nothing of it
    // stays behind.
    task->Finish();
    return ok;
}

bool CNMRecordProtocol::DownloadProgressGet(uint32_t handle, uint32_t* percent, uint32_t* state) {
    // Percent and state are atomics read without a wait; an unknown handle returns false without
    // setting an error.
    if (percent == nullptr || state == nullptr) return Refuse();
    std::shared_ptr<CDownloadTask> task;
    {
        std::lock_guard<std::mutex> guard(m_opLock);
        auto it = m_downloads.find(handle);
        if (it == m_downloads.end()) return false;
        task = it->second;
    }
    *percent = task->Percent();
    *state = task->State();
    return true;
}

uint32_t CNMRecordProtocol::PicDownloadStart(const ORV_Net_PicFile_t*, const char*) { return 0; }

// Other operation types are ignored, and the result of the stop is dropped.
void CNMRecordProtocol::StopRecordOperation(uint32_t type, uint32_t handle) {
    if (type == NET_OP_RECDOWNLOAD) {
        g_DebugLog.Trace("[TEST]StopDownloadRecFile(%d)\n", static_cast<int>(handle));
        StopDownloadRecFile(handle);
    } else if (type == NET_OP_PICBROWSE) {
        g_DebugLog.Trace("[TEST]BrowsePictureClose(%d)\n", static_cast<int>(handle));
        BrowsePictureClose(handle);
    }
}

// The download leaves the map without being finished; ending it falls to the caller.
std::shared_ptr<CDownloadTask> CNMRecordProtocol::TakeDownload(uint32_t download) {
    std::lock_guard<std::mutex> guard(m_opLock);
    auto it = m_downloads.find(download);
    if (it == m_downloads.end()) return nullptr;
    auto task = std::move(it->second);
    m_downloads.erase(it);
    return task;
}

// Both counts are read under m_opLock, the lock that every insertion and removal takes.
size_t CNMRecordProtocol::DownloadCount() const {
    std::lock_guard<std::mutex> guard(m_opLock);
    return m_downloads.size();
}

size_t CNMRecordProtocol::BrowseCount() const {
    std::lock_guard<std::mutex> guard(m_opLock);
    return m_browses.size();
}
