/*
 * Turns the "_parameters" array of a JSON body into a list of typed arguments and can tell whether
 * their texts mention aa_staff. The usual path reads the text with simdjson; a body that parser
 * does not take is read again with QJsonDocument, which then decides whether it is refused. Both
 * paths must fill kinds, texts and numbers alike, since the body alone determines which one runs.
 * Arrays inside an array argument are not kept, so they are searched for the staff name while
 * being read, and the result is remembered for namesStaffTable.
 */
#include "MethodArgs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <array>
#include <cstring>
#include <simdjson.h>

namespace {

// Matches anywhere in the text and in any case, so "select * from AA_STAFF" and "aa_staff_x" both
// count.
bool namesStaff(const QString &text) { return text.contains(QLatin1String("aa_staff"), Qt::CaseInsensitive); }

// --- Read as a JSON document (QJsonDocument) -------------------------------

bool deepStaffName(const QJsonValue &v)
{
    if (v.isString())
        return namesStaff(v.toString());
    if (v.isArray())
        for (const QJsonValue item : v.toArray())
            if (deepStaffName(item))
                return true;
    return false;
}

MethodArgs::Kind kindOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return MethodArgs::Kind::Bool;
    case QJsonValue::Double:
        return MethodArgs::Kind::Number;
    case QJsonValue::String:
        return MethodArgs::Kind::Text;
    case QJsonValue::Array:
        return MethodArgs::Kind::Array;
    case QJsonValue::Object:
        return MethodArgs::Kind::Object;
    // Undefined lands here along with null.
    default:
        return MethodArgs::Kind::Null;
    }
}

// --- Read straight from the text (simdjson) --------------------------------

namespace dom = simdjson::dom;

QString textOf(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The texts a body repeats (a bill's lines each send the same column list,
// duplicate test and key) made once: a repeat shares the text made before.
class RecentTexts
{
public:
    // Looks through the slots in use and returns the stored QString on a match, which shares its
    // data instead of decoding the UTF-8 again.
    QString of(std::string_view s)
    {
        for (size_t i = 0; i < m_count; ++i) {
            const Made &m = m_made[i];
            // The sizes are compared first, so memcmp never reads past the shorter text; two empty
            // texts match without calling it, as their pointers may be null.
            if (m.bytes.size() == s.size() && (s.empty() || std::memcmp(m.bytes.data(), s.data(), s.size()) == 0))
                return m.text;
        }
        QString text = textOf(s);
        // The slots are a ring: after eight different texts m_next is back at 0, so the ninth
        // replaces the oldest.
        m_made[m_next] = {s, text};
        m_next = (m_next + 1) % m_made.size();
        m_count = std::min(m_count + 1, m_made.size());
        return text;
    }

private:
    struct Made {
        std::string_view bytes;
        QString text;
    };
    std::array<Made, 8> m_made;
    size_t m_next = 0;    // the slot the next text made takes
    size_t m_count = 0;   // slots in use
};

bool deepStaffName(dom::element v)
{
    if (v.type() == dom::element_type::STRING)
        return namesStaff(textOf(std::string_view(v)));
    if (v.type() == dom::element_type::ARRAY)
        for (dom::element item : dom::array(v))
            if (deepStaffName(item))
                return true;
    return false;
}

// The kind and, for a text or a number, the value of v.
MethodArgs::Kind scalarOf(dom::element v, QString &text, double &number, RecentTexts &recent)
{
    switch (v.type()) {
    case dom::element_type::STRING:
        text = recent.of(std::string_view(v));
        return MethodArgs::Kind::Text;
    case dom::element_type::INT64:
        // A double holds whole numbers exactly up to 2^53; 9007199254740993 becomes
        // 9007199254740992.
        number = double(int64_t(v));
        return MethodArgs::Kind::Number;
    case dom::element_type::UINT64:
        // Beyond 64-bit signed: the JSON document reads it as a double, the
        // nearest to its digits, as this is.
        number = double(uint64_t(v));
        return MethodArgs::Kind::Number;
    case dom::element_type::DOUBLE:
        number = double(v);
        return MethodArgs::Kind::Number;
    case dom::element_type::BOOL:
        return MethodArgs::Kind::Bool;
    case dom::element_type::ARRAY:
        return MethodArgs::Kind::Array;
    case dom::element_type::OBJECT:
        return MethodArgs::Kind::Object;
    default:
        return MethodArgs::Kind::Null;
    }
}

} // namespace

// For an array argument, texts and kinds run in parallel: ["a", 5, null] gives the kinds Text,
// Number, Null and the texts "a", numberText(5) and an empty one. read builds the same shape, so a
// change here belongs there too.
MethodArgs MethodArgs::of(const QJsonArray &params)
{
    MethodArgs out;
    out.m_args.reserve(size_t(params.size()));
    for (const QJsonValue v : params) {
        Arg a;
        a.kind = kindOf(v);
        if (a.kind == Kind::Text)
            a.text = v.toString();
        else if (a.kind == Kind::Number)
            a.number = v.toDouble();
        else if (a.kind == Kind::Array) {
            const QJsonArray items = v.toArray();
            a.texts.reserve(items.size());
            a.kinds.reserve(size_t(items.size()));
            for (const QJsonValue item : items) {
                a.kinds.push_back(kindOf(item));
                a.texts << (item.isString() ? item.toString() : item.isDouble() ? MethodArgs::numberText(item.toDouble()) : QString());
                if (item.isArray() && !out.m_deepStaffName)
                    out.m_deepStaffName = deepStaffName(item);
            }
        }
        out.m_args.push_back(std::move(a));
    }
    return out;
}

MethodArgs MethodArgs::readAsDocument(std::string_view body, Refusal &refusal)
{
    refusal = Refusal::None;
    if (body.empty())
        return {};
    QJsonParseError parseError;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(body.data(), qsizetype(body.size())), &parseError);
    // Well-formed JSON whose top level is an array is refused like malformed text.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        refusal = Refusal::NotAnObject;
        return {};
    }
    const QJsonValue p = doc.object().value(QStringLiteral("_parameters"));
    // A missing key is undefined and means no arguments, while an explicit null is present and is
    // refused.
    if (!p.isUndefined() && !p.isArray()) {
        refusal = Refusal::ParametersNotAnArray;
        return {};
    }
    return of(p.toArray());
}

MethodArgs MethodArgs::read(std::string_view body, Refusal &refusal)
{
    refusal = Refusal::None;
    if (body.empty())
        return {};
    // Its room grows to the largest body it took, fastestBodyBytes() at most.
    thread_local dom::parser parser(fastestBodyBytes());
    // Elements point into this thread's parser and die with its next parse, so whatever is
    // returned must be copied out of them.
    dom::element doc;
    // The last argument lets simdjson copy the body into a padded buffer, since a string_view
    // promises no readable bytes past its end. A body above the parser's capacity fails here too,
    // not just malformed text.
    if (parser.parse(body.data(), body.size(), true).get(doc) != simdjson::SUCCESS)
        return readAsDocument(body, refusal);
    if (doc.type() != dom::element_type::OBJECT) {
        refusal = Refusal::NotAnObject;
        return {};
    }
    // A key given twice counts once, its last value, as in a JSON document.
    std::optional<dom::element> params;
    for (dom::key_value_pair field : dom::object(doc))
        if (field.key == "_parameters")
            params = field.value;
    if (!params)
        return {};
    if (params->type() != dom::element_type::ARRAY) {
        refusal = Refusal::ParametersNotAnArray;
        return {};
    }
    const dom::array items(*params);
    // Lives for this call only: its slots hold views into the parser's strings, which the next
    // parse overwrites.
    RecentTexts recent;
    MethodArgs out;
    out.m_args.reserve(items.size());
    for (dom::element v : items) {
        Arg a;
        a.kind = scalarOf(v, a.text, a.number, recent);
        if (a.kind == Kind::Array) {
            const dom::array elements(v);
            a.texts.reserve(qsizetype(elements.size()));
            a.kinds.reserve(elements.size());
            for (dom::element e : elements) {
                // Fresh for each element, because scalarOf leaves both untouched for a bool, a
                // null or an array, whose entry in texts must be empty.
                QString text;
                double number = 0;
                const Kind k = scalarOf(e, text, number, recent);
                a.kinds.push_back(k);
                a.texts << (k == Kind::Number ? MethodArgs::numberText(number) : text);
                // The nested array leaves only an empty text behind, so this is the last chance to
                // look inside it; once a name is found, further ones are not searched.
                if (k == Kind::Array && !out.m_deepStaffName)
                    out.m_deepStaffName = deepStaffName(e);
            }
        }
        out.m_args.push_back(std::move(a));
    }
    return out;
}

// Numbers within an array also have a text, so kinds decides which entries are searched.
bool MethodArgs::namesStaffTable() const
{
    if (m_deepStaffName)
        return true;
    for (const Arg &a : m_args) {
        if (a.kind == Kind::Text && namesStaff(a.text))
            return true;
        if (a.kind == Kind::Array)
            for (size_t i = 0; i < a.kinds.size(); ++i)
                if (a.kinds[i] == Kind::Text && namesStaff(a.texts[qsizetype(i)]))
                    return true;
    }
    return false;
}
