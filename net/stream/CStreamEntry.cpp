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

void CStreamEntry::Settle(Start state, uint32_t error) {
    {
        std::lock_guard<std::mutex> guard(m_startLock);
        m_eStart = state;
        m_dwStartError = error;
    }
    m_startSettled.notify_all();
    m_answer.reset();
    m_bDropMedia = state == Start::Refused;
}

bool CStreamEntry::TakeBytes(const uint8_t* data, size_t len) {
    if (m_answer) {
        size_t used = 0;
        switch (m_answer->Feed(data, len, &used)) {
            case CStartAnswer::Step::More: return false;
            case CStartAnswer::Step::Answered: {
                const uint32_t result = m_answer->Result();
                if (result != 0)
                    g_DebugLog.Trace("[ERROR][%d]the device refused the stream's start (%u)\n",
                                     static_cast<int>(m_dwHandle), static_cast<unsigned>(result));
                Settle(result == 0 ? Start::Settled : Start::Refused, result);
                break;
            }
            case CStartAnswer::Step::None: {
                // A device that sends the media without an answer.
                const auto& held = m_answer->Held();
                if (!held.empty()) m_pipe->InputData(held.data(), static_cast<uint32_t>(held.size()));
                Settle(Start::Settled, 0);
                break;
            }
        }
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
    g_DebugLog.Trace("[ERROR][%d]the device closed the stream's connection without answering its start\n",
                     static_cast<int>(m_dwHandle));
    Settle(Start::Refused, NET_ERR_SOCKET_EXCEPTION);
}

uint32_t CStreamEntry::WaitStartSettled() {
    std::unique_lock<std::mutex> lock(m_startLock);
    const uint64_t now = OrvTickMs();
    if (m_eStart == Start::InFlight && now < m_qwStartDeadline)
        m_startSettled.wait_for(lock, std::chrono::milliseconds(m_qwStartDeadline - now),
                                [this] { return m_eStart != Start::InFlight; });
    return m_eStart == Start::Refused ? m_dwStartError : 0;
}

uint32_t CStreamEntry::StartError() const {
    std::lock_guard<std::mutex> guard(m_startLock);
    return m_eStart == Start::Refused ? m_dwStartError : 0;
}
