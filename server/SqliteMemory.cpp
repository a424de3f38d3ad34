#include "SqliteMemory.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace sqlitememory {
namespace {

// Each block carries its size in front of it, as SQLite's own routines do:
// eight bytes, which keeps the eight-byte alignment SQLite needs.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kStep = 16;
constexpr std::size_t kClasses = largestKept() / kStep;

struct Kept {
    Kept *next;
};

enum class State : unsigned char { Unused, Keeping, Gone };

// Plain thread-local values (no constructor, no destructor) are reached
// without a look at whether they were made yet; the one object that gives
// the blocks back at the thread's end is made the first time the thread
// keeps one.
thread_local Kept *t_kept[kClasses];
thread_local std::size_t t_keptBytes;
thread_local State t_state;

std::size_t sizeOf(void *p) { return *reinterpret_cast<std::size_t *>(static_cast<char *>(p) - kHeader); }
void *rawOf(void *p) { return static_cast<char *>(p) - kHeader; }

std::size_t roundedUp(std::size_t n)
{
    return n <= largestKept() ? (n + kStep - 1) / kStep * kStep : (n + 7) / 8 * 8;
}

// A kept size's class: sizes of 16 to largestKept() in steps of 16.
std::size_t classOf(std::size_t rounded) { return rounded / kStep - 1; }

void giveBackAll()
{
    for (Kept *&head : t_kept) {
        while (head) {
            Kept *next = head->next;
            std::free(rawOf(head));
            head = next;
        }
    }
    t_keptBytes = 0;
}

struct ThreadEnd {
    ~ThreadEnd()
    {
        giveBackAll();
        // What SQLite frees later on this thread (its connections kept by
        // thread-local objects ended after this one) goes straight to free.
        t_state = State::Gone;
    }
};

// The block of raw (from malloc or realloc), its size written in front.
void *blockOf(void *raw, std::size_t rounded)
{
    if (!raw)
        return nullptr;
    *static_cast<std::size_t *>(raw) = rounded;
    return static_cast<char *>(raw) + kHeader;
}

void *fresh(std::size_t rounded) { return blockOf(std::malloc(kHeader + rounded), rounded); }

void *take(int n)
{
    if (n <= 0)
        return nullptr;
    const std::size_t rounded = roundedUp(std::size_t(n));
    if (rounded <= largestKept()) {
        Kept *&head = t_kept[classOf(rounded)];
        if (Kept *k = head) {
            head = k->next;
            t_keptBytes -= rounded;
            return k;
        }
    }
    return fresh(rounded);
}

void give(void *p)
{
    if (!p)
        return;
    const std::size_t size = sizeOf(p);
    if (size <= largestKept() && t_state != State::Gone && t_keptBytes + size <= keptBytes()) {
        if (t_state == State::Unused) {
            static thread_local ThreadEnd end;
            (void)end;
            t_state = State::Keeping;
        }
        Kept *k = static_cast<Kept *>(p);
        Kept *&head = t_kept[classOf(size)];
        k->next = head;
        head = k;
        t_keptBytes += size;
        return;
    }
    std::free(rawOf(p));
}

void *resize(void *p, int n)
{
    if (!p)
        return take(n);
    const std::size_t old = sizeOf(p);
    const std::size_t rounded = roundedUp(std::size_t(n > 0 ? n : 0));
    if (rounded == old)
        return p;
    if (old > largestKept() && rounded > largestKept())
        return blockOf(std::realloc(rawOf(p), kHeader + rounded), rounded);
    void *moved = take(n);
    if (!moved)
        return nullptr;
    std::memcpy(moved, p, old < rounded ? old : rounded);
    give(p);
    return moved;
}

int size(void *p) { return p ? int(sizeOf(p)) : 0; }
int roundup(int n) { return int(roundedUp(std::size_t(n > 0 ? n : 0))); }
int init(void *) { return SQLITE_OK; }
void shutdown(void *) {}

const sqlite3_mem_methods kMethods{take, give, resize, size, roundup, init, shutdown, nullptr};

} // namespace

const sqlite3_mem_methods &methods() { return kMethods; }

bool install()
{
    sqlite3_mem_methods copy = kMethods;
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &copy) == SQLITE_OK;
}

std::size_t keptByThisThread() { return t_keptBytes; }

} // namespace sqlitememory
