/*
 * Turns one received message into one journal line of text. SimCommandName names the command,
 * checking the configuration blocks first and then a table of fixed commands. SimEscapeText makes
 * the user name printable. SimJournalLine joins the connection, role, command, channel, user and
 * data length, then adds the data in hex for a chosen set of commands, and finally the result.
 */
#include "SimJournal.h"

#include <algorithm>
#include <cstdio>

#include "SimConfigTable.h"

namespace devsim {

namespace {

struct CmdName {
    uint16_t wCmd;
    const char* pszName;
};

// Some entries use literal codes rather than named constants; a code that is neither listed here
// nor a configuration block is named "unknown".
constexpr CmdName kNames[] = {
    {CMD_LOGIN, "login"},
    {CMD_LOGOUT, "logout"},
    {CMD_USER_LIST, "user-list"},
    {CMD_USER_ADD, "user-add"},
    {CMD_USER_MODIFY, "user-modify"},
    {CMD_USER_DELETE, "user-delete"},
    {CMD_USER_KICK, "user-kick"},
    {CMD_CHAN_NAME_GET, "channel-name-get"},
    {CMD_CHAN_NAME_SET, "channel-name-set"},
    {CMD_ENCODE_GET, "encode-get"},
    {CMD_ENCODE_SET, "encode-set"},
    {CMD_REF_QUALITY_GET, "quality-table-get"},
    {CMD_STATUS_GET, "status-get"},
    {CMD_CAPACITY_GET, "capacity-get"},
    {CMD_DDNS_TEST, "ddns-test"},
    {CMD_PPPOE_TEST, "pppoe-test"},
    {CMD_EMAIL_TEST, "email-test"},
    {CMD_REALPLAY_START, "live-start"},
    {CMD_REALPLAY_STOP, "live-stop"},
    {CMD_IFRAME_MAKE, "key-frame"},
    {CMD_SNAPSHOT, "snapshot"},
    {CMD_RECORD_START, "record-start"},
    {CMD_RECORD_STOP, "record-stop"},
    {CMD_RECORD_STATUS, "record-status"},
    {CMD_REALPLAY_AUDIO_SWITCH, "live-audio"},
    {CMD_REALPLAY_AUDIO_STATUS, "live-audio-status"},
    {CMD_PLAYBACK_START, "playback-start"},
    {CMD_PLAYBACK_STOP, "playback-stop"},
    {CMD_PLAYBACK_AUDIO_SWITCH, "playback-audio"},
    {CMD_PLAYBACK_AUDIO_STATUS, "playback-audio-status"},
    {CMD_PLAYBACK_CONTROL, "playback-control"},
    {CMD_REC_SEARCH, "record-search"},
    {CMD_REC_DELETE, "record-delete"},
    {CMD_REC_LOCK, "record-lock"},
    {CMD_REC_UNLOCK, "record-unlock"},
    {CMD_REC_DOWNLOAD_START, "download-start"},
    {CMD_REC_DOWNLOAD_STOP, "download-stop"},
    {CMD_PIC_SEARCH, "picture-search"},
    {0x0523, "picture-browse"},
    {0x0525, "picture-step"},
    {0x0527, "picture-browse-end"},
    {CMD_BOOKMARK_SEARCH, "bookmark-search"},
    {CMD_BOOKMARK_DELETE, "bookmark-delete"},
    {CMD_BOOKMARK_ADD, "bookmark-add"},
    {CMD_REC_SEGMENT_SEARCH, "segment-search"},
    {CMD_MSG_CHANNEL, "message-channel"},
    {CMD_HEARTBEAT, "heartbeat"},
    {CMD_SHUTDOWN, "shutdown"},
    {CMD_REBOOT, "reboot"},
    {CMD_RESET, "reset"},
    {CMD_UPGRADE_START, "upgrade-start"},
    {CMD_UPGRADE_PART, "upgrade-part"},
    {CMD_UPGRADE_DATA, "upgrade-data"},
    {CMD_UPGRADE_PART_END, "upgrade-part-end"},
    {CMD_UPGRADE_END, "upgrade-end"},
    {CMD_UPGRADE_STOP, "upgrade-stop"},
    {CMD_CONFIG_EXPORT, "config-export"},
    {CMD_CONFIG_IMPORT, "config-import"},
    {CMD_UPGRADE_PROGRESS, "upgrade-progress"},
    {CMD_LOG_SEARCH, "log-search"},
    {CMD_LOG_DELETE, "log-delete"},
    {CMD_LOG_CLEAR, "log-clear"},
    {CMD_DISK_LIST, "disk-list"},
    {CMD_DISK_INFO_GET, "disk-get"},
    {CMD_DISK_INFO_SET, "disk-set"},
    {CMD_DISK_FORMAT_START, "format-start"},
    {CMD_DISK_FORMAT_STOP, "format-stop"},
    {CMD_DISK_FORMAT_PROGRESS, "format-progress"},
    {CMD_MANUAL_ALARM_SWITCH, "manual-alarm"},
    {CMD_MANUAL_ALARM_STATUS, "manual-alarm-status"},
    {CMD_ALARM_CLEAR, "alarm-clear"},
    {CMD_DEFENCE_SWITCH, "arming"},
    {CMD_DEFENCE_STATUS, "arming-status"},
    {CMD_GPIO_IN_NAMES, "alarm-in-names"},
    {CMD_GPIO_OUT_NAMES, "alarm-out-names"},
};

// At most this many data bytes are shown, which is 128 hex digits, so a large request cannot
// produce a huge line.
constexpr size_t kMaxShownData = 64;

// Stream starts and commands carry stream and socket numbers, positions and
// speeds, record and segment searches their channels, types and periods, a
// log search its type and time range: nothing secret, and what a reader of
// the journal wants to see.
bool ShowsData(uint16_t cmd) {
    // Matches every command in the same 256-code group as CMD_REALPLAY_START, the inclusive range
    // from CMD_PLAYBACK_START to CMD_PLAYBACK_CONTROL, and three searches; the data of any other
    // command stays out of the line.
    return (cmd >> 8) == (CMD_REALPLAY_START >> 8) || (cmd >= CMD_PLAYBACK_START && cmd <= CMD_PLAYBACK_CONTROL) ||
           cmd == CMD_LOG_SEARCH || cmd == CMD_REC_SEARCH || cmd == CMD_REC_SEGMENT_SEARCH;
}

}  // namespace

std::string SimCommandName(uint16_t cmd) {
    // A block's set code adds "-set"; any other match, including the get code of a read-only
    // block, adds "-get".
    if (const CfgBlockInfo* block = FindCfgBlock(cmd)) return std::string(block->pszName) + (block->wSet == cmd ? "-set" : "-get");
    for (const auto& n : kNames) {
        if (n.wCmd == cmd) return n.pszName;
    }
    return "unknown";
}

std::string SimEscapeText(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // Printable bytes pass unchanged. The space (0x20) is not above ' ', so "a b" becomes
        // "a\x20b" and a name cannot add a field separator. The backslash is always escaped, so
        // each \x in the output is exactly one escape.
        if (c > ' ' && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Holds the four characters of "\xNN" plus the terminator.
        char hex[5];
        std::snprintf(hex, sizeof(hex), "\\x%02X", c);
        out += hex;
    }
    return out;
}

std::string SimJournalLine(uint32_t connId, ConnRole role, const SimMessage& msg, std::optional<uint32_t> result) {
    char head[96];
    // If the role name is long, snprintf truncates the head to 96 bytes rather than overrunning
    // it.
    std::snprintf(head, sizeof(head), "conn=%u role=%s cmd=0x%04X ", connId, ConnRoleName(role), msg.Cmd());
    std::string line = head + SimCommandName(msg.Cmd());
    // Only the channel, the escaped user name and the data length are taken from the message here;
    // no other string field of it is written.
    line += " ch=" + std::to_string(msg.byChannel) + " user=" + SimEscapeText(msg.strUserName) +
            " len=" + std::to_string(msg.data.size());
    if (ShowsData(msg.Cmd()) && !msg.data.empty()) {
        line += " data=";
        static const char kHex[] = "0123456789abcdef";
        for (size_t i = 0; i < std::min(msg.data.size(), kMaxShownData); ++i) {
            // Two lowercase hex digits per byte, high nibble first.
            line.push_back(kHex[msg.data[i] >> 4]);
            line.push_back(kHex[msg.data[i] & 15]);
        }
    }
    // A missing result is written as "result=none", so every line ends with a result field.
    line += result ? " result=" + std::to_string(*result) : std::string(" result=none");
    return line;
}

}  // namespace devsim
