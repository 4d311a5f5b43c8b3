#pragma once
// The diagnostic lines of the RTSP client. They go to the process's
// standard output, not to the log writer: a program without a console shows
// them only when its output is redirected. Addresses in them never show
// the credentials a URL may carry.
#include <functional>
#include <string>
#include <string_view>

// Writes one formatted line (the format brings its own line end).
void RtspPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every "scheme://user:password@" in text with the user part replaced by
// "***"; the rest unchanged.
std::string MaskUrlCredentials(std::string_view text);

// Tests only: lines go to sink instead of the standard output while one is
// set (an empty function restores it).
void RtspSetPrintSinkForTest(std::function<void(const std::string&)> sink);
