#pragma once
// A recorder that lives in the test process: it listens on 127.0.0.1, speaks
// the encrypted command protocol, tells its connections apart by their first
// message, logs users in from its own account table, answers heartbeats,
// pushes events on demand and serves the device commands from an in-memory
// state. Every answer can be scripted per command (result code, delay,
// silence, dropped connection, stray messages, broken frames), and every
// message it received is recorded so that a test can assert what the client
// sent.
//
// Life cycle: construct with the key, adjust accounts and state, Start(),
// use, Stop() (also done by the destructor). Start and Stop belong to the
// owning thread; every other operation may be called from any thread at any
// time, also while clients are connected.
//
// How the device behaves:
// - The first message of a connection names its role (login: command,
//   0x0701: message, heartbeat: heartbeat, anything else: a data connection
//   of a search, export, import, upgrade, download or picture browsing) and
//   its credentials are checked: an unknown user gets result 6, a wrong
//   password 7, and the connection is closed after that answer. Later
//   messages on the connection run as that account; a new login on it is
//   checked again.
// - Operators (level 1) get result 5 for configuration writes, user
//   management, power commands, upgrade, import, log deletion, disk changes
//   and record deletion.
// - Answers carry the request's channel (channel 0 when SetAnswerChannelZero
//   makes it a device that does not repeat it, for every request or for
//   some), result, no credentials, byFlag 0
//   (multi-packet answers: whole records per packet, the last packet
//   marked with byFlag 1; an empty result is one marked packet with the
//   type byte only).
// - State changes that a real recorder announces are pushed on every open
//   message connection: manual alarm (87, value byte), alarm clear (89),
//   arming (90, value byte), kick (1, to the kicked user only, then all of
//   that user's connections close), shutdown (4), reboot (5), factory reset
//   (6, the request's flag byte); after a power command every connection
//   closes. Changes made on the device itself (ArmOnDevice and the calls
//   beside it) push the same events.
// - Live view and remote playback stream H.264 and G.711 frames on their own
//   connections, paced in real time, controlled from the command connection
//   and open to fault injection: SimStreamTypes.h says how, SimFrameHead.h
//   gives the frame header; the stream calls are below.
// - Requests the device does not serve (class 6) are answered with result 1.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimFrameHead.h"
#include "SimStreamTypes.h"

namespace devsim {

// ---------------------------------------------------------------- protocol

constexpr size_t kHeadLen = 81;          // the message header
constexpr size_t kMaxData = 4096;        // data bytes after the type byte
constexpr size_t kMaxMessage = 4178;     // header + type byte + data
constexpr uint16_t kFrameMagic = 0x5449;

constexpr uint16_t MakeCmd(uint8_t cls, uint8_t sub) { return static_cast<uint16_t>(cls << 8 | sub); }

// Requests the device acts on (the answer of each is the request + 1).
enum : uint16_t {
    CMD_LOGIN = 0x0101,
    CMD_LOGOUT = 0x0103,
    CMD_USER_LIST = 0x0105,
    CMD_USER_ADD = 0x0107,
    CMD_USER_MODIFY = 0x0109,
    CMD_USER_DELETE = 0x010B,
    CMD_USER_KICK = 0x010D,
    CMD_CHAN_NAME_GET = 0x0201,
    CMD_CHAN_NAME_SET = 0x0203,
    CMD_ENCODE_GET = 0x0217,
    CMD_ENCODE_SET = 0x0219,
    CMD_REF_QUALITY_GET = 0x0225,
    CMD_STATUS_GET = 0x0309,
    CMD_CAPACITY_GET = 0x030B,
    CMD_DDNS_TEST = 0x031F,
    CMD_PPPOE_TEST = 0x0321,
    CMD_EMAIL_TEST = 0x032B,
    CMD_SNAPSHOT = 0x0407,
    CMD_REALPLAY_START = 0x0401,
    CMD_REALPLAY_STOP = 0x0403,
    CMD_IFRAME_MAKE = 0x0405,
    CMD_RECORD_START = 0x0409,
    CMD_RECORD_STOP = 0x040B,
    CMD_RECORD_STATUS = 0x040D,
    CMD_REALPLAY_AUDIO_SWITCH = 0x040F,
    CMD_REALPLAY_AUDIO_STATUS = 0x0411,
    CMD_PLAYBACK_START = 0x0501,
    CMD_PLAYBACK_STOP = 0x0503,
    CMD_PLAYBACK_AUDIO_SWITCH = 0x0505,
    CMD_PLAYBACK_AUDIO_STATUS = 0x0507,
    CMD_PLAYBACK_CONTROL = 0x0509,
    CMD_REC_SEARCH = 0x050B,
    CMD_REC_DELETE = 0x050D,
    CMD_REC_LOCK = 0x050F,
    CMD_REC_UNLOCK = 0x0511,
    CMD_REC_DOWNLOAD_START = 0x0513,
    CMD_REC_DOWNLOAD_STOP = 0x0515,
    CMD_PIC_SEARCH = 0x0519,
    CMD_BOOKMARK_SEARCH = 0x0529,
    CMD_BOOKMARK_DELETE = 0x052B,
    CMD_BOOKMARK_ADD = 0x052D,
    CMD_REC_SEGMENT_SEARCH = 0x052F,
    CMD_MSG_CHANNEL = 0x0701,
    CMD_HEARTBEAT = 0x0703,
    CMD_SHUTDOWN = 0x0705,
    CMD_REBOOT = 0x0707,
    CMD_RESET = 0x0709,
    CMD_UPGRADE_START = 0x070F,
    CMD_UPGRADE_PART = 0x0711,
    CMD_UPGRADE_DATA = 0x0713,
    CMD_UPGRADE_PART_END = 0x0715,
    CMD_UPGRADE_END = 0x0717,
    CMD_UPGRADE_STOP = 0x0719,
    CMD_CONFIG_EXPORT = 0x071B,
    CMD_CONFIG_IMPORT = 0x071D,
    CMD_UPGRADE_PROGRESS = 0x071F,
    CMD_LOG_SEARCH = 0x0801,
    CMD_LOG_DELETE = 0x0803,
    CMD_LOG_CLEAR = 0x0805,
    CMD_DISK_LIST = 0x0901,
    CMD_DISK_INFO_GET = 0x0903,
    CMD_DISK_INFO_SET = 0x0905,
    CMD_DISK_FORMAT_START = 0x0907,
    CMD_DISK_FORMAT_STOP = 0x0909,
    CMD_DISK_FORMAT_PROGRESS = 0x090B,
    CMD_MANUAL_ALARM_SWITCH = 0x0A01,
    CMD_MANUAL_ALARM_STATUS = 0x0A03,
    CMD_ALARM_CLEAR = 0x0A05,
    CMD_DEFENCE_SWITCH = 0x0A07,
    CMD_DEFENCE_STATUS = 0x0A09,
    CMD_GPIO_IN_NAMES = 0x0A3B,
    CMD_GPIO_OUT_NAMES = 0x0A3D,
};

// Device result codes the simulator answers with on its own.
enum : uint32_t {
    RES_OK = 0,
    RES_OPERATE = 1,
    RES_GET_CONFIG = 2,
    RES_WRONG_PARAM = 4,
    RES_NO_PERMISSION = 5,
    RES_NO_USER = 6,
    RES_WRONG_PASSWORD = 7,
    RES_UPGRADING = 10,
    RES_UPGRADE_DATA = 13,
    RES_UPGRADE_SAME = 14,
    RES_UPGRADE_LOWER = 15,
    RES_DISK_FORMATTING = 18,
};

// One protocol message, decoded (what was received) or to be encoded (what
// to send). Multi-byte fields are host values; the codec writes them
// little-endian. When sent, the message has a body (type byte and data)
// when data is not empty or wDataLen is 1 or more, and the header then says
// data size + 1 (a script's wDataLen can say otherwise).
struct SimMessage {
    uint8_t byZero = 0;
    uint8_t byHeadLen = 0x51;
    uint8_t byChannel = 0;
    uint8_t byClass = 0;
    uint8_t bySubCmd = 0;
    uint32_t dwResult = 0;
    uint8_t byRes9 = 0;
    std::string strUserName;  // up to the first NUL of the 32-byte field
    std::string strPassword;  // idem
    uint32_t dwRes74 = 0;
    uint8_t byFlag = 0;
    int16_t wDataLen = 0;     // as on the wire (a decoded message keeps what came)
    uint8_t byType = 0;
    std::vector<uint8_t> data;  // the data after the type byte

    uint16_t Cmd() const { return MakeCmd(byClass, bySubCmd); }
    void SetCmd(uint16_t cmd) {
        byClass = static_cast<uint8_t>(cmd >> 8);
        bySubCmd = static_cast<uint8_t>(cmd & 0xFF);
    }
};

// ---------------------------------------------------------------- records

// What a connection turned out to be, decided by its first message.
enum class ConnRole {
    Unknown,    // nothing received yet
    Command,    // opened with CMD_LOGIN
    Message,    // opened with CMD_MSG_CHANNEL
    Heartbeat,  // first message CMD_HEARTBEAT
    Data,       // any other first message (stream, search, export, import, upgrade, download...)
};

const char* ConnRoleName(ConnRole role);

// One message the simulator received and decoded.
struct ReceivedMessage {
    uint32_t dwConnId = 0;       // 1, 2, 3... in the order connections were accepted
    ConnRole eRole = ConnRole::Unknown;  // role of the connection when the message arrived
    SimMessage msg;
    std::vector<uint8_t> plain;  // the decrypted message bytes as the frame gave them
    uint64_t qwTickMs = 0;       // OrvTickMs() at arrival
};

// One accepted connection, as the simulator sees it now.
struct ConnectionInfo {
    uint32_t dwConnId = 0;
    ConnRole eRole = ConnRole::Unknown;
    std::string strUser;   // the account it authenticated as (empty before)
    bool bOpen = false;
};

// ---------------------------------------------------------------- scripting

// How a frame sent by the simulator is to be damaged.
enum class FrameFault {
    None,
    BadMagic,        // magic 0x5450 instead of 0x5449
    ZeroBodyLength,  // head announces body length 0 (the body still follows)
    OversizeBody,    // head announces 8192 + 4 body bytes and sends them
};

enum class ReplyMode {
    Answer,       // send the answer (after the delay)
    Silent,       // send nothing; the connection stays open
    Close,        // close the connection (FIN) instead of answering
    AnswerClose,  // send the answer, then close the connection
};

// A scripted behaviour for one request id. The first matching script with
// times left is used and its count is taken down; a script with iTimes -1
// never runs out. Unset optionals keep what the device would do.
struct CommandScript {
    uint16_t wCmd = 0;              // the request it applies to
    int iTimes = -1;
    ReplyMode eMode = ReplyMode::Answer;
    uint32_t dwDelayMs = 0;         // before anything is sent (stray messages included)
    // dwResult of the answer; a non-zero one also keeps the device from
    // acting on the request (nothing changes, nothing follows the answer).
    std::optional<uint32_t> result;
    std::optional<std::vector<uint8_t>> data;  // data of the answer (empty = wDataLen 0)
    std::optional<uint8_t> type;             // type byte of the answer
    std::optional<uint16_t> answerCmd;       // answer id (default: request + 1)
    std::optional<int16_t> wDataLen;         // wDataLen written to the header as is
    std::vector<SimMessage> stray;           // sent before the answer, in order
    FrameFault eFault = FrameFault::None;    // damage to the answer's frame
    // Cuts the answer's frame: bytes up to splitAt[0] are sent, then a pause
    // of dwSplitGapMs, then up to splitAt[1], ... (offsets into the frame,
    // head included, ascending).
    std::vector<size_t> splitAt;
    uint32_t dwSplitGapMs = 0;
    // Multi-packet answers (searches, log search, configuration export):
    // replaces the device's own packets, which are sent as given (command,
    // byFlag, data are the caller's), with dwPacketGapMs between them; for
    // any other request it replaces the answer by this series. What follows
    // the last is eAfterPackets: Close ends the connection, anything else
    // leaves it open and silent.
    std::optional<std::vector<SimMessage>> packets;
    uint32_t dwPacketGapMs = 0;
    ReplyMode eAfterPackets = ReplyMode::Answer;
};

// How the bytes of a record download are sent on its connection.
struct DownloadScript {
    // The device's own behaviour (and the simulator's until a script is
    // set): the recording the record file names (its channel, start and
    // end), in the device's recording format with the channel's main
    // picture and audio (CSimRecordingFile.h), as many bytes as a record
    // search gives that recording; the rest of the script still shapes
    // how they are sent.
    bool bRecording = false;
    std::vector<uint8_t> content;    // the recording's bytes (default: 200 KiB generated)
    // Content made on the fly, byte i = CDeviceSimulator::DownloadByte(i),
    // never held whole (for large runs); replaces `content` when set.
    std::optional<uint64_t> generatedSize;
    std::optional<uint64_t> announcedSize;  // size in the 8-byte answer (default: content size)
    size_t chunkSize = 16 * 1024;    // bytes per send
    uint32_t dwChunkGapMs = 0;       // pause between sends (the rate)
    bool bSplitMarker = false;       // cut the end marker across two sends
    bool bMarkerInLastChunk = false; // the marker (or its first half) rides on the last content send
    bool bSendMarker = true;
    std::optional<uint64_t> stallAfter;  // stop sending after this many bytes, stay open
    std::optional<uint64_t> resetAfter;  // reset the connection after this many bytes
    uint64_t extraBytes = 0;         // generated bytes sent beyond the content, before the marker
};

// ---------------------------------------------------------------- state

// The three name lists the device keeps.
enum class SimNameKind : uint8_t { Channel, AlarmIn, AlarmOut };

struct Account {
    std::string strName;      // at most 31 bytes
    std::string strPassword;  // at most 31 bytes
    std::string strRemark;    // at most 63 bytes
    uint32_t dwLevel = 0;     // 0 administrator, 1 operator
    uint8_t byRes[4] = {0, 0, 0, 0};
};

struct LogEntry {
    uint8_t time[12] = {};    // the device date and time record, as sent
    uint32_t dwType = 0;
    uint8_t byChannel = 255;
    std::string strUser;
    std::string strRemoteIp;
    std::string strText;      // at most 255 bytes
};

// The firmware the upgrade protocol received, one entry per part.
struct UpgradePart {
    std::vector<uint8_t> head;   // the data of CMD_UPGRADE_PART
    std::vector<uint8_t> bytes;  // the data of its CMD_UPGRADE_DATA messages, in order
    std::string strSha256;       // lower-case hex of bytes
};

// ---------------------------------------------------------------- device

class CSimServer;

class CDeviceSimulator {
public:
    // key: the 16-byte AES-128 key (16 ASCII digits in practice). The
    // default accounts are "admin"/"admin123" (level 0) and
    // "operator"/"op123" (level 1); SetAccounts replaces them.
    explicit CDeviceSimulator(const std::string& key);
    ~CDeviceSimulator();
    CDeviceSimulator(const CDeviceSimulator&) = delete;
    CDeviceSimulator& operator=(const CDeviceSimulator&) = delete;

    // Listens on 127.0.0.1:port (0 = an ephemeral port) and starts serving.
    // False when the key is not 16 bytes, the socket cannot be bound or it
    // already runs.
    bool Start(uint16_t port = 0);
    // Closes every connection and joins every thread; bounded, idempotent.
    void Stop();
    bool IsRunning() const;
    uint16_t Port() const;

    // ---- accounts
    void SetAccounts(const std::vector<Account>& accounts);
    std::vector<Account> Accounts() const;

    // ---- how the device answers
    // On: every answer names channel 0, whatever channel or index its
    // request named, as some devices answer; off (the default) repeats it.
    void SetAnswerChannelZero(bool on);
    // The same for the answers of one request only (devices fill the byte
    // command by command); the switch above, when on, covers every request.
    void SetAnswerChannelZero(uint16_t cmd, bool on);

    // ---- scripting
    void AddScript(const CommandScript& script);
    void ClearScripts();
    void SetDownloadScript(const DownloadScript& script);
    // The generated download bytes: (i * 7 + i / 251) % 0x20, which never
    // form the end marker.
    static uint8_t DownloadByte(uint64_t i);
    // Pictures that browsing shows. A browse starts at the position of the
    // browsed record among the picture-search records (0 when it is not
    // there); each step moves one back (direction 0) or forward (1), held
    // at both ends, and answers the picture there. Default: one picture.
    void SetPictures(const std::vector<std::vector<uint8_t>>& pictures);

    // ---- pushed events
    // Sends a message with bySubCmd = event and class 7 on every open message
    // connection; returns how many connections it went to.
    int PushEvent(uint8_t event, uint8_t channel, const std::vector<uint8_t>& data = {});
    // Sends an arbitrary message (as the device would frame it) on every
    // open message connection.
    int PushMessage(const SimMessage& msg, FrameFault fault = FrameFault::None);

    // ---- changes made on the device itself (its front panel, its own
    // detectors): the device's state changes as it would there, and the
    // event it announces goes to every open message connection (kicks: to
    // the kicked user's). Each returns how many connections the event went
    // to, -1 when the device refuses the change (nothing changes then).
    int ArmOnDevice(bool on);          // one-key arming: Armed(), event 90 with the on byte
    int ManualAlarmOnDevice(bool on);  // ManualAlarm(), event 87 with the on byte
    // The device name at the start of the general block (raw bytes, 1 to
    // 127, no NUL), event 11 with the name and its terminator.
    int RenameOnDevice(const std::string& name);
    // A channel's name (raw bytes as SetNameBytes, no NUL, a channel the
    // device has), event 12 on that channel with the name and its terminator.
    int RenameChannelOnDevice(uint8_t channel, const std::string& name);
    // Event 1 (no data) to the user's message connections, then every
    // connection of that user closes. -1 for a user the device does not know.
    int KickOnDevice(const std::string& user);
    // The device name as the general block holds it (up to its terminator).
    std::string DeviceName() const;

    // ---- journal
    // Called with one line of text (no newline) for every message the
    // device receives, also while the record of received messages is off:
    // connection id and role, command id and name, channel, the user named
    // in the header, data length, and the answer's result once the device
    // has decided it (before a stream starts sending). Stream starts,
    // stream commands and the conditions of record and segment searches
    // also show their data bytes in hex. A line never holds
    // a password or the data of any other message; names are shown with
    // bytes outside printable ASCII (and spaces) as \xNN. Calls come from the
    // connections' threads one at a time; the sink must not call back into
    // the simulator. After SetJournal returns, the sink it replaced is not
    // called any more; nullptr switches the journal off.
    void SetJournal(std::function<void(const std::string& line)> sink);

    // ---- what was received
    std::vector<ReceivedMessage> Received() const;
    std::vector<ReceivedMessage> ReceivedCmd(uint16_t cmd) const;
    void ClearReceived();
    // On by default; long manual runs switch it off to keep memory flat (the
    // history of ended streams goes with it).
    void SetRecording(bool on);
    // Waits until at least `count` messages of cmd were received.
    bool WaitForCmd(uint16_t cmd, size_t count, uint32_t timeoutMs) const;
    std::vector<ConnectionInfo> Connections() const;
    size_t OpenConnectionCount() const;
    // Closes (resets) every connection of the given role, e.g. to make the
    // heartbeat fail.
    int DropConnections(ConnRole role);

    // ---- configuration blocks, keyed by the get command and the index
    // Every block starts as a fixture of the right size whose bytes, the
    // reserved ones included, are not zero (the general block starts with
    // the device name "SimRecorder" and its terminator). Per-item blocks
    // exist for 16 items, channel blocks for more when the capacity record
    // counts more channels; requests reach those the capacity record counts.
    // The system time (get 0x0313) is the device's clock: it runs on from
    // the date and time last set, here or by a client's write, in whole
    // seconds of the monotonic clock, and reads what it shows now (a record
    // that names no valid date and time, as the fixture's, stays as it is).
    std::vector<uint8_t> ConfigBlock(uint16_t getCmd, uint8_t index) const;
    void SetConfigBlock(uint16_t getCmd, uint8_t index, const std::vector<uint8_t>& block);
    // Off: the clock stops at what it reads now, for a test that reads back
    // the time it set; on (the default): it runs on from there.
    void SetClockRunning(bool on);
    // The device's configuration file for the export; the import stores here.
    std::vector<uint8_t> ConfigFile() const;
    void SetConfigFile(const std::vector<uint8_t>& file);
    std::vector<uint8_t> LastImportedConfig() const;

    // ---- alarms
    bool ManualAlarm() const;
    bool Armed() const;
    int AlarmClearCount() const;

    // ---- logs
    // Kept in the order given. A log search answers the entries of the
    // condition's type (0: every type) whose date and time, to the second,
    // lie within its period, both ends included, in that order, as many
    // whole entries in a packet as fit; a delete removes the entries of the
    // listed times, milliseconds included. The default log holds 40 entries
    // of 2026-12-01 to 2026-12-04, of types 1 to 4.
    std::vector<LogEntry> Logs() const;
    void SetLogs(const std::vector<LogEntry>& logs);

    // ---- capacity, status, disks
    // Capacity (74 bytes), status (75 bytes) and disk records (76 bytes
    // each; the default list has disk 1 at port 1, disk 2 at port 5 and an
    // unused entry with an empty serial).
    // The default record has 4 channels (bytes 53 and 63 say 4, byte 69 0),
    // 1 audio input, 4 alarm inputs, 2 alarm outputs.
    std::vector<uint8_t> Capacity() const;
    // Also sets the counts that per-item requests are checked against:
    // - channels: the sum of bytes 63 and 69 (the record's two channel
    //   counts), at most 256; byte 53 is stored as that sum (255 at most) so
    //   that the record agrees with itself. A record that differs from the
    //   stored one in byte 53 alone (the way to set the channels before
    //   bytes 63 and 69 counted) sets the channels from byte 53, and bytes 63
    //   and 69 to (byte 53, 0). Channels beyond 16 get their configuration
    //   blocks, encoding records, quality tables, names and pictures as the
    //   first 16 have them (fixtures; the pictures of channel c % 16).
    // - alarm inputs and outputs: bytes 55 and 56, at most 16 each.
    // A record shorter than 74 bytes is stored as given (a short one still
    // counts channels from byte 53).
    void SetCapacity(const std::vector<uint8_t>& record);
    void SetStatus(const std::vector<uint8_t>& record);
    std::vector<std::vector<uint8_t>> Disks() const;
    void SetDisks(const std::vector<std::vector<uint8_t>>& records);
    // Answers of CMD_DISK_FORMAT_PROGRESS in turn (the last one repeats);
    // default 0, 35, 70, 100. Reaching 100 ends the format.
    void SetFormatProgress(const std::vector<uint8_t>& percents);
    int FormattingDisk() const;  // -1 when no format runs

    // ---- upgrade
    // Result of CMD_UPGRADE_START without force (0, 14 or 15 in practice);
    // with force it is always 0.
    void SetUpgradeStartResult(uint32_t result);
    // Delay of the answer to CMD_UPGRADE_END; nullopt = never answer.
    void SetUpgradeEndDelay(std::optional<uint32_t> delayMs);
    // Answers of CMD_UPGRADE_PROGRESS in turn (the last one repeats);
    // default 40, 80, 100.
    void SetUpgradeProgress(const std::vector<uint32_t>& percents);
    std::vector<UpgradePart> UpgradeParts() const;

    // ---- encoding, names, recording, snapshots
    // The six 32-byte encoding records of a channel (main stream 0-2, sub
    // stream 3-5).
    std::vector<uint8_t> EncodeRecords(uint8_t channel) const;
    // The name of every channel the device keeps one for (at least 16).
    std::vector<std::string> ChannelNames() const;
    // A name as the device keeps it: up to 32 bytes of any value (GBK text,
    // or bytes no encoding has; a NUL ends it early), answered in its 32-byte
    // field zero-padded, a name of 32 bytes without a terminator. Names
    // exist for channels up to 256 (whatever the count; channel 255 is
    // answered only in the list, as 255 asks for all) and for 16 alarm
    // inputs and outputs. False for an index beyond those or a longer name.
    bool SetNameBytes(SimNameKind kind, uint8_t index, const std::string& bytes);
    std::string NameBytes(SimNameKind kind, uint8_t index) const;
    bool Recording(uint8_t channel) const;
    int SnapshotCount(uint8_t channel) const;

    // ---- stored records for the searches
    // Keyed by the search request (CMD_REC_SEARCH 34-byte records,
    // CMD_REC_SEGMENT_SEARCH 12, CMD_PIC_SEARCH 42, CMD_BOOKMARK_SEARCH 49).
    // Answers put as many whole records in a packet as fit and mark the last
    // packet; record and picture searches keep only the listed channels.
    // Setting a record or segment search's list makes that search answer
    // from it again after SetRecordings.
    std::vector<std::vector<uint8_t>> SearchRecords(uint16_t searchCmd) const;
    void SetSearchRecords(uint16_t searchCmd, const std::vector<std::vector<uint8_t>>& records);
    bool IsLocked(const std::vector<uint8_t>& recFile) const;

    // ---- streams (SimStreamTypes.h: how they run)
    // What a channel's streams show (the channels the device has data for,
    // at least 16); streams that run keep
    // what they started with.
    void SetChannelVideo(uint8_t channel, const SimChannelVideo& video);
    SimChannelVideo ChannelVideo(uint8_t channel) const;
    static SimChannelVideo DefaultChannelVideo(uint8_t channel);
    // The loop a stream of the channel sends (stream 1 main, 2 sub), encoded
    // now if no stream needed it yet; null when it cannot be encoded. Its
    // video payloads in order, repeated, are the stream's video.
    std::shared_ptr<const SimMediaClip> StreamClip(uint8_t channel, uint8_t stream) const;
    // A channel's recordings (ascending start); from the first call on,
    // record and segment searches answer from the recordings of all channels
    // (see SetSearchRecords) and playback plays only inside them. Deleting a
    // record file deletes its recording. A record file gives the size of
    // the recording's file, which the channel's main-picture loop decides:
    // the first record search of a channel encodes that loop if no stream
    // did yet.
    void SetRecordings(uint8_t channel, const std::vector<SimRecording>& recordings);
    std::vector<SimRecording> Recordings(uint8_t channel) const;
    // The 34-byte record file a search reports for a recording of the
    // channel as it is now.
    std::vector<uint8_t> RecordFile(uint8_t channel, const SimRecording& recording) const;
    // Every stream (live view or playback) that starts afterwards sends its
    // first frame, a key frame, `ms` after its answer and nothing before,
    // as a device with a long key-frame interval that starts a stream at
    // its next key frame; key-frame requests do not hasten it. 0 (the
    // default): at once.
    void SetFirstKeyFrameDelay(uint32_t ms);
    void AddStreamScript(const StreamScript& script);
    void ClearStreamScripts();
    // Every stream since the start (or the last ClearStreams), running or
    // ended, in the order of their connections.
    std::vector<SimStreamInfo> Streams() const;
    size_t RunningStreamCount() const;
    void ClearStreams();
    // Polls Streams() every 10 ms until `done` says so; false after timeoutMs.
    bool WaitForStreams(const std::function<bool(const std::vector<SimStreamInfo>&)>& done, uint32_t timeoutMs) const;

private:
    std::unique_ptr<CSimServer> m_pServer;  // owned; its threads end in Stop
};

}  // namespace devsim
