#pragma once
// The journal file of a stand-alone run: the devices' journal lines (and
// the control's) with the time and the device number in front, appended
// one whole line per write so that a reader (tail -f, a script) never sees
// half of one. Thread-safe.
#include <functional>
#include <mutex>
#include <string>

class CDevsimJournal {
public:
    CDevsimJournal() = default;
    ~CDevsimJournal();
    CDevsimJournal(const CDevsimJournal&) = delete;
    CDevsimJournal& operator=(const CDevsimJournal&) = delete;

    // Opens (creates, mode 600) the file for appending; false with the
    // reason.
    bool Open(const std::string& path, std::string* why);
    // "HH:MM:SS.mmm dev=N <line>"; nothing when the file is not open.
    void Write(int device, const std::string& line);
    // A journal sink for CDeviceSimulator::SetJournal.
    std::function<void(const std::string&)> Sink(int device);

private:
    std::mutex m_lock;  // guards m_fd
    int m_fd = -1;
};
