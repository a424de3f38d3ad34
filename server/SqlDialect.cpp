#include "SqlDialect.h"

#include "SqlGuard.h"

#include <QVector>

namespace {

// A token is a span of the fragment, never a copy of it: the rewriter's
// memory is a few words a token whatever the fragment holds.
struct Token {
    enum Kind : quint8 { Space, Word, Number, Literal, Quoted, Punct } kind;
    qsizetype start;
    qsizetype size;
};

[[noreturn]] void refuse(const QString &what)
{
    throw SqlDialectError(QStringLiteral("不支持的SQL语法：%1").arg(what));
}

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Deeper nesting than any real fragment has (SQLite's parser stops near it
// too); the limit keeps the rewriter's recursion and SQLite's expression
// walks short whatever a peer sends.
constexpr int kMaxNesting = 100;

// The end of a quoted span that opened at start: SQLite's quoting forms
// close on their own character, a doubled one standing for itself ('it''s',
// "a""b", `a``b`); [..] has no escape.
qsizetype quotedEnd(const QString &s, qsizetype start, QChar close, bool doubles)
{
    const qsizetype n = s.size();
    qsizetype i = start + 1;
    for (;;) {
        if (i >= n)
            return -1;
        if (s[i] == close) {
            if (doubles && i + 1 < n && s[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
}

// Looks at the request's budget now and then: a fragment is rewritten within
// the same two seconds its statement runs in.
class BudgetWatch
{
public:
    void step()
    {
        if ((++m_steps & 1023) == 0 && SqlGuard::requestBudgetSpent())
            throw SqlDialectError(SqlGuard::stoppedText());
    }

private:
    unsigned m_steps = 0;
};

QVector<Token> tokenize(const QString &s, BudgetWatch &watch)
{
    QVector<Token> out;
    const qsizetype n = s.size();
    for (const QChar c : s)
        if (SqlDialect::isControl(c))
            refuse(QStringLiteral("控制字符"));
    qsizetype i = 0;
    int depth = 0;
    auto add = [&](Token::Kind kind, qsizetype start) { out.append({kind, start, i - start}); };
    while (i < n) {
        watch.step();
        const QChar c = s[i];
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            add(Token::Space, start);
        } else if (c == QLatin1Char('\'')) {
            i = quotedEnd(s, start, c, true);
            if (i < 0)
                refuse(QStringLiteral("未结束的字符串"));
            add(Token::Literal, start);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            i = c == QLatin1Char('[') ? quotedEnd(s, start, QLatin1Char(']'), false) : quotedEnd(s, start, c, true);
            if (i < 0)
                refuse(QStringLiteral("未结束的名称"));
            add(Token::Quoted, start);
        } else if (isWordStart(c)) {
            while (i < n && isWordPart(s[i]))
                ++i;
            add(Token::Word, start);
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('.')))
                ++i;
            add(Token::Number, start);
        } else {
            if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-'))
                refuse(QStringLiteral("注释"));
            if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*'))
                refuse(QStringLiteral("注释"));
            if (c == QLatin1Char(';'))
                refuse(QStringLiteral("多条语句"));
            if (c == QLatin1Char('@'))
                refuse(QStringLiteral("变量"));
            if (c == QLatin1Char('#'))
                refuse(QStringLiteral("临时表"));
            // Parameters belong to the server's own statement: one in a
            // fragment would take a value bound for the server's condition.
            if (c == QLatin1Char('?') || c == QLatin1Char(':') || c == QLatin1Char('$'))
                refuse(QStringLiteral("参数"));
            // A fragment opens and closes its own parentheses; one that closes
            // more would step out of the server's, and deeper ones are refused
            // before anything walks them.
            if (c == QLatin1Char('(') && ++depth > kMaxNesting)
                refuse(QStringLiteral("嵌套超过%1层").arg(kMaxNesting));
            if (c == QLatin1Char(')') && --depth < 0)
                refuse(QStringLiteral("括号不匹配"));
            // Two-character operators stay together so "<>" and "!=" survive.
            ++i;
            if (i < n) {
                const QStringView two = QStringView(s).mid(start, 2);
                if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=") ||
                    two == QLatin1String("!=") || two == QLatin1String("||"))
                    ++i;
            }
            add(Token::Punct, start);
        }
    }
    if (depth != 0)
        refuse(QStringLiteral("括号不匹配"));
    return out;
}

class Rewriter
{
public:
    Rewriter(const QString &source, QVector<Token> tokens, BudgetWatch &watch)
        : m_s(source), m_t(std::move(tokens)), m_close(m_t.size(), -1), m_watch(watch)
    {
        // The tokenizer has checked the parentheses balance.
        QVector<int> open;
        for (int i = 0; i < m_t.size(); ++i) {
            if (isPunct(i, '('))
                open.append(i);
            else if (isPunct(i, ')'))
                m_close[open.takeLast()] = i;
        }
    }

    QString run()
    {
        QString out;
        out.reserve(m_s.size() + 16);
        range(0, int(m_t.size()), out);
        return out;
    }

private:
    // What a token stands for in the rewritten text: spacing becomes one blank.
    QStringView text(int i) const
    {
        const Token &t = m_t[i];
        return t.kind == Token::Space ? QStringView(u" ") : QStringView(m_s).mid(t.start, t.size);
    }
    bool isPunct(int i, char16_t p) const
    {
        return i >= 0 && i < m_t.size() && m_t[i].kind == Token::Punct && m_t[i].size == 1 && m_s[m_t[i].start] == p;
    }
    bool isWideMark(int i) const
    {
        return m_t[i].kind == Token::Word && m_t[i].size == 1 && (m_s[m_t[i].start] == u'N' || m_s[m_t[i].start] == u'n');
    }
    int skipSpace(int i, int end) const
    {
        while (i < end && m_t[i].kind == Token::Space)
            ++i;
        return i;
    }
    int prevNonSpace(int i, int begin) const
    {
        while (i >= begin && m_t[i].kind == Token::Space)
            --i;
        return i;
    }

    // The matching ')' of the '(' at open; splits the arguments at top-level commas.
    int closeOf(int open, int end, QVector<std::pair<int, int>> &args) const
    {
        const int close = m_close[open];
        if (close < 0 || close >= end)
            refuse(QStringLiteral("括号不匹配"));
        int argStart = open + 1;
        for (int i = open + 1; i < close; ++i) {
            if (isPunct(i, '('))
                i = m_close[i];
            else if (isPunct(i, ',')) {
                args.append({argStart, i});
                argStart = i + 1;
            }
        }
        args.append({argStart, close});
        return close;
    }

    QString plain(int begin, int end) const
    {
        QString s;
        for (int i = begin; i < end; ++i)
            s += text(i);
        return s.trimmed();
    }

    QString arg(const std::pair<int, int> &a)
    {
        QString out;
        range(a.first, a.second, out);
        return out.trimmed();
    }

    static QString unit(const QString &raw, const QString &function)
    {
        const QString u = raw.trimmed().toLower();
        if (u == QLatin1String("d") || u == QLatin1String("dd") || u == QLatin1String("day"))
            return QStringLiteral("d");
        if (u == QLatin1String("m") || u == QLatin1String("mm") || u == QLatin1String("month"))
            return QStringLiteral("m");
        if (u == QLatin1String("yy") || u == QLatin1String("yyyy") || u == QLatin1String("year"))
            return QStringLiteral("y");
        refuse(function + QStringLiteral("(") + raw.trimmed() + QStringLiteral(", ...)"));
    }

    QString function(QStringView word, QVector<std::pair<int, int>> &args)
    {
        const QString name = word.toString();
        const QString f = name.toLower();
        const int argc = int(args.size());
        auto need = [&](int count) {
            if (argc != count)
                refuse(QStringLiteral("%1 的参数个数").arg(name));
        };
        if (f == QLatin1String("getdate")) {
            if (argc != 1 || !plain(args[0].first, args[0].second).isEmpty())
                refuse(QStringLiteral("getdate 的参数个数"));
            return QStringLiteral("datetime('now','localtime')");
        }
        if (f == QLatin1String("isnull")) {
            need(2);
            return QStringLiteral("ifnull(%1, %2)").arg(arg(args[0]), arg(args[1]));
        }
        if (f == QLatin1String("len")) {
            need(1);
            return QStringLiteral("length(rtrim(%1))").arg(arg(args[0]));
        }
        if (f == QLatin1String("substring")) {
            need(3);
            return QStringLiteral("substr(%1, %2, %3)").arg(arg(args[0]), arg(args[1]), arg(args[2]));
        }
        if (f == QLatin1String("left")) {
            need(2);
            return QStringLiteral("substr(%1, 1, %2)").arg(arg(args[0]), arg(args[1]));
        }
        if (f == QLatin1String("right")) {
            need(2);
            return QStringLiteral("substr(%1, -(%2))").arg(arg(args[0]), arg(args[1]));
        }
        if (f == QLatin1String("year") || f == QLatin1String("month") || f == QLatin1String("day")) {
            need(1);
            const char *fmt = f == QLatin1String("year") ? "%Y" : f == QLatin1String("month") ? "%m" : "%d";
            return QStringLiteral("cast(strftime('%1', %2) as integer)").arg(QLatin1String(fmt), arg(args[0]));
        }
        if (f == QLatin1String("datediff")) {
            need(3);
            const QString u = unit(plain(args[0].first, args[0].second), name);
            const QString a = arg(args[1]);
            const QString b = arg(args[2]);
            if (u == QLatin1String("d"))
                return QStringLiteral("cast(julianday(date(%2)) - julianday(date(%1)) as integer)").arg(a, b);
            if (u == QLatin1String("m"))
                return QStringLiteral("((cast(strftime('%Y', %2) as integer) - cast(strftime('%Y', %1) as integer)) * 12 "
                                      "+ cast(strftime('%m', %2) as integer) - cast(strftime('%m', %1) as integer))")
                    .arg(a, b);
            return QStringLiteral("(cast(strftime('%Y', %2) as integer) - cast(strftime('%Y', %1) as integer))").arg(a, b);
        }
        if (f == QLatin1String("dateadd")) {
            need(3);
            const QString u = unit(plain(args[0].first, args[0].second), name);
            const char *word = u == QLatin1String("d") ? " days" : u == QLatin1String("m") ? " months" : " years";
            return QStringLiteral("datetime(%1, (%2) || '%3')").arg(arg(args[2]), arg(args[1]), QLatin1String(word));
        }
        if (f == QLatin1String("convert")) {
            if (argc != 2 && argc != 3)
                refuse(QStringLiteral("convert 的参数个数"));
            const QString type = plain(args[0].first, args[0].second).toLower();
            const QString value = arg(args[1]);
            const QString style = argc == 3 ? plain(args[2].first, args[2].second) : QString();
            const bool textType = type.startsWith(QLatin1String("nvarchar")) || type.startsWith(QLatin1String("varchar")) ||
                                  type.startsWith(QLatin1String("nchar")) || type.startsWith(QLatin1String("char"));
            if (textType) {
                if (style == QLatin1String("23") || (style == QLatin1String("120") && type.contains(QLatin1String("(10)"))))
                    return QStringLiteral("date(%1)").arg(value);
                if (style == QLatin1String("120") || style == QLatin1String("20"))
                    return QStringLiteral("datetime(%1)").arg(value);
                if (style == QLatin1String("108") || style == QLatin1String("8"))
                    return QStringLiteral("time(%1)").arg(value);
                if (style.isEmpty())
                    return QStringLiteral("cast(%1 as text)").arg(value);
                refuse(QStringLiteral("convert(%1, ..., %2)").arg(type, style));
            }
            if (!style.isEmpty())
                refuse(QStringLiteral("convert(%1, ..., %2)").arg(type, style));
            if (type == QLatin1String("int") || type == QLatin1String("bigint") || type == QLatin1String("smallint"))
                return QStringLiteral("cast(%1 as integer)").arg(value);
            if (type.startsWith(QLatin1String("decimal")) || type.startsWith(QLatin1String("numeric")) ||
                type == QLatin1String("float") || type == QLatin1String("money") || type == QLatin1String("real"))
                return QStringLiteral("cast(%1 as real)").arg(value);
            if (type == QLatin1String("datetime") || type == QLatin1String("date"))
                return QStringLiteral("datetime(%1)").arg(value);
            refuse(QStringLiteral("convert(%1, ...)").arg(type));
        }
        // Functions of SQL Server that SQLite lacks or reads differently.
        static const QStringList unsupported{
            QStringLiteral("charindex"), QStringLiteral("patindex"), QStringLiteral("stuff"),
            QStringLiteral("datename"), QStringLiteral("datepart"), QStringLiteral("newid"),
            QStringLiteral("str"), QStringLiteral("openrowset"), QStringLiteral("openquery"),
            QStringLiteral("object_id"), QStringLiteral("db_name"), QStringLiteral("user_name"),
            QStringLiteral("exec"), QStringLiteral("execute"), QStringLiteral("xp_cmdshell")};
        if (unsupported.contains(f))
            refuse(name);
        return QString();   // not ours: left as written
    }

    // Appends the rewritten tokens begin..end-1 to out.
    void range(int begin, int end, QString &out)
    {
        for (int i = begin; i < end; ++i) {
            m_watch.step();
            const Token &t = m_t[i];
            if (t.kind == Token::Word) {
                // N'text' is a literal of SQL Server's wide type.
                if (isWideMark(i) && i + 1 < end && m_t[i + 1].kind == Token::Literal)
                    continue;
                const int open = skipSpace(i + 1, end);
                if (open < end && isPunct(open, '(')) {
                    QVector<std::pair<int, int>> args;
                    const int close = closeOf(open, end, args);
                    const QString replaced = function(text(i), args);
                    if (!replaced.isNull()) {
                        out += replaced;
                        i = close;
                        continue;
                    }
                }
                const QStringView word = text(i);
                if (word.compare(QLatin1String("waitfor"), Qt::CaseInsensitive) == 0 ||
                    word.compare(QLatin1String("exec"), Qt::CaseInsensitive) == 0 ||
                    word.compare(QLatin1String("execute"), Qt::CaseInsensitive) == 0)
                    refuse(word.toString());
                out += word;
            } else if (isPunct(i, '+')) {
                // '+' joins texts in SQL Server; with a literal text on either side it is a join.
                const int before = prevNonSpace(i - 1, begin);
                const int after = skipSpace(i + 1, end);
                const bool textual = (before >= begin && m_t[before].kind == Token::Literal) ||
                                     (after < end && m_t[after].kind == Token::Literal) ||
                                     (after < end && isWideMark(after) && after + 1 < end &&
                                      m_t[after + 1].kind == Token::Literal);
                out += textual ? QLatin1String("||") : QLatin1String("+");
            } else {
                out += text(i);
            }
        }
    }

    const QString &m_s;
    QVector<Token> m_t;
    QVector<int> m_close;   // for each '(' the index of its ')'
    BudgetWatch &m_watch;
};

} // namespace

QString SqlDialect::rewrite(const QString &fragment)
{
    // Before anything reads the fragment: what is past the bound costs
    // nothing but this comparison.
    if (fragment.size() > maxFragmentLength())
        throw SqlDialectError(tooLongText());
    BudgetWatch watch;
    return Rewriter(fragment, tokenize(fragment, watch), watch).run().trimmed();
}

QString SqlDialect::tooLongText()
{
    return QStringLiteral("SQL语句过长：超过%1个字符，已拒绝！请缩小查询范围或分批操作。").arg(maxFragmentLength());
}

bool SqlDialect::isIdentifier(const QString &name)
{
    if (name.isEmpty() || !isWordStart(name[0]))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || c.unicode() > 127)
            return false;
    return true;
}
