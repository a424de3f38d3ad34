#pragma once

#include <QString>
#include <QVector>

class SqliteDb;

// The mnemonic codes (namecode) of base data, made from the names as the
// editors make them when the operator leaves a name (PinyinCode): the
// pinyin initials by which bill entry and the pickers find a row.
class NameCodes
{
public:
    // Every row's code made again from its name (刷新首拼码); rows whose
    // code is already right are left alone, so a refresh on settled data
    // writes nothing.
    static void refresh(SqliteDb &db, const QString &table, const QString &key);
    // The rows of these keys saved without a code (empty or blanks) get
    // the initials of their name.
    static void fillMissing(SqliteDb &db, const QString &table, const QString &key, const QVector<qint64> &keys);
};
