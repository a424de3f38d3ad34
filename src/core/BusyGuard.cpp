#include "BusyGuard.h"

namespace {
// GUI thread only, like everything the guard protects.
int busyDepth = 0;
}

BusyGuard::BusyGuard()
{
    ++busyDepth;
}

BusyGuard::~BusyGuard()
{
    --busyDepth;
}

bool BusyGuard::active()
{
    return busyDepth > 0;
}
