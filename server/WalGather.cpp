#include "WalGather.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace walgather {

namespace {

// The log's layout (the file format's own sizes): a 32-byte header at the
// start, then frames of a 24-byte header and a page each. A frame header's
// second word is the database's size after a commit, 0 for other frames.
constexpr int kLogHeader = 32;
constexpr int kFrameHeader = 24;
// Frames of a transaction bigger than the page cache go out at this size.
constexpr size_t kMostGathered = size_t(256) << 10;
constexpr size_t kMostWritten = size_t(64) << 10;

bool isCommitHeader(const void *bytes)
{
    const auto *b = static_cast<const unsigned char *>(bytes);
    return (b[4] | b[5] | b[6] | b[7]) != 0;
}

struct Gathered {
    // Grown, never value-initialised: every byte up to size was written by
    // SQLite, and zeroing each page before copying it cost as much as the copy.
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    size_t capacity = 0;
    sqlite3_int64 start = 0;
    // Where the page of a commit frame whose header is gathered begins: the
    // write that lands there completes the commit.
    sqlite3_int64 commitPage = -1;

    bool hold(size_t n)
    {
        if (n <= capacity)
            return true;
        const size_t grown = std::max({n, capacity * 2, size_t(16) << 10});
        std::unique_ptr<char[]> more(new (std::nothrow) char[grown]);
        if (!more)
            return false;
        if (size)
            std::memcpy(more.get(), bytes.get(), size);
        bytes = std::move(more);
        capacity = grown;
        return true;
    }
};

struct LogFile {
    sqlite3_file base;    // what SQLite sees
    sqlite3_file *real;   // SQLite's own file, in the same allocation
    Gathered *gathered;
};

sqlite3_vfs *s_base = nullptr;

size_t realOffset()
{
    return (sizeof(LogFile) + 15) & ~size_t(15);
}

LogFile *log(sqlite3_file *f)
{
    return reinterpret_cast<LogFile *>(f);
}
sqlite3_file *real(sqlite3_file *f)
{
    return log(f)->real;
}

int flush(LogFile *f)
{
    Gathered &g = *f->gathered;
    int rc = SQLITE_OK;
    // SQLite's own file layer takes at most 128 KiB in one write.
    for (size_t at = 0; at < g.size && rc == SQLITE_OK; at += kMostWritten) {
        const size_t n = std::min(kMostWritten, g.size - at);
        rc = f->real->pMethods->xWrite(f->real, g.bytes.get() + at, int(n), g.start + sqlite3_int64(at));
    }
    // What failed belongs to a transaction that fails with it.
    g.size = 0;
    g.commitPage = -1;
    if (g.capacity > 2 * kMostGathered) {
        g.bytes.reset();
        g.capacity = 0;
    }
    return rc;
}

// A frame header that is not a commit, or the log's own header, begins a
// run; a commit frame's header alone, or a page written with nothing
// gathered, goes straight to the file, so nothing of a finished commit ever
// waits here.
bool beginsRun(const void *bytes, int n, sqlite3_int64 offset)
{
    return (n == kFrameHeader && !isCommitHeader(bytes)) || (n == kLogHeader && offset == 0);
}

int logWrite(sqlite3_file *file, const void *bytes, int n, sqlite3_int64 offset)
{
    LogFile *f = log(file);
    Gathered &g = *f->gathered;
    const sqlite3_int64 end = g.start + sqlite3_int64(g.size);
    if (g.size && offset >= g.start && offset <= end) {
        // Appended, or a frame of this transaction written again in place.
        const size_t at = size_t(offset - g.start);
        if (!g.hold(at + size_t(n)))
            return SQLITE_IOERR_NOMEM;
        std::memcpy(g.bytes.get() + at, bytes, size_t(n));
        g.size = std::max(g.size, at + size_t(n));
    } else {
        if (const int rc = flush(f); rc != SQLITE_OK)
            return rc;
        if (!beginsRun(bytes, n, offset))
            return f->real->pMethods->xWrite(f->real, bytes, n, offset);
        if (!g.hold(size_t(n)))
            return SQLITE_IOERR_NOMEM;
        g.start = offset;
        std::memcpy(g.bytes.get(), bytes, size_t(n));
        g.size = size_t(n);
    }
    const bool completesCommit = g.commitPage == offset;
    g.commitPage = n == kFrameHeader && isCommitHeader(bytes) ? offset + kFrameHeader : -1;
    if (completesCommit || g.size >= kMostGathered)
        return flush(f);
    return SQLITE_OK;
}

int logClose(sqlite3_file *file)
{
    LogFile *f = log(file);
    const int flushed = flush(f);
    delete f->gathered;
    f->gathered = nullptr;
    const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    return flushed != SQLITE_OK ? flushed : rc;
}

// Everything that reads, sizes or syncs the log sees it whole.
template <auto Method, class... Args>
int afterFlush(sqlite3_file *file, Args... args)
{
    if (const int rc = flush(log(file)); rc != SQLITE_OK)
        return rc;
    sqlite3_file *r = real(file);
    return (r->pMethods->*Method)(r, args...);
}

int logRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o)
{
    return afterFlush<&sqlite3_io_methods::xRead>(f, b, n, o);
}
int logTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return afterFlush<&sqlite3_io_methods::xTruncate>(f, size);
}
int logSync(sqlite3_file *f, int flags)
{
    return afterFlush<&sqlite3_io_methods::xSync>(f, flags);
}
int logFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return afterFlush<&sqlite3_io_methods::xFileSize>(f, size);
}
int logFileControl(sqlite3_file *f, int op, void *arg)
{
    return afterFlush<&sqlite3_io_methods::xFileControl>(f, op, arg);
}
int logLock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xLock(real(f), level);
}
int logUnlock(sqlite3_file *f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}
int logCheckReserved(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int logSectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}
int logDevice(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

int logShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    const sqlite3_io_methods *m = real(f)->pMethods;
    return m->iVersion >= 2 && m->xShmMap ? m->xShmMap(real(f), region, size, extend, out) : SQLITE_IOERR_SHMMAP;
}
int logShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    const sqlite3_io_methods *m = real(f)->pMethods;
    return m->iVersion >= 2 && m->xShmLock ? m->xShmLock(real(f), offset, n, flags) : SQLITE_IOERR_SHMLOCK;
}
void logShmBarrier(sqlite3_file *f)
{
    const sqlite3_io_methods *m = real(f)->pMethods;
    if (m->iVersion >= 2 && m->xShmBarrier)
        m->xShmBarrier(real(f));
}
int logShmUnmap(sqlite3_file *f, int deleteFlag)
{
    const sqlite3_io_methods *m = real(f)->pMethods;
    return m->iVersion >= 2 && m->xShmUnmap ? m->xShmUnmap(real(f), deleteFlag) : SQLITE_OK;
}
int logFetch(sqlite3_file *f, sqlite3_int64 offset, int n, void **out)
{
    *out = nullptr;
    if (const int rc = flush(log(f)); rc != SQLITE_OK)
        return rc;
    const sqlite3_io_methods *m = real(f)->pMethods;
    return m->iVersion >= 3 && m->xFetch ? m->xFetch(real(f), offset, n, out) : SQLITE_OK;
}
int logUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p)
{
    const sqlite3_io_methods *m = real(f)->pMethods;
    return m->iVersion >= 3 && m->xUnfetch ? m->xUnfetch(real(f), offset, p) : SQLITE_OK;
}

const sqlite3_io_methods kLogMethods = {
    3,          logClose,      logRead,          logWrite,       logTruncate,   logSync,   logFileSize,
    logLock,    logUnlock,     logCheckReserved, logFileControl, logSectorSize, logDevice, logShmMap,
    logShmLock, logShmBarrier, logShmUnmap,      logFetch,       logUnfetch,
};

int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    // Every file but the log is SQLite's own, opened straight into the room
    // SQLite gave: its methods are called as if this layer were not here.
    if (!(flags & SQLITE_OPEN_WAL))
        return s_base->xOpen(s_base, name, file, flags, outFlags);
    LogFile *f = log(file);
    f->base.pMethods = nullptr;
    f->gathered = nullptr;
    f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + realOffset());
    f->real->pMethods = nullptr;
    const int rc = s_base->xOpen(s_base, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }
    f->gathered = new (std::nothrow) Gathered;
    if (!f->gathered) {
        f->real->pMethods->xClose(f->real);
        return SQLITE_NOMEM;
    }
    f->base.pMethods = &kLogMethods;
    return SQLITE_OK;
}

int remove(sqlite3_vfs *, const char *name, int syncDir)
{
    return s_base->xDelete(s_base, name, syncDir);
}
int access(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return s_base->xAccess(s_base, name, flags, out);
}
int fullPath(sqlite3_vfs *, const char *name, int n, char *out)
{
    return s_base->xFullPathname(s_base, name, n, out);
}
void *dlOpen(sqlite3_vfs *, const char *name)
{
    return s_base->xDlOpen(s_base, name);
}
void dlError(sqlite3_vfs *, int n, char *out)
{
    s_base->xDlError(s_base, n, out);
}
void (*dlSym(sqlite3_vfs *, void *lib, const char *sym))(void)
{
    return s_base->xDlSym(s_base, lib, sym);
}
void dlClose(sqlite3_vfs *, void *lib)
{
    s_base->xDlClose(s_base, lib);
}
int randomness(sqlite3_vfs *, int n, char *out)
{
    return s_base->xRandomness(s_base, n, out);
}
int sleep(sqlite3_vfs *, int us)
{
    return s_base->xSleep(s_base, us);
}
int currentTime(sqlite3_vfs *, double *out)
{
    return s_base->xCurrentTime(s_base, out);
}
int lastError(sqlite3_vfs *, int n, char *out)
{
    return s_base->xGetLastError ? s_base->xGetLastError(s_base, n, out) : 0;
}
int currentTime64(sqlite3_vfs *, sqlite3_int64 *out)
{
    if (s_base->iVersion >= 2 && s_base->xCurrentTimeInt64)
        return s_base->xCurrentTimeInt64(s_base, out);
    double days = 0;
    const int rc = s_base->xCurrentTime(s_base, &days);
    *out = sqlite3_int64(days * 86400000.0);
    return rc;
}

}   // namespace

const char *vfsName()
{
    static const char *const kName = "lanli-walgather";
    static std::once_flag registered;
    std::call_once(registered, [] {
        sqlite3_initialize();
        s_base = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs vfs{};
        vfs.iVersion = 2;
        vfs.szOsFile = int(realOffset()) + s_base->szOsFile;
        vfs.mxPathname = s_base->mxPathname;
        vfs.zName = kName;
        vfs.xOpen = open;
        vfs.xDelete = remove;
        vfs.xAccess = access;
        vfs.xFullPathname = fullPath;
        vfs.xDlOpen = dlOpen;
        vfs.xDlError = dlError;
        vfs.xDlSym = dlSym;
        vfs.xDlClose = dlClose;
        vfs.xRandomness = randomness;
        vfs.xSleep = sleep;
        vfs.xCurrentTime = currentTime;
        vfs.xGetLastError = lastError;
        vfs.xCurrentTimeInt64 = currentTime64;
        sqlite3_vfs_register(&vfs, 0);
    });
    return kName;
}

}   // namespace walgather
