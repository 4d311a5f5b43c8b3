/*
 * Keeps one lazily made CMasterVolume in a static unique_ptr; its mixer backend comes from the
 * installed factory or else ALSA. The constructor wires the mixer's change callback to capture
 * this, and the callback fans each change out to the registered windows as UM_VOLUME_CHANGED. The
 * instance never moves, because it is reached only through the unique_ptr and copying is deleted.
 */
#include "CMasterVolume.h"

#include <QCoreApplication>
#include <QThread>

#include "CAlsaMixer.h"
#include "MessageDelivery.h"
#include "UserMessages.h"

namespace {

std::unique_ptr<CMasterVolume>& Instance() {
    static std::unique_ptr<CMasterVolume> instance;
    return instance;
}

CMasterVolume::BackendFactory& Factory() {
    static CMasterVolume::BackendFactory factory;
    return factory;
}

std::unique_ptr<CMixerBackend> MakeBackend() {
    if (Factory()) return Factory()();
    return std::make_unique<CAlsaMixer>();
}

}  // namespace

CMasterVolume* CMasterVolume::GetInstance() {
    Q_ASSERT(QCoreApplication::instance() == nullptr ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    // A factory set after the instance exists takes effect only after ReleaseInstance.
    if (!Instance()) Instance().reset(new CMasterVolume(MakeBackend()));
    return Instance().get();
}

void CMasterVolume::ReleaseInstance() { Instance().reset(); }

void CMasterVolume::SetBackendFactory(BackendFactory factory) { Factory() = std::move(factory); }

CMasterVolume::CMasterVolume(std::unique_ptr<CMixerBackend> backend) : m_mixer(std::move(backend)) {
    m_mixer.SetCallback([this](BOOL bMuted, DWORD dwVolume) { OnMixerChange(bMuted, dwVolume); });
}

void CMasterVolume::SetMute(BOOL bSoundOn) {
    if (bSoundOn)
        m_mixer.SoundOn();
    else
        m_mixer.SoundOff();
}

void CMasterVolume::RegisterWindow(QObject* pWnd) {
    SendUserMessage(pWnd, UM_VOLUME_CHANGED, m_mixer.IsMuted() ? 1 : 0, VolumeParam(m_mixer.GetVolume()));
    m_vecWnd.emplace_back(pWnd);
}

void CMasterVolume::OnMixerChange(BOOL bMuted, DWORD dwVolume) {
    // By index: a window may register another while it is told.
    for (size_t i = 0; i < m_vecWnd.size(); ++i) {
        // A QPointer to a destroyed window reads null and is skipped, but it stays in the list.
        QObject* wnd = m_vecWnd[i].data();
        if (wnd != nullptr) SendUserMessage(wnd, UM_VOLUME_CHANGED, bMuted ? 1 : 0, VolumeParam(dwVolume));
    }
}
