#include "BoundedFunctions.h"

#include "SqlGuard.h"

#include <map>
#include <sqlite3.h>
#include <string>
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

void boundedPair(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const char *name = static_cast<const char *>(sqlite3_user_data(ctx));
    if (argc >= 2 && bytesOf(argv[0]) * bytesOf(argv[1]) > maxPairWork()) {
        const std::string message = std::string(name) + " 的参数过长";
        sqlite3_result_error(ctx, message.c_str(), -1);
        return;
    }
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
