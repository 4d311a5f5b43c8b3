#pragma once
// The computer's master volume behind the playback bars' volume controls:
// sets and reads the volume and the mute of the mixer (CMixerCtrl over ALSA
// "Master"; tests put a fake backend in with SetBackendFactory) and tells
// every registered window of each change, made by this program or another,
// with UM_VOLUME_CHANGED (sent: wParam 1 when muted else 0, lParam the
// volume, -1 without a mixer). Registration sends the current values at
// once. Windows are held as QPointers: one destroyed since is skipped; one
// registered twice hears each change twice. GetMinVolume and GetMaxVolume
// give -1 (0xFFFFFFFF) without a mixer.
//
// Life: made by the first GetInstance (the mixer opens then), destroyed by
// ReleaseInstance (the main panel's destruction); made again on next use.
// GUI thread only (the mixer's events arrive there).
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "CMixerCtrl.h"
#include "WinTypes.h"

class CMasterVolume {
public:
    using BackendFactory = std::function<std::unique_ptr<CMixerBackend>()>;

    static CMasterVolume* GetInstance();
    static void ReleaseInstance();
    // The backend the next instance opens; an empty factory restores ALSA.
    static void SetBackendFactory(BackendFactory factory);

    virtual ~CMasterVolume() = default;
    CMasterVolume(const CMasterVolume&) = delete;
    CMasterVolume& operator=(const CMasterVolume&) = delete;

    // bSoundOn TRUE turns the sound on (mute off), FALSE turns it off. (The
    // volume popup's mute button is checked when muted: it passes "not
    // checked".)
    void SetMute(BOOL bSoundOn);
    void SetVolume(DWORD dwVolume) { m_mixer.SetVolume(dwVolume); }
    DWORD GetVolume() const { return m_mixer.GetVolume(); }
    BOOL IsMuted() const { return m_mixer.IsMuted(); }
    DWORD GetMinVolume() const { return m_mixer.GetMin(); }
    DWORD GetMaxVolume() const { return m_mixer.GetMax(); }

    // Sends pWnd UM_VOLUME_CHANGED with the current values, then keeps it.
    void RegisterWindow(QObject* pWnd);

    // UM_VOLUME_CHANGED's lParam for a volume: -1 stays -1.
    static LPARAM VolumeParam(DWORD dwVolume) { return static_cast<LPARAM>(static_cast<int32_t>(dwVolume)); }

private:
    explicit CMasterVolume(std::unique_ptr<CMixerBackend> backend);
    void OnMixerChange(BOOL bMuted, DWORD dwVolume);

    CMixerCtrl m_mixer;
    // In registration order; appended to even during a notification.
    std::vector<QPointer<QObject>> m_vecWnd;
};
