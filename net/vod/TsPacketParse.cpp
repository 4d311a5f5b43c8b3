/*
 * Reads the fixed four-byte header of one 188-byte transport packet into TsPacketInfo, steps over
 * any adaptation field and points at what payload is left. SyncPacket finds where packets begin in
 * bytes that may start mid-packet.
 */
#include "vod/TsPacketParse.h"

#include "CByteReader.h"

bool ParseTsHeader(const uint8_t* packet, TsPacketInfo* out) {
    if (packet == nullptr || out == nullptr) return false;
    *out = TsPacketInfo{};
    CByteReader reader(packet, kTsPacketSize);
    if (reader.U8() != kTsSyncByte) return false;
    const uint8_t b1 = reader.U8();
    const uint8_t b2 = reader.U8();
    const uint8_t b3 = reader.U8();
    out->bTransportError = (b1 & 0x80) != 0;
    out->bUnitStart = (b1 & 0x40) != 0;
    out->bPriority = (b1 & 0x20) != 0;
    // The PID is 13 bits: the low five bits of byte 1, then byte 2. For example, b1 0x41 and b2
    // 0x00 give PID 0x0100 with the unit-start bit set.
    out->wPid = static_cast<uint16_t>((b1 & 0x1F) << 8 | b2);
    out->byScrambling = static_cast<uint8_t>(b3 >> 6);
    out->byAdaptation = static_cast<uint8_t>((b3 >> 4) & 0x03);
    out->byCounter = static_cast<uint8_t>(b3 & 0x0F);
    // Bit 2 of adaptation_field_control marks an adaptation field. Its first byte is its length,
    // and that many bytes are stepped over unread.
    if (out->byAdaptation & 0x2) {
        out->dwAdaptationLen = reader.U8();
        reader.Skip(out->dwAdaptationLen);
    }
    // The payload is left null when the control bits say none, when the reader reports it has run
    // past the packet, or when nothing is left. For example, an adaptation length of 183 leaves
    // 188 - 4 - 1 - 183 = 0 bytes.
    if ((out->byAdaptation & 0x1) == 0 || !reader.Ok() || reader.Remaining() == 0) return true;
    out->dwPayloadLen = static_cast<uint32_t>(reader.Remaining());
    out->pPayload = reader.View(reader.Remaining());
    return true;
}

TsSync SyncPacket(const uint8_t* data, size_t len) {
    TsSync result;
    if (data == nullptr) return result;
    for (size_t at = 0; at < len; ++at) {
        if (data[at] != kTsSyncByte) continue;
        // The byte at + 188 must exist to confirm a candidate. With len 200 and a sync byte at 12,
        // 188 <= 188, so the caller is asked for more bytes.
        if (len - at <= kTsPacketSize) {
            result.kind = TsSync::NeedMore;
            result.at = at;
            return result;
        }
        // A lone 0x47 inside a payload is passed over unless a second sync byte sits exactly one
        // packet further on.
        if (data[at + kTsPacketSize] == kTsSyncByte) {
            result.kind = TsSync::Found;
            result.at = at;
            return result;
        }
    }
    return result;
}
