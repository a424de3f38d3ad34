/*
 * Takes a request body piece by piece and gathers it in memory, inflating it first when start()
 * has chosen a compressed coding. Plain and inflated bytes both pass through keep(), so the size
 * limit and the shared allowance count what is really stored. The order is start(), then put() for
 * each piece, then finish(). The first failure is recorded in the outcome and stops later pieces.
 */
#include "BodyDecoder.h"

#include "HttpRequest.h"
#include "ServerLimits.h"

#include <zlib.h>

namespace httpconn {

// A compressed body, inflated as it arrives.
class BodyDecoder::Inflater
{
public:
    Inflater() { m_ok = inflateInit2(&m_z, 15 + 32) == Z_OK; }   // gzip or zlib framing
    ~Inflater() { inflateEnd(&m_z); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Hands what data inflates to to out, piece by piece; false on a broken
    // stream or when out returns false.
    template <class Out>
    bool put(const char *data, size_t length, Out out, bool &broken)
    {
        // Bytes arriving in a call after the stream has ended count as broken, while an empty
        // piece is still accepted then.
        if (!m_ok || (m_ended && length > 0)) {
            broken = true;
            return false;
        }
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_z.avail_in = uInt(length);
        char piece[16 * 1024];
        while (m_z.avail_in > 0 && !m_ended) {
            m_z.next_out = reinterpret_cast<Bytef *>(piece);
            m_z.avail_out = sizeof piece;
            const int r = inflate(&m_z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible, so it is not treated as
            // damage.
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
                broken = true;
                return false;
            }
            m_ended = r == Z_STREAM_END;
            // avail_out is the unused room: with 6384 of 16384 bytes left, 10000 are handed on.
            if (!out(piece, sizeof piece - m_z.avail_out))
                return false;
            if (r == Z_BUF_ERROR)
                break;
        }
        return true;
    }
    bool ended() const { return m_ended; }

private:
    z_stream m_z{};
    bool m_ok = false;
    bool m_ended = false;
};

BodyDecoder::BodyDecoder(LedgerShare &share) : m_share(share) {}
BodyDecoder::~BodyDecoder() = default;

bool BodyDecoder::start(std::string_view contentEncoding)
{
    const std::string_view coding = trimmed(contentEncoding);
    if (iequals(coding, "gzip") || iequals(coding, "x-gzip") || iequals(coding, "deflate"))
        m_inflater = std::make_unique<Inflater>();
    else if (!coding.empty() && !iequals(coding, "identity"))
        return false;
    return true;
}

bool BodyDecoder::keep(const char *data, size_t length)
{
    // Checked before the allowance is drawn on, so a piece over the limit takes nothing from it.
    if (qint64(m_body.size() + length) > ServerLimits::current().requestBytes) {
        m_outcome = Outcome::TooLarge;
        return false;
    }
    if (!m_share.take(ServerLimits::current().bodyCost(qint64(m_body.size()), qint64(length)))) {
        m_outcome = Outcome::Crowded;
        return false;
    }
    m_body.append(data, length);
    return true;
}

bool BodyDecoder::put(const char *data, size_t length)
{
    if (m_outcome != Outcome::Fine)
        return false;
    if (!m_inflater)
        return keep(data, length);
    bool broken = false;
    const bool kept = m_inflater->put(
        data, length, [this](const char *d, size_t n) { return keep(d, n); }, broken);
    // When keep() refused the bytes, broken stays false and the TooLarge or Crowded it set
    // survives.
    if (broken)
        m_outcome = Outcome::Broken;
    return kept;
}

bool BodyDecoder::finish()
{
    // A compressed body that brought no bytes also ends here as Unended.
    if (m_outcome == Outcome::Fine && m_inflater && !m_inflater->ended())
        m_outcome = Outcome::Unended;
    m_inflater.reset();
    if (m_outcome == Outcome::Fine)
        m_share.whole();
    return m_outcome == Outcome::Fine;
}

}   // namespace httpconn
