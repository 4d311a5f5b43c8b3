#pragma once
// Everything the simulated recorder keeps: accounts, configuration blocks,
// alarm state, logs, disks, stored records, upgrade and format progress.
// One lock guards it all; callers run short closures under it through With
// and never send or wait there.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CDeviceSimulator.h"
#include "CSimClock.h"
#include "SimConfigTable.h"

namespace devsim {

struct SimDeviceData {
    // What the device is; the counts size the per-item blocks and lists.
    uint16_t wVideoIn = 4;  // capacity bytes 63 + 69 (byte 53 agrees), at most 256
    uint8_t byAudioIn = 1;
    uint8_t byAlarmIn = 4;
    uint8_t byAlarmOut = 2;
    std::vector<uint8_t> capacity;  // 74 bytes
    std::vector<uint8_t> status;    // 75 bytes
    // Answers name channel 0 whatever channel or index the request named:
    // every answer, or those of the requests listed.
    bool bAnswerChannelZero = false;
    std::set<uint16_t> answerChannelZeroCmds;

    std::vector<Account> accounts;

    // Configuration blocks keyed by get command and index (0 for the
    // device-wide ones), all but the system time, which the clock keeps
    // (CSimDeviceState::ConfigBlock reads both).
    std::map<std::pair<uint16_t, uint8_t>, std::vector<uint8_t>> config;
    CSimClock clock;
    std::vector<uint8_t> configFile;
    std::vector<uint8_t> importedConfig;

    bool bManualAlarm = false;
    bool bArmed = false;
    int iAlarmClears = 0;

    std::vector<LogEntry> logs;

    std::vector<std::vector<uint8_t>> disks;  // 76-byte records
    int iFormatDisk = -1;                     // disk being formatted, -1 none
    std::vector<uint8_t> formatProgress;
    size_t formatStep = 0;

    uint32_t dwUpgradeStartResult = 0;
    std::optional<uint32_t> upgradeEndDelayMs = 0;  // nullopt: never answered
    bool bUpgrading = false;
    std::vector<UpgradePart> upgradeParts;
    std::vector<uint32_t> upgradeProgress;
    size_t upgradeStep = 0;

    // Stored records per search command, each record of that search's size.
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> searchRecords;
    std::set<std::vector<uint8_t>> lockedRecords;

    // Per channel: at least 16 entries, more when the device has more
    // channels (AddChannels).
    std::vector<std::vector<uint8_t>> encode;  // 6 records of 32 bytes each
    std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> refQuality;  // (channel, stream)
    // Names as the device keeps them: raw bytes, up to 32, no NUL.
    std::vector<std::string> channelNames;
    std::vector<std::string> gpioInNames;    // 16
    std::vector<std::string> gpioOutNames;   // 16
    std::vector<bool> recording;
    std::vector<int> snapshots;

    DownloadScript download;
    std::vector<std::vector<uint8_t>> pictures;  // what picture browsing shows

    std::vector<SimChannelVideo> video;                        // what the streams show
    // Streams that start send their first frame, a key frame, this long
    // after their answer, and nothing before it.
    uint32_t dwFirstKeyFrameDelayMs = 0;
    std::map<uint8_t, std::vector<SimRecording>> recordings;   // per channel
    std::set<uint16_t> searchesFromRecordings;                 // record and segment search
};

class CSimDeviceState {
public:
    CSimDeviceState();

    template <class F>
    auto With(F&& f) {
        std::lock_guard<std::mutex> guard(m_lock);
        return f(m_data);
    }
    template <class F>
    auto With(F&& f) const {
        std::lock_guard<std::mutex> guard(m_lock);
        return f(static_cast<const SimDeviceData&>(m_data));
    }

    // A block of `size` bytes none of which is zero, different per seed, so
    // that a client that sends back what it read shows every byte.
    static std::vector<uint8_t> Fixture(size_t size, uint32_t seed);
    static std::vector<uint8_t> DefaultContent(size_t size);
    static uint8_t DownloadByte(uint64_t i) { return static_cast<uint8_t>((i * 7 + i / 251) % 0x20); }
    // DownloadByte(start) ... DownloadByte(start + n - 1) into out, copied
    // from one period of the pattern (it repeats every 251 * 32 bytes).
    static void FillDownloadBytes(uint8_t* out, uint64_t start, size_t n);
    // A configuration block as the device answers it now (the system time:
    // what its clock reads); nullopt for one the device does not keep.
    static std::optional<std::vector<uint8_t>> ConfigBlock(const SimDeviceData& data, uint16_t getCmd, uint8_t index);
    // Stores a block; the system time sets the clock, which runs on from it.
    static void SetConfigBlock(SimDeviceData& data, uint16_t getCmd, uint8_t index, std::vector<uint8_t> block);
    // How many blocks of a scope the device has (from its capacity).
    static size_t ItemCount(const SimDeviceData& data, CfgScope scope);
    // Stores the capacity record and takes the device's counts from it:
    // channels from bytes 63 + 69 (at most kMaxChannels), byte 53 rewritten
    // to agree (at most 255); a record that changes byte 53 alone against
    // the stored one, as callers did before bytes 63 and 69 counted, sets
    // the channels from byte 53 and bytes 63 and 69 to (byte 53, 0). Alarm
    // inputs and outputs from bytes 55 and 56, at most kMaxItems each.
    static void SetCapacity(SimDeviceData& data, std::vector<uint8_t> record);
    static constexpr uint8_t kMaxItems = 16;
    static constexpr uint16_t kMaxChannels = 256;
    // Makes the per-channel blocks, records, tables, names and pictures of
    // channels up to `count` (at most kMaxChannels) that do not exist yet.
    static void AddChannels(SimDeviceData& data, size_t count);
    static std::vector<std::string>& Names(SimDeviceData& data, SimNameKind kind);
    // The channel's streams as the device starts (the table in SimStreamTypes.h).
    static SimChannelVideo DefaultVideo(uint8_t channel);
    // Stores what a channel shows; its video-size record follows the main
    // picture.
    static void SetVideo(SimDeviceData& data, uint8_t channel, const SimChannelVideo& video);

private:
    static void FillDefaults(SimDeviceData& data);
    static void AddChannel(SimDeviceData& data, uint8_t channel);

    mutable std::mutex m_lock;  // guards m_data
    SimDeviceData m_data;
};

}  // namespace devsim
