#pragma once
// The log writer. Every module holds one process-wide instance, g_DebugLog,
// which is never destroyed: a library's threads may still log while the
// program ends. Once exit() has begun, its file is closed and lines go to
// the debugger output alone.
// Callers pass complete printf formats that start with a tag ("[TIP]",
// "[WARN]", "[ERROR]", "[TEST]", "[ALARM]") and end with "\n"; the writer
// only adds a time stamp in front of lines that go to the file.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "CUniqueFd.h"

enum DebugLog_Mode_e : uint32_t {
    LOGMODE_DEBUGGER = 1,
    LOGMODE_FILE = 2,
};

class CDebugLog {
public:
    static constexpr size_t kLineSize = 1024;
    static constexpr size_t kStampLen = 21;

    constexpr CDebugLog() = default;
    virtual ~CDebugLog();
    CDebugLog(const CDebugLog&) = delete;
    CDebugLog& operator=(const CDebugLog&) = delete;

    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void TraceLevel(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    void SetMode(uint32_t bits);
    void SetFileName(const char* path);
    void OpenFile();
    void CloseFile();

    uint32_t GetMode() const { return m_dwMode; }
    int GetLevel() const { return m_iLevel; }
    bool IsFileOutput() const { return m_bFileOut; }
    bool IsDebuggerOutput() const { return m_bDebugOut; }

private:
    // At exit (the first file opened registers it): g_DebugLog's file
    // closes, and no file opens again.
    static void EndAtExit();
    void Write(const char* format, va_list args);
    void OpenFileLocked();
    void CloseFileLocked();

    // Settings and the file are guarded by m_lock: switching modes or names on
    // one thread while another writes must never touch a closed stream.
    std::recursive_mutex m_lock;
    bool m_bFileOut = false;
    bool m_bDebugOut = true;
    uint32_t m_dwMode = 0;
    int m_iLevel = 10;
    CUniqueFd m_file;              // closed by CloseFile and the destructor
    std::string m_strFileName;     // empty means no name stored
    bool m_bExitHooked = false;    // EndAtExit registered
    bool m_bEnded = false;         // the program has begun to end
};

extern CDebugLog& g_DebugLog;
