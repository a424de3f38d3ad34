/*
 * Converts between Gregorian dates and lunar ones by adding up month lengths packed into one word
 * per year. The small helpers decode a word; the public methods walk the years from firstDate(),
 * which is day index 0 and the first day of lunar 1900. fromDate reduces a date to such an index
 * and fromDayIndex finds year, month and day, while newYear adds up whole years the other way.
 * Nothing is cached or changed, so calls may come in any order.
 */
#include "LunarCalendar.h"

#include <array>
#include <cstdint>

namespace {

// One word per lunar year from 1900. Bits 16-19: the month after which the
// leap month follows (0: no leap month). The year then has 13 months, else
// 12; its low 13 (or 12) bits give the month lengths in order, the highest
// of them for the first month, a set bit for 30 days and a clear one for 29,
// with the leap month in its place right after the month it repeats.
constexpr std::array<std::uint32_t, LunarCalendar::kLastYear - LunarCalendar::kFirstYear + 1> kYears{
    0x8096D, 0x004AE, 0x00A57, 0x50A4D, 0x00D26, 0x00D95, 0x40D55, 0x0056A, 0x009AD, 0x2095D,  // 1900-1909
    0x004AE, 0x6149B, 0x00A4D, 0x00D25, 0x51AA5, 0x00B54, 0x00D6A, 0x212DA, 0x0095B, 0x70937,  // 1910-1919
    0x00497, 0x00A4B, 0x5164B, 0x006A5, 0x006D4, 0x415B5, 0x002B6, 0x00957, 0x2092F, 0x00497,  // 1920-1929
    0x60C96, 0x00D4A, 0x00EA5, 0x50DA9, 0x005AD, 0x002B6, 0x3126E, 0x0092E, 0x7192D, 0x00C95,  // 1930-1939
    0x00D4A, 0x61B4A, 0x00B55, 0x0056A, 0x4155B, 0x0025D, 0x0092D, 0x2192B, 0x00A95, 0x71695,  // 1940-1949
    0x006CA, 0x00B55, 0x50AB5, 0x004DA, 0x00A5B, 0x30A57, 0x0052B, 0x8152A, 0x00E95, 0x006AA,  // 1950-1959
    0x615AA, 0x00AB5, 0x004B6, 0x414AE, 0x00A57, 0x00526, 0x31D26, 0x00D95, 0x70B55, 0x0056A,  // 1960-1969
    0x0096D, 0x5095D, 0x004AD, 0x00A4D, 0x41A4D, 0x00D25, 0x81AA5, 0x00B54, 0x00B6A, 0x612DA,  // 1970-1979
    0x0095B, 0x0049B, 0x41497, 0x00A4B, 0xA164B, 0x006A5, 0x006D4, 0x615B4, 0x00AB6, 0x00957,  // 1980-1989
    0x5092F, 0x00497, 0x0064B, 0x30D4A, 0x00EA5, 0x80D65, 0x005AC, 0x00AB6, 0x5126D, 0x0092E,  // 1990-1999
    0x00C96, 0x41A95, 0x00D4A, 0x00DA5, 0x20B55, 0x0056A, 0x7155B, 0x0025D, 0x0092D, 0x5192B,  // 2000-2009
    0x00A95, 0x00B4A, 0x416AA, 0x00AD5, 0x90AB5, 0x004BA, 0x00A5B, 0x60A57, 0x0052B, 0x00A93,  // 2010-2019
    0x40E95, 0x006AA, 0x00AD5, 0x209B5, 0x004B6, 0x614AE, 0x00A4E, 0x00D26, 0x51D26, 0x00D53,  // 2020-2029
    0x005AA, 0x30D6A, 0x0096D, 0xB095D, 0x004AD, 0x00A4D, 0x61A4B, 0x00D25, 0x00D52, 0x51B54,  // 2030-2039
    0x00B5A, 0x0056D, 0x2095B, 0x0049B, 0x71497, 0x00A4B, 0x00AA5, 0x516A5, 0x006D2, 0x00ADA,  // 2040-2049
    0x30AB6, 0x00937, 0x8092F, 0x00497, 0x0064B, 0x60D4A, 0x00EA5, 0x006B2, 0x4156C, 0x00AAE,  // 2050-2059
    0x0092E, 0x3192E, 0x00C96, 0x71A95, 0x00D4A, 0x00DA5, 0x50B55, 0x0056A, 0x00A6D, 0x40A5D,  // 2060-2069
    0x0052D, 0x8152B, 0x00A95, 0x00B4A, 0x616AA, 0x00AD5, 0x0055A, 0x414BA, 0x00A5B, 0x0052B,  // 2070-2079
    0x31527, 0x00693, 0x70E53, 0x006AA, 0x00AD5, 0x509B5, 0x004B6, 0x00A57, 0x40A4E, 0x00D16,  // 2080-2089
    0x81D26, 0x00D52, 0x00DAA, 0x60D6A, 0x0056D, 0x004AE, 0x4149D, 0x00A2D, 0x00D15, 0x21B25,  // 2090-2099
    0x00D52,                                                                                    // 2100
};

constexpr int leapOf(std::uint32_t word) { return int((word >> 16) & 0xF); }
constexpr int monthCount(std::uint32_t word) { return leapOf(word) != 0 ? 13 : 12; }

// Length of the m-th month (0-based, leap month counted in its place).
constexpr int lengthAt(std::uint32_t word, int m)
{
    // The first month sits in the highest used bit, so the shift shrinks as m grows. For 1900
    // (0x8096D, 13 months) m = 0 reads bit 12, which is clear: 29 days; m = 1 reads bit 11, which
    // is set: 30 days.
    return (word >> (monthCount(word) - 1 - m)) & 1 ? 30 : 29;
}

// Comes to 29 days per month plus one for each set month bit: 1900 has 13 * 29 + 7 = 384 days,
// 1901 (0x004AE) has 12 * 29 + 6 = 354.
constexpr int daysOf(std::uint32_t word)
{
    int sum = 0;
    for (int m = 0; m < monthCount(word); ++m)
        sum += lengthAt(word, m);
    return sum;
}

bool inRange(int year) { return year >= LunarCalendar::kFirstYear && year <= LunarCalendar::kLastYear; }
// Does no range check of its own: callers test inRange first or loop from kFirstYear to kLastYear.
std::uint32_t wordOf(int year) { return kYears[std::size_t(year - LunarCalendar::kFirstYear)]; }

// Position of a month in the year's sequence, -1 when it does not exist.
int positionOf(std::uint32_t word, int month, bool leap)
{
    const int leapAfter = leapOf(word);
    // Months are numbered from 1, so a leap request for a year without a leap month (leapAfter 0)
    // fails here as well.
    if (month < 1 || month > 12 || (leap && leapAfter != month))
        return -1;
    // Up to the leap month the ordinary months sit at month - 1, and the leap month takes the next
    // place. In 1900, with leap month 8, ordinary month 8 is at 7 and its repeat at 8.
    if (leapAfter == 0 || month <= leapAfter)
        return leap ? month : month - 1;
    // Later months are pushed back one place by the leap month, so month 9 of 1900 is at 9, not 8.
    return month;
}

} // namespace

QDate LunarCalendar::firstDate()
{
    // The anchor of every day index; it must stay the first day of the year that the first table
    // word describes.
    return QDate(1900, 1, 31);
}

QDate LunarCalendar::lastDate()
{
    return newYear(kLastYear).addDays(yearDays(kLastYear) - 1);
}

std::optional<LunarDate> LunarCalendar::fromDate(const QDate &date)
{
    // QDate::daysTo gives 0 for an invalid date, which would otherwise pass as the first day of
    // the calendar.
    if (!date.isValid())
        return std::nullopt;
    return fromDayIndex(firstDate().daysTo(date));
}

std::optional<LunarDate> LunarCalendar::fromDayIndex(qint64 days)
{
    if (days < 0)
        return std::nullopt;
    // Days before the year, and later the month, being looked at; it never exceeds days.
    qint64 acc = 0;
    for (int year = kFirstYear; year <= kLastYear; ++year) {
        const std::uint32_t word = wordOf(year);
        const int yearLength = daysOf(word);
        // With <=, an index equal to the year's end belongs to the next year: index 384 skips the
        // 384 days of 1900 and becomes day 1 of month 1 of 1901.
        if (acc + yearLength <= days) {
            acc += yearLength;
            continue;
        }
        const int leapAfter = leapOf(word);
        for (int m = 0; m < monthCount(word); ++m) {
            const int len = lengthAt(word, m);
            if (acc + len > days) {
                LunarDate result;
                result.year = year;
                // Position m counts from 0, so the place equal to leapAfter is the one right after
                // the month it repeats.
                result.leap = leapAfter != 0 && m == leapAfter;
                // From the leap month on, the extra place makes m itself the month number: in
                // 1900, m = 7 and m = 8 both give month 8, and m = 9 gives month 9.
                result.month = (leapAfter == 0 || m < leapAfter) ? m + 1 : m;
                result.day = int(days - acc) + 1;
                return result;
            }
            acc += len;
        }
    }
    // Reached only when days lies beyond the end of the last lunar year.
    return std::nullopt;
}

QDate LunarCalendar::newYear(int year)
{
    if (!inRange(year))
        return {};
    qint64 acc = 0;
    // Stops before the year itself, so newYear(1900) is firstDate() and newYear(1901) lies 384
    // days later, on 1901-02-19.
    for (int y = kFirstYear; y < year; ++y)
        acc += daysOf(wordOf(y));
    return firstDate().addDays(acc);
}

int LunarCalendar::leapMonth(int year)
{
    return inRange(year) ? leapOf(wordOf(year)) : 0;
}

int LunarCalendar::monthDays(int year, int month, bool leap)
{
    if (!inRange(year))
        return 0;
    const std::uint32_t word = wordOf(year);
    const int pos = positionOf(word, month, leap);
    // A position of -1 must not reach lengthAt, whose shift would then point at a bit above the
    // month bits.
    return pos < 0 ? 0 : lengthAt(word, pos);
}

int LunarCalendar::yearDays(int year)
{
    return inRange(year) ? daysOf(wordOf(year)) : 0;
}
