/*
 * Appends failure entries to one text file per day. LogFailure formats a message with
 * ErrorLogEntry and passes it to WriteErrorLog, which picks the folder and calls AppendErrorLog.
 * The file is opened and closed for each entry.
 */
#include "ErrorLog.h"

#include "SessionState.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>

namespace {

QByteArray Utf16Le(const QString &text)
{
    QByteArray bytes;
    bytes.resize(text.size() * 2);
    char *out = bytes.data();
    for (QChar c : text) {
        // Fixes the byte order whatever the machine's own is. Characters beyond 16 bits pass
        // through as their two surrogate units, four bytes in all.
        qToLittleEndian<quint16>(c.unicode(), out);
        out += 2;
    }
    return bytes;
}

} // namespace

bool AppendErrorLog(const QString &folder, const QDate &date, const QString &entry)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile file(folder + QLatin1Char('/') + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray bytes;
    // Only an empty file gets the mark, so later entries never put one in the middle.
    if (file.size() == 0)
        bytes = QByteArray("\xFF\xFE", 2);
    bytes += Utf16Le(entry);
    if (!entry.endsWith(QLatin1Char('\n')))
        bytes += Utf16Le(QStringLiteral("\r\n"));
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // close() writes out what is still buffered, so the error state is read only afterwards.
    return written && file.error() == QFileDevice::NoError;
}

void WriteErrorLog(const QString &entry)
{
    try {
        AppendErrorLog(Session().AppDir + QStringLiteral("/ErrorLog"), QDate::currentDate(), entry);
    } catch (...) {
        // The log reports nothing, not even its own failure.
    }
}

void LogFailure(const QString &message) { WriteErrorLog(ErrorLogEntry(QDateTime::currentDateTime(), 0, message)); }

QString ErrorLogEntry(const QDateTime &time, int code, const QString &message)
{
    return QStringLiteral("[") + time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
           + QStringLiteral("]\t错误代码：") + QString::number(code) + QStringLiteral("\t错误信息：") + message
           + QStringLiteral("\r\n");
}
