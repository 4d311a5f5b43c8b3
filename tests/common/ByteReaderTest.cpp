/*
 * Writes fixed-width fields into a buffer and reads them back, then reads past the end, where
 * values come back as zero and the reader flags the overrun.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CByteReader.h"
#include "CByteWriter.h"

TEST(ByteCodec, RoundTripAndOverrunYieldsZeros) {
    std::vector<uint8_t> buf;
    CByteWriter w(buf);
    w.U8(0xAB);
    w.U16(0x1234);
    w.U32(0xDEADBEEF);
    w.I64(-2);
    w.FixedText("abcdef", 4);
    ASSERT_EQ(buf.size(), 1u + 2 + 4 + 8 + 4);
    // 0x1234 is stored low byte first.
    EXPECT_EQ(buf[1], 0x34);
    EXPECT_EQ(buf[2], 0x12);

    CByteReader r(buf.data(), buf.size());
    EXPECT_EQ(r.U8(), 0xAB);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.U32(), 0xDEADBEEFu);
    EXPECT_EQ(r.I64(), -2);
    char text[4];
    // FixedText wrote 4 bytes with a zero last, so text holds "abc".
    r.Bytes(text, 4);
    EXPECT_STREQ(text, "abc");
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_TRUE(r.Overrun());
    EXPECT_EQ(r.View(1), nullptr);
}
