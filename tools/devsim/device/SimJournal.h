#pragma once
// The device's journal: one line of text for a message it received, for
// people and scripts watching a run (CDeviceSimulator::SetJournal).
#include <cstdint>
#include <optional>
#include <string>

#include "CDeviceSimulator.h"

namespace devsim {

// A short name of a request ("login", "general-get", "live-start"), or
// "unknown".
std::string SimCommandName(uint16_t cmd);

// "conn=3 role=command cmd=0x0101 login ch=0 user=admin len=0 result=0";
// stream starts and stream commands add "data=<hex>" before the result, a
// message without an answer says "result=none". Never the password, nor the
// data of any other message.
std::string SimJournalLine(uint32_t connId, ConnRole role, const SimMessage& msg, std::optional<uint32_t> result);

// Bytes outside printable ASCII, spaces and backslashes as \xNN, so that a
// name from the network can neither split a line nor reach a terminal as a
// control sequence.
std::string SimEscapeText(const std::string& bytes);

}  // namespace devsim
