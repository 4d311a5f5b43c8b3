/*
 * Records 16-bit mono sound from the default capture device. OnCapture runs on SDL's audio thread,
 * appends each delivery to m_pending under m_lock and signals m_ready. ReadChunk, on the reader
 * thread, waits for a chunk or a Wake and copies one chunk out.
 */
#include "CSoundCardRecord.h"

#include <cstring>

#include "CDebugLog.h"
#include "CSdlAudio.h"

namespace {
// Beyond this much unread sound the oldest is dropped: a reader that stalls
// must not make the buffer grow without end.
constexpr size_t kMaxPendingSeconds = 4;
}

CSoundCardRecord::~CSoundCardRecord() {
    CSdlAudio::Close(m_device);
    m_device = 0;
    if (m_bSdl) CSdlAudio::Release();
}

void CSoundCardRecord::SetRate(uint32_t rate) { m_dwRate = rate == 0 ? kDefaultRate : rate; }

bool CSoundCardRecord::Init() {
    // The subsystem is acquired at most once and kept even when the open fails; once a device is
    // open, Init only reports true.
    if (!m_bSdl) m_bSdl = CSdlAudio::Acquire();
    if (!m_bSdl || m_device != 0) return m_device != 0;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(m_dwRate);
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 512;
    want.callback = &CSoundCardRecord::OnCapture;
    want.userdata = this;
    SDL_AudioSpec have{};
    m_device = CSdlAudio::Open(true, want, &have);
    if (m_device == 0) g_DebugLog.Trace("[ERROR]Create SoundCapture Buffer failed\n");
    return m_device != 0;
}

bool CSoundCardRecord::Start() {
    if (m_device == 0) return false;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void CSoundCardRecord::Stop() {
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
}

void SDLCALL CSoundCardRecord::OnCapture(void* user, Uint8* stream, int length) {
    auto* self = static_cast<CSoundCardRecord*>(user);
    if (length <= 0) return;
    {
        std::lock_guard<std::mutex> guard(self->m_lock);
        const size_t limit = static_cast<size_t>(self->m_dwRate) * 2 * kMaxPendingSeconds;
        self->m_pending.insert(self->m_pending.end(), stream, stream + length);
        if (self->m_pending.size() > limit) {
            const size_t chunk = self->ChunkSize();
            size_t drop = self->m_pending.size() - limit;
            // The excess is rounded up to whole chunks: at 16 kHz, an excess of 1024 bytes drops
            // 2000.
            drop = (drop + chunk - 1) / chunk * chunk;  // whole chunks, so later ones stay aligned
            self->m_pending.erase(self->m_pending.begin(),
                                  self->m_pending.begin() + static_cast<std::ptrdiff_t>(std::min(drop, self->m_pending.size())));
        }
    }
    self->m_ready.notify_one();
}

const uint8_t* CSoundCardRecord::ReadChunk(std::chrono::milliseconds timeout) {
    const size_t chunk = ChunkSize();
    std::unique_lock<std::mutex> guard(m_lock);
    // A pending wake wins over a ready chunk, and clearing it cuts short only one read.
    m_ready.wait_for(guard, timeout, [&] { return m_bWoken || m_pending.size() >= chunk; });
    if (m_bWoken) {
        m_bWoken = false;
        return nullptr;
    }
    if (m_pending.size() < chunk) return nullptr;
    m_chunk.assign(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(chunk));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(chunk));
    return m_chunk.data();
}

// The flag is set under the lock, so a reader between its predicate check and its wait cannot miss
// it.
void CSoundCardRecord::Wake() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bWoken = true;
    }
    m_ready.notify_all();
}
