#pragma once
// Video encoding, the device's reference-quality table, the names of
// channels and of alarm inputs and outputs, manual recording on the device
// and snapshots the device keeps, over the session's command connection.
// No state of its own.
#include <cstddef>
#include <cstdint>

#include "session/CNMProtocolBase.h"
#include "ORV_Net_SDK.h"
#include "core/QVMX_Cmd.h"

static_assert(sizeof(ORV_Net_EncodeVideoSel_t) == 2);
static_assert(sizeof(ORV_Net_EncodeVideoCfg_t) == 32);
static_assert(offsetof(ORV_Net_EncodeVideoCfg_t, byRes) == 20);
static_assert(sizeof(ORV_Net_RefQualityTable_t) == 673);
static_assert(offsetof(ORV_Net_RefQualityTable_t, stRef[1][0]) == 85);
static_assert(offsetof(ORV_Net_RefQualityTable_t, stRef[0][1].dwBitRate) == 17);

class CNMEncodeProtocol : public virtual CNMProtocolBase {
public:
    static constexpr size_t kNameField = 32;
    static constexpr size_t kChannelNames = 16;
    static constexpr size_t kGpioNames = 8;
    static constexpr uint8_t kAllItems = 255;

    CNMEncodeProtocol() = default;
    ~CNMEncodeProtocol() override = default;

    // Records that travel with a selector: 6 for group 0, 3 for {1, 0},
    // 1 for anything else.
    static size_t EncodeRecordCount(const ORV_Net_EncodeVideoSel_t& sel);

    bool GetEncodeVideo(uint8_t channel, const ORV_Net_EncodeVideoSel_t* sel, ORV_Net_EncodeVideoCfg_t* out);
    bool SetEncodeVideo(uint8_t channel, const ORV_Net_EncodeVideoSel_t* sel, const ORV_Net_EncodeVideoCfg_t* cfg);
    bool GetRefQuality(uint8_t channel, uint8_t stream, ORV_Net_RefQualityTable_t* out);

    // Name outputs are zeroed first, so names the device leaves out read as
    // empty; an answer longer than the output is cut, and every field ends
    // in a NUL that splits no double-byte character.
    bool GetChannelName(uint8_t channel, char* name);  // 32 bytes
    // A name of more than 31 bytes is refused with 163 and nothing is sent.
    bool SetChannelName(uint8_t channel, const char* name);
    bool GetChannelNameAll(char (*names)[kNameField]);  // kChannelNames fields
    bool GetGpioInNameAll(char (*names)[kNameField]);   // kGpioNames fields
    bool GetGpioOutNameAll(char (*names)[kNameField]);  // kGpioNames fields

    bool DevRecordStart(uint8_t channel);
    bool DevRecordStop(uint8_t channel);
    bool DevRecordStatus(uint8_t channel, uint8_t* recording);
    bool DevShot(uint8_t channel);

    // Ends every 32-byte field of buf in a NUL: a field without one is cut
    // at 31 bytes, or at 30 when byte 30 would end in the middle of a
    // double-byte character.
    static void TerminateNameFields(char* buf, size_t fields);

private:
    bool GetNames(QVMX_Cmd_e cmd, uint8_t channel, char* out, size_t fields);
};
