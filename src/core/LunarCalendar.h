#pragma once

#include <QDate>
#include <optional>

// A day of the Chinese lunar calendar.
struct LunarDate {
    int year = 0;      // the Gregorian year in which this lunar year begins
    int month = 0;     // 1..12; a leap month carries the number of the month it repeats
    bool leap = false;
    int day = 0;       // 1..30

    friend bool operator==(const LunarDate &, const LunarDate &) = default;
};

// The Chinese lunar calendar from the lunar new year of 1900 (1900-01-31)
// to the last day of the lunar year 2100 (2101-01-28), from the published
// month lengths and leap months of those years. Outside that range there is
// no answer.
class LunarCalendar
{
public:
    static constexpr int kFirstYear = 1900;
    static constexpr int kLastYear = 2100;

    static QDate firstDate();
    static QDate lastDate();

    static std::optional<LunarDate> fromDate(const QDate &date);
    // The day lying `days` whole days after firstDate().
    static std::optional<LunarDate> fromDayIndex(qint64 days);

    // Gregorian date of the first day of the lunar year; invalid out of range.
    static QDate newYear(int year);
    // The month the year repeats as its leap month, 0 when it has none.
    static int leapMonth(int year);
    // 29 or 30; 0 when the year or month does not exist.
    static int monthDays(int year, int month, bool leap = false);
    static int yearDays(int year);
};
