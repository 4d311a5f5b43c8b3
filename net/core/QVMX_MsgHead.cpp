/*
 * Converts the message header to its 81 wire bytes and back, one field at a time through the byte
 * writer and reader, and works out how much data a received message really carries. The encoder
 * and the decoder must list the fields in the same order.
 */
#include "core/QVMX_MsgHead.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "CByteReader.h"
#include "CByteWriter.h"

void EncodeMsgHead(const QVMX_MsgHead_t& head, uint8_t* out) {
    if (out == nullptr) return;
    std::vector<uint8_t> bytes;
    bytes.reserve(kMsgHeadLen);
    CByteWriter w(bytes);
    w.U8(head.byZero);
    w.U8(head.byHeadLen);
    w.U8(head.byChannel);
    w.U8(head.byClass);
    w.U8(head.bySubCmd);
    w.U32(head.dwResult);
    w.U8(head.byRes9);
    w.Bytes(head.szUserName, kMsgNameLen);
    w.Bytes(head.szPassword, kMsgNameLen);
    w.U32(head.dwRes74);
    w.U8(head.byFlag);
    w.I16(head.wDataLen);
    // The writer has appended exactly 81 bytes (five single bytes, 4, 1, 32, 32, 4, 1 and 2), so
    // this copy takes the whole header.
    std::memcpy(out, bytes.data(), kMsgHeadLen);
    // The request carries the credentials: leave no copy behind.
    explicit_bzero(bytes.data(), bytes.size());
}

bool DecodeMsgHead(const uint8_t* in, size_t size, QVMX_MsgHead_t* head) {
    if (head == nullptr) return false;
    CByteReader r(in, size);
    head->byZero = r.U8();
    head->byHeadLen = r.U8();
    head->byChannel = r.U8();
    head->byClass = r.U8();
    head->bySubCmd = r.U8();
    head->dwResult = r.U32();
    head->byRes9 = r.U8();
    r.Bytes(head->szUserName, kMsgNameLen);
    r.Bytes(head->szPassword, kMsgNameLen);
    head->dwRes74 = r.U32();
    head->byFlag = r.U8();
    head->wDataLen = r.I16();
    // Whether the header counts as read is up to the reader's state after all 81 bytes have been
    // asked for.
    return r.Ok();
}

int MsgDataLength(const QVMX_MsgHead_t& head, size_t received) {
    if (head.wDataLen < 0) return -1;
    if (head.wDataLen <= 1) return 0;
    // With wDataLen 11 and 92 bytes received, announced and arrived are both 10, so the result is
    // 10. With wDataLen 101 and only 90 bytes, arrived is 8 and the result is 8.
    size_t announced = static_cast<size_t>(head.wDataLen) - 1;
    size_t arrived = received > kMsgDataOffset ? received - kMsgDataOffset : 0;
    return static_cast<int>(std::min({announced, arrived, kMsgMaxData}));
}
