#include "ImportRun.h"

#include "core/ErrorLog.h"

QString TrimCell(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString ImportErrorLogText(const QStringList &errors, const QDateTime &end)
{
    const QString stamp = QStringLiteral("【") + end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("】");
    QStringList lines;
    for (const QString &e : errors)
        lines << e + stamp;
    return lines.join(QStringLiteral("\r\n"));
}

void WriteImportErrorLog(const QStringList &errors)
{
    if (!errors.isEmpty())
        WriteErrorLog(ImportErrorLogText(errors, QDateTime::currentDateTime()));
}
