/*
 * Switches the fee rows of the bill entry grid between a reduced set and the defaults, by
 * rewriting one grid's rows in the local g_config and the server's xt_lvcfg. Both modes first
 * delete the server rows, then reset the local ones; simple mode goes on to hide six fees and
 * upload the result. The steps are not wrapped in a transaction, so what ran before a failure
 * stays in place.
 */
#include "EntryModes.h"

#include "core/ReplyText.h"
#include "core/SessionState.h"
#include "core/SqlQuote.h"
#include "core/ServerProxy.h"
#include "core/DataFetch.h"
#include "platform/localdb/LocalDb.h"

#include <QJsonArray>
#include <exception>

namespace {

const QString kGrid = QStringLiteral("单据录入打印明细");
const QString kFailed = QStringLiteral("设置失败！");

void ResetLocalRows(localdb::LocalDb &config)
{
    config.exec(QStringLiteral("update g_config set colwidth=defaultwidth,colcaption=defaultcaption,colno=defaultcolno "
                               "where gridname=?"),
                {kGrid});
}

bool DeleteServerRows()
{
    const QJsonArray reply = Server().AA_Delete1(
        QJsonArray{QStringLiteral("xt_lvcfg"), QStringLiteral("gridname='%1'").arg(SqlQuote(kGrid))}).value();
    // An empty text from WriteReplyText means the call succeeded; other text counts as a refusal.
    return WriteReplyText(reply, "AA_Delete1").isEmpty();
}

QString Quoted(const QString &text) { return QLatin1Char('\'') + SqlQuote(text) + QLatin1Char('\''); }

} // namespace

QString SetSimpleEntryMode(localdb::LocalDb &config)
{
    try {
        // The server goes first: when its delete is refused, the local rows have not been touched
        // yet.
        if (!DeleteServerRows())
            return kFailed;
        ResetLocalRows(config);
        // This has to follow the reset, which would otherwise put the default widths back over the
        // -1. EntrySheet::reset hides a fee row for a width of exactly -1. The match is on
        // defaultcaption, so a renamed fee is still found.
        config.exec(QStringLiteral("update g_config set colwidth=-1 where defaultcaption in "
                                   "('水费2','水费3','水费4','水费5','水费6','自定义费用2') and gridname=?"),
                    {kGrid});
        // Read after both updates, so the uploaded rows carry the hidden widths.
        const localdb::LocalRows rows = config.query(
            QStringLiteral("select gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,"
                           "defaultcolno from g_config where gridname=? order by recid"),
            {kGrid});
        for (const localdb::LocalRow &r : rows) {
            // The nine values stand in the order of the column list passed to AA_Insert1 and must
            // change together with it. Texts are escaped and quoted, numbers go in bare.
            const QString values = QStringList{Quoted(r.text(QStringLiteral("gridname"))),
                                               Quoted(r.text(QStringLiteral("colname"))),
                                               Quoted(r.text(QStringLiteral("colcaption"))),
                                               QString::number(r.value(QStringLiteral("colwidth")).toInt()),
                                               QString::number(r.value(QStringLiteral("alignment")).toInt()),
                                               QString::number(r.value(QStringLiteral("colno")).toInt()),
                                               Quoted(r.text(QStringLiteral("defaultcaption"))),
                                               QString::number(r.value(QStringLiteral("defaultwidth")).toInt()),
                                               QString::number(r.value(QStringLiteral("defaultcolno")).toInt())}
                                       .join(QLatin1Char(','));
            const QJsonArray reply = Server().AA_Insert1(QJsonArray{
                QStringLiteral("xt_lvcfg"),
                QStringLiteral("gridname,colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno"),
                values, QStringLiteral("lvcfgid<0"), QString(), QStringLiteral("lvcfgid")}).value();
            // The first refused insert ends the upload. Running either mode again begins by
            // deleting the rows already inserted.
            if (!WriteReplyText(reply, "AA_Insert1").isEmpty())
                return kFailed;
        }
        return QString();
    } catch (const std::exception &) {
        return kFailed;
    }
}

QString RestoreDefaultEntryMode(localdb::LocalDb &config)
{
    try {
        if (!DeleteServerRows())
            return kFailed;
        ResetLocalRows(config);
        return QString();
    } catch (const std::exception &) {
        return kFailed;
    }
}
