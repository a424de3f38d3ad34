#pragma once

#include "SmsQueue.h"

#include <QString>
#include <QVector>

// The text without the characters up to U+0020 (blanks and control
// characters) at both ends. Unlike QString::trimmed() it keeps a full-width
// space (U+3000) or a no-break space (U+00A0): those are part of the text.
QString TrimControl(const QString &text);

// One line of the receiver box, "mobile[,name]": the mobile part is what
// stands before the first comma, the name everything after it (further
// commas included); neither part is trimmed. The mobile is NormalizeMobile
// of the mobile part, "" when the line is no valid receiver.
struct ReceiverLine {
    QString mobile;
    QString name;
    bool valid() const { return !mobile.isEmpty(); }
};
ReceiverLine SplitReceiverLine(const QString &line);

// The receivers of the whole box, in line order: a row for every valid line
// (a number on two lines is queued twice), each referring to referenceId and
// carrying the text. Empty lines are skipped; invalid lines are counted in
// dropped.
struct ReceiverRows {
    QVector<QueuedSms> rows;
    int dropped = 0;
};
ReceiverRows SplitReceivers(const QString &box, qint64 referenceId, const QString &text);

// The text an SMS of the send window carries: the box's text trimmed as
// TrimControl does, its lines joined with nothing between them (every CR and
// LF removed), then the signature.
QString ComposeSmsText(const QString &boxText, const QString &signature);

// The lines of a receiver box or a text file: split at CR LF, LF or CR; a
// last line break ends the last line and starts no new one.
QStringList TextLines(const QString &text);
