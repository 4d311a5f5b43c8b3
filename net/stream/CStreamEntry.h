#pragma once
// One live view or remote playback of a device: its play handle, its TCP
// stream connection and what its request asked for. The entry owns the
// connection and closes it when it is destroyed, so the socket lives as long
// as anyone (the receive thread included) still holds the entry.
//
// A start that did not wait for the device's answer (block 0) leaves the
// answer to the receive thread, which takes it off the front of the stream
// (TakeBytes). Until it has come the start is in flight; its fate is the
// entry's to tell (StartError): accepted, refused with the device's result,
// or unanswered (173) once the start's own wait is over without an answer.
// That fate is final: an answer that comes after the wait is ignored, and a
// refused or unanswered start passes no byte on.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ORV_Net_SDK.h"
#include "stream/CPreProcChannel.h"
#include "stream/CStartAnswer.h"

class CStreamEntry {
public:
    static constexpr uint8_t kLive = 1;
    static constexpr uint8_t kPlayBack = 2;
    static constexpr uint32_t kNormalSpeed = 64;

    CStreamEntry(uint32_t handle, uint8_t kind, uint8_t channel, int socket, std::shared_ptr<CPreProcChannel> pipe)
        : m_dwHandle(handle), m_byKind(kind), m_byChannel(channel), m_sock(socket), m_pipe(std::move(pipe)) {}
    ~CStreamEntry() {
        if (m_sock >= 0) close(m_sock);
    }
    CStreamEntry(const CStreamEntry&) = delete;
    CStreamEntry& operator=(const CStreamEntry&) = delete;

    uint32_t Handle() const { return m_dwHandle; }
    uint8_t Kind() const { return m_byKind; }
    uint8_t Channel() const { return m_byChannel; }
    int Socket() const { return m_sock; }
    const std::shared_ptr<CPreProcChannel>& Pipe() const { return m_pipe; }

    // Written once by the start, before the entry is shared.
    uint8_t abyHead[2] = {0, 0};      // live view: the request's head bytes
    uint32_t dwTransMode = 0;         // live view
    uint8_t byHighQuality = 0;        // playback
    QVMX_Time_t stStartTime{};        // playback
    QVMX_Time_t stStopTime{};         // playback
    uint32_t dwVolm = 0;              // playback

    // Playback speed value (a power of two, 64 = normal): changed by the
    // SLOW and FAST controls on the caller's thread.
    std::atomic<uint32_t> dwSpeed{kNormalSpeed};

    // The receive thread's own: the device closed the connection, so it is
    // no longer watched (the entry stays until it is stopped).
    bool bEnded = false;

    // Before the entry is shared: the start did not wait for its answer,
    // which the receive thread is to read with `answer`; deadlineTick
    // (OrvTickMs) is when the start's own wait would have ended.
    void ExpectAnswer(std::unique_ptr<CStartAnswer> answer, uint64_t deadlineTick);
    // Receive thread: bytes that arrived. The answer's bytes are taken, the
    // media go to the pipeline (none after a refusal). True when the
    // pipeline has a whole frame to take now.
    bool TakeBytes(const uint8_t* data, size_t len);
    // Receive thread: the connection ended; a start still waiting for its
    // answer failed (170).
    void Ended();
    // Waits while the start is in flight, until its deadline; the device's
    // refusal (its result, or 170 for a connection that ended unanswered),
    // else 0.
    uint32_t WaitStartSettled();
    // Why the start failed: the device's result (170 for a connection that
    // ended unanswered), 173 once its wait is over unanswered; 0 while it
    // is in flight and once the device accepted it.
    uint32_t StartError();

private:
    enum class Start { Settled, InFlight, Refused, Unanswered };
    // Under m_startLock: a start still in flight at its deadline is
    // unanswered from then on.
    void ExpireLocked(uint64_t now);
    // Receive thread: the answer's reader is done with (step None or
    // Answered), or the start's fate was sealed without it.
    void Settle(CStartAnswer::Step step);

    // The answer's reader, and whether the media go nowhere (a refused
    // start): the receive thread's alone.
    std::unique_ptr<CStartAnswer> m_answer;
    bool m_bDropMedia = false;
    mutable std::mutex m_startLock;
    std::condition_variable m_startSettled;
    Start m_eStart = Start::Settled;  // guarded by m_startLock
    uint32_t m_dwStartError = 0;      // guarded by m_startLock
    uint64_t m_qwStartDeadline = 0;   // set before the entry is shared

    const uint32_t m_dwHandle;
    const uint8_t m_byKind;
    const uint8_t m_byChannel;
    const int m_sock;
    const std::shared_ptr<CPreProcChannel> m_pipe;
};
