/*
 * Builds the simulated recorder's starting data and the helpers that keep its derived parts in
 * step. The constructor runs FillDefaults, which writes the capacity record, the configuration
 * blocks that are not per channel, accounts, logs, disks, search records and names, and then calls
 * AddChannels. AddChannels gives each new channel its blocks, encode records, quality tables,
 * name, flags and video. SetCapacity keeps the channel count in step with capacity bytes 53, 63
 * and 69, and SetVideo keeps the video-size block in step with the main picture. Generated bytes
 * come from Fixture, which yields the same bytes for the same size and seed, so every run starts
 * from identical data.
 */
#include "CSimDeviceState.h"

#include <algorithm>
#include <cstring>

#include "CByteWriter.h"
#include "SimConfigTable.h"

namespace devsim {

namespace {

// Record sizes of one picture search result and one bookmark, passed to MakeRecord.
constexpr size_t kPicFileSize = 42;
constexpr size_t kBookmarkSize = 49;
// The capacity record: its size, the channel count a client of old reads
// (53) and the two counts whose sum is the device's number of channels.
constexpr size_t kCapacitySize = 74;
constexpr size_t kCapChannels = 53;
constexpr size_t kCapChannelsA = 63;
constexpr size_t kCapChannelsB = 69;
// 2026-12-01 00:00:00 UTC, the first day the simulated disk holds.
constexpr uint64_t kFirstRecordSec = 1796083200;

// Layout: 32-byte name at 0, a byte at 32, 4 bytes at 33, four U32 at 37 to 52, then the channel,
// audio, alarm-in and alarm-out counts at 53 to 56, and a 17-byte tail at 57 to 73, 74 bytes in
// all. Byte 53 takes only the low 8 bits of wVideoIn.
std::vector<uint8_t> MakeCapacity(const SimDeviceData& data) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.FixedText("SIM-0001-ORV", 32);
    w.U8(0x41);  // plain model, 1080p class
    w.Bytes("\x11\x22\x33\x44", 4);
    w.U32(0x02010305);                    // 2.1.3 build 5
    w.U32(2026u << 16 | 11u << 8 | 20u);  // 2026-11-20
    w.U32(0x01040007);
    w.U32(2026u << 16 | 12u << 8 | 1u);
    w.U8(static_cast<uint8_t>(data.wVideoIn));
    w.U8(data.byAudioIn);
    w.U8(data.byAlarmIn);
    w.U8(data.byAlarmOut);
    auto tail = CSimDeviceState::Fixture(17, 0x030B);
    // The tail starts at offset 57, so these indices address bytes 63 and 69. Putting all channels
    // in 63 and 0 in 69 makes their sum equal wVideoIn, which is how SetCapacity reads them.
    tail[kCapChannelsA - 57] = static_cast<uint8_t>(data.wVideoIn);
    tail[kCapChannelsB - 57] = 0;
    w.Bytes(tail.data(), tail.size());
    return out;
}

// Builds one 76-byte disk record: 1 + 32 + 1 + 1 + 1 + 4 + 4 + 12 + 8 + 8 + 4.
std::vector<uint8_t> MakeDisk(uint8_t id, const char* serial, uint8_t port, uint32_t state, uint64_t capacity,
                              uint64_t used) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U8(id);
    w.FixedText(serial, 32);
    w.U8(1);  // enabled
    w.U8(1);  // read-write
    w.U8(port);
    w.U32(state);
    w.U32(0x5A5A5A5A);
    auto data = CSimDeviceState::Fixture(12, 0x0900u + id);
    w.Bytes(data.data(), data.size());
    w.U64(capacity);
    w.U64(used);
    // Shifting by 20 turns bytes into whole MiB. For disk 1, (1000204886016 - 400000000000) >> 20
    // = 572399. The empty disk 3 gives 0.
    w.U32(static_cast<uint32_t>((capacity - used) >> 20));  // free space, MiB
    return out;
}

// Builds a 34-byte record file entry. Entry i starts 600 s after entry i - 1 and lasts 590 s, with
// times in microseconds. Its channel is i % 4, its type cycles 1, 2, 4, and its size is i + 1 MiB.
std::vector<uint8_t> MakeRecFile(size_t i) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    uint64_t start = (kFirstRecordSec + i * 600) * 1000000ull;
    w.U8(static_cast<uint8_t>(i % 4));
    w.Bytes("\xA1\xA2\xA3", 3);
    w.U8(static_cast<uint8_t>(i + 1));
    w.U64(start);
    w.U64(start + 590 * 1000000ull);
    static const uint8_t kTypes[] = {1, 2, 4};
    w.U8(kTypes[i % 3]);
    w.Bytes("\xB1\xB2\xB3", 3);
    w.U8(static_cast<uint8_t>(0x80 + i));
    w.U64((i + 1) * 1048576ull);
    return out;
}

// Builds a 12-byte segment entry: segments start every 7200 s and last 3600 s, with times as
// 32-bit seconds and types cycling 2, 4, 1.
std::vector<uint8_t> MakeSegment(size_t i) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    static const uint32_t kTypes[] = {2, 4, 1};
    uint32_t start = static_cast<uint32_t>(kFirstRecordSec + i * 7200);
    w.U32(kTypes[i % 3]);
    w.U32(start);
    w.U32(start + 3600);
    return out;
}

// The seed mixes size and index, so pictures and bookmarks with the same index still differ. Byte
// 0 is then overwritten with the channel.
std::vector<uint8_t> MakeRecord(size_t size, size_t i, uint8_t channel) {
    auto out = CSimDeviceState::Fixture(size, static_cast<uint32_t>(size * 1000 + i));
    out[0] = channel;
    return out;
}

// The 12-byte time is year, month, day, a zero byte, hour, minute, second and a U32 millisecond
// count. Ten entries share each day, so the 40 default entries cover days 1 to 4. Every fifth
// entry (i % 5 == 4) uses channel 255. The text gets i * 5 % 120 dots, so i = 30 gets 30.
LogEntry MakeLog(size_t i) {
    LogEntry e;
    std::vector<uint8_t> time;
    CByteWriter w(time);
    w.U16(2026);
    w.U8(12);
    w.U8(static_cast<uint8_t>(1 + i / 10));
    w.U8(0);
    w.U8(static_cast<uint8_t>(i % 24));
    w.U8(static_cast<uint8_t>(i % 60));
    w.U8(30);
    w.U32(static_cast<uint32_t>(i * 10 % 1000));  // milliseconds
    std::memcpy(e.time, time.data(), sizeof(e.time));
    e.dwType = static_cast<uint32_t>(1 + i % 4);
    e.byChannel = i % 5 == 4 ? 255 : static_cast<uint8_t>(i % 4);
    e.strUser = i % 2 == 0 ? "admin" : "operator";
    e.strRemoteIp = "127.0.0.1";
    e.strText = "Simulated log entry " + std::to_string(i) + std::string(i * 5 % 120, '.');
    return e;
}

// Main and sub stream colours, indexed by channel % 16 in DefaultVideo, so channel 17 reuses entry
// 1.
constexpr uint32_t kMainRgb[16] = {0xD93636, 0xD97336, 0xD9B036, 0xC4D936, 0x87D936, 0x4BD936, 0x36D95F, 0x36D99C,
                                   0x36D9D9, 0x369CD9, 0x365FD9, 0x4B36D9, 0x8736D9, 0xC436D9, 0xD936B0, 0xD93673};
constexpr uint32_t kSubRgb[16] = {0x804739, 0x806139, 0x807B39, 0x6A8039, 0x4F8039, 0x39803E, 0x398058, 0x398072,
                                  0x397280, 0x395880, 0x393E80, 0x4F3980, 0x6A3980, 0x80397B, 0x803961, 0x803947};
// Only this channel's default video carries a square, in kSquareRgb.
constexpr uint8_t kSquareChannel = 3;
constexpr uint32_t kSquareRgb = 0x1E1E8C;
// Configuration key under which SetVideo stores each channel's video-size block.
constexpr uint16_t kVideoSizeGet = 0x0223;
// Divisors of the main picture size that give the cell width and height in the video-size block.
constexpr int32_t kGridColumns = 22;
constexpr int32_t kGridRows = 18;

}  // namespace

// Sets only the colours, a fixed 352x288 sub picture, the label channel + 1 and the square on
// channel 3. Everything else keeps SimChannelVideo's defaults.
SimChannelVideo CSimDeviceState::DefaultVideo(uint8_t channel) {
    SimChannelVideo video;
    video.main.dwRgb = kMainRgb[channel % 16];
    video.sub.wWidth = 352;
    video.sub.wHeight = 288;
    video.sub.dwRgb = kSubRgb[channel % 16];
    video.main.wLabel = video.sub.wLabel = static_cast<uint16_t>(channel + 1);
    if (channel == kSquareChannel) video.main.squareRgb = video.sub.squareRgb = kSquareRgb;
    return video;
}

// A channel without a video entry is ignored, which is why AddChannel appends one first. The
// 16-byte block holds width, height, width / 22 and height / 18, so 1920x1080 gives 87 and 60.
void CSimDeviceState::SetVideo(SimDeviceData& data, uint8_t channel, const SimChannelVideo& video) {
    if (channel >= data.video.size()) return;
    data.video[channel] = video;
    std::vector<uint8_t> size;
    CByteWriter w(size);
    w.I32(video.main.wWidth);
    w.I32(video.main.wHeight);
    w.I32(video.main.wWidth / kGridColumns);
    w.I32(video.main.wHeight / kGridRows);
    data.config[{kVideoSizeGet, channel}] = size;
}

std::optional<std::vector<uint8_t>> CSimDeviceState::ConfigBlock(const SimDeviceData& data, uint16_t getCmd,
                                                                 uint8_t index) {
    // The system time at index 0 always comes from the clock, never from the map, which
    // FillDefaults empties of that key.
    if (getCmd == kCfgSystemTimeGet && index == 0) return data.clock.Read();
    auto it = data.config.find({getCmd, index});
    if (it == data.config.end()) return std::nullopt;
    return it->second;
}

// Writes are routed the same way as ConfigBlock reads: system time index 0 goes to the clock and
// every other block goes to the map.
void CSimDeviceState::SetConfigBlock(SimDeviceData& data, uint16_t getCmd, uint8_t index, std::vector<uint8_t> block) {
    if (getCmd == kCfgSystemTimeGet && index == 0) {
        data.clock.Set(block);
        return;
    }
    data.config[{getCmd, index}] = std::move(block);
}

// Channel, alarm-in and alarm-out counts follow the capacity-derived fields. Exception blocks are
// fixed at 5, as FillDefaults builds them. A value outside the enum falls back to 1.
size_t CSimDeviceState::ItemCount(const SimDeviceData& data, CfgScope scope) {
    switch (scope) {
        case CfgScope::Device: return 1;
        case CfgScope::Channel: return data.wVideoIn;
        case CfgScope::AlarmIn: return data.byAlarmIn;
        case CfgScope::AlarmOut: return data.byAlarmOut;
        case CfgScope::Exception: return 5;
    }
    return 1;
}

// For example, with stored bytes 53/63/69 = 4/4/0, a record with 53 = 8 and 63/69 unchanged is
// total-only: 63 becomes 8, 69 becomes 0 and wVideoIn is 8. A record with 63 = 200 and 69 = 100
// gives 300, capped to 256, and byte 53 becomes 255.
void CSimDeviceState::SetCapacity(SimDeviceData& data, std::vector<uint8_t> record) {
    if (record.size() >= kCapacitySize) {
        const std::vector<uint8_t>& before = data.capacity;
        // Both records must be full size before byte 53 alone can be taken as the change.
        bool totalOnly = before.size() >= kCapacitySize && record[kCapChannels] != before[kCapChannels] &&
                         record[kCapChannelsA] == before[kCapChannelsA] &&
                         record[kCapChannelsB] == before[kCapChannelsB];
        if (totalOnly) {
            record[kCapChannelsA] = record[kCapChannels];
            record[kCapChannelsB] = 0;
        }
        data.wVideoIn = static_cast<uint16_t>(
            std::min<size_t>(size_t{record[kCapChannelsA]} + record[kCapChannelsB], kMaxChannels));
        record[kCapChannels] = static_cast<uint8_t>(std::min<uint16_t>(data.wVideoIn, 255));
    } else if (record.size() > kCapChannels) {
        data.wVideoIn = record[kCapChannels];
    }
    // Bytes 54 to 56 are read only when present, so shorter records leave these counts as they
    // were.
    if (record.size() > 56) {
        data.byAudioIn = record[54];
        data.byAlarmIn = std::min<uint8_t>(record[55], kMaxItems);
        data.byAlarmOut = std::min<uint8_t>(record[56], kMaxItems);
    }
    data.capacity = std::move(record);
    // AddChannels only ever adds, so lowering the count keeps the data already built for higher
    // channels.
    AddChannels(data, data.wVideoIn);
}

// The number of channel names is the number of channels already built, so a repeated call with the
// same count does nothing. A count of 256 stops at channel 255, which still fits uint8_t.
void CSimDeviceState::AddChannels(SimDeviceData& data, size_t count) {
    count = std::min<size_t>(count, kMaxChannels);
    for (size_t ch = data.channelNames.size(); ch < count; ++ch) AddChannel(data, static_cast<uint8_t>(ch));
}

// Any kind other than AlarmIn and AlarmOut returns the channel names.
std::vector<std::string>& CSimDeviceState::Names(SimDeviceData& data, SimNameKind kind) {
    switch (kind) {
        case SimNameKind::AlarmIn: return data.gpioInNames;
        case SimNameKind::AlarmOut: return data.gpioOutNames;
        default: return data.channelNames;
    }
}

// Channel blocks use the seed wGet * 64 + channel, the scheme FillDefaults uses for the other
// scopes. A table size of 0 means 64 bytes.
void CSimDeviceState::AddChannel(SimDeviceData& d, uint8_t ch) {
    size_t count = 0;
    const CfgBlockInfo* blocks = CfgBlocks(&count);
    for (size_t b = 0; b < count; ++b) {
        if (blocks[b].eScope != CfgScope::Channel) continue;
        size_t size = blocks[b].size == 0 ? 64 : blocks[b].size;
        d.config[{blocks[b].wGet, ch}] = Fixture(size, blocks[b].wGet * 64u + ch);
    }

    // Each encode record is five U32 (20 bytes) plus 12 fixture bytes, 32 bytes in all. The
    // bit-rate field halves from 4096 over the first three records and is 512 after them. The
    // frame rate is 25 for the first three and 15 for the rest.
    std::vector<uint8_t> six;
    CByteWriter w(six);
    static const uint32_t kRes[6] = {7, 6, 4, 1, 1, 0};
    for (int r = 0; r < 6; ++r) {
        w.U32(kRes[r]);
        w.U32(5);
        w.U32(2);
        w.U32(r < 3 ? 4096u >> r : 512u);
        w.U32(r < 3 ? 25u : 15u);
        auto extra = Fixture(12, 0x0217u * 16 + ch * 6u + static_cast<uint32_t>(r));
        w.Bytes(extra.data(), extra.size());
    }
    d.encode.push_back(six);
    // Each table is the stream byte plus 8 x 7 entries of 12 bytes, 673 bytes in all. Rates are
    // base * (r + 1) + q * 64, so stream 1 runs from 512 (r = 0, q = 0) to 4480 (r = 7, q = 6).
    // Stream 2 uses a base of 128.
    for (uint8_t stream = 1; stream <= 2; ++stream) {
        std::vector<uint8_t> table;
        CByteWriter t(table);
        t.U8(stream);
        for (uint32_t r = 0; r < 8; ++r) {
            for (uint32_t q = 0; q < 7; ++q) {
                t.U32(q % 2 == 0 ? 2 : 1);
                t.U32((stream == 1 ? 512u : 128u) * (r + 1) + q * 64);
                t.U32(stream == 1 ? 25 : 15);
            }
        }
        d.refQuality[{ch, stream}] = table;
    }
    // Channels 0 to 8 get a leading zero (CH01 to CH09), and later ones do not (CH10, CH100).
    d.channelNames.push_back("CH" + std::string(ch < 9 ? "0" : "") + std::to_string(ch + 1));
    d.recording.push_back(false);
    d.snapshots.push_back(0);
    // Appended before SetVideo because SetVideo ignores a channel outside video.size().
    d.video.emplace_back();
    SetVideo(d, ch, DefaultVideo(ch));
}

// Scrambles the seed, then advances a 32-bit shift-and-xor state once per byte and keeps its low 8
// bits. Zero bytes become 0x5A, and the same size and seed always give the same bytes.
std::vector<uint8_t> CSimDeviceState::Fixture(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 0x9E3779B9u;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        uint8_t b = static_cast<uint8_t>(x);
        out[i] = b == 0 ? 0x5A : b;
    }
    return out;
}

std::vector<uint8_t> CSimDeviceState::DefaultContent(size_t size) {
    // A byte pattern that can never contain the download end marker (its
    // bytes stay below 0x20).
    std::vector<uint8_t> out(size);
    FillDownloadBytes(out.data(), 0, size);
    return out;
}

// The period table is built once, on first use. Any start is reduced modulo the period, and
// copying wraps to the table start: start 8000 with n = 100 copies 32 bytes from offset 8000, then
// 68 from 0. The period holds because 8032 * 7 is a multiple of 32 and 8032 / 251 is exactly 32.
void CSimDeviceState::FillDownloadBytes(uint8_t* out, uint64_t start, size_t n) {
    static constexpr size_t kPeriod = 251 * 32;
    static const std::vector<uint8_t> period = [] {
        std::vector<uint8_t> bytes(kPeriod);
        for (size_t i = 0; i < kPeriod; ++i) bytes[i] = DownloadByte(i);
        return bytes;
    }();
    size_t at = static_cast<size_t>(start % kPeriod);
    while (n > 0) {
        size_t take = std::min(n, kPeriod - at);
        std::memcpy(out, period.data() + at, take);
        out += take;
        n -= take;
        at = 0;
    }
}

// Fills m_data without the lock, before the object can be reached from another thread.
CSimDeviceState::CSimDeviceState() { FillDefaults(m_data); }

void CSimDeviceState::FillDefaults(SimDeviceData& d) {
    // Built from SimDeviceData's default counts, before anything else reads them.
    d.capacity = MakeCapacity(d);
    d.status = Fixture(75, 0x0309);
    d.accounts = {
        {"admin", "admin123", "built-in administrator", 0, {0, 0, 0, 0}},
        {"operator", "op123", "operator", 1, {0, 0, 0, 0}},
    };

    size_t count = 0;
    const CfgBlockInfo* blocks = CfgBlocks(&count);
    for (size_t b = 0; b < count; ++b) {
        if (blocks[b].eScope == CfgScope::Channel) continue;  // AddChannel
        size_t size = blocks[b].size == 0 ? 64 : blocks[b].size;
        // Blocks for as many items as any model of the family has; the
        // capacity record decides which of them a request may reach.
        size_t items = blocks[b].eScope == CfgScope::Device ? 1 : blocks[b].eScope == CfgScope::Exception ? 5 : kMaxItems;
        for (size_t i = 0; i < items; ++i) {
            d.config[{blocks[b].wGet, static_cast<uint8_t>(i)}] = Fixture(size, blocks[b].wGet * 64u + static_cast<uint32_t>(i));
        }
    }
    // The clock keeps the system time.
    auto systemTime = d.config.extract({kCfgSystemTimeGet, 0});
    d.clock.Set(systemTime.mapped());
    // The general block starts with the device name.
    auto& general = d.config[{0x0301, 0}];
    std::memset(general.data(), 0, 32);
    std::memcpy(general.data(), "SimRecorder", 11);
    d.configFile = Fixture(10000, 0x071B);

    for (size_t i = 0; i < 40; ++i) d.logs.push_back(MakeLog(i));

    // Three disks: one partly used, one on port 5 with state 2 and nothing used, and one with an
    // empty serial and zero capacity.
    d.disks = {
        MakeDisk(1, "SIMDISK-0001", 1, 0, 1000204886016ull, 400000000000ull),
        MakeDisk(2, "SIMDISK-0005", 5, 2, 2000398934016ull, 0),
        MakeDisk(3, "", 0, 0, 0, 0),
    };
    // formatStep and upgradeStep index these lists.
    d.formatProgress = {0, 35, 70, 100};
    d.upgradeProgress = {40, 80, 100};

    // Defaults: 130 record files, 3 segments, 100 pictures of 42 bytes and 90 bookmarks of 49
    // bytes, with channels cycling 0 to 3.
    auto& recs = d.searchRecords[CMD_REC_SEARCH];
    for (size_t i = 0; i < 130; ++i) recs.push_back(MakeRecFile(i));
    auto& segs = d.searchRecords[CMD_REC_SEGMENT_SEARCH];
    for (size_t i = 0; i < 3; ++i) segs.push_back(MakeSegment(i));
    auto& pics = d.searchRecords[CMD_PIC_SEARCH];
    for (size_t i = 0; i < 100; ++i) pics.push_back(MakeRecord(kPicFileSize, i, static_cast<uint8_t>(i % 4)));
    auto& marks = d.searchRecords[CMD_BOOKMARK_SEARCH];
    for (size_t i = 0; i < 90; ++i) marks.push_back(MakeRecord(kBookmarkSize, i, static_cast<uint8_t>(i % 4)));

    // Channels of every model of the family with 16 or fewer; SetCapacity
    // adds more.
    AddChannels(d, 16);
    // Names for all 16 alarm inputs and outputs, beyond the default counts of 4 and 2.
    for (int i = 0; i < kMaxItems; ++i) {
        d.gpioInNames.push_back("Alarm In " + std::to_string(i + 1));
        d.gpioOutNames.push_back("Alarm Out " + std::to_string(i + 1));
    }
    d.download.bRecording = true;
    auto picture = Fixture(10000, 0x0523);
    // The first two bytes are set to the JPEG start-of-image marker, so the picture begins as a
    // JPEG file does.
    picture[0] = 0xFF;
    picture[1] = 0xD8;
    d.pictures = {picture};
}

}  // namespace devsim
