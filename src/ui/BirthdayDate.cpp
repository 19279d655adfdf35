#include "ui/BirthdayDate.h"

#include <windows.h>

#include <utility>

// The count is the difference of two day numbers on the proleptic Gregorian calendar. Working from
// times of day (noon to noon through mktime, then dividing by 86400 and truncating) loses a day
// whenever a 23-hour day lies in between: in the southern hemisphere summer time starts in
// October, so every day from early September to the start of summer time would count one short.

namespace {

std::function<LocalDate()> gClock;

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(const LocalDate& d) {
    return d.year >= 1601 && d.year <= 30000 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= DaysInMonth(d.year, d.month);
}

// Days since 1 March of year 0 (Howard Hinnant's days-from-civil), enough for differences.
long long DayNumber(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const long long era = year / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153LL * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
}

LocalDate SystemToday() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return LocalDate{now.wYear, now.wMonth, now.wDay};
}

}  // namespace

bool operator==(const LocalDate& a, const LocalDate& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

int DaysUntilBirthdayFrom(const LocalDate& today) {
    if (!IsValidDate(today))
        return kBirthdayError;
    const long long now = DayNumber(today.year, today.month, today.day);
    long long birthday = DayNumber(today.year, kBirthdayMonth, kBirthdayDay);
    if (birthday < now)
        birthday = DayNumber(today.year + 1, kBirthdayMonth, kBirthdayDay);
    const long long days = birthday - now;
    return days < 0 ? kBirthdayError : int(days);
}

LocalDate TodayLocalDate() {
    return gClock ? gClock() : SystemToday();
}

int DaysUntilBirthday() {
    return DaysUntilBirthdayFrom(TodayLocalDate());
}

bool IsBirthdaySoon() {
    const int days = DaysUntilBirthday();
    return days >= 0 && days <= kBirthdaySoonDays;
}

bool ShouldPromptBirthday(const LocalDate& today, int lastPromptYear) {
    return DaysUntilBirthdayFrom(today) == 0 && lastPromptYear != today.year;
}

bool DayChangeTracker::Note(const LocalDate& today) {
    const bool known = remembered.year != 0 && remembered.month != 0 && remembered.day != 0;
    const bool changed = known && remembered != today;
    remembered = today;
    return changed;
}

void SetBirthdayClockForTests(std::function<LocalDate()> clock) {
    gClock = std::move(clock);
}
