#pragma once
// Grumbo's birthday (15 November) as plain date arithmetic on local calendar dates, plus the clock
// the birthday code reads "today" from. Tests replace the clock to stand on any day of the year.

#include <functional>

struct LocalDate {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
};

bool operator==(const LocalDate& a, const LocalDate& b);
inline bool operator!=(const LocalDate& a, const LocalDate& b) {
    return !(a == b);
}

constexpr int kBirthdayMonth = 11;
constexpr int kBirthdayDay = 15;
constexpr int kBirthdayError = 9999;
constexpr int kBirthdaySoonDays = 7;

// Whole days from today until the next 15 November: 0 on the day, 9999 for a date that is not a
// real calendar date. Counted in calendar days, so a daylight-saving switch in between (a 23- or
// 25-hour day) never takes a day off the count.
int DaysUntilBirthdayFrom(const LocalDate& today);

// Today's local date from the birthday clock (the system's local time unless a test replaced it).
LocalDate TodayLocalDate();
// DaysUntilBirthdayFrom(TodayLocalDate()).
int DaysUntilBirthday();
// DaysUntilBirthday() is 0 to 7: the gift button shows and can open the dialog.
bool IsBirthdaySoon();

// Whether the birthday dialog opens by itself today: it is the birthday and it was not yet shown
// this year (lastPromptYear is the settings field lastBirthdayPromptYear).
bool ShouldPromptBirthday(const LocalDate& today, int lastPromptYear);

// Remembers the date of the previous housekeeping tick. Note returns true when a date had been
// remembered and today's differs from it; the first call only remembers.
struct DayChangeTracker {
    LocalDate remembered;
    bool Note(const LocalDate& today);
};

// Test seam: the clock TodayLocalDate reads. An empty function restores the system clock.
void SetBirthdayClockForTests(std::function<LocalDate()> clock);
