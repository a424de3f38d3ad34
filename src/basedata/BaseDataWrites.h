#pragma once

#include "platform/rpc/Result.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// The writes of the base-data editors and directories, over the session's
// proxy. Each sends its request and reads the reply; nothing of one write
// stays behind for the next.

// How a write ended: done (an empty server text), refused (the server's
// text, shown unchanged) or failed (the call itself failed: no answer, a
// broken connection, an answer of the wrong shape).
struct WriteOutcome {
    bool done = false;
    bool failed = false;
    QString message;   // the server's refusal; empty when done or failed
    int newId = -1;    // inserts: the key the server gave the new row
    QString number;    // AA_Insert2: the number the row has (made by the server when none was given)
};

// AA_Insert1 and AA_Update1 with a request built for them; AA_Insert2 numbers
// the row when asked.
// Reads [message, key, number]: the message first; the key only when the
// message is empty (a save without a key failed). withId false reads the
// message alone.
WriteOutcome ReadWriteReply(const QJsonArray &reply, bool withId);

// A write call's result read as ReadWriteReply does; a failed call is a
// failed write.
WriteOutcome ReadWriteResult(const rpc::Result<QJsonArray> &reply, bool withId);

WriteOutcome InsertRow(const QJsonArray &request);
// AA_Insert2 [table, columns, values, DuplicateWhere, label, key column,
// numbering, "1", operator id] -> [message, key, number].
WriteOutcome InsertNumberedRow(const QJsonArray &request);
WriteOutcome UpdateRow(const QJsonArray &request);
// AA_Delete1 [table, where]; an empty where deletes every row of the table.
WriteOutcome DeleteRows(const QString &table, const QString &where);

// What an AA_Tree1 write does to a category tree; the value is the digit
// the call takes first.
enum class TreeWrite { Insert = 0, Update = 1, DeleteAll = 2 };
WriteOutcome WriteTree(TreeWrite write, const QJsonArray &request);

// One field of a modified record: its column, the value as loaded and as
// it stands now, and whether it goes into SQL as a number.
struct SetField {
    QString column;
    QString loaded;
    QString now;
    bool number = false;
};

// The SET list of the fields whose value changed, in the given order:
// column='text' (quotes doubled) or column=number, joined by commas.
// Empty when nothing changed.
QString ChangedSetList(const QList<SetField> &fields);
