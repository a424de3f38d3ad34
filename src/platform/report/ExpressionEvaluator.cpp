/*
 * Walks a parsed expression tree recursively and returns a QVariant for each node. Literals come
 * from the node itself, while fields, variables and aggregates are asked of the EvalContext. Calls
 * go to a static table of built-ins or to the FunctionRegistry, and operators go to binaryOp.
 * Built-ins receive unevaluated argument nodes and call back into the evaluator for the ones they
 * need, so recursion runs through the table as well. Failures leave as ExpressionError from any
 * depth, with no partial result.
 */
#include "ExpressionEvaluator.h"

#include "DelphiFormat.h"
#include "EvalContext.h"
#include "FunctionRegistry.h"

#include <QHash>
#include <cmath>
#include <functional>

namespace report {

namespace {

using Args = std::vector<std::unique_ptr<ExprNode>>;
using Builtin = std::function<QVariant(const Args &, EvalContext &)>;

// Text covers single characters and byte arrays too. This test decides whether "+" may join,
// whether a comparison may fall back to text, and whether a value can be indexed.
bool isString(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar || v.typeId() == QMetaType::QByteArray;
}

// Bool and the floating types are deliberately outside this set. An integer answer selects 64-bit
// arithmetic and bitwise logic, so adding Bool here would turn "and", "or" and "not" on conditions
// into bit operations.
bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// An unset variant and a typed null count the same.
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Converts an operand to double or throws. The text in what names the function or operator for the
// message, so an error points at the part of the expression that failed.
double num(const QVariant &v, const char *what)
{
    bool ok = true;
    const double d = DelphiFormat::toNumber(v, &ok);
    if (!ok)
        throw ExpressionError(QStringLiteral("“%1”不是数值（%2）").arg(v.toString(), QLatin1String(what)));
    return d;
}

QString str(const QVariant &v) { return DelphiFormat::toText(v); }

// Gives whole results back as integers, so 5.0 becomes 5 while 2.5 stays a double. The limit of
// 9e15 lies below 2^53, where a double still holds each whole number exactly. NaN and infinity
// fail the first test and pass through unchanged.
QVariant numberResult(double d)
{
    if (std::abs(d) < 9e15 && d == std::floor(d))
        return QVariant(qint64(d));
    return QVariant(d);
}

// Three-way comparison behind all six relational operators. The result may be any negative or
// positive number, so callers test only its sign. Two nulls are equal.
int compare(const QVariant &a, const QVariant &b)
{
    if (isNull(a) && isNull(b)) return 0;
    const bool aNum = DelphiFormat::isNumber(a) || a.typeId() == QMetaType::Bool;
    const bool bNum = DelphiFormat::isNumber(b) || b.typeId() == QMetaType::Bool;
    const bool aDate = a.typeId() == QMetaType::QDateTime || a.typeId() == QMetaType::QDate;
    const bool bDate = b.typeId() == QMetaType::QDateTime || b.typeId() == QMetaType::QDate;
    // Numbers, booleans, dates and nulls are compared on one numeric scale, which lets a date be
    // compared with a number or with another date type.
    if ((aNum || aDate || isNull(a)) && (bNum || bDate || isNull(b))) {
        const double x = DelphiFormat::toNumber(a), y = DelphiFormat::toNumber(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // A number against text compares numerically if both sides convert: 10 against '9' gives 1,
    // whereas as text "10" would come before "9". Text that does not convert falls through to the
    // text comparison.
    if ((aNum && isString(b)) || (bNum && isString(a))) {
        bool ok1 = true, ok2 = true;
        const double x = DelphiFormat::toNumber(a, &ok1), y = DelphiFormat::toNumber(b, &ok2);
        if (ok1 && ok2)
            return x < y ? -1 : x > y ? 1 : 0;
    }
    // Two strings end up here even when both look numeric, so '10' is less than '9'. The
    // comparison is case-sensitive and does not follow locale rules.
    return QString::compare(str(a), str(b));
}

// Takes the calendar day of a value and drops its time. A value that does not convert throws with
// the calling function's name.
QDate dateOf(const QVariant &v, const char *what)
{
    bool ok = true;
    const QDateTime d = DelphiFormat::toDateTime(v, &ok);
    if (!ok)
        throw ExpressionError(QStringLiteral("%1 的参数不是日期").arg(QLatin1String(what)));
    return d.date();
}

// Evaluates one argument at the moment it is asked for; calling it twice for the same index
// evaluates the node twice. The bounds check protects the access for built-ins that have not
// checked the count with need.
QVariant arg(const Args &args, size_t i, EvalContext &ctx)
{
    if (i >= args.size())
        throw ExpressionError(QStringLiteral("参数不足"));
    return ExpressionEvaluator::evaluate(*args[i], ctx);
}

// Checks only the minimum, so surplus arguments are ignored and never evaluated. Built-ins call it
// first, which makes a wrong count show up before any argument can fail.
void need(const Args &args, size_t n, const char *name)
{
    if (args.size() < n)
        throw ExpressionError(QStringLiteral("函数 %1 需要 %2 个参数").arg(QLatin1String(name)).arg(n));
}

// The table is built on first use and shared afterwards. Keys are upper case, so each lookup must
// pass name.toUpper() to be case-insensitive; a key inserted in mixed case would never be found.
// The mixed-case names inside the lambdas are only for error messages.
const QHash<QString, Builtin> &builtins()
{
    static const QHash<QString, Builtin> table = [] {
        QHash<QString, Builtin> t;
        // Only the chosen branch is evaluated, so a condition can shield a branch that would
        // throw, such as a division by zero. This is why built-ins take nodes and not ready
        // values.
        t.insert(QStringLiteral("IIF"), [](const Args &a, EvalContext &c) {
            need(a, 3, "IIF");
            return ExpressionEvaluator::isTrue(arg(a, 0, c)) ? arg(a, 1, c) : arg(a, 2, c);
        });
        t.insert(QStringLiteral("FORMATFLOAT"), [](const Args &a, EvalContext &c) {
            need(a, 2, "FormatFloat");
            return QVariant(DelphiFormat::formatFloat(str(arg(a, 0, c)), num(arg(a, 1, c), "FormatFloat")));
        });
        t.insert(QStringLiteral("FORMATDATETIME"), [](const Args &a, EvalContext &c) {
            need(a, 2, "FormatDateTime");
            bool ok = true;
            const QDateTime d = DelphiFormat::toDateTime(arg(a, 1, c), &ok);
            if (!ok)
                throw ExpressionError(QStringLiteral("FormatDateTime 的参数不是日期"));
            return QVariant(DelphiFormat::formatDateTime(str(arg(a, 0, c)), d));
        });
        // The second argument is passed on as evaluated, without converting it to a number or text
        // first, so the formatter sees its original type.
        t.insert(QStringLiteral("FORMAT"), [](const Args &a, EvalContext &c) {
            need(a, 2, "Format");
            return QVariant(DelphiFormat::format(str(arg(a, 0, c)), arg(a, 1, c)));
        });
        t.insert(QStringLiteral("COPY"), [](const Args &a, EvalContext &c) {
            need(a, 3, "Copy");
            const QString s = str(arg(a, 0, c));
            const qint64 index = qint64(num(arg(a, 1, c), "Copy"));
            const qint64 count = qint64(num(arg(a, 2, c), "Copy"));
            // Asking for nothing, or starting past the end, gives an empty string and no error.
            if (count <= 0 || index > s.size())
                return QVariant(QString());
            const qint64 from = qMax<qint64>(1, index);
            // Positions count from 1 but mid counts from 0: Copy('abcdef', 3, 2) has from = 3 and
            // takes mid(2, 2), which is "cd".
            return QVariant(s.mid(from - 1, count - (from - index)));
        });
        t.insert(QStringLiteral("POS"), [](const Args &a, EvalContext &c) {
            need(a, 2, "Pos");
            const QString sub = str(arg(a, 0, c));
            // indexOf returns -1 for a missing substring, so adding 1 gives 0 for "not found" and
            // a position counted from 1 otherwise: Pos('c', 'abc') is 3.
            return QVariant(qint64(str(arg(a, 1, c)).indexOf(sub) + 1));
        });
        t.insert(QStringLiteral("LENGTH"), [](const Args &a, EvalContext &c) {
            need(a, 1, "Length");
            // Counts UTF-16 code units, the same unit that Copy, Pos and indexing use, so their
            // positions agree. A character outside the basic plane counts as two.
            return QVariant(qint64(str(arg(a, 0, c)).size()));
        });
        t.insert(QStringLiteral("TRIM"), [](const Args &a, EvalContext &c) {
            need(a, 1, "Trim");
            return QVariant(str(arg(a, 0, c)).trimmed());
        });
        t.insert(QStringLiteral("UPPERCASE"), [](const Args &a, EvalContext &c) {
            need(a, 1, "UpperCase");
            return QVariant(str(arg(a, 0, c)).toUpper());
        });
        t.insert(QStringLiteral("LOWERCASE"), [](const Args &a, EvalContext &c) {
            need(a, 1, "LowerCase");
            return QVariant(str(arg(a, 0, c)).toLower());
        });
        t.insert(QStringLiteral("INTTOSTR"), [](const Args &a, EvalContext &c) {
            need(a, 1, "IntToStr");
            // The fraction is cut off, not rounded: 3.7 gives "3" and -3.7 gives "-3".
            return QVariant(QString::number(qint64(std::trunc(num(arg(a, 0, c), "IntToStr")))));
        });
        t.insert(QStringLiteral("FLOATTOSTR"), [](const Args &a, EvalContext &c) {
            need(a, 1, "FloatToStr");
            return QVariant(DelphiFormat::floatToStr(num(arg(a, 0, c), "FloatToStr")));
        });
        t.insert(QStringLiteral("STRTOFLOAT"), [](const Args &a, EvalContext &c) {
            need(a, 1, "StrToFloat");
            return QVariant(num(arg(a, 0, c), "StrToFloat"));
        });
        t.insert(QStringLiteral("STRTOINT"), [](const Args &a, EvalContext &c) {
            need(a, 1, "StrToInt");
            // Text with a fraction is accepted and cut toward zero, so '12.9' gives 12 as long as
            // it converts to a number.
            return QVariant(qint64(num(arg(a, 0, c), "StrToInt")));
        });
        t.insert(QStringLiteral("DATETOSTR"), [](const Args &a, EvalContext &c) {
            need(a, 1, "DateToStr");
            return QVariant(DelphiFormat::toDateTime(arg(a, 0, c)).date().toString(QStringLiteral("yyyy-MM-dd")));
        });
        t.insert(QStringLiteral("TIMETOSTR"), [](const Args &a, EvalContext &c) {
            need(a, 1, "TimeToStr");
            return QVariant(DelphiFormat::toDateTime(arg(a, 0, c)).time().toString(QStringLiteral("hh:mm:ss")));
        });
        t.insert(QStringLiteral("ROUND"), [](const Args &a, EvalContext &c) {
            need(a, 1, "Round");
            // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
            return QVariant(qint64(std::llround(num(arg(a, 0, c), "Round"))));
        });
        t.insert(QStringLiteral("TRUNC"), [](const Args &a, EvalContext &c) {
            need(a, 1, "Trunc");
            return QVariant(qint64(std::trunc(num(arg(a, 0, c), "Trunc"))));
        });
        t.insert(QStringLiteral("INT"), [](const Args &a, EvalContext &c) {
            need(a, 1, "Int");
            // Unlike Trunc, the result stays a double, so later arithmetic with it takes the
            // floating-point path even though the value is whole.
            return QVariant(std::trunc(num(arg(a, 0, c), "Int")));
        });
        t.insert(QStringLiteral("FRAC"), [](const Args &a, EvalContext &c) {
            need(a, 1, "Frac");
            const double d = num(arg(a, 0, c), "Frac");
            // The fraction keeps the sign of the input: -3.75 minus -3 leaves -0.75.
            return QVariant(d - std::trunc(d));
        });
        t.insert(QStringLiteral("ABS"), [](const Args &a, EvalContext &c) {
            need(a, 1, "Abs");
            const QVariant v = arg(a, 0, c);
            // Integers bypass the conversion to double, which keeps large values exact and the
            // result an integer.
            return isInteger(v) ? QVariant(qAbs(v.toLongLong())) : QVariant(std::abs(num(v, "Abs")));
        });
        // The clock is read on each evaluation, so two uses in one report can differ. These three
        // ignore their arguments, which lets them be written as bare names.
        t.insert(QStringLiteral("NOW"), [](const Args &, EvalContext &) { return QVariant(QDateTime::currentDateTime()); });
        t.insert(QStringLiteral("DATE"), [](const Args &, EvalContext &) { return QVariant(QDate::currentDate()); });
        t.insert(QStringLiteral("TIME"), [](const Args &, EvalContext &) { return QVariant(QTime::currentTime()); });
        t.insert(QStringLiteral("ENCODEDATE"), [](const Args &a, EvalContext &c) {
            need(a, 3, "EncodeDate");
            const QDate d(int(num(arg(a, 0, c), "EncodeDate")), int(num(arg(a, 1, c), "EncodeDate")),
                          int(num(arg(a, 2, c), "EncodeDate")));
            // QDate accepts the parts without complaint, so the check has to follow: 2023, 2, 29
            // produces an invalid date and throws.
            if (!d.isValid())
                throw ExpressionError(QStringLiteral("EncodeDate 的年月日不是有效日期"));
            return QVariant(d);
        });
        t.insert(QStringLiteral("ENCODETIME"), [](const Args &a, EvalContext &c) {
            need(a, 3, "EncodeTime");
            // A fourth argument, the milliseconds, is optional and defaults to 0.
            const QTime t(int(num(arg(a, 0, c), "EncodeTime")), int(num(arg(a, 1, c), "EncodeTime")),
                          int(num(arg(a, 2, c), "EncodeTime")), a.size() > 3 ? int(num(arg(a, 3, c), "EncodeTime")) : 0);
            if (!t.isValid())
                throw ExpressionError(QStringLiteral("EncodeTime 的时分秒不是有效时间"));
            return QVariant(t);
        });
        // Builds one built-in per QDate getter. The lambda keeps the bare name pointer for the
        // life of the static table, so callers must pass string literals or other storage that
        // lasts as long.
        const auto datePart = [](const char *name, int (QDate::*part)() const) {
            return [name, part](const Args &a, EvalContext &c) {
                need(a, 1, name);
                return QVariant(qint64((dateOf(arg(a, 0, c), name).*part)()));
            };
        };
        t.insert(QStringLiteral("YEAROF"), datePart("YearOf", &QDate::year));
        t.insert(QStringLiteral("MONTHOF"), datePart("MonthOf", &QDate::month));
        t.insert(QStringLiteral("DAYOF"), datePart("DayOf", &QDate::day));
        t.insert(QStringLiteral("DAYOFWEEK"), [](const Args &a, EvalContext &c) {
            need(a, 1, "DayOfWeek");
            // Qt numbers Monday 1 to Sunday 7. The remainder turns Sunday into 0 and adding 1
            // shifts the week: Sunday 7 gives 1, Monday 1 gives 2, Saturday 6 gives 7.
            return QVariant(qint64(dateOf(arg(a, 0, c), "DayOfWeek").dayOfWeek() % 7 + 1));   // Sunday is 1
        });
        t.insert(QStringLiteral("DAYSINMONTH"), [](const Args &a, EvalContext &c) {
            need(a, 2, "DaysInMonth");
            // The first of the month exists in every valid month, so validity here depends only on
            // the year and month. For 2024 and 2 the result is 29.
            const QDate d(int(num(arg(a, 0, c), "DaysInMonth")), int(num(arg(a, 1, c), "DaysInMonth")), 1);
            if (!d.isValid())
                throw ExpressionError(QStringLiteral("DaysInMonth 的年月无效"));
            return QVariant(qint64(d.daysInMonth()));
        });
        t.insert(QStringLiteral("ISLEAPYEAR"), [](const Args &a, EvalContext &c) {
            need(a, 1, "IsLeapYear");
            return QVariant(QDate::isLeapYear(int(num(arg(a, 0, c), "IsLeapYear"))));
        });
        t.insert(QStringLiteral("INCMONTH"), [](const Args &a, EvalContext &c) {
            need(a, 1, "IncMonth");
            bool ok = true;
            const QDateTime d = DelphiFormat::toDateTime(arg(a, 0, c), &ok);
            if (!ok)
                throw ExpressionError(QStringLiteral("IncMonth 的参数不是日期"));
            const int months = a.size() > 1 ? int(num(arg(a, 1, c), "IncMonth")) : 1;
            // addMonths falls back to the last day when the target month is shorter, so 31 January
            // plus one month is the end of February. The time of day is carried over; the month
            // count defaults to 1 and may be negative.
            return QVariant(QDateTime(d.date().addMonths(months), d.time()));
        });
        t.insert(QStringLiteral("DATETIMETOSTR"), [](const Args &a, EvalContext &c) {
            need(a, 1, "DateTimeToStr");
            return QVariant(DelphiFormat::toDateTime(arg(a, 0, c)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        });
        // Shared body of StrToDate and StrToDateTime. The argument is turned into trimmed text
        // before parsing, and wantTime decides whether the result keeps its time or becomes a
        // plain QDate.
        const auto fromText = [](const char *name, bool wantTime) {
            return [name, wantTime](const Args &a, EvalContext &c) {
                need(a, 1, name);
                bool ok = true;
                const QDateTime d = DelphiFormat::toDateTime(QVariant(str(arg(a, 0, c)).trimmed()), &ok);
                if (!ok)
                    throw ExpressionError(QStringLiteral("%1：“%2”不是日期").arg(QLatin1String(name), str(arg(a, 0, c))));
                return wantTime ? QVariant(d) : QVariant(d.date());
            };
        };
        t.insert(QStringLiteral("STRTODATE"), fromText("StrToDate", false));
        t.insert(QStringLiteral("STRTODATETIME"), fromText("StrToDateTime", true));
        return t;
    }();
    return table;
}

// Applies one operator to args[0] and args[1], which must both exist. Operator names are matched
// exactly as lower-case text, so the parser has to deliver them in that form.
QVariant binaryOp(const QString &op, const ExprNode &node, EvalContext &ctx)
{
    // and/or short-circuit so that a guard keeps a failing operand away.
    if (op == QLatin1String("and") || op == QLatin1String("or")) {
        const QVariant l = ExpressionEvaluator::evaluate(*node.args[0], ctx);
        // An integer on the left needs the right operand's type to choose between bitwise and
        // logical meaning, so the right side is evaluated here in any case. Two integers combine
        // by bits: 6 and 3 is 2, 6 or 3 is 7. Only a non-integer left side, such as a comparison
        // result, can short-circuit.
        if (isInteger(l)) {
            const QVariant r = ExpressionEvaluator::evaluate(*node.args[1], ctx);
            if (isInteger(r))
                return op == QLatin1String("and") ? QVariant(l.toLongLong() & r.toLongLong())
                                                  : QVariant(l.toLongLong() | r.toLongLong());
            // With mixed types both sides are reduced to truth values: 2 and True is True.
            return op == QLatin1String("and") ? QVariant(ExpressionEvaluator::isTrue(l) && ExpressionEvaluator::isTrue(r))
                                              : QVariant(ExpressionEvaluator::isTrue(l) || ExpressionEvaluator::isTrue(r));
        }
        const bool lt = ExpressionEvaluator::isTrue(l);
        if (op == QLatin1String("and") && !lt) return false;
        if (op == QLatin1String("or") && lt) return true;
        // The left side has not settled the answer, so the result is the truth of the right side
        // alone, even if that is an integer.
        return ExpressionEvaluator::isTrue(ExpressionEvaluator::evaluate(*node.args[1], ctx));
    }
    const QVariant l = ExpressionEvaluator::evaluate(*node.args[0], ctx);
    const QVariant r = ExpressionEvaluator::evaluate(*node.args[1], ctx);
    if (op == QLatin1String("xor"))
        return ExpressionEvaluator::isTrue(l) != ExpressionEvaluator::isTrue(r);
    if (op == QLatin1String("+")) {
        if (isString(l) || isString(r)) {
            // Strings join; a number joined to a string is written as text.
            bool ok1 = true, ok2 = true;
            // Two strings are joined before any numeric attempt, so '1' + '2' is "12" and not 3.
            if (isString(l) && isString(r))
                return str(l) + str(r);
            // With one string and one other value, addition wins if both convert: '5' + 3 gives 8.
            // Otherwise both are joined as text, as with 'No. ' + 3.
            const double x = DelphiFormat::toNumber(l, &ok1), y = DelphiFormat::toNumber(r, &ok2);
            // A blank string is kept out of the sum, so padding a value with spaces joins text
            // even if the conversion would accept blanks.
            if (ok1 && ok2 && !str(isString(l) ? l : r).trimmed().isEmpty())
                return numberResult(x + y);
            return str(l) + str(r);
        }
        // Staying in 64-bit integers keeps sums exact beyond 2^53, where doubles begin to skip
        // whole numbers. Subtraction and multiplication follow the same rule.
        if (isInteger(l) && isInteger(r))
            return QVariant(l.toLongLong() + r.toLongLong());
        return QVariant(num(l, "+") + num(r, "+"));
    }
    if (op == QLatin1String("-")) {
        if (isInteger(l) && isInteger(r))
            return QVariant(l.toLongLong() - r.toLongLong());
        return QVariant(num(l, "-") - num(r, "-"));
    }
    if (op == QLatin1String("*")) {
        if (isInteger(l) && isInteger(r))
            return QVariant(l.toLongLong() * r.toLongLong());
        return QVariant(num(l, "*") * num(r, "*"));
    }
    if (op == QLatin1String("/")) {
        // Division gives a double even for two integers, so 6 / 3 is 2.0. The divisor is converted
        // and checked first, so a zero divisor is reported before an unusable left operand.
        const double d = num(r, "/");
        if (d == 0)
            throw ExpressionError(QStringLiteral("除数为零"));
        return QVariant(num(l, "/") / d);
    }
    if (op == QLatin1String("div") || op == QLatin1String("mod")) {
        // Both operands lose their fraction before dividing, so 7.9 div 2 is 3. A divisor such as
        // 0.5 becomes 0 and must be tested after truncation. The remainder takes the sign of the
        // left operand: -7 mod 2 is -1.
        const qint64 a = qint64(std::trunc(num(l, "div"))), b = qint64(std::trunc(num(r, "div")));
        if (b == 0)
            throw ExpressionError(QStringLiteral("除数为零"));
        return op == QLatin1String("div") ? QVariant(a / b) : QVariant(a % b);
    }
    // Whatever operator is left is treated as relational and needs only the sign of one
    // comparison. An unknown operator throws only after both operands have been evaluated.
    const int c = compare(l, r);
    if (op == QLatin1String("=")) return c == 0;
    if (op == QLatin1String("<>")) return c != 0;
    if (op == QLatin1String("<")) return c < 0;
    if (op == QLatin1String(">")) return c > 0;
    if (op == QLatin1String("<=")) return c <= 0;
    if (op == QLatin1String(">=")) return c >= 0;
    throw ExpressionError(QStringLiteral("未知运算符 %1").arg(op));
}

} // namespace

// The one rule for truth used by IIF, the logical operators and "not". It never throws: null and
// text that is neither "True" nor a number are simply false.
bool ExpressionEvaluator::isTrue(const QVariant &v)
{
    if (isNull(v))
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (DelphiFormat::isNumber(v))
        return v.toDouble() != 0;
    const QString s = v.toString();
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && d != 0;
}

// Covers the same three sources that a Call node can resolve to. The registry gets the name in its
// given case, while the built-in table needs it in upper case.
bool ExpressionEvaluator::isFunction(const QString &name)
{
    return builtins().contains(name.toUpper()) || FunctionRegistry::instance().find(name)
        || Expression::isAggregateName(name);
}

QVariant ExpressionEvaluator::evaluate(const QString &text, EvalContext &context)
{
    // The temporary shared pointer lives until the end of this full expression, which keeps the
    // root node valid throughout the evaluation. Parse errors reach the caller as ExpressionError.
    return evaluate(Expression::parse(text)->root(), context);
}

// The result is returned by value and the tree is never changed, so one parsed expression can be
// evaluated again with other contexts.
QVariant ExpressionEvaluator::evaluate(const ExprNode &node, EvalContext &ctx)
{
    switch (node.kind) {
    case ExprNode::Literal:
        return node.value;
    case ExprNode::Field: {
        if (auto v = ctx.field(node.name, node.field))
            return *v;
        throw ExpressionError(QStringLiteral("未知字段 %1.\"%2\"").arg(node.name, node.field));
    }
    case ExprNode::Name: {
        // Variables come first, so a report variable named Date hides the built-in of that name.
        // Built-ins in turn hide user functions.
        if (auto v = ctx.variable(node.name))
            return *v;
        // A function without arguments may be written without brackets (Date, Now).
        const auto b = builtins().constFind(node.name.toUpper());
        // A bare name goes through the same lambda as a call. One that needs arguments then fails
        // in need with a count error, not as an unknown variable.
        if (b != builtins().constEnd())
            return (*b)(node.args, ctx);
        if (const UserFunction *f = FunctionRegistry::instance().find(node.name))
            return f->call({});
        throw ExpressionError(QStringLiteral("未知变量 %1").arg(node.name));
    }
    case ExprNode::Unary: {
        const QVariant v = evaluate(*node.args[0], ctx);
        if (node.name == QLatin1String("not")) {
            // On an integer "not" flips the bits: not 0 is -1 and not 5 is -6, both of which count
            // as true. Other values are negated logically.
            if (isInteger(v))
                return QVariant(~v.toLongLong());
            return !isTrue(v);
        }
        if (isInteger(v))
            return QVariant(-v.toLongLong());
        return QVariant(-num(v, "-"));
    }
    case ExprNode::Binary:
        return binaryOp(node.name, node, ctx);
    case ExprNode::Index: {
        const ExprNode &base = *node.args[0];
        // Variables['Name'] and Report.Variables['Name'] read a report variable.
        const bool variables = (base.kind == ExprNode::Name && base.name.compare(QLatin1String("Variables"), Qt::CaseInsensitive) == 0)
            || (base.kind == ExprNode::Field && base.name.compare(QLatin1String("Report"), Qt::CaseInsensitive) == 0
                && base.field.compare(QLatin1String("Variables"), Qt::CaseInsensitive) == 0);
        // The index is evaluated before the base because a Variables base is only a marker: it is
        // recognised by name and never evaluated, which would otherwise look it up as an ordinary
        // variable or field.
        const QVariant index = evaluate(*node.args[1], ctx);
        if (variables) {
            if (auto v = ctx.variable(str(index)))
                return *v;
            throw ExpressionError(QStringLiteral("未知变量 %1").arg(str(index)));
        }
        // Numbers can be indexed as well as strings, by the characters of their text form.
        const QVariant value = evaluate(base, ctx);
        if (!isString(value) && !DelphiFormat::isNumber(value))
            throw ExpressionError(QStringLiteral("这种值不能用 [] 取下标"));
        // Pascal strings count from 1.
        const QString s = str(value);
        const qint64 i = qint64(num(index, "[]"));
        // The range check must precede at(), which does not tolerate a bad position. For 'abc' the
        // valid indexes are 1 to 3, and index 2 reads at(1), the "b".
        if (i < 1 || i > s.size())
            throw ExpressionError(QStringLiteral("下标 %1 超出长度 %2").arg(i).arg(s.size()));
        return QVariant(QString(s.at(i - 1)));
    }
    case ExprNode::Call: {
        // Aggregates are tested before the other functions and receive the node itself, with its
        // arguments unevaluated, because the context has to work out the value over rows. No value
        // means the aggregate is not available in this place.
        if (Expression::isAggregateName(node.name)) {
            if (auto v = ctx.aggregate(node))
                return *v;
            throw ExpressionError(QStringLiteral("聚合函数 %1 只能用于页脚、组脚、数据脚和报表合计栏").arg(node.name));
        }
        const auto b = builtins().constFind(node.name.toUpper());
        if (b != builtins().constEnd())
            return (*b)(node.args, ctx);
        // User functions get finished values, evaluated left to right. They cannot skip an
        // argument as IIF does, so a failing argument throws before the function is called.
        if (const UserFunction *f = FunctionRegistry::instance().find(node.name)) {
            QVariantList values;
            for (const auto &a : node.args)
                values.append(evaluate(*a, ctx));
            return f->call(values);
        }
        throw ExpressionError(QStringLiteral("未知函数 %1").arg(node.name));
    }
    }
    // Each listed kind returns or throws above, so only a kind outside the enum would arrive here.
    return {};
}

} // namespace report
