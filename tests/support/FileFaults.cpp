// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/FileFaults.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace Corvelane::Testing::FileFaults {

namespace {

// Wraps SQLite's default file system in a VFS layer that counts calls on watched files and fails
// chosen ones. Every file opened through it is a FaultFile whose method table sits in front of the
// system's own file object: writes, flushes and truncations ask verdict() first, reads ask
// readFails(), and the other methods pass straight down. One State behind one mutex serves all
// files and threads, so the count runs across every watched file together. install() must run
// before SQLite is initialised; arm() then resets the counters and picks the fault, and disarm()
// stops it.
struct State {
    std::mutex mutex;
    std::string folder;
    bool armed = false;
    Fault fault = Fault::DiskFull;
    int failAt = 0;
    int calls = 0;
    int failed = 0;
    // ReadInputOutput: the failures still to come at the bytes the first one read.
    int readFailuresLeft = 0;
    // Half-open byte range of the read that failed first. While both are -1 every offset lies at
    // or past badEnd, so no read can match it.
    sqlite3_int64 badStart = -1;
    sqlite3_int64 badEnd = -1;
};

State& state()
{
    static State s;
    return s;
}

enum class Call { Write, Sync, Truncate };

// The answer to one call on the file `name`: SQLITE_OK to let it through.
bool watched(const State& s, const char* name)
{
    // Called with the mutex held. The folder is compared as a plain text prefix; a file without a
    // name (SQLite's temporary files) and an empty folder are never watched.
    return s.armed && name && !s.folder.empty() && std::strncmp(name, s.folder.c_str(), s.folder.size()) == 0;
}

int verdict(const char* name, Call call)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Read faults leave before the count, so writes beside them do not shift which read is the
    // Nth.
    if (!watched(s, name) || s.fault == Fault::ReadInputOutput || s.fault == Fault::ReadCutShort
        || s.fault == Fault::ReadOnlyConnectionInputOutput)
        return SQLITE_OK;
    // Counted even when failAt is 0, so a dry run learns from disarm() how many calls there are to
    // fail.
    const int n = ++s.calls;
    if (s.failAt <= 0)
        return SQLITE_OK;
    if (s.fault == Fault::DiskFull) {
        // Flushes and truncations advance the count but never fail here. With failAt 3 and the
        // calls write, sync, write, sync, write, the third and fifth fail.
        if (call != Call::Write || n < s.failAt)
            return SQLITE_OK;
        ++s.failed;
        return SQLITE_FULL;
    }
    // Equality rather than "at least": the call after the failed one succeeds, so a retry gets
    // through.
    if (n != s.failAt)
        return SQLITE_OK;
    ++s.failed;
    switch (call) {
    case Call::Write: return SQLITE_IOERR_WRITE;
    case Call::Sync: return SQLITE_IOERR_FSYNC;
    case Call::Truncate: return SQLITE_IOERR_TRUNCATE;
    }
    return SQLITE_IOERR;
}

// SQLite sees only a sqlite3_file pointer and faultOf() casts it back, so base must stay the first
// member.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file* below;
    // SQLite keeps the name it opened the file by until the file is closed.
    const char* name;
    // Opened for reading alone (SQLITE_OPEN_READONLY).
    bool readOnly;
};

// Rounds up to a multiple of 16 so that the system's file object behind this one is aligned: a
// size of 32 stays 32, 40 becomes 48.
constexpr std::size_t belowOffset = (sizeof(FaultFile) + 15) / 16 * 16;

FaultFile* faultOf(sqlite3_file* file)
{
    return reinterpret_cast<FaultFile*>(file);
}

const sqlite3_io_methods& methodsBelow(sqlite3_file* file)
{
    return *faultOf(file)->below->pMethods;
}

sqlite3_file* below(sqlite3_file* file)
{
    return faultOf(file)->below;
}

int fClose(sqlite3_file* file)
{
    return methodsBelow(file).xClose(below(file));
}

// Whether this read fails, and how: the Nth of the files watched, then the reads of its bytes
// again while failures are left.
std::optional<Fault> readFails(const char* name, bool readOnly, int amount, sqlite3_int64 offset)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    const bool counted = s.fault == Fault::ReadInputOutput || s.fault == Fault::ReadCutShort
                         || (s.fault == Fault::ReadOnlyConnectionInputOutput && readOnly);
    if (!watched(s, name) || !counted)
        return std::nullopt;
    const int n = ++s.calls;
    if (s.failAt > 0 && n == s.failAt) {
        // A Nth read of 4096 bytes at 8192 marks 8192 to 12288. With two failures allowed, the
        // next read touching that range fails too and the one after it succeeds; a read starting
        // at 12288 passes throughout.
        s.badStart = offset;
        s.badEnd = offset + amount;
    } else if (s.readFailuresLeft <= 0 || offset >= s.badEnd || offset + amount <= s.badStart) {
        return std::nullopt;
    }
    --s.readFailuresLeft;
    ++s.failed;
    return s.fault;
}

int fRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    const std::optional<Fault> fails = readFails(faultOf(file)->name, faultOf(file)->readOnly, amount, offset);
    if (fails == Fault::ReadInputOutput || fails == Fault::ReadOnlyConnectionInputOutput) {
        // As the system's own layer answers a read(2) that failed: the code, and errno for
        // sqlite3_system_errno().
        errno = EIO;
        return SQLITE_IOERR_READ;
    }
    const int rc = methodsBelow(file).xRead(below(file), data, amount, offset);
    // Only a full read is cut: of 4096 bytes the first 2048 stay real and the rest become zeros. A
    // read that already failed or came up short below keeps its own code.
    if (fails == Fault::ReadCutShort && rc == SQLITE_OK) {
        std::memset(static_cast<char*>(data) + amount / 2, 0, static_cast<std::size_t>(amount - amount / 2));
        return SQLITE_IOERR_SHORT_READ;
    }
    return rc;
}

int fWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    // Asked before anything reaches the system, so a failed write leaves the file's bytes as they
    // were.
    if (const int rc = verdict(faultOf(file)->name, Call::Write); rc != SQLITE_OK)
        return rc;
    return methodsBelow(file).xWrite(below(file), data, amount, offset);
}

int fTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    if (const int rc = verdict(faultOf(file)->name, Call::Truncate); rc != SQLITE_OK)
        return rc;
    return methodsBelow(file).xTruncate(below(file), size);
}

int fSync(sqlite3_file* file, int flags)
{
    if (const int rc = verdict(faultOf(file)->name, Call::Sync); rc != SQLITE_OK)
        return rc;
    return methodsBelow(file).xSync(below(file), flags);
}

int fFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return methodsBelow(file).xFileSize(below(file), size);
}

int fLock(sqlite3_file* file, int level)
{
    return methodsBelow(file).xLock(below(file), level);
}

int fUnlock(sqlite3_file* file, int level)
{
    return methodsBelow(file).xUnlock(below(file), level);
}

int fCheckReservedLock(sqlite3_file* file, int* held)
{
    return methodsBelow(file).xCheckReservedLock(below(file), held);
}

int fFileControl(sqlite3_file* file, int op, void* argument)
{
    return methodsBelow(file).xFileControl(below(file), op, argument);
}

int fSectorSize(sqlite3_file* file)
{
    return methodsBelow(file).xSectorSize(below(file));
}

int fDeviceCharacteristics(sqlite3_file* file)
{
    return methodsBelow(file).xDeviceCharacteristics(below(file));
}

int fShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    return methodsBelow(file).xShmMap(below(file), region, size, extend, memory);
}

int fShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return methodsBelow(file).xShmLock(below(file), offset, count, flags);
}

void fShmBarrier(sqlite3_file* file)
{
    methodsBelow(file).xShmBarrier(below(file));
}

int fShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return methodsBelow(file).xShmUnmap(below(file), deleteFlag);
}

// Pages fetched through a memory map do not pass through fRead, so they are not counted as reads.
int fFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages)
{
    return methodsBelow(file).xFetch(below(file), offset, amount, pages);
}

int fUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages)
{
    return methodsBelow(file).xUnfetch(below(file), offset, pages);
}

const sqlite3_io_methods faultMethods = {
    3,          fClose,     fRead,        fWrite,     fTruncate, fSync,  fFileSize,
    fLock,      fUnlock,    fCheckReservedLock, fFileControl, fSectorSize, fDeviceCharacteristics,
    fShmMap,    fShmLock,   fShmBarrier,  fShmUnmap,  fFetch,    fUnfetch,
};

sqlite3_vfs* systemVfs(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int faultOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* system = systemVfs(vfs);
    FaultFile* f = faultOf(file);
    // Clears base.pMethods, and SQLite calls no xClose on a file whose pMethods is null. After a
    // failed open the file below must therefore be closed here.
    std::memset(f, 0, sizeof *f);
    f->below = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + belowOffset);
    const int rc = system->xOpen(system, name, f->below, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->below->pMethods)
            f->below->pMethods->xClose(f->below);
        return rc;
    }
    f->name = name;
    // Taken from the flags asked for, not from outFlags.
    f->readOnly = (flags & SQLITE_OPEN_READONLY) != 0;
    f->base.pMethods = &faultMethods;
    return SQLITE_OK;
}

int faultDelete(sqlite3_vfs* vfs, const char* name, int syncDirectory)
{
    return systemVfs(vfs)->xDelete(systemVfs(vfs), name, syncDirectory);
}

int faultAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result)
{
    return systemVfs(vfs)->xAccess(systemVfs(vfs), name, flags, result);
}

int faultFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return systemVfs(vfs)->xFullPathname(systemVfs(vfs), name, size, out);
}

}  // namespace

bool install()
{
    // Runs once per process; later calls return the first answer, even a refusal.
    static const bool installed = [] {
        // Refused once SQLite is initialised: some connection came first.
        if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) != SQLITE_OK)
            return false;
        // Looking up the VFS initialises SQLite, after which sqlite3_config() is refused, so the
        // configuration check has to come first.
        sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
        if (!system)
            return false;
        // Static because SQLite keeps the pointer after registration. The copy carries over the
        // path limit and the methods not replaced below.
        static sqlite3_vfs layer = *system;
        layer.iVersion = std::min(system->iVersion, 3);
        // SQLite allocates this many bytes for each open file: the FaultFile, its padding, then
        // the system's own object.
        layer.szOsFile = static_cast<int>(belowOffset) + system->szOsFile;
        layer.zName = "corvelane-test-faults";
        layer.pAppData = system;
        layer.xOpen = faultOpen;
        layer.xDelete = faultDelete;
        layer.xAccess = faultAccess;
        layer.xFullPathname = faultFullPathname;
        // The 1 makes the layer the default, so connections that name no VFS go through it.
        return sqlite3_vfs_register(&layer, 1) == SQLITE_OK;
    }();
    return installed;
}

void arm(const std::string& folder, Fault fault, int n, int times)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.folder = folder;
    s.fault = fault;
    s.failAt = n;
    s.calls = 0;
    s.failed = 0;
    s.readFailuresLeft = times;
    // Forgets the previous run's range, which could otherwise fail reads before the Nth.
    s.badStart = s.badEnd = -1;
    s.armed = true;
}

int disarm()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The counters stay as they are, so failed() still answers for this run until the next arm().
    s.armed = false;
    return s.calls;
}

int failed()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.failed;
}

}  // namespace Corvelane::Testing::FileFaults
