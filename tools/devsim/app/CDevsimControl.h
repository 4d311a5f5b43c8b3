#pragma once
// The control FIFO of a stand-alone run: a person or a script writes one
// command a line (arm, alarm, event, rename, rename-channel, kick, after an
// optional device number), and the device makes the change as its own
// front panel or detectors would, pushing the event it announces. Reports
// go to standard output and the journal, refused lines to standard error.
//
// Life cycle: Start opens (or makes) the FIFO and starts the reading
// thread; Stop (or the destructor) wakes and joins it, closes the FIFO and
// removes it when Start made it.
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

class CDevsimFleet;
class CDevsimJournal;

class CDevsimControl {
public:
    enum class Action { Event, Arm, Alarm, Rename, RenameChannel, Kick };
    struct Command {
        int iDevice = 1;                // from 1
        Action eAction = Action::Event;
        uint8_t byCode = 0;             // event
        uint8_t byChannel = 0;          // event, rename-channel
        std::optional<uint8_t> value;   // event: its value byte
        bool bOn = false;               // arm, alarm
        std::string strText;            // rename, rename-channel: GBK; kick: the user
    };
    enum class Parsed { Command, Nothing, Error };
    static constexpr size_t kMaxLine = 1024;

    // One line (without its newline): a command, nothing (blank or '#'
    // comment) or an error with its reason. Names are UTF-8 on the line and
    // GBK in the command.
    static Parsed Parse(const std::string& line, Command* command, std::string* error);
    // What a command does, for reports ("arm on", "event 84 channel 0 value 1").
    static std::string Describe(const Command& command);
    static bool Utf8ToGbk(const std::string& utf8, std::string* gbk);

    CDevsimControl(CDevsimFleet& fleet, CDevsimJournal& journal);
    ~CDevsimControl();
    CDevsimControl(const CDevsimControl&) = delete;
    CDevsimControl& operator=(const CDevsimControl&) = delete;

    // False with the reason: a path that is not a FIFO, a FIFO others may
    // write to, one that cannot be made or opened.
    bool Start(const std::string& path, std::string* why);
    void Stop();
    // Makes the change on its device; the report, or why it was refused.
    bool Apply(const Command& command, std::string* report);

private:
    void Run();
    void OnLine(const std::string& line);

    CDevsimFleet& m_fleet;
    CDevsimJournal& m_journal;
    std::string m_strPath;
    bool m_bMadeFifo = false;
    int m_fifoFd = -1;  // read end, opened read-write so that writers come and go without an end of file
    int m_wakeFd = -1;  // readable once Stop began
    std::thread m_thread;
};
