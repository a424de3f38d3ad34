/*
 * Turns the typed contents of the send window into messages ready for the queue. SplitReceivers
 * cuts the box into lines with TextLines, checks each through SplitReceiverLine and pairs the
 * valid ones with the text, which ComposeSmsText prepares separately.
 */
#include "SmsReceivers.h"

#include "MobileNumber.h"

#include <QStringList>

QString TrimControl(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

ReceiverLine SplitReceiverLine(const QString &line)
{
    ReceiverLine out;
    const qsizetype comma = line.indexOf(QLatin1Char(','));
    if (comma < 0) {
        out.mobile = NormalizeMobile(line);
    } else {
        out.mobile = NormalizeMobile(line.left(comma));
        out.name = line.mid(comma + 1);
    }
    // An invalid line yields neither part, so no name is left without a number.
    if (out.mobile.isEmpty())
        out.name.clear();
    return out;
}

QStringList TextLines(const QString &text)
{
    QString normal = text;
    // CR LF must go first; otherwise each pair would turn into two breaks with an empty line
    // between them.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (normal.isEmpty())
        return {};
    QStringList lines = normal.split(QLatin1Char('\n'));
    // "a\n" splits into "a" and ""; the empty end is dropped. "a\n\n" keeps one empty line.
    if (normal.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

ReceiverRows SplitReceivers(const QString &box, qint64 referenceId, const QString &text)
{
    ReceiverRows out;
    for (const QString &line : TextLines(box)) {
        if (line.isEmpty())
            continue;
        const ReceiverLine receiver = SplitReceiverLine(line);
        if (!receiver.valid()) {
            ++out.dropped;
            continue;
        }
        out.rows.append(QueuedSms{referenceId, receiver.mobile, receiver.name, text});
    }
    return out;
}

QString ComposeSmsText(const QString &boxText, const QString &signature)
{
    QString text = TrimControl(boxText);
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text + signature;
}
