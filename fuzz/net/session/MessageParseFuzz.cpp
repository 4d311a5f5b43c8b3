// Parses arbitrary bytes as a received message: header, data length and the
// pushed-event record.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "session/DevNotifyParse.h"
#include "core/QVMX_MsgHead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Longer input is cut to what one message buffer holds.
    if (size > kMsgBufSize) size = kMsgBufSize;
    QVMX_MsgHead_t head{};
    DecodeMsgHead(data, size, &head);
    int dataLen = MsgDataLength(head, size);
    // A positive length must fit in the bytes after the header's data offset, and none may exceed
    // kMsgMaxData.
    if (dataLen > static_cast<int>(kMsgMaxData) || (dataLen > 0 && kMsgDataOffset + static_cast<size_t>(dataLen) > size))
        __builtin_trap();
    // The record holds 4096 data bytes, so it goes on the heap.
    auto event = std::make_unique<ORV_Net_DevNotify_t>();
    ParseDevNotify(data, size, 1, [](uint32_t s) { return s; }, event.get());
    if (event->dwDataLen > sizeof(event->szData)) __builtin_trap();
    return 0;
}
