#pragma once
// Process-wide debug output: the stand-in for the debugger output of the
// original platform. A line goes to stderr when ORV_DEBUG is set in the
// environment and is dropped otherwise. Each module links its own copy.
#include <functional>

void OrvDebugOutput(const char* text);

// Test hook, not exported from any library: replaces the sink for this module
// (an empty function restores the default).
void OrvSetDebugSinkForTest(std::function<void(const char*)> sink);
