#include "BoundedFunctions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

using Connection = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Connection open(bool bounded)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    if (bounded)
        boundedfunctions::install(db);
    return Connection(db, &sqlite3_close);
}

enum class ValueAs { Text, Blob, Number };

// What the comparison sql makes of value and pattern on the connection:
// "1", "0", "NULL" or the error.
std::string answer(sqlite3 *db, const char *sql, const std::string &value, ValueAs as, const std::string &pattern)
{
    sqlite3_stmt *st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK);
    if (as == ValueAs::Blob)
        sqlite3_bind_blob(st, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
    else if (as == ValueAs::Number)
        sqlite3_bind_int64(st, 1, std::stoll(value));
    else
        sqlite3_bind_text(st, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW)
        out = sqlite3_column_type(st, 0) == SQLITE_NULL ? "NULL" : std::to_string(sqlite3_column_int(st, 0));
    else
        out = std::string("error: ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return out;
}

// What `value LIKE pattern` gives, the value bound as a text or a blob.
std::string like(sqlite3 *db, const std::string &value, const std::string &pattern, bool valueAsBlob = false)
{
    return valueAsBlob ? answer(db, "select cast(? as text) like ?", value, ValueAs::Blob, pattern)
                       : answer(db, "select ? like ?", value, ValueAs::Text, pattern);
}

struct LikeCase {
    const char *value;
    const char *pattern;
};

// The searches answer LIKE '%text%' themselves; every answer must be the
// built-in's, on well-formed and broken texts alike.
TEST(BoundedLike, AnswersAsTheBuiltInDoes)
{
    const LikeCase cases[] = {
        {"王伟12", "%王伟1%"},        {"王伟2", "%王伟1%"},          {"人民路12号", "%人民路12%"},
        {"B0012", "%b0012%"},         {"b0012", "%B0012%"},          {"KH0001", "%kh%"},
        {"ÄBC", "%äbc%"},             {"äbc", "%äbc%"},              {"abc", "%%"},
        {"", "%%"},                   {"", "%a%"},                   {"abc", "%abc%"},
        {"ab", "%abc%"},              {"xxabcxx", "%abc%"},          {"a_c", "%_%"},
        {"abc", "%a_c%"},             {"a%c", "%a%c%"},              {"abc", "abc"},
        {"abc", "%abc"},              {"13900011234", "%1390001%"},  {"联系人12", "%联系人12%"},
        {"\xe7\x8e\x8b\x80", "%王%"}, {"\xe7\x8e\x8b", "%\xe7\x8e%"}, {"\xc0\x80x", "%x%"},
        {"\xef\xbf\xbd", "%\xef\xbf\xbd%"}, {"\xed\xa0\x80", "%\xef\xbf\xbd%"}, {"aaab", "%aab%"},
    };
    const Connection plain = open(false);
    const Connection bounded = open(true);
    for (const LikeCase &c : cases) {
        for (bool blob : {false, true}) {
            SCOPED_TRACE(std::string(c.value) + " LIKE " + c.pattern + (blob ? " (as blob)" : ""));
            EXPECT_EQ(like(bounded.get(), c.value, c.pattern, blob), like(plain.get(), c.value, c.pattern, blob));
        }
    }
    // Patterns that change from row to row are worked out for each row.
    auto rowByRow = [&](sqlite3 *db) {
        sqlite3_exec(db, "create table t(v text, p text)", nullptr, nullptr, nullptr);
        for (const LikeCase &c : cases) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, "insert into t values (?, ?)", -1, &st, nullptr);
            sqlite3_bind_text(st, 1, c.value, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, c.pattern, -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_finalize(st);
        }
        std::string out;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "select v like p from t order by rowid", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out += std::to_string(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        return out;
    };
    EXPECT_EQ(rowByRow(bounded.get()), rowByRow(plain.get()));
}

// What `value GLOB pattern` gives, the value bound as a text, or as an
// integer where it reads as one.
std::string glob(sqlite3 *db, const std::string &value, const std::string &pattern, bool valueAsNumber = false)
{
    return answer(db, "select ? glob ?", value, valueAsNumber ? ValueAs::Number : ValueAs::Text, pattern);
}

// Every new code passes the counters' GLOB, answered without the built-ins'
// statement: every answer must be the built-in's.
TEST(BoundedGlob, AnswersAsTheBuiltInDoes)
{
    const LikeCase cases[] = {
        {"0001", "*[^0-9]*"},   {"00a1", "*[^0-9]*"},   {"", "*[^0-9]*"},      {"12", "*[^0-9]*"},
        {"SF2026", "SF*"},      {"sf2026", "SF*"},      {"abc", "a?c"},        {"ac", "a?c"},
        {"a]c", "a[]]c"},       {"a-c", "a[a-]c"},      {"abc", "a[!b]c"},     {"abc", "a[^b]c"},
        {"abc", "[a-c][a-c]*"}, {"王伟12", "王?12"},    {"王伟12", "*伟*"},    {"x*y", "x[*]y"},
        {"x?y", "x[?]y"},       {"abc", "abc"},         {"abc", "ab"},         {"abc", "*"},
        {"\xe7\x8e\x8b\x80", "*"}, {"\xe7\x8e", "?"}, {"\xc0\x80x", "??x"},     {"abc", "[abc"},
    };
    const Connection plain = open(false);
    const Connection bounded = open(true);
    for (const LikeCase &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " GLOB " + c.pattern);
        EXPECT_EQ(glob(bounded.get(), c.value, c.pattern), glob(plain.get(), c.value, c.pattern));
    }
    // A number is read as its text, by the built-in.
    EXPECT_EQ(glob(bounded.get(), "120", "1*0", true), "1");
    EXPECT_EQ(glob(bounded.get(), "120", "*[^0-9]*", true), "0");
}

} // namespace
