#include "CAudioPlay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "CDebugLog.h"
#include "CSdlAudio.h"
#include "SysTime.h"

#include <SDL.h>

namespace {
constexpr auto kIdleWait = std::chrono::milliseconds(20);
// The longest sleep of an output without blocks: its idle close is looked
// at on the tick source, which tests may move on their own.
constexpr uint64_t kEmptyWaitMs = 250;
}

CAudioPlay::~CAudioPlay() {
    StopAudioPlayThread();
    m_queue.Flush();
    m_sound.Stop();
    if (m_bSdl) CSdlAudio::Release();
}

bool CAudioPlay::Init(uint32_t handle) {
    m_dwHandle = handle;
    m_bSdl = CSdlAudio::Acquire();
    if (!m_bSdl) return false;
    // Without a card that opens the output would accept blocks and retry
    // the card for each one; it fails here instead.
    if (!m_sound.CheckDevice()) return false;
    return StartAudioPlayThread();
}

bool CAudioPlay::StartAudioPlayThread() {
    m_clock.Reset();
    if (m_thread.IsThreadRunning()) return false;
    m_bRunning = true;
    if (m_thread.StartThread(&CAudioPlay::AudioPlayThreadProc, this)) return true;
    m_bRunning = false;
    return false;
}

bool CAudioPlay::StopAudioPlayThread() {
    if (!m_bRunning.exchange(false) && !m_thread.IsThreadRunning()) return true;
    m_queue.Wake();
    char warning[96];
    std::snprintf(warning, sizeof(warning), "[WARN][%d]StopAudioPlayThread() return false\n", static_cast<int>(m_dwHandle));
    m_thread.WaitForExit(300, warning);
    return true;
}

bool CAudioPlay::Push(ORV_Decoder_PCMFrame_t* block) {
    if (block == nullptr || !m_bRunning) return false;
    m_clock.Convert(block->i64TimeStamp);
    return m_queue.Push(*block);
}

unsigned CAudioPlay::AudioPlayThreadProc(void* context) {
    static_cast<CAudioPlay*>(context)->AudioPlayThread();
    return 0;
}

void CAudioPlay::AudioPlayThread() {
    g_DebugLog.Trace("[TIP][%d]AudioPlayThread() entry\n", static_cast<int>(m_dwHandle));
    uint64_t last = OrvTickMs();
    while (m_bRunning) {
        ORV_Decoder_PCMFrame_t head{};
        if (!m_queue.Peek(head)) {
            const uint64_t idle = OrvTickMs() - last;
            if (idle >= kIdleCloseMs) {
                last = OrvTickMs();
                // Only the output closes: the queue was just seen empty, and
                // a block that arrives meanwhile is to be played, not dropped.
                m_sound.Stop();
                continue;
            }
            // A block or a stop wakes the queue: an output without sound (a
            // stream whose device sends none, in every pane) looks at its
            // idle close a few times a second, not fifty.
            m_queue.Wait(std::chrono::milliseconds(std::min(kIdleCloseMs - idle, kEmptyWaitMs)));
            continue;
        }
        const uint64_t now = CReferenceClock::NowUs();
        if (head.i64TimeStamp > now) {
            const auto wait = std::chrono::microseconds(head.i64TimeStamp - now);
            m_queue.Wait(std::min<std::chrono::microseconds>(wait, kIdleWait));
            continue;
        }
        last = OrvTickMs();
        // The output opens straight at the block's format, so a stream never
        // starts on a device of the wrong rate.
        m_sound.SetFormat(head.iChannels, head.iSampleRate, head.iDataLen);
        if (m_sound.IsStopped()) m_sound.Start();
        if (head.pData != nullptr && head.iDataLen > 0)
            m_sound.Write(head.pData, static_cast<uint32_t>(head.iDataLen), m_bRunning);
        m_queue.Pop();
    }
    m_queue.Flush();
    // SDL keeps per-thread state (its error text) that it frees only for
    // threads it made itself.
    SDL_TLSCleanup();
    g_DebugLog.Trace("[TIP][%d]AudioPlayThread() exit\n", static_cast<int>(m_dwHandle));
}
