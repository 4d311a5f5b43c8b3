/*
 * A fake mixer backend over a state it shares with the test. Install makes CMasterVolume's factory
 * build each backend over one fresh state. Open creates the eventfd, OutsideChange writes to it,
 * HandleEvents drains it, and the destructor closes it.
 */
#include "CFakeMixer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "CMasterVolume.h"

void CFakeMixerState::OutsideChange(long nVolume, bool bMuted) {
    for (long& v : volumes) v = nVolume;
    bSwitchOn = !bMuted;
    uint64_t one = 1;
    // Adding one to the eventfd's counter makes it poll readable. With no backend open, the change
    // is still made but nothing signals it.
    if (fdEvent >= 0) (void)!write(fdEvent, &one, sizeof(one));
}

std::shared_ptr<CFakeMixerState> CFakeMixer::Install() {
    auto state = std::make_shared<CFakeMixerState>();
    // Every backend this factory builds shares this one state. The factory stays until
    // SetBackendFactory(nullptr), which CClientTest's TearDown calls.
    CMasterVolume::SetBackendFactory([state] { return std::make_unique<CFakeMixer>(state); });
    return state;
}

CFakeMixer::~CFakeMixer() {
    if (m_state->fdEvent >= 0) close(m_state->fdEvent);
    m_state->fdEvent = -1;
}

bool CFakeMixer::Open() {
    if (!m_state->bPresent) return false;
    m_state->fdEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return true;
}

bool CFakeMixer::GetRange(long& nMin, long& nMax) const {
    nMin = m_state->nMin;
    nMax = m_state->nMax;
    return true;
}

bool CFakeMixer::GetVolume(int nChannel, long& nValue) const {
    if (nChannel < 0 || nChannel >= ChannelCount()) return false;
    nValue = m_state->volumes[static_cast<size_t>(nChannel)];
    return true;
}

bool CFakeMixer::SetVolume(long nValue) {
    ++m_state->nSetVolumeCalls;
    for (long& v : m_state->volumes) v = nValue;
    return true;
}

bool CFakeMixer::GetSwitch(bool& bOn) const {
    if (!m_state->bHasSwitch) return false;
    bOn = m_state->bSwitchOn;
    return true;
}

bool CFakeMixer::SetSwitch(bool bOn) {
    if (!m_state->bHasSwitch) return false;
    m_state->bSwitchOn = bOn;
    return true;
}

std::vector<int> CFakeMixer::PollFds() const {
    if (m_state->fdEvent < 0) return {};
    return {m_state->fdEvent};
}

void CFakeMixer::HandleEvents() {
    uint64_t count = 0;
    // Reading resets the counter to zero, so the descriptor stops polling readable until the next
    // OutsideChange.
    if (m_state->fdEvent >= 0) (void)!read(m_state->fdEvent, &count, sizeof(count));
}
