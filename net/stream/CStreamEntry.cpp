#include "stream/CStreamEntry.h"

#include "CDebugLog.h"
#include "SysTime.h"

void CStreamEntry::ExpectAnswer(std::unique_ptr<CStartAnswer> answer, uint64_t deadlineTick, StartNoteFn note) {
    m_answer = std::move(answer);
    m_qwStartDeadline = deadlineTick;
    m_note = std::move(note);
    std::lock_guard<std::mutex> guard(m_startLock);
    m_eStart = Start::InFlight;
}

void CStreamEntry::ExpireLocked(uint64_t now) {
    if (m_eStart != Start::InFlight || now < m_qwStartDeadline) return;
    m_eStart = Start::Unanswered;
    m_dwStartError = NET_ERR_RECV_TIMEOUT;
    // Whichever thread sees the wait over first; before a late answer's
    // sign of life (Settle), so that the two are noted in their order.
    if (m_note) m_note(false);
    g_DebugLog.Trace("[ERROR][%d]the device did not answer the stream's start within its wait\n",
                     static_cast<int>(m_dwHandle));
}

bool CStreamEntry::Settle(CStartAnswer::Step step) {
    Start state = Start::Settled;
    uint32_t error = 0;
    if (step == CStartAnswer::Step::Answered && m_answer->Result() != 0) {
        state = Start::Refused;
        error = m_answer->Result();
    }
    bool settled = false;
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> guard(m_startLock);
        ExpireLocked(OrvTickMs());
        if (m_eStart == Start::InFlight) {
            if (step == CStartAnswer::Step::More) return false;
            m_eStart = state;
            m_dwStartError = error;
            settled = true;
        }
        state = m_eStart;
        abandoned = m_bAbandoned;
    }
    if (settled && state == Start::Refused)
        g_DebugLog.Trace("[ERROR][%d]the device refused the stream's start (%u)\n", static_cast<int>(m_dwHandle),
                         static_cast<unsigned>(error));
    if (!settled && step != CStartAnswer::Step::More)
        g_DebugLog.Trace("[WARN][%d]the device answered the stream's start after its wait: the stream stays failed\n",
                         static_cast<int>(m_dwHandle));
    if (step != CStartAnswer::Step::More && m_note) m_note(true);
    m_bDropMedia = state != Start::Settled || abandoned;
    // A device that sends the media without an answer: what was taken for
    // its answer was media.
    if (settled && step == CStartAnswer::Step::None && !m_bDropMedia) {
        const auto& held = m_answer->Held();
        if (!held.empty()) m_pipe->InputData(held.data(), static_cast<uint32_t>(held.size()));
    }
    m_answer.reset();
    return settled;
}

bool CStreamEntry::TakeBytes(const uint8_t* data, size_t len, bool* settled) {
    *settled = false;
    if (m_answer) {
        size_t used = 0;
        *settled = Settle(m_answer->Feed(data, len, &used));
        if (m_answer) return false;  // every byte was the answer's
        data += used;
        len -= used;
    }
    if (m_bDropMedia) return false;
    // A full ring drops the data (and what it held); the assembler
    // resynchronises on what follows.
    if (len > 0) m_pipe->InputData(data, static_cast<uint32_t>(len));
    return m_pipe->HasWork();
}

bool CStreamEntry::Ended() {
    if (!m_answer) return false;
    bool refused = false;
    {
        std::lock_guard<std::mutex> guard(m_startLock);
        ExpireLocked(OrvTickMs());
        if (m_eStart == Start::InFlight) {
            m_eStart = Start::Refused;
            m_dwStartError = NET_ERR_SOCKET_EXCEPTION;
            refused = true;
        }
    }
    if (refused)
        g_DebugLog.Trace("[ERROR][%d]the device closed the stream's connection without answering its start\n",
                         static_cast<int>(m_dwHandle));
    m_answer.reset();
    m_bDropMedia = true;
    return refused;
}

uint32_t CStreamEntry::StartError() {
    std::lock_guard<std::mutex> guard(m_startLock);
    ExpireLocked(OrvTickMs());
    return m_eStart == Start::Refused || m_eStart == Start::Unanswered ? m_dwStartError : 0;
}

bool CStreamEntry::Abandon() {
    std::lock_guard<std::mutex> guard(m_startLock);
    ExpireLocked(OrvTickMs());
    const bool libraryEnds = m_eStart == Start::InFlight || (m_eStart == Start::Unanswered && !m_bEndTaken);
    if (libraryEnds) m_bAbandoned = true;
    return libraryEnds;
}

CStreamEntry::StartEnd CStreamEntry::TakeStartEnd(uint64_t now, uint64_t* deadline) {
    std::lock_guard<std::mutex> guard(m_startLock);
    ExpireLocked(now);
    if (m_eStart == Start::InFlight) {
        *deadline = m_qwStartDeadline;
        return StartEnd::None;
    }
    // A start its caller still holds is the library's to end only when it
    // went unanswered; an accepted or refused one is its caller's.
    const bool libraryEnds = m_bAbandoned || m_eStart == Start::Unanswered;
    if (m_bEndTaken || !libraryEnds) return StartEnd::None;
    m_bEndTaken = true;
    return m_eStart == Start::Refused ? StartEnd::Close : StartEnd::StopOnDevice;
}
