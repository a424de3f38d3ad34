/*
 * Boils a request's head down to a Request and passes its body on, while separate static checks
 * judge the head's text and fields. The parser's callbacks copy method, target, version and header
 * fields into the Request the parser was built with, then send plain and chunked body pieces alike
 * through deliver to the sink. unsoundRequestLine needs only the raw line, but unsoundHead and
 * unsoundHost also read the Request, so they give a meaningful answer only once the fields have
 * been parsed. Those checks return "" for a sound input and otherwise a short reason.
 */
#include "RequestParser.h"

namespace httpconn {

namespace {

// Gives -1 for a character that is no hex digit, so callers test for a negative value before
// combining two digits.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The view over the literal leaves out its terminating NUL, so a NUL byte in a method is refused
// too.
bool isTokenChar(char c)
{
    return isAlnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// uri-host [ ":" port ] (RFC 3986): a reg-name, an IPv4 address or an IP literal.
bool soundAuthority(std::string_view a)
{
    std::string_view host = a;
    if (!a.empty() && a.front() == '[') {
        const size_t close = a.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        // Only the character set is checked here, not the address's structure: "[::1]:8080" has
        // "::1" checked, and ":8080" is left for the port check.
        for (const char c : a.substr(1, close - 1))
            if (!isAlnum(c) && c != ':' && c != '.')
                return false;
        host = {};
        a.remove_prefix(close + 1);
        if (!a.empty() && a.front() != ':')
            return false;
    } else {
        // Cuts at the first colon, so in "a:80:90" the port part is ":80:90" and its second colon
        // fails the digit check.
        const size_t colon = a.find(':');
        host = a.substr(0, colon);
        a = colon == std::string_view::npos ? std::string_view() : a.substr(colon);
    }
    for (size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (c == '%') {
            if (i + 2 >= host.size() || hexDigit(host[i + 1]) < 0 || hexDigit(host[i + 2]) < 0)
                return false;
            i += 2;
            continue;
        }
        if (!isAlnum(c) && std::string_view("-._~!$&'()*+,;=").find(c) == std::string_view::npos)
            return false;
    }
    // A colon with no digits after it passes, as does an empty host.
    if (!a.empty()) {   // ":" port
        for (const char c : a.substr(1))
            if (c < '0' || c > '9')
                return false;
    }
    return true;
}

}   // namespace

const char *RequestParser::unsoundRequestLine(std::string_view line)
{
    const size_t first = line.find(' ');
    if (first == std::string_view::npos || first == 0)
        return "request line";
    for (const char c : line.substr(0, first))
        if (!isTokenChar(c))
            return "request method";
    const size_t second = line.find(' ', first + 1);
    if (second == std::string_view::npos)
        return "request line without a version";
    if (second == first + 1)
        return "request line";
    const std::string_view version = line.substr(second + 1);
    // The length is tested first, which keeps the fixed indexes in range. A target containing a
    // space fails here as well: "GET /a b HTTP/1.1" leaves "b HTTP/1.1", ten characters.
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[5] < '0' || version[5] > '9' ||
        version[6] != '.' || version[7] < '0' || version[7] > '9')
        return "request line version";
    return "";
}

const char *RequestParser::unsoundHead(std::string_view head, const Request &request)
{
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] != '\n')
            continue;
        if (i == 0 || head[i - 1] != '\r')
            return "bare LF";
        // A line folded onto the one before (obs-fold).
        if (i + 1 < head.size() && (head[i + 1] == ' ' || head[i + 1] == '\t'))
            return "folded line";
    }
    int codings = 0;
    for (const Field &f : request.fields) {
        if (!iequals(f.name, "Transfer-Encoding"))
            continue;
        // Only chunked is spoken here, and only once: any other coding, or
        // a list of them, cannot be framed the same by every reader.
        if (++codings > 1 || !iequals(trimmed(f.value), "chunked"))
            return "transfer coding";
    }
    return "";
}

const char *RequestParser::unsoundHost(const Request &request)
{
    const int hosts = request.count("Host");
    if (hosts > 1)
        return "Host more than once";
    // The version is major times ten plus minor, so 11 is HTTP/1.1; an older request may omit
    // Host, but one it does send is still checked.
    if (hosts == 0)
        return request.version >= 11 ? "no Host" : "";
    return soundAuthority(trimmed(request.value("Host"))) ? "" : "Host";
}

bool RequestParser::pathOf(std::string_view target, std::string &path)
{
    if (target.empty())
        return false;
    if (target.front() != '/') {
        // absolute-form: the authority is the Host, the path what follows it.
        const size_t scheme = target.find("://");
        if (scheme == std::string_view::npos)
            return false;
        const std::string_view name = target.substr(0, scheme);
        if (!iequals(name, "http") && !iequals(name, "https"))
            return false;
        target.remove_prefix(scheme + 3);
        const size_t slash = target.find_first_of("/?");
        if (slash == 0)
            return false;
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
        if (target.front() == '?')
            return false;
    }
    // The query is cut before decoding, so an encoded "%3F" stays in the path as a literal '?'.
    target = target.substr(0, target.find('?'));
    path.clear();
    path.reserve(target.size());
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] != '%') {
            path += target[i];
            continue;
        }
        if (i + 2 >= target.size())
            return false;
        const int high = hexDigit(target[i + 1]), low = hexDigit(target[i + 2]);
        if (high < 0 || low < 0)
            return false;
        path += char(high * 16 + low);
        i += 2;
    }
    return true;
}

void RequestParser::on_request_impl(boost::beast::http::verb, boost::beast::string_view method,
                                    boost::beast::string_view target, int version, boost::beast::error_code &)
{
    // Copied, because the views point into the parser's input and need not outlive this callback.
    m_request.method.assign(method.data(), method.size());
    m_request.target.assign(target.data(), target.size());
    m_request.version = version;
}

void RequestParser::on_field_impl(boost::beast::http::field, boost::beast::string_view name,
                                  boost::beast::string_view value, boost::beast::error_code &)
{
    // Trailer fields are read and dropped: nothing here reads them.
    if (!is_header_done())
        m_request.fields.push_back({std::string(name.data(), name.size()), std::string(value.data(), value.size())});
}

std::size_t RequestParser::on_body_impl(boost::beast::string_view body, boost::beast::error_code &ec)
{
    return deliver(body, ec);
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                              boost::beast::error_code &ec)
{
    return deliver(body, ec);
}

std::size_t RequestParser::deliver(boost::beast::string_view body, boost::beast::error_code &ec)
{
    // Without a sink the body is consumed and dropped. When the sink refuses a piece, stopped lets
    // the caller tell that from a parse error, and the error code ends parsing.
    if (sink && !sink(body.data(), body.size())) {
        stopped = true;
        ec = boost::system::errc::make_error_code(boost::system::errc::operation_canceled);
        return 0;
    }
    return body.size();
}

}   // namespace httpconn
