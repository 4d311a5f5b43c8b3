/*
 * Checks CLineFormatter and CLocalClock against fixed answers. Hex and Dec widths are minimum
 * widths padded with zeros, never cuts, so 0x123 at width 2 gives "123". A full buffer drops text
 * but keeps room for the line feed: 8 bytes hold 7 characters and "\n". ToCivil must match
 * gmtime_r across leap days, century years and negative times.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "CLineFormatter.h"
#include "CLocalClock.h"

namespace {

TEST(LineFormatter, PadsHexAndDecimal) {
    char buf[128];
    CLineFormatter f(buf, sizeof(buf));
    f.Text("a ").Hex(0xC0000005, 8).Char(' ').Hex(0x1A, 2).Char(' ').Hex(0x123, 2).Char(' ');
    f.Hex(0x401000, 16).Char(' ').Hex(UINT64_MAX, 16).Char(' ').Dec(7, 2).Char(' ').Dec(2026, 1).Char(' ');
    f.Dec(0, 2).EndLine();
    EXPECT_EQ("a C0000005 1A 123 0000000000401000 FFFFFFFFFFFFFFFF 07 2026 00\n", std::string(f.Data(), f.Length()));
}

TEST(LineFormatter, CutsLongTextButKeepsTheLineEnd) {
    char buf[8];
    CLineFormatter f(buf, sizeof(buf));
    f.Text("0123456789").EndLine();
    EXPECT_EQ("0123456\n", std::string(f.Data(), f.Length()));
}

TEST(LocalClock, AgreesWithTheCLibrary) {
    const int64_t samples[] = {0, 59, 86399, 86400, 951782400 /* 2000-02-29 */, 951868800, 1234567890,
                               4107542399 /* 2100-02-28 23:59:59 */, 4107542400, -1, -86401, 1798675200};
    for (int64_t s : samples) {
        const time_t t = static_cast<time_t>(s);
        struct tm ref {};
        ASSERT_NE(nullptr, gmtime_r(&t, &ref));
        const CivilTime c = CLocalClock::ToCivil(s);
        EXPECT_EQ(ref.tm_year + 1900, c.year) << s;
        EXPECT_EQ(ref.tm_mon + 1, c.month) << s;
        EXPECT_EQ(ref.tm_mday, c.day) << s;
        EXPECT_EQ(ref.tm_hour, c.hour) << s;
        EXPECT_EQ(ref.tm_min, c.minute) << s;
        EXPECT_EQ(ref.tm_sec, c.second) << s;
    }
}

}  // namespace
