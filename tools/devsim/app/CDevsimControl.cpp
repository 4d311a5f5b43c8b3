/*
 * Reads commands from a FIFO and applies them to the fleet's devices. Start opens or makes the
 * FIFO and an eventfd, then runs Run on its own thread. Run polls both descriptors, collects bytes
 * into lines and hands each one to OnLine. OnLine calls Parse to turn the line into a Command,
 * then Apply to call the device, and reports the outcome to the console and the journal. Stop
 * signals the eventfd, joins the thread, closes both descriptors and removes a FIFO that Start
 * made. The thread shares only the descriptors set before it starts.
 */
#include "CDevsimControl.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "CDevsimFleet.h"
#include "CDevsimJournal.h"
#include "SimJournal.h"

namespace {

struct EventName {
    const char* pszName;
    uint8_t byCode;
};
// EventCode looks a word up here before trying it as a number, so "motion" and "84" give the same
// command.
constexpr EventName kEventNames[] = {{"congestion", 10}, {"disk-error", 80}, {"disk-full", 81}, {"gpio", 83},
                                     {"motion", 84},     {"cover", 85},      {"video-loss", 86}, {"ip-conflict", 88}};

// The carriage return counts as a blank, so lines written with CRLF parse like plain ones.
constexpr const char* kBlanks = " \t\r";

// The next blank-separated word from pos on; empty at the end.
std::string Word(const std::string& line, size_t* pos) {
    // pos moves past the word, or to the end of the line when no word is left. Calls after the
    // last word therefore keep returning empty.
    size_t from = line.find_first_not_of(kBlanks, *pos);
    if (from == std::string::npos) {
        *pos = line.size();
        return {};
    }
    size_t to = line.find_first_of(kBlanks, from);
    if (to == std::string::npos) to = line.size();
    *pos = to;
    return line.substr(from, to - from);
}

// Everything after pos, without the blanks around it.
std::string Rest(const std::string& line, size_t pos) {
    size_t from = line.find_first_not_of(kBlanks, pos);
    if (from == std::string::npos) return {};
    // Cannot come back npos, because a non-blank was already found at from.
    size_t to = line.find_last_not_of(kBlanks);
    return line.substr(from, to - from + 1);
}

// Accepts digits only, so signs, blanks and hex are refused. At most nine digits keeps strtol
// within long, so the range test sees the true value.
bool Number(const std::string& word, long low, long high, long* out) {
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos || word.size() > 9) return false;
    *out = std::strtol(word.c_str(), nullptr, 10);
    return *out >= low && *out <= high;
}

bool OnOff(const std::string& word, bool* on) {
    if (word != "on" && word != "off") return false;
    *on = word == "on";
    return true;
}

bool Byte(const std::string& word, uint8_t* out) {
    long n = 0;
    if (!Number(word, 0, 255, &n)) return false;
    *out = static_cast<uint8_t>(n);
    return true;
}

bool EventCode(const std::string& word, uint8_t* code) {
    for (const auto& e : kEventNames) {
        if (word == e.pszName) {
            *code = e.byCode;
            return true;
        }
    }
    // A number must be 1-255; code 0 is refused even though Byte accepts it.
    return Byte(word, code) && *code != 0;
}

CDevsimControl::Parsed Refuse(std::string* error, const std::string& why) {
    *error = why;
    return CDevsimControl::Parsed::Error;
}

}  // namespace

// The buffer holds twice the input plus four bytes, because each UTF-8 character takes at least
// one byte and its GBK form at most two. Invalid or unmappable input makes iconv fail or stop
// early, and a nonzero inLeft catches the early stop. *gbk is written only on success.
bool CDevsimControl::Utf8ToGbk(const std::string& utf8, std::string* gbk) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* to = out.data();
    size_t outLeft = out.size();
    bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok) return false;
    out.resize(out.size() - outLeft);
    *gbk = out;
    return true;
}

// Trace of "2 event motion 0 on": 2 sets iDevice 2, event selects Action::Event, motion gives code
// 84, 0 gives channel 0, on gives value 1, and nothing is left over.
CDevsimControl::Parsed CDevsimControl::Parse(const std::string& line, Command* command, std::string* error) {
    size_t pos = 0;
    std::string word = Word(line, &pos);
    if (word.empty() || word[0] == '#') return Parsed::Nothing;
    Command c;
    long n = 0;
    // An all-digit first word is the device number. Parse checks only 1-999 ("0 arm on" is
    // refused); Apply checks it against the fleet.
    if (word.find_first_not_of("0123456789") == std::string::npos) {
        if (!Number(word, 1, 999, &n)) return Refuse(error, "bad device number " + word);
        c.iDevice = static_cast<int>(n);
        word = Word(line, &pos);
    }
    if (word == "arm" || word == "alarm") {
        c.eAction = word == "arm" ? Action::Arm : Action::Alarm;
        if (!OnOff(Word(line, &pos), &c.bOn)) return Refuse(error, word + " takes on or off");
    } else if (word == "event") {
        c.eAction = Action::Event;
        std::string code = Word(line, &pos);
        if (!EventCode(code, &c.byCode)) return Refuse(error, "bad event code " + code);
        std::string channel = Word(line, &pos);
        if (!Byte(channel, &c.byChannel)) return Refuse(error, "event needs a channel 0-255");
        // An absent value leaves c.value empty; on and off become 1 and 0.
        std::string value = Word(line, &pos);
        bool on = false;
        uint8_t byte = 0;
        if (OnOff(value, &on)) {
            c.value = on ? 1 : 0;
        } else if (Byte(value, &byte)) {
            c.value = byte;
        } else if (!value.empty()) {
            return Refuse(error, "bad event value " + value);
        }
    } else if (word == "rename" || word == "rename-channel") {
        c.eAction = word == "rename" ? Action::Rename : Action::RenameChannel;
        if (c.eAction == Action::RenameChannel && !Byte(Word(line, &pos), &c.byChannel))
            return Refuse(error, "rename-channel needs a channel 0-255");
        // The name is the rest of the line, blanks inside included.
        std::string name = Rest(line, pos);
        if (name.empty()) return Refuse(error, word + " needs a name");
        // Names are converted to GBK, but a kick's user name is kept as written.
        if (!Utf8ToGbk(name, &c.strText)) return Refuse(error, "the name has characters GBK does not have");
        // Moves pos to the end so the closing check for extra words passes.
        pos = line.size();
    } else if (word == "kick") {
        c.eAction = Action::Kick;
        c.strText = Rest(line, pos);
        if (c.strText.empty()) return Refuse(error, "kick needs a user");
        pos = line.size();
    } else {
        return Refuse(error, "unknown command " + word);
    }
    // Any word left over refuses the line, e.g. "arm on now".
    if (!Rest(line, pos).empty()) return Refuse(error, "too many words");
    *command = c;
    return Parsed::Command;
}

// Event is handled after the switch so its optional value can be appended. Names pass through
// devsim::SimEscapeText before they are reported.
std::string CDevsimControl::Describe(const Command& c) {
    switch (c.eAction) {
        case Action::Arm: return std::string("arm ") + (c.bOn ? "on" : "off");
        case Action::Alarm: return std::string("alarm ") + (c.bOn ? "on" : "off");
        case Action::Rename: return "rename " + devsim::SimEscapeText(c.strText);
        case Action::RenameChannel:
            return "rename-channel " + std::to_string(c.byChannel) + " " + devsim::SimEscapeText(c.strText);
        case Action::Kick: return "kick " + devsim::SimEscapeText(c.strText);
        case Action::Event: break;
    }
    std::string text = "event " + std::to_string(c.byCode) + " channel " + std::to_string(c.byChannel);
    if (c.value) text += " value " + std::to_string(*c.value);
    return text;
}

CDevsimControl::CDevsimControl(CDevsimFleet& fleet, CDevsimJournal& journal) : m_fleet(fleet), m_journal(journal) {}

CDevsimControl::~CDevsimControl() { Stop(); }

// Device numbers count from 1 and must not exceed the fleet size. A failed check or a device
// refusal returns false, with the reason in *report.
bool CDevsimControl::Apply(const Command& c, std::string* report) {
    if (c.iDevice < 1 || static_cast<size_t>(c.iDevice) > m_fleet.Size()) {
        *report = "no device " + std::to_string(c.iDevice);
        return false;
    }
    devsim::CDeviceSimulator& device = m_fleet.Device(static_cast<size_t>(c.iDevice - 1));
    // sent receives the number of connections the event went to; a negative result is reported as
    // a refusal by the device.
    int sent = -1;
    switch (c.eAction) {
        case Action::Arm: sent = device.ArmOnDevice(c.bOn); break;
        case Action::Alarm: sent = device.ManualAlarmOnDevice(c.bOn); break;
        case Action::Rename: sent = device.RenameOnDevice(c.strText); break;
        case Action::RenameChannel: sent = device.RenameChannelOnDevice(c.byChannel, c.strText); break;
        case Action::Kick: sent = device.KickOnDevice(c.strText); break;
        case Action::Event:
            sent = device.PushEvent(c.byCode, c.byChannel,
                                    c.value ? std::vector<uint8_t>{*c.value} : std::vector<uint8_t>{});
            break;
    }
    *report = m_fleet.IdentityAt(static_cast<size_t>(c.iDevice - 1)).strName + ": " + Describe(c);
    if (sent < 0) {
        *report += ": refused by the device";
        return false;
    }
    *report += ": event to " + std::to_string(sent) + " connection(s)";
    return true;
}

bool CDevsimControl::Start(const std::string& path, std::string* why) {
    struct stat st {};
    // lstat does not follow a symlink, so a link to a FIFO is refused as not a FIFO.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISFIFO(st.st_mode)) {
            *why = path + " exists and is not a FIFO";
            return false;
        }
        // Whoever may write to it controls the devices.
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            *why = "others may write to the FIFO " + path + " (chmod go-w)";
            return false;
        }
    } else if (errno != ENOENT || mkfifo(path.c_str(), 0600) != 0) {
        *why = "cannot make the FIFO " + path + ": " + std::strerror(errno);
        return false;
    } else {
        // Marks the FIFO as made here, because Stop removes only such FIFOs.
        m_bMadeFifo = true;
    }
    m_strPath = path;
    // Non-blocking, so a read with no data returns at once instead of holding the thread.
    m_fifoFd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fifoFd < 0 || m_wakeFd < 0) {
        *why = "cannot open the FIFO " + path + ": " + std::strerror(errno);
        // Stop closes whichever descriptor did open and removes a FIFO made above.
        Stop();
        return false;
    }
    try {
        // Both descriptors are open before the thread starts, since Run uses them from its first
        // poll.
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        *why = "cannot start the control thread";
        Stop();
        return false;
    }
    return true;
}

// May be called again, as the destructor does after an explicit Stop: each descriptor is reset to
// -1 and m_bMadeFifo is cleared.
void CDevsimControl::Stop() {
    if (m_thread.joinable()) {
        uint64_t one = 1;
        // Writing to the eventfd makes it readable, which ends Run's poll. EINTR is retried so the
        // join below is not left waiting.
        while (write(m_wakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    for (int* fd : {&m_fifoFd, &m_wakeFd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (m_bMadeFifo) unlink(m_strPath.c_str());
    m_bMadeFifo = false;
}

void CDevsimControl::Run() {
    std::string pending;
    bool skipping = false;  // inside a line longer than kMaxLine
    pollfd fds[2] = {{m_fifoFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake descriptor is checked first, so once Stop has begun, lines still waiting in the
        // FIFO are not read.
        if (fds[1].revents != 0) return;
        char buf[512];
        ssize_t n = read(m_fifoFd, buf, sizeof(buf));
        // With O_NONBLOCK, a read with nothing to read fails with EAGAIN. Such results and errors
        // go back to poll.
        if (n <= 0) continue;
        // A line may span reads: bytes after the last newline stay in pending for the next read.
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\n') {
                if (!skipping) pending.push_back(buf[i]);
                // Trace: at the 1025th byte without a newline, pending exceeds kMaxLine (1024). It
                // is dropped with one message, and every byte up to the next newline is skipped. A
                // line of exactly 1024 bytes is still handled.
                if (pending.size() > kMaxLine) {
                    std::fprintf(stderr, "orv_devsim control: line longer than %zu bytes ignored\n", kMaxLine);
                    pending.clear();
                    skipping = true;
                }
                continue;
            }
            if (!skipping) OnLine(pending);
            pending.clear();
            skipping = false;
        }
    }
}

void CDevsimControl::OnLine(const std::string& line) {
    Command command;
    std::string text;
    switch (Parse(line, &command, &text)) {
        case Parsed::Nothing: return;
        case Parsed::Error:
            std::fprintf(stderr, "orv_devsim control: %s: %s\n", text.c_str(), line.c_str());
            return;
        case Parsed::Command: break;
    }
    bool done = Apply(command, &text);
    std::fprintf(done ? stdout : stderr, "orv_devsim control: %s\n", text.c_str());
    // stdout is flushed so a reader on a pipe sees each report at once.
    std::fflush(stdout);
    // Both applied and refused commands are journaled; lines that Parse rejected are not.
    m_journal.Write(command.iDevice, "control " + Describe(command) + (done ? "" : " refused"));
}
