// The demo account set names its fees (录入费用配置) as its bills name
// them, so a bill entered by hand in the demo reads like the demo's own and
// 单据明细 lists each fee under one name; the rest of the configuration is
// the delivered one.

#include "BuildInfo.h"
#include "OfficeClient.h"
#include "ServerSuite.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace {

using namespace office;

using DemoFeeNamesTest = ServerSuite;

// The delivered rows of a grid name in config.db's seed: "key=caption/width".
QStringList deliveredRows(const QString &grid)
{
    QFile seed(QString::fromUtf8(buildinfo::kSourceDir) + QStringLiteral("/data/seed/config.sql"));
    if (!seed.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable: ") + seed.fileName()};
    const QRegularExpression row(QStringLiteral("\\('%1', '\\w+', '([^']*)', (-?\\d+), \\d+, \\d+, '([^']*)'")
                                     .arg(QRegularExpression::escape(grid)));
    QStringList out;
    for (auto it = row.globalMatch(QString::fromUtf8(seed.readAll())); it.hasNext();) {
        const auto m = it.next();
        out << m.captured(3) + QLatin1Char('=') + m.captured(1) + QLatin1Char('/') + m.captured(2);
    }
    return out;
}

TEST_F(DemoFeeNamesTest, TheFeesAreNamedAsTheDemoBillsNameThem)
{
    auto c = login(*server);
    // As bill entry reads its fee names.
    const QString grid = QStringLiteral("gridname='单据录入打印明细'");
    const QStringList keys = column(*c, "xt_lvcfg", "defaultcaption", grid, "colno asc");
    const QStringList captions = column(*c, "xt_lvcfg", "colcaption", grid, "colno asc");
    const QStringList widths = column(*c, "xt_lvcfg", "colwidth", grid, "colno asc");
    ASSERT_EQ(keys.size(), 31);
    QStringList configured;
    QHash<QString, QString> names;
    for (int i = 0; i < keys.size(); ++i) {
        configured << keys[i] + QLatin1Char('=') + captions.value(i) + QLatin1Char('/') + widths.value(i);
        names.insert(keys[i], captions.value(i));
    }
    QStringList expected = deliveredRows(QStringLiteral("单据录入打印明细"));
    expected.replaceInStrings(QStringLiteral("水费1=水费1"), QStringLiteral("水费1=自来水费"));
    expected.replaceInStrings(QStringLiteral("水费2=水费2"), QStringLiteral("水费2=污水处理费"));
    EXPECT_EQ(configured, expected);

    // Every line of the demo's bills carries the configured name of its fee.
    const QStringList feeKeys = column(*c, "ss_saledetail", "defaultname", "", "saledetailid");
    const QStringList lineNames = column(*c, "ss_saledetail", "name", "", "saledetailid");
    ASSERT_EQ(feeKeys.size(), lineNames.size());
    ASSERT_FALSE(feeKeys.isEmpty());
    for (int i = 0; i < feeKeys.size(); ++i)
        ASSERT_EQ(lineNames[i], names.value(feeKeys[i])) << feeKeys[i].toStdString();
}

} // namespace
