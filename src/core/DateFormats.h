#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The process-wide date and time forms: every date text of the system is
// "yyyy-mm-dd" with '-' and every time text "hh:mm:ss" with ':', whatever
// the desktop's locale says. Written in Qt's notation here.
inline constexpr const char *kDateFormat = "yyyy-MM-dd";
inline constexpr const char *kTimeFormat = "hh:mm:ss";
inline constexpr const char *kDateTimeFormat = "yyyy-MM-dd hh:mm:ss";
inline constexpr QChar kDateSeparator = u'-';
inline constexpr QChar kTimeSeparator = u':';

inline QString DateText(const QDate &date) { return date.toString(QLatin1String(kDateFormat)); }
inline QString TimeText(const QTime &time) { return time.toString(QLatin1String(kTimeFormat)); }
inline QString DateTimeText(const QDateTime &moment) { return moment.toString(QLatin1String(kDateTimeFormat)); }

// An invalid date when the text is not in the system's date form.
inline QDate DateFromText(const QString &text) { return QDate::fromString(text.trimmed(), QLatin1String(kDateFormat)); }
