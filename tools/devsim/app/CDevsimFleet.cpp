#include "CDevsimFleet.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>

#include "SimRecorderSettings.h"

namespace {

constexpr uint16_t kGeneralGet = 0x0301;
constexpr uint16_t kNtpGet = 0x030D;
constexpr uint16_t kClockGet = 0x0313;
constexpr uint16_t kTimeZoneGet = 0x0317;
constexpr uint16_t kNetworkGet = 0x031B;
// Fields of the general block: name text, device number, video standard.
constexpr size_t kDeviceNameField = 128;
constexpr size_t kDeviceNumberAt = 128;
constexpr size_t kVideoStandardAt = 132;
// Fields of the time service block: switch, server text, result of the
// last synchronisation, its time and the next one's.
constexpr size_t kNtpServerAt = 1;
constexpr size_t kNtpServerField = 128;
constexpr size_t kNtpResultAt = 129;
constexpr size_t kNtpLastAt = 130;
constexpr size_t kNtpNextAt = 142;
constexpr uint32_t kZoneGmt = 14;
// Fields of the network block: address text, MAC text, service port.
constexpr size_t kIpAt = 1;
constexpr size_t kMacAt = 97;
constexpr size_t kPortAt = 129;
constexpr size_t kTextField = 32;
// Capacity record: serial, firmware and application version, channels.
constexpr size_t kSerialField = 32;
constexpr size_t kFirmwareAt = 37;
constexpr size_t kApplicationAt = 45;
constexpr size_t kChannelCounts[] = {53, 63};
constexpr size_t kSecondChannelCount = 69;
// Ephemeral runs of ports tried before giving up.
constexpr int kPortAttempts = 20;
// Days of recordings each channel holds, today included.
constexpr int kRecordedDays = 7;
// Channels that get recordings at least: as many as any model of the
// family has.
constexpr unsigned kRecordedChannels = 16;

void PutText(std::vector<uint8_t>& block, size_t at, size_t field, const std::string& text) {
    if (block.size() < at + field) return;
    std::fill_n(block.begin() + static_cast<long>(at), field, 0);
    std::copy_n(text.begin(), std::min(text.size(), field - 1), block.begin() + static_cast<long>(at));
}

void PutU32(std::vector<uint8_t>& block, size_t at, uint32_t v) {
    if (block.size() < at + 4) return;
    for (size_t b = 0; b < 4; ++b) block[at + b] = static_cast<uint8_t>(v >> (8 * b));
}

// A device time record: year (16 bits), month, day, a zero byte, hour,
// minute, second.
void PutTime(std::vector<uint8_t>& block, size_t at, const std::tm& t) {
    if (block.size() < at + 8) return;
    int year = t.tm_year + 1900;
    const int fields[] = {year & 0xFF, year >> 8, t.tm_mon + 1, t.tm_mday, 0, t.tm_hour, t.tm_min, t.tm_sec};
    for (size_t i = 0; i < 8; ++i) block[at + i] = static_cast<uint8_t>(fields[i]);
}

// What tells the devices of a fleet apart on the page a configuration
// dialog opens on: name, number, video standard, time zone, the clock set
// to now and a time service that synchronised a moment ago.
void SetFirstPage(devsim::CDeviceSimulator& sim, int n, const std::string& name) {
    auto general = sim.ConfigBlock(kGeneralGet, 0);
    PutText(general, 0, kDeviceNameField, name);
    PutU32(general, kDeviceNumberAt, static_cast<uint32_t>(n));
    PutU32(general, kVideoStandardAt, 0);
    sim.SetConfigBlock(kGeneralGet, 0, general);

    auto zone = sim.ConfigBlock(kTimeZoneGet, 0);
    PutU32(zone, 0, kZoneGmt);
    sim.SetConfigBlock(kTimeZoneGet, 0, zone);

    std::time_t now = std::time(nullptr);
    std::time_t next = now + 3600;
    std::tm utc{};
    std::tm nextUtc{};
    gmtime_r(&now, &utc);
    gmtime_r(&next, &nextUtc);
    auto clock = sim.ConfigBlock(kClockGet, 0);
    PutTime(clock, 0, utc);
    sim.SetConfigBlock(kClockGet, 0, clock);

    auto ntp = sim.ConfigBlock(kNtpGet, 0);
    if (ntp.size() < kNtpNextAt + 8) return;
    ntp[0] = 1;
    PutText(ntp, kNtpServerAt, kNtpServerField, "time.example.org");
    ntp[kNtpResultAt] = 1;
    PutTime(ntp, kNtpLastAt, utc);
    PutTime(ntp, kNtpNextAt, nextUtc);
    sim.SetConfigBlock(kNtpGet, 0, ntp);
}

// Seconds since 1970 of a local time of the day `back` days before today.
std::time_t LocalTimeOfDay(const std::tm& today, int back, int hour, int minute) {
    std::tm t = today;
    t.tm_mday -= back;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 0;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// A week of a recorder's recordings on every channel, up to now: timed at
// night and in the evening, manual in the morning, an alarm in the afternoon
// (shifted by channel). A record search finds files and the playback time
// line shows segments, as on a recorder in use.
void SetRecentRecordings(devsim::CDeviceSimulator& sim, unsigned channels) {
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    for (unsigned ch = 0; ch < std::max(channels, kRecordedChannels); ++ch) {
        const int shift = static_cast<int>(ch % 3);
        const struct {
            int startHour, startMinute, endHour, endMinute;
            uint8_t type;
        } day[] = {{0, 0, 6 + shift, 0, 2}, {8, 0, 11, 30, 1}, {13 + shift, 0, 14 + shift, 15, 4}, {18, 0, 22, 0, 2}};
        std::vector<devsim::SimRecording> recordings;
        for (int back = kRecordedDays - 1; back >= 0; --back) {
            for (const auto& r : day) {
                const std::time_t start = LocalTimeOfDay(today, back, r.startHour, r.startMinute);
                const std::time_t end = std::min(now, LocalTimeOfDay(today, back, r.endHour, r.endMinute));
                if (start < 0 || end <= start) continue;
                recordings.push_back({static_cast<uint64_t>(start) * 1000000, static_cast<uint64_t>(end) * 1000000, r.type});
            }
        }
        sim.SetRecordings(static_cast<uint8_t>(ch), recordings);
    }
}

// A device log entry's time: the local date and time of `at` with its
// milliseconds.
void PutLogTime(devsim::LogEntry& e, std::time_t at, uint32_t ms) {
    std::tm t{};
    localtime_r(&at, &t);
    std::vector<uint8_t> time(sizeof(e.time), 0);
    PutTime(time, 0, t);
    PutU32(time, 8, ms);
    std::copy(time.begin(), time.end(), e.time);
}

// A week of a recorder's log up to now, oldest first, that the log search's
// period and type pick from: each day the time service, logins, recordings,
// playbacks and a change of settings (operation), motion, an alarm input
// and a video loss (alarm), a disk check (system), on channels that change
// from day to day; then the device's start, now, so that a search of today
// always finds an entry.
void SetRecentLogs(devsim::CDeviceSimulator& sim, const std::string& user, unsigned channels) {
    enum : uint32_t { kSystem = 1, kOperation = 2, kAlarm = 3 };
    constexpr uint8_t kNoChannel = 255;
    const struct {
        int hour, minute;
        uint32_t type;
        bool channel;  // names a channel
        const char* text;
    } day[] = {
        {0, 5, kSystem, false, "Time synchronised with time.example.org"},
        {7, 58, kAlarm, true, "Motion detected"},
        {8, 0, kOperation, false, "Remote login"},
        {8, 1, kOperation, true, "Manual recording started"},
        {11, 30, kOperation, true, "Manual recording stopped"},
        {13, 0, kAlarm, false, "Alarm input 1 (Front door)"},
        {13, 20, kOperation, true, "Remote playback"},
        {17, 45, kOperation, false, "Configuration changed: recording schedule"},
        {18, 0, kSystem, false, "Disk 1 checked: normal"},
        {21, 40, kAlarm, true, "Video loss"},
        {23, 10, kOperation, false, "Remote logout"},
    };
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const unsigned count = std::max(1u, channels);
    std::vector<devsim::LogEntry> logs;
    for (int back = kRecordedDays - 1; back >= 0; --back) {
        for (size_t i = 0; i < std::size(day); ++i) {
            const auto& d = day[i];
            const std::time_t at = LocalTimeOfDay(today, back, d.hour, d.minute);
            if (at < 0 || at >= now) continue;
            const size_t b = static_cast<size_t>(back);
            devsim::LogEntry e;
            PutLogTime(e, at, static_cast<uint32_t>((b * 137 + i * 71) % 1000));
            e.dwType = d.type;
            e.byChannel = d.channel ? static_cast<uint8_t>((b + i) % count) : kNoChannel;
            if (d.type == kOperation) {
                e.strUser = user;
                e.strRemoteIp = "127.0.0.1";
            }
            e.strText = d.text;
            logs.push_back(e);
        }
    }
    devsim::LogEntry started;
    PutLogTime(started, now, 0);
    started.dwType = kSystem;
    started.strText = "System started";
    logs.push_back(started);
    sim.SetLogs(logs);
}

// The account the log's operations were made by: the first administrator.
std::string AdministratorName(const std::vector<devsim::Account>& accounts) {
    for (const auto& a : accounts) {
        if (a.dwLevel == 0) return a.strName;
    }
    return "admin";
}

uint32_t U32At(const std::vector<uint8_t>& block, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < block.size(); ++i) v |= uint32_t{block[at + i]} << (8 * i);
    return v;
}

std::string VersionText(uint32_t v) {
    char text[48];
    std::snprintf(text, sizeof(text), "%u.%u.%u (build %u)", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return text;
}

}  // namespace

CDevsimFleet::Identity CDevsimFleet::IdentityOf(int n) {
    char text[32];
    Identity id;
    std::snprintf(text, sizeof(text), "SimRecorder-%d", n);
    id.strName = text;
    std::snprintf(text, sizeof(text), "SIM-%04d-ORV", n);
    id.strSerial = text;
    std::snprintf(text, sizeof(text), "02:00:00:5E:00:%02X", n & 0xFF);
    id.strMac = text;
    return id;
}

CDevsimFleet::CDevsimFleet(const std::string& key, const std::vector<devsim::Account>& accounts, int devices,
                           uint8_t channels) {
    for (int n = 1; n <= devices; ++n) {
        auto sim = std::make_unique<devsim::CDeviceSimulator>(key);
        Identity id = IdentityOf(n);
        sim->SetAccounts(accounts);
        sim->SetRecording(false);  // nobody reads the record in a stand-alone run

        auto capacity = sim->Capacity();
        PutText(capacity, 0, kSerialField, id.strSerial);
        if (channels != 0) {
            for (size_t at : kChannelCounts) capacity[at] = channels;
            capacity[kSecondChannelCount] = 0;
        }
        sim->SetCapacity(capacity);

        // Once the channels exist, so that each gets its settings.
        devsim::DressAsRecorderInUse(*sim);
        SetFirstPage(*sim, n, id.strName);
        SetRecentRecordings(*sim, channels);
        SetRecentLogs(*sim, AdministratorName(accounts), static_cast<unsigned>(capacity[kChannelCounts[1]] + capacity[kSecondChannelCount]));

        m_devices.push_back(std::move(sim));
        m_identities.push_back(id);
    }
}

CDevsimFleet::~CDevsimFleet() { Stop(); }

void CDevsimFleet::Stop() {
    for (auto& sim : m_devices) sim->Stop();
}

bool CDevsimFleet::StartRun(uint16_t first) {
    for (size_t i = 0; i < m_devices.size(); ++i) {
        uint32_t port = uint32_t{first} + static_cast<uint32_t>(i);
        // The first of an ephemeral run takes any free port; the others follow it.
        if (port > 65535 || !m_devices[i]->Start(static_cast<uint16_t>(port))) {
            Stop();
            return false;
        }
        if (i == 0) first = m_devices[0]->Port();
    }
    for (size_t i = 0; i < m_devices.size(); ++i) SetNetworkBlock(i);
    return true;
}

bool CDevsimFleet::Start(uint16_t port, std::string* why) {
    for (int attempt = 0; attempt < (port == 0 ? kPortAttempts : 1); ++attempt) {
        if (StartRun(port)) return true;
    }
    char text[128];
    if (port == 0) {
        std::snprintf(text, sizeof(text), "cannot find %zu free consecutive ports on 127.0.0.1", m_devices.size());
    } else {
        std::snprintf(text, sizeof(text), "cannot listen on 127.0.0.1 ports %u-%zu", static_cast<unsigned>(port),
                      port + m_devices.size() - 1);
    }
    *why = text;
    return false;
}

void CDevsimFleet::SetNetworkBlock(size_t i) {
    devsim::CDeviceSimulator& sim = *m_devices[i];
    auto network = sim.ConfigBlock(kNetworkGet, 0);
    PutText(network, kIpAt, kTextField, "127.0.0.1");
    PutText(network, kMacAt, kTextField, m_identities[i].strMac);
    PutU32(network, kPortAt, sim.Port());
    sim.SetConfigBlock(kNetworkGet, 0, network);
}

std::vector<CDiscoveryResponder::Device> CDevsimFleet::DiscoveryRecords() const {
    std::vector<CDiscoveryResponder::Device> out;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (!m_devices[i]->IsRunning()) continue;
        auto capacity = m_devices[i]->Capacity();
        CDiscoveryResponder::Device device;
        device.iType = CDiscoveryResponder::kDvr;
        device.strMac = m_identities[i].strMac;
        device.strIp = "127.0.0.1";
        device.wPort = m_devices[i]->Port();
        // The hardware version of a search answer is the firmware, the
        // version the client compares with its upgrade package.
        device.strSoftVersion = VersionText(U32At(capacity, kApplicationAt));
        device.strHardVersion = VersionText(U32At(capacity, kFirmwareAt));
        device.strName = m_identities[i].strName;
        device.strSerial = m_identities[i].strSerial;
        out.push_back(device);
    }
    return out;
}
