// The generic single-table writes (AA_Insert1, AA_Update1, AA_Delete1) under
// the write rules, and what the other writes share of them.
#include "ServerMethods.h"

#include "AccountDb.h"
#include "AccountSchema.h"
#include "BillWriter.h"
#include "GuardedWrite.h"
#include "MethodParams.h"

#include <QRegularExpression>
#include <optional>

using namespace methodparams;

namespace {

// The operator's own idle minutes: the one staff write every operator makes.
bool isOwnIdleMinutes(const StaffInfo &op, const QStringList &request)
{
    // Both patterns are anchored at each end, so "idlemin = 30" matches while "idlemin = 30, type
    // = 'x'" does not. A minus sign gets through here; the range is judged after the write by
    // StaffSnapshot::refusal.
    static const QRegularExpression assignment(QStringLiteral("^\\s*idlemin\\s*=\\s*-?\\d+\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression own(QStringLiteral("^\\s*staffid\\s*=\\s*(\\d+)\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The size test comes first because the indexes 1 and 2 below need three texts: table,
    // assignments, condition.
    if (request.size() < 3 || !assignment.match(request[1]).hasMatch())
        return false;
    const QRegularExpressionMatch m = own.match(request[2]);
    // The condition must name the operator's own id: for operator 7, "staffid = 7" passes and
    // "staffid = 8" falls back to the ordinary right check.
    return m.hasMatch() && m.captured(1).toInt() == op.id;
}

// These two tables are the ones StaffSnapshot reads, so a write to either is judged by comparing
// the staff before and after it.
bool isStaffTable(const QString &table)
{
    return table.compare(QLatin1String("aa_staff"), Qt::CaseInsensitive) == 0 ||
           table.compare(QLatin1String("xt_authoritydetail"), Qt::CaseInsensitive) == 0;
}

// Settings whose saves the system log shows.
bool isLoggedSetting(const QString &table)
{
    for (const char *t : {"xt_accountset", "xt_billconfig", "oa_smsconfig"})
        if (table.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Answers the refusal text, or an empty one when the write may go on. An operator's change of his
// own idle minutes returns before the rules are asked, so it needs no right to edit staff. A
// delete carries its condition in request[1]; a missing one becomes empty text, which
// WriteRules::refusal treats as deleting everything.
QString ServerMethods::writeRefusal(const Call &call, const QString &table, WriteRules::Method method, WriteRules::Kind kind,
                                    const QStringList &request)
{
    const StaffInfo op = currentOperator(call);
    if (method == WriteRules::Update1 && kind == WriteRules::Kind::Update &&
        table.trimmed().compare(QLatin1String("aa_staff"), Qt::CaseInsensitive) == 0 && isOwnIdleMinutes(op, request))
        return QString();
    const QString where = kind == WriteRules::Kind::Delete ? request.value(1) : QString();
    return WriteRules::refusal(currentDb(call).writer(), op, method, table, kind, where);
}

// Builds the hooks that judge the write from the data itself, where writeRefusal looks at the
// request alone. The log line is shared because the hooks fill it after this function has
// returned, and logInside reads it later still.
DataWriter::Checks ServerMethods::writeChecks(const Call &call, const QString &table, WriteRules::Kind kind,
                                              const std::shared_ptr<QString> &logLine)
{
    const StaffInfo op = currentOperator(call);
    const WriteRules::Rule *rule = WriteRules::rule(table);
    // A table without a rule is logged under its own trimmed name.
    const QString caption = rule ? rule->caption : table.trimmed();
    DataWriter::Checks checks;
    if (isStaffTable(table)) {
        // Empty until the before hook reads the staff, and shared so that the after hook compares
        // with that same reading. The after hook dereferences it unchecked, so before must have
        // run first.
        auto snapshot = std::make_shared<std::optional<StaffSnapshot>>();
        checks.before = [snapshot](SqliteDb &db, const QVector<qint64> &) {
            snapshot->emplace(db);
            return QString();
        };
        checks.after = [snapshot, op, kind, logLine](SqliteDb &db) {
            const QString refusal = (*snapshot)->refusal(db, op, kind == WriteRules::Kind::Delete);
            // The line is set just when nothing is refused, so a refused write leaves it empty.
            if (refusal.isEmpty())
                *logLine = (*snapshot)->changes(db);
            return refusal;
        };
        // Staff deletes end here too: changes() names each member removed, so the counting line
        // below is not used for them.
        return checks;
    }
    if (kind == WriteRules::Kind::Delete) {
        const bool categories = table.trimmed().compare(QLatin1String("aa_companytype"), Qt::CaseInsensitive) == 0;
        const bool messages = table.trimmed().compare(QLatin1String("oa_sms"), Qt::CaseInsensitive) == 0;
        const bool customers = table.trimmed().compare(QLatin1String("aa_company"), Qt::CaseInsensitive) == 0;
        // The table names exclude each other, so at most one of the three checks runs; other
        // tables have no check on their rows here. The flags are captured by value because the
        // hook outlives this call.
        checks.before = [categories, messages, customers, op, caption, logLine](SqliteDb &db, const QVector<qint64> &keys) {
            const QString refusal = categories  ? categoryrules::deleteRefusal(db, keys)
                                    : messages  ? rowrules::smsDeleteRefusal(db, op, keys)
                                    : customers ? customerrules::deleteRefusal(db, keys)
                                                : QString();
            // A delete that matches no row logs nothing. Three departments deleted give "删除部门：3条".
            if (refusal.isEmpty() && !keys.isEmpty())
                *logLine = QStringLiteral("删除%1：%2条").arg(caption).arg(keys.size());
            return refusal;
        };
    } else if (isLoggedSetting(table)) {
        *logLine = QStringLiteral("修改%1").arg(caption);
    }
    return checks;
}

// Captures the pointer and not its text, since the line is still empty when insert1, update1 and
// delete1 build this hook. It logs on the connection handed to it, unlike logWrite, which goes
// through GuardedWrite::alone.
std::function<void(SqliteDb &)> ServerMethods::logInside(const std::shared_ptr<QString> &line, const QString &operatorName)
{
    return [line, operatorName](SqliteDb &db) {
        if (!line->isEmpty())
            BillWriter::log(db, 2, 0, QString(), operatorName, *line);
    };
}

void ServerMethods::logWrite(const Call &call, const QString &line)
{
    if (line.isEmpty())
        return;
    logWrite(call, line, currentOperator(call).name);
}

// Takes the name from the caller, for cases where the operator can no longer be looked up once the
// write is over.
void ServerMethods::logWrite(const Call &call, const QString &line, const QString &operatorName)
{
    if (line.isEmpty())
        return;
    SqliteDb &db = currentDb(call).writer();
    GuardedWrite::alone(db, [&] { BillWriter::log(db, 2, 0, QString(), operatorName, line); });
}

// Needs no Call: the staff id and account are passed in, and the name is loaded from the same
// connection that takes the log line.
void ServerMethods::logLogin(AccountDb &db, int staffId, const QString &outcome)
{
    SqliteDb &w = db.writer();
    GuardedWrite::alone(w, [&] { BillWriter::log(w, 2, 0, QString(), StaffInfo::load(w, staffId).name, outcome); });
}

// The order matters: the name is read first, then the request is refused or let through, then the
// hooks are built around one shared line and handed to DataWriter. The reply has two fields on
// each path, the error and the new row's id.
QJsonValue ServerMethods::insert1(Call &call)
{
    // A staff write may remove the operator himself; the log still names him.
    const QString who = currentOperator(call).name;
    const QStringList request = texts(call.params, 0);
    if (const QString refusal = writeRefusal(call, request.value(0), WriteRules::Insert1, WriteRules::Kind::Insert, request);
        !refusal.isEmpty())
        return reply({refusal, QString()});
    auto line = std::make_shared<QString>();
    // The same pointer must go to writeChecks and logInside, or the logged line would stay empty.
    DataWriter::Checks checks = writeChecks(call, request.value(0), WriteRules::Kind::Insert, line);
    checks.done = logInside(line, who);
    const DataWriter::Result r = DataWriter(currentDb(call), std::move(checks)).insert(request);
    // The id is sent as text, and left blank when there is an error.
    return reply({r.error, r.error.isEmpty() ? QString::number(r.newId) : QString()});
}

// Follows the steps of insert1 with the update hooks; the reply is the error text alone, empty on
// success.
QJsonValue ServerMethods::update1(Call &call)
{
    // A staff write may remove the operator himself; the log still names him.
    const QString who = currentOperator(call).name;
    const QStringList request = texts(call.params, 0);
    if (const QString refusal = writeRefusal(call, request.value(0), WriteRules::Update1, WriteRules::Kind::Update, request);
        !refusal.isEmpty())
        return reply({refusal});
    auto line = std::make_shared<QString>();
    DataWriter::Checks checks = writeChecks(call, request.value(0), WriteRules::Kind::Update, line);
    checks.done = logInside(line, who);
    const DataWriter::Result r = DataWriter(currentDb(call), std::move(checks)).update(request);
    return reply({r.error});
}

// Here request[1] is the condition, not assignments as in update1, and a blank one is allowed just
// where the table's rule lets AA_Delete1 empty it.
QJsonValue ServerMethods::delete1(Call &call)
{
    // A staff write may remove the operator himself; the log still names him.
    const QString who = currentOperator(call).name;
    const QStringList request = texts(call.params, 0);
    if (const QString refusal = writeRefusal(call, request.value(0), WriteRules::Delete1, WriteRules::Kind::Delete, request);
        !refusal.isEmpty())
        return reply({refusal});
    auto line = std::make_shared<QString>();
    DataWriter::Checks checks = writeChecks(call, request.value(0), WriteRules::Kind::Delete, line);
    checks.done = logInside(line, who);
    const DataWriter::Result r = DataWriter(currentDb(call), std::move(checks)).remove(request);
    return reply({r.error});
}
