/*
 * Plays the time server for a client under test: it binds a UDP socket to a loopback port the
 * kernel picks, and a thread waits for one full request, builds the reply, lets the caller's
 * function alter it and sends it. The constructor returns with the socket already bound, so a
 * client may send to port() at once. The thread ends after its one reply or when the destructor
 * raises the stop flag. That flag and the answered flag are atomic, as two threads use them.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

// An SNTP server on 127.0.0.1 that answers one request, in a thread of its
// own (the client blocks while it waits). shape() may change the reply
// before it goes out: the tests break it one field at a time.
class FakeSntpServer
{
public:
    using Packet = std::array<unsigned char, 48>;

    // The time the server reports: seconds since 1970.
    explicit FakeSntpServer(std::uint32_t unixSeconds, std::function<void(Packet &)> shape = {})
        : m_seconds(unixSeconds), m_shape(std::move(shape))
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 asks the kernel for a free port; getsockname below reads back which one it gave.
        addr.sin_port = 0;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, since the thread uses the descriptor at once. A request that arrives
        // before it polls waits in the bound socket's queue.
        m_thread = std::thread([this] { serveOne(); });
    }
    ~FakeSntpServer()
    {
        // The order matters: the flag ends the loop, the join waits for the thread, and only then
        // is the descriptor it polls closed.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    FakeSntpServer(const FakeSntpServer &) = delete;
    FakeSntpServer &operator=(const FakeSntpServer &) = delete;

    int port() const { return m_port; }
    bool answered() const { return m_answered; }

    static void put(unsigned char *at, std::uint64_t v)
    {
        // Fills the eight bytes from the last to the first, giving network byte order: 0x0102
        // leaves 1 in at[6] and 2 in at[7].
        for (int i = 7; i >= 0; --i) {
            at[i] = static_cast<unsigned char>(v & 0xff);
            v >>= 8;
        }
    }

private:
    void serveOne()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 50 ms limit brings the loop back to the stop flag when no request comes, so the
            // destructor's join does not hang.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            Packet request{};
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr *>(&from), &len);
            // A packet shorter than the 48-byte SNTP header gets no reply and does not use up the
            // one answer.
            if (n < 48)
                continue;
            Packet reply{};
            reply[0] = (0 << 6) | (4 << 3) | 4;   // no leap warning, version 4, server
            reply[1] = 2;                         // stratum
            // NTP counts seconds from 1900, 2208988800 before 1970, in the upper 32 bits; the
            // fraction below stays zero. From 2085978496 Unix seconds on, the sum passes 32 bits
            // and the shift drops the carry, so the count starts again at 0.
            const std::uint64_t ntp = (std::uint64_t(m_seconds) + 2208988800ULL) << 32;
            // The client's own transmit time, bytes 40 to 47 of the request, goes back as the
            // originate time, by which a client can match the reply to its request.
            std::copy(request.begin() + 40, request.begin() + 48, reply.begin() + 24);   // originate
            put(reply.data() + 32, ntp);   // receive
            put(reply.data() + 40, ntp);   // transmit
            // Called after every field is filled, so the function can override any of them.
            if (m_shape)
                m_shape(reply);
            ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
            m_answered = true;
            return;
        }
    }

    std::uint32_t m_seconds;
    std::function<void(Packet &)> m_shape;
    int m_fd = -1;
    int m_port = 0;
    std::atomic_bool m_stop = false;
    std::atomic_bool m_answered = false;
    std::thread m_thread;
};
