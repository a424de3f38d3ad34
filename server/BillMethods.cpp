// The remote methods around bills: saving, printing, state changes, reports.
#include "ServerMethods.h"

#include "AccountDb.h"
#include "BillWriter.h"
#include "DataReader.h"
#include "GuardedWrite.h"
#include "MethodError.h"
#include "MethodParams.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace methodparams;

void ServerMethods::addBillMethods()
{
    add(QStringLiteral("AA_EditBill"), Access::Operator, &ServerMethods::editBill);
    add(QStringLiteral("PR_Print"), Access::Operator, &ServerMethods::printBill);
    add(QStringLiteral("AA_NoPassDelBill"), Access::Operator, &ServerMethods::billState);
    add(QStringLiteral("RE_AllReport"), Access::Operator, &ServerMethods::allReport);
}

StaffInfo ServerMethods::currentOperator(const Call &call)
{
    const StaffInfo op = StaffInfo::load(currentDb(call).writer(), call.state.staffId);
    if (op.id <= 0)
        throw MethodError(QStringLiteral("请先登录！"));
    return op;
}

QJsonValue ServerMethods::editBill(Call &call)
{
    QVector<QStringList> arrays;
    for (int i = 0; i < 7; ++i)
        arrays << texts(call.params, i);
    const BillWriter::Result r = BillWriter(currentDb(call), currentOperator(call)).edit(arrays);
    return reply({r.error, QString::number(r.saleId), r.billCode});
}

QJsonValue ServerMethods::printBill(Call &call)
{
    const QStringList r = texts(call.params, 0);
    if (r.size() < 6)
        throw MethodError(QStringLiteral("参数不完整！"));
    AccountDb &db = currentDb(call);
    const StaffInfo op = currentOperator(call);
    const QString part = r[2].trimmed();
    bool ok = false;
    const qint64 saleId = r[3].trimmed().toLongLong(&ok);
    if (!ok)
        throw MethodError(QStringLiteral("参数格式不正确！"));
    const QString where = GuardedWrite::rewritten(r[4]);
    const QString extra = where.isEmpty() ? QString() : QStringLiteral(" and (%1)").arg(where);

    QString sql;
    if (part == QLatin1String("0")) {
        sql = QStringLiteral("select a.* from v_ss_sale a where a.saleid = %1%2").arg(saleId).arg(extra);
    } else if (part == QLatin1String("1")) {
        // Lines of no amount are left off the receipt unless the account set prints them.
        const bool printZero = db.setting(QStringLiteral("printzero")).trimmed().toInt() != 0;
        const bool byPrintNo = db.setting(QStringLiteral("defineprintno")).trimmed().toInt() != 0;
        sql = QStringLiteral("select a.* from ss_saledetail a where a.saleid = %1%2%3 order by %4")
                  .arg(saleId)
                  .arg(printZero ? QString() : QStringLiteral(" and ifnull(a.amt, 0) <> 0"), extra,
                       byPrintNo ? QStringLiteral("a.printno, a.saledetailid") : QStringLiteral("a.saledetailid"));
    } else {
        throw MethodError(QStringLiteral("打印类型不正确：%1").arg(r[2]));
    }
    const rpc::DataSet rows = DataReader(db).select(sql);
    m_system.setPreparedRows(call.userName, QJsonDocument(rpc::encodeTable(rows)).toJson(QJsonDocument::Compact));

    // A print is counted once, with the bill's header rows.
    if (part == QLatin1String("0") && saleId > 0 && rows.recordCount() > 0) {
        SqliteDb &w = db.writer();
        w.exec(QStringLiteral("begin immediate"));
        try {
            SqliteStatement st = w.prepare(QStringLiteral("update ss_sale set printqty = ifnull(printqty, 0) + 1 where saleid = ?"));
            st.bind(1, saleId);
            st.run();
            BillWriter::log(w, 1, saleId, rows.value(0, QStringLiteral("billcode")).toString(), op.name,
                            QStringLiteral("打印单据"));
            w.exec(QStringLiteral("commit"));
        } catch (...) {
            w.exec(QStringLiteral("rollback"));
            throw;
        }
    }
    return reply({QString(), QString::number(rows.recordCount())});
}

QJsonValue ServerMethods::billState(Call &) { throw MethodError(QStringLiteral("not yet")); }
QJsonValue ServerMethods::allReport(Call &) { throw MethodError(QStringLiteral("not yet")); }
