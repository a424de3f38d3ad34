#pragma once

#include "HttpRequest.h"

#include <boost/beast/http/basic_parser.hpp>

#include <functional>
#include <string_view>

namespace httpconn {

// Boost.Beast's request parser, strict (RFC 9112), keeping what the server
// needs of the head and handing the body's pieces, without their chunk
// framing, to the sink. Beside it, the checks of a head that the parser does
// not make itself: whatever a proxy in front could read another way (two
// lengths, a length beside chunked, a coding that is not chunked, a bare LF,
// a folded line) is refused, so nothing of it ever runs.
class RequestParser final : public boost::beast::http::basic_parser<true>
{
public:
    explicit RequestParser(Request &request) : m_request(request) {}

    // Takes each piece of the body; false stops the parser (stopped is set).
    std::function<bool(const char *, size_t)> sink;
    bool stopped = false;
    // Whether a chunk has begun: every size line after the first comes
    // behind the CRLF that ends the chunk before it.
    bool inChunks() const { return m_chunks > 0; }

    // "" when the request line (without its CRLF) is method SP target SP
    // HTTP/d.d, else why not.
    static const char *unsoundRequestLine(std::string_view line);
    // "" when the head (request line and headers, with the CRLF that ends
    // them) is framed one way only, else why not.
    static const char *unsoundHead(std::string_view head, const Request &request);
    // "" when Host is there once and well formed (or, in HTTP/1.0, absent).
    static const char *unsoundHost(const Request &request);
    // The path of an origin-form or absolute-form target, percent-decoded;
    // false for any other form.
    static bool pathOf(std::string_view target, std::string &path);

private:
    void on_request_impl(boost::beast::http::verb, boost::beast::string_view method, boost::beast::string_view target,
                         int version, boost::beast::error_code &) override;
    void on_response_impl(int, boost::beast::string_view, int, boost::beast::error_code &) override {}
    void on_field_impl(boost::beast::http::field, boost::beast::string_view name, boost::beast::string_view value,
                       boost::beast::error_code &) override;
    void on_header_impl(boost::beast::error_code &) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t> &, boost::beast::error_code &) override {}
    std::size_t on_body_impl(boost::beast::string_view body, boost::beast::error_code &ec) override;
    void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, boost::beast::error_code &) override
    {
        ++m_chunks;
    }
    std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                   boost::beast::error_code &ec) override;
    void on_finish_impl(boost::beast::error_code &) override {}
    std::size_t deliver(boost::beast::string_view body, boost::beast::error_code &ec);

    Request &m_request;
    int m_chunks = 0;
};

}   // namespace httpconn
