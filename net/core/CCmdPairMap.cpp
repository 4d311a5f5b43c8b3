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

bool CCmdPairMap::AnswerNamesChannel(uint8_t reqClass, uint8_t reqSub) {
    switch (static_cast<uint16_t>(reqClass << 8 | reqSub)) {
        case QVMX_CMD_REALPLAY_START:
        case QVMX_CMD_REALPLAY_STOP:
        case QVMX_CMD_IFRAME_MAKE:
        case QVMX_CMD_REALPLAY_AUDIO_SWITCH:
        case QVMX_CMD_REALPLAY_AUDIO_STATUS:
        case QVMX_CMD_PLAYBACK_START:
        case QVMX_CMD_PLAYBACK_STOP:
        case QVMX_CMD_PLAYBACK_AUDIO_SWITCH:
        case QVMX_CMD_PLAYBACK_AUDIO_STATUS:
        case QVMX_CMD_PLAYBACK_CONTROL:
            return true;
        default:
            return false;
    }
}
