/*
 * Turns a message into its 81-byte header plus an optional type byte and data, and turns such
 * bytes back into a message. Encode and Decode walk the same fields in the same order, so a change
 * to one must be mirrored in the other. The user name and password are the only fixed-size text
 * fields, 32 bytes each.
 */
#include "CSimMessageCodec.h"

#include <algorithm>
#include <cstring>

#include "CByteReader.h"
#include "CByteWriter.h"

namespace devsim {

namespace {
// strnlen stops at the field size, so a name that fills all 32 bytes with no terminator is kept
// whole.
std::string FieldText(const char* field, size_t size) {
    size_t len = strnlen(field, size);
    return std::string(field, len);
}
}  // namespace

std::vector<uint8_t> CSimMessageCodec::Encode(const SimMessage& msg, std::optional<int16_t> wDataLen) {
    bool hasBody = !msg.data.empty() || msg.wDataLen >= 1;
    // Scripts may send more than the protocol's 4096 data bytes on purpose;
    // only the 16-bit length field bounds what can be said.
    size_t dataLen = std::min<size_t>(msg.data.size(), INT16_MAX - 1);
    // The data is capped at 32766 bytes so that data size + 1 fits the int16 field; for example,
    // 10 data bytes make the header say 11.
    int16_t headerLen = hasBody ? static_cast<int16_t>(dataLen + 1) : 0;
    if (wDataLen) headerLen = *wDataLen;

    std::vector<uint8_t> out;
    out.reserve(kHeadLen + 1 + dataLen);
    CByteWriter writer(out);
    writer.U8(msg.byZero);
    writer.U8(msg.byHeadLen);
    writer.U8(msg.byChannel);
    writer.U8(msg.byClass);
    writer.U8(msg.bySubCmd);
    writer.U32(msg.dwResult);
    writer.U8(msg.byRes9);
    writer.FixedText(msg.strUserName, kNameField);
    writer.FixedText(msg.strPassword, kNameField);
    writer.U32(msg.dwRes74);
    writer.U8(msg.byFlag);
    writer.I16(headerLen);
    if (hasBody) {
        writer.U8(msg.byType);
        writer.Bytes(msg.data.data(), dataLen);
    }
    return out;
}

std::optional<SimMessage> CSimMessageCodec::Decode(const std::vector<uint8_t>& plain) {
    if (plain.size() < kHeadLen) return std::nullopt;
    CByteReader reader(plain.data(), plain.size());
    SimMessage msg;
    msg.byZero = reader.U8();
    msg.byHeadLen = reader.U8();
    msg.byChannel = reader.U8();
    msg.byClass = reader.U8();
    msg.bySubCmd = reader.U8();
    msg.dwResult = reader.U32();
    msg.byRes9 = reader.U8();
    char name[kNameField];
    reader.Bytes(name, sizeof(name));
    msg.strUserName = FieldText(name, sizeof(name));
    reader.Bytes(name, sizeof(name));
    msg.strPassword = FieldText(name, sizeof(name));
    msg.dwRes74 = reader.U32();
    msg.byFlag = reader.U8();
    msg.wDataLen = reader.I16();
    // A zero or negative length, or a header with nothing after it, gives a message with no type
    // byte and no data.
    if (msg.wDataLen < 1 || reader.Remaining() < 1) return msg;
    msg.byType = reader.U8();
    size_t announced = static_cast<size_t>(msg.wDataLen) - 1;
    // Bytes beyond the announced length are ignored, and a short body is kept as it is; for
    // example, wDataLen 11 with only 5 bytes after the type byte gives 5 data bytes.
    size_t take = std::min(announced, reader.Remaining());
    const uint8_t* data = reader.View(take);
    if (data != nullptr) msg.data.assign(data, data + take);
    return msg;
}

}  // namespace devsim
