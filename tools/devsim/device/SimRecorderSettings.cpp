/*
 * Fills a simulated recorder's configuration blocks, names and disks with plausible values, so
 * that client pages show a device in use. Block builds a zeroed image of a given size and writes
 * little-endian fields at fixed offsets through chained calls. The Dress functions then pass these
 * images to the CDeviceSimulator setters. DressAsRecorderInUse applies the device pages, then each
 * channel's pages, then the alarm pages.
 */
#include "SimRecorderSettings.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace devsim {

namespace {

// A block image with little-endian fields.
struct Block {
    std::vector<uint8_t> bytes;
    explicit Block(size_t size) : bytes(size, 0) {}
    // Setters return the block so writes can chain; every offset must lie inside the size given to
    // the constructor.
    Block& U8(size_t at, uint8_t v) {
        bytes[at] = v;
        return *this;
    }
    Block& I32(size_t at, int32_t v) { return Le(at, static_cast<uint32_t>(v), 4); }
    Block& U64(size_t at, uint64_t v) { return Le(at, v, 8); }
    // A text field of the given width, always terminated.
    Block& Text(size_t at, const char* text, size_t width = 32) {
        // The whole width is zeroed first, then snprintf writes at most width - 1 characters and a
        // terminator. A longer text is cut, and any leftover bytes stay zero.
        std::fill_n(bytes.begin() + static_cast<long>(at), width, 0);
        std::snprintf(reinterpret_cast<char*>(bytes.data() + at), width, "%s", text);
        return *this;
    }
    Block& Area(size_t at, int32_t l, int32_t t, int32_t w, int32_t h) {
        return I32(at, l).I32(at + 4, t).I32(at + 8, w).I32(at + 12, h);
    }
    // Period p of day d of the timetable at week.
    Block& Period(size_t week, int d, int p, uint8_t sh, uint8_t sm, uint8_t eh, uint8_t em) {
        // Each day takes 64 bytes and each period 8, counted from the week's base offset.
        // Period(1, 2, 1, ...) writes at 1 + 128 + 8 = 137: an enable byte of 1, then start hour,
        // start minute, end hour and end minute.
        const size_t at = week + 64 * static_cast<size_t>(d) + 8 * static_cast<size_t>(p);
        return U8(at, 1).U8(at + 1, sh).U8(at + 2, sm).U8(at + 3, eh).U8(at + 4, em);
    }

private:
    Block& Le(size_t at, uint64_t v, size_t n) {
        // Least significant byte first; I32 stores a negative value as its two's complement bit
        // pattern.
        for (size_t i = 0; i < n; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
};

// A 76-byte disk record: id at 0, a 32-wide serial text at 1, port at 35, and the 64-bit total and
// used sizes at 56 and 64.
std::vector<uint8_t> Disk(uint8_t id, const char* serial, uint8_t port, uint64_t total, uint64_t used) {
    return Block(76).U8(0, id).Text(1, serial).U8(33, 1).U8(34, 1).U8(35, port).U64(56, total).U64(64, used).bytes;
}

void DressDevicePages(CDeviceSimulator& sim) {
    // Device-scope blocks are stored at index 0.
    auto set = [&sim](uint16_t get, const std::vector<uint8_t>& block) { sim.SetConfigBlock(get, 0, block); };
    set(0x0301, Block(136).Text(0, sim.DeviceName().c_str(), 128).I32(128, 7).bytes);
    set(0x0313, {0xEA, 0x07, 11, 20, 0, 10, 15, 30, 0, 0, 0, 0});
    set(0x0317, {28, 0, 0, 0});
    Block ntp(154);
    ntp.U8(0, 1).Text(1, "pool.ntp.example", 128).U8(129, 1);
    const uint8_t last[] = {0xEA, 0x07, 11, 20, 0, 9, 0, 0}, next[] = {0xEA, 0x07, 11, 21, 0, 9, 0, 0};
    std::copy(std::begin(last), std::end(last), ntp.bytes.begin() + 130);
    std::copy(std::begin(next), std::end(next), ntp.bytes.begin() + 142);
    set(0x030D, ntp.bytes);
    Block net(0);
    // The network block starts from what the simulator already holds, padded with zeros to 595
    // bytes. Only the fields written below change; the rest keep their values.
    net.bytes = sim.ConfigBlock(0x031B, 0);
    net.bytes.resize(595, 0);
    net.U8(0, 0).Text(1, "192.168.1.64").Text(33, "255.255.255.0").Text(65, "192.168.1.1");
    net.Text(97, "00:1A:2B:3C:4D:01").I32(129, 8000).U8(133, 0).Text(134, "192.168.1.1").Text(166, "8.8.8.8");
    set(0x031B, net.bytes);
    set(0x032D, Block(22).U8(0, 1).Text(1, "ORVSIM-0001-ABCD", 21).bytes);
    set(0x0331, {80, 0, 0, 0});
    Block mail(453);
    mail.Text(0, "smtp.example.com", 128).U8(128, 25).Text(132, "recorder@example.com", 48);
    mail.Text(212, "guard@example.com", 48).Text(308, "office@example.com", 48);
    set(0x0327, mail.bytes);
    set(0x070B, {2, 0, 0, 0, 3, 4});
    set(0x090D, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0});
    set(0x021F, {0, 0, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x40, 1, 0, 0});
    set(0x0A27, {5, 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 3, 0, 0, 0});
    set(0x0A2F, {1, 0});
    set(0x0A33, {1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    set(0x0A37, {1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1});
    sim.SetDisks({Disk(1, "WD-WCC4E1234567", 1, 1000204886016ull, 400000000000ull),
                  Disk(2, "ST2000DM-Z4Z0ABCD", 5, 2000398934016ull, 12000000000ull)});
}

void DressChannelPages(CDeviceSimulator& sim, uint8_t ch) {
    char title[32];
    // Channel 0 gets its own title; other channels are numbered from 1, so channel 1 reads "Camera
    // 2".
    std::snprintf(title, sizeof(title), ch == 0 ? "Front gate" : "Camera %u", unsigned{ch} + 1);
    sim.SetConfigBlock(0x020F, ch, Block(98).U8(0, 1).U8(1, 1).I32(2, 8).I32(6, 156).U8(10, 1).I32(11, 8).I32(15, 8)
                                       .Text(19, title).U8(51, 1).I32(52, 130).I32(56, 8).U8(60, 1).bytes);
    sim.SetConfigBlock(0x0213, ch, Block(69).U8(0, 1).Area(5, 200, 100, 64, 40).bytes);
    sim.SetConfigBlock(0x021B, ch, {2, 0, 0, 0, 0});
    Block record(462), snapshot(453);
    record.U8(0, 1);
    snapshot.U8(0, 1);
    // Days 1 to 5 each get two record periods and one snapshot period; the record timetable starts
    // at byte 1, the snapshot timetable at byte 5.
    for (int day = 1; day <= 5; ++day) {
        record.Period(1, day, 0, 8, 0, 12, 0).Period(1, day, 1, 13, 0, 18, 30);
        record.U8(1 + 64 * static_cast<size_t>(day) + 7, 1);  // the morning with audio
        snapshot.Period(5, day, 0, 9, 0, 17, 0);
    }
    // Day 6 gets a single record period.
    record.Period(1, 6, 0, 9, 0, 12, 0);
    sim.SetConfigBlock(0x0A0B, ch, record.bytes);
    sim.SetConfigBlock(0x0A0F, ch, snapshot.bytes);
    Block motion(1012);
    motion.U8(0, 1).I32(1, 1).Area(5, 14, 14, 70, 56).Area(21, 196, 28, 84, 70).Area(37, 112, 112, 56, 42);
    // The motion timetable at 517 covers all seven days, with one period from 0:00 to 24:00.
    for (int day = 0; day < 7; ++day) motion.Period(517, day, 0, 0, 0, 24, 0);
    motion.U8(965, 1).U8(970, 1).U8(986, 1).U8(1003, 1).U8(1004, 1);
    sim.SetConfigBlock(0x0A13, ch, motion.bytes);
    sim.SetConfigBlock(0x0A17, ch, Block(500).U8(0, 1).I32(1, 2).U8(458, 1).U8(491, 1).bytes);
    sim.SetConfigBlock(0x0A1B, ch, Block(464).U8(0, 1).U8(449, 1).U8(455, 1).U8(456, 1).bytes);
}

void DressAlarmPages(CDeviceSimulator& sim) {
    // One exception block is written for each of the five exception types, 0 to 4.
    for (uint8_t type = 0; type < 5; ++type)
        sim.SetConfigBlock(0x0A23, type, Block(509).U8(449, 1).I32(450, 1).U8(467, 1).U8(468, 1).U8(499, 1).U8(502, 1).bytes);
    const char* inputs[] = {"Front door", "Back door", "Window", "Garage"};
    for (uint8_t i = 0; i < 4; ++i) {
        sim.SetNameBytes(SimNameKind::AlarmIn, i, inputs[i]);
        Block in(542);
        // Byte 33 alternates 0 and 1 across the inputs; each input's name goes both into the name
        // bytes and into the block text.
        in.U8(0, 1).Text(1, inputs[i]).U8(33, i % 2).U8(482, 1).U8(500, 1).U8(532, 1).U8(534, 1);
        for (int day = 1; day <= 5; ++day) in.Period(34, day, 0, 18, 0, 24, 0).Period(34, day, 1, 0, 0, 7, 30);
        sim.SetConfigBlock(0x0A1F, i, in.bytes);
    }
    const char* outputs[] = {"Siren", "Strobe"};
    for (uint8_t i = 0; i < 2; ++i) {
        sim.SetNameBytes(SimNameKind::AlarmOut, i, outputs[i]);
        // Output 0 gets 5 at offset 33, and output 1 gets -1.
        sim.SetConfigBlock(0x0A2B, i, Block(485).Text(1, outputs[i]).I32(33, i == 0 ? 5 : -1).bytes);
    }
}

}  // namespace

void DressAsRecorderInUse(CDeviceSimulator& sim) {
    // Device pages go first. Channels follow, stopping at 256 or at the first channel whose 0x020F
    // block reads back empty. The alarm pages come last.
    DressDevicePages(sim);
    // Every channel the device has keeps its own blocks.
    for (unsigned ch = 0; ch < 256 && !sim.ConfigBlock(0x020F, static_cast<uint8_t>(ch)).empty(); ++ch)
        DressChannelPages(sim, static_cast<uint8_t>(ch));
    DressAlarmPages(sim);
}

}  // namespace devsim
