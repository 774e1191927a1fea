/*
 * Converts between milliseconds since 1970 and UTC calendar fields through whole days plus a
 * remainder, and reads and writes the ISO-like text forms through those conversions.
 */
#include "TimeUtil.h"

#include <cstdio>
#include <cstring>

namespace mediakit {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March so the leap day ends the year; 1970-01-01 gives era 4, yoe 369,
    // doy 306, doe 135080 and 0 days.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

// Rounds toward minus infinity: FloorDiv(-1, 86400000) is -1, so ms -1 becomes 1969-12-31
// 23:59:59.999.
int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

int64_t CalendarToUnixMs(const MK_CALENDAR_TIME& t)
{
    const int64_t days = DaysFromCivil(t.dwYear, unsigned(t.dwMon), unsigned(t.dwDay));
    return ((days * 24 + t.dwHour) * 60 + t.dwMin) * 60000 + int64_t(t.dwSec) * 1000 + t.dwMs;
}

MK_CALENDAR_TIME UnixMsToCalendar(int64_t ms)
{
    MK_CALENDAR_TIME t{};
    const int64_t days = FloorDiv(ms, 86400000);
    int64_t rest = ms - days * 86400000;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    t.dwYear = int32_t(y);
    t.dwMon = int32_t(m);
    t.dwDay = int32_t(d);
    t.dwHour = int32_t(rest / 3600000);
    rest %= 3600000;
    t.dwMin = int32_t(rest / 60000);
    rest %= 60000;
    t.dwSec = int32_t(rest / 1000);
    t.dwMs = int32_t(rest % 1000);
    return t;
}

bool ParseIsoTime(const std::string& text, int64_t* ms)
{
    // %n stores how many characters the seven fields took, where the fraction and suffix are then
    // read.
    int y, mo, d, h, mi, s, n = 0;
    char sep;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s, &n) != 7
        || (sep != 'T' && sep != ' '))
        return false;
    // The day is not checked against the month's length, and a second of 60 is accepted.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0)
        return false;
    int frac = 0;
    const char* p = text.c_str() + n;
    if (*p == '.') {
        ++p;
        int digits = 0;
        // Only the first three fraction digits count: ".5" gives 500 and ".123456" gives 123.
        while (*p >= '0' && *p <= '9') {
            if (digits < 3)
                frac = frac * 10 + (*p - '0');
            ++digits;
            ++p;
        }
        if (digits == 0)
            return false;
        for (int i = digits; i < 3; ++i)
            frac *= 10;
    }
    // A trailing Z is optional in both forms; any other text after the time fails.
    if (*p == 'Z')
        ++p;
    if (*p != '\0')
        return false;
    MK_CALENDAR_TIME t{y, mo, d, h, mi, s, frac};
    *ms = CalendarToUnixMs(t);
    return true;
}

std::string FormatIsoTime(int64_t ms)
{
    const MK_CALENDAR_TIME t = UnixMsToCalendar(ms);
    char buf[64];
    // The milliseconds are padded with 000 to six fraction digits.
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02dT%02d:%02d:%02d.%03d000Z", t.dwYear, t.dwMon, t.dwDay, t.dwHour,
                  t.dwMin, t.dwSec, t.dwMs);
    return buf;
}

} // namespace mediakit
