#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

// The three lists of the system dictionary: payment methods, bill remarks
// and common SMS phrases, each entry a name, a mnemonic code and a default
// flag.
struct DictionaryList {
    QString node;    // the text of its tree node
    QString table;
    QString key;     // the key column
    QString label;   // the word the editor and its messages use
};

// 收款方式, 单据备注, 常用短信 in this order.
const QList<DictionaryList> &DictionaryLists();
// The list of that node text; null for any other text.
const DictionaryList *DictionaryListOf(const QString &node);

struct DictionaryEntry {
    QString name;
    QString code;
    bool defaultFlag = false;
};

// The flag as the tables keep it: -1 set, 0 cleared.
QString FlagText(bool flag);

// AA_Insert1 [table, columns, values, DuplicateWhere, label, key column].
QJsonArray DictionaryInsertRequest(const DictionaryList &list, const QString &nameColumn, const DictionaryEntry &v);
// The SET list of the changed values; empty when nothing changed.
QString DictionarySetList(const DictionaryEntry &loaded, const DictionaryEntry &now);
// AA_Update1 [table, SET list, key test, DuplicateWhere, key test]; the
// name is tested for duplicates only when it changed.
QJsonArray DictionaryUpdateRequest(const DictionaryList &list, int id, const DictionaryEntry &loaded, const DictionaryEntry &now);
