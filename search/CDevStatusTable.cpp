/*
 * Parses and stores discovery replies. HandleDatagram decodes the head, and CheckPacketHead
 * rejects it by length, protocol, version, command, type and CRC, in that order. Status replies
 * stop after those checks. OnInfoReply checks the payload size for the type, then under the lock
 * finds the record by type and MAC, or makes room and appends one, and overwrites it from the
 * payload. OnSearchTick ages records under the same lock, and Snapshot and GetReplySender copy out
 * of it. m_qwReplyCount numbers the accepted replies so eviction can pick the oldest.
 */
#include "CDevStatusTable.h"

#include <cstring>

#include "CAutoLock.h"
#include "CCrc16.h"
#include "CDebugLog.h"

namespace {

constexpr size_t kMacSize = sizeof(QS_DevStatus_t::szMac);
constexpr size_t kIpSize = sizeof(QS_DevStatus_t::szIp);
constexpr size_t kInfoSize = 68;      // MAC, IP, 32 bytes not interpreted, port
constexpr size_t kVersionSize = 64;   // software and hardware version texts
// The type-specific tail starts at payload offset 132, after the info block and the version texts.
constexpr size_t kTypePartOffset = kInfoSize + kVersionSize;

// The payload is copied with memcpy straight into the record, so these record fields must lie back
// to back exactly as in the payload.
static_assert(offsetof(QS_DevStatus_t, szSoftVersion) - offsetof(QS_DevStatus_t, szMac) == kInfoSize);
static_assert(offsetof(QS_DevStatus_t, iMissCount) - offsetof(QS_DevStatus_t, szSoftVersion) == kVersionSize);

const char* TypeLogName(int32_t iDevType) {
    switch (iDevType) {
        case QS_TYPE_IPCAM: return "ipcam";
        case QS_TYPE_HDDECODER: return "hdDecoder";
        // Any other type logs as DVR; OnInfoReply only sees types that InfoLength knows.
        default: return "DVR";
    }
}

// Copies what a reply says of a device over its record; the record's own
// fields (type, miss count, online flag) are left to the caller.
void CopyReply(QS_DevStatus_t& rec, const uint8_t* payload, size_t size) {
    std::memcpy(rec.szMac, payload, kInfoSize);
    std::memcpy(rec.szSoftVersion, payload + kInfoSize, kVersionSize);
    // Zeroed first, so bytes beyond this type's tail read as zero.
    std::memset(rec.unTypePart.byTypePart, 0, sizeof(rec.unTypePart.byTypePart));
    // size is InfoLength of the type. An ipcam copies 175-132 = 43 bytes and a decoder 1. A DVR
    // copies 80, which fills byTypePart exactly (221-141 = 80).
    std::memcpy(rec.unTypePart.byTypePart, payload + kTypePartOffset, size - kTypePartOffset);
}

}  // namespace

// A cap of 0 is raised to 1, so at least one device can be stored.
CDevStatusTable::CDevStatusTable(size_t maxRecords) : m_nMaxRecords(maxRecords == 0 ? 1 : maxRecords) {}

size_t CDevStatusTable::InfoLength(int32_t iDevType) {
    switch (iDevType) {
        case QS_TYPE_IPCAM: return 175;
        case QS_TYPE_HDDECODER: return 133;
        case QS_TYPE_DVR: return 212;
        default: return 0;
    }
}

CDevStatusTable::Verdict CDevStatusTable::HandleDatagram(const uint8_t* data, size_t size, const char* sender) {
    // A null sender becomes empty text, so the log lines and the stored sender never read through
    // null.
    if (sender == nullptr) sender = "";
    CPacketHead head;
    // CheckPacketHead overwrites this whenever it drops the datagram.
    Verdict dropped = Verdict::kShort;
    if (!CheckPacketHead(data, size, sender, head, &dropped)) return dropped;
    if (head.dwCmdID == QS_CMD_STATUS) return Verdict::kStatus;
    // CheckPacketHead has made sure that dwDataLen payload bytes follow the head.
    return OnInfoReply(head, data + CPacketHead::kSize, sender);
}

bool CDevStatusTable::CheckPacketHead(const uint8_t* data, size_t size, const char* sender, CPacketHead& head,
                                      Verdict* dropped) const {
    auto drop = [dropped](Verdict why) {
        *dropped = why;
        return false;
    };
    // Once Decode succeeds, size is at least kSize, so the subtraction in the next check cannot
    // wrap.
    if (!head.Decode(data, size)) return drop(Verdict::kShort);
    // The stated length is unsigned and must fit in what arrived, so the CRC
    // below never reads past the datagram.
    if (head.dwDataLen > kMaxPayload || size - CPacketHead::kSize < head.dwDataLen) return drop(Verdict::kShort);
    // A protocol mismatch is dropped without a log line; version, command, type and CRC failures
    // are logged with the sender.
    if (head.dwProtocolFlag != CPacketHead::kProtocolFlag) return drop(Verdict::kBadProtocol);
    if (head.dwVersionFlag != CPacketHead::kVersionFlag) {
        g_DebugLog.Trace("[WARN][%s] recv dwVersionFlag=%d\n", sender, static_cast<int>(head.dwVersionFlag));
        return drop(Verdict::kBadVersion);
    }
    if (head.dwCmdID != QS_CMD_INFO && head.dwCmdID != QS_CMD_STATUS) {
        g_DebugLog.Trace("[WARN][%s] recv dwCmdID=%d\n", sender, static_cast<int>(head.dwCmdID));
        return drop(Verdict::kBadCmd);
    }
    // InfoLength doubles as the list of known types, and status replies are checked against it
    // too.
    if (InfoLength(head.iDevType) == 0) {
        g_DebugLog.Trace("[WARN][%s] recv iDevType=%d\n", sender, static_cast<int>(head.iDevType));
        return drop(Verdict::kBadType);
    }
    // The whole 32-bit field is compared: a non-zero upper half is an error.
    uint32_t crc = CCrc16::Modbus(data + CPacketHead::kSize, head.dwDataLen);
    if (head.dwCRC != crc) {
        g_DebugLog.Trace("[WARN][%s] recv CRC=%d\n", sender, static_cast<int>(head.dwCRC));
        return drop(Verdict::kBadCrc);
    }
    return true;
}

CDevStatusTable::Verdict CDevStatusTable::OnInfoReply(const CPacketHead& head, const uint8_t* payload,
                                                      const char* sender) {
    size_t expected = InfoLength(head.iDevType);
    // Only the exact size passes: a decoder reply must carry 133 payload bytes, not 132 or 134.
    if (head.dwDataLen != expected) {
        g_DebugLog.Trace("[WARN][%s]%s recv BufLen=%u\n", sender, TypeLogName(head.iDevType), head.dwDataLen);
        return Verdict::kBadLength;
    }
    // The payload starts with the MAC text, then the IP text, in the record's szMac and szIp
    // layout.
    const char* mac = reinterpret_cast<const char*>(payload);
    const char* namedIp = reinterpret_cast<const char*>(payload) + kMacSize;
    // A mismatch is only logged; the reply is still stored, and the real sender is kept apart in
    // szSender.
    if (strncmp(namedIp, sender, kIpSize) != 0)
        g_DebugLog.Trace("[WARN][%s] reply names address %.*s\n", sender, static_cast<int>(strnlen(namedIp, kIpSize)),
                         namedIp);

    // Everything above reads only the head and the payload, so it runs before the lock is taken.
    CAutoLock guard(m_lock);
    // Records are keyed by type and MAC together, so one MAC under two types makes two records.
    Entry* entry = FindLocked(head.iDevType, mac, kMacSize);
    Verdict verdict = Verdict::kUpdated;
    if (entry == nullptr) {
        // A refused newcomer leaves the table unchanged.
        if (!MakeRoomLocked(sender)) return Verdict::kTableFull;
        Entry fresh{};
        fresh.stStatus.iDevType = head.iDevType;
        m_entries.push_back(fresh);
        // The pointer is taken after push_back, because growth can move every entry.
        entry = &m_entries.back();
        verdict = Verdict::kAdded;
    }
    CopyReply(entry->stStatus, payload, expected);
    // Any accepted reply restarts ageing and brings the device back online.
    entry->stStatus.iMissCount = 0;
    entry->stStatus.bOnline = 1;
    std::memset(entry->szSender, 0, sizeof(entry->szSender));
    // The sender has at most 15 characters plus the terminator, and the memset keeps the last byte
    // zero either way.
    std::strncpy(entry->szSender, sender, sizeof(entry->szSender) - 1);
    // Incremented before storing, so the first reply gets 1 and a higher value always means a
    // later reply.
    entry->qwLastReply = ++m_qwReplyCount;
    return verdict;
}

CDevStatusTable::Entry* CDevStatusTable::FindLocked(int32_t iDevType, const char* mac, size_t macLen) {
    for (Entry& entry : m_entries) {
        if (entry.stStatus.iDevType != iDevType) continue;
        // strncmp stops at a zero byte, so MACs compare as text of up to macLen characters.
        if (strncmp(entry.stStatus.szMac, mac, macLen) == 0) return &entry;
    }
    return nullptr;
}

// Keeps spoofed replies from growing the table without bound: at the cap the
// offline record that answered longest ago makes room; with every record
// online the newcomer is refused until some go offline.
bool CDevStatusTable::MakeRoomLocked(const char* sender) {
    if (m_entries.size() < m_nMaxRecords) return true;
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->stStatus.bOnline != 0) continue;
        // Strict less-than keeps the first of two equal values, though each accepted reply takes a
        // new count.
        if (oldest == m_entries.end() || it->qwLastReply < oldest->qwLastReply) oldest = it;
    }
    if (oldest == m_entries.end()) {
        g_DebugLog.Trace("[WARN][%s] device table full (%zu), reply dropped\n", sender, m_entries.size());
        return false;
    }
    // erase shifts the later entries down, so the rest keep their first-heard order.
    m_entries.erase(oldest);
    return true;
}

void CDevStatusTable::OnSearchTick() {
    CAutoLock guard(m_lock);
    for (Entry& entry : m_entries) {
        QS_DevStatus_t& rec = entry.stStatus;
        // Offline records are not aged further; only a new reply changes them.
        if (rec.bOnline == 0) continue;
        ++rec.iMissCount;
        // With kOfflineAfterTicks 4, the fifth silent tick raises the count to 5, marks the record
        // offline and resets the count to 0.
        if (rec.iMissCount > kOfflineAfterTicks) {
            rec.iMissCount = 0;
            rec.bOnline = 0;
        }
    }
}

std::vector<QS_DevStatus_t> CDevStatusTable::Snapshot(int32_t iDevType) const {
    CAutoLock guard(m_lock);
    std::vector<QS_DevStatus_t> copies;
    // The reserve covers the all-types case; a type filter may use less.
    copies.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        if (iDevType == QS_TYPE_ALL || entry.stStatus.iDevType == iDevType) copies.push_back(entry.stStatus);
    return copies;
}

bool CDevStatusTable::GetReplySender(int32_t iDevType, const char* mac, std::string* sender) const {
    // Null arguments give false without taking the lock.
    if (mac == nullptr || sender == nullptr) return false;
    CAutoLock guard(m_lock);
    for (const Entry& entry : m_entries) {
        if (entry.stStatus.iDevType != iDevType) continue;
        if (strncmp(entry.stStatus.szMac, mac, kMacSize) != 0) continue;
        // strnlen bounds the copy to the 16-byte field even without a terminator.
        sender->assign(entry.szSender, strnlen(entry.szSender, sizeof(entry.szSender)));
        return true;
    }
    return false;
}

size_t CDevStatusTable::Size() const {
    CAutoLock guard(m_lock);
    return m_entries.size();
}
