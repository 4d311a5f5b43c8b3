/*
 * These tests call the static helpers of the upgrade task and the encoding protocol without any
 * device. They cover the package header check, the progress percent, the number of encoding
 * records for a selector, and the cutting of fixed name fields at a character boundary.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CByteWriter.h"
#include "device/CNMEncodeProtocol.h"
#include "device/CUpgradeTask.h"

namespace {

// Writes a 20-byte head of five words, one 28-byte entry per size and body zero bytes. headLen and
// declared are written as given, so malformed headers can be built.
std::vector<uint8_t> PackageBytes(uint32_t headLen, uint32_t declared, const std::vector<uint32_t>& sizes,
                                  size_t body) {
    std::vector<uint8_t> out;
    CByteWriter w(out);
    w.U32(headLen);
    w.U32(0);
    w.U32(0);
    w.U32(0x01000000);
    w.U32(declared);
    for (uint32_t size : sizes) {
        w.U32(0);
        w.U32(size);
        w.Zeros(20);
    }
    w.Zeros(body);
    return out;
}

TEST(UpgradePackage, HeaderMustDescribeTheFile) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t parts;
    };
    // The header with one entry is 20 + 28 = 48 bytes, so 27 bytes cannot hold it. In the wrap
    // case, 0xFFFFFFF0 + 0x20 wraps in 32 bits to 16, the body's length, and must still be
    // rejected. The last two cases mark the limit of 145 entries.
    const Case cases[] = {
        {"two parts filling the file", PackageBytes(20, 2, {100, 50}, 150), 2},
        {"trailing bytes after the parts", PackageBytes(20, 1, {10}, 11), 1},
        {"a part of no bytes", PackageBytes(20, 1, {0}, 0), 1},
        {"27 bytes", std::vector<uint8_t>(27, 0), 0},
        {"header length 21", PackageBytes(21, 1, {10}, 10), 0},
        {"no parts", PackageBytes(20, 0, {10}, 10), 0},
        {"part data short by one byte", PackageBytes(20, 2, {100, 50}, 149), 0},
        {"entries past the end", PackageBytes(20, 3, {10, 10}, 0), 0},
        {"sizes that wrap 32 bits", PackageBytes(20, 2, {0xFFFFFFF0u, 0x20}, 16), 0},
        {"more entries than a start request carries", PackageBytes(20, 146, std::vector<uint32_t>(146, 0), 0), 0},
        {"the most a start request carries", PackageBytes(20, 145, std::vector<uint32_t>(145, 1), 145), 145},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CUpgradeTask::CheckPackage(c.bytes.data(), c.bytes.size()), c.parts) << c.name;
    }
    EXPECT_EQ(CUpgradeTask::CheckPackage(nullptr, 100), 0u);
}

TEST(UpgradePackage, PercentOfLargePackagesDoesNotOverflow) {
    // 48 MiB is 50331648 bytes, and multiplying it by 100 exceeds 32 bits, so Percent must not
    // overflow. A total of zero gives 0 rather than dividing by zero.
    const uint64_t total = 48ull * 1024 * 1024;
    EXPECT_EQ(CUpgradeTask::Percent(total / 2, total), 50u);
    EXPECT_EQ(CUpgradeTask::Percent(total - 1, total), 99u);
    EXPECT_EQ(CUpgradeTask::Percent(total, total), 100u);
    EXPECT_EQ(CUpgradeTask::Percent(0, 0), 0u);
}

TEST(EncodeSelector, RecordCountFollowsGroupAndIndex) {
    struct Case {
        uint8_t group, index;
        size_t count;
    };
    // Group 0 gives six records for any index. Group 1 gives three at index 0 and one at index 2,
    // and every other case shown gives one.
    const Case cases[] = {{0, 0, 6}, {0, 7, 6}, {1, 0, 3}, {1, 2, 1}, {2, 0, 1}, {2, 1, 1}, {9, 9, 1}};
    for (const auto& c : cases) {
        ORV_Net_EncodeVideoSel_t sel{c.group, c.index};
        EXPECT_EQ(CNMEncodeProtocol::EncodeRecordCount(sel), c.count) << int(c.group) << "," << int(c.index);
    }
}

TEST(NameFields, EveryFieldEndsInANulWithoutSplittingACharacter) {
    char names[3][32];
    std::memset(names, 'A', sizeof(names));       // field 0: 32 single bytes
    std::memcpy(names[1], "short", 6);            // field 1: terminated
    std::memset(names[2], 'B', 29);               // field 2: 29 singles, then a GBK pair at 29-30
    names[2][29] = static_cast<char>(0xD6);
    names[2][30] = static_cast<char>(0xD0);
    names[2][31] = static_cast<char>(0xB9);        // lead byte of a pair cut by the field's end
    // Field 0 loses its last byte to the NUL, leaving 31. In field 2 the cut lead byte is dropped,
    // while the whole pair before it stays.
    CNMEncodeProtocol::TerminateNameFields(names[0], 3);
    EXPECT_EQ(std::strlen(names[0]), 31u);
    EXPECT_STREQ(names[1], "short");
    EXPECT_EQ(std::strlen(names[2]), 31u);
    EXPECT_EQ(static_cast<uint8_t>(names[2][30]), 0xD0);

    char pair[32];
    std::memset(pair, 'C', 30);                    // a pair at 30-31 must go whole
    pair[30] = static_cast<char>(0xB9);
    pair[31] = static_cast<char>(0xFA);
    // A pair that ends the field is removed whole, so the string stops at 30 rather than keeping
    // half a character.
    CNMEncodeProtocol::TerminateNameFields(pair, 1);
    EXPECT_EQ(std::strlen(pair), 30u);
}

}  // namespace
