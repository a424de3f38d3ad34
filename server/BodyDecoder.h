#pragma once

#include "Ledger.h"

#include <memory>
#include <string>
#include <string_view>

namespace httpconn {

// A request's body as it arrives, its chunk framing already undone by the
// parser: inflated when it is gzip or deflate, kept up to the request limit,
// and every byte kept (inflated, when compressed) taken of the bodies'
// allowances as it comes, not as announced.
class BodyDecoder
{
public:
    enum class Outcome { Fine, TooLarge, Crowded, Broken, Unended };

    explicit BodyDecoder(LedgerShare &share);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder &) = delete;
    BodyDecoder &operator=(const BodyDecoder &) = delete;

    // False when the content coding is not one spoken here.
    bool start(std::string_view contentEncoding);
    // False when the body cannot be kept: see outcome().
    bool put(const char *data, size_t length);
    // After the last piece; false when a compressed body ended before its stream.
    bool finish();
    Outcome outcome() const { return m_outcome; }
    std::string &body() { return m_body; }

private:
    class Inflater;
    bool keep(const char *data, size_t length);

    LedgerShare &m_share;
    std::unique_ptr<Inflater> m_inflater;
    std::string m_body;
    Outcome m_outcome = Outcome::Fine;
};

}   // namespace httpconn
