// Dates are counted from 1968-03-01, the first day after a leap day of the
// four-year cycle, so that each cycle of 1461 days ends on a leap day.
#include "shared/timeutils/timeutils.h"

namespace {

// Days before the first of each month in a common year.
constexpr uint16_t days_since_jan1[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
// Month lengths from March, so February (29 in the cycle's last year) is last.
constexpr uint8_t days_in_month_from_march[12] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 29};

// 306 days from 1 March to the end of 1968, plus the 365 of 1969.
constexpr uint32_t DAYS_1968_03_01_TO_1970 = 671;
constexpr int64_t DAYS_PER_CYCLE = 1461;

// Built-in division truncates toward zero, so one is taken off when a remainder is left and the
// signs differ: floor_div(-1, 60) is -1, which leaves the caller 59.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool timeutils_is_leap_year(uint32_t year) { return year % 4 == 0; }

uint32_t timeutils_days_in_month(uint32_t year, uint32_t month) {
    // month must be 1-12; the table's thirteenth entry gives December its 365 - 334 = 31 days.
    uint32_t d = static_cast<uint32_t>(days_since_jan1[month] - days_since_jan1[month - 1]);
    return month == 2 && timeutils_is_leap_year(year) ? d + 1 : d;
}

uint32_t timeutils_year_day(uint32_t year, uint32_t month, uint32_t mday) {
    uint32_t yday = days_since_jan1[month - 1] + mday;
    return month > 2 && timeutils_is_leap_year(year) ? yday + 1 : yday;
}

uint32_t timeutils_seconds_since_1970(uint32_t year, uint32_t month, uint32_t mday, uint32_t hour, uint32_t minute,
                                      uint32_t second) {
    // The constant makes 1970-01-01 day 0: 1970 * 365 + 0 + 1 - 719051. The division counts leap
    // days of earlier years, so 1973 is the first to gain one, for 1972. Years before 1970 wrap,
    // as the arithmetic is unsigned.
    uint32_t days = year * 365 + (year - 1969) / 4 + timeutils_year_day(year, month, mday) - 719051;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

void timeutils_seconds_since_1970_to_struct_time(uint32_t t, timeutils_struct_time_t *tm) {
    uint32_t s = t % 86400;
    tm->tm_hour = static_cast<uint8_t>(s / 3600);
    tm->tm_min = static_cast<uint8_t>(s / 60 % 60);
    tm->tm_sec = static_cast<uint8_t>(s % 60);
    uint32_t days = t / 86400;
    // Day 0 was a Thursday, which is 3 when Monday is 0.
    tm->tm_wday = static_cast<uint8_t>((days + 3) % 7);
    days += DAYS_1968_03_01_TO_1970;
    uint32_t y = (days % DAYS_PER_CYCLE) / 365;
    // The cycle's last day, offset 1460, divides to 4 but belongs to the fourth year; capped at 3
    // it leaves d = 365, which the loop below turns into 29 February.
    if (y > 3) {
        y = 3;
    }
    uint32_t year = 1968 + 4 * (days / DAYS_PER_CYCLE) + y;
    uint32_t d = days % DAYS_PER_CYCLE - 365 * y;
    uint32_t m = 0;
    while (d >= days_in_month_from_march[m]) {
        d -= days_in_month_from_march[m];
        m++;
    }
    uint32_t month = m + 3;
    // Years here start in March, so January and February (m of 10 and 11) fall in the next
    // calendar year.
    if (month > 12) {
        month -= 12;
        year++;
    }
    tm->tm_year = static_cast<uint16_t>(year);
    tm->tm_mon = static_cast<uint8_t>(month);
    tm->tm_mday = static_cast<uint8_t>(d + 1);
    tm->tm_yday = static_cast<uint16_t>(timeutils_year_day(year, month, d + 1));
}

int64_t timeutils_mktime_1970(int32_t year, int32_t month, int32_t mday, int32_t hours, int32_t minutes,
                              int32_t seconds) {
    int64_t carry = floor_div(seconds, 60);
    int64_t sec = seconds - 60 * carry;
    int64_t min = minutes + carry;
    carry = floor_div(min, 60);
    min -= 60 * carry;
    int64_t hour = hours + carry;
    carry = floor_div(hour, 24);
    hour -= 24 * carry;
    int64_t day = mday + carry;
    // The month is settled before the days, because month lengths depend on the final month and
    // year.
    int64_t mon0 = month - 1;
    int64_t y = year + floor_div(mon0, 12);
    int64_t mon = mon0 - 12 * floor_div(mon0, 12) + 1;
    // Whole four-year cycles first, so huge day counts need no long walk.
    if (day > DAYS_PER_CYCLE || day <= 0) {
        // Shifting by whole cycles leaves day in 1 to 1461: day 0 gives -1 cycles, so day 1461
        // counted from four years earlier.
        int64_t cycles = floor_div(day - 1, DAYS_PER_CYCLE);
        y += 4 * cycles;
        day -= DAYS_PER_CYCLE * cycles;
    }
    auto month_length = [](int64_t yy, int64_t mm) {
        // Only the year modulo 4 decides a leap year, and the mask yields 0-3 for negative years
        // too.
        return static_cast<int64_t>(timeutils_days_in_month(static_cast<uint32_t>(yy & 3), static_cast<uint32_t>(mm)));
    };
    while (day <= 0) {
        if (--mon == 0) {
            mon = 12;
            y--;
        }
        day += month_length(y, mon);
    }
    while (day > month_length(y, mon)) {
        day -= month_length(y, mon);
        if (++mon == 13) {
            mon = 1;
            y++;
        }
    }
    int64_t yday = timeutils_year_day(static_cast<uint32_t>(y & 3), static_cast<uint32_t>(mon), static_cast<uint32_t>(day));
    // Floor division keeps years before 1969 right: 1968-01-01 gives 718320 - 1 + 1 - 719051 =
    // -731.
    int64_t days = y * 365 + floor_div(y - 1969, 4) + yday - 719051;
    return days * 86400 + hour * 3600 + min * 60 + sec;
}
