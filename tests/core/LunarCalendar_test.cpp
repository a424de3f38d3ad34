/*
 * Checks the conversion of calendar dates to the Chinese lunar calendar and the texts of the
 * status line built on it. Tables of known dates pin down single days, above all at new years and
 * leap months, and a walk over every day of the range checks that the days join up without gaps.
 * The month, year and new year queries are held against the same walk, so the table behind them
 * cannot disagree with the conversion unnoticed.
 */
#include "core/DateTexts.h"
#include "core/LunarCalendar.h"

#include <gtest/gtest.h>

namespace {

QString lunarOf(const QDate &date)
{
    // LunarDateText takes a count of days from the base date, not a date, so days before the base
    // give a negative number.
    return LunarDateText(LunarBaseDate().daysTo(date));
}

struct LunarCase {
    QDate date;
    const char *text;
};

// GoogleTest finds this overload by the argument's type, so it must stay in the namespace of
// LunarCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LunarCase &c, std::ostream *os)
{
    *os << c.date.toString(Qt::ISODate).toStdString();
}

class LunarDateTextTest : public testing::TestWithParam<LunarCase> {};

TEST_P(LunarDateTextTest, GivesThePublishedLunarDate)
{
    EXPECT_EQ(lunarOf(GetParam().date), QString::fromUtf8(GetParam().text));
}

// Several cases sit on both sides of a turn. The leap fourth month of 2001 starts on May 23 and
// has 29 days, so June 20 is its last and June 21 opens the fifth month.
INSTANTIATE_TEST_SUITE_P(
    OriginalTableYears, LunarDateTextTest,
    testing::Values(LunarCase{QDate(2000, 2, 5), "庚辰(龙)年正月初一"}, LunarCase{QDate(2000, 2, 6), "庚辰(龙)年正月初二"},
                    LunarCase{QDate(2001, 5, 23), "辛巳(蛇)年闰四月初一"},
                    LunarCase{QDate(2001, 6, 20), "辛巳(蛇)年闰四月廿九"},
                    LunarCase{QDate(2001, 6, 21), "辛巳(蛇)年五月初一"},
                    LunarCase{QDate(2020, 1, 24), "己亥(猪)年腊月三十"}, LunarCase{QDate(2020, 1, 25), "庚子(鼠)年正月初一"},
                    LunarCase{QDate(2021, 2, 11), "庚子(鼠)年腊月三十"}));

// Beyond the 21 years the status line once knew, and the leap months
// and new years where a wrong bit would show.
INSTANTIATE_TEST_SUITE_P(
    ExtendedRange, LunarDateTextTest,
    testing::Values(LunarCase{QDate(2021, 2, 12), "辛丑(牛)年正月初一"},
                    LunarCase{QDate(2000, 2, 4), "己卯(兔)年腊月廿九"},
                    LunarCase{QDate(1900, 1, 31), "庚子(鼠)年正月初一"},
                    LunarCase{QDate(2101, 1, 28), "庚申(猴)年腊月廿九"},
                    LunarCase{QDate(1954, 2, 3), "甲午(马)年正月初一"},
                    LunarCase{QDate(2026, 2, 17), "丙午(马)年正月初一"},
                    LunarCase{QDate(2027, 2, 6), "丁未(羊)年正月初一"},
                    LunarCase{QDate(2030, 2, 3), "庚戌(狗)年正月初一"},
                    LunarCase{QDate(2100, 2, 9), "庚申(猴)年正月初一"},
                    LunarCase{QDate(2024, 9, 17), "甲辰(龙)年八月十五"},
                    LunarCase{QDate(2012, 8, 17), "壬辰(龙)年七月初一"},
                    LunarCase{QDate(2018, 11, 7), "戊戌(狗)年九月三十"},
                    // The original table had 五月 of 2020 one day short.
                    LunarCase{QDate(2020, 7, 20), "庚子(鼠)年五月三十"},
                    LunarCase{QDate(2020, 7, 21), "庚子(鼠)年六月初一"}));

// Each date is the first day of a leap month, where a wrong leap month or a wrong length of an
// earlier month in that year shifts the text.
INSTANTIATE_TEST_SUITE_P(
    LeapMonths, LunarDateTextTest,
    testing::Values(LunarCase{QDate(1987, 7, 26), "丁卯(兔)年闰六月初一"},
                    LunarCase{QDate(2004, 3, 21), "甲申(猴)年闰二月初一"},
                    LunarCase{QDate(2006, 8, 24), "丙戌(狗)年闰七月初一"},
                    LunarCase{QDate(2009, 6, 23), "己丑(牛)年闰五月初一"},
                    LunarCase{QDate(2012, 5, 21), "壬辰(龙)年闰四月初一"},
                    LunarCase{QDate(2014, 10, 24), "甲午(马)年闰九月初一"},
                    LunarCase{QDate(2017, 7, 23), "丁酉(鸡)年闰六月初一"},
                    LunarCase{QDate(2020, 5, 23), "庚子(鼠)年闰四月初一"},
                    LunarCase{QDate(2023, 3, 22), "癸卯(兔)年闰二月初一"},
                    LunarCase{QDate(2025, 7, 25), "乙巳(蛇)年闰六月初一"},
                    LunarCase{QDate(2033, 12, 22), "癸丑(牛)年闰冬月初一"}));

TEST(LunarDateText, IsEmptyOutsideTheCalendar)
{
    // One day before the first and one day after the last supported date, then far outside. The
    // direct calls pass offsets of a million days, which must give an empty text too and not index
    // past the table.
    EXPECT_EQ(lunarOf(QDate(1900, 1, 30)), QString());
    EXPECT_EQ(lunarOf(QDate(2101, 1, 29)), QString());
    EXPECT_EQ(lunarOf(QDate(1800, 1, 1)), QString());
    EXPECT_EQ(LunarDateText(-1'000'000), QString());
    EXPECT_EQ(LunarDateText(1'000'000), QString());
}

TEST(LunarCalendar, RangeEndsAreTheFirstAndLastTableDays)
{
    EXPECT_EQ(LunarCalendar::firstDate(), QDate(1900, 1, 31));
    EXPECT_EQ(LunarCalendar::lastDate(), QDate(2101, 1, 28));
    EXPECT_EQ(LunarCalendar::fromDate(LunarCalendar::firstDate()), (LunarDate{1900, 1, false, 1}));
    // The last lunar year is 2100, though its final day falls in January 2101.
    EXPECT_EQ(LunarCalendar::fromDate(LunarCalendar::lastDate()), (LunarDate{2100, 12, false, 29}));
    EXPECT_FALSE(LunarCalendar::fromDate(LunarCalendar::lastDate().addDays(1)));
    EXPECT_FALSE(LunarCalendar::fromDate(QDate()));
    EXPECT_FALSE(LunarCalendar::newYear(1899).isValid());
    // Queries outside the table answer with an invalid date or 0 days, so callers can test the
    // result.
    EXPECT_EQ(LunarCalendar::monthDays(2101, 1), 0);
}

TEST(LunarCalendar, MonthQueriesFollowTheLeapMonth)
{
    EXPECT_EQ(LunarCalendar::leapMonth(2020), 4);
    // The third argument asks for the leap month that follows the ordinary month of the same
    // number. It gives 0 where that month has no leap twin, as for month 5 of 2020.
    EXPECT_EQ(LunarCalendar::monthDays(2020, 4, true), 29);
    EXPECT_EQ(LunarCalendar::monthDays(2020, 5), 30);
    EXPECT_EQ(LunarCalendar::monthDays(2020, 5, true), 0);
    EXPECT_EQ(LunarCalendar::leapMonth(2019), 0);
    EXPECT_EQ(LunarCalendar::monthDays(2019, 0), 0);
    EXPECT_EQ(LunarCalendar::monthDays(2019, 13), 0);
}

// Every day of the range, one after the other: each is the next day of the
// same month or the first day of the next month, years start in the window
// the calendar allows (between Jan 21 and Feb 20) and the month and year
// queries agree with the day walk.
TEST(LunarCalendar, WholeRangeIsContinuous)
{
    QDate date = LunarCalendar::firstDate();
    LunarDate prev = *LunarCalendar::fromDate(date);
    // The range covers 201 lunar years, 1900 to 2100; 201 * 7 / 19 is about 74.
    int leapYears = 0;
    for (date = date.addDays(1); date <= LunarCalendar::lastDate(); date = date.addDays(1)) {
        const auto cur = LunarCalendar::fromDate(date);
        ASSERT_TRUE(cur) << date.toString(Qt::ISODate).toStdString();
        // Inside a month only the day may change, and by exactly one.
        if (cur->day != 1) {
            ASSERT_EQ(cur->year, prev.year);
            ASSERT_EQ(cur->month, prev.month);
            ASSERT_EQ(cur->leap, prev.leap);
            ASSERT_EQ(cur->day, prev.day + 1);
            prev = *cur;
            continue;
        }
        // A new month has begun, so the previous day must have been the last of its month. This
        // catches a month that the walk ends too early or too late.
        ASSERT_EQ(prev.day, LunarCalendar::monthDays(prev.year, prev.month, prev.leap));
        ASSERT_TRUE(prev.day == 29 || prev.day == 30);
        if (cur->year != prev.year) {
            ASSERT_EQ(cur->year, prev.year + 1);
            ASSERT_EQ(cur->month, 1);
            ASSERT_FALSE(cur->leap);
            // The old year has to end in month 12; otherwise a year cut short would pass as a new
            // year.
            ASSERT_EQ(prev.month, 12);
            ASSERT_EQ(LunarCalendar::newYear(cur->year), date);
            ASSERT_GE(date, QDate(date.year(), 1, 21));
            ASSERT_LE(date, QDate(date.year(), 2, 20));
            // Both new years are known here, so the distance between them must equal the length
            // stated for the year.
            ASSERT_EQ(LunarCalendar::newYear(prev.year).daysTo(date), LunarCalendar::yearDays(prev.year));
        } else if (cur->leap) {
            // A leap month repeats the number of the month before it: 2020 runs 4, leap 4, 5. The
            // step after it is therefore again plus one, which the last branch checks.
            ASSERT_EQ(cur->month, prev.month);
            ASSERT_EQ(LunarCalendar::leapMonth(cur->year), cur->month);
            ++leapYears;
        } else {
            ASSERT_EQ(cur->month, prev.month + 1);
        }
        prev = *cur;
    }
    // 7 leap months every 19 years.
    EXPECT_EQ(leapYears, 74);
}

struct WeekdayCase {
    QDate date;
    const char *text;
};

TEST(WeekdayText, SundayFirstNames)
{
    // Seven dates, one for each weekday. Qt numbers Sunday as 7 and Monday as 1, so Sunday is
    // where a list of names starting with Sunday could slip.
    const WeekdayCase cases[] = {
        {QDate(2026, 12, 13), "星期天"}, {QDate(2026, 12, 14), "星期一"}, {QDate(2026, 12, 15), "星期二"},
        {QDate(2026, 12, 16), "星期三"}, {QDate(2026, 12, 17), "星期四"}, {QDate(2026, 12, 18), "星期五"},
        {QDate(2000, 2, 5), "星期六"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WeekdayText(c.date), QString::fromUtf8(c.text)) << c.date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(WeekdayText(QDate()), QString());
}

TEST(StatusDateLine, JoinsDateWeekdayAndLunarDate)
{
    // The weekday and the lunar date come from the same day, each set off by one blank.
    EXPECT_EQ(StatusDateLine(QDate(2020, 1, 25)), QStringLiteral("今天是：2020-01-25 星期六 庚子(鼠)年正月初一"));
    // Outside the lunar range the line keeps the blank before the missing part.
    EXPECT_EQ(StatusDateLine(QDate(2101, 2, 1)), QStringLiteral("今天是：2101-02-01 星期二 "));
}

} // namespace
