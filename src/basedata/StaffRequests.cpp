/*
 * Builds and sends the requests that add or change a staff member together with the member's
 * rights, reset a password, and look for other administrators. A save is an array of eleven parts
 * whose positions matter: NewStaffArrays or ModifiedStaffArrays fills them and SaveStaffMember
 * hands them to the server one by one. Granted rights travel as rows to insert, revoked ones as
 * delete conditions.
 */
#include "StaffRequests.h"

#include "BaseDataWrites.h"
#include "core/DataFetch.h"
#include "core/ServerProxy.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"

#include <utility>

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + SqlQuote(text) + QLatin1Char('\'');
}
QString flag(bool on)
{
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}
QString numberTest(const QString &number)
{
    return QStringLiteral("tablecode=") + quoted(number);
}
QString keyTest(int staffId)
{
    return QStringLiteral("staffid=") + QString::number(staffId);
}

QJsonArray texts(const QStringList &list) { return QJsonArray::fromStringList(list); }

// Each granted right is the five strings of one inserted row; the server
// attaches it to the member of the same call.
QJsonArray insertItems(const QStringList &codes)
{
    // The result is flat, five strings per code, so two rights give ten strings. The part before
    // it in the save array must therefore carry the number of codes and not of strings.
    QJsonArray out;
    for (const QString &code : codes) {
        for (const QString &s : {QStringLiteral("tablecode"), quoted(code), QStringLiteral("authoritydetailid=0"),
                                 QString(), QStringLiteral("authoritydetailid")})
            out.append(s);
    }
    return out;
}

} // namespace

bool StaffFlagIsOn(const QString &text)
{
    // Any nonzero integer counts as on, so "-1" and "1" are on, while "0", an empty text and one
    // that is not a number are off.
    return text.trimmed().toInt() != 0;
}

QString StaffSetList(const StaffValues &loaded, const StaffValues &now)
{
    // Flags are compared as the texts -1 and 0, the form in which they are written.
    return ChangedSetList(
        {{QStringLiteral("tablecode"), loaded.number, now.number},
         {QStringLiteral("name"), loaded.name, now.name},
         {QStringLiteral("namecode"), loaded.namecode, now.namecode},
         {QStringLiteral("departmentname"), loaded.department, now.department},
         {QStringLiteral("type"), loaded.type, now.type},
         {QStringLiteral("loginflag"), flag(loaded.pcLogin), flag(now.pcLogin), true},
         {QStringLiteral("loginflag_mobile"), flag(loaded.mobileLogin), flag(now.mobileLogin), true}});
}

QJsonArray NewStaffArrays(const StaffValues &member, const QStringList &rights, int operatorId)
{
    // The two lists grow in step, one value per column, except for a tablecode without a number,
    // which is added last. A member with only the name "A" and both logins ticked gives columns
    // name,tablecode and the single value 'A'.
    QStringList columns, values;
    if (!member.number.isEmpty()) {
        columns << QStringLiteral("tablecode");
        values << quoted(member.number);
    }
    const std::pair<const char *, const QString *> fields[] = {{"name", &member.name},
                                                               {"namecode", &member.namecode},
                                                               {"departmentname", &member.department},
                                                               {"type", &member.type}};
    for (const auto &[column, value] : fields) {
        // Empty fields are left out of the insert altogether and not written as ''.
        if (value->isEmpty())
            continue;
        columns << QLatin1String(column);
        values << quoted(*value);
    }
    // Ticked flags are the table's default.
    if (!member.pcLogin) {
        // Only a cleared flag has to be named, as a plain 0 without quotes.
        columns << QStringLiteral("loginflag");
        values << QStringLiteral("0");
    }
    if (!member.mobileLogin) {
        columns << QStringLiteral("loginflag_mobile");
        values << QStringLiteral("0");
    }
    if (member.number.isEmpty())
        columns << QStringLiteral("tablecode");   // last and without a value: the server fills it in

    const QString op = QString::number(operatorId);
    // Null values hold the places of parts a new member does not use, since the server call takes
    // its parts by position.
    return QJsonArray{texts({"0", "0", "1", "1"}),
                      texts({member.number.isEmpty() ? "1" : "0", "2", op}),
                      texts({"aa_staff", columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')),
                             numberTest(member.number), "编号", "staffid", "0"}),
                      QJsonValue(),
                      texts({"xt_authoritydetail"}),
                      texts({QString::number(rights.size())}),
                      insertItems(rights),
                      QJsonValue(),
                      QJsonValue(),
                      QJsonValue(),
                      QJsonValue()};
}

QJsonArray ModifiedStaffArrays(int staffId, const StaffValues &loaded, const StaffValues &now,
                               const StaffRightChanges &rights, int operatorId)
{
    // Empty when only rights changed; the second entry of the first part is then "0", while the
    // rights parts are filled as usual.
    const QString setList = StaffSetList(loaded, now);
    const QString key = keyTest(staffId);
    // The number is tested only when it changed, because the old one would match the member's own
    // row.
    const QString duplicate = now.number != loaded.number ? numberTest(now.number) : QStringLiteral("staffid<0");
    QStringList deletes;
    // Each condition names both member and code, such as staffid=7 and tablecode='0100305', so the
    // same right of other members stays untouched.
    for (const QString &code : rights.revoked)
        deletes << key + QStringLiteral(" and tablecode=") + quoted(code);
    // The order has to match NewStaffArrays part for part, as both go through SaveStaffMember.
    // Here the insert part is null and the update part filled, and the last two parts carry the
    // number of deletes and their conditions.
    return QJsonArray{texts({"1", setList.isEmpty() ? "0" : "1", "1", "1"}),
                      texts({"0", "3", QString::number(operatorId)}),
                      QJsonValue(),
                      texts({"aa_staff", setList, key, duplicate, key, "staffid", QString::number(staffId)}),
                      texts({"xt_authoritydetail"}),
                      texts({QString::number(rights.granted.size())}),
                      insertItems(rights.granted),
                      texts({"0"}),
                      QJsonArray(),
                      texts({QString::number(deletes.size())}),
                      texts(deletes)};
}

QString OtherAdministratorsWhere(int staffId)
{
    // Matches the word anywhere in type and leaves out the member in question, so a result means
    // that someone else is an administrator.
    return QStringLiteral("type like '%管理员%' and staffid<>") + QString::number(staffId);
}

QString StaffRightsWhere(int staffId)
{
    return QStringLiteral(" staffid=") + QString::number(staffId);
}

QJsonArray ResetStaffPasswordRequest(int staffId, int operatorId, const QString &operatorName)
{
    return QJsonArray{QStringLiteral("1"),      QString(),   QString(), QString::number(operatorId),
                      QString::number(staffId), operatorName};
}

WriteOutcome SaveStaffMember(const QJsonArray &arrays)
{
    // Expects the eleven parts of a save array in their built order; a shorter array would pass
    // undefined values at the end.
    return ReadWriteResult(Server().AA_MutliTB(arrays.at(0), arrays.at(1), arrays.at(2), arrays.at(3), arrays.at(4),
                                               arrays.at(5), arrays.at(6), arrays.at(7), arrays.at(8), arrays.at(9),
                                               arrays.at(10)),
                           true);
}

WriteOutcome ResetStaffPassword(const QJsonArray &request)
{
    // Unlike a staff save, the array goes to the server whole, as ResetStaffPasswordRequest built
    // it.
    return ReadWriteResult(Server().XT_LoginPWD(request), false);
}

bool OtherAdministratorExists(int staffId)
{
    const auto fetched = FetchDataSet(0, QStringLiteral("aa_staff"), QStringLiteral("staffid"), QStringLiteral("staffid asc"),
                                      1, OtherAdministratorsWhere(staffId));
    // False covers both a failed fetch and a result without rows, so a caller cannot tell them
    // apart.
    return fetched && fetched->recordCount() > 0;
}
