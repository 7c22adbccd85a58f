// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteLogWrites.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace Corvelane::Platform::SqliteLogWrites {

namespace {

constexpr const char* layerName = "corvelane-log-writes";
// Thirty frames of 4 KiB pages: the system's file system writes less than 128 KiB a call.
constexpr int heldBytesAtMost = 124 * 1024;
// The log's layout (SQLite's file format): a 32-byte header that gives the page size, then
// frames, each a 24-byte header and a page. A frame header's second field, the database's size
// in pages after the commit, is zero in every frame but a transaction's last.
constexpr sqlite3_int64 logHeaderBytes = 32;
constexpr sqlite3_int64 frameHeaderBytes = 24;

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct LogFile {
    sqlite3_file base;
    sqlite3_file* below;
    // The database file itself rather than its log: its writes are held only while a
    // checkpoint copies the log into it, in page order.
    bool isDatabase;
    bool inCheckpoint;
    // The frames held, a run of the file from heldStart; made at the first frame held.
    char* held;
    sqlite3_int64 heldStart;
    int heldSize;
    // From the log's header; 0 while it is not known, and then nothing is held.
    sqlite3_int64 pageSize;
    // The last commit frame seen: every write into it goes straight to the file.
    sqlite3_int64 commitFrameStart;
    sqlite3_int64 commitFrameEnd;
    // A database file's lock as last set, and while it is exclusive (no other connection,
    // here or in another program, can change the file), the run read ahead of the last read.
    int lockLevel;
    char* ahead;
    sqlite3_int64 aheadStart;
    int aheadSize;
    sqlite3_int64 lastRead;
    // Reads in a row, this one included, that went forward by less than a run.
    int forwardReads;
    // The file's size, while no write or truncation through this file changed it.
    sqlite3_int64 knownSize;
    // Reads the system failed (as ReadFailures counts them), and whether the last run read
    // ahead was one.
    int readsFailed;
    int readsReadAgain;
    bool aheadFailed;
};

// What a database file's read ahead takes: eight pages of 4 KiB. A table's pages lie among
// those of its indexes and of the other tables written beside it, so a longer run is copied
// twice (into it, out of it) for pages no read asks for.
constexpr int aheadBytesAtMost = 32 * 1024;

// The system's own file lies behind ours in the memory SQLite gives for a file.
constexpr std::size_t belowOffset = (sizeof(LogFile) + 15) / 16 * 16;

LogFile* logOf(sqlite3_file* file)
{
    return reinterpret_cast<LogFile*>(file);
}

const sqlite3_io_methods& belowMethods(LogFile* f)
{
    return *f->below->pMethods;
}

// Writes out what is held. What could not be written stays held, and every later call that
// reaches the file tries it again first and fails while it cannot be written: SQLite discards
// the result of some calls that write out what is held (a checkpoint's end among them), and a
// write dropped there would have SQLite count pages as copied that never reached the file and
// then reset the log. A retried write puts the same bytes at the same place again, so a short
// write that failed half-way is simply written whole.
int flush(LogFile* f)
{
    if (f->heldSize == 0)
        return SQLITE_OK;
    const int rc = belowMethods(f).xWrite(f->below, f->held, f->heldSize, f->heldStart);
    if (rc == SQLITE_OK)
        f->heldSize = 0;
    return rc;
}

// What is held at or past `size` is gone with the truncation; no write of it is owed.
void dropHeldPast(LogFile* f, sqlite3_int64 size)
{
    if (f->heldSize == 0)
        return;
    if (f->heldStart >= size)
        f->heldSize = 0;
    else if (f->heldStart + f->heldSize > size)
        f->heldSize = static_cast<int>(size - f->heldStart);
}

// The same at any other use of the file than a checkpoint's writes: a database file holds
// writes no longer. A checkpoint cut short by an error, which never marks its end, leaves none
// held past it.
int settle(LogFile* f)
{
    f->inCheckpoint = false;
    return flush(f);
}

// The run read ahead no longer says what the file holds.
void forgetAhead(LogFile* f)
{
    f->aheadSize = 0;
    f->knownSize = -1;
}

void forgetLayout(LogFile* f)
{
    f->pageSize = 0;
    f->commitFrameStart = f->commitFrameEnd = 0;
}

// The page size from the log's header as written or read; unknown when it is not one.
void learnPageSize(LogFile* f, const void* header)
{
    const auto* p = static_cast<const unsigned char*>(header);
    const std::uint32_t magic = bigEndian32(p);
    const std::uint32_t size = bigEndian32(p + 8);
    forgetLayout(f);
    if ((magic == 0x377f0682 || magic == 0x377f0683) && size >= 512 && size <= 65536 && (size & (size - 1)) == 0)
        f->pageSize = size;
}

// Whether the write holds a commit frame's header, or some bytes of a frame header that might be
// one (taken for one); the last such frame is remembered.
bool holdsCommitHeader(LogFile* f, const unsigned char* bytes, int amount, sqlite3_int64 offset)
{
    const sqlite3_int64 frameBytes = frameHeaderBytes + f->pageSize;
    const sqlite3_int64 end = offset + amount;
    // Frame k starts at 32 + k * frameBytes; the first whose header ends after `offset`.
    sqlite3_int64 k = 0;
    if (offset >= logHeaderBytes + frameHeaderBytes)
        k = (offset - logHeaderBytes - frameHeaderBytes) / frameBytes + 1;
    bool commit = false;
    for (sqlite3_int64 start = logHeaderBytes + k * frameBytes; start < end; start += frameBytes) {
        bool isCommit = true;
        if (start >= offset && start + frameHeaderBytes <= end)
            isCommit = bigEndian32(bytes + (start - offset) + 4) != 0;
        if (isCommit) {
            commit = true;
            f->commitFrameStart = start;
            f->commitFrameEnd = start + frameBytes;
        }
    }
    return commit;
}

int logClose(sqlite3_file* file)
{
    LogFile* f = logOf(file);
    const int flushed = settle(f);
    const int closed = belowMethods(f).xClose(f->below);
    std::free(std::exchange(f->held, nullptr));
    std::free(std::exchange(f->ahead, nullptr));
    return flushed != SQLITE_OK ? flushed : closed;
}

// A read of a database file held exclusively, from the run read ahead: a list index built
// after an import's rows reads the whole table a page a call, nearly always the next page or
// one a few pages on. The third of three reads in a row that each went forward by less than a
// run takes the next run; any other read goes to the file alone, as the pages of a B-tree's
// search, which lie anywhere, do. False when the read was not served.
bool readAhead(LogFile* f, void* data, int amount, sqlite3_int64 offset)
{
    if (!f->isDatabase || f->lockLevel != SQLITE_LOCK_EXCLUSIVE || amount > aheadBytesAtMost)
        return false;
    const sqlite3_int64 previous = std::exchange(f->lastRead, offset);
    const bool forward = previous >= 0 && offset > previous && offset - previous <= aheadBytesAtMost;
    f->forwardReads = forward ? f->forwardReads + 1 : 0;
    if (offset < f->aheadStart || offset + amount > f->aheadStart + f->aheadSize) {
        if (f->forwardReads < 2)
            return false;
        if (f->knownSize < 0 && belowMethods(f).xFileSize(f->below, &f->knownSize) != SQLITE_OK) {
            f->knownSize = -1;
            return false;
        }
        const sqlite3_int64 end = std::min(offset + aheadBytesAtMost, f->knownSize);
        if (end < offset + amount)
            return false;
        if (!f->ahead)
            f->ahead = static_cast<char*>(std::malloc(aheadBytesAtMost));
        if (!f->ahead)
            return false;
        f->aheadSize = 0;
        if (const int rc = belowMethods(f).xRead(f->below, f->ahead, static_cast<int>(end - offset), offset);
            rc != SQLITE_OK) {
            // A run that ends past the file's end is no failure of the disk.
            f->aheadFailed = rc != SQLITE_IOERR_SHORT_READ;
            return false;
        }
        f->aheadStart = offset;
        f->aheadSize = static_cast<int>(end - offset);
    }
    std::memcpy(data, f->ahead + (offset - f->aheadStart), static_cast<std::size_t>(amount));
    return true;
}

// A read the system failed (EIO from a disk, a cable, a network file system) is tried again
// after a pause: reading changes nothing, and a disk's read that failed once often succeeds
// the next time. What still fails reaches SQLite with the system's code and errno, which it
// may report as a malformed file when it met the failure in the middle of a statement.
constexpr int readTries = 3;
constexpr std::chrono::milliseconds pausesBeforeTry[readTries] = {std::chrono::milliseconds(0),
                                                                  std::chrono::milliseconds(10),
                                                                  std::chrono::milliseconds(50)};

// A read the system failed. A short read is the file's end, which SQLite reads as zeros by
// design; one that ends before the file does is a disk's failure part-way through the run.
bool systemReadFailed(LogFile* f, int rc, int amount, sqlite3_int64 offset)
{
    if (rc == SQLITE_IOERR_SHORT_READ) {
        sqlite3_int64 size = 0;
        return belowMethods(f).xFileSize(f->below, &size) == SQLITE_OK && offset + amount <= size;
    }
    return rc != SQLITE_OK && (rc & 0xff) == SQLITE_IOERR;
}

int readTryingAgain(LogFile* f, void* data, int amount, sqlite3_int64 offset)
{
    int rc = belowMethods(f).xRead(f->below, data, amount, offset);
    // A run read ahead that failed was a first try of these bytes.
    if (std::exchange(f->aheadFailed, false) && rc == SQLITE_OK)
        ++f->readsReadAgain;
    if (!systemReadFailed(f, rc, amount, offset))
        return rc;
    for (int attempt = 1; attempt < readTries && systemReadFailed(f, rc, amount, offset); ++attempt) {
        std::this_thread::sleep_for(pausesBeforeTry[attempt]);
        rc = belowMethods(f).xRead(f->below, data, amount, offset);
    }
    if (!systemReadFailed(f, rc, amount, offset)) {
        ++f->readsReadAgain;
        return rc;
    }
    // errno stays the system's for SQLite's own record of it (sqlite3_system_errno).
    ++f->readsFailed;
    // Short of the file's end, the zeros SQLite would read for the rest are no page of it.
    return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_READ : rc;
}

int logRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    LogFile* f = logOf(file);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    if (readAhead(f, data, amount, offset))
        return SQLITE_OK;
    const int rc = readTryingAgain(f, data, amount, offset);
    // A log being recovered, which SQLite appends to without writing a header.
    if (rc == SQLITE_OK && !f->isDatabase && offset == 0 && amount >= logHeaderBytes)
        learnPageSize(f, data);
    return rc;
}

// Adds the write to the run held, which is written out first when the write does not
// continue it or would not fit.
int hold(LogFile* f, const void* data, int amount, sqlite3_int64 offset)
{
    if (f->heldSize > 0 && (offset != f->heldStart + f->heldSize || f->heldSize + amount > heldBytesAtMost))
        if (const int rc = flush(f); rc != SQLITE_OK)
            return rc;
    if (!f->held)
        f->held = static_cast<char*>(std::malloc(heldBytesAtMost));
    if (!f->held)
        return belowMethods(f).xWrite(f->below, data, amount, offset);
    if (f->heldSize == 0)
        f->heldStart = offset;
    std::memcpy(f->held + f->heldSize, data, static_cast<std::size_t>(amount));
    f->heldSize += amount;
    return SQLITE_OK;
}

int logWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    LogFile* f = logOf(file);
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (f->isDatabase) {
        forgetAhead(f);
        if (!f->inCheckpoint || amount > heldBytesAtMost) {
            if (const int rc = flush(f); rc != SQLITE_OK)
                return rc;
            return belowMethods(f).xWrite(f->below, data, amount, offset);
        }
        return hold(f, data, amount, offset);
    }
    if (offset < logHeaderBytes) {
        // A log begun again; any other write over the header leaves the layout unknown.
        if (offset == 0 && amount >= logHeaderBytes)
            learnPageSize(f, bytes);
        else
            forgetLayout(f);
    }
    bool straight = f->pageSize == 0 || amount > heldBytesAtMost;
    if (!straight) {
        const bool intoCommitFrame = offset < f->commitFrameEnd && offset + amount > f->commitFrameStart;
        straight = holdsCommitHeader(f, bytes, amount, offset) || intoCommitFrame;
    }
    if (straight) {
        if (const int rc = flush(f); rc != SQLITE_OK)
            return rc;
        return belowMethods(f).xWrite(f->below, data, amount, offset);
    }
    return hold(f, data, amount, offset);
}

int logTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    LogFile* f = logOf(file);
    dropHeldPast(f, size);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    if (size < logHeaderBytes)
        forgetLayout(f);
    forgetAhead(f);
    return belowMethods(f).xTruncate(f->below, size);
}

int logSync(sqlite3_file* file, int flags)
{
    LogFile* f = logOf(file);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    return belowMethods(f).xSync(f->below, flags);
}

int logFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    LogFile* f = logOf(file);
    if (const int rc = flush(f); rc != SQLITE_OK)
        return rc;
    return belowMethods(f).xFileSize(f->below, size);
}

int logLock(sqlite3_file* file, int level)
{
    LogFile* f = logOf(file);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    const int rc = belowMethods(f).xLock(f->below, level);
    if (rc == SQLITE_OK)
        f->lockLevel = level;
    return rc;
}

int logUnlock(sqlite3_file* file, int level)
{
    LogFile* f = logOf(file);
    // Once another connection may write the file, what was read ahead may be out of date.
    f->lockLevel = std::min(f->lockLevel, level);
    forgetAhead(f);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    return belowMethods(f).xUnlock(f->below, level);
}

int logCheckReservedLock(sqlite3_file* file, int* held)
{
    LogFile* f = logOf(file);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    return belowMethods(f).xCheckReservedLock(f->below, held);
}

int logFileControl(sqlite3_file* file, int op, void* argument)
{
    LogFile* f = logOf(file);
    if (op == readFailuresControl) {
        *static_cast<ReadFailures*>(argument) = ReadFailures{f->readsFailed, f->readsReadAgain};
        return SQLITE_OK;
    }
    // A checkpoint's copy starts here and ends at its next mark: its writes of the database's
    // pages, in page order, come between (after a size query and a size hint), before it
    // flushes the file or moves its mark in the log.
    const bool keepsHolding = op == SQLITE_FCNTL_CKPT_START || op == SQLITE_FCNTL_SIZE_HINT;
    if (const int rc = keepsHolding ? flush(f) : settle(f); rc != SQLITE_OK)
        return rc;
    // Only while no other connection can read the file: SQLite counts the pages copied at the
    // checkpoint's end without a call that could say a held page is still unwritten, and a
    // reader of its own would read the page from the file. This connection's reads write out
    // what is held first.
    if (op == SQLITE_FCNTL_CKPT_START)
        f->inCheckpoint = f->isDatabase && f->lockLevel == SQLITE_LOCK_EXCLUSIVE;
    return belowMethods(f).xFileControl(f->below, op, argument);
}

int logSectorSize(sqlite3_file* file)
{
    LogFile* f = logOf(file);
    return belowMethods(f).xSectorSize(f->below);
}

int logDeviceCharacteristics(sqlite3_file* file)
{
    LogFile* f = logOf(file);
    return belowMethods(f).xDeviceCharacteristics(f->below);
}

int logShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    LogFile* f = logOf(file);
    if (belowMethods(f).iVersion < 2)
        return SQLITE_IOERR;
    return belowMethods(f).xShmMap(f->below, region, size, extend, memory);
}

int logShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    LogFile* f = logOf(file);
    if (belowMethods(f).iVersion < 2)
        return SQLITE_IOERR;
    return belowMethods(f).xShmLock(f->below, offset, count, flags);
}

void logShmBarrier(sqlite3_file* file)
{
    LogFile* f = logOf(file);
    if (belowMethods(f).iVersion >= 2)
        belowMethods(f).xShmBarrier(f->below);
}

int logShmUnmap(sqlite3_file* file, int deleteFlag)
{
    LogFile* f = logOf(file);
    if (belowMethods(f).iVersion < 2)
        return SQLITE_OK;
    return belowMethods(f).xShmUnmap(f->below, deleteFlag);
}

int logFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages)
{
    LogFile* f = logOf(file);
    *pages = nullptr;
    forgetAhead(f);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    if (belowMethods(f).iVersion < 3)
        return SQLITE_OK;
    return belowMethods(f).xFetch(f->below, offset, amount, pages);
}

int logUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages)
{
    LogFile* f = logOf(file);
    if (belowMethods(f).iVersion < 3)
        return SQLITE_OK;
    return belowMethods(f).xUnfetch(f->below, offset, pages);
}

const sqlite3_io_methods logMethods = {
    3,
    logClose,
    logRead,
    logWrite,
    logTruncate,
    logSync,
    logFileSize,
    logLock,
    logUnlock,
    logCheckReservedLock,
    logFileControl,
    logSectorSize,
    logDeviceCharacteristics,
    logShmMap,
    logShmLock,
    logShmBarrier,
    logShmUnmap,
    logFetch,
    logUnfetch,
};

sqlite3_vfs* belowOf(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int layerOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* below = belowOf(vfs);
    if (!(flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_DB)))
        return below->xOpen(below, name, file, flags, outFlags);
    // Left without methods until the system's file is open: SQLite closes a file whose open
    // failed only when it has them.
    LogFile* f = logOf(file);
    std::memset(f, 0, sizeof *f);
    f->below = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + belowOffset);
    const int rc = below->xOpen(below, name, f->below, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->below->pMethods)
            f->below->pMethods->xClose(f->below);
        return rc;
    }
    f->isDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    f->lastRead = -1;
    forgetAhead(f);
    f->base.pMethods = &logMethods;
    return SQLITE_OK;
}

int layerDelete(sqlite3_vfs* vfs, const char* name, int syncDirectory)
{
    return belowOf(vfs)->xDelete(belowOf(vfs), name, syncDirectory);
}

int layerAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result)
{
    return belowOf(vfs)->xAccess(belowOf(vfs), name, flags, result);
}

int layerFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return belowOf(vfs)->xFullPathname(belowOf(vfs), name, size, out);
}

void* layerDlOpen(sqlite3_vfs* vfs, const char* name)
{
    return belowOf(vfs)->xDlOpen(belowOf(vfs), name);
}

void layerDlError(sqlite3_vfs* vfs, int size, char* message)
{
    belowOf(vfs)->xDlError(belowOf(vfs), size, message);
}

void (*layerDlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void)
{
    return belowOf(vfs)->xDlSym(belowOf(vfs), handle, symbol);
}

void layerDlClose(sqlite3_vfs* vfs, void* handle)
{
    belowOf(vfs)->xDlClose(belowOf(vfs), handle);
}

int layerRandomness(sqlite3_vfs* vfs, int size, char* out)
{
    return belowOf(vfs)->xRandomness(belowOf(vfs), size, out);
}

int layerSleep(sqlite3_vfs* vfs, int microseconds)
{
    return belowOf(vfs)->xSleep(belowOf(vfs), microseconds);
}

int layerCurrentTime(sqlite3_vfs* vfs, double* now)
{
    return belowOf(vfs)->xCurrentTime(belowOf(vfs), now);
}

int layerGetLastError(sqlite3_vfs* vfs, int size, char* message)
{
    return belowOf(vfs)->xGetLastError(belowOf(vfs), size, message);
}

int layerCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now)
{
    return belowOf(vfs)->xCurrentTimeInt64(belowOf(vfs), now);
}

int layerSetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call)
{
    return belowOf(vfs)->xSetSystemCall(belowOf(vfs), name, call);
}

sqlite3_syscall_ptr layerGetSystemCall(sqlite3_vfs* vfs, const char* name)
{
    return belowOf(vfs)->xGetSystemCall(belowOf(vfs), name);
}

const char* layerNextSystemCall(sqlite3_vfs* vfs, const char* name)
{
    return belowOf(vfs)->xNextSystemCall(belowOf(vfs), name);
}

}  // namespace

bool install()
{
    static const bool installed = [] {
        sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
        if (!below)
            return false;
        if (std::strcmp(below->zName, layerName) == 0)
            return true;
        static sqlite3_vfs layer{};
        // SQLite calls only the methods of the version given, which are the ones it has below.
        layer.iVersion = std::min(below->iVersion, 3);
        layer.szOsFile = static_cast<int>(belowOffset) + below->szOsFile;
        layer.mxPathname = below->mxPathname;
        layer.zName = layerName;
        layer.pAppData = below;
        layer.xOpen = layerOpen;
        layer.xDelete = layerDelete;
        layer.xAccess = layerAccess;
        layer.xFullPathname = layerFullPathname;
        layer.xDlOpen = layerDlOpen;
        layer.xDlError = layerDlError;
        layer.xDlSym = layerDlSym;
        layer.xDlClose = layerDlClose;
        layer.xRandomness = layerRandomness;
        layer.xSleep = layerSleep;
        layer.xCurrentTime = layerCurrentTime;
        layer.xGetLastError = layerGetLastError;
        layer.xCurrentTimeInt64 = layerCurrentTimeInt64;
        layer.xSetSystemCall = layerSetSystemCall;
        layer.xGetSystemCall = layerGetSystemCall;
        layer.xNextSystemCall = layerNextSystemCall;
        return sqlite3_vfs_register(&layer, 1) == SQLITE_OK;
    }();
    return installed;
}

}  // namespace Corvelane::Platform::SqliteLogWrites
