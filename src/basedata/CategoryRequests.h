#pragma once

#include <QJsonArray>
#include <QString>

// The requests of AA_Tree1 for a category tree (customer categories:
// aa_companytype, companytypeid), written with WriteTree.

// [table, values, DuplicateWhere, key column, parentid, code]. An empty code
// is left to the server to number; its duplicate test then names a code no
// category has.
QJsonArray CategoryInsertRequest(const QString &table, const QString &keyColumn, const QString &name, int parentId,
                                 const QString &code);
// The SET list of a modified category: name and its pinyin code when the
// name changed, the code always.
QString CategorySetList(const QString &name, const QString &code, const QString &originalName);
// ["0", table, SET list, duplicate code, key column, id, parentid]; the code
// is tested for duplicates only when it changed.
QJsonArray CategoryUpdateRequest(const QString &table, const QString &keyColumn, int id, int parentId, const QString &name,
                                 const QString &code, const QString &originalName, const QString &originalCode);
