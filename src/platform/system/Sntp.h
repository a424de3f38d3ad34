#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace sys {

using WallClock = std::chrono::system_clock;

// Sets the computer's clock. The real one needs a privilege a desktop user
// rarely has; tests give their own.
class ClockSetter
{
public:
    virtual ~ClockSetter() = default;
    // False when the clock could not be set.
    virtual bool setClock(WallClock::time_point time) = 0;
};

// clock_settime on the real-time clock.
class SystemClockSetter : public ClockSetter
{
public:
    bool setClock(WallClock::time_point time) override;
};

// One SNTP (RFC 4330) exchange with host:port over UDP, waiting at most
// timeoutMs for the reply. Only a reply that answers our own request (its
// originate time is our transmit time), from a synchronised server in server
// mode, with a transmit time that is neither zero nor absurd counts; the
// result is the server's time plus half the round trip. Nothing otherwise.
std::optional<WallClock::time_point> QueryNtpTime(const QString &host, int port, int timeoutMs);

// QueryNtpTime, then the clock set to that time; false when either fails.
bool SyncClockFromNtp(const QString &host, int port, int timeoutMs, ClockSetter &clock);

} // namespace sys
