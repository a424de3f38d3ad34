#pragma once

#include "TextBlocks.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <string>

// Stored values written as the JSON of a table's column, byte for byte as
// rpc::encodeTableJson writes the wire values DataReader makes of them
// (wirevalues::wireValue): the common stored forms straight from SQLite's
// bytes, the rare ones through the same QVariant path as before.
namespace wirejson {

// One value of a row as SQLite holds it; text and blob bytes are SQLite's own.
struct Stored {
    int storage = 5;   // SQLITE_NULL
    qint64 integer = 0;
    double real = 0;
    const char *bytes = nullptr;
    qint64 size = 0;
};

// The value as a column of the given type sends it.
void write(TextBlocks &out, const Stored &v, int type);
// A text as a JSON string.
void writeString(TextBlocks &out, const QString &s);
void writeInteger(TextBlocks &out, qint64 n);
void writeBoolean(TextBlocks &out, bool b);
// Appends v as QJsonDocument's compact text of it would hold it, when v is a
// text, a boolean, null or an array of those; false, and nothing appended,
// for anything else (a number, whose text depends on how Qt holds it, or an
// object).
bool appendPlainValue(std::string &out, const QJsonValue &v);

// What a computed column's text values are like, for its type: a date
// ("yyyy-MM-dd"), a stamp ("yyyy-MM-dd HH:mm:ss" with up to three decimals).
bool looksLikeDate(const char *p, qint64 n);
bool looksLikeStamp(const char *p, qint64 n);

// QString::number(d, 'g', 15), the decimal text of a stored number.
QByteArray decimalText(double d);

}   // namespace wirejson
