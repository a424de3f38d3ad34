/*
 * Finds request headers by name and picks tokens out of their lists, all through one ASCII
 * comparison that ignores case.
 */
#include "HttpRequest.h"

namespace httpconn {

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Folding by hand keeps the locale out of it; bytes outside A to Z must match exactly.
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool hasToken(std::string_view list, std::string_view token)
{
    while (!list.empty()) {
        const size_t comma = list.find(',');
        // Without a comma, npos makes substr take the whole rest. For "gzip, Chunked" the rounds
        // compare "gzip", then "Chunked" without its leading space.
        if (iequals(trimmed(list.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

std::string Request::value(std::string_view name) const
{
    // A field present but empty gives "" as well; has() tells it from a missing one.
    for (const Field &f : fields)
        if (iequals(f.name, name))
            return f.value;
    return {};
}

bool Request::has(std::string_view name) const
{
    return count(name) > 0;
}

int Request::count(std::string_view name) const
{
    int n = 0;
    for (const Field &f : fields)
        n += iequals(f.name, name) ? 1 : 0;
    return n;
}

}   // namespace httpconn
