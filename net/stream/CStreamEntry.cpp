#include "stream/CStreamEntry.h"

#include <chrono>

#include "CDebugLog.h"
#include "SysTime.h"

void CStreamEntry::ExpectAnswer(std::unique_ptr<CStartAnswer> answer, uint64_t deadlineTick) {
    m_answer = std::move(answer);
    m_qwStartDeadline = deadlineTick;
    std::lock_guard<std::mutex> guard(m_startLock);
    m_eStart = Start::InFlight;
}

void CStreamEntry::ExpireLocked(uint64_t now) {
    if (m_eStart != Start::InFlight || now < m_qwStartDeadline) return;
    m_eStart = Start::Unanswered;
    m_dwStartError = NET_ERR_RECV_TIMEOUT;
    g_DebugLog.Trace("[ERROR][%d]the device did not answer the stream's start within its wait\n",
                     static_cast<int>(m_dwHandle));
}

void CStreamEntry::Settle(CStartAnswer::Step step) {
    Start state = Start::Settled;
    uint32_t error = 0;
    if (step == CStartAnswer::Step::Answered && m_answer->Result() != 0) {
        state = Start::Refused;
        error = m_answer->Result();
    }
    bool settled = false;
    {
        std::lock_guard<std::mutex> guard(m_startLock);
        ExpireLocked(OrvTickMs());
        if (m_eStart == Start::InFlight) {
            if (step == CStartAnswer::Step::More) return;
            m_eStart = state;
            m_dwStartError = error;
            settled = true;
        }
        state = m_eStart;
    }
    if (settled) {
        m_startSettled.notify_all();
        if (state == Start::Refused)
            g_DebugLog.Trace("[ERROR][%d]the device refused the stream's start (%u)\n", static_cast<int>(m_dwHandle),
                             static_cast<unsigned>(error));
    } else if (step != CStartAnswer::Step::More) {
        g_DebugLog.Trace("[WARN][%d]the device answered the stream's start after its wait: the stream stays failed\n",
                         static_cast<int>(m_dwHandle));
    }
    // A device that sends the media without an answer: what was taken for
    // its answer was media.
    if (settled && step == CStartAnswer::Step::None) {
        const auto& held = m_answer->Held();
        if (!held.empty()) m_pipe->InputData(held.data(), static_cast<uint32_t>(held.size()));
    }
    m_answer.reset();
    m_bDropMedia = state != Start::Settled;
}

bool CStreamEntry::TakeBytes(const uint8_t* data, size_t len) {
    if (m_answer) {
        size_t used = 0;
        Settle(m_answer->Feed(data, len, &used));
        data += used;
        len -= used;
    }
    if (m_bDropMedia) return false;
    // A full ring drops the data (and what it held); the assembler
    // resynchronises on what follows.
    if (len > 0) m_pipe->InputData(data, static_cast<uint32_t>(len));
    return m_pipe->HasWork();
}

void CStreamEntry::Ended() {
    if (!m_answer) return;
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
    if (refused) {
        m_startSettled.notify_all();
        g_DebugLog.Trace("[ERROR][%d]the device closed the stream's connection without answering its start\n",
                         static_cast<int>(m_dwHandle));
    }
    m_answer.reset();
    m_bDropMedia = true;
}

// An unanswered start is not reported here: the device may have started
// the stream all the same, so its stop tells the device.
uint32_t CStreamEntry::WaitStartSettled() {
    std::unique_lock<std::mutex> lock(m_startLock);
    const uint64_t now = OrvTickMs();
    if (m_eStart == Start::InFlight && now < m_qwStartDeadline)
        m_startSettled.wait_for(lock, std::chrono::milliseconds(m_qwStartDeadline - now),
                                [this] { return m_eStart != Start::InFlight; });
    ExpireLocked(OrvTickMs());
    return m_eStart == Start::Refused ? m_dwStartError : 0;
}

uint32_t CStreamEntry::StartError() {
    std::lock_guard<std::mutex> guard(m_startLock);
    ExpireLocked(OrvTickMs());
    return m_eStart == Start::Refused || m_eStart == Start::Unanswered ? m_dwStartError : 0;
}
