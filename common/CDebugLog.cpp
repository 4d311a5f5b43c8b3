#include "CDebugLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "CFdWriter.h"
#include "CNeverDestroyed.h"
#include "DebugSink.h"

namespace {
// Made before any static constructor runs, where the compiler can make it
// as a constant; clang with libstdc++ 12 cannot evaluate std::string's
// constructor so (it sets a union member), and makes it as any global.
#if defined(__clang__)
CNeverDestroyed<CDebugLog> g_log;
#else
constinit CNeverDestroyed<CDebugLog> g_log;
#endif
}  // namespace

constinit CDebugLog& g_DebugLog = g_log.Get();

void CDebugLog::EndAtExit() {
    std::lock_guard<std::recursive_mutex> guard(g_DebugLog.m_lock);
    g_DebugLog.m_bEnded = true;
    g_DebugLog.m_bFileOut = false;
    g_DebugLog.CloseFileLocked();
}

CDebugLog::~CDebugLog() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CloseFileLocked();
}

void CDebugLog::Trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Write(format, args);
    va_end(args);
}

void CDebugLog::TraceLevel(int level, const char* format, ...) {
    if (level > m_iLevel) return;
    va_list args;
    va_start(args, format);
    Write(format, args);
    va_end(args);
}

void CDebugLog::Write(const char* format, va_list args) {
    if (format == nullptr) return;
    char line[kLineSize];
    std::memset(line, 0, sizeof(line));

    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_bDebugOut) {
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(line, sizeof(line), format, copy);
        va_end(copy);
        OrvDebugOutput(line);
    }
    if (!m_bFileOut || !m_file.Valid()) return;

    time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[80];
    std::snprintf(stamp, sizeof(stamp), "[%04d-%02d-%02d %02d:%02d:%02d]", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::memcpy(line, stamp, kStampLen);
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(line + kStampLen, sizeof(line) - kStampLen, format, copy);
    va_end(copy);
    // A line at a time through the descriptor: nothing is held back for
    // the program's end to write out (a second time, beside a thread that
    // a stalled disk holds in its write).
    CFdWriter::WriteAll(m_file.Get(), line, std::strlen(line));
}

void CDebugLog::SetMode(uint32_t bits) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_dwMode = bits;
    m_bDebugOut = (bits & LOGMODE_DEBUGGER) != 0;
    if ((bits & LOGMODE_FILE) == 0) {
        CloseFileLocked();
        m_bFileOut = false;
        return;
    }
    if (!m_bFileOut) OpenFileLocked();
}

void CDebugLog::SetFileName(const char* path) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_strFileName = path != nullptr ? path : "";
    if (m_bFileOut) OpenFileLocked();
}

void CDebugLog::OpenFile() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    OpenFileLocked();
}

void CDebugLog::CloseFile() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CloseFileLocked();
}

void CDebugLog::OpenFileLocked() {
    if (m_bEnded) return;
    if (m_strFileName.empty()) {
        m_bDebugOut = true;
        m_bFileOut = false;
        TraceLevel(0, "Error opening log file\n");
        return;
    }
    m_bFileOut = true;
    CloseFileLocked();
    // The log holds user names and device addresses: readable by its owner
    // only, also when an older file of that name was not.
    int fd = open(m_strFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0 && fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        close(fd);
        fd = -1;
    }
    m_file.Reset(fd);
    if (m_file.Valid() && this == &g_DebugLog && !m_bExitHooked) m_bExitHooked = std::atexit(&EndAtExit) == 0;
    if (!m_file.Valid()) {
        m_bDebugOut = true;
        m_bFileOut = false;
        TraceLevel(0, "Error opening log file %s\n", m_strFileName.c_str());
        return;
    }
}

void CDebugLog::CloseFileLocked() {
    m_file.Reset();
}
