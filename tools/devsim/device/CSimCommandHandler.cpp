/*
 * Answers the simulated recorder's protocol commands on a connection. Handle records each request,
 * applies any command script (delay, stray messages, close, forced result, replacement packets),
 * authenticates the first command, dispatches through Execute to a method per command group,
 * journals the outcome and sends the reply. Each group method returns a Reply that says whether to
 * answer, with what result, body or prebuilt packets, after what delay, and an `after` action run
 * once the answer is out, for pushes, power-down, streams and downloads. Device state is touched
 * only inside m_server.State().With; imports, upgrades and picture browsing keep their progress in
 * conn.Progress().
 */
#include "CSimCommandHandler.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "CByteReader.h"
#include "CByteWriter.h"
#include "CSimClipCache.h"
#include "CSimConnection.h"
#include "CSimRecordingFile.h"
#include "CSimRecordings.h"
#include "CSimServer.h"
#include "DebugSink.h"
#include "SimConfigTable.h"

namespace devsim {

namespace {

constexpr size_t kUserRecord = 140;
constexpr size_t kMaxUsers = kMaxData / kUserRecord;  // 29 fit one answer
constexpr size_t kDiskRecord = 76;
constexpr size_t kLogCond = 28;
constexpr size_t kTimeRecord = 12;
constexpr size_t kRecFile = 34;
constexpr size_t kPicFile = 42;
constexpr size_t kBookmark = 49;
constexpr size_t kEncodeRecord = 32;
constexpr size_t kNameField = 32;
constexpr uint32_t kMaxImport = 16 * 1024 * 1024;
constexpr size_t kUpgradeEntry = 28;
constexpr uint8_t kPushClass = 0x07;
constexpr char kDownloadMarker[] = "VORTANE-MIRELHOX";
// The marker's length without the string's terminating zero; StreamDownload may send it whole or
// in two halves.
constexpr size_t kMarkerLen = 16;
// The least pause between the two halves of a split marker; a longer chunk gap from the script is
// used instead.
constexpr uint32_t kMarkerSplitGapMs = 200;

// Pushed event codes the device raises by itself.
enum : uint8_t {
    EVT_KICKED = 1,
    EVT_SHUTDOWN = 4,
    EVT_REBOOT = 5,
    EVT_FACTORY_RESET = 6,
    EVT_MANUAL_ALARM = 87,
    EVT_ALARM_CLEAR = 89,
    EVT_DEFENCE = 90,
    EVT_PLAYBACK_END = 128,
};

constexpr size_t kLiveRequest = 11;
constexpr size_t kPlaybackRequest = 34;

// Reads a zero-terminated text of at most `size` bytes at `offset`, clamped to the data's end; an
// offset at or past the end gives an empty string, and a field with no zero gives all its bytes.
// For example, 10 bytes of data, offset 8 and size 32 read at most 2 bytes.
std::string TextOf(const std::vector<uint8_t>& data, size_t offset, size_t size) {
    if (offset >= data.size()) return {};
    size_t n = std::min(size, data.size() - offset);
    const char* p = reinterpret_cast<const char*>(data.data() + offset);
    return std::string(p, strnlen(p, n));
}

// A name goes out as the device keeps it: a name of the whole field has no
// terminator.
std::vector<uint8_t> NameField(const std::string& name) {
    // Longer names are cut to the field; shorter ones are padded with zeros.
    std::vector<uint8_t> out(kNameField, 0);
    std::copy_n(name.begin(), std::min(name.size(), kNameField), out.begin());
    return out;
}

// As many names as the device has, as far as one answer holds them.
std::vector<uint8_t> NameList(const std::vector<std::string>& names, size_t count) {
    std::vector<uint8_t> out;
    // Stops at the smaller of `count` and the names kept, and before a further field would take
    // the answer past kMaxData.
    for (size_t i = 0; i < count && i < names.size() && out.size() + kNameField <= kMaxData; ++i) {
        auto field = NameField(names[i]);
        out.insert(out.end(), field.begin(), field.end());
    }
    return out;
}

// Writes 32 + 32 + 64 + 4 + 4 + 4 = 140 bytes, kUserRecord, in the layout DecodeUser reads back;
// `state` is the login state the user list reports.
std::vector<uint8_t> EncodeUser(const Account& a, uint32_t state) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.FixedText(a.strName, 32);
    w.FixedText(a.strPassword, 32);
    w.FixedText(a.strRemark, 64);
    w.U32(a.dwLevel);
    w.Bytes(a.byRes, 4);
    w.U32(state);
    return out;
}

// The 12 bytes after the texts hold level, four reserved bytes and the state; the state is not
// read back.
Account DecodeUser(const std::vector<uint8_t>& data) {
    Account a;
    a.strName = TextOf(data, 0, 32);
    a.strPassword = TextOf(data, 32, 32);
    a.strRemark = TextOf(data, 64, 64);
    // Needs at least 128 bytes; Users calls this only with records of exactly kUserRecord bytes.
    CByteReader r(data.data() + 128, data.size() - 128);
    a.dwLevel = r.U32();
    r.Bytes(a.byRes, 4);
    return a;
}

// Variable length: time, u32 type, u8 channel, two 32-byte texts, then a u32 length and the text
// cut to 255 bytes, which is why Packets splits log answers by whole entries.
std::vector<uint8_t> EncodeLog(const LogEntry& e) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.Bytes(e.time, sizeof(e.time));
    w.U32(e.dwType);
    w.U8(e.byChannel);
    w.FixedText(e.strUser, 32);
    w.FixedText(e.strRemoteIp, 32);
    std::string text = e.strText.substr(0, 255);
    w.U32(static_cast<uint32_t>(text.size()));
    w.Bytes(text.data(), text.size());
    return out;
}

// A device date and time to the second as one number in the order of
// time: the calendar's fields as they stand, so that a period or an entry
// of any date, valid or not, still compares.
uint64_t TimeKey(const uint8_t* t) {
    // The little-endian year takes the top bits and month, day, hour, minute and second one byte
    // each below it, skipping the unused byte 4, so numeric order follows calendar order: month 3
    // day 31 keys lower than month 4 day 1 because the month byte sits above the day byte.
    const uint64_t year = t[0] | t[1] << 8;
    return year << 40 | uint64_t{t[2]} << 32 | uint64_t{t[3]} << 24 | uint64_t{t[5]} << 16 | uint64_t{t[6]} << 8 | t[7];
}

// Lowercase hex of the SHA-256 digest, two characters per byte with the high nibble first, 64 in
// all.
std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes.data(), bytes.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// A connection's role is fixed by its first command: login makes a command connection, the
// message-channel and heartbeat commands their own roles, and anything else a data connection,
// which StreamStart requires.
ConnRole RoleOf(uint16_t cmd) {
    switch (cmd) {
        case CMD_LOGIN: return ConnRole::Command;
        case CMD_MSG_CHANNEL: return ConnRole::Message;
        case CMD_HEARTBEAT: return ConnRole::Heartbeat;
        default: return ConnRole::Data;
    }
}

// Number of encoding records a selector moves, and the first of them.
size_t EncodeCount(uint8_t group, uint8_t index, size_t* first) {
    if (group == 0) {
        *first = 0;
        return 6;
    }
    if (group == 1 && index == 0) {
        *first = 0;
        return 3;
    }
    size_t slot = group == 1 ? index : 3 + index;
    *first = std::min<size_t>(slot, 5);
    return 1;
}

}  // namespace

// For a configuration block only its set command is reserved to the administrator, its get is open
// to every account; Execute refuses a reserved command unless the connection's level is 0.
bool CSimCommandHandler::IsAdminOnly(uint16_t cmd) {
    if (const CfgBlockInfo* block = FindCfgBlock(cmd)) return block->wSet == cmd;
    switch (cmd) {
        case CMD_USER_ADD:
        case CMD_USER_MODIFY:
        case CMD_USER_DELETE:
        case CMD_USER_KICK:
        case CMD_CHAN_NAME_SET:
        case CMD_ENCODE_SET:
        case CMD_SHUTDOWN:
        case CMD_REBOOT:
        case CMD_RESET:
        case CMD_UPGRADE_START:
        case CMD_CONFIG_IMPORT:
        case CMD_LOG_DELETE:
        case CMD_LOG_CLEAR:
        case CMD_DISK_INFO_SET:
        case CMD_DISK_FORMAT_START:
        case CMD_REC_DELETE:
            return true;
        default:
            return false;
    }
}

// A reply with the given result and no body; callers also pass RES_OK or a computed result through
// it to answer without a body.
CSimCommandHandler::Reply CSimCommandHandler::Fail(uint32_t result) {
    Reply reply;
    reply.dwResult = result;
    return reply;
}

// A body answer; bBody is what SendReply turns into a wDataLen of 1.
CSimCommandHandler::Reply CSimCommandHandler::Data(std::vector<uint8_t> data) {
    Reply reply;
    reply.data = std::move(data);
    reply.bBody = true;
    return reply;
}

// Command n is answered as n + 1; the request's channel is echoed unless the device is set to
// answer on channel zero, for every command or for this one.
SimMessage CSimCommandHandler::Answer(const SimMessage& req, uint32_t result) const {
    SimMessage ans;
    const bool zero = m_server.State().With(
        [&](SimDeviceData& d) { return d.bAnswerChannelZero || d.answerChannelZeroCmds.contains(req.Cmd()); });
    ans.byChannel = zero ? 0 : req.byChannel;
    ans.SetCmd(static_cast<uint16_t>(req.Cmd() + 1));
    ans.dwResult = result;
    return ans;
}

// A connection's role is set only by its first message, and every request is recorded before any
// script can delay, drop or close it.
void CSimCommandHandler::Handle(CSimConnection& conn, const SimMessage& req, const std::vector<uint8_t>& plain) {
    bool first = conn.Role() == ConnRole::Unknown;
    if (first) conn.SetRole(RoleOf(req.Cmd()));
    m_server.Record(conn, req, plain);

    std::optional<CommandScript> script = m_server.TakeScript(req.Cmd());
    if (script) {
        // When Pause returns false nothing more is sent, and the request is journaled as
        // unanswered.
        if (script->dwDelayMs > 0 && !conn.Pause(script->dwDelayMs)) {
            m_server.Journal(conn, req, std::nullopt);
            return;
        }
        // Stray messages go out before any answer, and before a scripted close.
        for (const auto& stray : script->stray) conn.Send(stray);
        if (script->eMode == ReplyMode::Close) {
            m_server.Journal(conn, req, std::nullopt);
            conn.Close();
            return;
        }
    }

    Reply reply;
    // A scripted error result applies even before authentication: nothing is checked or executed,
    // and the connection closes only if the script's mode says so.
    if (script && script->result && *script->result != RES_OK) {
        // A scripted refusal: the device does nothing.
        reply = Fail(*script->result);
    } else if (!conn.Authenticated()) {
        uint32_t result = Authenticate(conn, req);
        if (result != RES_OK) {
            reply = Fail(result);
            reply.bCloseAfter = true;
        } else {
            reply = Execute(conn, req);
        }
    } else {
        reply = Execute(conn, req);
    }
    // In silent mode the command has still run and its state changes stay, but neither the answer
    // nor the after action happens; dropping the reply also releases whatever the after action
    // held.
    if (script && script->eMode == ReplyMode::Silent) {
        m_server.Journal(conn, req, std::nullopt);
        return;
    }
    // Before the answer: what follows it may be a stream that runs for long.
    m_server.Journal(conn, req, AnsweredResult(reply, script ? &*script : nullptr));
    SendReply(conn, req, reply, script ? &*script : nullptr);
    // The after action runs on this thread once SendReply returns.
    if (reply.after) reply.after(conn);
    // bCloseAfter may also have been set inside SendReply, when scripted packets end in a close.
    if (reply.bCloseAfter || (script && script->eMode == ReplyMode::AnswerClose)) conn.Close();
}

// The account is copied out under the state lock; names must match exactly, and the account's
// level stays on the connection for the administrator check in Execute.
uint32_t CSimCommandHandler::Authenticate(CSimConnection& conn, const SimMessage& req) {
    auto account = m_server.State().With([&](SimDeviceData& d) -> std::optional<Account> {
        for (const auto& a : d.accounts) {
            if (a.strName == req.strUserName) return a;
        }
        return std::nullopt;
    });
    if (!account) return RES_NO_USER;
    if (account->strPassword != req.strPassword) return RES_WRONG_PASSWORD;
    conn.SetAccount(account->strName, account->dwLevel);
    return RES_OK;
}

// Order of precedence: the reply's answer delay, then a packet list (the script's replacing the
// reply's), which is sent even when the reply would not answer, then the single answer with the
// script's fields laid over it.
void CSimCommandHandler::SendReply(CSimConnection& conn, const SimMessage& req, Reply& reply,
                                   const CommandScript* script) {
    if (reply.dwAnswerDelayMs > 0 && !conn.Pause(reply.dwAnswerDelayMs)) return;
    std::optional<std::vector<SimMessage>> packets = reply.packets;
    if (script && script->packets) packets = script->packets;
    if (packets) {
        // The script's gap goes only between packets, never before the first.
        uint32_t gap = script ? script->dwPacketGapMs : 0;
        for (size_t i = 0; i < packets->size(); ++i) {
            if (i > 0 && gap > 0 && !conn.Pause(gap)) return;
            if (!conn.Send((*packets)[i])) return;
        }
        if (script && script->eAfterPackets == ReplyMode::Close) reply.bCloseAfter = true;
        return;
    }
    if (!reply.bAnswer) return;

    SimMessage ans = Answer(req, reply.dwResult);
    ans.data = std::move(reply.data);
    // wDataLen serves here as a flag: 1 when the answer carries a body.
    ans.wDataLen = reply.bBody ? 1 : 0;
    if (script) {
        if (script->result) ans.dwResult = *script->result;
        if (script->data) {
            ans.data = *script->data;
            // Scripted data replaces the body; empty scripted data sends no body.
            ans.wDataLen = ans.data.empty() ? 0 : 1;
        }
        if (script->type) {
            ans.byType = *script->type;
            ans.wDataLen = 1;
        }
        if (script->answerCmd) ans.SetCmd(*script->answerCmd);
        // A scripted answer goes out with the script's frame fault, split point, split gap and
        // wDataLen.
        conn.Send(ans, script->eFault, script->splitAt, script->dwSplitGapMs, script->wDataLen);
        return;
    }
    conn.Send(ans);
}

// Mirrors SendReply's choice: with packets, the first packet's result, or none when the list is
// empty; with no answer, none; otherwise the scripted result before the reply's.
std::optional<uint32_t> CSimCommandHandler::AnsweredResult(const Reply& reply, const CommandScript* script) {
    const auto& packets = script && script->packets ? script->packets : reply.packets;
    if (packets) return packets->empty() ? std::nullopt : std::optional<uint32_t>(packets->front().dwResult);
    if (!reply.bAnswer) return std::nullopt;
    return script && script->result ? *script->result : reply.dwResult;
}

// Only the connection that started an upgrade clears the device's upgrade flag, so that after it
// drops a new upgrade start is not refused with RES_UPGRADING.
void CSimCommandHandler::OnConnectionEnd(CSimConnection& conn) {
    if (!conn.Progress().bUpgrade) return;
    m_server.State().With([](SimDeviceData& d) { d.bUpgrading = false; });
}

// Pushed events use the push class with the event code as subcommand; the optional user name is
// passed on to the server together with the message.
void CSimCommandHandler::Push(uint8_t event, uint8_t channel, std::vector<uint8_t> data, const std::string* user) {
    SimMessage msg;
    msg.byClass = kPushClass;
    msg.bySubCmd = event;
    msg.byChannel = channel;
    msg.data = std::move(data);
    m_server.PushToMessageConnections(msg, FrameFault::None, user);
}

// Items are never split: an item that would take a packet past kMaxData starts a new one, and an
// item larger than kMaxData goes alone into one packet. With items A, B and C, where A and B fit
// together but C does not, the packets are [A B] and [C], with byFlag 1 on the last. No items give
// one empty final packet, the answer for nothing found. Each packet copies the header Answer
// builds.
std::vector<SimMessage> CSimCommandHandler::Packets(const SimMessage& req,
                                                    const std::vector<std::vector<uint8_t>>& items) const {
    // Whole items per packet, as many as fit; the last packet is marked.
    std::vector<SimMessage> out;
    SimMessage packet = Answer(req, RES_OK);
    packet.wDataLen = 1;
    for (const auto& item : items) {
        if (!packet.data.empty() && packet.data.size() + item.size() > kMaxData) {
            out.push_back(packet);
            packet.data.clear();
        }
        packet.data.insert(packet.data.end(), item.begin(), item.end());
    }
    packet.byFlag = 1;
    out.push_back(packet);
    return out;
}

// The administrator check comes first, for every command; configuration blocks are found through
// their table before the switch, and any command not listed falls to Records.
CSimCommandHandler::Reply CSimCommandHandler::Execute(CSimConnection& conn, const SimMessage& req) {
    uint16_t cmd = req.Cmd();
    if (IsAdminOnly(cmd) && conn.Level() != 0) return Fail(RES_NO_PERMISSION);
    if (FindCfgBlock(cmd) != nullptr) return Config(req);
    switch (cmd) {
        case CMD_LOGIN: {
            // A new login on an open connection is checked like the first.
            uint32_t result = Authenticate(conn, req);
            Reply reply = Fail(result);
            reply.bCloseAfter = result != RES_OK;
            return reply;
        }
        case CMD_LOGOUT:
        case CMD_MSG_CHANNEL:
        case CMD_HEARTBEAT:
            return Reply{};
        case CMD_USER_LIST:
        case CMD_USER_ADD:
        case CMD_USER_MODIFY:
        case CMD_USER_DELETE:
        case CMD_USER_KICK:
            return Users(conn, req);
        case CMD_CONFIG_EXPORT:
            return ConfigExport(req);
        case CMD_CONFIG_IMPORT:
            return ConfigImport(conn, req);
        case CMD_MANUAL_ALARM_SWITCH:
        case CMD_MANUAL_ALARM_STATUS:
        case CMD_ALARM_CLEAR:
        case CMD_DEFENCE_SWITCH:
        case CMD_DEFENCE_STATUS:
            return Alarms(req);
        case CMD_LOG_SEARCH:
        case CMD_LOG_DELETE:
        case CMD_LOG_CLEAR:
            return Logs(req);
        case CMD_STATUS_GET:
        case CMD_CAPACITY_GET:
        case CMD_DISK_LIST:
        case CMD_DISK_INFO_GET:
        case CMD_DISK_INFO_SET:
        case CMD_DISK_FORMAT_START:
        case CMD_DISK_FORMAT_STOP:
        case CMD_DISK_FORMAT_PROGRESS:
        case CMD_DDNS_TEST:
        case CMD_PPPOE_TEST:
        case CMD_EMAIL_TEST:
            return Maintenance(req);
        case CMD_SHUTDOWN:
        case CMD_REBOOT:
        case CMD_RESET:
            return Power(req);
        case CMD_UPGRADE_START:
        case CMD_UPGRADE_PART:
        case CMD_UPGRADE_DATA:
        case CMD_UPGRADE_PART_END:
        case CMD_UPGRADE_END:
        case CMD_UPGRADE_STOP:
        case CMD_UPGRADE_PROGRESS:
            return Upgrade(conn, req);
        case CMD_CHAN_NAME_GET:
        case CMD_CHAN_NAME_SET:
        case CMD_GPIO_IN_NAMES:
        case CMD_GPIO_OUT_NAMES:
        case CMD_ENCODE_GET:
        case CMD_ENCODE_SET:
        case CMD_REF_QUALITY_GET:
        case CMD_RECORD_START:
        case CMD_RECORD_STOP:
        case CMD_RECORD_STATUS:
        case CMD_SNAPSHOT:
            return Preview(req);
        case CMD_REC_SEARCH:
        case CMD_REC_SEGMENT_SEARCH:
        case CMD_PIC_SEARCH:
        case CMD_BOOKMARK_SEARCH:
            return Search(req);
        case CMD_REALPLAY_START:
        case CMD_PLAYBACK_START:
            return StreamStart(conn, req);
        case CMD_REALPLAY_STOP:
        case CMD_PLAYBACK_STOP:
        case CMD_IFRAME_MAKE:
        case CMD_REALPLAY_AUDIO_SWITCH:
        case CMD_REALPLAY_AUDIO_STATUS:
        case CMD_PLAYBACK_AUDIO_SWITCH:
        case CMD_PLAYBACK_AUDIO_STATUS:
        case CMD_PLAYBACK_CONTROL:
            return StreamCommand(req);
        default:
            return Records(conn, req);
    }
}

// The live request reads u8 stream, one skipped byte, u32 transfer mode and u32 client socket; the
// playback request reads device times at offsets 4 and 16 and the client socket at offset 29.
CSimCommandHandler::Reply CSimCommandHandler::StreamStart(CSimConnection& conn, const SimMessage& req) {
    // A stream takes its connection over: it must be a connection of its own.
    if (conn.Role() != ConnRole::Data) return Fail(RES_OPERATE);
    bool live = req.Cmd() == CMD_REALPLAY_START;
    const size_t size = live ? kLiveRequest : kPlaybackRequest;
    if (req.data.size() != size) return Fail(RES_WRONG_PARAM);
    CSimStream::Setup setup;
    SimStreamInfo& info = setup.info;
    info.dwConnId = conn.Id();
    info.eKind = live ? StreamKind::Live : StreamKind::Playback;
    info.byChannel = req.byChannel;
    info.strUser = conn.User();
    info.request = req.data;
    CByteReader r(req.data.data(), req.data.size());
    std::optional<SimPicture> picture;
    if (live) {
        info.byStream = r.U8();
        r.Skip(1);
        uint32_t transMode = r.U32();
        info.dwClientSocket = r.U32();
        // Stream 1 selects the main picture and 2 the sub picture; only transfer mode 0 is
        // accepted.
        if ((info.byStream != 1 && info.byStream != 2) || transMode != 0) return Fail(RES_WRONG_PARAM);
    } else {
        auto start = CSimRecordings::DeviceTimeUs(req.data.data() + 4);
        auto stop = CSimRecordings::DeviceTimeUs(req.data.data() + 16);
        // Times that do not convert are refused, as is a stop before the start; equal times are
        // accepted.
        if (!start || !stop || *stop < *start) return Fail(RES_WRONG_PARAM);
        info.qwRangeStartUs = *start;
        info.qwRangeEndUs = *stop;
        info.dwClientSocket = CByteReader(req.data.data() + 29, 4).U32();
    }
    bool known = m_server.State().With([&](SimDeviceData& d) {
        // The channel must be below both the configured video input count and the number of video
        // entries kept.
        if (info.byChannel >= std::min<size_t>(d.wVideoIn, d.video.size())) return false;
        const SimChannelVideo& video = d.video[info.byChannel];
        picture = info.byStream == 2 ? video.sub : video.main;
        setup.bAudio = video.bAudio;
        setup.dwFirstFrameDelayMs = d.dwFirstKeyFrameDelayMs;
        if (!live) setup.spans = CSimRecordings::PlaySpans(d, info.byChannel, info.qwRangeStartUs, info.qwRangeEndUs);
        return true;
    });
    if (!known) return Fail(RES_WRONG_PARAM);
    // Called outside the state lock, since the first request for a picture waits for its encoding;
    // a picture that cannot be encoded is answered with RES_OPERATE.
    setup.clip = CSimClipCache::Get(*picture);
    if (!setup.clip) return Fail(RES_OPERATE);
    // A stream script for this kind and channel sets the first frame number, 1 when it names none,
    // and the faults to inject.
    if (auto script = m_server.Streams().TakeScript(info.eKind, info.byChannel)) {
        setup.byFirstFrameNo = script->firstFrameNo.value_or(1);
        setup.faults = script->faults;
    }
    auto stream = std::make_shared<CSimStream>(std::move(setup));
    if (!stream->Valid()) return Fail(RES_OPERATE);
    // The connection takes the stream's client socket, by which stop commands later find and close
    // it.
    conn.SetClientSocket(stream->ClientSocket());

    // Registered before the answer goes out, so that a command the client
    // sends as soon as it has the answer finds the stream; whatever becomes
    // of the reply, the stream leaves the table with it.
    struct Registration {
        // Adds in its constructor and removes in its destructor, which runs when the last copy of
        // the after action holding it is destroyed, whether or not that action ran.
        Registration(CSimStreamTable& t, std::shared_ptr<CSimStream> s) : table(t), stream(std::move(s)) { table.Add(stream); }
        ~Registration() { table.Remove(stream); }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        CSimStreamTable& table;
        std::shared_ptr<CSimStream> stream;
    };
    auto registration = std::make_shared<Registration>(m_server.Streams(), stream);
    Reply reply;
    // After the answer the stream runs on this connection; when it ends, its channel's
    // playback-end event carries the client socket and goes out with the stream's user.
    reply.after = [this, registration](CSimConnection& c) {
        registration->stream->Run(c, [this](const SimStreamInfo& ended) {
            std::vector<uint8_t> data;
            CByteWriter(data).U32(ended.dwClientSocket);
            Push(EVT_PLAYBACK_END, ended.byChannel, std::move(data), &ended.strUser);
        });
    };
    return reply;
}

// Each body starts with the u32 client socket; the audio switches add one byte and playback
// control two u32 values, command then value.
CSimCommandHandler::Reply CSimCommandHandler::StreamCommand(const SimMessage& req) {
    uint16_t cmd = req.Cmd();
    size_t size = 4;
    if (cmd == CMD_REALPLAY_AUDIO_SWITCH || cmd == CMD_PLAYBACK_AUDIO_SWITCH) size = 5;
    if (cmd == CMD_PLAYBACK_CONTROL) size = 12;
    if (req.data.size() != size) return Fail(RES_WRONG_PARAM);
    CByteReader r(req.data.data(), req.data.size());
    uint32_t socket = r.U32();
    // A key frame may be asked for on either kind of stream.
    bool live = (cmd >> 8) == (CMD_REALPLAY_START >> 8);
    auto stream = m_server.Streams().Find(live ? StreamKind::Live : StreamKind::Playback, socket);
    // A key frame request not found as the kind its high byte gives is looked up among playback
    // streams as well.
    if (!stream && cmd == CMD_IFRAME_MAKE) stream = m_server.Streams().Find(StreamKind::Playback, socket);
    if (!stream) return Fail(RES_WRONG_PARAM);
    switch (cmd) {
        case CMD_REALPLAY_STOP:
        case CMD_PLAYBACK_STOP:
            // The stop is marked first, so that the stream's end is seen as asked for when its
            // connection is closed.
            stream->MarkStopRequested();
            m_server.CloseByClientSocket(socket);
            return Reply{};
        case CMD_IFRAME_MAKE:
            stream->RequestKeyFrame();
            return Reply{};
        case CMD_REALPLAY_AUDIO_SWITCH:
        case CMD_PLAYBACK_AUDIO_SWITCH:
            stream->SetAudio(r.U8() != 0);
            return Reply{};
        case CMD_REALPLAY_AUDIO_STATUS:
        case CMD_PLAYBACK_AUDIO_STATUS:
            return Data({static_cast<uint8_t>(stream->Audio() ? 1 : 0)});
        default: {  // CMD_PLAYBACK_CONTROL
            // Read into a variable first, since the order in which a call's arguments are
            // evaluated is unspecified and the command must be read before the value.
            uint32_t command = r.U32();
            return Fail(stream->Control(command, r.U32()));
        }
    }
}

CSimCommandHandler::Reply CSimCommandHandler::Users(CSimConnection& conn, const SimMessage& req) {
    switch (req.Cmd()) {
        case CMD_USER_LIST: {
            auto accounts = m_server.State().With([](SimDeviceData& d) { return d.accounts; });
            std::vector<uint8_t> out;
            // At most kMaxUsers records, so the list fits one answer; state 2 marks an account
            // with a login, 0 one without.
            for (size_t i = 0; i < accounts.size() && i < kMaxUsers; ++i) {
                uint32_t state = m_server.UserLoggedIn(accounts[i].strName) ? 2 : 0;
                auto rec = EncodeUser(accounts[i], state);
                out.insert(out.end(), rec.begin(), rec.end());
            }
            return Data(std::move(out));
        }
        case CMD_USER_ADD:
        case CMD_USER_MODIFY: {
            if (req.data.size() != kUserRecord) return Fail(RES_WRONG_PARAM);
            Account user = DecodeUser(req.data);
            // Only levels 0 and 1 are accepted; level 0 is the one Execute treats as
            // administrator.
            if (user.strName.empty() || user.dwLevel > 1) return Fail(RES_WRONG_PARAM);
            bool add = req.Cmd() == CMD_USER_ADD;
            uint32_t result = m_server.State().With([&](SimDeviceData& d) -> uint32_t {
                auto it = std::find_if(d.accounts.begin(), d.accounts.end(),
                                       [&](const Account& a) { return a.strName == user.strName; });
                if (add) {
                    // A duplicate name or a full table is refused, so the table never holds more
                    // accounts than the list can answer.
                    if (it != d.accounts.end() || d.accounts.size() >= kMaxUsers) return RES_OPERATE;
                    d.accounts.push_back(user);
                    return RES_OK;
                }
                if (it == d.accounts.end()) return RES_NO_USER;
                *it = user;
                return RES_OK;
            });
            return Fail(result);
        }
        case CMD_USER_DELETE:
        case CMD_USER_KICK: {
            // The name is the zero-terminated text filling the body.
            std::string name = TextOf(req.data, 0, req.data.size());
            if (name.empty()) return Fail(RES_WRONG_PARAM);
            bool kick = req.Cmd() == CMD_USER_KICK;
            bool found = m_server.State().With([&](SimDeviceData& d) {
                auto it = std::find_if(d.accounts.begin(), d.accounts.end(),
                                       [&](const Account& a) { return a.strName == name; });
                if (it == d.accounts.end()) return false;
                // A kick finds the account but keeps it.
                if (!kick) d.accounts.erase(it);
                return true;
            });
            if (!found) return Fail(RES_NO_USER);
            if (!kick) return Reply{};
            Reply reply;
            std::string by = conn.User();
            // After the answer, the kicked user is pushed EVT_KICKED with the kicking user's name
            // and a terminating zero, then that user's connections are closed.
            reply.after = [this, name, by](CSimConnection&) {
                std::vector<uint8_t> data(by.begin(), by.end());
                data.push_back(0);
                Push(EVT_KICKED, 0, data, &name);
                m_server.CloseConnections(std::nullopt, &name, false);
            };
            return reply;
        }
        default:
            return Fail(RES_OPERATE);
    }
}

CSimCommandHandler::Reply CSimCommandHandler::Config(const SimMessage& req) {
    const CfgBlockInfo* block = FindCfgBlock(req.Cmd());
    // A block's own set command sets it; its get command reads it.
    bool set = block->wSet == req.Cmd();
    // Device-scope blocks always use index 0; other scopes use the request's channel.
    uint8_t index = block->eScope == CfgScope::Device ? 0 : req.byChannel;
    return m_server.State().With([&](SimDeviceData& d) -> Reply {
        if (index >= CSimDeviceState::ItemCount(d, block->eScope)) return Fail(RES_WRONG_PARAM);
        auto current = CSimDeviceState::ConfigBlock(d, block->wGet, index);
        // A block the device lacks answers a get with RES_GET_CONFIG and a set with
        // RES_WRONG_PARAM.
        if (!current) return Fail(set ? RES_WRONG_PARAM : RES_GET_CONFIG);
        if (!set) return Data(std::move(*current));
        // A table size of 0 accepts any non-empty body; otherwise the body must match the size
        // exactly.
        bool sizeOk = block->size == 0 ? !req.data.empty() : req.data.size() == block->size;
        if (!sizeOk) return Fail(RES_WRONG_PARAM);
        CSimDeviceState::SetConfigBlock(d, block->wGet, index, req.data);
        return Reply{};
    });
}

// The file is copied out under the lock and cut into kMaxData pieces; since all pieces but the
// last fill a packet, Packets sends one piece per packet, and an empty file gives one empty final
// packet.
CSimCommandHandler::Reply CSimCommandHandler::ConfigExport(const SimMessage& req) {
    auto file = m_server.State().With([](SimDeviceData& d) { return d.configFile; });
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t at = 0; at < file.size(); at += kMaxData) {
        size_t n = std::min(kMaxData, file.size() - at);
        pieces.emplace_back(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + n));
    }
    Reply reply;
    reply.packets = Packets(req, pieces);
    return reply;
}

// The import spans several messages on one connection: the first, with byFlag 1 and a u32 size,
// opens it, and later messages append until the size is reached. With a size of 10, pieces of 6
// and 4 give no answer to the first and an answer to the second; a 5-byte piece after the 6 would
// make 11, which is refused and ends the import, so the next message must open it again.
CSimCommandHandler::Reply CSimCommandHandler::ConfigImport(CSimConnection& conn, const SimMessage& req) {
    SimConnProgress& p = conn.Progress();
    if (!p.bImporting) {
        if (req.byFlag != 1 || req.data.size() != 4) return Fail(RES_WRONG_PARAM);
        uint32_t size = CByteReader(req.data.data(), 4).U32();
        if (size == 0 || size > kMaxImport) return Fail(RES_WRONG_PARAM);
        p.bImporting = true;
        p.dwImportSize = size;
        p.importBytes.clear();
        return Reply{};
    }
    if (p.importBytes.size() + req.data.size() > p.dwImportSize) {
        p.bImporting = false;
        return Fail(RES_WRONG_PARAM);
    }
    p.importBytes.insert(p.importBytes.end(), req.data.begin(), req.data.end());
    if (p.importBytes.size() < p.dwImportSize) {
        Reply quiet;
        quiet.bAnswer = false;  // pieces before the last are not answered
        return quiet;
    }
    p.bImporting = false;
    m_server.State().With([&](SimDeviceData& d) {
        // The completed file becomes both the imported configuration and what a later export
        // returns.
        d.importedConfig = p.importBytes;
        d.configFile = p.importBytes;
    });
    return Reply{};
}

CSimCommandHandler::Reply CSimCommandHandler::Alarms(const SimMessage& req) {
    uint16_t cmd = req.Cmd();
    // The two status commands read one flag each and answer it as a single byte.
    if (cmd == CMD_MANUAL_ALARM_STATUS || cmd == CMD_DEFENCE_STATUS) {
        bool on = m_server.State().With([&](SimDeviceData& d) {
            return cmd == CMD_MANUAL_ALARM_STATUS ? d.bManualAlarm : d.bArmed;
        });
        return Data({static_cast<uint8_t>(on ? 1 : 0)});
    }
    Reply reply;
    // Clearing resets the manual alarm, counts the clear, and pushes EVT_ALARM_CLEAR once the
    // answer is out.
    if (cmd == CMD_ALARM_CLEAR) {
        m_server.State().With([](SimDeviceData& d) {
            d.bManualAlarm = false;
            ++d.iAlarmClears;
        });
        reply.after = [this](CSimConnection&) { Push(EVT_ALARM_CLEAR, 0, {}); };
        return reply;
    }
    // The switches take exactly one byte, 0 or 1; the new state is pushed after the answer.
    if (req.data.size() != 1 || req.data[0] > 1) return Fail(RES_WRONG_PARAM);
    bool on = req.data[0] != 0;
    bool manual = cmd == CMD_MANUAL_ALARM_SWITCH;
    m_server.State().With([&](SimDeviceData& d) { (manual ? d.bManualAlarm : d.bArmed) = on; });
    reply.after = [this, manual, on](CSimConnection&) {
        Push(manual ? EVT_MANUAL_ALARM : EVT_DEFENCE, 0, {static_cast<uint8_t>(on ? 1 : 0)});
    };
    return reply;
}

CSimCommandHandler::Reply CSimCommandHandler::Logs(const SimMessage& req) {
    switch (req.Cmd()) {
        case CMD_LOG_SEARCH: {
            // u32 type (0: every type), the period's start and end.
            if (req.data.size() != kLogCond) return Fail(RES_WRONG_PARAM);
            const uint32_t type = CByteReader(req.data.data(), 4).U32();
            const uint64_t from = TimeKey(req.data.data() + 4);
            const uint64_t to = TimeKey(req.data.data() + 4 + kTimeRecord);
            auto entries = m_server.State().With([&](SimDeviceData& d) {
                std::vector<std::vector<uint8_t>> out;
                for (const auto& e : d.logs) {
                    const uint64_t at = TimeKey(e.time);
                    if ((type == 0 || e.dwType == type) && at >= from && at <= to) out.push_back(EncodeLog(e));
                }
                return out;
            });
            Reply reply;
            reply.packets = Packets(req, entries);
            return reply;
        }
        case CMD_LOG_DELETE: {
            // The body is a list of 12-byte device times; each removes every entry whose time
            // matches it byte for byte.
            if (req.data.empty() || req.data.size() % kTimeRecord != 0) return Fail(RES_WRONG_PARAM);
            m_server.State().With([&](SimDeviceData& d) {
                for (size_t at = 0; at < req.data.size(); at += kTimeRecord) {
                    const uint8_t* time = req.data.data() + at;
                    std::erase_if(d.logs, [time](const LogEntry& e) { return std::memcmp(e.time, time, kTimeRecord) == 0; });
                }
            });
            return Reply{};
        }
        // CMD_LOG_CLEAR.
        default:
            m_server.State().With([](SimDeviceData& d) { d.logs.clear(); });
            return Reply{};
    }
}

// All of it runs under the state lock; the request's channel byte names the disk.
CSimCommandHandler::Reply CSimCommandHandler::Maintenance(const SimMessage& req) {
    uint8_t disk = req.byChannel;
    return m_server.State().With([&](SimDeviceData& d) -> Reply {
        auto find = [&]() {
            return std::find_if(d.disks.begin(), d.disks.end(), [&](const std::vector<uint8_t>& r) {
                // An empty serial marks an unused entry.
                return r.size() >= kDiskRecord && r[0] == disk && r[1] != 0;
            });
        };
        switch (req.Cmd()) {
            case CMD_STATUS_GET: return Data(d.status);
            case CMD_CAPACITY_GET: return Data(d.capacity);
            case CMD_DISK_LIST: {
                std::vector<uint8_t> out;
                // The records are joined as kept, unused entries included.
                for (const auto& r : d.disks) out.insert(out.end(), r.begin(), r.end());
                return Data(out);
            }
            case CMD_DISK_INFO_GET: {
                auto it = find();
                return it == d.disks.end() ? Fail(RES_WRONG_PARAM) : Data(*it);
            }
            case CMD_DISK_INFO_SET: {
                auto it = find();
                if (it == d.disks.end() || req.data.size() != kDiskRecord) return Fail(RES_WRONG_PARAM);
                // No settings change while any disk is formatting.
                if (d.iFormatDisk >= 0) return Fail(RES_DISK_FORMATTING);
                // The device keeps the disk's identity; only its settings change.
                (*it)[33] = req.data[33];
                (*it)[34] = req.data[34];
                return Reply{};
            }
            case CMD_DISK_FORMAT_START: {
                if (find() == d.disks.end() || req.data.size() != 4) return Fail(RES_WRONG_PARAM);
                if (d.iFormatDisk >= 0) return Fail(RES_DISK_FORMATTING);
                // One format at a time; starting one restarts the progress steps.
                d.iFormatDisk = disk;
                d.formatStep = 0;
                return Reply{};
            }
            case CMD_DISK_FORMAT_STOP:
                d.iFormatDisk = -1;
                return Reply{};
            case CMD_DISK_FORMAT_PROGRESS: {
                // Each query, for any disk, answers the next scripted percentage, and the last
                // repeats: {30, 70, 100} answers 30, 70, 100, 100. With no script the answer is
                // 100 at once.
                if (d.formatProgress.empty()) return Data({100});
                size_t step = std::min(d.formatStep, d.formatProgress.size() - 1);
                uint8_t percent = d.formatProgress[step];
                if (d.formatStep < d.formatProgress.size()) ++d.formatStep;
                // When the formatting disk reports 100, a u32 0 is written at bytes 36 to 39 of
                // its record and formatting ends.
                if (percent >= 100 && d.iFormatDisk == disk) {
                    auto it = find();
                    if (it != d.disks.end()) {
                        std::vector<uint8_t> state;
                        CByteWriter(state).U32(0);
                        std::copy(state.begin(), state.end(), it->begin() + 36);
                    }
                    d.iFormatDisk = -1;
                }
                return Data({percent});
            }
            // The tests check only the body's length.
            case CMD_DDNS_TEST: return Fail(req.data.size() == 331 ? RES_OK : RES_WRONG_PARAM);
            case CMD_PPPOE_TEST: return Fail(req.data.size() == 66 ? RES_OK : RES_WRONG_PARAM);
            default: return Fail(req.data.size() == 453 ? RES_OK : RES_WRONG_PARAM);
        }
    });
}

CSimCommandHandler::Reply CSimCommandHandler::Power(const SimMessage& req) {
    // Factory reset carries the body's first byte, 0 when the body is empty.
    uint8_t event = req.Cmd() == CMD_SHUTDOWN ? EVT_SHUTDOWN : req.Cmd() == CMD_REBOOT ? EVT_REBOOT : EVT_FACTORY_RESET;
    std::vector<uint8_t> value;
    if (event == EVT_FACTORY_RESET) value.push_back(req.data.empty() ? 0 : req.data[0]);
    Reply reply;
    // The device announces what it does, then goes down and drops every
    // connection.
    reply.after = [this, event, value](CSimConnection&) {
        Push(event, 0, value);
        m_server.GoDown();
    };
    return reply;
}

CSimCommandHandler::Reply CSimCommandHandler::Upgrade(CSimConnection& conn, const SimMessage& req) {
    SimConnProgress& p = conn.Progress();
    switch (req.Cmd()) {
        case CMD_UPGRADE_START: {
            // force byte, 20-byte package header, 28 bytes per part
            if (req.data.size() < 21) return Fail(RES_UPGRADE_DATA);
            uint32_t parts = CByteReader(req.data.data() + 17, 4).U32();
            // The product is taken in size_t, so a large count cannot wrap in 32 bits.
            if (parts == 0 || req.data.size() != 21 + kUpgradeEntry * static_cast<size_t>(parts)) return Fail(RES_UPGRADE_DATA);
            bool force = req.data[0] != 0;
            uint32_t result = m_server.State().With([&](SimDeviceData& d) -> uint32_t {
                if (d.bUpgrading) return RES_UPGRADING;
                // Force skips the scripted start result, but not an upgrade already running.
                uint32_t answer = force ? RES_OK : d.dwUpgradeStartResult;
                if (answer != RES_OK) return answer;
                d.bUpgrading = true;
                d.upgradeParts.clear();
                d.upgradeStep = 0;
                return RES_OK;
            });
            // Marks this connection as the upgrader, for OnConnectionEnd.
            if (result == RES_OK) p.bUpgrade = true;
            return Fail(result);
        }
        case CMD_UPGRADE_PART:
            if (!p.bUpgrade || req.data.size() != kUpgradeEntry) return Fail(RES_UPGRADE_DATA);
            p.bPartOpen = true;
            p.bPartOverrun = false;
            // The part's size is the u32 at offset 4 of its 28-byte entry.
            p.dwPartSize = CByteReader(req.data.data() + 4, 4).U32();
            p.part = UpgradePart{};
            p.part.head = req.data;
            return Reply{};
        case CMD_UPGRADE_DATA: {
            Reply quiet;
            quiet.bAnswer = false;
            // Data with no open part is dropped without an answer.
            if (!p.bPartOpen) return quiet;
            // More than the part announced is an error reported at its end;
            // the surplus is not kept.
            size_t room = p.dwPartSize - std::min<size_t>(p.dwPartSize, p.part.bytes.size());
            if (req.data.size() > room) p.bPartOverrun = true;
            size_t take = std::min(room, req.data.size());
            p.part.bytes.insert(p.part.bytes.end(), req.data.begin(), req.data.begin() + static_cast<long>(take));
            return quiet;
        }
        case CMD_UPGRADE_PART_END: {
            if (!p.bPartOpen) return Fail(RES_UPGRADE_DATA);
            p.bPartOpen = false;
            p.part.strSha256 = Sha256Hex(p.part.bytes);
            // The part is kept with its digest even when short or overrun; only the result reports
            // it.
            bool whole = p.part.bytes.size() == p.dwPartSize && !p.bPartOverrun;
            m_server.State().With([&](SimDeviceData& d) { d.upgradeParts.push_back(p.part); });
            return Fail(whole ? RES_OK : RES_UPGRADE_DATA);
        }
        case CMD_UPGRADE_END: {
            if (!p.bUpgrade) return Fail(RES_UPGRADE_DATA);
            auto delay = m_server.State().With([](SimDeviceData& d) { return d.upgradeEndDelayMs; });
            Reply reply;
            // With no end delay configured, the end is never answered; otherwise it is answered
            // after the delay.
            if (!delay) {
                reply.bAnswer = false;  // the device never reports the end
                return reply;
            }
            reply.dwAnswerDelayMs = *delay;
            return reply;
        }
        case CMD_UPGRADE_PROGRESS: {
            // Steps through the scripted percentages as format progress does, the last repeating,
            // and answers a u32.
            uint32_t percent = m_server.State().With([](SimDeviceData& d) -> uint32_t {
                if (d.upgradeProgress.empty()) return 100;
                size_t step = std::min(d.upgradeStep, d.upgradeProgress.size() - 1);
                if (d.upgradeStep < d.upgradeProgress.size()) ++d.upgradeStep;
                return d.upgradeProgress[step];
            });
            std::vector<uint8_t> out;
            CByteWriter(out).U32(percent);
            return Data(out);
        }
        default:  // CMD_UPGRADE_STOP
            // Clears the device's flag; the connection's bUpgrade stays set.
            m_server.State().With([](SimDeviceData& d) { d.bUpgrading = false; });
            return Reply{};
    }
}

CSimCommandHandler::Reply CSimCommandHandler::Preview(const SimMessage& req) {
    uint8_t ch = req.byChannel;
    return m_server.State().With([&](SimDeviceData& d) -> Reply {
        // Bounded by both the video input count and the names kept; other containers here are
        // indexed by the same check.
        bool chOk = ch < std::min<size_t>(d.wVideoIn, d.channelNames.size());
        switch (req.Cmd()) {
            case CMD_CHAN_NAME_GET:
                // Channel 255 asks for every channel's name in one answer.
                if (ch == 255) return Data(NameList(d.channelNames, d.wVideoIn));
                return chOk ? Data(NameField(d.channelNames[ch])) : Fail(RES_WRONG_PARAM);
            case CMD_CHAN_NAME_SET: {
                if (!chOk || req.data.empty() || req.data.size() > kNameField) return Fail(RES_WRONG_PARAM);
                // Stored up to the first zero, at most 32 bytes.
                d.channelNames[ch] = TextOf(req.data, 0, req.data.size());
                return Reply{};
            }
            case CMD_GPIO_IN_NAMES:
            case CMD_GPIO_OUT_NAMES: {
                bool in = req.Cmd() == CMD_GPIO_IN_NAMES;
                const auto& names = CSimDeviceState::Names(d, in ? SimNameKind::AlarmIn : SimNameKind::AlarmOut);
                // Answers at most the configured number of alarm inputs or outputs, and no more
                // than the names kept.
                size_t count = std::min<size_t>(in ? d.byAlarmIn : d.byAlarmOut, names.size());
                if (ch == 255) return Data(NameList(names, count));
                return ch < count ? Data(NameField(names[ch])) : Fail(RES_WRONG_PARAM);
            }
            case CMD_ENCODE_GET:
            case CMD_ENCODE_SET: {
                if (!chOk || req.data.size() < 2) return Fail(RES_WRONG_PARAM);
                size_t first = 0;
                size_t count = EncodeCount(req.data[0], req.data[1], &first);
                auto& records = d.encode[ch];
                if (req.Cmd() == CMD_ENCODE_GET) {
                    auto from = records.begin() + static_cast<long>(first * kEncodeRecord);
                    return Data(std::vector<uint8_t>(from, from + static_cast<long>(count * kEncodeRecord)));
                }
                // A set must carry exactly the selected records: group 1 index 0 selects 3, so the
                // body is 2 + 96 = 98 bytes.
                if (req.data.size() != 2 + count * kEncodeRecord) return Fail(RES_WRONG_PARAM);
                std::copy(req.data.begin() + 2, req.data.end(), records.begin() + static_cast<long>(first * kEncodeRecord));
                return Reply{};
            }
            case CMD_REF_QUALITY_GET: {
                if (!chOk || req.data.size() != 1) return Fail(RES_WRONG_PARAM);
                // Keyed by channel and the body's single byte.
                auto it = d.refQuality.find({ch, req.data[0]});
                return it == d.refQuality.end() ? Fail(RES_WRONG_PARAM) : Data(it->second);
            }
            case CMD_RECORD_START:
            case CMD_RECORD_STOP:
                if (!chOk) return Fail(RES_WRONG_PARAM);
                d.recording[ch] = req.Cmd() == CMD_RECORD_START;
                return Reply{};
            case CMD_RECORD_STATUS:
                return chOk ? Data({static_cast<uint8_t>(d.recording[ch] ? 1 : 0)}) : Fail(RES_WRONG_PARAM);
            default:  // CMD_SNAPSHOT
                if (!chOk) return Fail(RES_WRONG_PARAM);
                ++d.snapshots[ch];
                return Reply{};
        }
    });
}

CSimCommandHandler::Reply CSimCommandHandler::Search(const SimMessage& req) {
    uint16_t cmd = req.Cmd();
    // A wrong condition size is answered as one final packet carrying RES_WRONG_PARAM, since
    // searches are always answered in packets.
    size_t condSize = cmd == CMD_BOOKMARK_SEARCH ? 81 : 50;
    if (req.data.size() != condSize) {
        Reply refused;
        refused.packets = std::vector<SimMessage>{Answer(req, RES_WRONG_PARAM)};
        refused.packets->front().byFlag = 1;
        return refused;
    }
    // Record files give their recordings' sizes, which the channels' loops
    // decide: those are encoded before the state lock is taken.
    std::map<uint8_t, CSimRecordingFile::Source> sources;
    if (cmd == CMD_REC_SEARCH) {
        auto channels = m_server.State().With([&](SimDeviceData& d) {
            return d.searchesFromRecordings.count(cmd) != 0 ? CSimRecordings::RecordedChannels(d, req.data)
                                                            : std::vector<uint8_t>{};
        });
        // ChannelSource is passed the state itself, so it is called here, outside any With.
        for (uint8_t channel : channels) sources[channel] = CSimRecordingFile::ChannelSource(m_server.State(), channel);
    }
    auto sizeOf = [&](uint8_t channel, const SimRecording& rec) {
        auto it = sources.find(channel);
        // Channels without a source give size 0.
        return it == sources.end() ? 0 : CSimRecordingFile::SizeOf(it->second, rec.qwStartUs, rec.qwEndUs);
    };
    bool fromRecordings = false;
    auto records = m_server.State().With([&](SimDeviceData& d) {
        fromRecordings = d.searchesFromRecordings.count(cmd) != 0;
        // Either records derived from the recordings, or a copy of the fixed records kept for this
        // command.
        return fromRecordings ? CSimRecordings::Search(d, cmd, req.data, sizeOf) : d.searchRecords[cmd];
    });
    if (!fromRecordings && (cmd == CMD_REC_SEARCH || cmd == CMD_PIC_SEARCH)) {
        // Only the channels the condition lists.
        uint8_t count = std::min<uint8_t>(req.data[0], 16);
        std::erase_if(records, [&](const std::vector<uint8_t>& r) {
            return r.empty() ||
                   std::find(req.data.begin() + 1, req.data.begin() + 1 + count, r[0]) == req.data.begin() + 1 + count;
        });
    }
    Reply reply;
    reply.packets = Packets(req, records);
    return reply;
}

CSimCommandHandler::Reply CSimCommandHandler::Records(CSimConnection& conn, const SimMessage& req) {
    switch (req.Cmd()) {
        case CMD_REC_LOCK:
        case CMD_REC_UNLOCK: {
            // The body is a list of 34-byte record files, locked and unlocked by their exact
            // bytes.
            if (req.data.empty() || req.data.size() % kRecFile != 0) return Fail(RES_WRONG_PARAM);
            bool lock = req.Cmd() == CMD_REC_LOCK;
            m_server.State().With([&](SimDeviceData& d) {
                for (size_t at = 0; at < req.data.size(); at += kRecFile) {
                    std::vector<uint8_t> rec(req.data.begin() + static_cast<long>(at),
                                             req.data.begin() + static_cast<long>(at + kRecFile));
                    if (lock)
                        d.lockedRecords.insert(rec);
                    else
                        d.lockedRecords.erase(rec);
                }
            });
            return Reply{};
        }
        case CMD_REC_DELETE:
        case CMD_BOOKMARK_DELETE: {
            bool marks = req.Cmd() == CMD_BOOKMARK_DELETE;
            m_server.State().With([&](SimDeviceData& d) {
                // Record files and pictures share the delete command; the
                // list's length tells which it can be.
                for (auto [cmd, size] : {std::pair{CMD_REC_SEARCH, kRecFile}, std::pair{CMD_PIC_SEARCH, kPicFile},
                                         std::pair{CMD_BOOKMARK_SEARCH, kBookmark}}) {
                    // The body's length decides the reading: a record delete tries 34-byte record
                    // files and 42-byte pictures, each where the length divides, so a 714-byte
                    // body is read both ways; a bookmark delete uses 49-byte bookmarks only.
                    if ((cmd == CMD_BOOKMARK_SEARCH) != marks || req.data.size() % size != 0) continue;
                    for (size_t at = 0; at < req.data.size(); at += size) {
                        std::vector<uint8_t> rec(req.data.begin() + static_cast<long>(at),
                                                 req.data.begin() + static_cast<long>(at + size));
                        // Locked files stay.
                        if (d.lockedRecords.count(rec) != 0) continue;  // locked files stay
                        std::erase(d.searchRecords[cmd], rec);
                        // Deleted record files also leave the recordings.
                        if (cmd == CMD_REC_SEARCH) CSimRecordings::Delete(d, rec);
                    }
                }
            });
            return Reply{};
        }
        case CMD_BOOKMARK_ADD:
            if (req.data.size() != kBookmark) return Fail(RES_WRONG_PARAM);
            m_server.State().With([&](SimDeviceData& d) { d.searchRecords[CMD_BOOKMARK_SEARCH].push_back(req.data); });
            return Reply{};
        case CMD_REC_DOWNLOAD_START: {
            // u32 client socket, then the 34-byte record file.
            if (req.data.size() != 4 + kRecFile) return Fail(RES_WRONG_PARAM);
            conn.SetClientSocket(CByteReader(req.data.data(), 4).U32());
            std::shared_ptr<CSimRecordingFile> recording;
            if (m_server.State().With([](SimDeviceData& d) { return d.download.bRecording; })) {
                // The record file names the channel and the times:
                // u8 channel, 4 bytes, u64 start, u64 end (µs).
                CByteReader r(req.data.data() + 4, kRecFile);
                uint8_t channel = r.U8();
                r.Skip(4);
                uint64_t start = r.U64();
                uint64_t end = r.U64();
                recording = std::make_shared<CSimRecordingFile>(
                    CSimRecordingFile::ChannelSource(m_server.State(), channel), start, end);
            }
            uint64_t size = m_server.State().With([&](SimDeviceData& d) {
                uint64_t content = recording ? recording->Size()
                                             : d.download.generatedSize.value_or(d.download.content.size());
                // An announced size, when set, is answered instead of the real content size.
                return d.download.announcedSize.value_or(content);
            });
            std::vector<uint8_t> out;
            CByteWriter(out).U64(size);
            Reply reply = Data(out);
            // The shared_ptr captured here keeps the recording alive until the download ends.
            reply.after = [this, recording](CSimConnection& c) { StreamDownload(c, recording.get()); };
            return reply;
        }
        case CMD_REC_DOWNLOAD_STOP: {
            if (req.data.size() != 4) return Fail(RES_WRONG_PARAM);
            m_server.CloseByClientSocket(CByteReader(req.data.data(), 4).U32());
            return Reply{};
        }
        case 0x0523: {  // picture browsing opens on its own connection
            if (req.data.size() != 4 + kPicFile) return Fail(RES_WRONG_PARAM);
            conn.SetClientSocket(CByteReader(req.data.data(), 4).U32());
            std::vector<uint8_t> record(req.data.begin() + 4, req.data.end());
            // The browse starts at the given picture's place in the search list, or at 0 when it
            // is not listed.
            conn.Progress().pictureCursor = m_server.State().With([&](SimDeviceData& d) -> size_t {
                const auto& pics = d.searchRecords[CMD_PIC_SEARCH];
                auto it = std::find(pics.begin(), pics.end(), record);
                return it == pics.end() ? 0 : static_cast<size_t>(it - pics.begin());
            });
            return Reply{};
        }
        case 0x0525: {  // one step back or forward: the picture's size, then its bytes as packets
            if (req.data.size() != 5) return Fail(RES_WRONG_PARAM);
            size_t& cursor = conn.Progress().pictureCursor;
            bool forward = req.data[4] != 0;
            auto picture = m_server.State().With([&](SimDeviceData& d) {
                if (d.pictures.empty()) return std::vector<uint8_t>{};
                // The cursor is clamped, then stepped unless already at an end: with 3 pictures
                // and cursor 2, forward stays at 2. With no pictures the size is 0 and the bytes
                // are one empty final packet.
                cursor = std::min(cursor, d.pictures.size() - 1);
                if (forward && cursor + 1 < d.pictures.size()) ++cursor;
                if (!forward && cursor > 0) --cursor;
                return d.pictures[cursor];
            });
            std::vector<uint8_t> out;
            CByteWriter(out).U32(static_cast<uint32_t>(picture.size()));
            Reply reply = Data(out);
            reply.after = [this, picture](CSimConnection& c) {
                SimMessage req525;
                // The packets are headed as answers to 0x0525.
                req525.SetCmd(0x0525);
                std::vector<std::vector<uint8_t>> pieces;
                for (size_t at = 0; at < picture.size(); at += kMaxData) {
                    size_t n = std::min(kMaxData, picture.size() - at);
                    pieces.emplace_back(picture.begin() + static_cast<long>(at), picture.begin() + static_cast<long>(at + n));
                }
                for (const auto& packet : Packets(req525, pieces)) {
                    if (!c.Send(packet)) return;
                }
            };
            return reply;
        }
        case 0x0527:
            return Reply{};
        default:
            return Fail(RES_OPERATE);
    }
}

void CSimCommandHandler::StreamDownload(CSimConnection& conn, CSimRecordingFile* recording) {
    // The content is read in place under the state lock, a chunk at a time,
    // so that a large recording is never copied whole.
    DownloadScript s = m_server.State().With([](SimDeviceData& d) {
        // Copied without its content, so the lock is not held while sending; the content itself is
        // read under the lock a chunk at a time.
        DownloadScript copy = d.download;
        copy.content.clear();
        return copy;
    });
    // The base is the recording's size, the generated size, or the content's size; extra generated
    // bytes follow it.
    uint64_t base = recording         ? recording->Size()
                    : s.generatedSize ? *s.generatedSize
                                      : m_server.State().With([](SimDeviceData& d) { return d.download.content.size(); });
    uint64_t total = base + s.extraBytes;
    uint64_t limit = total;
    // A stall or reset point cuts the stream short: with 1000 bytes in all and a stall after 400,
    // the limit is 400 and no marker is sent.
    if (s.stallAfter) limit = std::min(limit, *s.stallAfter);
    if (s.resetAfter) limit = std::min(limit, *s.resetAfter);
    bool cut = limit < total;

    const auto* marker = reinterpret_cast<const uint8_t*>(kDownloadMarker);
    // A split marker sends its first half, then the rest after a pause.
    size_t markerFirst = s.bSplitMarker ? kMarkerLen / 2 : kMarkerLen;
    bool sendMarker = s.bSendMarker && !cut;
    bool markerSent = false;
    // A chunk size of 0 is taken as 1.
    size_t chunkSize = std::max<size_t>(1, s.chunkSize);
    std::vector<uint8_t> chunk;
    for (uint64_t sent = 0; sent < limit;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(chunkSize, limit - sent));
        chunk.resize(n);
        if (recording != nullptr) {
            // The recording, then the generated extra bytes counted from 0.
            size_t fromRecording = recording->Read(chunk.data(), n);
            // Once the recording runs out, the rest comes from the generator counted from the
            // recording's end: base 100, sent 96, n 8 and 4 bytes read fill 4 bytes from offset 0.
            CSimDeviceState::FillDownloadBytes(chunk.data() + fromRecording, sent + fromRecording - base,
                                               n - fromRecording);
        } else if (s.generatedSize) {
            CSimDeviceState::FillDownloadBytes(chunk.data(), sent, n);
        } else {
            // Content first, then the generated extra bytes counted from 0.
            size_t fromContent = static_cast<size_t>(sent < base ? std::min<uint64_t>(n, base - sent) : 0);
            m_server.State().With([&](SimDeviceData& d) {
                // Content read again under the lock may be shorter than at the start; missing
                // bytes are sent as zeros.
                size_t have = d.download.content.size() > sent ? d.download.content.size() - static_cast<size_t>(sent) : 0;
                size_t copy = std::min(fromContent, have);
                if (copy > 0) std::memcpy(chunk.data(), d.download.content.data() + sent, copy);
                if (copy < fromContent) std::memset(chunk.data() + copy, 0, fromContent - copy);
            });
            if (fromContent < n) CSimDeviceState::FillDownloadBytes(chunk.data() + fromContent, sent + fromContent - base, n - fromContent);
        }
        sent += n;
        // Where the script asks for it, the marker's first part rides on the last chunk.
        if (sent == limit && sendMarker && s.bMarkerInLastChunk) {
            chunk.insert(chunk.end(), marker, marker + markerFirst);
            markerSent = true;
        }
        if (!conn.SendRaw(chunk.data(), chunk.size())) return;
        // No gap after the last chunk.
        if (s.dwChunkGapMs > 0 && sent < limit && !conn.Pause(s.dwChunkGapMs)) return;
    }
    // The connection is reset only when the reset point is what cut the stream; a stall leaves it
    // open below.
    if (s.resetAfter && limit == *s.resetAfter && cut) {
        conn.Reset();
        return;
    }
    if (sendMarker) {
        if (!markerSent) {
            // A pause goes before the marker only when data came before it.
            if (total > 0 && s.dwChunkGapMs > 0 && !conn.Pause(s.dwChunkGapMs)) return;
            if (!conn.SendRaw(marker, markerFirst)) return;
        }
        if (markerFirst < kMarkerLen) {
            if (!conn.Pause(std::max(kMarkerSplitGapMs, s.dwChunkGapMs))) return;
            if (!conn.SendRaw(marker + markerFirst, kMarkerLen - markerFirst)) return;
        }
    }
    // The client closes the connection when it has what it wants (or stops
    // the download); until then the device keeps it open.
    while (!conn.Closing() && !conn.PeerClosed()) {
        if (!conn.Pause(20)) return;
    }
}

}  // namespace devsim
