#pragma once
// Capture from the default recording device: at most one capture at a time,
// 16 kHz mono 16-bit, handed to the callback in 2000-byte chunks on the
// capture thread. A second start stops the running capture first.
#include <atomic>
#include <memory>
#include <mutex>

#include "CSoundCardRecord.h"
#include "CThread.h"
#include "ORV_Player_SDK.h"

class CAudioCaptureManage {
public:
    CAudioCaptureManage();
    virtual ~CAudioCaptureManage();
    CAudioCaptureManage(const CAudioCaptureManage&) = delete;
    CAudioCaptureManage& operator=(const CAudioCaptureManage&) = delete;

    bool StartAudioCapture(ORV_Player_CaptureCB callback, void* user);
    bool StopAudioCapture();
    bool IsCapturing() const { return m_bCapturing.load(); }

private:
    static unsigned AudioCaptureThreadProc(void* context);
    void AudioCaptureThread();

    const uint32_t m_dwId;  // names this object in log lines

    // Serialises start and stop against each other.
    std::mutex m_controlLock;

    // The callback pair, guarded by m_callbackLock; the capture thread calls
    // the callback under it, so once Stop has cleared the pair no call is
    // under way or to come.
    std::recursive_mutex m_callbackLock;
    ORV_Player_CaptureCB m_pfnCapture = nullptr;
    void* m_pUser = nullptr;

    // The device is made and destroyed under m_controlLock, and never while
    // the thread runs; the thread only reads from it.
    std::unique_ptr<CSoundCardRecord> m_pDevice;
    std::atomic<bool> m_bCapturing{false};
    CThread m_thread;
};
