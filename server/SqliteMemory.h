#pragma once

#include <cstddef>

struct sqlite3_mem_methods;

// SQLite's memory, for the server's connections.
//
// The SQLite this server links is built without its per-connection
// lookaside memory, so each statement's run takes and gives back a few
// hundred small blocks (its cursors, records and values) straight from
// malloc, and a bill save passes most of them through glibc's slow paths:
// more blocks of one size come and go at once than its thread cache keeps.
// Here each thread keeps the small blocks it gives back, a bounded number
// of bytes of them, for the next that asks for one of their size; larger
// blocks, and any past the bound, go back to malloc at once. SQLite's own
// accounting (its soft heap limit, sqlite3_memory_used) stays as it is: it
// counts what it holds, not what the threads keep.
namespace sqlitememory {

// Makes these SQLite's memory routines. Must come before anything in the
// process starts SQLite; returns false, leaving SQLite's own routines in
// place, when too late.
bool install();

// The routines themselves, for tests that call them directly.
const sqlite3_mem_methods &methods();

// The largest block a thread keeps, and the bytes of blocks it keeps at most.
constexpr std::size_t largestKept() { return 1024; }
constexpr std::size_t keptBytes() { return 64 * 1024; }

// The bytes of blocks the calling thread keeps now.
std::size_t keptByThisThread();

} // namespace sqlitememory
