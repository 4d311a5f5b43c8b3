#pragma once
// What the master volume needs of a sound mixer: one playback element (the
// "Master" of ALSA's "default" mixer in the program, a fake in tests) with
// a volume per channel, a range, and a playback switch (on = sound).
//
// Order of calls: Open once, then any of the others while Open succeeded
// (they fail or give nothing otherwise); the object closes at destruction.
// PollFds are the descriptors to watch for readability: when one is
// readable, HandleEvents takes the pending change events; the element's
// values are then current. GUI thread only.
#include <vector>

class CMixerBackend {
public:
    virtual ~CMixerBackend() = default;

    // TRUE when the element was found.
    virtual bool Open() = 0;
    // The element's volume can be used (it has one and is active).
    virtual bool HasVolume() const = 0;
    virtual bool GetRange(long& nMin, long& nMax) const = 0;
    virtual int ChannelCount() const = 0;
    virtual bool GetVolume(int nChannel, long& nValue) const = 0;
    // Every channel.
    virtual bool SetVolume(long nValue) = 0;
    virtual bool HasSwitch() const = 0;
    // Channel 0's switch: true = sound on.
    virtual bool GetSwitch(bool& bOn) const = 0;
    // Every channel.
    virtual bool SetSwitch(bool bOn) = 0;
    virtual std::vector<int> PollFds() const = 0;
    virtual void HandleEvents() = 0;
};
