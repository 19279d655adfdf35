// Grumbo's birthday as calendar arithmetic: the days left, the gift button's window of 8 days, the
// once-a-year decision and the day-change tracker of the housekeeping tick.

#include "ui/BirthdayDate.h"

#include <gtest/gtest.h>

namespace {

struct DaysCase {
    LocalDate today;
    int days;
    bool soon;
};

TEST(BirthdayDate, DaysUntilBirthdayAcrossTheYear) {
    const DaysCase cases[] = {
        {{2026, 11, 15}, 0, true},
        {{2026, 11, 14}, 1, true},
        {{2026, 11, 8}, 7, true},
        {{2026, 11, 7}, 8, false},
        {{2026, 11, 16}, 364, false},  // 2027 is no leap year
        {{2027, 11, 16}, 365, false},  // the next birthday is in the leap year 2028
        {{2026, 12, 31}, 319, false},  // year end: the birthday of the next year
        {{2027, 1, 1}, 318, false},
        {{2028, 2, 29}, 260, false},
        {{2026, 1, 1}, 318, false},
    };
    for (const DaysCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.today.year) + "-" + std::to_string(c.today.month) + "-" +
                     std::to_string(c.today.day));
        EXPECT_EQ(DaysUntilBirthdayFrom(c.today), c.days);
        SetBirthdayClockForTests([&] { return c.today; });
        EXPECT_EQ(DaysUntilBirthday(), c.days);
        EXPECT_EQ(IsBirthdaySoon(), c.soon);
    }
    SetBirthdayClockForTests(nullptr);
}

// Counting noon to noon in seconds and truncating lost a day over a 23-hour day: from a date before
// summer time starts (southern hemisphere in October, northern in March) the count came out one
// short. Calendar days do not depend on the clock change, so each pair of neighbours differs by one.
TEST(BirthdayDate, DaylightSavingSwitchesDoNotShiftTheCount) {
    const LocalDate around[][2] = {
        {{2026, 3, 28}, {2026, 3, 29}},  // Europe: summer time starts 29 March 2026
        {{2026, 10, 24}, {2026, 10, 25}},  // Europe: ends 25 October 2026
        {{2026, 10, 3}, {2026, 10, 4}},  // Australia: starts 4 October 2026
        {{2026, 11, 1}, {2026, 11, 2}},  // North America: ends 1 November 2026
    };
    for (const auto& pair : around) {
        EXPECT_EQ(DaysUntilBirthdayFrom(pair[0]), DaysUntilBirthdayFrom(pair[1]) + 1);
    }
    EXPECT_EQ(DaysUntilBirthdayFrom({2026, 10, 3}), 43);
    EXPECT_EQ(DaysUntilBirthdayFrom({2026, 9, 1}), 75);
}

TEST(BirthdayDate, ImpossibleDatesGiveTheErrorValue) {
    const LocalDate bad[] = {{0, 0, 0}, {2026, 2, 29}, {2026, 13, 1}, {2026, 4, 31}, {2026, 1, 0}};
    for (const LocalDate& d : bad)
        EXPECT_EQ(DaysUntilBirthdayFrom(d), kBirthdayError);
    SetBirthdayClockForTests([] { return LocalDate{2026, 2, 30}; });
    EXPECT_FALSE(IsBirthdaySoon());
    SetBirthdayClockForTests(nullptr);
}

TEST(BirthdayDate, PromptsOnlyOnTheBirthdayAndOncePerYear) {
    EXPECT_TRUE(ShouldPromptBirthday({2026, 11, 15}, 0));
    EXPECT_TRUE(ShouldPromptBirthday({2026, 11, 15}, 2025));
    EXPECT_FALSE(ShouldPromptBirthday({2026, 11, 15}, 2026));
    EXPECT_TRUE(ShouldPromptBirthday({2027, 11, 15}, 2026));
    EXPECT_FALSE(ShouldPromptBirthday({2026, 11, 14}, 0));
    EXPECT_FALSE(ShouldPromptBirthday({2026, 11, 16}, 0));
}

TEST(BirthdayDate, DayChangeTrackerOnlyReportsAChangeAfterTheFirstTick) {
    DayChangeTracker tracker;
    EXPECT_FALSE(tracker.Note({2026, 11, 14}));  // the first tick only remembers
    EXPECT_FALSE(tracker.Note({2026, 11, 14}));
    EXPECT_TRUE(tracker.Note({2026, 11, 15}));  // midnight passed
    EXPECT_FALSE(tracker.Note({2026, 11, 15}));
    EXPECT_TRUE(tracker.Note({2026, 12, 1}));
}

}  // namespace
