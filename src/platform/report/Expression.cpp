/*
 * Parses expression text into a tree of ExprNode objects by recursive descent. Each level of
 * precedence has its own method that calls the next tighter one, from parseOr down to
 * parsePrimary, and brackets, indexes and arguments start again at parseOr. All methods share one
 * read position. Any syntax error throws ExpressionError, so Expression::parse returns either a
 * complete tree or nothing. Names are not looked up here.
 */
#include "Expression.h"

namespace report {

namespace {

// isLetter covers all Unicode letters, so names in Chinese work without quotes.
bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

class Parser
{
public:
    explicit Parser(const QString &text) : s(text) {}

    std::unique_ptr<ExprNode> parseAll()
    {
        // Text left over after a full expression is an error: "a b" is rejected instead of being
        // read as a.
        auto node = parseOr();
        skipSpace();
        if (pos < s.size())
            fail(QStringLiteral("多余的字符“%1”").arg(s.mid(pos)));
        return node;
    }

private:
    // Never returns, which is why callers have no return statement after it.
    [[noreturn]] void fail(const QString &why)
    {
        throw ExpressionError(QStringLiteral("表达式 %1 无法解析：%2").arg(s, why));
    }

    void skipSpace()
    {
        while (pos < s.size() && s.at(pos).isSpace())
            ++pos;
    }

    // Matches whole words only, ignoring case: "or" is not found at the start of "order". Leading
    // spaces are consumed even when the answer is false, but the word itself is left unread.
    bool peekWord(const char *word)
    {
        skipSpace();
        const QLatin1String w(word);
        if (s.mid(pos, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        const int end = pos + int(w.size());
        return end >= s.size() || !isIdentChar(s.at(end));
    }

    bool takeWord(const char *word)
    {
        if (!peekWord(word))
            return false;
        pos += int(qstrlen(word));
        return true;
    }

    // Compares symbols literally, without a boundary check, so where one operator begins another
    // the caller must try the longer one first.
    bool take(const char *op)
    {
        skipSpace();
        const QLatin1String o(op);
        if (s.mid(pos, o.size()) != o)
            return false;
        pos += int(o.size());
        return true;
    }

    // The left operand is args[0] and the right one args[1]; the operator's text goes into name.
    static std::unique_ptr<ExprNode> binary(const QString &op, std::unique_ptr<ExprNode> l, std::unique_ptr<ExprNode> r)
    {
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Binary;
        n->name = op;
        n->args.push_back(std::move(l));
        n->args.push_back(std::move(r));
        return n;
    }

    // The loop makes operators of one level group from the left, here and in the levels below: "10
    // - 4 - 3" becomes (10 - 4) - 3. The words or and xor rank equally.
    std::unique_ptr<ExprNode> parseOr()
    {
        auto left = parseAnd();
        for (;;) {
            if (takeWord("or")) left = binary(QStringLiteral("or"), std::move(left), parseAnd());
            else if (takeWord("xor")) left = binary(QStringLiteral("xor"), std::move(left), parseAnd());
            else return left;
        }
    }

    std::unique_ptr<ExprNode> parseAnd()
    {
        auto left = parseNot();
        while (takeWord("and"))
            left = binary(QStringLiteral("and"), std::move(left), parseNot());
        return left;
    }

    // Binds looser than comparisons, so "not a = b" negates the whole comparison. Likewise "a = 1
    // and b = 2" needs no brackets, unlike in Pascal.
    std::unique_ptr<ExprNode> parseNot()
    {
        if (takeWord("not")) {
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Unary;
            n->name = QStringLiteral("not");
            n->args.push_back(parseNot());
            return n;
        }
        return parseComparison();
    }

    std::unique_ptr<ExprNode> parseComparison()
    {
        auto left = parseAdditive();
        // The two-character operators come first. If "<" were tried before "<=", the "=" would be
        // left over as the start of the right operand and parsing would fail.
        static const char *ops[] = {"<>", "<=", ">=", "=", "<", ">"};
        for (;;) {
            bool matched = false;
            for (const char *op : ops) {
                if (take(op)) {
                    left = binary(QString::fromLatin1(op), std::move(left), parseAdditive());
                    matched = true;
                    break;
                }
            }
            if (!matched)
                return left;
        }
    }

    std::unique_ptr<ExprNode> parseAdditive()
    {
        auto left = parseMultiplicative();
        for (;;) {
            if (take("+")) left = binary(QStringLiteral("+"), std::move(left), parseMultiplicative());
            else if (take("-")) left = binary(QStringLiteral("-"), std::move(left), parseMultiplicative());
            else return left;
        }
    }

    std::unique_ptr<ExprNode> parseMultiplicative()
    {
        auto left = parseUnary();
        for (;;) {
            if (take("*")) left = binary(QStringLiteral("*"), std::move(left), parseUnary());
            else if (take("/")) left = binary(QStringLiteral("/"), std::move(left), parseUnary());
            else if (takeWord("div")) left = binary(QStringLiteral("div"), std::move(left), parseUnary());
            else if (takeWord("mod")) left = binary(QStringLiteral("mod"), std::move(left), parseUnary());
            else return left;
        }
    }

    std::unique_ptr<ExprNode> parseUnary()
    {
        // The sign binds tighter than "*" but looser than an index: -a[1] negates the element. A
        // leading plus leaves no node.
        if (take("-")) {
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Unary;
            n->name = QStringLiteral("-");
            n->args.push_back(parseUnary());
            return n;
        }
        if (take("+"))
            return parseUnary();
        // Allows not as an operand, as in "a = not b"; parsePrimary would take the word for a
        // name.
        if (peekWord("not"))
            return parseNot();
        auto node = parsePrimary();
        // Each pair of brackets wraps the node so far, so a[1][2] indexes the result of a[1].
        while (take("[")) {
            auto index = std::make_unique<ExprNode>();
            index->kind = ExprNode::Index;
            index->args.push_back(std::move(node));
            index->args.push_back(parseOr());
            if (!take("]"))
                fail(QStringLiteral("缺少“]”"));
            node = std::move(index);
        }
        return node;
    }

    QString quoted(QChar quote)
    {
        // Opening quote already consumed; a doubled quote stands for one.
        QString out;
        while (pos < s.size()) {
            const QChar c = s.at(pos++);
            if (c == quote) {
                // Two quote marks in a row do not end the text: the Pascal literal 'it''s' yields
                // it's.
                if (pos < s.size() && s.at(pos) == quote) {
                    out += quote;
                    ++pos;
                    continue;
                }
                return out;
            }
            out += c;
        }
        fail(QStringLiteral("引号不配对"));
    }

    QString identifier()
    {
        const int start = pos;
        while (pos < s.size() && isIdentChar(s.at(pos)))
            ++pos;
        // System variables such as Page# and Line# end in '#'.
        if (pos < s.size() && s.at(pos) == QLatin1Char('#'))
            ++pos;
        return s.mid(start, pos - start);
    }

    // After "Alias." : "Field", Field or a further dotted part.
    std::unique_ptr<ExprNode> fieldAfterDot(const QString &alias)
    {
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Field;
        n->name = alias;
        skipSpace();
        if (pos < s.size() && s.at(pos) == QLatin1Char('"')) {
            ++pos;
            n->field = quoted(QLatin1Char('"'));
        } else if (pos < s.size() && isIdentStart(s.at(pos))) {
            n->field = identifier();
        } else {
            fail(QStringLiteral("缺少字段名"));
        }
        return n;
    }

    std::unique_ptr<ExprNode> reference(const QString &inner)
    {
        // The text between < and >: Alias."Field", Alias.Field or a name.
        const QString t = inner.trimmed();
        // The first dot separates the alias from the field. The alias is taken as raw text, so
        // between angle brackets it may contain spaces, which identifier would not accept.
        const int dot = t.indexOf(QLatin1Char('.'));
        if (dot > 0) {
            Parser sub(t.mid(dot + 1));
            auto n = sub.fieldAfterDot(t.left(dot).trimmed());
            return n;
        }
        if (t.isEmpty())
            fail(QStringLiteral("空的 <>"));
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Name;
        n->name = t;
        return n;
    }

    std::unique_ptr<ExprNode> parsePrimary()
    {
        skipSpace();
        if (pos >= s.size())
            fail(QStringLiteral("表达式不完整"));
        const QChar c = s.at(pos);
        if (c == QLatin1Char('(')) {
            ++pos;
            // Starting again at the lowest precedence lets brackets hold any expression; no node
            // records them.
            auto n = parseOr();
            if (!take(")"))
                fail(QStringLiteral("缺少“)”"));
            return n;
        }
        if (c == QLatin1Char('\'')) {
            ++pos;
            QString text = quoted(QLatin1Char('\''));
            // Pascal joins 'a'#13#10'b' into one string.
            while (pos < s.size() && (s.at(pos) == QLatin1Char('#') || s.at(pos) == QLatin1Char('\''))) {
                if (s.at(pos) == QLatin1Char('\'')) {
                    ++pos;
                    text += quoted(QLatin1Char('\''));
                } else {
                    ++pos;
                    const int start = pos;
                    while (pos < s.size() && s.at(pos).isDigit())
                        ++pos;
                    text += QChar(s.mid(start, pos - start).toInt());
                }
            }
            auto n = std::make_unique<ExprNode>();
            n->value = text;
            return n;
        }
        if (c == QLatin1Char('"')) {
            ++pos;
            auto n = std::make_unique<ExprNode>();
            n->value = quoted(QLatin1Char('"'));
            return n;
        }
        if (c == QLatin1Char('#') && pos + 1 < s.size() && s.at(pos + 1).isDigit()) {
            ++pos;
            const int start = pos;
            while (pos < s.size() && s.at(pos).isDigit())
                ++pos;
            auto n = std::make_unique<ExprNode>();
            n->value = QString(QChar(s.mid(start, pos - start).toInt()));
            return n;
        }
        if (c == QLatin1Char('<')) {
            // In operand position '<' opens a field or variable reference.
            ++pos;
            const int start = pos;
            // A ">" inside double quotes belongs to the field name, so <Set."a>b"> is read as one
            // reference.
            bool inQuote = false;
            while (pos < s.size() && (inQuote || s.at(pos) != QLatin1Char('>'))) {
                if (s.at(pos) == QLatin1Char('"'))
                    inQuote = !inQuote;
                ++pos;
            }
            if (pos >= s.size())
                fail(QStringLiteral("缺少“>”"));
            const QString inner = s.mid(start, pos - start);
            ++pos;
            return reference(inner);
        }
        if (c.isDigit() || (c == QLatin1Char('.') && pos + 1 < s.size() && s.at(pos + 1).isDigit())) {
            const int start = pos;
            while (pos < s.size() && s.at(pos).isDigit())
                ++pos;
            bool isFloat = false;
            // The dot counts as a decimal mark only with a digit behind it; ".5" is accepted as
            // well by the test above.
            if (pos + 1 < s.size() && s.at(pos) == QLatin1Char('.') && s.at(pos + 1).isDigit()) {
                isFloat = true;
                ++pos;
                while (pos < s.size() && s.at(pos).isDigit())
                    ++pos;
            }
            if (pos < s.size() && (s.at(pos) == QLatin1Char('e') || s.at(pos) == QLatin1Char('E'))) {
                // Looks ahead with its own index, so an e without digits after it is left unread
                // and pos stays at the end of the number.
                int p = pos + 1;
                if (p < s.size() && (s.at(p) == QLatin1Char('+') || s.at(p) == QLatin1Char('-')))
                    ++p;
                if (p < s.size() && s.at(p).isDigit()) {
                    isFloat = true;
                    pos = p;
                    while (pos < s.size() && s.at(pos).isDigit())
                        ++pos;
                }
            }
            const QString num = s.mid(start, pos - start);
            auto n = std::make_unique<ExprNode>();
            if (isFloat) {
                n->value = num.toDouble();
            } else {
                bool ok = false;
                const qint64 v = num.toLongLong(&ok);
                // Whole numbers too large for 64 bits fall back to a double instead of failing.
                n->value = ok ? QVariant(v) : QVariant(num.toDouble());
            }
            return n;
        }
        if (c == QLatin1Char('$')) {
            ++pos;
            const int start = pos;
            while (pos < s.size() && (s.at(pos).isDigit() || QStringLiteral("abcdefABCDEF").contains(s.at(pos))))
                ++pos;
            auto n = std::make_unique<ExprNode>();
            n->value = s.mid(start, pos - start).toLongLong(nullptr, 16);
            return n;
        }
        if (isIdentStart(c)) {
            const QString name = identifier();
            // The constants are tested before "(" and ".", so none of them can serve as a function
            // name or an alias.
            if (name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                auto n = std::make_unique<ExprNode>();
                n->value = true;
                return n;
            }
            if (name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                auto n = std::make_unique<ExprNode>();
                n->value = false;
                return n;
            }
            if (name.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0
                || name.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0) {
                // A null literal is a new node with no value assigned.
                return std::make_unique<ExprNode>();
            }
            skipSpace();
            if (pos < s.size() && s.at(pos) == QLatin1Char('(')) {
                ++pos;
                auto n = std::make_unique<ExprNode>();
                n->kind = ExprNode::Call;
                n->name = name;
                skipSpace();
                // An empty argument list is settled here, because parseOr needs an operand and
                // would fail on the closing bracket.
                if (!take(")")) {
                    for (;;) {
                        n->args.push_back(parseOr());
                        if (take(")"))
                            break;
                        if (!take(","))
                            fail(QStringLiteral("函数 %1 的参数缺少“,”或“)”").arg(name));
                    }
                }
                return n;
            }
            // Names ending in "#" are system variables and cannot be an alias.
            if (pos < s.size() && s.at(pos) == QLatin1Char('.') && !name.endsWith(QLatin1Char('#'))) {
                ++pos;
                return fieldAfterDot(name);
            }
            // Any other word becomes a Name node; whether it exists is not checked at this point.
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Name;
            n->name = name;
            return n;
        }
        fail(QStringLiteral("无法识别的字符“%1”").arg(c));
    }

    // Held by value, so the nested Parser in reference can be built on a temporary string.
    const QString s;
    // Index of the next unread character; it only ever moves forward, so no method can back out of
    // what it has taken.
    int pos = 0;
};

} // namespace

std::shared_ptr<const Expression> Expression::parse(const QString &text)
{
    auto e = std::shared_ptr<Expression>(new Expression);
    e->m_text = text;
    Parser p(text);
    // If this throws, the half-built Expression is released with e and the caller never sees it.
    e->m_root = p.parseAll();
    return e;
}

// The parser does not use this test: aggregates come out as ordinary Call nodes, and telling them
// apart is left to whoever walks the tree.
bool Expression::isAggregateName(const QString &name)
{
    static const QStringList names = {QStringLiteral("SUM"), QStringLiteral("MIN"), QStringLiteral("MAX"),
                                      QStringLiteral("AVG"), QStringLiteral("COUNT")};
    for (const QString &n : names)
        if (name.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace report
