#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

// The three lists of the system dictionary: payment methods, bill remarks
// and common SMS phrases, each entry a name, a mnemonic code and a default
// flag.
struct BaseInfoList {
    QString node;    // the text of its tree node
    QString table;
    QString key;     // the key column
    QString label;   // the word the editor and its messages use
};

// 收款方式, 单据备注, 常用短信 in this order.
const QList<BaseInfoList> &BaseInfoLists();
// The list of that node text; null for any other text.
const BaseInfoList *BaseInfoListOf(const QString &node);

struct BaseInfoValues {
    QString name;
    QString code;
    bool defaultFlag = false;
};

// The flag as the tables keep it: -1 set, 0 cleared.
QString FlagText(bool flag);

// AA_Insert1 [table, columns, values, DuplicateWhere, label, key column].
QJsonArray BaseInfoInsertRequest(const BaseInfoList &list, const QString &nameColumn, const BaseInfoValues &v);
// The SET list of the changed values; empty when nothing changed.
QString BaseInfoSetList(const BaseInfoValues &loaded, const BaseInfoValues &now);
// AA_Update1 [table, SET list, key test, DuplicateWhere, key test]; the
// name is tested for duplicates only when it changed.
QJsonArray BaseInfoUpdateRequest(const BaseInfoList &list, int id, const BaseInfoValues &loaded, const BaseInfoValues &now);
