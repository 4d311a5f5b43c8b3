#pragma once
// The 81-byte header of every device protocol message and its codec. A
// message is the header alone (wDataLen 0) or the header, a type byte and
// wDataLen - 1 data bytes.
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "wire records are laid out as packed little-endian structs");

constexpr size_t kMsgHeadLen = 81;
constexpr size_t kMsgTypeOffset = 81;
constexpr size_t kMsgDataOffset = 82;
constexpr size_t kMsgMaxData = 4096;
constexpr size_t kMsgBufSize = kMsgDataOffset + kMsgMaxData;  // 4178
constexpr size_t kMsgNameLen = 32;

#pragma pack(push, 1)
struct QVMX_MsgHead_t {
    uint8_t byZero;
    uint8_t byHeadLen;
    uint8_t byChannel;
    uint8_t byClass;
    uint8_t bySubCmd;
    uint32_t dwResult;
    uint8_t byRes9;
    char szUserName[kMsgNameLen];
    char szPassword[kMsgNameLen];
    uint32_t dwRes74;
    uint8_t byFlag;
    int16_t wDataLen;
};
#pragma pack(pop)

static_assert(sizeof(QVMX_MsgHead_t) == kMsgHeadLen);
static_assert(offsetof(QVMX_MsgHead_t, dwResult) == 5);
static_assert(offsetof(QVMX_MsgHead_t, szUserName) == 10);
static_assert(offsetof(QVMX_MsgHead_t, szPassword) == 42);
static_assert(offsetof(QVMX_MsgHead_t, dwRes74) == 74);
static_assert(offsetof(QVMX_MsgHead_t, byFlag) == 78);
static_assert(offsetof(QVMX_MsgHead_t, wDataLen) == 79);
static_assert(kMsgBufSize == 4178);

// Writes the header's 81 wire bytes to out.
void EncodeMsgHead(const QVMX_MsgHead_t& head, uint8_t* out);
// Reads a header from the first bytes of a received message. Bytes missing
// from a short message read as zero; returns false when size < 81.
bool DecodeMsgHead(const uint8_t* in, size_t size, QVMX_MsgHead_t* head);

// The data length that a received message really carries: wDataLen - 1,
// never more than what arrived after the type byte nor than kMsgMaxData;
// -1 for a negative wDataLen, which no valid message has.
int MsgDataLength(const QVMX_MsgHead_t& head, size_t received);
