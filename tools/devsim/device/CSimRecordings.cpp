#include "CSimRecordings.h"

#include <algorithm>
#include <ctime>

#include "CByteReader.h"
#include "CByteWriter.h"

namespace devsim {

namespace {
constexpr uint64_t kUsPerSecond = 1000000;
constexpr uint64_t kBytesPerSecond = 64 * 1024;  // the size a record file claims
}  // namespace

std::optional<uint64_t> CSimRecordings::DeviceTimeUs(const uint8_t* p) {
    CByteReader r(p, kTimeRecord);
    std::tm t{};
    t.tm_year = r.U16() - 1900;
    t.tm_mon = r.U8() - 1;
    t.tm_mday = r.U8();
    r.Skip(1);
    t.tm_hour = r.U8();
    t.tm_min = r.U8();
    t.tm_sec = r.U8();
    t.tm_isdst = -1;
    if (t.tm_year < 70 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 ||
        t.tm_min > 59 || t.tm_sec > 60)
        return std::nullopt;
    time_t seconds = mktime(&t);
    if (seconds < 0) return std::nullopt;
    return static_cast<uint64_t>(seconds) * kUsPerSecond;
}

std::vector<uint8_t> CSimRecordings::RecFile(uint8_t channel, const SimRecording& rec) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U8(channel);
    w.Bytes("SIM", 3);
    w.U8(channel);
    w.U64(rec.qwStartUs);
    w.U64(rec.qwEndUs);
    w.U8(rec.byType);
    w.Bytes("\xC1\xC2\xC3\xC4", 4);
    w.U64((rec.qwEndUs - std::min(rec.qwEndUs, rec.qwStartUs)) / kUsPerSecond * kBytesPerSecond);
    return out;
}

std::vector<uint8_t> CSimRecordings::Segment(const SimRecording& rec) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U32(rec.byType);
    w.U32(static_cast<uint32_t>(rec.qwStartUs / kUsPerSecond));
    w.U32(static_cast<uint32_t>(rec.qwEndUs / kUsPerSecond));
    return out;
}

std::vector<std::vector<uint8_t>> CSimRecordings::Search(const SimDeviceData& data, uint16_t searchCmd,
                                                         const std::vector<uint8_t>& cond) {
    std::vector<std::vector<uint8_t>> out;
    if (cond.size() != kSearchCond) return out;
    CByteReader r(cond.data(), cond.size());
    uint8_t count = std::min<uint8_t>(r.U8(), 16);
    std::vector<uint8_t> channels(cond.begin() + 1, cond.begin() + 1 + count);
    r.Skip(16 + 4);
    uint32_t typeMask = r.U32();
    uint8_t lockFilter = r.U8();
    auto from = DeviceTimeUs(cond.data() + 26);
    auto to = DeviceTimeUs(cond.data() + 38);
    if (!from || !to) return out;
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    for (uint8_t channel : channels) {
        auto it = data.recordings.find(channel);
        if (it == data.recordings.end()) continue;
        for (const SimRecording& rec : it->second) {
            if ((rec.byType & typeMask) == 0 || rec.qwEndUs <= *from || rec.qwStartUs >= *to) continue;
            std::vector<uint8_t> file = RecFile(channel, rec);
            bool locked = data.lockedRecords.count(file) != 0;
            if ((lockFilter == 0 && locked) || (lockFilter == 1 && !locked)) continue;
            out.push_back(searchCmd == CMD_REC_SEGMENT_SEARCH ? Segment(rec) : file);
        }
    }
    return out;
}

void CSimRecordings::Delete(SimDeviceData& data, const std::vector<uint8_t>& recFile) {
    if (recFile.size() != kRecFile || data.lockedRecords.count(recFile) != 0) return;
    auto it = data.recordings.find(recFile[0]);
    if (it == data.recordings.end()) return;
    auto& list = it->second;
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const SimRecording& rec) { return RecFile(recFile[0], rec) == recFile; });
    if (found != list.end()) list.erase(found);
}

std::vector<std::pair<uint64_t, uint64_t>> CSimRecordings::PlaySpans(const SimDeviceData& data, uint8_t channel,
                                                                     uint64_t start, uint64_t stop) {
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    auto it = data.recordings.find(channel);
    if (it == data.recordings.end() || it->second.empty()) {
        spans.emplace_back(start, stop);
        return spans;
    }
    for (const SimRecording& rec : it->second) {
        if (rec.qwEndUs < start || rec.qwStartUs > stop) continue;
        spans.emplace_back(std::max(rec.qwStartUs, start), std::min(rec.qwEndUs, stop));
    }
    std::sort(spans.begin(), spans.end());
    // Overlapping recordings play once.
    std::vector<std::pair<uint64_t, uint64_t>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    return merged;
}

}  // namespace devsim
