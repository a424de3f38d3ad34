/*
 * Composes the main window's date line from a date, its weekday and its lunar date. StatusDateLine
 * turns the date into a day offset from LunarBaseDate, and LunarDateText turns that offset into
 * the lunar calendar's own day index. The names come from lists that are split once and then
 * shared.
 */
#include "DateTexts.h"

#include "LunarCalendar.h"

#include <QStringList>

namespace {

struct NameLists {
    QStringList stems = QStringLiteral("甲 乙 丙 丁 戊 己 庚 辛 壬 癸").split(u' ');
    QStringList branches = QStringLiteral("子 丑 寅 卯 辰 巳 午 未 申 酉 戌 亥").split(u' ');
    QStringList animals = QStringLiteral("鼠 牛 虎 兔 龙 蛇 马 羊 猴 鸡 狗 猪").split(u' ');
    QStringList months = QStringLiteral("正 二 三 四 五 六 七 八 九 十 冬 腊").split(u' ');
    QStringList days = QStringLiteral("初一 初二 初三 初四 初五 初六 初七 初八 初九 初十 "
                                      "十一 十二 十三 十四 十五 十六 十七 十八 十九 二十 "
                                      "廿一 廿二 廿三 廿四 廿五 廿六 廿七 廿八 廿九 三十")
                           .split(u' ');
    QStringList weekdays = QStringLiteral("星期天 星期一 星期二 星期三 星期四 星期五 星期六").split(u' ');
};

const NameLists &names()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const NameLists lists;
    return lists;
}

} // namespace

QDate LunarBaseDate()
{
    return QDate(2000, 2, 5);
}

QString WeekdayText(const QDate &date)
{
    if (!date.isValid())
        return {};
    // dayOfWeek runs Monday 1 .. Sunday 7; the list starts with Sunday.
    return names().weekdays.at(date.dayOfWeek() % 7);
}

QString LunarDateText(qint64 dayOffset)
{
    // Moves the count from the base date to the calendar's first day; a day outside the calendar
    // gives no value.
    const auto lunar = LunarCalendar::fromDayIndex(LunarCalendar::firstDate().daysTo(LunarBaseDate()) + dayOffset);
    if (!lunar)
        return {};
    // The cycle of stems and branches starts with 甲子 in 1984, 4 + 60k.
    const int cycle = ((lunar->year - 4) % 60 + 60) % 60;
    const NameLists &n = names();
    // For 2000 the cycle is 1996 % 60 = 16, so stem 6 and branch 4 give "庚辰(龙)年".
    QString text = n.stems.at(cycle % 10) + n.branches.at(cycle % 12) + u'(' + n.animals.at(cycle % 12)
                 + QStringLiteral(")年");
    if (lunar->leap)
        text += u'闰';
    // Lunar months and days count from 1, the lists from 0: month 12 is entry 11, 腊.
    text += n.months.at(lunar->month - 1) + u'月' + n.days.at(lunar->day - 1);
    return text;
}

QString StatusDateLine(const QDate &today)
{
    return QStringLiteral("今天是：") + today.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + WeekdayText(today) + u' '
         + LunarDateText(LunarBaseDate().daysTo(today));
}
