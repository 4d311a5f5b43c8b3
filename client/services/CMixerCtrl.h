#pragma once
// The master volume's mixer: one playback element of a mixer backend (ALSA
// "Master" in the program), its volume range, the volume of channel 0, and
// its playback switch as the mute. Without a usable element every getter
// gives -1 (IsMuted FALSE) and the setters do nothing. Changes made by any
// program arrive as readable descriptors of the backend, watched by
// QSocketNotifiers; each is passed on to the callback as (muted, volume of
// channel 0). The setters themselves report nothing: their change comes
// back as an event like any other.
//
// Life: constructed with its backend, which it opens at once; held by value
// in CMasterVolume; closes the backend at destruction. GUI thread only.
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <vector>

#include "CMixerBackend.h"
#include "WinTypes.h"

class CMixerCtrl {
public:
    using ChangeCallback = std::function<void(BOOL bMuted, DWORD dwVolume)>;

    explicit CMixerCtrl(std::unique_ptr<CMixerBackend> backend);
    virtual ~CMixerCtrl() = default;
    CMixerCtrl(const CMixerCtrl&) = delete;
    CMixerCtrl& operator=(const CMixerCtrl&) = delete;

    virtual BOOL IsAvailable() const { return m_bAvailable; }
    // Mute off / on (the playback switch on / off).
    virtual void SoundOn() { SetSoundOn(TRUE); }
    virtual void SoundOff() { SetSoundOn(FALSE); }
    virtual DWORD GetSteps() const { return m_bAvailable ? m_nSteps : kNone; }
    virtual DWORD GetMin() const { return m_bAvailable ? m_nMin : kNone; }
    virtual DWORD GetMax() const { return m_bAvailable ? m_nMax : kNone; }
    // Channel 0; -1 when not available or unreadable.
    virtual DWORD GetVolume() const;
    // Every channel; ignored when not available or outside [min, max]
    // (compared unsigned).
    virtual void SetVolume(DWORD dwVolume);
    // The switch reads off; FALSE when it cannot be read.
    virtual BOOL IsMuted() const;
    virtual void SetCallback(ChangeCallback callback) { m_callback = std::move(callback); }

    bool IsOpen() const { return m_bOpen; }
    int GetChannels() const { return m_nChannels; }

    static constexpr DWORD kNone = 0xFFFFFFFF;

private:
    void InitVolumeControl();
    void SetSoundOn(BOOL bOn);
    void NotifyChange();

    std::unique_ptr<CMixerBackend> m_backend;
    std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
    bool m_bOpen = false;
    bool m_bInit = false;
    BOOL m_bAvailable = FALSE;
    int m_nChannels = 0;
    DWORD m_nMin = kNone;
    DWORD m_nMax = kNone;
    DWORD m_nSteps = 0;
    ChangeCallback m_callback;
};
