/*
 * Keeps a report template in two forms that have to agree: the element tree that is parsed and
 * saved, and the pages, datasets and variables compiled from it. Loading parses bytes into the
 * tree, and rebuild() then derives the rest. The object and page setters change the model and the
 * matching tree node together, while setProperty() changes the tree alone and compiles again. A
 * rebuild replaces the pages, so pointers to bands or objects taken before it are no longer valid.
 */
#include "Report.h"

#include "Attributes.h"
#include "ReportError.h"
#include "ReportLog.h"
#include "TemplateReader.h"
#include "TemplateWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>

namespace report {

namespace {

// The tree of a new or cleared report. It gives m_root a node from the start, which the accessors
// rely on because they dereference it without a check.
std::unique_ptr<TemplateNode> emptyRoot()
{
    auto root = std::make_unique<TemplateNode>(QStringLiteral("TfrxReport"));
    root->setAttr(QStringLiteral("Version"), QStringLiteral("5.4.6"));
    root->setAttr(QStringLiteral("DotMatrixReport"), QStringLiteral("False"));
    root->setAttr(QStringLiteral("EngineOptions.DoublePass"), QStringLiteral("True"));
    root->setAttr(QStringLiteral("ScriptLanguage"), QStringLiteral("PascalScript"));
    // This stub is what hasScript() reduces to "beginend.", so a fresh report does not count as
    // scripted.
    root->setAttr(QStringLiteral("ScriptText.Text"), QStringLiteral("begin\r\n\r\nend."));
    return root;
}

// Searches depth first and stops at the first hit. The "On" prefix is case-sensitive, and a
// handler attribute with an empty value does not count.
bool anyEventHandler(const TemplateNode &node)
{
    for (const auto &a : node.attributes())
        if (a.first.startsWith(QLatin1String("On")) && !a.second.isEmpty())
            return true;
    for (const auto &c : node.children())
        if (anyEventHandler(*c))
            return true;
    return false;
}

// Reads the value lists of a Delphi component stream as the older format
// keeps them in PropData: "Datasets" and "Variables", each a list of items
// whose text holds Name="..." pairs.
class DelphiStream
{
public:
    explicit DelphiStream(const QByteArray &data) : m_data(data) {}

    bool atEnd() const { return m_pos >= m_data.size(); }
    // One length byte, then that many bytes of UTF-8. The position moves by the full length even
    // when fewer bytes are left, which is why atEnd() tests with >= and not ==.
    QString shortString()
    {
        const int len = byte();
        const QByteArray s = m_data.mid(m_pos, len);
        m_pos += len;
        return QString::fromUtf8(s);
    }
    // Answers 0 at the end of the data. As 0 is also the list terminator and an empty name, a
    // cut-off stream ends the loops that read it.
    int byte() { return m_pos < m_data.size() ? quint8(m_data.at(m_pos++)) : 0; }
    // Little-endian: the bytes 34 12 (hex) give 0x1234. If fewer than size bytes are left, the
    // position jumps to the end and the result is 0.
    qint64 fixed(int size)
    {
        if (m_pos + size > m_data.size()) { m_pos = int(m_data.size()); return 0; }
        qint64 v = 0;
        for (int i = 0; i < size; ++i)
            v |= qint64(quint8(m_data.at(m_pos + i))) << (8 * i);
        m_pos += size;
        return v;
    }
    QByteArray bytes(qint64 len)
    {
        len = qBound<qint64>(0, len, m_data.size() - m_pos);
        const QByteArray b = m_data.mid(m_pos, len);
        m_pos += int(len);
        return b;
    }
    // A value; strings found on the way are appended to texts.
    void value(QStringList &texts, int depth = 0)
    {
        // Values that are skipped still have to be consumed to their exact width, because the next
        // property name follows directly with no marker to find it by.
        const int type = byte();
        switch (type) {
        case 1: // list
            // Looks at the next byte without taking it, since a non-zero byte is the type of the
            // next item. The terminating 0 is taken after the loop. The depth test bounds the
            // recursion on nested lists.
            while (!atEnd() && m_data.at(m_pos) != 0 && depth < 16)
                value(texts, depth + 1);
            byte();
            break;
        case 2: fixed(1); break;
        case 3: fixed(2); break;
        case 4: fixed(4); break;
        case 5: fixed(10); break;
        case 6: case 7: texts.append(shortString()); break;
        case 8: case 9: case 13: break;
        case 10: bytes(fixed(4)); break;
        case 11: while (!atEnd() && m_data.at(m_pos) != 0) shortString(); byte(); break;
        case 12: texts.append(QString::fromUtf8(bytes(fixed(4)))); break;
        case 15: fixed(4); break;
        case 16: case 17: case 19: case 21: fixed(8); break;
        case 18: {
            // The stored length counts UTF-16 units, so a length of 3 means 6 bytes.
            const QByteArray w = bytes(fixed(4) * 2);
            texts.append(QString::fromUtf16(reinterpret_cast<const char16_t *>(w.constData()), w.size() / 2));
            break;
        }
        case 20: texts.append(QString::fromUtf8(bytes(fixed(4)))); break;
        // The width of an unknown type cannot be told, so reading stops here by moving to the end.
        // Texts gathered so far are kept.
        default: m_pos = int(m_data.size()); break;
        }
    }

private:
    QByteArray m_data;
    int m_pos = 0;
};

// Turns Name="Sum" Value="1+2" into two entries. A value ends at the next double quote, as there
// is no escape, and a repeated key keeps its last value.
QHash<QString, QString> pairs(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("(\\w+)=\"([^\"]*)\""));
    QHash<QString, QString> out;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out.insert(m.captured(1), m.captured(2));
    }
    return out;
}

} // namespace

Report::Report() : m_root(emptyRoot()) {}

// The pages are compiled again, not copied, because their objects point at nodes of the tree they
// came from. Copied pages would send edits to the other report's tree.
Report::Report(const Report &other)
    : m_root(std::make_unique<TemplateNode>(*other.m_root)), m_trailingText(other.m_trailingText),
      m_fileName(other.m_fileName)
{
    rebuild();
}

Report &Report::operator=(const Report &other)
{
    if (this != &other) {
        m_root = std::make_unique<TemplateNode>(*other.m_root);
        m_trailingText = other.m_trailingText;
        m_fileName = other.m_fileName;
        rebuild();
    }
    return *this;
}

void Report::clear()
{
    m_root = emptyRoot();
    m_trailingText.clear();
    m_fileName.clear();
    rebuild();
}

// Since clear() comes first, a failed load does not leave the previous template behind. If parsing
// or the root check throws, the report stays the empty one.
bool Report::loadFile(const QString &path)
{
    clear();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    m_fileName = path;   // names the template in what loading logs
    try {
        loadData(file.readAll());
    } catch (...) {
        m_fileName.clear();
        throw;
    }
    return true;
}

QString Report::displayName() const
{
    const QString name = m_root->attr(QStringLiteral("ReportOptions.Name"));
    if (!name.isEmpty())
        return name;
    return m_fileName.isEmpty() ? QStringLiteral("（未命名）") : QFileInfo(m_fileName).fileName();
}

// Gathers the names first, so that one warning covers the whole template.
void Report::logUnprintedObjects() const
{
    QStringList unprinted;
    for (const auto &p : m_pages)
        for (const Band *b : p.objectHolders())
            for (const auto &o : b->objects)
                if (o.type == ObjectType::Unsupported)
                    unprinted << QStringLiteral("%1（%2）").arg(o.name, o.tag);
    if (!unprinted.isEmpty())
        ReportLog::warnOnce(QStringLiteral("报表模板 %1 中以下对象的种类不会打印：%2")
                                .arg(displayName(), unprinted.join(QStringLiteral("、"))));
}

// The root tag is checked before m_root is replaced, so data of another kind leaves the present
// report as it was. The rebuild has to come before the warnings, because the list of unprinted
// objects is read from the new pages.
void Report::loadData(const QByteArray &data)
{
    ParsedTemplate parsed = TemplateReader::parseTemplate(data);
    if (parsed.root->tag() != QLatin1String("TfrxReport"))
        throw ReportError(QStringLiteral("不是报表模板文件：根元素为 %1").arg(parsed.root->tag()));
    m_root = std::move(parsed.root);
    m_trailingText = parsed.trailingText;
    rebuild();
    if (hasScript())
        ReportLog::warnOnce(QStringLiteral("报表模板 %1 含有脚本或事件处理程序，它们不会执行").arg(displayName()));
    logUnprintedObjects();
}

// QSaveFile writes to a temporary file and replaces the target in commit(), so a failed save keeps
// the old file. A failed write also makes commit() fail, which is why the result of write() is not
// tested.
void Report::saveFile(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("无法写入报表文件 %1：%2").arg(path, file.errorString()));
    file.write(toData());
    if (!file.commit())
        throw ReportError(QStringLiteral("无法写入报表文件 %1：%2").arg(path, file.errorString()));
}

// Only the tree and the trailing text are written. A change made through pages() without touching
// the tree is not saved.
QByteArray Report::toData() const
{
    return TemplateWriter::write(*m_root, m_trailingText);
}

void Report::rebuild()
{
    detectDecimalStyle();
    m_pages.clear();
    m_datasets.clear();
    m_variables.clear();
    for (const auto &c : m_root->children()) {
        if (ReportPage::isPageTag(c->tag())) {
            m_pages.push_back(ReportPage::fromNode(*c));
        } else if (c->tag() == QLatin1String("Datasets")) {
            for (const auto &item : c->children())
                m_datasets.push_back({item->attr(QStringLiteral("DataSet")), item->attr(QStringLiteral("DataSetName"))});
        } else if (c->tag() == QLatin1String("Variables")) {
            // A name with a leading space is a heading, not a variable. With " Totals", "Sum",
            // "Count" in this order, Sum and Count get the category Totals; variables before the
            // first heading have none.
            QString category;
            for (const auto &item : c->children()) {
                const QString name = item->attr(QStringLiteral("Name"));
                if (name.startsWith(QLatin1Char(' ')))
                    category = name.trimmed();
                else
                    m_variables.push_back({name, item->attr(QStringLiteral("Value")), category});
            }
        }
    }
    // Comes last because the older block fills only the lists that the child elements left empty.
    if (m_root->has(QStringLiteral("PropData")))
        readLegacyPropData();
}

// The stream alternates property name and value. Each value is read even when its name is of no
// interest, so that the next name is found in the right place.
void Report::readLegacyPropData()
{
    DelphiStream stream(attr::hexData(m_root->attr(QStringLiteral("PropData"))));
    while (!stream.atEnd()) {
        const QString name = stream.shortString();
        if (name.isEmpty())
            break;
        QStringList texts;
        stream.value(texts);
        if (name == QLatin1String("Datasets") && m_datasets.empty()) {
            for (const QString &t : texts) {
                const auto p = pairs(t);
                m_datasets.push_back({p.value(QStringLiteral("DataSet")), p.value(QStringLiteral("DataSetName"))});
            }
        } else if (name == QLatin1String("Variables") && m_variables.empty()) {
            QString category;
            for (const QString &t : texts) {
                const auto p = pairs(t);
                // A text without a Name pair yields an empty name here and is dropped.
                const QString n = p.value(QStringLiteral("Name"));
                if (n.startsWith(QLatin1Char(' ')))
                    category = n.trimmed();
                else if (!n.isEmpty())
                    m_variables.push_back({n, p.value(QStringLiteral("Value")), category});
            }
        }
    }
}

void Report::detectDecimalStyle()
{
    // The first measure written with a fraction tells the file's style; a
    // file written by one machine has one style throughout.
    static const QStringList keys = {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"),
                                     QStringLiteral("Height"), QStringLiteral("PaperWidth"), QStringLiteral("PaperHeight")};
    // 1: comma, 0: dot, -1: no fraction seen here.
    auto styleOf = [](const QString &v) {
        // "-12,5" gives 1 and "12.50" gives 0. "12", "12.", ".5" and "1.234,5" give -1, because
        // digits are required on both sides of a single mark.
        qsizetype i = v.startsWith(QLatin1Char('-')) ? 1 : 0;
        const qsizetype start = i;
        while (i < v.size() && v.at(i).isDigit())
            ++i;
        if (i == start || i + 1 >= v.size() || (v.at(i) != QLatin1Char(',') && v.at(i) != QLatin1Char('.')))
            return -1;
        const QChar mark = v.at(i);
        for (++i; i < v.size(); ++i)
            if (!v.at(i).isDigit())
                return -1;
        return mark == QLatin1Char(',') ? 1 : 0;
    };
    std::function<int(const TemplateNode &)> scan = [&](const TemplateNode &n) {
        for (const auto &a : n.attributes())
            if (keys.contains(a.first))
                if (const int style = styleOf(a.second); style >= 0)
                    return style;
        for (const auto &c : n.children())
            if (const int style = scan(*c); style >= 0)
                return style;
        return -1;
    };
    // A tree without any fraction scans to -1 and so counts as dot style.
    m_commaDecimal = scan(*m_root) == 1;
}

bool Report::doublePass() const
{
    return attr::boolean(m_root->attr(QStringLiteral("EngineOptions.DoublePass")), false);
}

QString Report::scriptText() const
{
    return m_root->attr(QStringLiteral("ScriptText.Text"));
}

// Case and white space are removed before comparing, so "Begin", blank lines and "End." still
// count as an empty script, while any statement between them does not.
bool Report::hasScript() const
{
    QString script = scriptText().simplified().toLower();
    script.remove(QLatin1Char(' '));
    const bool trivialScript = script.isEmpty() || script == QLatin1String("beginend.");
    return !trivialScript || anyEventHandler(*m_root);
}

QString Report::formatNumber(double value) const
{
    return attr::formatNumber(value, m_commaDecimal);
}

// Answers the first match in page order, ignoring case. The cast is needed because objectHolders()
// hands out const bands. The pointer is good until the next rebuild().
ReportObject *Report::findObject(const QString &name)
{
    for (auto &p : m_pages)
        for (const Band *b : p.objectHolders())
            for (const auto &o : b->objects)
                if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                    return const_cast<ReportObject *>(&o);
    return nullptr;
}

const Band *Report::findBand(const QString &name) const
{
    for (const auto &p : m_pages)
        if (const Band *b = p.band(name))
            return b;
    return nullptr;
}

bool Report::setObjectText(const QString &name, const QString &text)
{
    ReportObject *o = findObject(name);
    if (!o)
        return false;
    o->text = text;
    // The tree keeps line ends as \r\n and the model as \n: "a\nb" is stored as "a\r\nb".
    QString stored = text;
    stored.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    // Removed so that the element does not carry its old text beside the new one under another
    // attribute name.
    o->node->removeAttr(QStringLiteral("Memo.Text"));
    o->node->setAttr(QStringLiteral("Text"), stored);
    return true;
}

// Visible is the default and is stored by leaving the attribute out, so only hiding an object
// writes a value.
bool Report::setObjectVisible(const QString &name, bool visible)
{
    ReportObject *o = findObject(name);
    if (!o)
        return false;
    o->visible = visible;
    if (visible)
        o->node->removeAttr(QStringLiteral("Visible"));
    else
        o->node->setAttr(QStringLiteral("Visible"), QStringLiteral("False"));
    return true;
}

void Report::setPageCopies(int copies)
{
    for (auto &p : m_pages) {
        // Zero and negative counts become 1, and a count of 1 is stored by leaving the attribute
        // out.
        p.copies = qMax(1, copies);
        if (p.copies == 1)
            p.node->removeAttr(QStringLiteral("PageCount"));
        else
            p.node->setAttr(QStringLiteral("PageCount"), QString::number(p.copies));
    }
}

// Looks the name up in the tree, not in the model. As the attribute can be one that affects any
// part of the model, everything is compiled again.
bool Report::setProperty(const QString &name, const QString &attribute, const QString &value)
{
    TemplateNode *n = m_root->findByName(name);
    if (!n)
        return false;
    n->setAttr(attribute, value);
    rebuild();
    return true;
}

} // namespace report
