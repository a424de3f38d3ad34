/*
 * Asks a time server for the time over UDP and can set the computer's clock from the answer.
 * QueryNtpTime sends one 48-byte request stamped with the local time, then reads datagrams until
 * one echoes that stamp or the deadline passes. The helpers convert between the system clock and
 * NTP's 64-bit format, with seconds since 1900 in the upper half and a binary fraction in the
 * lower. SyncClockFromNtp hands a successful result to the ClockSetter it is given.
 */
#include "Sntp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

namespace sys {

namespace {

// The SNTP header without the optional authenticator; anything shorter cannot be a reply.
constexpr std::size_t kPacketSize = 48;
// Seconds from 1900 (NTP's era 0) to 1970.
constexpr std::uint64_t kNtpToUnix = 2208988800ULL;
// Any time before this is taken for a broken or hostile reply.
constexpr std::int64_t kEarliestUnix = 1577836800;   // 2020-01-01

// Closes the descriptor on whichever return QueryNtpTime takes. Don't copy one, or the same
// descriptor would be closed twice.
struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Writes big-endian, as the protocol wants: the lowest byte goes to at[7], then the value shifts
// down towards at[0].
void putTimestamp(unsigned char *at, std::uint64_t ntp)
{
    for (int i = 7; i >= 0; --i) {
        at[i] = static_cast<unsigned char>(ntp & 0xff);
        ntp >>= 8;
    }
}

std::uint64_t getTimestamp(const unsigned char *at)
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | at[i];
    return v;
}

std::uint64_t toNtp(WallClock::time_point t)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    const std::uint64_t seconds = std::uint64_t(ns / 1000000000) + kNtpToUnix;
    // Scales nanoseconds to units of 1/2^32 second: 500000000 ns becomes 2^31. The remainder is
    // below 10^9, so the shifted value stays under 2^62 and cannot overflow.
    const std::uint64_t fraction = (std::uint64_t(ns % 1000000000) << 32) / 1000000000ULL;
    // The shift drops seconds above 32 bits, which is the wrap that fromNtp undoes.
    return (seconds << 32) | fraction;
}

WallClock::time_point fromNtp(std::uint64_t ntp)
{
    // The 32-bit seconds run out in 2036. A value of 0 becomes 4294967296, and less the 1900
    // offset that is 2085978496 in Unix time, in February 2036; values with the top bit set stay
    // in the first era.
    std::uint64_t era = ntp >> 32;
    // A clear top bit means the seconds have wrapped: 2036 onwards.
    if (!(era & 0x80000000ULL))
        era += 1ULL << 32;
    const std::int64_t seconds = std::int64_t(era) - std::int64_t(kNtpToUnix);
    const std::int64_t ns = std::int64_t(((ntp & 0xffffffffULL) * 1000000000ULL) >> 32);
    return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(std::chrono::seconds(seconds) +
                                                                                  std::chrono::nanoseconds(ns)));
}

} // namespace

bool SystemClockSetter::setClock(WallClock::time_point time)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    timespec ts{};
    ts.tv_sec = time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    return ::clock_settime(CLOCK_REALTIME, &ts) == 0;
}

std::optional<WallClock::time_point> QueryNtpTime(const QString &host, int port, int timeoutMs)
{
    if (host.trimmed().isEmpty() || port <= 0 || port > 65535)
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    const QByteArray name = host.trimmed().toUtf8();
    const QByteArray service = QByteArray::number(port);
    if (::getaddrinfo(name.constData(), service.constData(), &hints, &found) != 0 || !found)
        return std::nullopt;
    // Only the first address found is tried, so the list can be freed right after connect.
    Socket sock;
    sock.fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    // Connected, so that the kernel drops datagrams from any other sender.
    const bool connected = sock.fd >= 0 && ::connect(sock.fd, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
    if (!connected)
        return std::nullopt;

    std::array<unsigned char, kPacketSize> request{};
    request[0] = (4 << 3) | 3;   // version 4, client mode
    // The transmit time only has to come back unchanged: a random one keeps
    // a blind sender from guessing it.
    std::random_device random;
    const WallClock::time_point sent = WallClock::now();
    // The random bits replace the lowest 16 of the fraction, which shifts the stamp by less than
    // 16 microseconds. The elapsed time is worked out from sent, not from the stamp.
    const std::uint64_t stamp = (toNtp(sent) & ~0xffffULL) | (random() & 0xffffU);
    putTimestamp(request.data() + 40, stamp);
    if (::send(sock.fd, request.data(), request.size(), 0) != ssize_t(request.size()))
        return std::nullopt;

    // The steady clock keeps the limit right even if the wall clock is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Worked out anew each round, so datagrams that are skipped do not extend the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{sock.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready <= 0)
            return std::nullopt;
        std::array<unsigned char, 512> reply{};
        const ssize_t n = ::recv(sock.fd, reply.data(), reply.size(), 0);
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return std::nullopt;   // refused: nobody listens there
        // An interrupted or empty-handed recv returns -1 and also lands here, so the loop waits
        // again.
        if (n < ssize_t(kPacketSize))
            continue;   // not an SNTP reply; keep waiting for one
        const WallClock::time_point received = WallClock::now();
        const int leap = reply[0] >> 6;
        const int version = (reply[0] >> 3) & 7;
        const int mode = reply[0] & 7;
        const int stratum = reply[1];
        // Bytes 24 to 31 hold the originate time. This test comes before the header checks so that
        // a stray packet is skipped and does not end the query.
        if (getTimestamp(reply.data() + 24) != stamp)
            continue;   // an answer to somebody else's question
        // Leap 3 means the server's clock is not synchronised, mode 4 is a server's reply, and
        // stratum 0 marks a refusal, not a time.
        if (leap == 3 || mode != 4 || version < 3 || stratum == 0 || stratum > 15)
            return std::nullopt;
        const std::uint64_t transmit = getTimestamp(reply.data() + 40);
        if (transmit == 0)
            return std::nullopt;
        const WallClock::time_point server = fromNtp(transmit);
        if (std::chrono::duration_cast<std::chrono::seconds>(server.time_since_epoch()).count() < kEarliestUnix)
            return std::nullopt;
        // Takes the way back as half the round trip: sent at 10.000 s, received at 10.080 s and a
        // server time of 12.000 s give 12.040 s.
        return server + (received - sent) / 2;
    }
}

bool SyncClockFromNtp(const QString &host, int port, int timeoutMs, ClockSetter &clock)
{
    const std::optional<WallClock::time_point> time = QueryNtpTime(host, port, timeoutMs);
    // The setter is not called when the query gave no time.
    return time && clock.setClock(*time);
}

} // namespace sys
