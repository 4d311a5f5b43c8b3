#pragma once
// What the simulated recorder has recorded, per channel, and how searches and
// playbacks see it: record files (34 bytes) and segments (12 bytes) made from
// the recordings, the search condition applied to them, and the stretches a
// playback of a period plays. Plain functions over the device data; callers
// hold the state lock.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "CSimDeviceState.h"

namespace devsim {

class CSimRecordings {
public:
    static constexpr size_t kTimeRecord = 12;
    static constexpr size_t kRecFile = 34;
    static constexpr size_t kSegment = 12;
    static constexpr size_t kSearchCond = 50;

    // A device date and time (local time: u16 year, u8 month, day, reserved,
    // hour, minute, second, u32) as µs since 1970; nullopt when it names no
    // time.
    static std::optional<uint64_t> DeviceTimeUs(const uint8_t* p);
    // The size of a recording's file (CSimRecordingFile).
    using SizeFn = std::function<uint64_t(uint8_t channel, const SimRecording& rec)>;

    // The record file of a recording of `size` bytes, the same bytes every
    // time for the same size (so that locks find it).
    static std::vector<uint8_t> RecFile(uint8_t channel, const SimRecording& rec, uint64_t size);
    static std::vector<uint8_t> Segment(const SimRecording& rec);
    // The answer of a record or segment search (cond: the 50-byte condition).
    static std::vector<std::vector<uint8_t>> Search(const SimDeviceData& data, uint16_t searchCmd,
                                                    const std::vector<uint8_t>& cond, const SizeFn& sizeOf);
    // The channels a record search condition lists that have recordings.
    static std::vector<uint8_t> RecordedChannels(const SimDeviceData& data, const std::vector<uint8_t>& cond);
    // Drops the recording whose record file this is (unless it is locked),
    // whatever size the file gives.
    static void Delete(SimDeviceData& data, const std::vector<uint8_t>& recFile);
    // The stretches a playback of [start, stop] on the channel plays, in order;
    // a channel without recordings has recorded everything.
    static std::vector<std::pair<uint64_t, uint64_t>> PlaySpans(const SimDeviceData& data, uint8_t channel,
                                                                uint64_t start, uint64_t stop);
};

}  // namespace devsim
