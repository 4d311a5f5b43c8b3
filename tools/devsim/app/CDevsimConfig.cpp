#include "CDevsimConfig.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    text->assign(std::istreambuf_iterator<char>(file), {});
    return !file.bad();
}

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
    out.push_back(line.substr(from));
    return out;
}

}  // namespace

const char* CDevsimConfig::Usage() {
    return "usage: orv_devsim --key-file FILE --accounts FILE [--port N] [--channels N]\n"
           "       orv_devsim --help\n"
           "Runs a simulated recorder on 127.0.0.1 until interrupted (Ctrl-C or SIGTERM)\n"
           "and prints the port it listens on.\n"
           "  --key-file FILE  the AES key of the command protocol: exactly 16 ASCII\n"
           "                   digits and an optional newline; the client must use the\n"
           "                   same key (ORV_DEVICE_KEY_FILE). Keep it mode 600.\n"
           "  --accounts FILE  one account a line, name:password:level[:remark]; level 0\n"
           "                   is an administrator, 1 an operator; '#' starts a comment\n"
           "  --port N         TCP port, 0 (default) for any free one\n"
           "  --channels N     video inputs, 1-16 (default 4)\n"
           "Example:\n"
           "  printf '1234567890123456\\n' > device.key && chmod 600 device.key\n"
           "  printf 'admin:admin123:0:the installer\\nguard:watch:1\\n' > accounts\n"
           "  orv_devsim --key-file device.key --accounts accounts --port 9000\n";
}

bool CDevsimConfig::ParseArgs(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            m_bHelp = true;
            return false;
        }
        if (arg != "--key-file" && arg != "--accounts" && arg != "--port" && arg != "--channels") {
            m_strError = "unknown option " + arg + "\n" + Usage();
            return false;
        }
        if (i + 1 >= argc) {
            m_strError = "missing value for " + arg + "\n" + Usage();
            return false;
        }
        std::string value = argv[++i];
        if (arg == "--key-file") {
            m_strKeyFile = value;
        } else if (arg == "--accounts") {
            m_strAccountFile = value;
        } else if (arg == "--port") {
            char* end = nullptr;
            long port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
                m_strError = "bad port: " + value + "\n" + Usage();
                return false;
            }
            m_wPort = static_cast<uint16_t>(port);
        } else if (arg == "--channels") {
            char* end = nullptr;
            long channels = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || channels < 1 || channels > 16) {
                m_strError = "bad channel count: " + value + "\n" + Usage();
                return false;
            }
            m_byChannels = static_cast<uint8_t>(channels);
        }
    }
    // No built-in accounts in a stand-alone run: whoever starts the device
    // says who may log in.
    if (m_strKeyFile.empty() || m_strAccountFile.empty()) {
        m_strError = std::string("--key-file and --accounts are required\n") + Usage();
        return false;
    }
    return true;
}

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
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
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
        if (a.strName.empty() || a.strName.size() > 31 || a.strPassword.size() > 31 || a.strRemark.size() > 63) {
            *error = where + "name 1-31 bytes, password up to 31, remark up to 63\n";
            return false;
        }
        if (fields[2] != "0" && fields[2] != "1") {
            *error = where + "level must be 0 (administrator) or 1 (operator)\n";
            return false;
        }
        a.dwLevel = fields[2] == "0" ? 0 : 1;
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

bool CDevsimConfig::LoadKey() {
    std::string text;
    if (!ReadFile(m_strKeyFile, &text)) {
        m_strError = "cannot read the key file " + m_strKeyFile + "\n";
        return false;
    }
    struct stat st {};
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
    return ParseAccounts(text, &m_accounts, &m_strError);
}
