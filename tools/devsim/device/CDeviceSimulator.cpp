/*
 * Gives one simulated device a public face over a CSimServer that it owns. Most getters and
 * setters run a lambda through the server's State().With, which hands it the device's
 * SimDeviceData and returns the lambda's result. The ...OnDevice methods change that data first
 * and then push an event to the message connections, returning what PushToMessageConnections
 * returns, or -1 when the request is refused before anything is sent. Stream controls go through
 * the server's Streams() object, and WaitForStreams polls it.
 */
#include "CDeviceSimulator.h"

#include <algorithm>

#include "CSimClipCache.h"
#include "CSimRecordingFile.h"
#include "CSimRecordings.h"
#include "CSimServer.h"
#include "SysTime.h"

namespace devsim {

// Each ConnRole has a fixed lower-case name; a value outside the enumerators falls out of the
// switch to "?".
const char* ConnRoleName(ConnRole role) {
    switch (role) {
        case ConnRole::Unknown: return "unknown";
        case ConnRole::Command: return "command";
        case ConnRole::Message: return "message";
        case ConnRole::Heartbeat: return "heartbeat";
        case ConnRole::Data: return "data";
    }
    return "?";
}

CDeviceSimulator::CDeviceSimulator(const std::string& key) : m_pServer(std::make_unique<CSimServer>(key)) {}

// The destructor body runs before members are destroyed, so Stop is called while m_pServer still
// exists.
CDeviceSimulator::~CDeviceSimulator() { Stop(); }

bool CDeviceSimulator::Start(uint16_t port) { return m_pServer->Start(port); }
void CDeviceSimulator::Stop() { m_pServer->Stop(); }
bool CDeviceSimulator::IsRunning() const { return m_pServer->IsRunning(); }
uint16_t CDeviceSimulator::Port() const { return m_pServer->Port(); }

void CDeviceSimulator::SetAccounts(const std::vector<Account>& accounts) {
    m_pServer->State().With([&](SimDeviceData& d) { d.accounts = accounts; });
}
std::vector<Account> CDeviceSimulator::Accounts() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.accounts; });
}

void CDeviceSimulator::AddScript(const CommandScript& script) { m_pServer->AddScript(script); }
void CDeviceSimulator::ClearScripts() { m_pServer->ClearScripts(); }
void CDeviceSimulator::SetDownloadScript(const DownloadScript& script) {
    m_pServer->State().With([&](SimDeviceData& d) {
        d.download = script;
        // A script with no content, no generated size and no recording source gets a 200 KiB
        // default body, so the download is never left with nothing to send.
        if (d.download.content.empty() && !d.download.generatedSize && !d.download.bRecording)
            d.download.content = CSimDeviceState::DefaultContent(200 * 1024);
    });
}

// Static: the byte at offset i as CSimDeviceState produces it, the same for every device.
uint8_t CDeviceSimulator::DownloadByte(uint64_t i) { return CSimDeviceState::DownloadByte(i); }

void CDeviceSimulator::SetPictures(const std::vector<std::vector<uint8_t>>& pictures) {
    m_pServer->State().With([&](SimDeviceData& d) { d.pictures = pictures; });
}

// Every event is a message of class 0x07 with the event number as sub-command and the channel
// byte, sent with no user filter and FrameFault::None.
int CDeviceSimulator::PushEvent(uint8_t event, uint8_t channel, const std::vector<uint8_t>& data) {
    SimMessage msg;
    msg.byClass = 0x07;
    msg.bySubCmd = event;
    msg.byChannel = channel;
    msg.data = data;
    return m_pServer->PushToMessageConnections(msg, FrameFault::None);
}
// Unlike PushEvent, the caller builds the whole message and may ask for a fault in its framing.
int CDeviceSimulator::PushMessage(const SimMessage& msg, FrameFault fault) {
    return m_pServer->PushToMessageConnections(msg, fault);
}

namespace {
constexpr uint16_t kGeneralGet = 0x0301;
// The name is stored zero-filled in this field, so a name must stay under 128 bytes to keep a
// terminator.
constexpr size_t kDeviceNameField = 128;  // the general block's first field
// Longest name, in bytes, that SetNameBytes accepts.
constexpr size_t kNameField = 32;
constexpr uint8_t kEvtKicked = 1;
constexpr uint8_t kEvtNameChanged = 11;
constexpr uint8_t kEvtChannelNameChanged = 12;
constexpr uint8_t kEvtManualAlarm = 87;
constexpr uint8_t kEvtDefence = 90;

// Event payloads carry names with a trailing zero byte: "Cam" becomes four bytes.
std::vector<uint8_t> Terminated(const std::string& text) {
    std::vector<uint8_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}
}  // namespace

int CDeviceSimulator::ArmOnDevice(bool on) {
    // The state changes before the event is sent, so a client that queries on receiving the event
    // already sees the new value.
    m_pServer->State().With([&](SimDeviceData& d) { d.bArmed = on; });
    return PushEvent(kEvtDefence, 0, {static_cast<uint8_t>(on ? 1 : 0)});
}

int CDeviceSimulator::ManualAlarmOnDevice(bool on) {
    m_pServer->State().With([&](SimDeviceData& d) { d.bManualAlarm = on; });
    return PushEvent(kEvtManualAlarm, 0, {static_cast<uint8_t>(on ? 1 : 0)});
}

int CDeviceSimulator::RenameOnDevice(const std::string& name) {
    // Refused before touching state: empty names, names of 128 bytes or more, and names with an
    // embedded NUL, which would cut the stored name short.
    if (name.empty() || name.size() >= kDeviceNameField || name.find('\0') != std::string::npos) return -1;
    bool renamed = m_pServer->State().With([&](SimDeviceData& d) {
        auto it = d.config.find({kGeneralGet, 0});
        // The general block at index 0 must already exist and hold at least 128 bytes; otherwise
        // nothing changes and -1 is returned without an event.
        if (it == d.config.end() || it->second.size() < kDeviceNameField) return false;
        // The whole field is cleared first, so a shorter name leaves no tail of the old one:
        // renaming "Recorder-12" to "Rec" stores "Rec" followed by zeros.
        std::fill_n(it->second.begin(), kDeviceNameField, 0);
        std::copy(name.begin(), name.end(), it->second.begin());
        return true;
    });
    return renamed ? PushEvent(kEvtNameChanged, 0, Terminated(name)) : -1;
}

int CDeviceSimulator::RenameChannelOnDevice(uint8_t channel, const std::string& name) {
    // Only channels below wVideoIn can be renamed through the device.
    bool known = m_pServer->State().With([&](SimDeviceData& d) { return channel < d.wVideoIn; });
    // The NUL check matters here because SetNameBytes alone would cut the name at its first NUL
    // instead of refusing it; SetNameBytes still refuses names over 32 bytes.
    if (!known || name.find('\0') != std::string::npos || !SetNameBytes(SimNameKind::Channel, channel, name)) return -1;
    return PushEvent(kEvtChannelNameChanged, channel, Terminated(name));
}

int CDeviceSimulator::KickOnDevice(const std::string& user) {
    bool known = m_pServer->State().With([&](SimDeviceData& d) {
        return std::any_of(d.accounts.begin(), d.accounts.end(), [&](const Account& a) { return a.strName == user; });
    });
    // Only a user present in the account list can be kicked; others get -1 and no message.
    if (!known) return -1;
    SimMessage msg;
    msg.byClass = 0x07;
    msg.bySubCmd = kEvtKicked;
    // The user name goes to both calls, the push first and the close after it, so the notice is
    // pushed before that user's connections are closed; the result is the push's.
    int sent = m_pServer->PushToMessageConnections(msg, FrameFault::None, &user);
    m_pServer->CloseConnections(std::nullopt, &user, false);
    return sent;
}

std::string CDeviceSimulator::DeviceName() const {
    return m_pServer->State().With([](SimDeviceData& d) {
        auto it = d.config.find({kGeneralGet, 0});
        if (it == d.config.end()) return std::string();
        const auto& block = it->second;
        // The name ends at the first zero within the first 128 bytes, or at the end of a shorter
        // block; with no zero there, all 128 bytes are returned.
        auto end = std::find(block.begin(), block.begin() + static_cast<long>(std::min(block.size(), kDeviceNameField)), 0);
        return std::string(block.begin(), end);
    });
}

void CDeviceSimulator::SetJournal(std::function<void(const std::string& line)> sink) {
    m_pServer->SetJournal(std::move(sink));
}

std::vector<ReceivedMessage> CDeviceSimulator::Received() const { return m_pServer->Received(); }
std::vector<ReceivedMessage> CDeviceSimulator::ReceivedCmd(uint16_t cmd) const {
    std::vector<ReceivedMessage> out;
    for (auto& rec : m_pServer->Received()) {
        // Filters the recorded messages by Cmd(), keeping their order.
        if (rec.msg.Cmd() == cmd) out.push_back(std::move(rec));
    }
    return out;
}
void CDeviceSimulator::ClearReceived() { m_pServer->ClearReceived(); }
void CDeviceSimulator::SetRecording(bool on) { m_pServer->SetRecording(on); }
bool CDeviceSimulator::WaitForCmd(uint16_t cmd, size_t count, uint32_t timeoutMs) const {
    return m_pServer->WaitForCmd(cmd, count, timeoutMs);
}
std::vector<ConnectionInfo> CDeviceSimulator::Connections() const { return m_pServer->Connections(); }
size_t CDeviceSimulator::OpenConnectionCount() const { return m_pServer->OpenConnectionCount(); }
// No user filter is given, so the role alone chooses what is closed.
int CDeviceSimulator::DropConnections(ConnRole role) { return m_pServer->CloseConnections(role, nullptr, true); }

std::vector<uint8_t> CDeviceSimulator::ConfigBlock(uint16_t getCmd, uint8_t index) const {
    return m_pServer->State().With(
        [&](SimDeviceData& d) { return CSimDeviceState::ConfigBlock(d, getCmd, index).value_or(std::vector<uint8_t>{}); });
}
void CDeviceSimulator::SetConfigBlock(uint16_t getCmd, uint8_t index, const std::vector<uint8_t>& block) {
    m_pServer->State().With([&](SimDeviceData& d) { CSimDeviceState::SetConfigBlock(d, getCmd, index, block); });
}
void CDeviceSimulator::SetClockRunning(bool on) {
    m_pServer->State().With([&](SimDeviceData& d) { d.clock.SetRunning(on); });
}
std::vector<uint8_t> CDeviceSimulator::ConfigFile() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.configFile; });
}
void CDeviceSimulator::SetConfigFile(const std::vector<uint8_t>& file) {
    m_pServer->State().With([&](SimDeviceData& d) { d.configFile = file; });
}
std::vector<uint8_t> CDeviceSimulator::LastImportedConfig() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.importedConfig; });
}

bool CDeviceSimulator::ManualAlarm() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.bManualAlarm; });
}
bool CDeviceSimulator::Armed() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.bArmed; });
}
int CDeviceSimulator::AlarmClearCount() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.iAlarmClears; });
}

std::vector<LogEntry> CDeviceSimulator::Logs() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.logs; });
}
void CDeviceSimulator::SetLogs(const std::vector<LogEntry>& logs) {
    m_pServer->State().With([&](SimDeviceData& d) { d.logs = logs; });
}

std::vector<uint8_t> CDeviceSimulator::Capacity() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.capacity; });
}
void CDeviceSimulator::SetCapacity(const std::vector<uint8_t>& record) {
    m_pServer->State().With([&](SimDeviceData& d) { CSimDeviceState::SetCapacity(d, record); });
}
void CDeviceSimulator::SetStatus(const std::vector<uint8_t>& record) {
    m_pServer->State().With([&](SimDeviceData& d) { d.status = record; });
}
std::vector<std::vector<uint8_t>> CDeviceSimulator::Disks() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.disks; });
}
void CDeviceSimulator::SetDisks(const std::vector<std::vector<uint8_t>>& records) {
    m_pServer->State().With([&](SimDeviceData& d) { d.disks = records; });
}
void CDeviceSimulator::SetFormatProgress(const std::vector<uint8_t>& percents) {
    m_pServer->State().With([&](SimDeviceData& d) {
        d.formatProgress = percents;
        // A new list restarts its replay at the first entry by resetting the step.
        d.formatStep = 0;
    });
}
int CDeviceSimulator::FormattingDisk() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.iFormatDisk; });
}

void CDeviceSimulator::SetAnswerChannelZero(bool on) {
    m_pServer->State().With([&](SimDeviceData& d) { d.bAnswerChannelZero = on; });
}

void CDeviceSimulator::SetAnswerChannelZero(uint16_t cmd, bool on) {
    m_pServer->State().With([&](SimDeviceData& d) {
        // Per-command form of the switch above: the command joins or leaves a set, so repeating
        // the same setting has no further effect.
        if (on)
            d.answerChannelZeroCmds.insert(cmd);
        else
            d.answerChannelZeroCmds.erase(cmd);
    });
}

void CDeviceSimulator::SetUpgradeStartResult(uint32_t result) {
    m_pServer->State().With([&](SimDeviceData& d) { d.dwUpgradeStartResult = result; });
}
void CDeviceSimulator::SetUpgradeEndDelay(std::optional<uint32_t> delayMs) {
    m_pServer->State().With([&](SimDeviceData& d) { d.upgradeEndDelayMs = delayMs; });
}
void CDeviceSimulator::SetUpgradeProgress(const std::vector<uint32_t>& percents) {
    m_pServer->State().With([&](SimDeviceData& d) {
        d.upgradeProgress = percents;
        // As with format progress, a new list replays from its first entry.
        d.upgradeStep = 0;
    });
}
std::vector<UpgradePart> CDeviceSimulator::UpgradeParts() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.upgradeParts; });
}

std::vector<uint8_t> CDeviceSimulator::EncodeRecords(uint8_t channel) const {
    return m_pServer->State().With([&](SimDeviceData& d) {
        // A channel beyond the encode table gives an empty vector.
        return channel < d.encode.size() ? d.encode[channel] : std::vector<uint8_t>{};
    });
}
std::vector<std::string> CDeviceSimulator::ChannelNames() const {
    return m_pServer->State().With([](SimDeviceData& d) { return d.channelNames; });
}
bool CDeviceSimulator::SetNameBytes(SimNameKind kind, uint8_t index, const std::string& bytes) {
    // Too long is refused before any state changes; exactly 32 bytes is allowed.
    if (bytes.size() > kNameField) return false;
    // Anything after the first NUL is dropped: "Door", NUL, "xx" is stored as "Door".
    std::string name = bytes.substr(0, bytes.find('\0'));
    return m_pServer->State().With([&](SimDeviceData& d) {
        // For channels, AddChannels is asked for index + 1 channels before the bounds check; for
        // other kinds an index past the list is refused.
        if (kind == SimNameKind::Channel) CSimDeviceState::AddChannels(d, size_t{index} + 1);
        std::vector<std::string>& names = CSimDeviceState::Names(d, kind);
        if (index >= names.size()) return false;
        names[index] = name;
        return true;
    });
}
std::string CDeviceSimulator::NameBytes(SimNameKind kind, uint8_t index) const {
    return m_pServer->State().With([&](SimDeviceData& d) {
        const std::vector<std::string>& names = CSimDeviceState::Names(d, kind);
        // An unknown index reads as an empty name rather than as an error.
        return index < names.size() ? names[index] : std::string();
    });
}
bool CDeviceSimulator::Recording(uint8_t channel) const {
    // A channel past the recording table reads as not recording, and one past the snapshot table
    // below as zero snapshots.
    return m_pServer->State().With([&](SimDeviceData& d) { return channel < d.recording.size() && d.recording[channel]; });
}
int CDeviceSimulator::SnapshotCount(uint8_t channel) const {
    return m_pServer->State().With([&](SimDeviceData& d) { return channel < d.snapshots.size() ? d.snapshots[channel] : 0; });
}

std::vector<std::vector<uint8_t>> CDeviceSimulator::SearchRecords(uint16_t searchCmd) const {
    return m_pServer->State().With([&](SimDeviceData& d) { return d.searchRecords[searchCmd]; });
}
void CDeviceSimulator::SetSearchRecords(uint16_t searchCmd, const std::vector<std::vector<uint8_t>>& records) {
    m_pServer->State().With([&](SimDeviceData& d) {
        d.searchRecords[searchCmd] = records;
        // Explicit records take over this command: it leaves searchesFromRecordings, which
        // SetRecordings fills.
        d.searchesFromRecordings.erase(searchCmd);
    });
}
bool CDeviceSimulator::IsLocked(const std::vector<uint8_t>& recFile) const {
    return m_pServer->State().With([&](SimDeviceData& d) { return d.lockedRecords.count(recFile) != 0; });
}

void CDeviceSimulator::SetChannelVideo(uint8_t channel, const SimChannelVideo& video) {
    m_pServer->State().With([&](SimDeviceData& d) { CSimDeviceState::SetVideo(d, channel, video); });
}
SimChannelVideo CDeviceSimulator::ChannelVideo(uint8_t channel) const {
    return m_pServer->State().With([&](SimDeviceData& d) {
        return channel < d.video.size() ? d.video[channel] : SimChannelVideo{};
    });
}
SimChannelVideo CDeviceSimulator::DefaultChannelVideo(uint8_t channel) { return CSimDeviceState::DefaultVideo(channel); }
std::shared_ptr<const SimMediaClip> CDeviceSimulator::StreamClip(uint8_t channel, uint8_t stream) const {
    SimChannelVideo video = ChannelVideo(channel);
    // Stream 2 selects the channel's sub stream; any other number selects main.
    return CSimClipCache::Get(stream == 2 ? video.sub : video.main);
}

void CDeviceSimulator::SetRecordings(uint8_t channel, const std::vector<SimRecording>& recordings) {
    m_pServer->State().With([&](SimDeviceData& d) {
        d.recordings[channel] = recordings;
        // Setting recordings for any channel makes both CMD_REC_SEARCH and CMD_REC_SEGMENT_SEARCH
        // answer from recordings again, undoing earlier SetSearchRecords for them; the assignment
        // also drops any other command from that set.
        d.searchesFromRecordings = {CMD_REC_SEARCH, CMD_REC_SEGMENT_SEARCH};
    });
}
std::vector<SimRecording> CDeviceSimulator::Recordings(uint8_t channel) const {
    return m_pServer->State().With([&](SimDeviceData& d) {
        auto it = d.recordings.find(channel);
        return it == d.recordings.end() ? std::vector<SimRecording>{} : it->second;
    });
}
std::vector<uint8_t> CDeviceSimulator::RecordFile(uint8_t channel, const SimRecording& recording) const {
    // The file's size comes from the channel's source over the recording's start and end in
    // microseconds, and CSimRecordings::RecFile builds the record with it.
    auto source = CSimRecordingFile::ChannelSource(m_pServer->State(), channel);
    return CSimRecordings::RecFile(channel, recording,
                                   CSimRecordingFile::SizeOf(source, recording.qwStartUs, recording.qwEndUs));
}

void CDeviceSimulator::SetFirstKeyFrameDelay(uint32_t ms) {
    m_pServer->State().With([&](SimDeviceData& d) { d.dwFirstKeyFrameDelayMs = ms; });
}
void CDeviceSimulator::AddStreamScript(const StreamScript& script) { m_pServer->Streams().AddScript(script); }
void CDeviceSimulator::ClearStreamScripts() { m_pServer->Streams().ClearScripts(); }
std::vector<SimStreamInfo> CDeviceSimulator::Streams() const { return m_pServer->Streams().Infos(); }
size_t CDeviceSimulator::RunningStreamCount() const { return m_pServer->Streams().RunningCount(); }
void CDeviceSimulator::ClearStreams() { m_pServer->Streams().ClearHistory(); }
bool CDeviceSimulator::WaitForStreams(const std::function<bool(const std::vector<SimStreamInfo>&)>& done,
                                      uint32_t timeoutMs) const {
    // done is checked before the deadline, so it runs at least once: with timeoutMs 0 a single
    // check decides. Otherwise polling repeats every 10 ms until done accepts the stream list or
    // the deadline passes.
    uint64_t deadline = OrvTickMs() + timeoutMs;
    for (;;) {
        if (done(Streams())) return true;
        if (OrvTickMs() >= deadline) return false;
        MySleep(10);
    }
}

}  // namespace devsim
