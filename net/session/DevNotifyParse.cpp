/*
 * Reads the head of a pushed message and keeps it only when its sub-command is a known event code.
 * That code then picks how the data bytes are copied into the record: one value byte, raw data, a
 * fixed-length network block, or a playback handle looked up from a socket value. The length
 * checks use both the head's length and the number of bytes that actually arrived.
 */
#include "session/DevNotifyParse.h"

#include <cstring>

#include "CByteReader.h"
#include "core/QVMX_MsgHead.h"

namespace {

enum class Payload { None, Value, Data, NetworkBlock, Playback };

Payload PayloadOf(uint8_t code) {
    switch (code) {
        case NET_EVT_KICKED:
        case NET_EVT_NAME_CHANGED:
        case NET_EVT_CHAN_NAME_CHANGED:
        case NET_EVT_ILLEGAL_ACCESS:
            return Payload::Data;
        case NET_EVT_ADDR_CHANGED:
            return Payload::NetworkBlock;
        case NET_EVT_FACTORY_RESET:
        case NET_EVT_UPGRADE:
        case NET_EVT_CONGESTION:
        case NET_EVT_DISK_ERROR:
        case NET_EVT_DISK_FULL:
        case NET_EVT_GPIO_ALARM:
        case NET_EVT_MOTION:
        case NET_EVT_COVER:
        case NET_EVT_VIDEO_LOSS:
        case NET_EVT_MANUAL_ALARM:
        case NET_EVT_IP_CONFLICT:
        case NET_EVT_DEFENCE:
            return Payload::Value;
        case NET_EVT_PLAYBACK_END:
            return Payload::Playback;
        default:
            return Payload::None;
    }
}

bool IsKnownEvent(uint8_t code) {
    // Relies on the event codes being contiguous within these two ranges.
    return (code >= NET_EVT_KICKED && code <= NET_EVT_CHAN_NAME_CHANGED) ||
           (code >= NET_EVT_DISK_ERROR && code <= NET_EVT_DEFENCE) || code == NET_EVT_PLAYBACK_END;
}

constexpr int16_t kNetworkBlockLen = 595;

}  // namespace

void ParseDevNotify(const uint8_t* message, size_t size, uint32_t loginHandle, const PlaybackBySocketFn& playback,
                    ORV_Net_DevNotify_t* out) {
    if (out == nullptr) return;
    std::memset(out, 0, sizeof(*out));
    out->dwHandle = loginHandle;
    // A null message is read as zero bytes, so the record carries only the handle.
    if (message == nullptr) size = 0;
    QVMX_MsgHead_t head{};
    DecodeMsgHead(message, size, &head);
    out->byChannel = head.byChannel;
    const uint8_t code = head.bySubCmd;
    // An unknown code leaves dwEvent at 0, with only the handle and channel filled in.
    if (!IsKnownEvent(code)) return;
    out->dwEvent = code;

    const int dataLen = MsgDataLength(head, size);  // clamped to what arrived; -1 when negative
    const uint8_t* data = size > kMsgDataOffset ? message + kMsgDataOffset : nullptr;
    switch (PayloadOf(code)) {
        case Payload::Value:
            // A size above the data offset guarantees that at least one data byte arrived.
            out->byValue = data != nullptr ? data[0] : 0;
            break;
        case Payload::Data:
            if (dataLen > 0) {
                out->dwDataLen = static_cast<uint32_t>(dataLen);
                std::memcpy(out->szData, data, static_cast<size_t>(dataLen));
            }
            break;
        case Payload::NetworkBlock:
            // The head must say 596 and exactly 595 bytes must have arrived; otherwise the event
            // goes out with no data.
            if (head.wDataLen == kNetworkBlockLen + 1 && dataLen == kNetworkBlockLen) {
                out->dwDataLen = kNetworkBlockLen;
                std::memcpy(out->szData, data, kNetworkBlockLen);
            }
            break;
        case Payload::Playback:
            if (head.wDataLen == 5 && dataLen == 4) {
                CByteReader r(data, 4);
                // With no resolver, or a socket that has no playback, the handle is 0.
                uint32_t handle = playback ? playback(r.U32()) : 0;
                out->dwDataLen = 4;
                std::memcpy(out->szData, &handle, 4);
            }
            break;
        case Payload::None:
            break;
    }
}
