#pragma once
// The stand-alone simulator's settings: the key file and the account file
// named on the command line, how many devices with how many channels, and
// the optional discovery replies, journal file and control FIFO.
#include <cstdint>
#include <string>
#include <vector>

#include "CDeviceSimulator.h"

class CDevsimConfig {
public:
    static constexpr int kMaxDevices = 16;

    // Parses argv; false with a message in Error() (the usage included
    // for a wrong argument), or false with HelpAsked() for --help.
    bool ParseArgs(int argc, const char* const* argv);
    bool HelpAsked() const { return m_bHelp; }
    // The key file holds exactly 16 ASCII digits and an optional newline.
    bool LoadKey();
    // One account a line: name:password:level[:remark]; level 0 is an
    // administrator, 1 an operator; '#' starts a comment line.
    bool LoadAccounts();

    static bool ParseKey(const std::string& text, std::string* key, std::string* error);
    static bool ParseAccounts(const std::string& text, std::vector<devsim::Account>* accounts, std::string* error);

    // The first device's port; the others follow it (0: any free run).
    uint16_t Port() const { return m_wPort; }
    // Video inputs to announce; 0 keeps the simulator's default.
    uint8_t Channels() const { return m_byChannels; }
    int Devices() const { return m_iDevices; }
    bool Discovery() const { return m_bDiscovery; }
    // Answers name channel 0 whatever the request named.
    bool AnswerChannelZero() const { return m_bAnswerChannelZero; }
    // Streams send their first key frame this long after their answer.
    uint32_t FirstKeyFrameDelayMs() const { return m_dwFirstKeyFrameDelayMs; }
    const std::string& JournalFile() const { return m_strJournal; }  // empty: none
    const std::string& ControlFifo() const { return m_strControl; }  // empty: none
    const std::string& Key() const { return m_strKey; }
    const std::vector<devsim::Account>& Accounts() const { return m_accounts; }
    const std::string& Error() const { return m_strError; }
    const std::string& Warning() const { return m_strWarning; }
    static const char* Usage();

private:
    bool TakeValue(const std::string& option, const std::string& value);
    bool Fail(const std::string& what);

    bool m_bHelp = false;
    uint16_t m_wPort = 0;
    uint8_t m_byChannels = 0;
    int m_iDevices = 1;
    bool m_bDiscovery = false;
    bool m_bAnswerChannelZero = false;
    uint32_t m_dwFirstKeyFrameDelayMs = 0;
    std::string m_strJournal;
    std::string m_strControl;
    std::string m_strKeyFile;
    std::string m_strAccountFile;
    std::string m_strKey;
    std::vector<devsim::Account> m_accounts;
    std::string m_strError;
    std::string m_strWarning;
};
