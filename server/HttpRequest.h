#pragma once

#include <string>
#include <string_view>
#include <vector>

// A request as the connections hand it to the server's handler: its head,
// read and checked whole; the body is handed beside it once it is all there.
namespace httpconn {

struct Field {
    std::string name;
    std::string value;
};

struct Request {
    std::string method;
    std::string target;   // as sent
    std::string path;     // origin-form and percent-decoded, without the query
    int version = 11;     // 10 or 11
    std::vector<Field> fields;
    std::string peer;   // the client's address
    bool hasBody = false;
    bool chunked = false;

    // The value of the first field of that name (names compare without case),
    // "" when there is none.
    std::string value(std::string_view name) const;
    bool has(std::string_view name) const;
    int count(std::string_view name) const;
};

// Header names, tokens and schemes compare without case (ASCII only).
bool iequals(std::string_view a, std::string_view b);
std::string_view trimmed(std::string_view s);
// Whether the comma-separated list holds token, compared without case.
bool hasToken(std::string_view list, std::string_view token);

}   // namespace httpconn
