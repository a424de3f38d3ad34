/*
 * Holds the fixed tables of the two import layouts and matches their keys to the columns of a
 * sheet. AutoMapping takes the keys of a layout number and asks AutoMappedColumn for each;
 * FirstUnmappedRequiredKey then checks a mapping, whether made here or changed by the operator. A
 * number without a layout gives empty results throughout, so callers need no check of their own.
 */
#include "ImportLayouts.h"

const QStringList &BillImportKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList keys{
        QStringLiteral("*明细行数"), QStringLiteral("*收据模式(0-输入框模式 1-列表模式)"),
        QStringLiteral("单据编号"),  QStringLiteral("开单日期"),
        QStringLiteral("开单人"),    QStringLiteral("*客户户号"),
        QStringLiteral("户名"),      QStringLiteral("联系人"),
        QStringLiteral("联系电话"),  QStringLiteral("地址"),
        QStringLiteral("主管"),      QStringLiteral("会计"),
        QStringLiteral("收款人"),    QStringLiteral("收款方式"),
        QStringLiteral("业务部门"),  QStringLiteral("单据备注"),
        QStringLiteral("*系统项目名称"), QStringLiteral("*自定义项目名称"),
        QStringLiteral("上月计数"),  QStringLiteral("本月计数"),
        QStringLiteral("损耗"),      QStringLiteral("实用"),
        QStringLiteral("单价"),      QStringLiteral("明细备注")};
    return keys;
}

const QStringList &CustomerImportKeys()
{
    // The lambda runs once, on the first call. It yields 33 keys: 7 fixed ones, 3 for each of 6
    // meters, and 8 at the end.
    static const QStringList keys = [] {
        QStringList k{QStringLiteral("*客户户号"), QStringLiteral("*户名"),    QStringLiteral("类别"),
                      QStringLiteral("联系人"),    QStringLiteral("身份证号"), QStringLiteral("联系电话"),
                      QStringLiteral("地址")};
        for (int i = 1; i <= 6; ++i)
            k << QStringLiteral("水费计数%1").arg(i) << QStringLiteral("水费损耗%1").arg(i)
              << QStringLiteral("水费单价%1").arg(i);
        k << QStringLiteral("自定义实用1") << QStringLiteral("自定义单价1") << QStringLiteral("自定义实用2")
          << QStringLiteral("自定义单价2") << QStringLiteral("交费方式") << QStringLiteral("天数/日期")
          << QStringLiteral("下次交费") << QStringLiteral("备注");
        return k;
    }();
    return keys;
}

QStringList LayoutKeys(int importKind)
{
    switch (importKind) {
    case ImportKind::Bills:
        return BillImportKeys();
    case ImportKind::Customers:
        return CustomerImportKeys();
    default:
        return {};
    }
}

QString LayoutEntry(int importKind)
{
    switch (importKind) {
    case ImportKind::Bills:
        return QStringLiteral("水费收据资料1");
    case ImportKind::Customers:
        return QStringLiteral("客户资料");
    default:
        return {};
    }
}

QStringList LayoutSamples(int importKind)
{
    switch (importKind) {
    case ImportKind::Bills:
        return {QStringLiteral("水费收据资料导入模板1-1.xls"), QStringLiteral("水费收据资料导入模板1-2.xls")};
    case ImportKind::Customers:
        return {QStringLiteral("客户资料导入模板.xls")};
    default:
        return {};
    }
}

bool IsRequiredKey(const QString &key) { return key.contains(QLatin1Char('*')); }

QString AutoMappedColumn(const QString &key, const QStringList &columns)
{
    // The first fitting column in sheet order wins: for the key "*户名" both "户名" and "*户名" fit, and
    // an exact match further right does not take precedence.
    for (const QString &c : columns)
        if (c == key || QLatin1Char('*') + c == key)
            return c;
    return {};
}

ImportMapping AutoMapping(int importKind, const QStringList &columns)
{
    ImportMapping m;
    // A key without a fitting column is kept with an empty one, so the mapping has the same length
    // and order as the key list.
    for (const QString &key : LayoutKeys(importKind))
        m.emplace_back(key, AutoMappedColumn(key, columns));
    return m;
}

QString FirstUnmappedRequiredKey(const ImportMapping &mapping)
{
    // Reports in mapping order, so with several gaps the topmost one is returned.
    for (const auto &[key, column] : mapping)
        if (IsRequiredKey(key) && column.isEmpty())
            return key;
    return {};
}
