/*
 * Makes three conversion functions callable from report templates. Each entry pairs a script
 * declaration with a lambda that unpacks the QVariant arguments and hands them to the C++ function
 * of the same name.
 */
#include "ReportFunctions.h"

#include "ChineseAmount.h"

#include "platform/report/FunctionRegistry.h"

void RegisterReportFunctions()
{
    auto &registry = report::FunctionRegistry::instance();

    registry.add({QStringLiteral("AmtToCN"), QStringLiteral("function AmtToCN(dAmt: Double): String;"),
                  QStringLiteral("小写金额转大写"), QStringLiteral("小写金额转大写的函数"),
                  [](const QVariantList &args) -> QVariant {
                      // Too few arguments give an invalid QVariant instead of an index past the
                      // end of the list; surplus ones are ignored.
                      if (args.size() < 1)
                          return QVariant();
                      return AmtToCN(args[0].toDouble());
                  }});
    registry.add({QStringLiteral("NumToCN"), QStringLiteral("function NumToCN(sTmp: String): String;"),
                  QStringLiteral("数字转大写"), QStringLiteral("数字转大写的函数"),
                  [](const QVariantList &args) -> QVariant {
                      if (args.size() < 1)
                          return QVariant();
                      return NumToCN(args[0].toString());
                  }});
    registry.add({QStringLiteral("AmtToNum"),
                  QStringLiteral("function AmtToNum(iFlag: Integer,dMoney: Double): String;"),
                  QStringLiteral("金额转数字"), QStringLiteral("金额转数字的函数"),
                  [](const QVariantList &args) -> QVariant {
                      if (args.size() < 2)
                          return QVariant();
                      // The flag comes first and the amount second, as in the declaration above.
                      return AmtToNum(args[0].toInt(), args[1].toDouble());
                  }});
}
