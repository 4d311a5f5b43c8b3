/*
 * Plays blocks of signed 16-bit little-endian sound on an SDL output device that is fed through
 * SDL's queue rather than a callback. Start opens the device for the format that SetFormat stored
 * and records the format it opened with. Write waits until the queue is shorter than a computed
 * lead, then queues the block, puts silence ahead of it after a start or an underrun, and unpauses
 * the device on the first block. All device state sits under m_lock, and every SDL open and close
 * goes through CSdlAudio.
 */
#include "CSoundCardPlay.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "CDebugLog.h"
#include "CSdlAudio.h"
#include "SysTime.h"

namespace {
constexpr uint32_t kChunksAhead = 4;
constexpr uint32_t kDeviceBuffersAhead = 6;
// A queue that has not shrunk for this long counts as a card that takes nothing.
constexpr uint64_t kStallMs = 2000;
// Sample frames per device buffer asked of SDL: 512 bytes, or 16 ms, for 16 kHz mono.
constexpr uint16_t kDeviceSamples = 256;
constexpr uint32_t kCushionBuffers = 2;

bool FormatPlayable(int32_t channels, int32_t rate) {
    return channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 384000;
}
}  // namespace

CSoundCardPlay::~CSoundCardPlay() { Stop(); }

// The format is stored under the lock, but Stop and Start take m_lock themselves, so the reopen
// runs only after the guard is released.
void CSoundCardPlay::SetFormat(int32_t channels, int32_t sampleRate, int32_t blockBytes) {
    bool reopen = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_channels = channels;
        m_sampleRate = sampleRate;
        m_blockBytes = blockBytes;
        // Only an open device with another channel count or rate is reopened; a closed one takes
        // the new format at its next Start, and a change of blockBytes alone never reopens.
        reopen = m_device != 0 && (channels != m_openChannels || sampleRate != m_openSampleRate);
    }
    if (!reopen) return;
    Stop();
    Start();
}

// An open device counts as usable; otherwise one is opened for the stored format and closed again,
// both under m_lock.
bool CSoundCardPlay::CheckDevice() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_device != 0) return true;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = CSdlAudio::Open(false, WantedSpecLocked(), &have);
    CSdlAudio::Close(device);
    return device != 0;
}

SDL_AudioSpec CSoundCardPlay::WantedSpecLocked() const {
    SDL_AudioSpec want{};
    want.freq = m_sampleRate;
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(m_channels);
    want.samples = kDeviceSamples;
    return want;
}

bool CSoundCardPlay::Start() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_device != 0) return true;
    if (!FormatPlayable(m_channels, m_sampleRate)) {
        // Once per format, not once per block.
        if (m_channels != m_refusedChannels || m_sampleRate != m_refusedSampleRate)
            g_DebugLog.Trace("[WARN]unplayable sound format: %d channels, %d Hz\n", m_channels, m_sampleRate);
        m_refusedChannels = m_channels;
        m_refusedSampleRate = m_sampleRate;
        return false;
    }
    SDL_AudioSpec have{};
    // Every due block tries again; a card that went away is logged once,
    // not once per block.
    m_device = CSdlAudio::Open(false, WantedSpecLocked(), &have, !m_bOpenFailed);
    m_bOpenFailed = m_device == 0;
    if (m_device == 0) return false;
    m_openChannels = m_channels;
    m_openSampleRate = m_sampleRate;
    // SDL's reported buffer size, or one computed from the sample count: 256 × 2 bytes × 2
    // channels = 1024 bytes for stereo.
    m_dwDeviceBufferBytes = have.size != 0 ? have.size : kDeviceSamples * 2u * static_cast<uint32_t>(m_channels);
    m_bPaused = true;
    ++m_dwOpens;
    return true;
}

void CSoundCardPlay::Stop() {
    std::lock_guard<std::mutex> guard(m_lock);
    CloseLocked();
}

void CSoundCardPlay::CloseLocked() {
    if (m_device == 0) return;
    CSdlAudio::Close(m_device);
    m_device = 0;
    m_openChannels = 0;
    m_openSampleRate = 0;
}

bool CSoundCardPlay::IsStopped() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_device == 0;
}

int32_t CSoundCardPlay::OpenChannels() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_openChannels;
}

int32_t CSoundCardPlay::OpenSampleRate() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_openSampleRate;
}

uint32_t CSoundCardPlay::QueuedBytes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_device != 0 ? SDL_GetQueuedAudioSize(m_device) : 0;
}

bool CSoundCardPlay::Write(const uint8_t* data, uint32_t length, const std::atomic<bool>& running) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_device == 0) return false;
    if (data == nullptr || length == 0) return true;

    // Keep enough queued that the card never runs dry between two refills,
    // and no more, so that playback paces the writer.
    const uint64_t leadBytes = static_cast<uint64_t>(m_dwMinLeadMs.load()) * static_cast<uint64_t>(m_openSampleRate) *
                               static_cast<uint64_t>(m_openChannels) * 2 / 1000;
    // The lead to keep is the greatest of four blocks, six device buffers and the minimum lead,
    // capped at 32 bits. Example: 320-byte blocks, a 512-byte device buffer and no minimum lead
    // give max(1280, 3072, 0) = 3072 bytes, about 96 ms at 16 kHz mono.
    const uint32_t ahead = static_cast<uint32_t>(std::min<uint64_t>(
        std::max<uint64_t>({uint64_t{kChunksAhead} * length, uint64_t{kDeviceBuffersAhead} * m_dwDeviceBufferBytes, leadBytes}),
        UINT32_MAX));
    // The stall timer restarts whenever the queue is seen shorter than on the pass before; with
    // lastQueued starting at UINT32_MAX, the first pass counts as progress.
    uint64_t lastProgress = OrvTickMs();
    uint32_t lastQueued = UINT32_MAX;
    while (running) {
        const uint32_t queued = SDL_GetQueuedAudioSize(m_device);
        if (queued < ahead) break;
        const uint64_t now = OrvTickMs();
        if (queued < lastQueued) lastProgress = now;
        lastQueued = queued;
        // The block is dropped, but true is returned because the device is still open.
        if (now - lastProgress > kStallMs) {
            g_DebugLog.Trace("[WARN]sound card takes nothing, block dropped\n");
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!running) return true;
    // After a start or an underrun the card would take each block the moment
    // it is due and pad every short pull with silence; a cushion of silence
    // ahead of the block keeps the sound continuous from then on.
    if (SDL_GetQueuedAudioSize(m_device) == 0) {
        // Two device buffers of zero bytes, which is silence for signed 16-bit samples.
        const std::vector<uint8_t> cushion(kCushionBuffers * m_dwDeviceBufferBytes, 0);
        SDL_QueueAudio(m_device, cushion.data(), static_cast<Uint32>(cushion.size()));
    }
    // A failed queue is logged and the block dropped; the device stays open, so the result is
    // still true.
    if (SDL_QueueAudio(m_device, data, length) != 0) {
        g_DebugLog.Trace("[WARN]SDL_QueueAudio: %s\n", SDL_GetError());
        return true;
    }
    if (m_bPaused) {
        SDL_PauseAudioDevice(m_device, 0);
        m_bPaused = false;
    }
    return true;
}
