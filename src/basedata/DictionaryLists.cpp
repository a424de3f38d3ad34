/*
 * Describes the dictionary tables in one fixed list and builds the insert and update arrays for
 * their entries. A tree node's text selects a description, whose table, key and label then fill
 * the request, so the same code serves each table.
 */
#include "DictionaryLists.h"

#include "BaseDataWrites.h"
#include "core/SqlQuote.h"

const QList<DictionaryList> &DictionaryLists()
{
    // Each row follows the struct's order: node, table, key, label. The node text is also what
    // DictionaryListOf looks up, so it must equal the tree's text exactly.
    static const QList<DictionaryList> lists{
        {QStringLiteral("收款方式"), QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"), QStringLiteral("方式")},
        {QStringLiteral("单据备注"), QStringLiteral("aa_remark"), QStringLiteral("remarkid"), QStringLiteral("备注")},
        {QStringLiteral("常用短信"), QStringLiteral("aa_phrase"), QStringLiteral("phraseid"), QStringLiteral("短信")},
    };
    return lists;
}

const DictionaryList *DictionaryListOf(const QString &node)
{
    // The returned pointer refers into the static list, so it stays valid after the call and the
    // caller must not delete it.
    for (const DictionaryList &l : DictionaryLists())
        if (l.node == node)
            return &l;
    return nullptr;
}

QString FlagText(bool flag)
{
    return flag ? QStringLiteral("-1") : QStringLiteral("0");
}

static QString nameTest(const QString &name)
{
    return QStringLiteral("name='") + SqlQuote(name) + QLatin1Char('\'');
}

QJsonArray DictionaryInsertRequest(const DictionaryList &list, const QString &nameColumn, const DictionaryEntry &v)
{
    // Name "A", code "b" and a set flag give 'A','b',-1; the flag stays outside the quotes because
    // it is a number.
    const QString values = QLatin1Char('\'') + SqlQuote(v.name) + QStringLiteral("','") + SqlQuote(v.code) +
                           QStringLiteral("',") + FlagText(v.defaultFlag);
    return QJsonArray{list.table, nameColumn + QStringLiteral(",namecode,defaultflag"), values, nameTest(v.name), list.label,
                      list.key};
}

QString DictionarySetList(const DictionaryEntry &loaded, const DictionaryEntry &now)
{
    // The flags are compared in their stored form, -1 or 0, which is also the text written.
    return ChangedSetList({{QStringLiteral("name"), loaded.name, now.name},
                           {QStringLiteral("namecode"), loaded.code, now.code},
                           {QStringLiteral("defaultflag"), FlagText(loaded.defaultFlag), FlagText(now.defaultFlag), true}});
}

QJsonArray DictionaryUpdateRequest(const DictionaryList &list, int id, const DictionaryEntry &loaded, const DictionaryEntry &now)
{
    const QString keyTest = list.key + QLatin1Char('=') + QString::number(id);
    // Keeps an unchanged name from matching its own entry, by asking for a negative key instead.
    const QString duplicate = now.name != loaded.name ? nameTest(now.name) : list.key + QStringLiteral("<0");
    return QJsonArray{list.table, DictionarySetList(loaded, now), keyTest, duplicate, keyTest};
}
