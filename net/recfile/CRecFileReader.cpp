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

CRecFileReader::~CRecFileReader() {
    if (m_fd >= 0) close(m_fd);
}

bool CRecFileReader::Open(const std::string& path) {
    int fd = -1;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        close(fd);
        errno = error;
        return false;
    }
    Attach(fd);
    return true;
}

void CRecFileReader::Attach(int fd) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
    struct stat st {};
    m_qwLength = fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    m_block.clear();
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
    if (m_block.capacity() < kBlockSize) m_block.reserve(kBlockSize);
    m_block.resize(kBlockSize);
    m_block.resize(ReadAt(offset, m_block.data(), kBlockSize));
    m_qwBlockAt = offset;
    return !m_block.empty();
}

std::optional<uint64_t> CRecFileReader::NextFrameStart(uint64_t from) {
    uint64_t at = from;
    while (at + kHead <= m_qwLength) {
        if (at < m_qwBlockAt || at + kHead > m_qwBlockAt + m_block.size()) {
            if (!LoadBlock(at) || m_block.size() < kHead) return std::nullopt;
        }
        const uint8_t* base = m_block.data();
        const size_t end = m_block.size() - kHead;  // last place a whole header fits in the block
        for (size_t p = static_cast<size_t>(at - m_qwBlockAt); p <= end; ++p) {
            const uint8_t* hit = static_cast<const uint8_t*>(std::memchr(base + p, 0x00, end + 1 - p));
            if (hit == nullptr) break;
            p = static_cast<size_t>(hit - base);
            if (IsFrameHead(hit)) return m_qwBlockAt + p;
        }
        at = m_qwBlockAt + end + 1;
    }
    return std::nullopt;
}

bool CRecFileReader::Index(RecFileIndex* out, const char* pathForLog) {
    if (out == nullptr) return false;
    *out = RecFileIndex{};
    if (m_qwLength == 0) {
        g_DebugLog.Trace("[WARN]%s FileLen=%d\n", pathForLog, 0);
        return false;
    }
    if (!LoadBlock(0) || m_block.size() < 4) return false;
    const size_t searched = std::min(m_block.size(), kSearchSize);
    uint64_t walk = 0;
    for (size_t p = 0; p + 4 < searched; ++p) {
        if (IsFrameHead(m_block.data() + p)) {
            walk = p;
            break;
        }
    }
    out->qwFirstFrame = walk;
    bool anyHead = false;
    while (walk + kHead <= m_qwLength) {
        if (walk < m_qwBlockAt || walk + kHead > m_qwBlockAt + m_block.size()) {
            if (!LoadBlock(walk) || m_block.size() < kHead) break;
        }
        const uint8_t* head = m_block.data() + (walk - m_qwBlockAt);
        if (!IsFrameHead(head)) {
            if (walk == 0) return false;
            const auto next = NextFrameStart(walk + 1);
            if (!next) break;
            walk = *next;
            continue;
        }
        const HeadFields f = ReadHead(head);
        if (f.byType == kFrameKey) {
            out->keyFrames.push_back(walk);
            if (out->qwStartTime == 0) out->qwStartTime = f.qwTimeStamp;
        }
        ++out->dwFrameCount;
        out->qwEndTime = f.qwTimeStamp;
        anyHead = true;
        walk += kHead + f.dwPayloadLen;
    }
    return anyHead;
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
    try {
        bytes->resize(kHead + f.dwPayloadLen);
    } catch (const std::bad_alloc&) {
        return ReadResult::NoMemory;
    }
    std::copy(head, head + kHead, bytes->begin());
    if (ReadAt(offset + kHead, bytes->data() + kHead, f.dwPayloadLen) < f.dwPayloadLen) return ReadResult::End;
    return ReadResult::Ok;
}
