/*
 * Gets and sets a channel's video encoding records and reference quality table, the channel and
 * GPIO names, and recording and snapshot commands. Each call is one command exchange with a
 * payload built in memory. Answers whose length must match a record layout are checked exactly
 * before copying. Name answers are instead fitted into zeroed fields of kNameField bytes, and any
 * field left without a terminator is cut at a GBK character boundary.
 */
#include "device/CNMEncodeProtocol.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "session/CmdExchange.h"
#include "core/NetLastError.h"
#include "core/QVMX_Cmd.h"

namespace {

// The length of a GBK text cut to at most `limit` bytes without splitting
// a double-byte character (lead bytes 0x81-0xFE).
size_t GbkCut(const uint8_t* text, size_t limit) {
    // The bytes 41 42 B0 A1 with limit 3 stop at 2: the lead byte at index 2 would need bytes 2
    // and 3.
    size_t at = 0;
    while (at < limit) {
        size_t step = text[at] >= 0x81 && text[at] <= 0xFE ? 2 : 1;
        if (at + step > limit) break;
        at += step;
    }
    return at;
}

}  // namespace

size_t CNMEncodeProtocol::EncodeRecordCount(const ORV_Net_EncodeVideoSel_t& sel) {
    // Group 0 carries 6 records, group 1 with index 0 carries 3, and every other selection carries
    // 1. Get and set both size their records from this count.
    if (sel.byGroup == 0) return 6;
    if (sel.byGroup == 1 && sel.byIndex == 0) return 3;
    return 1;
}

bool CNMEncodeProtocol::GetEncodeVideo(uint8_t channel, const ORV_Net_EncodeVideoSel_t* sel,
                                       ORV_Net_EncodeVideoCfg_t* out) {
    if (sel == nullptr || out == nullptr) return IllegalParam();
    std::vector<uint8_t> answer;
    if (!CmdExchange(*this, QVMX_CMD_ENCODE_GET, channel, sel, sizeof(*sel), &answer)) return false;
    // The answer must be exactly the record count times the record size. out must have room for
    // that many records.
    if (answer.size() != EncodeRecordCount(*sel) * sizeof(ORV_Net_EncodeVideoCfg_t)) return WrongSize();
    std::memcpy(out, answer.data(), answer.size());
    return true;
}

bool CNMEncodeProtocol::SetEncodeVideo(uint8_t channel, const ORV_Net_EncodeVideoSel_t* sel,
                                       const ORV_Net_EncodeVideoCfg_t* cfg) {
    if (sel == nullptr || cfg == nullptr) return IllegalParam();
    const size_t records = EncodeRecordCount(*sel) * sizeof(ORV_Net_EncodeVideoCfg_t);
    // The selector comes first, then the records. cfg must point at as many records as the
    // selector implies.
    std::vector<uint8_t> payload(sizeof(*sel) + records);
    std::memcpy(payload.data(), sel, sizeof(*sel));
    std::memcpy(payload.data() + sizeof(*sel), cfg, records);
    return CmdExchange(*this, QVMX_CMD_ENCODE_SET, channel, payload.data(), payload.size(), nullptr);
}

bool CNMEncodeProtocol::GetRefQuality(uint8_t channel, uint8_t stream, ORV_Net_RefQualityTable_t* out) {
    if (out == nullptr) return IllegalParam();
    std::vector<uint8_t> answer;
    if (!CmdExchange(*this, QVMX_CMD_REF_QUALITY_GET, channel, &stream, 1, &answer)) return false;
    if (answer.size() != sizeof(*out)) return WrongSize();
    std::memcpy(out, answer.data(), sizeof(*out));
    return true;
}

void CNMEncodeProtocol::TerminateNameFields(char* buf, size_t fields) {
    for (size_t i = 0; i < fields; ++i) {
        auto* field = reinterpret_cast<uint8_t*>(buf + i * kNameField);
        // A field that already holds a terminator is left as it is.
        if (std::memchr(field, 0, kNameField) != nullptr) continue;
        // The cut keeps at most kNameField - 1 bytes, and the zeroing then leaves at least one
        // terminating zero in the field.
        size_t keep = GbkCut(field, kNameField - 1);
        std::memset(field + keep, 0, kNameField - keep);
    }
}

bool CNMEncodeProtocol::GetNames(QVMX_Cmd_e cmd, uint8_t channel, char* out, size_t fields) {
    if (out == nullptr) return IllegalParam();
    std::vector<uint8_t> answer;
    if (!CmdExchange(*this, cmd, channel, nullptr, 0, &answer)) return false;
    const size_t size = fields * kNameField;
    // out is zeroed first, so a short answer leaves the remaining fields empty and a longer one is
    // cut at fields times kNameField bytes.
    std::memset(out, 0, size);
    if (!answer.empty()) std::memcpy(out, answer.data(), std::min(answer.size(), size));
    TerminateNameFields(out, fields);
    return true;
}

bool CNMEncodeProtocol::GetChannelName(uint8_t channel, char* name) {
    return GetNames(QVMX_CMD_CHAN_NAME_GET, channel, name, 1);
}

bool CNMEncodeProtocol::SetChannelName(uint8_t channel, const char* name) {
    if (name == nullptr) return IllegalParam();
    // strnlen stops at kNameField, so a name with no terminator in its first kNameField bytes is
    // refused.
    size_t len = strnlen(name, kNameField);
    if (len >= kNameField) return IllegalParam();
    // The terminator travels too: an empty name is one byte.
    return CmdExchange(*this, QVMX_CMD_CHAN_NAME_SET, channel, name, len + 1, nullptr);
}

bool CNMEncodeProtocol::GetChannelNameAll(char (*names)[kNameField]) {
    // A null array is passed on as null, and GetNames refuses it. kAllItems as the channel asks
    // for every name in one answer.
    return GetNames(QVMX_CMD_CHAN_NAME_GET, kAllItems, names == nullptr ? nullptr : names[0], kChannelNames);
}

bool CNMEncodeProtocol::GetGpioInNameAll(char (*names)[kNameField]) {
    return GetNames(QVMX_CMD_GPIO_IN_NAMES, kAllItems, names == nullptr ? nullptr : names[0], kGpioNames);
}

bool CNMEncodeProtocol::GetGpioOutNameAll(char (*names)[kNameField]) {
    return GetNames(QVMX_CMD_GPIO_OUT_NAMES, kAllItems, names == nullptr ? nullptr : names[0], kGpioNames);
}

bool CNMEncodeProtocol::DevRecordStart(uint8_t channel) {
    return CmdExchange(*this, QVMX_CMD_RECORD_START, channel, nullptr, 0, nullptr);
}

bool CNMEncodeProtocol::DevRecordStop(uint8_t channel) {
    return CmdExchange(*this, QVMX_CMD_RECORD_STOP, channel, nullptr, 0, nullptr);
}

bool CNMEncodeProtocol::DevRecordStatus(uint8_t channel, uint8_t* recording) {
    if (recording == nullptr) return IllegalParam();
    std::vector<uint8_t> answer;
    if (!CmdExchange(*this, QVMX_CMD_RECORD_STATUS, channel, nullptr, 0, &answer)) return false;
    if (answer.size() != 1) return WrongSize();
    *recording = answer[0] != 0 ? 1 : 0;
    return true;
}

bool CNMEncodeProtocol::DevShot(uint8_t channel) {
    return CmdExchange(*this, QVMX_CMD_SNAPSHOT, channel, nullptr, 0, nullptr);
}
