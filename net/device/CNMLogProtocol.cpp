/*
 * Searches the device's log, deletes chosen entries and clears it. SearchLog sends the search
 * condition on a connection of its own from ConnectSend. It then reads packets until one is marked
 * last or carries no data, feeds each packet's data to ParseLogList, and closes that connection on
 * every way out. DeleteLog and ClearLog are single request-and-answer exchanges through the base
 * class.
 */
#include "device/CNMLogProtocol.h"

#include <cstring>
#include <new>

#include "CDebugLog.h"
#include "core/NetLastError.h"
#include "core/QVMX_Cmd.h"

std::unique_ptr<std::vector<QVMX_Log_t>> CNMLogProtocol::SearchLog(const ORV_Net_LogSearchCond_t* cond) {
    if (cond == nullptr) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return nullptr;
    }
    uint8_t request[sizeof(ORV_Net_LogSearchCond_t)];
    std::memcpy(request, cond, sizeof(request));
    int s = ConnectSend(CmdClass(QVMX_CMD_LOG_SEARCH), CmdSub(QVMX_CMD_LOG_SEARCH), 0, 0, request,
                        static_cast<int>(sizeof(request)));
    if (s < 0) {
        g_DebugLog.Trace("[ERROR]SearchLog false\n");
        return nullptr;
    }
    // A failed nothrow allocation is reported as no memory only once a packet with data arrives;
    // an answer without data returns this null pointer as the result.
    std::unique_ptr<std::vector<QVMX_Log_t>> result(new (std::nothrow) std::vector<QVMX_Log_t>());
    std::vector<uint8_t> packet(kMsgMaxData);
    // answered turns true after the first pass, so it marks every read after the first one.
    for (bool answered = false;; answered = true) {
        int len = static_cast<int>(packet.size());
        uint8_t last = 0;
        bool arrived = false;
        uint32_t refused = 0;
        const bool got = RecvPacket(s, packet.data(), &len, &last, &arrived, &refused);
        // Only the first packet that arrives goes through AcceptFirstPacket, with the device's
        // refusal code and the data length (0 when the read failed); a refusal ends the search
        // with null.
        if (arrived && !answered && !AcceptFirstPacket(refused, got ? static_cast<size_t>(len) : 0)) {
            CloseSocket(&s);
            return nullptr;
        }
        if (!got) {
            // A packet without data ends the list; no packet at all before
            // the first is no answer, and the read has said why (173, 170).
            if (arrived || answered) break;
            // Only a timeout on the very first read is recorded as an unanswered request; other
            // read failures are not.
            if (GetLastError() == static_cast<uint32_t>(NET_ERR_RECV_TIMEOUT)) NoteUnanswered();
            g_DebugLog.Trace("[ERROR]SearchLog false\n");
            CloseSocket(&s);
            return nullptr;
        }
        if (len > 0) {
            if (!result) {
                SetLastError(NET_ERR_NO_MEMORY);
                CloseSocket(&s);
                return nullptr;
            }
            try {
                // ParseLogList can throw bad_alloc while appending entries; the whole result, with
                // the entries already parsed, is then dropped.
                ParseLogList(result.get(), packet.data(), len);
            } catch (const std::bad_alloc&) {
                SetLastError(NET_ERR_NO_MEMORY);
                CloseSocket(&s);
                return nullptr;
            }
        }
        // Packets marked last = 0, 0, 1 take three reads; a packet of length 0 ends the list even
        // when it is not marked last.
        if (last != 0 || len == 0) break;
    }
    CloseSocket(&s);
    return result;
}

bool CNMLogProtocol::DeleteLog(uint32_t count, const QVMX_Time_t* times) {
    // count is bounded so that count * sizeof(QVMX_Time_t) never exceeds kMsgMaxData, one
    // message's data.
    if (count == 0 || times == nullptr || count > kMaxDeleteCount) return IllegalParam();
    std::vector<uint8_t> data(count * sizeof(QVMX_Time_t));
    std::memcpy(data.data(), times, data.size());
    int len = static_cast<int>(data.size());
    uint8_t type = 0;
    return CmdRequestData(CmdClass(QVMX_CMD_LOG_DELETE), CmdSub(QVMX_CMD_LOG_DELETE), 0, &type, data.data(), &len,
                          kRequestTimeoutMs, static_cast<int>(data.size()));
}

bool CNMLogProtocol::ClearLog() {
    return CmdRequest(CmdClass(QVMX_CMD_LOG_CLEAR), CmdSub(QVMX_CMD_LOG_CLEAR), 0, kRequestTimeoutMs);
}
