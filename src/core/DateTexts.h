#pragma once

#include <QDate>
#include <QString>

// The pieces of the main window's date line.

// 2000-02-05, the day from which LunarDateText counts.
QDate LunarBaseDate();

// "星期天" .. "星期六".
QString WeekdayText(const QDate &date);

// The lunar date of the day lying dayOffset whole days after LunarBaseDate(),
// as "庚辰(龙)年正月初一"; empty outside the lunar calendar's range.
QString LunarDateText(qint64 dayOffset);

// "今天是：" + date + " " + weekday + " " + lunar date.
QString StatusDateLine(const QDate &today);
