/*
 * Reads and writes the 22-byte head field by field through the byte reader and writer, in the
 * header's layout order.
 */
#include "CPacketHead.h"

#include "CByteReader.h"
#include "CByteWriter.h"
#include "ORV_Search_SDK.h"

bool CPacketHead::Decode(const uint8_t* data, size_t size) {
    // Null or fewer than 22 bytes fail before anything is read.
    if (data == nullptr || size < kSize) return false;
    CByteReader in(data, size);
    dwCRC = in.U32();
    dwVersionFlag = in.U32();
    dwProtocolFlag = in.U32();
    dwCmdID = in.U16();
    iDevType = in.I32();
    dwDataLen = in.U32();
    return in.Ok();
}

void CPacketHead::Encode(std::vector<uint8_t>& out) const {
    CByteWriter w(out);
    w.U32(dwCRC);
    w.U32(dwVersionFlag);
    w.U32(dwProtocolFlag);
    w.U16(dwCmdID);
    w.I32(iDevType);
    w.U32(dwDataLen);
}

std::vector<uint8_t> CPacketHead::SearchRequest() {
    CPacketHead head;
    head.dwCmdID = QS_CMD_SEARCH;
    // The default flags stay, the CRC stays 0, and no payload follows.
    head.iDevType = QS_TYPE_CLIENT;
    std::vector<uint8_t> out;
    out.reserve(kSize);
    head.Encode(out);
    return out;
}
