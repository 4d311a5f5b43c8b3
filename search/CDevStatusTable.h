#pragma once
// The table of every device heard of: built from information replies on the
// receive thread, aged on the search-timer thread, copied into snapshots on
// callers' threads. It also checks each datagram before it is used, so that
// everything that comes from the network passes one parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CCritSec.h"
#include "CPacketHead.h"
#include "ORV_Search_SDK.h"

static_assert(sizeof(QS_DevStatus_t) == 221, "QS_DevStatus_t is a 221-byte packed record");
static_assert(offsetof(QS_DevStatus_t, szMac) == 4);
static_assert(offsetof(QS_DevStatus_t, wPort) == 70);
static_assert(offsetof(QS_DevStatus_t, szSoftVersion) == 72);
static_assert(offsetof(QS_DevStatus_t, iMissCount) == 136);
static_assert(offsetof(QS_DevStatus_t, bOnline) == 140);
static_assert(offsetof(QS_DevStatus_t, unTypePart) == 141);

class CDevStatusTable {
public:
    // What became of one datagram; everything but kAdded, kUpdated and
    // kStatus means it was dropped.
    enum class Verdict {
        kShort,        // fewer bytes than the head and its stated payload
        kBadProtocol,  // dwProtocolFlag
        kBadVersion,   // dwVersionFlag
        kBadCmd,       // neither information nor status
        kBadType,      // not a camera, decoder or recorder
        kBadCrc,       // CRC of the payload, upper half included
        kBadLength,    // information payload of the wrong size for its type
        kTableFull,    // a new device while the table is full and all online
        kAdded,
        kUpdated,
        kStatus,       // a status reply: checked, then ignored
    };

    static constexpr size_t kDefaultMaxRecords = 1024;
    static constexpr size_t kMaxPayload = 1024;
    static constexpr int32_t kOfflineAfterTicks = 4;  // offline when above this

    explicit CDevStatusTable(size_t maxRecords = kDefaultMaxRecords);
    CDevStatusTable(const CDevStatusTable&) = delete;
    CDevStatusTable& operator=(const CDevStatusTable&) = delete;

    // One datagram as received from `sender` (dotted address text, used in
    // log lines and noted in the record).
    Verdict HandleDatagram(const uint8_t* data, size_t size, const char* sender);

    // One search-timer tick: every online record misses one more reply and
    // goes offline when it has missed five.
    void OnSearchTick();

    // Copies of every record of the type, or of all for QS_TYPE_ALL, in
    // the order they were first heard of.
    std::vector<QS_DevStatus_t> Snapshot(int32_t iDevType) const;

    // The address that sent the last accepted reply of a device, which need
    // not be the address the reply names: a caller must not move a stored
    // device to an address that did not itself answer.
    bool GetReplySender(int32_t iDevType, const char* mac, std::string* sender) const;

    size_t Size() const;

    // Payload size of an information reply by device type; 0 for others.
    static size_t InfoLength(int32_t iDevType);

private:
    struct Entry {
        QS_DevStatus_t stStatus;
        char szSender[16];    // dotted address of the last reply's sender
        uint64_t qwLastReply; // order of the last reply, for eviction
    };

    // False, with the reason in *dropped, when the datagram must not be used.
    bool CheckPacketHead(const uint8_t* data, size_t size, const char* sender, CPacketHead& head,
                         Verdict* dropped) const;
    Verdict OnInfoReply(const CPacketHead& head, const uint8_t* payload, const char* sender);
    Entry* FindLocked(int32_t iDevType, const char* mac, size_t macLen);
    bool MakeRoomLocked(const char* sender);

    const size_t m_nMaxRecords;

    // m_lock guards the entries and every record in them.
    mutable CCritSec m_lock;
    std::vector<Entry> m_entries;
    uint64_t m_qwReplyCount = 0;
};
