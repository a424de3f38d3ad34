#pragma once

// Marks a long call under way on the GUI thread. While one is alive,
// timer handlers that would call the server (heartbeat, idle lock) skip
// their turn: the please-wait and progress windows let queued events through
// once so that they paint, and a timer firing then must not re-enter the
// proxy in the middle of the caller's request. Nests.
class BusyGuard
{
public:
    BusyGuard();
    ~BusyGuard();
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

    static bool active();
};
