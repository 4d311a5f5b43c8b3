#pragma once
// The mixer backend of the program: element "Master" (index 0) of ALSA's
// "default" mixer, its playback volume and playback switch. ALSA's own
// error messages go to the debug log, not to the terminal.
//
// Life and thread: see CMixerBackend. Holds the mixer handle (and so its
// descriptors) from Open to destruction.
#include "CMixerBackend.h"

struct _snd_mixer;
struct _snd_mixer_elem;

class CAlsaMixer : public CMixerBackend {
public:
    CAlsaMixer() = default;
    ~CAlsaMixer() override;
    CAlsaMixer(const CAlsaMixer&) = delete;
    CAlsaMixer& operator=(const CAlsaMixer&) = delete;

    bool Open() override;
    bool HasVolume() const override;
    bool GetRange(long& nMin, long& nMax) const override;
    int ChannelCount() const override;
    bool GetVolume(int nChannel, long& nValue) const override;
    bool SetVolume(long nValue) override;
    bool HasSwitch() const override;
    bool GetSwitch(bool& bOn) const override;
    bool SetSwitch(bool bOn) override;
    std::vector<int> PollFds() const override;
    void HandleEvents() override;

private:
    void Close();

    _snd_mixer* m_hMixer = nullptr;      // owned
    _snd_mixer_elem* m_pElem = nullptr;  // owned by the mixer
};
