/*
 * Runs one capture device at a time on its own thread and hands each chunk to the user callback.
 * Start stops any earlier capture, stores the callback pair, starts the device and then the
 * thread. Stop first clears the pair under m_callbackLock, so no new callback call begins
 * afterwards; it then wakes the device, waits for the thread and destroys the device. Calls from
 * inside the callback are handled apart: a start is refused, and a stop only clears the flag.
 */
#include "CAudioCaptureManage.h"

#include <cstdio>

#include "CDebugLog.h"

namespace {
// Each read waits at most 200 ms, so the loop rechecks m_bCapturing even while no sound arrives.
constexpr auto kChunkWait = std::chrono::milliseconds(200);

// Numbers the capture objects for the log, in place of their address: never
// reused within a process run, like every other id of the libraries.
uint32_t NextCaptureId() {
    // The counter is atomic so objects built on different threads still get distinct ids; the
    // first id is 1.
    static std::atomic<uint32_t> next{0};
    return ++next;
}
}  // namespace

CAudioCaptureManage::CAudioCaptureManage() : m_dwId(NextCaptureId()) {}

CAudioCaptureManage::~CAudioCaptureManage() { StopAudioCapture(); }

bool CAudioCaptureManage::StartAudioCapture(ORV_Player_CaptureCB callback, void* user) {
    if (m_thread.IsCallingThread()) return false;  // a restart from inside the callback
    // This runs before m_controlLock is taken, because Stop takes that same non-recursive mutex
    // itself.
    StopAudioCapture();
    std::lock_guard<std::mutex> control(m_controlLock);
    {
        std::lock_guard<std::recursive_mutex> guard(m_callbackLock);
        m_pfnCapture = callback;
        m_pUser = user;
    }
    auto device = std::make_unique<CSoundCardRecord>();
    device->SetRate(CSoundCardRecord::kDefaultRate);
    device->Init();
    if (!device->Start()) {
        std::lock_guard<std::recursive_mutex> guard(m_callbackLock);
        m_pfnCapture = nullptr;
        m_pUser = nullptr;
        return false;
    }
    m_pDevice = std::move(device);
    // The flag must be set before the thread starts, or its loop would end at once.
    m_bCapturing = true;
    if (m_thread.StartThread(&CAudioCaptureManage::AudioCaptureThreadProc, this)) return true;
    m_bCapturing = false;
    m_pDevice.reset();
    return false;
}

bool CAudioCaptureManage::StopAudioCapture() {
    {
        std::lock_guard<std::recursive_mutex> guard(m_callbackLock);
        m_pfnCapture = nullptr;
        m_pUser = nullptr;
    }
    // Called from the capture callback itself: the thread ends after the
    // callback returns; the next start or stop reaps it and its device.
    if (m_thread.IsCallingThread()) {
        m_bCapturing = false;
        return true;
    }
    std::lock_guard<std::mutex> control(m_controlLock);
    // exchange clears the flag. IsThreadRunning also catches a thread left behind by a stop from
    // inside the callback, which cleared the flag without waiting.
    if (m_bCapturing.exchange(false) || m_thread.IsThreadRunning()) {
        // Wake cuts a pending ReadChunk short so the thread sees the cleared flag.
        if (m_pDevice) m_pDevice->Wake();
        char warning[96];
        std::snprintf(warning, sizeof(warning), "[WARN][%d]StopAudioCapture() return false\n", static_cast<int>(m_dwId));
        m_thread.WaitForExit(300, warning);
    }
    // This runs even when no thread was waited for, reaping a device left behind by a stop from
    // inside the callback.
    if (m_pDevice) m_pDevice->Stop();
    m_pDevice.reset();
    return true;
}

unsigned CAudioCaptureManage::AudioCaptureThreadProc(void* context) {
    static_cast<CAudioCaptureManage*>(context)->AudioCaptureThread();
    return 0;
}

void CAudioCaptureManage::AudioCaptureThread() {
    g_DebugLog.Trace("[TIP][%d]AudioCaptureThread() entry\n", static_cast<int>(m_dwId));
    // The pointer stays valid: the device is reset only after the thread has been waited for, or
    // once it has ended.
    CSoundCardRecord* device = m_pDevice.get();
    while (m_bCapturing && device != nullptr) {
        const uint8_t* chunk = device->ReadChunk(kChunkWait);
        if (chunk == nullptr) continue;
        std::lock_guard<std::recursive_mutex> guard(m_callbackLock);
        // m_bCapturing is rechecked under the lock so a chunk read just before a stop is not
        // delivered.
        if (m_pfnCapture != nullptr && m_bCapturing)
            m_pfnCapture(const_cast<uint8_t*>(chunk), device->ChunkSize(), m_pUser);
    }
    g_DebugLog.Trace("[TIP][%d]AudioCaptureThread() exit\n", static_cast<int>(m_dwId));
}
