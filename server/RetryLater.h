#pragma once

#include <chrono>

// Thrown by a method that cannot go on before its turn (a login waiting
// behind others): the call is made again, with the same inputs, once until
// has come. Meanwhile it holds no method worker. Not a std::exception, so no
// handler of errors takes it for one.
struct RetryLater {
    std::chrono::steady_clock::time_point until;
};
