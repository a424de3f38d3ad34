// One file on purpose: the band walk (master, detail, groups, headers and
// footers, page breaks, the TotalPages placeholders) shares its running
// state with the memo expansion and the aggregate sums at every step, and
// split apart each piece would need that whole state handed to it.
#include "ReportEngine.h"

#include "DataSource.h"
#include "DelphiFormat.h"
#include "EvalContext.h"
#include "Expression.h"
#include "ExpressionEvaluator.h"
#include "MemoLayout.h"
#include "PictureDecoder.h"
#include "Report.h"
#include "ReportLog.h"
#include "RichText.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace report {

namespace {

// One piece of a memo text. expand() tests literal, then macro, then expr; a piece with none of
// them, such as empty brackets or a failed parse, prints nothing.
struct Segment {
    QString literal;
    std::shared_ptr<const Expression> expr;   // null: literal or failed
    QString exprText;
    QChar formatKind;                         // inline #n, #d, #b
    QString formatStr;
    enum Macro { None, Page, TotalPages } macro = None;
    bool failed = false;
    QString failure;                          // why the expression did not parse
};

struct MemoTemplate {
    std::vector<Segment> segments;
};

// One group level of a data band. last is the text of the condition when the group was opened;
// footer stays null when the sheet has none, which printBand() accepts.
struct GroupInfo {
    const Band *header = nullptr;
    const Band *footer = nullptr;
    QString last;
    bool open = false;
};

// A data band with the bands that belong to it. The details are not owned here; PagePlan::storage
// owns the nodes.
struct DataNode {
    const Band *band = nullptr;
    const Band *header = nullptr;
    const Band *footer = nullptr;
    std::vector<GroupInfo> groups;
    std::vector<DataNode *> details;
};

// How the bands of one page relate, worked out once by makePlan(). It points into the report's own
// bands, so the report must not be rebuilt while a run uses it.
struct PagePlan {
    const ReportPage *page = nullptr;
    const Band *title = nullptr, *summary = nullptr, *pageHeader = nullptr, *pageFooter = nullptr;
    const Band *overlay = nullptr, *columnHeader = nullptr, *columnFooter = nullptr;
    std::vector<DataNode *> masters;
    std::vector<std::unique_ptr<DataNode>> storage;
    QHash<QString, const Band *> bandsByName;          // lower-case
    // Data headers are entered too, so that a total in a header or a footer can find the data band
    // whose rows it sums.
    QHash<const Band *, DataNode *> nodeOf;             // footer-type band -> its data node
};

// The running total of one aggregate call in one band. dataBand is the band whose rows feed it;
// container is the band that prints it and after which it starts again.
struct Aggregate {
    QString function;                 // upper case
    const Band *container = nullptr;
    const Band *dataBand = nullptr;
    const ExprNode *argument = nullptr;
    // A running total is kept when its container has printed. It goes back to zero only at the
    // start of a page template copy.
    bool running = false;
    double sum = 0, min = 0, max = 0;
    qint64 count = 0;
    // False until a value has arrived. Until then min and max hold the zeros of reset(), which are
    // not values from the data.
    bool any = false;

    void reset() { sum = min = max = 0; count = 0; any = false; }
};

// A band evaluated for the current row but not yet on a page. place() moves its items out, so an
// instance can be placed once.
struct BandInstance {
    const Band *band = nullptr;
    double height = 0;
    std::vector<PreparedItem> items;   // band-relative rects
};

// Splits "#n%2.2f" style inline formats from the end of an expression.
void splitFormatTag(QString &expr, QChar &kind, QString &format)
{
    // Marks inside quotes are passed over. A # directly after a letter, digit or underscore
    // belongs to the name, so a tag needs something else before it, such as a space or a closing
    // quote.
    QChar quote;
    for (int i = 0; i < expr.size(); ++i) {
        const QChar c = expr.at(i);
        if (!quote.isNull()) { if (c == quote) quote = QChar(); continue; }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) { quote = c; continue; }
        if (c != QLatin1Char('#') || i + 1 >= expr.size())
            continue;
        const QChar k = expr.at(i + 1).toLower();
        if (k != QLatin1Char('n') && k != QLatin1Char('d') && k != QLatin1Char('b'))
            continue;
        if (i > 0 && (expr.at(i - 1).isLetterOrNumber() || expr.at(i - 1) == QLatin1Char('_')))
            continue;   // Page#, Line# ...
        // Everything after the kind letter is the format, further # signs included: Total
        // #n#,##0.00 gives the expression Total, the kind n and the format #,##0.00.
        kind = k;
        format = expr.mid(i + 2);
        expr = expr.left(i).trimmed();
        return;
    }
}

// What parsing gives depends on the text alone (and on a memo's delimiters),
// never on the data, so the parsed forms outlive a run: a receipt prepared
// once per bill parses its template once, not once per bill. The forms are
// immutable and shared; the caches are dropped whole when they grow large.
constexpr int kParseCacheLimit = 4096;

// Failures are cached like successes, so a text that does not parse is not tried again for each
// object that carries it.
struct ParsedExpression {
    std::shared_ptr<const Expression> expr;   // null: did not parse
    QString error;
};

// The lock is not held while parsing. Two threads may therefore parse the same new text; both
// results are usable and the later one stays in the cache. A copy is returned because another
// thread may clear the cache at any moment.
ParsedExpression parsedExpression(const QString &text)
{
    static std::mutex lock;
    static QHash<QString, ParsedExpression> cache;
    {
        std::lock_guard guard(lock);
        const auto it = cache.constFind(text);
        if (it != cache.constEnd())
            return *it;
    }
    ParsedExpression parsed;
    try {
        parsed.expr = Expression::parse(text);
    } catch (const ExpressionError &e) {
        parsed.error = e.text;
    }
    std::lock_guard guard(lock);
    if (cache.size() >= kParseCacheLimit)
        cache.clear();
    cache.insert(text, parsed);
    return parsed;
}

// Cuts a text into literals and expressions: "Total: [Sum] pcs" gives the literal "Total: ", the
// expression Sum and the literal " pcs". Expressions that do not parse are kept with their reason,
// for memoTemplate() to log.
MemoTemplate buildMemoTemplate(const ReportObject &o, const QString &text)
{
    MemoTemplate t;
    const QString &open = o.openDelimiter, &close = o.closeDelimiter;
    int pos = 0;
    QString literal;
    while (pos < text.size()) {
        // With expressions turned off the start is -1, and the whole text becomes one literal.
        const int start = o.allowExpressions ? int(text.indexOf(open, pos)) : -1;
        if (start < 0) {
            literal += text.mid(pos);
            break;
        }
        // The closing delimiter outside quotes and nested brackets.
        int depth = 0;
        QChar quote;
        int end = -1;
        for (int i = start + int(open.size()); i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (!quote.isNull()) { if (c == quote) quote = QChar(); continue; }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) { quote = c; continue; }
            // Nested pairs are counted, so [a[1]+2] ends at the last bracket. When both delimiters
            // are the same text, nesting cannot be told apart and the next occurrence closes the
            // expression.
            if (text.mid(i, open.size()) == open && open != close) { ++depth; continue; }
            if (text.mid(i, close.size()) == close) {
                if (depth == 0) { end = i; break; }
                --depth;
            }
        }
        // An expression that is not closed is printed as it stands, together with the rest of the
        // text.
        if (end < 0) {
            literal += text.mid(pos);
            break;
        }
        literal += text.mid(pos, start - pos);
        if (!literal.isEmpty()) {
            Segment s;
            s.literal = literal;
            t.segments.push_back(s);
            literal.clear();
        }
        Segment s;
        QString expr = text.mid(start + open.size(), end - start - open.size()).trimmed();
        // The tag has to come off first: the macro names are compared with the whole remaining
        // text, and the parser is given the expression without it.
        splitFormatTag(expr, s.formatKind, s.formatStr);
        s.exprText = expr;
        // Only the bare name becomes a placeholder. [Page# + 1] goes to the parser and is
        // calculated through variable().
        if (expr.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0)
            s.macro = Segment::Page;
        else if (expr.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0)
            s.macro = Segment::TotalPages;
        else if (!expr.isEmpty()) {
            const ParsedExpression parsed = parsedExpression(expr);
            s.expr = parsed.expr;
            s.failed = !parsed.expr;
            s.failure = parsed.error;
        }
        t.segments.push_back(s);
        pos = end + int(close.size());
    }
    if (!literal.isEmpty()) {
        Segment s;
        s.literal = literal;
        t.segments.push_back(s);
    }
    return t;
}

// What splitting a memo's text depends on.
struct MemoTemplateKey {
    bool allowExpressions;
    QString open, close, text;
    bool operator==(const MemoTemplateKey &) const = default;
    friend size_t qHash(const MemoTemplateKey &k, size_t seed = 0)
    {
        // The hash, the comparison and buildMemoTemplate() depend on the same four things. If
        // splitting comes to use another property of the object, it has to join the key, or
        // objects that differ in it would share a result.
        return qHashMulti(seed, k.text, k.open, k.close, k.allowExpressions);
    }
};

// Handing out shared pointers lets the cache be cleared while other runs still hold their
// templates. The lock is released during the build, which takes the lock of the expression cache
// in turn.
std::shared_ptr<const MemoTemplate> sharedMemoTemplate(const ReportObject &o, const QString &text)
{
    static std::mutex lock;
    static QHash<MemoTemplateKey, std::shared_ptr<const MemoTemplate>> cache;
    const MemoTemplateKey key{o.allowExpressions, o.openDelimiter, o.closeDelimiter, text};
    {
        std::lock_guard guard(lock);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
    }
    auto t = std::make_shared<const MemoTemplate>(buildMemoTemplate(o, text));
    std::lock_guard guard(lock);
    if (cache.size() >= kParseCacheLimit)
        cache.clear();
    cache.insert(key, t);
    return t;
}

// One pass over the template, writing finished pages to m_out. It is also the context for its own
// expressions: fields, variables and totals are answered from the cursor, page and band that are
// current at that moment, so these have to be set before a band is built. Several caches are keyed
// by the address of objects in the report, which must not change during the run.
class Run : public EvalContext
{
public:
    // The report, sources, variables and output are held by reference and have to outlive the run.
    // A totalPages of 0 means that the count is not known yet.
    Run(const Report &report, const QHash<QString, const DataSource *> &sources,
        const QHash<QString, QVariant> &variables, PreparedReport &out, int totalPages)
        : m_report(report), m_sources(sources), m_variables(variables), m_out(out),
          m_basePages(out.pageCount()), m_totalPages(totalPages), m_templateName(report.displayName())
    {
        for (const auto &v : report.variables())
            m_templateVariables.insert(v.name.toLower(), &v);
    }

    // Totals have to be discovered before the first band prints, because accumulate() feeds only
    // those already registered. Each copy starts with cleared cursors and totals, while the page
    // number runs on.
    void execute()
    {
        for (const auto &page : m_report.pages()) {
            PagePlan plan = makePlan(page);
            discoverAggregates(plan);
            for (int copy = 0; copy < page.copies; ++copy) {
                m_cursor.clear();
                for (auto &a : m_aggregates)
                    a.reset();
                runPage(plan);
            }
        }
    }

    int pagesMade() const { return m_pageNo; }

    // EvalContext.
    std::optional<QVariant> field(const QString &alias, const QString &name) override
    {
        const DataSource *src = m_sources.value(alias.toLower());
        // A data source registered under the name Engine takes precedence over the engine's own
        // state.
        if (!src && alias.compare(QLatin1String("Engine"), Qt::CaseInsensitive) == 0)
            return engineState(name);
        if (!src)
            return std::nullopt;
        const int col = src->columnIndex(name);
        if (col < 0)
            return std::nullopt;
        // An alias whose band is not being printed stands at row 0, so a title can show fields of
        // the first row. A row past the end gives an empty value, whereas nullopt means that the
        // name itself is unknown.
        const int row = m_cursor.value(alias.toLower(), 0);
        if (row >= src->rowCount())
            return QVariant();
        return src->value(row, col);
    }

    // Looks at the built-in names first, then at the variables set by the caller, then at those of
    // the template. A template variable is evaluated again on each read, so it follows the current
    // row.
    std::optional<QVariant> variable(const QString &name) override
    {
        const QString n = name.toLower();
        if (n == QLatin1String("date")) return QVariant(QDate::currentDate());
        if (n == QLatin1String("time")) return QVariant(QTime::currentTime());
        if (n == QLatin1String("now")) return QVariant(QDateTime::currentDateTime());
        if (n == QLatin1String("page")) return QVariant(qint64(m_pageNo));
        // Page counts this run alone, Page# also the pages the target already had. With 3 pages
        // there before, the second page of the run has Page 2 and Page# 5.
        if (n == QLatin1String("page#")) return QVariant(qint64(m_basePages + m_pageNo));
        // Without a known total the current page number stands in for it.
        if (n == QLatin1String("totalpages")) return QVariant(qint64(m_totalPages > 0 ? m_totalPages : m_pageNo));
        if (n == QLatin1String("totalpages#"))
            return QVariant(qint64(m_basePages + (m_totalPages > 0 ? m_totalPages : m_pageNo)));
        if (n == QLatin1String("line") || n == QLatin1String("line#")) return QVariant(qint64(m_line));
        const auto v = m_variables.constFind(n);
        if (v != m_variables.constEnd())
            return *v;
        if (const VariableDef *def = m_templateVariables.value(n)) {
            // Stops variables that refer to each other in a circle. The limit counts nesting, so
            // nine levels are resolved and the tenth throws even without a circle.
            if (m_variableDepth > 8)
                throw ExpressionError(QStringLiteral("变量 %1 引用了自己").arg(name));
            ++m_variableDepth;
            // Lowers the depth when evaluation throws as well; otherwise each failure would use up
            // part of the limit for later variables.
            struct Guard { int &d; ~Guard() { --d; } } guard{m_variableDepth};
            if (def->expression.trimmed().isEmpty())
                return QVariant(QString());
            return ExpressionEvaluator::evaluate(expression(def->expression)->root(), *this);
        }
        return std::nullopt;
    }

    // The engine's own state as scripts and expressions read it: Engine.PageNo ...
    std::optional<QVariant> engineState(const QString &name)
    {
        const QString n = name.toLower();
        // Goes through variable(), so that both spellings give the same number.
        if (n == QLatin1String("pageno")) return variable(QStringLiteral("Page"));
        if (n == QLatin1String("totalpages")) return variable(QStringLiteral("TotalPages"));
        if (n == QLatin1String("curline")) return QVariant(qint64(m_line));
        if (n == QLatin1String("cury")) return QVariant(m_curY);
        if (n == QLatin1String("pageheight")) return QVariant(m_page ? pageHeightPx() : 0.0);
        if (n == QLatin1String("pagewidth")) return QVariant(m_page ? mmToPx(m_page->paperWidth) : 0.0);
        // The space left for body bands on this page, after the bottom margin and the visible
        // footers. Before the first page there is nothing to measure.
        if (n == QLatin1String("freespace")) return QVariant(m_page ? bodyBottom() - m_curY : 0.0);
        if (n == QLatin1String("finalpass")) return QVariant(m_totalPages > 0);
        return std::nullopt;
    }

    std::optional<QVariant> aggregate(const ExprNode &call) override
    {
        // The key needs the band as well as the call, so this works only while build() has set
        // m_currentBand. A call that discoverAggregates() did not register answers nullopt.
        const auto it = m_aggregateOf.constFind(qMakePair(m_currentBand, &call));
        if (it == m_aggregateOf.constEnd())
            return std::nullopt;
        const Aggregate &a = m_aggregates[size_t(*it)];
        if (a.function == QLatin1String("COUNT")) return QVariant(a.count);
        if (a.function == QLatin1String("SUM")) return QVariant(a.sum);
        // Without rows the average is 0, which avoids the division by zero.
        if (a.function == QLatin1String("AVG")) return QVariant(a.count ? a.sum / double(a.count) : 0.0);
        if (a.function == QLatin1String("MIN")) return QVariant(a.min);
        return QVariant(a.max);
    }

private:
    // ---- Template structure ------------------------------------------------

    PagePlan makePlan(const ReportPage &page)
    {
        PagePlan plan;
        plan.page = &page;
        QHash<QString, const Band *> all;
        for (const auto &b : page.bands)
            plan.bandsByName.insert(b.name.toLower(), &b);
        // A child band that another band names is printed by printChild() after its parent, so it
        // takes no part in the order on the sheet.
        QSet<QString> childNames;
        for (const auto &b : page.bands)
            if (!b.childName.isEmpty())
                childNames.insert(b.childName.toLower());

        std::vector<const Band *> sorted;
        for (const auto &b : page.bands)
            if (b.type != BandType::Child || !childNames.contains(b.name.toLower()))
                sorted.push_back(&b);
        // Stable, so bands at the same height keep the order they have in the template.
        std::stable_sort(sorted.begin(), sorted.end(), [](const Band *a, const Band *b) { return a->top < b->top; });

        // Headers sit above their data band, footers below it: the order on
        // the designer sheet is the only link between them.
        const Band *pendingHeader = nullptr;
        // Group headers wait here for the next data band. Several in a row nest, the topmost being
        // the outermost group.
        std::vector<const Band *> pendingGroups;
        // The data bands still open, from the master to the innermost detail. Footers and further
        // details attach to one of these.
        std::vector<DataNode *> stack;
        for (const Band *b : sorted) {
            switch (b->type) {
            case BandType::ReportTitle: plan.title = b; break;
            case BandType::ReportSummary: plan.summary = b; break;
            case BandType::PageHeader: plan.pageHeader = b; break;
            case BandType::PageFooter: plan.pageFooter = b; break;
            case BandType::Overlay: plan.overlay = b; break;
            case BandType::ColumnHeader: plan.columnHeader = b; break;
            case BandType::ColumnFooter: plan.columnFooter = b; break;
            case BandType::Header: pendingHeader = b; break;
            case BandType::GroupHeader: pendingGroups.push_back(b); break;
            case BandType::Child: break;
            // Closes the innermost group that has no footer yet: with headers A and B above the
            // data, the first footer belongs to B and the second to A. Cutting the stack there
            // stops later bands from attaching to the details below that node.
            case BandType::GroupFooter: {
                bool placed = false;
                for (int i = int(stack.size()) - 1; i >= 0 && !placed; --i) {
                    for (int g = int(stack[size_t(i)]->groups.size()) - 1; g >= 0; --g) {
                        GroupInfo &info = stack[size_t(i)]->groups[size_t(g)];
                        if (!info.footer) {
                            info.footer = b;
                            plan.nodeOf.insert(b, stack[size_t(i)]);
                            stack.resize(size_t(i) + 1);
                            placed = true;
                            break;
                        }
                    }
                }
                break;
            }
            // Like group footers, a footer goes to the innermost open data band without one. After
            // a master and its detail, the first footer is the detail's and the second the
            // master's.
            case BandType::Footer: {
                for (int i = int(stack.size()) - 1; i >= 0; --i) {
                    if (!stack[size_t(i)]->footer) {
                        stack[size_t(i)]->footer = b;
                        plan.nodeOf.insert(b, stack[size_t(i)]);
                        stack.resize(size_t(i) + 1);
                        break;
                    }
                }
                break;
            }
            default: {   // data bands
                auto node = std::make_unique<DataNode>();
                node->band = b;
                node->header = pendingHeader;
                for (const Band *g : pendingGroups)
                    node->groups.push_back({g, nullptr, {}, false});
                pendingHeader = nullptr;
                pendingGroups.clear();
                const int level = b->dataLevel();
                // Bands of the same or a deeper level are finished. For the levels 1, 2, 2 the
                // second 2 removes the first and becomes another detail of the 1.
                while (!stack.empty() && stack.back()->band->dataLevel() >= level)
                    stack.pop_back();
                if (stack.empty())
                    plan.masters.push_back(node.get());
                else
                    stack.back()->details.push_back(node.get());
                stack.push_back(node.get());
                if (node->header)
                    plan.nodeOf.insert(node->header, node.get());
                // Ownership moves last. The raw pointers taken above stay valid, because the node
                // itself lives on the heap and does not move with the vector.
                plan.storage.push_back(std::move(node));
                break;
            }
            }
        }
        return plan;
    }

    // Never returns null: a text that does not parse throws each time. The first throw carries the
    // parser's reason; later ones find the stored null and give a general message.
    std::shared_ptr<const Expression> expression(const QString &text)
    {
        const auto it = m_expressions.constFind(text);
        if (it != m_expressions.constEnd()) {
            if (!*it)
                throw ExpressionError(QStringLiteral("表达式 %1 无法解析").arg(text));
            return *it;
        }
        const ParsedExpression parsed = parsedExpression(text);
        m_expressions.insert(text, parsed.expr);
        if (!parsed.expr)
            throw ExpressionError(parsed.error);
        return parsed.expr;
    }

    const MemoTemplate &memoTemplate(const ReportObject &o, const QString &text)
    {
        const auto key = qMakePair(&o, text);
        auto it = m_templates.find(key);
        if (it != m_templates.end())
            return **it;
        // Failures are logged here and not while parsing, because the shared template may have
        // been parsed by an earlier run, and the message has to name the present report.
        std::shared_ptr<const MemoTemplate> t = sharedMemoTemplate(o, text);
        for (const Segment &s : t->segments)
            if (s.failed)
                logExpression(s.exprText, s.failure);
        return **m_templates.insert(key, std::move(t));
    }

    void collectAggregates(const ExprNode &node, const Band *container, const PagePlan &plan)
    {
        if (node.kind == ExprNode::Call && Expression::isAggregateName(node.name)) {
            Aggregate a;
            a.function = node.name.toUpper();
            a.container = container;
            const bool isCount = a.function == QLatin1String("COUNT");
            // COUNT has no value argument, so its band comes first. In SUM(Qty, Master1, 2)
            // argument 0 is the value, 1 the band and 2 the flags; in COUNT(Master1) the band is
            // argument 0.
            const size_t bandArg = isCount ? 0 : 1;
            if (!isCount && !node.args.empty())
                a.argument = node.args[0].get();
            if (node.args.size() > bandArg && node.args[bandArg]->kind == ExprNode::Name)
                a.dataBand = plan.bandsByName.value(node.args[bandArg]->name.toLower());
            // Only bit 2 of the flags is looked at, so 2 and 3 make a running total and 1 does
            // not.
            if (node.args.size() > bandArg + 1 && node.args[bandArg + 1]->kind == ExprNode::Literal)
                a.running = (node.args[bandArg + 1]->value.toLongLong() & 2) != 0;
            // Without a band that can be found by name, a total in a header or footer takes the
            // data band it belongs to, and any other the first master of the page.
            if (!a.dataBand) {
                if (DataNode *owner = plan.nodeOf.value(container))
                    a.dataBand = owner->band;
                else if (!plan.masters.empty())
                    a.dataBand = plan.masters.front()->band;
            }
            // Stores an index, as pointers into the vector would break when it grows.
            m_aggregateOf.insert(qMakePair(container, &node), int(m_aggregates.size()));
            m_aggregates.push_back(a);
            return;   // aggregates do not nest
        }
        for (const auto &c : node.args)
            collectAggregates(*c, container, plan);
    }

    // Registers the totals in memo texts. expand() later gets the same templates from
    // memoTemplate(), so the addresses of the call nodes match those recorded here. The set keeps
    // two memos with the same expression in one band from registering it twice.
    void discoverAggregates(const PagePlan &plan)
    {
        for (const auto &b : plan.page->bands) {
            for (const auto &o : b.objects) {
                if (o.type != ObjectType::Memo)
                    continue;
                for (const Segment &s : memoTemplate(o, o.text).segments)
                    if (s.expr && !m_aggregateExprs.contains(qMakePair(&b, s.expr.get()))) {
                        m_aggregateExprs.insert(qMakePair(&b, s.expr.get()));
                        collectAggregates(s.expr->root(), &b, plan);
                    }
            }
        }
    }

    // Adds the current row of a data band to the totals it feeds, so the cursor must stand on that
    // row.
    void accumulate(const Band *dataBand)
    {
        for (auto &a : m_aggregates) {
            if (a.dataBand != dataBand)
                continue;
            if (a.function == QLatin1String("COUNT") || !a.argument) {
                ++a.count;
                continue;
            }
            // A row whose argument cannot be evaluated is left out of the total altogether, so it
            // does not lower an average through the count.
            double v = 0;
            try {
                v = DelphiFormat::toNumber(ExpressionEvaluator::evaluate(*a.argument, *this));
            } catch (const std::exception &e) {
                ReportLog::warnOnce(QStringLiteral("%1 的聚合参数：%2").arg(dataBand->name, QString::fromUtf8(e.what())));
                continue;
            }
            a.sum += v;
            // The first value sets both limits. Compared with the zeros of reset(), the values 5
            // and 8 would give a minimum of 0 instead of 5.
            a.min = a.any ? std::min(a.min, v) : v;
            a.max = a.any ? std::max(a.max, v) : v;
            a.any = true;
            ++a.count;
        }
    }

    // Called after the container has been placed, so that the next group or page starts from zero.
    void resetAggregates(const Band *container)
    {
        for (auto &a : m_aggregates)
            if (a.container == container && !a.running)
                a.reset();
    }

    // ---- Values and texts ---------------------------------------------------

    // What a template's expression could not do is logged once for the
    // template, with the expression, however many objects carry it.
    void logExpression(const QString &expression, const QString &reason)
    {
        ReportLog::warnOnce(QStringLiteral("报表模板 %1 的表达式 [%2] 不能计算：%3").arg(m_templateName, expression, reason));
    }

    // An expression that fails is logged and gives an empty value, so one bad expression does not
    // stop the report.
    QVariant evaluateSafely(const Expression &e)
    {
        try {
            return ExpressionEvaluator::evaluate(e.root(), *this);
        } catch (const ExpressionError &err) {
            logExpression(e.text(), err.text);
        } catch (const std::exception &err) {
            logExpression(e.text(), QString::fromUtf8(err.what()));
        }
        return {};
    }

    // For expressions kept as plain text, such as conditions and filters. Failures in parsing are
    // caught here, those in evaluation by evaluateSafely(). A blank text gives an empty value and
    // no message.
    QVariant evaluateText(const QString &text)
    {
        if (text.trimmed().isEmpty())
            return {};
        try {
            return evaluateSafely(*expression(text));
        } catch (const ExpressionError &err) {
            logExpression(text, err.text);
        }
        return {};
    }

    static QString formatValue(const ReportObject &o, const QVariant &v, QChar tagKind, const QString &tagFormat)
    {
        const bool numeric = DelphiFormat::isNumber(v);
        // Comes before any formatting and looks at the value, not at the text. A value that merely
        // rounds to 0.00 is still printed, and so is a string "0".
        if (o.hideZeros && numeric && v.toDouble() == 0)
            return {};
        FormatKind kind = o.displayFormat.kind;
        QString format = o.displayFormat.formatStr;
        // An inline tag replaces both the kind and the format of the object; the two are not
        // mixed.
        if (!tagKind.isNull()) {
            kind = tagKind == QLatin1Char('n') ? FormatKind::Numeric
                 : tagKind == QLatin1Char('d') ? FormatKind::DateTime : FormatKind::Boolean;
            format = tagFormat;
        }
        switch (kind) {
        case FormatKind::Numeric: {
            bool ok = numeric;
            double d = numeric ? v.toDouble() : 0;
            // Strings are formatted too if toNumber() can read them. Other text leaves the switch
            // and is printed as it is.
            if (!numeric && v.typeId() == QMetaType::QString)
                d = DelphiFormat::toNumber(v, &ok);
            if (!ok || format.isEmpty())
                break;
            // A percent sign marks a format such as %2.2f; without one the text is taken as a mask
            // such as 0.00.
            if (format.contains(QLatin1Char('%')))
                return DelphiFormat::format(format, d, o.displayFormat.decimalSeparator);
            return DelphiFormat::formatFloat(format, d);
        }
        case FormatKind::DateTime: {
            bool ok = false;
            const QDateTime dt = DelphiFormat::toDateTime(v, &ok);
            if (ok && !format.isEmpty() && !v.isNull())
                return DelphiFormat::formatDateTime(format, dt);
            break;
        }
        case FormatKind::Boolean: {
            // The text for false comes first: with "No,Yes" a true value prints Yes. A format
            // without exactly two parts is ignored.
            const QStringList parts = format.split(QLatin1Char(','));
            if (parts.size() == 2 && !v.isNull())
                return ExpressionEvaluator::isTrue(v) ? parts.at(1) : parts.at(0);
            break;
        }
        case FormatKind::Text:
            break;
        }
        return DelphiFormat::toText(v);
    }

    // Page# and TotalPages# standing alone go out as placeholders, since their numbers are filled
    // in when the pages are read. Other expressions are evaluated and formatted now.
    QString expand(const ReportObject &o, const QString &text)
    {
        const MemoTemplate &t = memoTemplate(o, text);
        QString out;
        for (const Segment &s : t.segments) {
            if (!s.literal.isEmpty()) { out += s.literal; continue; }
            if (s.macro == Segment::Page) { out += PreparedReport::kPageMacro; continue; }
            if (s.macro == Segment::TotalPages) { out += PreparedReport::kTotalPagesMacro; continue; }
            if (!s.expr)
                continue;
            out += formatValue(o, evaluateSafely(*s.expr), s.formatKind, s.formatStr);
        }
        return out;
    }

    // Items made from the same object share one copy of its properties. The node pointer is
    // cleared because the prepared pages may outlive the template tree.
    std::shared_ptr<const ReportObject> style(const ReportObject &o)
    {
        auto it = m_styles.constFind(&o);
        if (it != m_styles.constEnd())
            return *it;
        ReportObject copy = o;
        copy.node = nullptr;
        auto s = std::make_shared<const ReportObject>(std::move(copy));
        m_styles.insert(&o, s);
        return s;
    }

    std::shared_ptr<const ReportObject> highlighted(const ReportObject &o)
    {
        auto it = m_highlightStyles.constFind(&o);
        if (it != m_highlightStyles.constEnd())
            return *it;
        ReportObject copy = o;
        copy.node = nullptr;
        copy.font = o.highlightFont;
        // Without a highlight colour the object keeps its own, and only the font changes.
        if (o.highlightColor != kColorNone)
            copy.color = o.highlightColor;
        auto s = std::make_shared<const ReportObject>(std::move(copy));
        m_highlightStyles.insert(&o, s);
        return s;
    }

    QImage loadImage(const QVariant &v)
    {
        const QByteArray bytes = v.toByteArray();
        QImage image;
        // Tries the bytes as an ordinary image file first and hands them to the PropData decoder
        // only if that fails.
        if (!image.loadFromData(bytes))
            image = PictureDecoder::fromPropData(bytes);
        return image;
    }

    // ---- Bands ---------------------------------------------------------------

    BandInstance build(const Band &b)
    {
        // Evaluates a band for the current row in three steps: make the items at their design
        // places, move those below grown memos, then settle the height. Nothing is put on a page
        // yet, so printBand() can first test whether the result fits.
        BandInstance inst;
        inst.band = &b;
        const Band *outer = m_currentBand;
        m_currentBand = &b;
        // Puts the previous band back on every way out, exceptions included. aggregate() would
        // otherwise look for totals under the wrong band.
        struct Restore { const Band *&slot; const Band *value; ~Restore() { slot = value; } } restore{m_currentBand, outer};
        struct Stretch { QRectF design; double delta; };
        std::vector<Stretch> stretches;
        std::vector<size_t> shiftable;
        std::vector<const ReportObject *> sourceOf;
        std::vector<size_t> maxHeight;
        for (const ReportObject &o : b.objects) {
            // Left out before anything is evaluated. No entry is made in sourceOf either, which
            // keeps its indexes in step with inst.items.
            if (!o.visible || !o.printable || o.type == ObjectType::Unsupported)
                continue;
            PreparedItem item;
            item.object = style(o);
            item.rect = o.rect;
            switch (o.type) {
            case ObjectType::Memo: {
                // A text of its own wins over the data field. Without one the field is written as
                // an expression text, so that it takes the same path through parsing and
                // formatting.
                QString text = o.dataField.isEmpty() || !o.text.isEmpty()
                    ? expand(o, o.text)
                    : expand(o, QStringLiteral("[%1.\"%2\"]").arg(o.dataSetName, o.dataField));
                // Compares with the text this object printed last: the rows A, A, B print A,
                // nothing, B.
                if (o.suppressRepeated) {
                    QString &last = m_lastTexts[&o];
                    if (text == last) text.clear(); else last = text;
                }
                // Has to be settled before the layout below, because the highlight font may need
                // more room than the normal one.
                if (!o.highlightCondition.isEmpty()
                    && ExpressionEvaluator::isTrue(evaluateText(o.highlightCondition)))
                    item.object = highlighted(o);
                item.text = text;
                if (o.stretchMode != StretchMode::DontStretch || o.autoWidth) {
                    const MemoLayout layout(o, text, item.object->font, o.rect.width());
                    if (o.autoWidth) {
                        const double w = layout.contentWidth();
                        // Keeps the edge that the text is aligned to. A centred memo 100 wide with
                        // 60 of content loses 20 on each side.
                        if (o.hAlign == HAlign::Right) item.rect.setLeft(item.rect.right() - w);
                        else if (o.hAlign == HAlign::Center) item.rect.adjust((o.rect.width() - w) / 2, 0, -(o.rect.width() - w) / 2, 0);
                        else item.rect.setWidth(w);
                    }
                    if (o.stretchMode == StretchMode::ActualHeight || o.stretchMode == StretchMode::MaxHeight) {
                        const double h = layout.contentHeight();
                        // ActualHeight may also shrink the memo, MaxHeight may not. With a design
                        // height of 20 and 12 of content the results are 12 and 20, and the first
                        // records a delta of -8.
                        const double grown = o.stretchMode == StretchMode::ActualHeight ? h : std::max(h, o.rect.height());
                        stretches.push_back({o.rect, grown - o.rect.height()});
                        item.rect.setHeight(grown);
                        if (o.stretchMode == StretchMode::MaxHeight)
                            maxHeight.push_back(inst.items.size());
                    }
                }
                break;
            }
            case ObjectType::Picture:
                if (!o.dataField.isEmpty()) {
                    if (auto v = field(o.dataSetName, o.dataField))
                        item.image = loadImage(*v);
                } else if (!o.fileLink.isEmpty()) {
                    QString path = o.fileLink.contains(o.openDelimiter) ? expand(o, o.fileLink) : o.fileLink;
                    // A relative link is resolved from the folder of the template and not from the
                    // working directory, provided the report has a file name.
                    if (QFileInfo(path).isRelative() && !m_report.fileName().isEmpty())
                        path = QFileInfo(m_report.fileName()).absoluteDir().filePath(path);
                    if (!item.image.load(path))
                        ReportLog::warnOnce(QStringLiteral("%1：无法读取图片 %2").arg(o.name, path));
                }
                break;
            case ObjectType::Barcode:
            case ObjectType::Barcode2D:
                // The expression comes first, then the data field, and the object's own text is
                // used when both are empty.
                if (!o.expression.isEmpty())
                    item.text = DelphiFormat::toText(evaluateText(o.expression));
                else if (!o.dataField.isEmpty())
                    item.text = DelphiFormat::toText(field(o.dataSetName, o.dataField).value_or(QVariant()));
                else
                    item.text = expand(o, o.text);
                break;
            case ObjectType::CheckBox:
                if (!o.expression.isEmpty())
                    item.checked = ExpressionEvaluator::isTrue(evaluateText(o.expression));
                else if (!o.dataField.isEmpty())
                    item.checked = ExpressionEvaluator::isTrue(field(o.dataSetName, o.dataField).value_or(QVariant()));
                else
                    item.checked = o.checked;
                break;
            case ObjectType::RichText:
                // The expressions inside the rich text are replaced one at a time, each formatted
                // with the display format of the object.
                item.rtf = RichText::expand(o.rtf, o.openDelimiter, o.closeDelimiter, [&](const QString &expr) {
                    return formatValue(o, evaluateText(expr), QChar(), QString());
                });
                break;
            default:
                break;
            }
            if (o.shiftMode != ShiftMode::DontShift)
                shiftable.push_back(inst.items.size());
            sourceOf.push_back(&o);
            inst.items.push_back(std::move(item));
        }
        // Objects below a grown memo move down with it.
        if (!stretches.empty()) {
            for (size_t i : shiftable) {
                const ReportObject &o = *sourceOf[i];
                double shift = 0;
                for (const Stretch &s : stretches) {
                    // Works with the design rectangles, so shifts do not depend on the order of
                    // objects. The half pixel lets an object that touches the memo's lower edge
                    // still count as below it. A grown memo does not shift itself.
                    if (s.design == o.rect || o.rect.top() < s.design.bottom() - 0.5)
                        continue;
                    const bool overlaps = o.rect.left() < s.design.right() && o.rect.right() > s.design.left();
                    // Takes the largest growth, not the sum: below two memos that grew by 10 and
                    // 30, the object moves by 30. Starting from 0 means that a shrunken memo pulls
                    // nothing up.
                    if (o.shiftMode == ShiftMode::Always || overlaps)
                        shift = std::max(shift, s.delta);
                }
                inst.items[i].rect.translate(0, shift);
            }
        }
        inst.height = b.height;
        // Measured after the shifts, as they can push the lowest edge further down. A stretched
        // band grows but does not fall below its design height: 40 with items down to 55 gives 55.
        if (b.stretched) {
            double bottom = 0;
            for (const auto &item : inst.items)
                bottom = std::max(bottom, item.rect.bottom());
            inst.height = std::max(b.height, bottom);
            // These memos reach to the bottom of the band, so they have to wait for its final
            // height.
            for (size_t i : maxHeight)
                inst.items[i].rect.setBottom(inst.height);
        }
        return inst;
    }

    double pageHeightPx() const { return mmToPx(m_page->paperHeight); }
    // The lowest position body bands may use. The footers are deducted with their design height,
    // since they are not built until the page ends.
    double bodyBottom() const
    {
        double bottom = pageHeightPx() - mmToPx(m_page->bottomMargin);
        if (m_plan->pageFooter && m_plan->pageFooter->visible)
            bottom -= m_plan->pageFooter->height;
        if (m_plan->columnFooter && m_plan->columnFooter->visible)
            bottom -= m_plan->columnFooter->height;
        return bottom;
    }

    // Turns band-relative positions into page positions on the last page of the output. The items
    // are moved out, so the instance is spent afterwards.
    void place(BandInstance &inst, double y)
    {
        PreparedPage &page = m_out.page(m_out.pageCount() - 1);
        const double x = mmToPx(m_page->leftMargin) + inst.band->left;
        for (auto &item : inst.items) {
            item.rect.translate(x, y);
            page.items.push_back(std::move(item));
        }
    }

    void printBand(const Band *b, bool pageBand = false)
    {
        // Callers pass footers and other optional bands without checking that they exist.
        if (!b)
            return;
        if (!b->visible) {
            if (b->printChildIfInvisible)
                printChild(b, pageBand);
            return;
        }
        // Ignored while the page has no body band, which would otherwise leave an empty page
        // behind.
        if (!pageBand && b->startNewPage && m_bodyBandsOnPage > 0)
            newPage();
        BandInstance inst = build(*b);
        // Page bands are exempt because they are printed while a page is being started. The band
        // count lets a band taller than a page print on a fresh one instead of breaking again
        // without end. The 0.01 absorbs rounding.
        if (!pageBand && m_curY + inst.height > bodyBottom() + 0.01 && m_bodyBandsOnPage > 0) {
            newPage();
            inst = build(*b);   // [Page] and friends changed
        }
        place(inst, m_curY);
        m_curY += inst.height;
        if (!pageBand)
            ++m_bodyBandsOnPage;
        // After placing, because building the band has just read these totals.
        resetAggregates(b);
        printChild(b, pageBand);
    }

    void printChild(const Band *b, bool pageBand)
    {
        // The depth limit ends chains in which child bands name each other in a circle. Longer
        // chains come about because printBand() calls back here for the child's own child.
        if (b->childName.isEmpty() || m_childDepth > 16)
            return;
        const Band *child = m_plan->bandsByName.value(b->childName.toLower());
        if (!child || child == b)
            return;
        ++m_childDepth;
        printBand(child, pageBand);
        --m_childDepth;
    }

    void startPage(bool withHeader)
    {
        PreparedPage p;
        p.widthMm = m_page->paperWidth;
        p.heightMm = m_page->paperHeight;
        p.landscape = m_page->landscape;
        p.frame = m_page->frame;
        p.leftMargin = m_page->leftMargin;
        p.rightMargin = m_page->rightMargin;
        p.topMargin = m_page->topMargin;
        p.bottomMargin = m_page->bottomMargin;
        m_out.addPage(std::move(p));
        // m_pageNo numbers the pages of the whole run, while m_pageInRun starts again with each
        // copy of a page template and decides what counts as a first page.
        ++m_pageNo;
        ++m_pageInRun;
        m_bodyBandsOnPage = 0;
        m_curY = mmToPx(m_page->topMargin);
        // The overlay and the objects lying directly on the sheet leave m_curY alone, so the body
        // starts at the top margin as if they were not there.
        if (m_plan->overlay && m_plan->overlay->visible) {
            BandInstance inst = build(*m_plan->overlay);
            place(inst, mmToPx(m_page->topMargin) + 0);
        }
        if (!m_page->sheet.objects.empty()) {
            BandInstance inst = build(m_page->sheet);
            place(inst, mmToPx(m_page->topMargin));
        }
        if (withHeader)
            printPageHeader();
    }

    void printPageHeader()
    {
        if (m_plan->pageHeader && (m_pageInRun > 1 || m_plan->pageHeader->printOnFirstPage))
            printBand(m_plan->pageHeader, true);
        if (m_plan->columnHeader)
            printBand(m_plan->columnHeader, true);
        // Repeats the headers of the data and groups still open, in the order they were opened, so
        // outer ones come first.
        for (const Band *h : m_reprint)
            printBand(h, true);
    }

    // last is true only for the final page of a page template copy. A report of one page is first
    // and last at once, so its footer needs both print options.
    void endPage(bool last)
    {
        if (m_plan->columnFooter && m_plan->columnFooter->visible) {
            BandInstance inst = build(*m_plan->columnFooter);
            place(inst, m_curY);
            resetAggregates(m_plan->columnFooter);
        }
        const Band *footer = m_plan->pageFooter;
        if (footer && footer->visible && (m_pageInRun > 1 || footer->printOnFirstPage)
            && (!last || footer->printOnLastPage)) {
            BandInstance inst = build(*footer);
            // Stands on the bottom margin, wherever the body ended. The column footer above is
            // placed directly below the last band instead.
            place(inst, pageHeightPx() - mmToPx(m_page->bottomMargin) - inst.height);
            resetAggregates(footer);
            printChild(footer, true);
        }
    }

    // The old page has to be ended first, because place() writes to the last page of the output.
    void newPage()
    {
        endPage(false);
        startPage(true);
    }

    int rowsOf(const DataNode &node)
    {
        const Band &b = *node.band;
        // A fixed row count takes precedence over the data set: 3 prints the band three times
        // without any data.
        if (b.rowCount > 0)
            return b.rowCount;
        const DataSource *src = m_sources.value(b.dataSetName.toLower());
        if (!src) {
            // Only a named data set that was not supplied is worth a warning; a band without a
            // name simply has no rows.
            if (!b.dataSetName.isEmpty())
                ReportLog::warnOnce(QStringLiteral("%1：没有数据集 %2").arg(b.name, b.dataSetName));
            return 0;
        }
        return src->rowCount();
    }

    // Evaluates the filter against the current cursor, so the caller sets the row first.
    bool rowPasses(const DataNode &node)
    {
        if (node.band->filter.trimmed().isEmpty())
            return true;
        return ExpressionEvaluator::isTrue(evaluateText(node.band->filter));
    }

    bool anyDetailRows(const DataNode &node)
    {
        // Compares row counts alone; the filters of the details are not applied here.
        for (const DataNode *d : node.details)
            if (rowsOf(*d) > 0)
                return true;
        return false;
    }

    // Prints a data band with its header, groups, details and footer, calling itself for the
    // details. The passing rows are collected beforehand, so that the header, which comes first,
    // prints only if a row will follow.
    void printData(DataNode &node)
    {
        const Band &b = *node.band;
        const int rows = rowsOf(node);
        // A band with a fixed row count has no alias and leaves the cursors as they are.
        const QString alias = b.rowCount > 0 ? QString() : b.dataSetName.toLower();
        std::vector<int> passing;
        for (int r = 0; r < rows; ++r) {
            if (!alias.isEmpty())
                m_cursor.insert(alias, r);
            if (rowPasses(node))
                passing.push_back(r);
        }
        if (passing.empty())
            return;
        const int savedLine = m_line;
        const size_t reprintMark = m_reprint.size();
        if (node.header) {
            // The filter loop left the cursor on the last row, while the header has to show the
            // first one that passes.
            if (!alias.isEmpty())
                m_cursor.insert(alias, passing.front());
            printBand(node.header);
            // Registered after it has printed. Otherwise a page break caused by the header itself
            // would print it twice on the new page.
            if (node.header->reprintOnNewPage)
                m_reprint.push_back(node.header);
        }
        for (auto &g : node.groups)
            g.open = false;
        int line = 0;
        int previous = -1;
        for (int r : passing) {
            if (!alias.isEmpty())
                m_cursor.insert(alias, r);
            // The outermost group whose value differs from the open one. Inner groups are opened
            // again even if their value is the same: going from City A, Street X to City B, Street
            // X restarts both.
            int changed = -1;
            std::vector<QString> values(node.groups.size());
            for (size_t gi = 0; gi < node.groups.size(); ++gi) {
                values[gi] = DelphiFormat::toText(evaluateText(node.groups[gi].header->condition));
                if (changed < 0 && (!node.groups[gi].open || values[gi] != node.groups[gi].last))
                    changed = int(gi);
            }
            if (changed >= 0) {
                // Closing moves the cursor back to the previous row for the footers, so it has to
                // return to the new row before the headers print.
                closeGroups(node, size_t(changed), alias, previous);
                if (!alias.isEmpty())
                    m_cursor.insert(alias, r);
                for (size_t gi = size_t(changed); gi < node.groups.size(); ++gi) {
                    GroupInfo &g = node.groups[gi];
                    g.last = values[gi];
                    g.open = true;
                    printBand(g.header);
                    if (g.header->reprintOnNewPage)
                        m_reprint.push_back(g.header);
                }
            }
            if (!b.printIfDetailEmpty && !node.details.empty() && !anyDetailRows(node)) {
                previous = r;
                continue;
            }
            // Numbers the rows that are printed, from 1. The details count with the same variable,
            // which is why it is set again after them.
            m_line = ++line;
            printBand(&b);
            accumulate(&b);
            for (DataNode *d : node.details)
                printData(*d);
            m_line = line;
            previous = r;
        }
        closeGroups(node, 0, alias, previous);
        // Drops the group headers but keeps the band's own header, so that it is still repeated if
        // the footer causes a page break. From a mark of 2, a repeating header leaves 3 entries.
        m_reprint.resize(std::min(m_reprint.size(), reprintMark + (node.header && node.header->reprintOnNewPage ? 1 : 0)));
        if (node.footer) {
            // The footer reads the fields of the last row that passed the filter.
            if (!alias.isEmpty())
                m_cursor.insert(alias, passing.back());
            printBand(node.footer);
        }
        m_reprint.resize(reprintMark);
        m_line = savedLine;
    }

    void closeGroups(DataNode &node, size_t from, const QString &alias, int previousRow)
    {
        // A group footer belongs to the rows that have just ended, so fields in it are read from
        // the previous row. With -1 there was no such row, and no group is open.
        if (previousRow >= 0 && !alias.isEmpty())
            m_cursor.insert(alias, previousRow);
        // From the innermost group outwards, so that footers nest the other way round from their
        // headers.
        for (size_t gi = node.groups.size(); gi-- > from;) {
            GroupInfo &g = node.groups[gi];
            if (!g.open)
                continue;
            g.open = false;
            if (g.header->reprintOnNewPage) {
                // Removed before the footer prints, so a page break there does not repeat the
                // header of a group that is ending.
                auto it = std::find(m_reprint.begin(), m_reprint.end(), g.header);
                if (it != m_reprint.end())
                    m_reprint.erase(it);
            }
            printBand(g.footer);
        }
    }

    void runPage(PagePlan &plan)
    {
        m_plan = &plan;
        m_page = plan.page;
        m_pageInRun = 0;
        m_reprint.clear();
        // If the title goes above the page header, the page starts without its header, which is
        // printed once the title is done.
        const bool titleFirst = m_page->titleBeforeHeader && plan.title;
        startPage(!titleFirst);
        if (plan.title) {
            printBand(plan.title);
            if (titleFirst)
                printPageHeader();
        }
        for (DataNode *m : plan.masters)
            printData(*m);
        if (plan.summary)
            printBand(plan.summary);
        endPage(true);
    }

    const Report &m_report;
    const QHash<QString, const DataSource *> &m_sources;
    const QHash<QString, QVariant> &m_variables;
    QHash<QString, const VariableDef *> m_templateVariables;
    PreparedReport &m_out;
    // Pages in the target before this run, not 0 when appending.
    const int m_basePages;
    const int m_totalPages;
    const QString m_templateName;

    const PagePlan *m_plan = nullptr;
    const ReportPage *m_page = nullptr;
    int m_pageNo = 0;          // pages of this run
    int m_pageInRun = 0;       // pages of the current page template copy
    // Counts body bands only. Zero means that a page break would gain nothing.
    int m_bodyBandsOnPage = 0;
    int m_line = 0;
    int m_childDepth = 0;
    int m_variableDepth = 0;
    // Where the next band goes, in pixels from the top edge of the paper.
    double m_curY = 0;
    // Current row by lower-case alias. field() takes a missing entry as row 0.
    QHash<QString, int> m_cursor;
    // Headers to repeat on a new page, outermost first. printData() cuts the list back to the
    // length it found.
    std::vector<const Band *> m_reprint;
    QHash<QString, std::shared_ptr<const Expression>> m_expressions;
    // Holding the templates here also keeps their expression nodes alive, and with them the
    // addresses used in m_aggregateOf, when the shared cache is cleared during the run.
    QHash<QPair<const ReportObject *, QString>, std::shared_ptr<const MemoTemplate>> m_templates;
    QHash<const ReportObject *, std::shared_ptr<const ReportObject>> m_styles;
    QHash<const ReportObject *, std::shared_ptr<const ReportObject>> m_highlightStyles;
    QHash<const ReportObject *, QString> m_lastTexts;
    std::vector<Aggregate> m_aggregates;
    // An expression text is parsed once, so the same aggregate written in
    // two bands is one node: the band tells the totals apart.
    QHash<QPair<const Band *, const ExprNode *>, int> m_aggregateOf;
    QSet<QPair<const Band *, const Expression *>> m_aggregateExprs;
    const Band *m_currentBand = nullptr;
};

// Whether a run needs the page count first: [TotalPages#] standing alone is
// filled in when the pages are read, any other use of the count is not.
bool mentionsTotalPages(const Report &report)
{
    for (const auto &p : report.pages())
        for (const Band *b : p.objectHolders())
            for (const auto &o : b->objects) {
                // Most objects never name it; only those pay for the copy.
                if (!o.text.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive)
                    && !o.expression.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive))
                    continue;
                // "[Page#] of [TotalPages#]" has no mention left after the removal, so it does not
                // ask for a count. "[TotalPages# - 1]" still has one, because its value is needed
                // while the bands are built.
                QString text = o.text + o.expression;
                text.remove(o.openDelimiter + QStringLiteral("TotalPages#") + o.closeDelimiter, Qt::CaseInsensitive);
                if (text.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive))
                    return true;
            }
    return false;
}

} // namespace

ReportEngine::ReportEngine(const Report &report) : m_report(report) {}
ReportEngine::~ReportEngine() = default;

// The source is not owned and has to live until prepare() has returned. Null removes the alias.
// Names are stored in lower case, which is how a run looks them up.
void ReportEngine::setDataSource(const QString &alias, const DataSource *source)
{
    if (source)
        m_sources.insert(alias.toLower(), source);
    else
        m_sources.remove(alias.toLower());
}

void ReportEngine::clearDataSources()
{
    m_sources.clear();
}

// A value set here takes precedence over a template variable of the same name, but not over
// built-in names such as Date or Page.
void ReportEngine::setVariable(const QString &name, const QVariant &value)
{
    m_variables.insert(name.toLower(), value);
}

// When appending, the pages already in the target stay, and Page# goes on counting from them.
void ReportEngine::prepare(PreparedReport &target, bool append)
{
    if (!append)
        target.clear();
    // Zero tells the run that the total is unknown.
    int totalPages = 0;
    if (m_report.doublePass() || mentionsTotalPages(m_report)) {
        // The first pass only counts the pages [TotalPages] needs.
        PreparedReport scratch;
        // Lays out the complete report into pages that are then thrown away, so the expressions
        // and data sources are read twice. Both passes need the same data, or the count will not
        // match.
        Run first(m_report, m_sources, m_variables, scratch, 0);
        first.execute();
        totalPages = first.pagesMade();
    }
    Run run(m_report, m_sources, m_variables, target, totalPages);
    run.execute();
}

PreparedReport ReportEngine::prepare()
{
    PreparedReport out;
    prepare(out, false);
    return out;
}

} // namespace report
