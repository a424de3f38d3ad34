/*
 * Builds the request arrays for inserting and updating a category, with names and codes turned
 * into quoted SQL literals. The mnemonic code is derived from the name by PinyinCode in both
 * cases, so callers never pass one.
 */
#include "CategoryRequests.h"

#include "core/pinyin/Pinyin.h"
#include "core/SqlQuote.h"

namespace {
// Codes no category has: the server's duplicate test never matches them.
const QString kNoCodeTest = QStringLiteral("tablecode='rqv2016'");
const QString kNoCode = QStringLiteral("'vodar2010'");

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + SqlQuote(text) + QLatin1Char('\'');
}
} // namespace

QJsonArray CategoryInsertRequest(const QString &table, const QString &keyColumn, const QString &name, int parentId,
                                 const QString &code)
{
    const QString values = quoted(name) + QLatin1Char(',') + quoted(PinyinCode(name)) + QLatin1Char(',') + QString::number(parentId);
    const QString duplicate = code.isEmpty() ? kNoCodeTest : QStringLiteral("tablecode=") + quoted(code);
    // The last element is the code escaped but without outer quotes, unlike the literals inside
    // values and duplicate.
    return QJsonArray{table, values, duplicate, keyColumn, QString::number(parentId), SqlQuote(code)};
}

QString CategorySetList(const QString &name, const QString &code, const QString &originalName)
{
    QString set;
    if (name != originalName)
        set += QStringLiteral("name=") + quoted(name) + QStringLiteral(",namecode=") + quoted(PinyinCode(name)) + QLatin1Char(',');
    // Since the code is always written, the list is never empty and the comma after namecode
    // always has a successor.
    set += QStringLiteral("tablecode=") + quoted(code);
    return set;
}

QJsonArray CategoryUpdateRequest(const QString &table, const QString &keyColumn, int id, int parentId, const QString &name,
                                 const QString &code, const QString &originalName, const QString &originalCode)
{
    // The duplicate element is a bare literal here, not a condition as in the insert: changing A1
    // to A2 sends 'A2'.
    return QJsonArray{QStringLiteral("0"), table, CategorySetList(name, code, originalName),
                      code != originalCode ? quoted(code) : kNoCode, keyColumn, QString::number(id), QString::number(parentId)};
}
