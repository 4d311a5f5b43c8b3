#pragma once
// A mixer backend for tests of the master volume: one element whose range,
// channel volumes and switch live in a state the test keeps (shared with
// the backend the master volume owns), and an eventfd as its poll
// descriptor, so that a change "made by another program" reaches the
// master volume through its socket notifiers as a real one does.
//
//   auto mixer = CFakeMixer::Install();        // the next CMasterVolume uses it
//   mixer->OutsideChange(30, true);           // volume 30 on every channel, muted
//
// The descriptor lives from the backend's Open to its destruction (the
// master volume's release). GUI thread only.
#include <memory>
#include <vector>

#include "CMixerBackend.h"

struct CFakeMixerState {
    bool bPresent = true;    // Open finds the element
    bool bHasVolume = true;
    bool bHasSwitch = true;
    long nMin = 0;
    long nMax = 100;
    std::vector<long> volumes = {40, 40};
    bool bSwitchOn = true;
    int nSetVolumeCalls = 0;
    int fdEvent = -1;  // while a backend is open

    // Sets every channel and the switch as another program would, and
    // signals the change on the descriptor.
    void OutsideChange(long nVolume, bool bMuted);
};

class CFakeMixer : public CMixerBackend {
public:
    explicit CFakeMixer(std::shared_ptr<CFakeMixerState> state) : m_state(std::move(state)) {}
    ~CFakeMixer() override;

    // Makes the next CMasterVolume open a fake over a fresh state.
    static std::shared_ptr<CFakeMixerState> Install();

    bool Open() override;
    bool HasVolume() const override { return m_state->bHasVolume; }
    bool GetRange(long& nMin, long& nMax) const override;
    int ChannelCount() const override { return static_cast<int>(m_state->volumes.size()); }
    bool GetVolume(int nChannel, long& nValue) const override;
    bool SetVolume(long nValue) override;
    bool HasSwitch() const override { return m_state->bHasSwitch; }
    bool GetSwitch(bool& bOn) const override;
    bool SetSwitch(bool bOn) override;
    std::vector<int> PollFds() const override;
    void HandleEvents() override;

private:
    std::shared_ptr<CFakeMixerState> m_state;
};
