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
//
// Ending such a start is the library's, not its caller's: a stop while it
// is in flight abandons the entry (it passes nothing on from then on) and
// returns, and the receiver's start watch ends the start once its answer
// has come or its wait is over (TakeStartEnd), telling the device to stop a
// stream it may have begun. An unanswered start that its caller still
// holds is ended the same way, its handle left to the caller's stop.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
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

    // What a start's login is told, as a request on a connection of its
    // own tells it: false once the start's wait went by unanswered (a
    // miss), true when its answer came, in time or late, or media in its
    // place (a sign of life).
    using StartNoteFn = std::function<void(bool heard)>;

    // Before the entry is shared: the start did not wait for its answer,
    // which the receive thread is to read with `answer`; deadlineTick
    // (OrvTickMs) is when the start's own wait would have ended; note
    // (may be empty) is told what became of it.
    void ExpectAnswer(std::unique_ptr<CStartAnswer> answer, uint64_t deadlineTick, StartNoteFn note);
    // Receive thread: bytes that arrived. The answer's bytes are taken, the
    // media go to the pipeline (none after a refusal, an unanswered start
    // or an abandoned one). True when the pipeline has a whole frame to
    // take now; *settled when the start has just left its flight.
    bool TakeBytes(const uint8_t* data, size_t len, bool* settled);
    // Receive thread: the connection ended; a start still waiting for its
    // answer failed (170). True when the start has just left its flight.
    bool Ended();
    // Receive thread: nothing it reads goes to the pipeline.
    bool DropsMedia() const { return m_bDropMedia; }
    // Why the start failed: the device's result (170 for a connection that
    // ended unanswered), 173 once its wait is over unanswered; 0 while it
    // is in flight and once the device accepted it.
    uint32_t StartError();
    // The caller's stop of a start that is still the library's to end (in
    // flight, or unanswered and not yet ended): from now on the entry
    // passes nothing on and the start watch ends it. False when there is
    // nothing of the start left to end: the stream is the stop's.
    bool Abandon();

    // What ending a start takes (TakeStartEnd).
    enum class StartEnd {
        None,          // nothing (yet)
        Close,         // its connection closes: the device refused the start
        StopOnDevice,  // the device is told to stop the stream, then its connection closes
    };
    // The start watch: what is left to do to end the start, given once.
    // *deadline: when its wait is over, while it is in flight (else left).
    StartEnd TakeStartEnd(uint64_t now, uint64_t* deadline);

private:
    enum class Start { Settled, InFlight, Refused, Unanswered };
    // Under m_startLock: a start still in flight at its deadline is
    // unanswered from then on.
    void ExpireLocked(uint64_t now);
    // Receive thread: where the answer's reader has got to (a step other
    // than More lets go of it, as does a start whose fate was sealed
    // without it). True when the start has just left its flight.
    bool Settle(CStartAnswer::Step step);

    // The answer's reader, and whether the media go nowhere (a refused,
    // unanswered or abandoned start): the receive thread's alone.
    std::unique_ptr<CStartAnswer> m_answer;
    bool m_bDropMedia = false;
    std::mutex m_startLock;
    Start m_eStart = Start::Settled;  // guarded by m_startLock
    uint32_t m_dwStartError = 0;      // guarded by m_startLock
    bool m_bAbandoned = false;        // guarded by m_startLock
    bool m_bEndTaken = false;         // guarded by m_startLock: the start watch has ended it
    uint64_t m_qwStartDeadline = 0;   // set before the entry is shared
    StartNoteFn m_note;               // set before the entry is shared

    const uint32_t m_dwHandle;
    const uint8_t m_byKind;
    const uint8_t m_byChannel;
    const int m_sock;
    const std::shared_ptr<CPreProcChannel> m_pipe;
};
