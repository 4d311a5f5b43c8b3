/*
 * Derives what searches, deletes and playbacks see from each channel's list of recordings in the
 * device data. A record file is rebuilt from its recording each time it is needed. Its first 26
 * bytes identify the recording, while the trailing size may change, so lock checks and deletes
 * compare only those 26 bytes. The caller supplies the size through SizeFn.
 */
#include "CSimRecordings.h"

#include <algorithm>
#include <ctime>

#include "CByteReader.h"
#include "CByteWriter.h"

namespace devsim {

namespace {
constexpr uint64_t kUsPerSecond = 1000000;
// Offset 26 follows 1+3+1+8+8+1+4 bytes: the channel, three text bytes, the channel again, start,
// end, type and four fixed bytes.
constexpr size_t kRecFileSizeAt = 26;  // the u64 file size ends the record file

// Record files of one recording differ at most in the size they give: a
// channel's loop decides that, and it may be another one by now.
bool SameRecording(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && a.size() >= kRecFileSizeAt &&
           std::equal(a.begin(), a.begin() + kRecFileSizeAt, b.begin());
}

// Whether a record file of the recording was locked, whatever its size
// (file: the record file with size 0, the least of them).
bool Locked(const SimDeviceData& data, const std::vector<uint8_t>& file) {
    // With its size zeroed, the file sorts no later than any locked file that shares its first 26
    // bytes, and any entry between them would share those bytes too. So the first entry not below
    // it is one of them whenever one exists.
    auto it = data.lockedRecords.lower_bound(file);
    return it != data.lockedRecords.end() && SameRecording(*it, file);
}

// The channels the condition lists, each once, ascending.
std::vector<uint8_t> ListedChannels(const std::vector<uint8_t>& cond) {
    // The count byte is capped at 16 so the channel bytes stay inside cond; for example, a count
    // of 3 over the bytes 2, 0, 2 gives {0, 2}.
    uint8_t count = std::min<uint8_t>(cond[0], 16);
    std::vector<uint8_t> channels(cond.begin() + 1, cond.begin() + 1 + count);
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    return channels;
}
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
    // Lets mktime decide whether daylight saving applies at that local time.
    t.tm_isdst = -1;
    // Rejects years before 1970 and out-of-range fields. A second of 60 passes, and mktime moves a
    // day past the month's end, such as February 31, forward.
    if (t.tm_year < 70 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 ||
        t.tm_min > 59 || t.tm_sec > 60)
        return std::nullopt;
    time_t seconds = mktime(&t);
    // mktime's failure value -1 is negative too, so a time it cannot represent is refused.
    if (seconds < 0) return std::nullopt;
    return static_cast<uint64_t>(seconds) * kUsPerSecond;
}

std::vector<uint8_t> CSimRecordings::RecFile(uint8_t channel, const SimRecording& rec, uint64_t size) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U8(channel);
    w.Bytes("SIM", 3);
    w.U8(channel);
    w.U64(rec.qwStartUs);
    w.U64(rec.qwEndUs);
    w.U8(rec.byType);
    w.Bytes("\xC1\xC2\xC3\xC4", 4);
    w.U64(size);
    return out;
}

std::vector<uint8_t> CSimRecordings::Segment(const SimRecording& rec) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U32(rec.byType);
    // Whole seconds, truncated and cut to 32 bits.
    w.U32(static_cast<uint32_t>(rec.qwStartUs / kUsPerSecond));
    w.U32(static_cast<uint32_t>(rec.qwEndUs / kUsPerSecond));
    return out;
}

std::vector<std::vector<uint8_t>> CSimRecordings::Search(const SimDeviceData& data, uint16_t searchCmd,
                                                         const std::vector<uint8_t>& cond, const SizeFn& sizeOf) {
    std::vector<std::vector<uint8_t>> out;
    if (cond.size() != kSearchCond) return out;
    CByteReader r(cond.data(), cond.size());
    // Condition layout: the channel count, 16 channel bytes, 4 skipped bytes, the u32 type mask at
    // offset 21, the lock filter at 25, and the from and to times at 26 and 38.
    r.Skip(1 + 16 + 4);
    uint32_t typeMask = r.U32();
    uint8_t lockFilter = r.U8();
    auto from = DeviceTimeUs(cond.data() + 26);
    auto to = DeviceTimeUs(cond.data() + 38);
    if (!from || !to) return out;
    for (uint8_t channel : ListedChannels(cond)) {
        auto it = data.recordings.find(channel);
        if (it == data.recordings.end()) continue;
        for (const SimRecording& rec : it->second) {
            // Keeps recordings whose type is in the mask and that overlap [from, to). A recording
            // that ends exactly at from, or starts exactly at to, is left out.
            if ((rec.byType & typeMask) == 0 || rec.qwEndUs <= *from || rec.qwStartUs >= *to) continue;
            bool locked = Locked(data, RecFile(channel, rec, 0));
            // Lock filter 0 keeps unlocked recordings only, 1 keeps locked ones only, and any
            // other value keeps both.
            if ((lockFilter == 0 && locked) || (lockFilter == 1 && !locked)) continue;
            // sizeOf is called only for record file answers, never for segments.
            out.push_back(searchCmd == CMD_REC_SEGMENT_SEARCH ? Segment(rec)
                                                              : RecFile(channel, rec, sizeOf(channel, rec)));
        }
    }
    return out;
}

std::vector<uint8_t> CSimRecordings::RecordedChannels(const SimDeviceData& data, const std::vector<uint8_t>& cond) {
    if (cond.size() != kSearchCond) return {};
    std::vector<uint8_t> channels = ListedChannels(cond);
    std::erase_if(channels, [&](uint8_t channel) {
        auto it = data.recordings.find(channel);
        return it == data.recordings.end() || it->second.empty();
    });
    return channels;
}

void CSimRecordings::Delete(SimDeviceData& data, const std::vector<uint8_t>& recFile) {
    if (recFile.size() != kRecFile) return;
    std::vector<uint8_t> least = recFile;
    // Zeroing the size gives the least file of the recording, which is the form Locked expects.
    std::fill(least.begin() + kRecFileSizeAt, least.end(), 0);
    if (Locked(data, least)) return;
    auto it = data.recordings.find(recFile[0]);
    if (it == data.recordings.end()) return;
    auto& list = it->second;
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const SimRecording& rec) { return SameRecording(RecFile(recFile[0], rec, 0), recFile); });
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
        // Recordings that only touch start or stop still count, because the ends are compared as
        // closed, and they give spans of zero length.
        if (rec.qwEndUs < start || rec.qwStartUs > stop) continue;
        spans.emplace_back(std::max(rec.qwStartUs, start), std::min(rec.qwEndUs, stop));
    }
    std::sort(spans.begin(), spans.end());
    // Overlapping recordings play once.
    std::vector<std::pair<uint64_t, uint64_t>> merged;
    for (const auto& span : spans) {
        // Touching spans merge as well: [10,20], [15,30] and [30,40] become [10,40].
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    return merged;
}

}  // namespace devsim
