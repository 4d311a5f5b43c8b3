// Dates, schedules and firmware versions of the application data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "CByteWriter.h"
#include "CClientData.h"
#include "CClientTest.h"

using namespace clientkit;

namespace {

// Fixture over CClientTest that also lets a test switch the process time zone and lay down an
// upgrade package in the configuration folder.
class DateVersionTest : public CClientTest {
protected:
    // Clears TZ before the base teardown so a zone chosen by one test never reaches the next; the
    // zone is process-wide state that localtime_r reads.
    void TearDown() override {
        SetZone(nullptr);
        CClientTest::TearDown();
    }
    static void SetZone(const char* zone) {
        if (zone != nullptr)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        // tzset makes the C library reread TZ at once; without it localtime_r may keep using the
        // previous zone's rules.
        tzset();
    }
    // An upgrade package whose header says it is headLength long.
    void WritePackage(uint32_t headLength, uint32_t version) {
        // The package is five 32-bit words, the first the header length and the fourth the
        // version, then 64 zero bytes: 84 bytes in all. The tests vary only those two words, and
        // 20 is the only header length they see accepted.
        std::vector<uint8_t> bytes;
        CByteWriter w(bytes);
        w.U32(headLength);
        w.U32(0x11111111);
        w.U32(0x22222222);
        w.U32(version);
        w.U32(0x33333333);
        w.Zeros(64);
        WriteFile(ConfigDir() + "/upgrade.img",
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    }
};

// Every field is set; fields not passed are 0, so a date alone means midnight.
QVMX_Time_t Date(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    QVMX_Time_t t{};
    t.wYear = static_cast<uint16_t>(y);
    t.byMonth = static_cast<uint8_t>(m);
    t.byDay = static_cast<uint8_t>(d);
    t.byHour = static_cast<uint8_t>(hh);
    t.byMinute = static_cast<uint8_t>(mm);
    t.bySecond = static_cast<uint8_t>(ss);
    return t;
}

// All six fields are printed zero-padded, so tests compare whole times as strings; for example,
// Date(2024, 2, 29) gives "2024-02-29 00:00:00".
std::string Text(const QVMX_Time_t& t) {
    char text[40];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.byMonth, t.byDay, t.byHour,
                  t.byMinute, t.bySecond);
    return text;
}

// The system's own local time of a moment, as text.
std::string LocalText(time_t t) {
    tm local{};
    localtime_r(&t, &local);
    char text[40];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

TEST_F(DateVersionTest, NextDay) {
    // 2024 and 2000 have a 29 February but 2023 and 1900 do not. April 31 passes the day check and
    // rolls to May 1.
    struct Case {
        QVMX_Time_t in;
        const char* out;
    } cases[] = {
        {Date(2024, 2, 28), "2024-02-29"}, {Date(2023, 2, 28), "2023-03-01"}, {Date(2024, 1, 30), "2024-01-31"},
        {Date(2024, 1, 31), "2024-02-01"}, {Date(2024, 12, 31), "2025-01-01"}, {Date(2000, 2, 29), "2000-03-01"},
        {Date(1900, 2, 28), "1900-03-01"}, {Date(2024, 4, 31), "2024-05-01"},
        {Date(0, 5, 5), "untouched"},      {Date(2024, 13, 1), "untouched"},   {Date(2024, 0, 1), "untouched"},
        {Date(2024, 5, 32), "untouched"},  {Date(2024, 5, 0), "untouched"},
    };
    for (const Case& c : cases) {
        // The output starts as a sentinel, 1111-11-11 07:08:09. A rejected input (year 0, month 0
        // or 13, day 0 or 32) must leave it whole. An accepted one changes only the date, which is
        // why every expectation ends in 07:08:09.
        QVMX_Time_t out = Date(1111, 11, 11, 7, 8, 9);
        CClientData::NextDay(&c.in, &out);
        std::string expected = std::string(c.out) == "untouched" ? "1111-11-11" : c.out;
        EXPECT_EQ(Text(out), expected + " 07:08:09") << Text(c.in);
    }
}

TEST_F(DateVersionTest, LimitsAndConversionsFollowTheLocalZone) {
    // Both zones are run so that a conversion ignoring the local zone fails in at least one; in
    // July, New York is on daylight saving and Shanghai is not.
    for (const char* zone : {"Asia/Shanghai", "America/New_York"}) {
        SCOPED_TRACE(zone);
        SetZone(zone);
        QVMX_Time_t t{};
        CClientData::SetDevTimeMin(&t);
        // The minimum is the local wall time of time_t 0 and the maximum that of 0x7FFFFFFF, the
        // largest signed 32-bit value, so both depend on TZ.
        EXPECT_EQ(Text(t), LocalText(0));
        CClientData::SetDevTimeMax(&t);
        EXPECT_EQ(Text(t), LocalText(0x7FFFFFFF));
        EXPECT_EQ(CClientData::DevTimeToTime(&t), 0x7FFFFFFF);

        // A summer date: 12:00 local is 04:00 UTC in Shanghai, 16:00 UTC in
        // New York (daylight saving).
        QVMX_Time_t july = Date(2020, 7, 1, 12, 0, 0);
        time_t noonUtc = 1593604800;  // 2020-07-01 12:00:00 UTC
        // Shanghai is UTC+8, so 1593604800 - 28800 = 1593576000; New York in summer is UTC-4, so
        // 1593604800 + 14400 = 1593619200.
        time_t expected = noonUtc - (std::string(zone) == "Asia/Shanghai" ? 8 * 3600 : -4 * 3600);
        EXPECT_EQ(CClientData::DevTimeToTime(&july), expected);
        EXPECT_EQ(LocalText(CClientData::DevTimeToTime(&july)), "2020-07-01 12:00:00");

        // Clamping raises any time before the minimum to it and lowers any time after the maximum
        // to it. 2038-01-20 is past the maximum in both zones; an ordinary 2024 time stays as it
        // is.
        struct Clamp {
            QVMX_Time_t in;
            std::string out;
        } clamps[] = {
            {Date(1960, 1, 1), LocalText(0)},
            {Date(1969, 6, 1), LocalText(0)},
            {Date(2040, 1, 1), LocalText(0x7FFFFFFF)},
            {Date(2038, 1, 20), LocalText(0x7FFFFFFF)},
            {Date(2024, 7, 1, 8, 30, 0), "2024-07-01 08:30:00"},
        };
        for (Clamp& c : clamps) {
            std::string before = Text(c.in);
            CClientData::ClampDevTime(&c.in);
            EXPECT_EQ(Text(c.in), c.out) << before;
        }
        // The SYSTEMTIME variant clamps the same way but must leave wDayOfWeek and wMilliseconds
        // as they were, which the values 6 and 123 check.
        SYSTEMTIME st{};
        st.wYear = 1950;
        st.wMonth = 3;
        st.wDay = 4;
        st.wDayOfWeek = 6;
        st.wMilliseconds = 123;
        CClientData::ClampSystemTime(&st);
        QVMX_Time_t asDev = Date(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
        EXPECT_EQ(Text(asDev), LocalText(0));
        EXPECT_EQ(st.wDayOfWeek, 6);
        EXPECT_EQ(st.wMilliseconds, 123);
        // A null time converts to 0.
        EXPECT_EQ(CClientData::DevTimeToTime(nullptr), 0);
    }
}

TEST_F(DateVersionTest, DaySchedules) {
    struct Period {
        int on, sh, sm, eh, em;
    };
    // The cases show the rules: periods may touch but not overlap, and an end may not come before
    // its start. A start equal to its end passes, and 24:00 is the latest end. Disabled periods
    // are not checked at all, even with impossible times.
    struct Case {
        const char* what;
        std::vector<Period> periods;
        BOOL ok;
    } cases[] = {
        {"touching periods", {{1, 8, 0, 12, 0}, {1, 12, 0, 18, 0}}, TRUE},
        {"overlapping by a minute", {{1, 8, 0, 12, 0}, {1, 11, 59, 18, 0}}, FALSE},
        {"ends before it starts", {{1, 12, 0, 8, 0}}, FALSE},
        {"disabled periods are ignored", {{0, 12, 0, 8, 0}, {1, 8, 0, 9, 0}, {0, 8, 30, 8, 40}}, TRUE},
        {"equal start and end", {{1, 10, 0, 10, 0}}, TRUE},
        {"to the end of the day", {{1, 0, 0, 24, 0}}, TRUE},
        {"a minute past 24:00", {{1, 20, 0, 24, 1}}, FALSE},
        {"starts and ends past 24:00", {{1, 24, 1, 24, 59}}, FALSE},
        {"past 24:00 but disabled", {{0, 24, 1, 24, 59}}, TRUE},
        {"the last of eight overlaps the first", {{1, 0, 0, 1, 0}, {}, {}, {}, {}, {}, {}, {1, 0, 30, 2, 0}}, FALSE},
        {"nothing enabled", {}, TRUE},
    };
    for (const Case& c : cases) {
        // A day is eight periods of eight bytes: enabled flag, start hour, start minute, end hour,
        // end minute. Byte 5 is filled with 0xEE so that a check reading it would show.
        uint8_t day[64] = {};
        for (size_t i = 0; i < c.periods.size(); ++i) {
            const Period& p = c.periods[i];
            uint8_t* at = day + i * 8;
            at[0] = static_cast<uint8_t>(p.on);
            at[1] = static_cast<uint8_t>(p.sh);
            at[2] = static_cast<uint8_t>(p.sm);
            at[3] = static_cast<uint8_t>(p.eh);
            at[4] = static_cast<uint8_t>(p.em);
            at[5] = 0xEE;  // not examined
        }
        EXPECT_EQ(CClientData::CheckDaySchedule(day), c.ok) << c.what;
        uint8_t week[448] = {};
        // A week is seven such days back to back (448 bytes). The day under test goes into the
        // seventh slot at offset 384 and the rest stay disabled, so the week check must give the
        // same answer.
        std::memcpy(week + 6 * 64, day, 64);
        EXPECT_EQ(CClientData::CheckWeekSchedule(week), c.ok) << c.what << " on Saturday";
    }
}

TEST_F(DateVersionTest, FirmwareAgainstTheUpgradePackage) {
    CClientData* data = CClientData::GetInstance();
    // CompareUpgradeVersion returns 4 while no usable package exists: none on disk, a header
    // length other than 20, version 0, or a file shorter than its header.
    EXPECT_EQ(data->CompareUpgradeVersion(0x01020304), 4) << "no package";
    WritePackage(24, 0x01020304);
    EXPECT_EQ(data->CompareUpgradeVersion(0x01020304), 4) << "a 24-byte header is not the package's";
    WritePackage(20, 0);
    EXPECT_EQ(data->CompareUpgradeVersion(0x01020304), 4) << "version 0";
    // The first byte 0x14 declares a 20-byte header, but the file holds only 9 bytes.
    WriteFile(ConfigDir() + "/upgrade.img", QByteArray("\x14\0\0\0short", 9));
    EXPECT_EQ(data->CompareUpgradeVersion(0x01020304), 4) << "shorter than its header";

    WritePackage(20, 0x01020304);  // 1.2.3 build 4
    struct Case {
        uint32_t device;
        int result;
    } cases[] = {{0x01020305, 2}, {0x01020303, 1}, {0x01020304, 0}, {0x00FFFFFF, 1}, {0xFF000000, 2}};
    for (const Case& c : cases) EXPECT_EQ(data->CompareUpgradeVersion(c.device), c.result) << std::hex << c.device;

    data->stDevice[3].stCapacity.dwFirmwareVersion = 0x01020303;
    // CompareVersion takes the firmware of the given slot, here one build below the package, so 1.
    EXPECT_EQ(data->CompareVersion(3), 1);
    // The version read stays while the data lives.
    WritePackage(20, 0x09000000);
    // The package version is read once and kept. Rewriting the file with 0x09000000 still compares
    // equal to 0x01020304 while this data lives.
    EXPECT_EQ(data->CompareUpgradeVersion(0x01020304), 0);

    struct Record {
        const char* text;
        int result;
    } records[] = {{"1.2.3 (build 4)", 0}, {"1.2.3 (build 9)", 2}, {"1.2.2 (build 200)", 1}, {"1.2.3", 3}, {"", 3},
                   {"v1.2.3 (build 4)", 3}};
    for (const Record& r : records) {
        QS_DevStatus_t record{};
        std::memcpy(record.szHardVersion, r.text, std::strlen(r.text));
        EXPECT_EQ(data->CompareRecordVersion(&record), r.result) << r.text;
    }
    QS_DevStatus_t full{};
    // Filled with '9' to its last byte, the field has no terminator, and the result must still be
    // 3.
    std::memset(full.szHardVersion, '9', sizeof(full.szHardVersion));
    EXPECT_EQ(data->CompareRecordVersion(&full), 3) << "a field without terminator";
}

}  // namespace
