/*
 * Wraps a backend that the constructor opens once. On success the constructor caches the range and
 * channel count, then watches each poll descriptor with a QSocketNotifier. Each activation drains
 * the backend's events and reports the fresh mute and channel-0 volume to the callback. A failed
 * or missing backend leaves every flag false, so the getters give their none values.
 */
#include "CMixerCtrl.h"

CMixerCtrl::CMixerCtrl(std::unique_ptr<CMixerBackend> backend) : m_backend(std::move(backend)) {
    if (!m_backend || !m_backend->Open()) return;
    m_bOpen = true;
    InitVolumeControl();
    for (int fd : m_backend->PollFds()) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { NotifyChange(); });
        m_notifiers.push_back(std::move(notifier));
    }
}

void CMixerCtrl::InitVolumeControl() {
    // Range and channels are taken over even when the volume is not usable.
    long nMin = 0;
    long nMax = 0;
    if (m_backend->GetRange(nMin, nMax)) {
        m_nMin = static_cast<DWORD>(nMin);
        m_nMax = static_cast<DWORD>(nMax);
        // Steps is the span of the range; for example, a range of 0 to 100 gives 100.
        m_nSteps = static_cast<DWORD>(nMax - nMin);
    }
    m_nChannels = m_backend->ChannelCount();
    m_bAvailable = m_backend->HasVolume() ? TRUE : FALSE;
    m_bInit = true;
}

DWORD CMixerCtrl::GetVolume() const {
    long value = 0;
    if (!m_bAvailable || !m_backend->GetVolume(0, value)) return kNone;
    return static_cast<DWORD>(value);
}

void CMixerCtrl::SetVolume(DWORD dwVolume) {
    if (!m_bAvailable || dwVolume < m_nMin || dwVolume > m_nMax) return;
    m_backend->SetVolume(static_cast<long>(dwVolume));
}

BOOL CMixerCtrl::IsMuted() const {
    bool on = true;
    if (!m_bOpen || !m_backend->GetSwitch(on)) return FALSE;
    return on ? FALSE : TRUE;
}

void CMixerCtrl::SetSoundOn(BOOL bOn) {
    // The switch follows m_bInit, not m_bAvailable, so muting works even when the volume itself is
    // unusable.
    if (m_bInit) m_backend->SetSwitch(bOn != FALSE);
}

void CMixerCtrl::NotifyChange() {
    m_backend->HandleEvents();
    DWORD volume = GetVolume();
    BOOL muted = IsMuted();
    if (m_callback) m_callback(muted, volume);
}
