// The pure pieces of record search and download: the end-marker scanner,
// split names, answer checks, result lists and the search registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record/CDownloadTask.h"
#include "record/CEndMarkerScanner.h"
#include "record/CRecordSearchRegistry.h"
#include "record/RecordAnswerParse.h"

namespace {

// Held as a string so that the cases can cut it with substr.
const std::string kMarker(CEndMarkerScanner::kMarker);

// Feeds the reads in turn and returns what would be written, plus whether
// the marker ended the stream; the held-back bytes are flushed at the end
// when it did not.
std::pair<std::string, bool> Scan(const std::vector<std::string>& reads) {
    CEndMarkerScanner scanner;
    std::string written;
    // Head is appended before body, which keeps the bytes in stream order.
    auto take = [&](const CEndMarkerScanner::Output& out) {
        written.append(reinterpret_cast<const char*>(out.head), out.headLen);
        if (out.bodyLen > 0) written.append(reinterpret_cast<const char*>(out.body), out.bodyLen);
    };
    for (const auto& read : reads) {
        auto out = scanner.Feed(reinterpret_cast<const uint8_t*>(read.data()), read.size());
        take(out);
        // The marker ends the stream: later reads are not fed.
        if (out.bMarker) return {written, true};
    }
    // Without a marker, Flush gives back the bytes still held, so no data is lost.
    take(scanner.Flush());
    return {written, false};
}

TEST(EndMarkerScanner, FindsTheMarkerHoweverTheReadsCutIt) {
    // 4080 bytes plus the 16-byte marker make one 4096-byte read.
    const std::string data4080(4080, 'a');
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::string written;
        bool marker;
    };
    // The marker ends the stream only when it is the last of the data read; a marker followed by
    // more bytes, or a start of one that breaks off, is written out as data.
    const std::vector<Case> cases = {
        {"marker as its own read", {"hello", kMarker}, "hello", true},
        {"marker at the end of a 4096-byte read", {data4080 + kMarker}, data4080, true},
        {"marker cut in two", {"abc" + kMarker.substr(0, 7), kMarker.substr(7)}, "abc", true},
        {"marker cut after one byte", {"abc" + kMarker.substr(0, 1), kMarker.substr(1)}, "abc", true},
        {"marker byte by byte", {"x", "V", "O", "R", "T", "A", "N", "E", "-", "M", "I", "R", "E", "L", "H", "O", "X"},
         "x", true},
        {"marker alone", {kMarker}, "", true},
        {"no marker: everything is data", {"abc", "defghijklmnopqrstuvwxyz"}, "abcdefghijklmnopqrstuvwxyz", false},
        {"a marker's start that does not go on is data", {"aVORTANE", "-MIREL", "zz"}, "aVORTANE-MIRELzz", false},
        {"marker in the middle does not end the stream", {kMarker + "tail"}, kMarker + "tail", false},
        {"nothing", {}, "", false},
    };
    for (const auto& c : cases) {
        auto [written, marker] = Scan(c.reads);
        EXPECT_EQ(marker, c.marker) << c.name;
        EXPECT_EQ(written, c.written) << c.name;
    }
}

// 15 is one less than the marker's length: enough to hold any part of a marker at the end of a
// read, so 100000 bytes give out 99985.
TEST(EndMarkerScanner, HoldsBackNoMoreThanFifteenBytes) {
    CEndMarkerScanner scanner;
    std::string big(100000, 'q');
    auto out = scanner.Feed(reinterpret_cast<const uint8_t*>(big.data()), big.size());
    EXPECT_EQ(out.Size(), big.size() - 15);
    EXPECT_EQ(scanner.HeldBack(), 15u);
    out = scanner.Feed(reinterpret_cast<const uint8_t*>("ab"), 2);
    EXPECT_EQ(out.Size(), 2u);  // two of the held-back bytes leave
    EXPECT_EQ(scanner.HeldBack(), 15u);
}

// The number goes before the last dot of the file name; a dot in a directory such as v1.2 is
// ignored, and a name with no dot just gets the number appended.
TEST(DownloadSplitName, NumberGoesBeforeTheExtensionOfTheFileNameOnly) {
    struct Case {
        const char* path;
        uint32_t n;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/cam.H264", 1, "/data/cam_1.H264"},
        {"/data/cam.H264", 2, "/data/cam_2.H264"},
        {"cam.tar.H264", 3, "cam.tar_3.H264"},
        {"/data/v1.2/cam", 1, "/data/v1.2/cam_1"},
        {"/data/cam", 12, "/data/cam_12"},
        {"./cam", 1, "./cam_1"},
    };
    for (const auto& c : cases) EXPECT_EQ(CDownloadTask::SplitFileName(c.path, c.n), c.expected) << c.path;
}

// A packet must hold whole 34-byte records: 0 bytes add nothing, 34 add one, 102 add three, and 35
// or 33 are refused and add none, making four records in all.
TEST(RecordAnswerParse, SearchPacketsMustBeWholeRecords) {
    CRecordList list(34);
    std::vector<uint8_t> data(102);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    EXPECT_TRUE(AppendSearchPacket(&list, data.data(), 0));
    EXPECT_TRUE(AppendSearchPacket(&list, data.data(), 34));
    EXPECT_TRUE(AppendSearchPacket(&list, data.data(), 102));
    EXPECT_FALSE(AppendSearchPacket(&list, data.data(), 35));
    EXPECT_FALSE(AppendSearchPacket(&list, data.data(), 33));
    ASSERT_EQ(list.Count(), 4u);
    // Record 3 is the last record of the 102-byte packet, bytes 68 to 101.
    EXPECT_EQ(list.Record(3)[0], 68);
    EXPECT_EQ(list.Record(3)[33], 101);
}

// Sizes are little-endian: 0x10 0x27 is 0x2710, which is 10000; 0x800000 (8 MiB) is accepted and
// one byte more is refused, and the length must be exactly 4, or 8 for a download size.
TEST(RecordAnswerParse, PictureSizeIsFourBytesAndCapped) {
    uint32_t size = 7;
    const uint8_t ok[] = {0x10, 0x27, 0, 0};
    EXPECT_TRUE(ParsePictureSizeAnswer(ok, 4, &size));
    EXPECT_EQ(size, 10000u);
    const uint8_t cap[] = {0, 0, 0x80, 0};  // exactly 8 MiB
    EXPECT_TRUE(ParsePictureSizeAnswer(cap, 4, &size));
    const uint8_t over[] = {1, 0, 0x80, 0};
    EXPECT_FALSE(ParsePictureSizeAnswer(over, 4, &size));
    EXPECT_FALSE(ParsePictureSizeAnswer(ok, 3, &size));
    EXPECT_FALSE(ParsePictureSizeAnswer(ok, 5, &size));
    uint64_t fileSize = 0;
    const uint8_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(ParseDownloadSizeAnswer(eight, 8, &fileSize));
    EXPECT_EQ(fileSize, 0x0807060504030201ull);
    EXPECT_FALSE(ParseDownloadSizeAnswer(eight, 7, &fileSize));
}

TEST(RecordSearchRegistry, HandlesAreKnownToTheirOwnKindOnlyAndCloseOnce) {
    CRecordSearchRegistry registry;
    auto list = std::make_unique<CRecordList>(12);
    std::vector<uint8_t> two(24, 5);
    // Two 12-byte records from 24 bytes, so the segment handle gives exactly two Nexts.
    list->Append(two.data(), 2);
    uint32_t seg = registry.Add(RecordSearchKind::Segment, std::move(list));
    uint32_t rec = registry.Add(RecordSearchKind::Record, std::make_unique<CRecordList>(34));
    ASSERT_NE(seg, 0u);
    ASSERT_NE(rec, seg);
    // A null list is not registered and gives handle 0.
    EXPECT_EQ(registry.Add(RecordSearchKind::Record, nullptr), 0u);

    uint8_t out[49] = {};
    // A handle is found only under the kind it was added with; the failed Close with the wrong
    // kind leaves the segment search open.
    EXPECT_FALSE(registry.Next(RecordSearchKind::Picture, seg, out));
    EXPECT_FALSE(registry.Close(RecordSearchKind::Record, seg));
    EXPECT_TRUE(registry.Next(RecordSearchKind::Segment, seg, out));
    EXPECT_TRUE(registry.Next(RecordSearchKind::Segment, seg, out));
    // Once the records are used up, every further Next fails.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(registry.Next(RecordSearchKind::Segment, seg, out));
    EXPECT_FALSE(registry.Next(RecordSearchKind::Record, rec, out));
    EXPECT_TRUE(registry.Close(RecordSearchKind::Segment, seg));
    EXPECT_FALSE(registry.Close(RecordSearchKind::Segment, seg));
    EXPECT_FALSE(registry.Next(RecordSearchKind::Segment, 0, out));
    // Only the record search is left.
    EXPECT_EQ(registry.Count(), 1u);
}

}  // namespace
