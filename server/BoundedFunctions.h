#pragma once

struct sqlite3;

// SQLite's budget of a statement is looked at between its steps, never
// inside one function call, and a few built-in functions do as much work in
// one call as their arguments ask: printf('%.*c', 2147483647, 'x') loops for
// many seconds, instr or replace of two long texts compares them position by
// position. On a connection with these installed such a call is refused
// before it starts; every other call gives what the built-in gives.
namespace boundedfunctions {

// The most characters the widths and precisions of one printf or format
// call may ask for, together.
constexpr long long maxFormatWidth() { return 4 * 1024 * 1024; }
// The most work (the product of the two texts' lengths in bytes) one
// instr, replace, trim, like or glob call may take.
constexpr long long maxPairWork() { return 64LL * 1024 * 1024; }

void install(sqlite3 *db);

} // namespace boundedfunctions
