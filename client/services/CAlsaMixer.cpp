/*
 * Wraps ALSA's simple mixer API around one element: Open attaches to the "default" mixer, loads it
 * and finds "Master" at index 0, and every other method first checks the mixer handle or element
 * pointer for null. Reads take a single channel, while writes set all channels at once. PollFds
 * hands out the mixer's descriptors so that a caller can poll them and call HandleEvents when they
 * are ready. A failed Open closes the handle again, leaving both pointers null.
 */
#include "CAlsaMixer.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <cstdarg>
#include <cstdio>

#include "CDebugLog.h"

namespace {

// ALSA reports to stderr by default; a client without a sound card would
// print at every start.
__attribute__((format(printf, 5, 6))) void LogAlsaError(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    // The message is cut to 511 characters plus the terminating NUL.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    g_DebugLog.Trace("[TIP]ALSA %s:%d %s: %s (%d)\n", file, line, function, text, err);
}

// Channel n of ALSA's numbering that the element has, in order.
snd_mixer_selem_channel_id_t ChannelId(snd_mixer_elem_t* elem, int n) {
    int seen = 0;
    // Maps a dense index onto ALSA's sparse channel ids: for an element with only front left and
    // front right, n 0 gives FRONT_LEFT, n 1 gives FRONT_RIGHT and n 2 gives UNKNOWN.
    for (int id = SND_MIXER_SCHN_FRONT_LEFT; id <= SND_MIXER_SCHN_LAST; ++id) {
        auto channel = static_cast<snd_mixer_selem_channel_id_t>(id);
        if (!snd_mixer_selem_has_playback_channel(elem, channel)) continue;
        if (seen++ == n) return channel;
    }
    return SND_MIXER_SCHN_UNKNOWN;
}

}  // namespace

CAlsaMixer::~CAlsaMixer() { Close(); }

void CAlsaMixer::Close() {
    if (m_hMixer != nullptr) snd_mixer_close(m_hMixer);
    m_hMixer = nullptr;
    m_pElem = nullptr;
}

bool CAlsaMixer::Open() {
    // Reopening releases any mixer that is already held.
    Close();
    // The handler is process-wide and is set before the calls below, so that their errors reach
    // the log.
    snd_lib_error_set_handler(&LogAlsaError);
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0) return false;
    // Stored before attaching, so that the Close on each failure path below frees it.
    m_hMixer = mixer;
    if (snd_mixer_attach(mixer, "default") < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer) < 0) {
        g_DebugLog.Trace("[TIP]no ALSA mixer \"default\"\n");
        Close();
        return false;
    }
    snd_mixer_selem_id_t* sid = nullptr;
    if (snd_mixer_selem_id_malloc(&sid) < 0) {
        Close();
        return false;
    }
    snd_mixer_selem_id_set_index(sid, 0);
    snd_mixer_selem_id_set_name(sid, "Master");
    m_pElem = snd_mixer_find_selem(mixer, sid);
    snd_mixer_selem_id_free(sid);
    if (m_pElem == nullptr) {
        g_DebugLog.Trace("[TIP]ALSA mixer \"default\" has no element \"Master\"\n");
        Close();
        return false;
    }
    return true;
}

bool CAlsaMixer::HasVolume() const {
    return m_pElem != nullptr && snd_mixer_selem_has_playback_volume(m_pElem) && snd_mixer_selem_is_active(m_pElem);
}

bool CAlsaMixer::GetRange(long& nMin, long& nMax) const {
    return m_pElem != nullptr && snd_mixer_selem_get_playback_volume_range(m_pElem, &nMin, &nMax) == 0;
}

int CAlsaMixer::ChannelCount() const {
    int count = 0;
    while (m_pElem != nullptr && ChannelId(m_pElem, count) != SND_MIXER_SCHN_UNKNOWN) ++count;
    return count;
}

bool CAlsaMixer::GetVolume(int nChannel, long& nValue) const {
    if (m_pElem == nullptr) return false;
    snd_mixer_selem_channel_id_t channel = ChannelId(m_pElem, nChannel);
    return channel != SND_MIXER_SCHN_UNKNOWN && snd_mixer_selem_get_playback_volume(m_pElem, channel, &nValue) == 0;
}

bool CAlsaMixer::SetVolume(long nValue) {
    return m_pElem != nullptr && snd_mixer_selem_set_playback_volume_all(m_pElem, nValue) == 0;
}

bool CAlsaMixer::HasSwitch() const { return m_pElem != nullptr && snd_mixer_selem_has_playback_switch(m_pElem); }

bool CAlsaMixer::GetSwitch(bool& bOn) const {
    if (!HasSwitch()) return false;
    int value = 0;
    // Only the element's first playback channel is read.
    if (snd_mixer_selem_get_playback_switch(m_pElem, ChannelId(m_pElem, 0), &value) != 0) return false;
    bOn = value != 0;
    return true;
}

bool CAlsaMixer::SetSwitch(bool bOn) {
    return HasSwitch() && snd_mixer_selem_set_playback_switch_all(m_pElem, bOn ? 1 : 0) == 0;
}

std::vector<int> CAlsaMixer::PollFds() const {
    std::vector<int> fds;
    if (m_hMixer == nullptr) return fds;
    int count = snd_mixer_poll_descriptors_count(m_hMixer);
    if (count <= 0) return fds;
    std::vector<pollfd> polls(static_cast<size_t>(count));
    // The call returns how many descriptors it filled; the loop uses that number, and a negative
    // error result adds none.
    count = snd_mixer_poll_descriptors(m_hMixer, polls.data(), static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) fds.push_back(polls[static_cast<size_t>(i)].fd);
    return fds;
}

void CAlsaMixer::HandleEvents() {
    if (m_hMixer != nullptr) snd_mixer_handle_events(m_hMixer);
}
