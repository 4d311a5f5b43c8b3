// The playback bars' speed steps and the record lists' size text.
#include <gtest/gtest.h>

#include <clocale>

#include "PlaySpeed.h"
#include "SizeText.h"

// From index 0 the slower steps run 7, 8, 9, 10, and at 10 the call returns -1.
TEST(PlaySpeed, SlowerWalksDownToASixteenthThenRefuses) {
    const int expected[] = {7, 8, 9, 10, -1};
    int index = 0;
    for (int want : expected) {
        const int next = SlowerSpeedIndex(index);
        EXPECT_EQ(next, want) << "from " << index;
        // Only a valid step moves the index, so a refusal leaves it at the last speed and the same
        // call repeats from there.
        if (next >= 0) index = next;
    }
}

// From 10 the steps climb back through 9, 8, 7, then 0, then 1 to 4, and 4 is the last index that
// can be reached.
TEST(PlaySpeed, FasterWalksFromASixteenthUpToSixteenTimesThenRefuses) {
    const int expected[] = {9, 8, 7, 0, 1, 2, 3, 4, -1};
    int index = 10;
    for (int want : expected) {
        const int next = FasterSpeedIndex(index);
        EXPECT_EQ(next, want) << "from " << index;
        if (next >= 0) index = next;
    }
}

TEST(PlaySpeed, StepsBackFromFastAndIgnoresIndexesTheBarsNeverSet) {
    EXPECT_EQ(SlowerSpeedIndex(4), 3);
    EXPECT_EQ(SlowerSpeedIndex(1), 0);
    // Both directions return -1 for indexes 5, 6, 11 and 12 as well as for -1 and 13 outside the
    // range.
    for (int odd : {5, 6, 11, 12, -1, 13}) {
        EXPECT_EQ(SlowerSpeedIndex(odd), -1) << odd;
        EXPECT_EQ(FasterSpeedIndex(odd), -1) << odd;
    }
}

// Any nonzero amount shows at least "0.1 MB", and GB starts exactly at 2^30, so one byte less
// still reads "1024.0 MB".
TEST(SizeText, UnitsRoundingAndFloor) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } const cases[] = {
        {0, "0.0 MB"},
        {1, "0.1 MB"},
        {1000, "0.1 MB"},
        {104858, "0.1 MB"},
        {52428800, "50.0 MB"},
        {(uint64_t{1} << 30) - 1, "1024.0 MB"},
        {uint64_t{1} << 30, "1.0 GB"},
        {uint64_t{3} << 29, "1.5 GB"},
        {uint64_t{5} << 30, "5.0 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(SizeText(c.bytes).toStdString(), c.text) << c.bytes;
}

TEST(SizeText, DecimalPointWhateverTheLocale) {
    // German numbers use a decimal comma, so the dot is expected whatever the locale.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(SizeText(uint64_t{3} << 29).toStdString(), "1.5 GB");
    // The locale is put back to "C" only when the switch succeeded, because a failed switch leaves
    // it unchanged.
    if (old != nullptr) std::setlocale(LC_NUMERIC, "C");
}
