/*
 * Wraps one CmdRequestData call for callers that want the answer bytes in a vector.
 */
#include "session/CmdExchange.h"

#include <cstring>

#include "core/NetLastError.h"
#include "ORV_Net_SDK.h"

bool CmdExchange(CNMProtocolBase& session, QVMX_Cmd_e cmd, uint8_t channel, const void* payload, size_t size,
                 std::vector<uint8_t>* answer) {
    if (size > kMsgMaxData || (size != 0 && payload == nullptr)) {
        SetLastError(NET_ERR_ILLEGAL_PARAM);
        return false;
    }
    // One buffer of kMsgMaxData bytes carries the payload out and takes the answer back. len goes
    // in as the payload size and comes back as the answer's length.
    std::vector<uint8_t> buf(kMsgMaxData);
    if (size != 0) std::memcpy(buf.data(), payload, size);
    int len = static_cast<int>(size);
    uint8_t type = 0;
    bool ok = session.CmdRequestData(CmdClass(cmd), CmdSub(cmd), channel, &type, buf.data(), &len, kRequestTimeoutMs,
                                     static_cast<int>(kMsgMaxData));
    if (ok && answer != nullptr) answer->assign(buf.begin(), buf.begin() + len);
    explicit_bzero(buf.data(), buf.size());
    return ok;
}
