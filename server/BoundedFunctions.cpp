#include "BoundedFunctions.h"

#include "SqlGuard.h"

#include <cstring>
#include <map>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <utility>

namespace boundedfunctions {
namespace {

// A plain connection of this thread that runs the built-in functions once a
// call has passed its check, so the answer is the built-in's to the byte.
class BuiltIns
{
public:
    ~BuiltIns()
    {
        for (auto &entry : m_statements)
            sqlite3_finalize(entry.second);
        if (m_db)
            sqlite3_close(m_db);
    }

    void call(sqlite3_context *ctx, const char *name, int argc, sqlite3_value **argv)
    {
        if (SqlGuard::requestBudgetSpent()) {
            sqlite3_result_error(ctx, SqlGuard::stoppedText().toUtf8().constData(), -1);
            return;
        }
        sqlite3_stmt *st = statement(name, argc);
        if (!st) {
            sqlite3_result_error(ctx, m_db ? sqlite3_errmsg(m_db) : "out of memory", -1);
            return;
        }
        // The caller's length limit holds for what the built-in makes.
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1));
        for (int i = 0; i < argc; ++i)
            sqlite3_bind_value(st, i + 1, argv[i]);
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            sqlite3_result_value(ctx, sqlite3_column_value(st, 0));
        const int error = rc == SQLITE_ROW ? SQLITE_OK : sqlite3_reset(st);
        if (error == SQLITE_TOOBIG)
            sqlite3_result_error_toobig(ctx);
        else if (error != SQLITE_OK)
            sqlite3_result_error(ctx, sqlite3_errmsg(m_db), -1);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }

private:
    sqlite3_stmt *statement(const char *name, int argc)
    {
        if (!m_db && sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return nullptr;
        const auto key = std::make_pair(std::string(name), argc);
        if (const auto it = m_statements.find(key); it != m_statements.end())
            return it->second;
        std::string sql = "select " + key.first + "(";
        for (int i = 0; i < argc; ++i)
            sql += i ? ",?" : "?";
        sql += ")";
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            return nullptr;
        m_statements.emplace(key, st);
        return st;
    }

    sqlite3 *m_db = nullptr;
    std::map<std::pair<std::string, int>, sqlite3_stmt *> m_statements;
};

BuiltIns &builtIns()
{
    thread_local BuiltIns own;
    return own;
}

long long magnitude(long long v) { return v < 0 ? -v : v; }

// What the widths and precisions of a printf format ask for, the '*' ones
// read from the arguments as printf reads them; -1 when the format cannot
// be read (printf then stops there too, asking for nothing more).
long long requestedWidth(int argc, sqlite3_value **argv)
{
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return 0;
    const auto *f = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (!f)
        return 0;
    int next = 1;
    auto intArg = [&]() -> long long { return next < argc ? sqlite3_value_int64(argv[next++]) : 0; };
    long long total = 0;
    for (; *f; ++f) {
        if (*f != '%')
            continue;
        ++f;
        if (*f == '\0')
            break;
        if (*f == '%')
            continue;
        while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '!' || *f == '0' || *f == ',')
            ++f;
        long long width = 0;
        if (*f == '*') {
            width = magnitude(intArg());
            ++f;
        } else {
            while (*f >= '0' && *f <= '9') {
                width = width * 10 + (*f - '0');
                if (width > maxFormatWidth())
                    width = maxFormatWidth() + 1;
                ++f;
            }
        }
        long long precision = 0;
        if (*f == '.') {
            ++f;
            if (*f == '*') {
                precision = magnitude(intArg());
                ++f;
            } else {
                while (*f >= '0' && *f <= '9') {
                    precision = precision * 10 + (*f - '0');
                    if (precision > maxFormatWidth())
                        precision = maxFormatWidth() + 1;
                    ++f;
                }
            }
        }
        while (*f == 'l')
            ++f;
        total += width + precision;
        if (total > maxFormatWidth())
            return total;
        switch (*f) {
        case '\0':
            return total;
        case 'n':
            break;   // consumes nothing
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'p':
        case 'f': case 'e': case 'E': case 'g': case 'G':
        case 's': case 'z': case 'q': case 'Q': case 'w': case 'c': case 'r':
            ++next;
            break;
        default:
            return total;   // printf stops at a conversion it does not know
        }
    }
    return total;
}

void boundedFormat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (requestedWidth(argc, argv) > maxFormatWidth()) {
        sqlite3_result_error(ctx, "printf 的宽度或精度过大", -1);
        return;
    }
    builtIns().call(ctx, static_cast<const char *>(sqlite3_user_data(ctx)), argc, argv);
}

long long bytesOf(sqlite3_value *v)
{
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_TEXT || type == SQLITE_BLOB)
        return sqlite3_value_bytes(v);
    return 32;   // a number's text
}

// The length of the UTF-8 character starting at p (within n bytes) when it
// is well formed and not U+FFFD, else 0.
int wellFormedChar(const unsigned char *p, size_t n)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    const int length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
    if (length == 0 || size_t(length) > n)
        return 0;
    char32_t code = c & (0x3f >> (length - 1));
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3f);
    }
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code == 0xfffd)
        return 0;
    return length;
}

char foldAscii(unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

// Whether the pattern is "%text%" with no wildcard inside, the form every
// search of the customer and bill lists sends; text, when so.
bool isContainsPattern(const unsigned char *pattern, size_t n, std::string &text)
{
    if (n < 2 || pattern[0] != '%' || pattern[n - 1] != '%')
        return false;
    text.clear();
    for (size_t i = 1; i + 1 < n;) {
        const int length = wellFormedChar(pattern + i, n - 1 - i);
        if (length == 0 || pattern[i] == '%' || pattern[i] == '_')
            return false;
        for (int k = 0; k < length; ++k)
            text += foldAscii(pattern[i + k]);
        i += size_t(length);
    }
    return true;
}

enum class Contains { No, Yes, Unsure };

// LIKE '%text%' as SQLite decides it: ASCII letters match either case, every
// other character only itself. SQLite compares characters, this compares
// bytes; for a well-formed text the two differ only where the value's bytes
// are not UTF-8 themselves, and such a match is left to the built-in.
Contains contains(const unsigned char *value, size_t n, const std::string &text)
{
    if (text.empty())
        return Contains::Yes;
    if (n < text.size())
        return Contains::No;
    const char first = text[0];
    const bool firstIsLetter = (first >= 'a' && first <= 'z');
    const size_t last = n - text.size();
    for (size_t i = 0; i <= last; ++i) {
        if (!firstIsLetter) {
            const void *at = std::memchr(value + i, first, last - i + 1);
            if (!at)
                return Contains::No;
            i = size_t(static_cast<const unsigned char *>(at) - value);
        } else if (foldAscii(value[i]) != first) {
            continue;
        }
        size_t k = 1;
        while (k < text.size() && foldAscii(value[i + k]) == text[k])
            ++k;
        if (k < text.size())
            continue;
        // A continuation byte right after it would belong to the last
        // character matched, had SQLite read it.
        if (i + k < n && (value[i + k] & 0xc0) == 0x80)
            return Contains::Unsure;
        return Contains::Yes;
    }
    return Contains::No;
}

// A pattern's form, worked out once per statement (SQLite keeps it with the
// pattern while the pattern stays the same).
struct PatternForm {
    bool contains = false;
    std::string text;   // with contains: the text between the two '%', ASCII letters folded
};

void dropPatternForm(void *p) { delete static_cast<PatternForm *>(p); }

// What the own answers below take on: a pattern and a value, both texts...
bool bothTexts(int argc, sqlite3_value **argv)
{
    return argc == 2 && sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_type(argv[1]) == SQLITE_TEXT;
}

// ...and a pattern within the length the built-ins refuse beyond (they
// answer a longer one with their error).
bool withinPatternLimit(sqlite3_context *ctx, sqlite3_value *pattern)
{
    return sqlite3_value_bytes(pattern) <=
           sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
}

// The searches' LIKE '%text%' runs on every row of a list: answered here
// when it is that form and both sides are texts, without the round through
// the built-ins' own statement; anything else goes to the built-in.
bool answerContains(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (!bothTexts(argc, argv))
        return false;
    const auto *form = static_cast<const PatternForm *>(sqlite3_get_auxdata(ctx, 0));
    thread_local PatternForm made;
    if (!form) {
        const auto *pattern = sqlite3_value_text(argv[0]);
        made.contains = pattern && withinPatternLimit(ctx, argv[0]) &&
                        isContainsPattern(pattern, size_t(sqlite3_value_bytes(argv[0])), made.text);
        form = &made;
        // Kept for the statement's next rows when the pattern is a constant;
        // SQLite may as well drop the copy at once.
        sqlite3_set_auxdata(ctx, 0, new PatternForm(made), &dropPatternForm);
    }
    if (!form->contains)
        return false;
    const auto *value = sqlite3_value_text(argv[1]);
    if (!value)
        return false;
    const Contains found = contains(value, size_t(sqlite3_value_bytes(argv[1])), form->text);
    if (found == Contains::Unsure)
        return false;
    sqlite3_result_int(ctx, found == Contains::Yes ? 1 : 0);
    return true;
}

// GLOB on two texts, as the numbering counters' triggers ask it of every
// new code: SQLite's own matcher answers it (sqlite3_strglob is the GLOB
// operator's), without the round through the built-ins' own statement. A
// pattern over the length limit goes to the built-in, which refuses it.
bool answerGlob(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (!bothTexts(argc, argv))
        return false;
    const auto *pattern = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const auto *value = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    if (!pattern || !value || !withinPatternLimit(ctx, argv[0]))
        return false;
    sqlite3_result_int(ctx, sqlite3_strglob(pattern, value) == 0 ? 1 : 0);
    return true;
}

void boundedPair(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const char *name = static_cast<const char *>(sqlite3_user_data(ctx));
    if (argc >= 2 && bytesOf(argv[0]) * bytesOf(argv[1]) > maxPairWork()) {
        const std::string message = std::string(name) + " 的参数过长";
        sqlite3_result_error(ctx, message.c_str(), -1);
        return;
    }
    if (name == std::string_view("like") && answerContains(ctx, argc, argv))
        return;
    if (name == std::string_view("glob") && answerGlob(ctx, argc, argv))
        return;
    builtIns().call(ctx, name, argc, argv);
}

} // namespace

void install(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    static const char *const formats[] = {"printf", "format"};
    for (const char *name : formats)
        sqlite3_create_function_v2(db, name, -1, flags, const_cast<char *>(name), &boundedFormat, nullptr, nullptr, nullptr);
    static const std::pair<const char *, int> pairs[] = {{"instr", 2}, {"replace", 3}, {"trim", 2}, {"ltrim", 2},
                                                        {"rtrim", 2}, {"like", 2},    {"like", 3}, {"glob", 2}};
    for (const auto &[name, argc] : pairs)
        sqlite3_create_function_v2(db, name, argc, flags, const_cast<char *>(name), &boundedPair, nullptr, nullptr, nullptr);
}

} // namespace boundedfunctions
