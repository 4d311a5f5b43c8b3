#pragma once
// One request and its answer on a session's command connection, for the
// feature classes whose answers are checked for length by the caller.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "session/CNMProtocolBase.h"
#include "core/QVMX_Cmd.h"

// Sends cmd on the command connection with `size` payload bytes (none when
// size is 0) and waits up to 5000 ms. On success *answer (when given) holds
// the answer's data, up to kMsgMaxData bytes, so that a caller can tell an
// answer that is too long from one that fits. The copy of the payload is
// wiped afterwards: some blocks carry passwords. A payload over kMsgMaxData
// bytes fails with 163 and sends nothing.
bool CmdExchange(CNMProtocolBase& session, QVMX_Cmd_e cmd, uint8_t channel, const void* payload, size_t size,
                 std::vector<uint8_t>* answer);
