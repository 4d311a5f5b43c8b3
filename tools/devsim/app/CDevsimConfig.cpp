/*
 * Turns the command line and the two files it names into the stand-alone simulator's settings.
 * ParseArgs runs first and fills the options and the file paths. LoadKey and LoadAccounts then
 * read those paths into the key and the account list, so they rely on ParseArgs having succeeded.
 * Each failing step returns false and leaves its reason in m_strError; only command-line mistakes
 * get the usage text appended. A key file that others may read adds a warning without failing.
 * ParseKey and ParseAccounts are static and work on text alone, so they can run without files.
 */
#include "CDevsimConfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Only a missing or unopenable file or a badbit decides failure. An empty file gives true and
// empty text.
bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    text->assign(std::istreambuf_iterator<char>(file), {});
    return !file.bad();
}

// Cuts at no more than three colons, so at most four fields come back. "admin:admin123:0:the
// installer: x" gives admin, admin123, 0 and "the installer: x". "guard:watch" gives only two
// fields, which ParseAccounts refuses.
std::vector<std::string> SplitFields(const std::string& line) {
    // The remark is the rest of the line and may hold ':'.
    std::vector<std::string> out;
    size_t from = 0;
    while (out.size() < 3) {
        size_t colon = line.find(':', from);
        if (colon == std::string::npos) break;
        out.push_back(line.substr(from, colon - from));
        from = colon + 1;
    }
    // The final field is whatever follows the last colon taken, or the whole line when it has no
    // colon.
    out.push_back(line.substr(from));
    return out;
}

}  // namespace

// Fail appends this to every argument error, so the option list here is what a user sees after a
// mistake.
const char* CDevsimConfig::Usage() {
    return "usage: orv_devsim --key-file FILE --accounts FILE [--port N] [--channels N]\n"
           "                  [--devices N] [--discovery] [--answer-channel-zero]\n"
           "                  [--first-key-frame-delay MS]\n"
           "                  [--journal FILE] [--control FIFO]\n"
           "       orv_devsim --help\n"
           "Runs simulated recorders on 127.0.0.1 until interrupted (Ctrl-C or SIGTERM)\n"
           "and prints the port each listens on.\n"
           "  --key-file FILE  the AES key of the command protocol: exactly 16 ASCII\n"
           "                   digits and an optional newline; the client must use the\n"
           "                   same key (ORV_DEVICE_KEY_FILE). Keep it mode 600.\n"
           "  --accounts FILE  one account a line, name:password:level[:remark]; level 0\n"
           "                   is an administrator, 1 an operator; '#' starts a comment\n"
           "  --port N         TCP port of the first device, the others on the ports\n"
           "                   after it; 0 (default) for any free run of ports\n"
           "  --channels N     video inputs of each device, 1-16 (default 4)\n"
           "  --devices N      how many devices, 1-16 (default 1): SimRecorder-1,\n"
           "                   SimRecorder-2, ... with serials SIM-0001-ORV, ...\n"
           "  --discovery      answer the client's device searches (multicast) as the\n"
           "                   devices at 127.0.0.1; refused while a network interface\n"
           "                   other than loopback is up: run it in a private network\n"
           "                   namespace (scripts/netns)\n"
           "  --answer-channel-zero\n"
           "                   answer every request as channel 0, whatever channel or\n"
           "                   index it named, as some devices do (default: repeat it)\n"
           "  --first-key-frame-delay MS\n"
           "                   streams send nothing for MS milliseconds (0-600000) after\n"
           "                   their start's answer, then begin with a key frame, as a\n"
           "                   device with a long key-frame interval (default 0)\n"
           "  --journal FILE   append a line per message the devices receive: time,\n"
           "                   device, connection and role, command, channel, user,\n"
           "                   result (never a password); control lines too\n"
           "  --control FIFO   read commands from this FIFO (made, mode 600, when it\n"
           "                   does not exist), one a line, optionally after the\n"
           "                   device number (default 1); channels count from 0:\n"
           "                     arm on|off                  one-key arming (event 90)\n"
           "                     alarm on|off                manual alarm (event 87)\n"
           "                     event CODE CHANNEL [VALUE]  any event; CODE a number or\n"
           "                         motion, gpio, cover, video-loss, disk-error,\n"
           "                         disk-full, ip-conflict, congestion; VALUE on, off\n"
           "                         or 0-255\n"
           "                     rename NAME                 device name (event 11)\n"
           "                     rename-channel CHANNEL NAME channel name (event 12)\n"
           "                     kick USER                   event 1, then the user's\n"
           "                                                 connections close\n"
           "                   e.g. echo '2 event motion 0 on' > FIFO\n"
           "Example:\n"
           "  printf '1234567890123456\\n' > device.key && chmod 600 device.key\n"
           "  printf 'admin:admin123:0:the installer\\nguard:watch:1\\n' > accounts\n"
           "  orv_devsim --key-file device.key --accounts accounts --port 9000\n";
}

// Always returns false, so callers can write return Fail(...). The usage follows the reason after
// a newline.
bool CDevsimConfig::Fail(const std::string& what) {
    m_strError = what + "\n" + Usage();
    return false;
}

// ParseArgs calls this only for options in its kWithValue list, so an option that matches no
// branch here falls through to true.
bool CDevsimConfig::TakeValue(const std::string& option, const std::string& value) {
    // Accepts only a whole decimal string within range. An empty value is refused explicitly,
    // because strtol would read it as 0 with end already at the terminator. "12abc" leaves end
    // early and is refused; "-1" for --port fails the range check.
    auto number = [&](long low, long high, long* out) {
        char* end = nullptr;
        *out = std::strtol(value.c_str(), &end, 10);
        return !value.empty() && *end == '\0' && *out >= low && *out <= high;
    };
    long n = 0;
    if (option == "--key-file") {
        m_strKeyFile = value;
    } else if (option == "--accounts") {
        m_strAccountFile = value;
    } else if (option == "--journal") {
        m_strJournal = value;
    } else if (option == "--control") {
        m_strControl = value;
    } else if (option == "--port") {
        if (!number(0, 65535, &n)) return Fail("bad port: " + value);
        m_wPort = static_cast<uint16_t>(n);
    } else if (option == "--channels") {
        if (!number(1, 16, &n)) return Fail("bad channel count: " + value);
        m_byChannels = static_cast<uint8_t>(n);
    } else if (option == "--first-key-frame-delay") {
        if (!number(0, 600000, &n)) return Fail("bad first key frame delay: " + value);
        m_dwFirstKeyFrameDelayMs = static_cast<uint32_t>(n);
    } else if (option == "--devices") {
        // The upper bound is kMaxDevices, 16, as the usage text states.
        if (!number(1, kMaxDevices, &n)) return Fail("bad device count: " + value);
        m_iDevices = static_cast<int>(n);
    }
    return true;
}

// Options may come in any order, and a later repeat overwrites an earlier one. A value is always
// the next argument, even one starting with "--", so "--port --discovery" fails as a bad port.
bool CDevsimConfig::ParseArgs(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Returns at once without looking at later arguments and without setting an error text.
        // The caller tells this case apart through HelpAsked.
        if (arg == "--help" || arg == "-h") {
            m_bHelp = true;
            return false;
        }
        if (arg == "--discovery") {
            m_bDiscovery = true;
            continue;
        }
        if (arg == "--answer-channel-zero") {
            m_bAnswerChannelZero = true;
            continue;
        }
        static const char* const kWithValue[] = {"--key-file", "--accounts", "--port",    "--channels",
                                                 "--devices",  "--journal",  "--control", "--first-key-frame-delay"};
        // Anything that is neither a flag matched above nor in this list is refused, including a
        // bare word such as a stray file name.
        if (std::find(std::begin(kWithValue), std::end(kWithValue), arg) == std::end(kWithValue))
            return Fail("unknown option " + arg);
        if (i + 1 >= argc) return Fail("missing value for " + arg);
        if (!TakeValue(arg, argv[++i])) return false;
    }
    // No built-in accounts in a stand-alone run: whoever starts the device
    // says who may log in.
    if (m_strKeyFile.empty() || m_strAccountFile.empty()) return Fail("--key-file and --accounts are required");
    // Checked after the loop so that --devices given after --port still counts. The sum is
    // computed in int: port 65530 with 8 devices gives 65537 and is refused. Port 0 skips the
    // check because the fleet picks the ports itself.
    if (m_wPort != 0 && m_wPort + m_iDevices - 1 > 65535) return Fail("the ports of the devices go beyond 65535");
    return true;
}

// Strips at most one trailing newline, then needs exactly sixteen characters that are all digits.
// *key is set only on success, so a failure leaves it as it was.
bool CDevsimConfig::ParseKey(const std::string& text, std::string* key, std::string* error) {
    std::string body = text;
    if (!body.empty() && body.back() == '\n') body.pop_back();
    bool digits = body.size() == 16;
    for (char c : body) digits = digits && std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!digits) {
        *error = "the key file must hold exactly 16 ASCII digits and an optional newline\n";
        return false;
    }
    *key = body;
    return true;
}

bool CDevsimConfig::ParseAccounts(const std::string& text, std::vector<devsim::Account>* accounts, std::string* error) {
    std::istringstream in(text);
    std::string line;
    std::vector<devsim::Account> out;
    // number counts every line read, blanks and comments too, so the line number in an error
    // matches the file as an editor shows it.
    for (int number = 1; std::getline(in, line); ++number) {
        // Drops the carriage return of a CRLF ending; without this a level such as "0\r" would be
        // refused.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line is a comment only when '#' is its first byte; "  #x" is parsed as an account.
        if (line.empty() || line[0] == '#') continue;
        auto fields = SplitFields(line);
        std::string where = "account file line " + std::to_string(number) + ": ";
        if (fields.size() < 3) {
            *error = where + "expected name:password:level[:remark]\n";
            return false;
        }
        devsim::Account a;
        a.strName = fields[0];
        a.strPassword = fields[1];
        a.strRemark = fields.size() > 3 ? fields[3] : "";
        // The limits count bytes, not characters.
        if (a.strName.empty() || a.strName.size() > 31 || a.strPassword.size() > 31 || a.strRemark.size() > 63) {
            *error = where + "name 1-31 bytes, password up to 31, remark up to 63\n";
            return false;
        }
        // Only the exact text "0" or "1" is accepted; "00" or " 1" is refused.
        if (fields[2] != "0" && fields[2] != "1") {
            *error = where + "level must be 0 (administrator) or 1 (operator)\n";
            return false;
        }
        a.dwLevel = fields[2] == "0" ? 0 : 1;
        // A linear search over the accounts kept so far. A repeated name fails the whole file
        // instead of keeping either entry.
        for (const auto& known : out) {
            if (known.strName == a.strName) {
                *error = where + "account " + a.strName + " is listed twice\n";
                return false;
            }
        }
        out.push_back(a);
    }
    if (out.empty()) {
        *error = "the account file lists no account\n";
        return false;
    }
    *accounts = std::move(out);
    return true;
}

// Reads the file before checking its mode. A loose mode only adds a warning, and a failing stat is
// ignored because the read already succeeded.
bool CDevsimConfig::LoadKey() {
    std::string text;
    if (!ReadFile(m_strKeyFile, &text)) {
        m_strError = "cannot read the key file " + m_strKeyFile + "\n";
        return false;
    }
    struct stat st {};
    // Any group or other permission bit triggers the warning, even execute alone, e.g. mode 640 or
    // 601.
    if (stat(m_strKeyFile.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        m_strWarning += "warning: the key file can be read by others\n";
    return ParseKey(text, &m_strKey, &m_strError);
}

bool CDevsimConfig::LoadAccounts() {
    std::string text;
    if (!ReadFile(m_strAccountFile, &text)) {
        m_strError = "cannot read the account file " + m_strAccountFile + "\n";
        return false;
    }
    // On failure m_accounts keeps its former contents, and m_strError holds the line number and
    // the reason.
    return ParseAccounts(text, &m_accounts, &m_strError);
}
