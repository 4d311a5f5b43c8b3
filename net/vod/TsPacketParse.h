#pragma once
// The packet layer of an MPEG-2 transport stream (ISO/IEC 13818-1): the
// header of one 188-byte packet with its adaptation field skipped, and the
// search for packet boundaries in bytes that may start anywhere.
#include <cstddef>
#include <cstdint>

constexpr uint32_t kTsPacketSize = 188;
constexpr uint8_t kTsSyncByte = 0x47;
constexpr uint16_t kTsNullPid = 0x1FFF;

struct TsPacketInfo {
    bool bTransportError = false;
    bool bUnitStart = false;  // payload_unit_start_indicator
    bool bPriority = false;
    uint16_t wPid = 0;
    uint8_t byScrambling = 0;
    uint8_t byAdaptation = 0;  // adaptation_field_control: 1 payload, 2 adaptation, 3 both
    uint8_t byCounter = 0;     // continuity counter, 4 bits
    uint32_t dwAdaptationLen = 0;
    // Into the packet given to ParseTsHeader; null when the packet carries
    // no payload (or its adaptation field leaves no room for one).
    const uint8_t* pPayload = nullptr;
    uint32_t dwPayloadLen = 0;
};

// The 188 bytes at packet; false when they do not start with the sync byte.
// The adaptation field is only skipped: its contents are not read.
bool ParseTsHeader(const uint8_t* packet, TsPacketInfo* out);

struct TsSync {
    enum Kind { None, NeedMore, Found };
    Kind kind = None;
    size_t at = 0;  // NeedMore, Found: offset of the packet's sync byte
};

// The first packet start in data: a sync byte with another one 188 bytes
// further on. NeedMore when a candidate lies too close to the end to tell
// (the caller keeps the bytes from there); None when no sync byte is left.
TsSync SyncPacket(const uint8_t* data, size_t len);
