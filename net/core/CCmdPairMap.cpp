#include "core/CCmdPairMap.h"

#include "core/QVMX_Cmd.h"

namespace {
// Last request sub-command of each class 1..10; every class runs over the
// odd numbers from 0x01 without a gap.
constexpr uint8_t kLastRequest[] = {0x0D, 0x25, 0x33, 0x11, 0x2F, 0x29, 0x1F, 0x05, 0x0F, 0x3D};
}  // namespace

CCmdPairMap::CCmdPairMap() {
    for (unsigned cls = 1; cls <= 10; ++cls) {
        for (unsigned sub = 1; sub <= kLastRequest[cls - 1]; sub += 2) {
            auto request = static_cast<uint16_t>(cls << 8 | sub);
            m_pairs.emplace(request, static_cast<uint16_t>(request + 1));
        }
    }
}

bool CCmdPairMap::IsAnswer(uint8_t reqClass, uint8_t reqSub, uint8_t ansClass, uint8_t ansSub) const {
    auto it = m_pairs.find(static_cast<uint16_t>(reqClass << 8 | reqSub));
    if (it == m_pairs.end()) return false;
    return it->second == static_cast<uint16_t>(ansClass << 8 | ansSub);
}

// The requests whose header names a channel, disk, input, output or block
// index that a device's answer may repeat: the stream and device-recording
// commands of a channel, channel and input/output names, encoding, every
// configuration block (its index; 0 for a device-wide block), the disk
// commands and the stop of a download (its channel).
bool CCmdPairMap::AnswerNamesChannel(uint8_t reqClass, uint8_t reqSub) {
    const auto request = static_cast<uint16_t>(reqClass << 8 | reqSub);
    if (IsConfigBlock(request)) return true;
    switch (request) {
        case QVMX_CMD_CHAN_NAME_GET:
        case QVMX_CMD_CHAN_NAME_SET:
        case QVMX_CMD_ENCODE_GET:
        case QVMX_CMD_ENCODE_SET:
        case QVMX_CMD_REF_QUALITY_GET:
        case QVMX_CMD_REALPLAY_START:
        case QVMX_CMD_REALPLAY_STOP:
        case QVMX_CMD_IFRAME_MAKE:
        case QVMX_CMD_SNAPSHOT:
        case QVMX_CMD_RECORD_START:
        case QVMX_CMD_RECORD_STOP:
        case QVMX_CMD_RECORD_STATUS:
        case QVMX_CMD_REALPLAY_AUDIO_SWITCH:
        case QVMX_CMD_REALPLAY_AUDIO_STATUS:
        case QVMX_CMD_PLAYBACK_START:
        case QVMX_CMD_PLAYBACK_STOP:
        case QVMX_CMD_PLAYBACK_AUDIO_SWITCH:
        case QVMX_CMD_PLAYBACK_AUDIO_STATUS:
        case QVMX_CMD_PLAYBACK_CONTROL:
        case QVMX_CMD_REC_DOWNLOAD_STOP:
        case QVMX_CMD_DISK_INFO_GET:
        case QVMX_CMD_DISK_INFO_SET:
        case QVMX_CMD_DISK_FORMAT_START:
        case QVMX_CMD_DISK_FORMAT_STOP:
        case QVMX_CMD_DISK_FORMAT_PROGRESS:
        case QVMX_CMD_GPIO_IN_NAMES:
        case QVMX_CMD_GPIO_OUT_NAMES:
            return true;
        default:
            return false;
    }
}

// The get and set requests of the configuration blocks: the runs of them in
// classes 2, 3 and 10 and the single pairs of classes 7 and 9.
bool CCmdPairMap::IsConfigBlock(uint16_t request) {
    switch (request) {
        case QVMX_CMD_STATUS_GET:
        case QVMX_CMD_CAPACITY_GET:
        case QVMX_CMD_DDNS_TEST:
        case QVMX_CMD_PPPOE_TEST:
        case QVMX_CMD_EMAIL_TEST:
        case QVMX_CMD_0311:
        case QVMX_CMD_ENCODE_GET:
        case QVMX_CMD_ENCODE_SET:
            return false;
        case QVMX_CMD_CFG_AUTO_MAINTAIN_GET:
        case QVMX_CMD_CFG_AUTO_MAINTAIN_SET:
        case QVMX_CMD_CFG_STORAGE_GET:
        case QVMX_CMD_CFG_STORAGE_SET:
            return true;
        default:
            break;
    }
    auto within = [request](QVMX_Cmd_e first, QVMX_Cmd_e last) { return request >= first && request <= last; };
    return within(QVMX_CMD_CFG_OSD_GET, QVMX_CMD_CFG_VIDEO_SIZE_GET) ||
           within(QVMX_CMD_CFG_GENERAL_GET, QVMX_CMD_CFG_HTTP_PORT_SET) ||
           within(QVMX_CMD_CFG_RECORD_SCHEDULE_GET, QVMX_CMD_CFG_ONE_KEY_ARM_SET);
}
