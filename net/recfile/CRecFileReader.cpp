#include "recfile/CRecFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "CByteReader.h"
#include "CDebugLog.h"
#include "stream/FrameHeadCheck.h"

namespace {

constexpr size_t kHead = QVMX_FRAMEHEAD_SIZE;
constexpr uint8_t kFrameKey = QVMX_FRAME_I;

struct HeadFields {
    uint8_t byType;
    uint32_t dwPayloadLen;
    uint64_t qwTimeStamp;
};

HeadFields ReadHead(const uint8_t* head) {
    CByteReader r(head, kHead);
    HeadFields f{};
    r.Skip(3);
    f.byType = r.U8();
    r.Skip(12);
    f.dwPayloadLen = r.U32();
    r.Skip(12);
    f.qwTimeStamp = r.U64();
    return f;
}

}  // namespace

CRecFileReader::CRecFileReader(size_t blockSize) : m_blockSize(std::max<size_t>(blockSize, 64)) {}

CRecFileReader::~CRecFileReader() {
    if (m_fd >= 0) close(m_fd);
}

bool CRecFileReader::Open(const std::string& path) {
    // Without O_NONBLOCK the open of a named pipe waits for a writer: the
    // type is checked before anything can block.
    int fd = -1;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        close(fd);
        errno = error;
        return false;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    Attach(fd);
    return true;
}

void CRecFileReader::Attach(int fd) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
    struct stat st {};
    m_qwLength = fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    m_blockLen = 0;
    m_qwBlockAt = 0;
}

size_t CRecFileReader::ReadAt(uint64_t offset, uint8_t* buffer, size_t len) const {
    size_t done = 0;
    while (done < len) {
        const ssize_t n = pread(m_fd, buffer + done, len - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool CRecFileReader::LoadBlock(uint64_t offset) {
    if (!m_block) m_block = std::make_unique_for_overwrite<uint8_t[]>(m_blockSize);
    m_blockLen = ReadAt(offset, m_block.get(), m_blockSize);
    m_qwBlockAt = offset;
    return m_blockLen > 0;
}

std::optional<uint64_t> CRecFileReader::FindStart(uint64_t from, uint64_t end, size_t need) {
    uint64_t at = from;
    while (at + need <= end) {
        if (!InBlock(at, need) && (!LoadBlock(at) || m_blockLen < need)) return std::nullopt;
        const uint64_t scanEnd = std::min<uint64_t>(m_qwBlockAt + m_blockLen, end);
        const uint8_t* base = m_block.get();
        const auto last = static_cast<size_t>(scanEnd - need - m_qwBlockAt);  // last start that fits
        for (auto p = static_cast<size_t>(at - m_qwBlockAt); p <= last; ++p) {
            const auto* hit = static_cast<const uint8_t*>(std::memchr(base + p, 0x00, last + 1 - p));
            if (hit == nullptr) break;
            p = static_cast<size_t>(hit - base);
            if (IsFrameHead(hit)) return m_qwBlockAt + p;
        }
        at = m_qwBlockAt + last + 1;
    }
    return std::nullopt;
}

std::optional<uint64_t> CRecFileReader::NextFrameStart(uint64_t from) { return FindStart(from, m_qwLength, kHead); }

std::optional<uint64_t> CRecFileReader::NextFrameStart(uint64_t from, uint64_t limit) {
    return FindStart(from, std::min(m_qwLength, limit + kHead - 1), kHead);
}

bool CRecFileReader::Index(RecFileIndex* out, const char* pathForLog) {
    if (out == nullptr) return false;
    *out = RecFileIndex{};
    if (m_qwLength == 0) {
        g_DebugLog.Trace("[WARN]%s FileLen=%d\n", pathForLog, 0);
        return false;
    }
    // The first frame header in the file's first kSearchSize bytes (a start
    // whose four bytes end before the last byte searched), else offset 0.
    const uint64_t searched = std::min<uint64_t>(m_qwLength, kSearchSize);
    if (searched < 4) return false;
    uint64_t walk = FindStart(0, searched - 1, 4).value_or(0);
    out->qwFirstFrame = walk;
    // A frame counts as whole once the next header or the file's end follows
    // its payload: a length that merely fits proves nothing (an MPEG-TS
    // recording carries frame headers whose fields read in the wrong byte
    // order).
    bool pending = false;  // the frame before walk had a payload and a length that fit
    bool whole = false;
    std::optional<uint64_t> firstTime;  // of the first frame walked over
    while (walk + kHead <= m_qwLength) {
        if (!InBlock(walk, kHead) && (!LoadBlock(walk) || m_blockLen < kHead)) break;
        const uint8_t* head = m_block.get() + (walk - m_qwBlockAt);
        const bool valid = IsFrameHead(head);
        whole = whole || (pending && valid);
        pending = false;
        if (!valid && walk == 0) return false;
        const HeadFields f = valid ? ReadHead(head) : HeadFields{};
        // A damaged header, or a length that no frame has or that runs past
        // the file's end, is passed over to the next frame start, as the
        // playing read does; one bad field must not end the index there.
        if (!valid || f.dwPayloadLen > kMaxPayload || f.dwPayloadLen > m_qwLength - walk - kHead) {
            const auto next = NextFrameStart(walk + 1);
            if (!next) break;
            walk = *next;
            continue;
        }
        if (f.byType == kFrameKey) {
            out->keyFrames.push_back(walk);
            if (out->qwStartTime == 0) out->qwStartTime = f.qwTimeStamp;
        }
        if (!firstTime) firstTime = f.qwTimeStamp;
        ++out->dwFrameCount;
        out->qwEndTime = f.qwTimeStamp;
        pending = f.dwPayloadLen > 0;
        walk += kHead + f.dwPayloadLen;
    }
    // Fewer bytes than a header after the last frame (a download's end
    // marker) leave it whole: its length was checked to fit.
    whole = whole || pending;
    if (out->keyFrames.empty()) out->qwStartTime = firstTime.value_or(0);
    if (!whole) g_DebugLog.Trace("[WARN]%s: no whole frame found\n", pathForLog);
    return whole;
}

CRecFileReader::ReadResult CRecFileReader::ReadFrame(uint64_t offset, std::vector<uint8_t>* bytes) {
    if (bytes == nullptr) return ReadResult::Invalid;
    uint8_t head[kHead];
    if (offset >= m_qwLength || ReadAt(offset, head, kHead) < kHead) return ReadResult::End;
    if (!IsFrameHead(head)) return ReadResult::Invalid;
    const HeadFields f = ReadHead(head);
    if (f.dwPayloadLen > kMaxPayload) {
        g_DebugLog.Trace("[WARN]framelen[%d] too large\n", static_cast<int>(f.dwPayloadLen));
        return ReadResult::TooLarge;
    }
    // A frame that the file cannot hold ends it, before any memory is taken.
    if (f.dwPayloadLen > m_qwLength - offset - kHead) return ReadResult::End;
    try {
        bytes->resize(kHead + f.dwPayloadLen);
    } catch (const std::bad_alloc&) {
        return ReadResult::NoMemory;
    }
    std::copy(head, head + kHead, bytes->begin());
    if (ReadAt(offset + kHead, bytes->data() + kHead, f.dwPayloadLen) < f.dwPayloadLen) return ReadResult::End;
    return ReadResult::Ok;
}
