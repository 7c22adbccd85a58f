// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteConnection.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteError.h"
#include "platform/sqlite/SqliteFunctionCall.h"
#include "platform/sqlite/SqliteLogWrites.h"
#include "platform/sqlite/SqliteMemory.h"
#include "platform/sqlite/SqliteStatementCache.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Corvelane::Platform {

namespace {

// SQLite's memory statistics cost every allocation and release a global mutex and a size
// query; nothing here reads them (no soft heap limit, no memory-used query). A batch of
// track saves allocates and frees its savepoints' undo pages by the hundred per track. Its
// small blocks come from SqliteMemory's caches. The settings are only accepted before
// SQLite's first initialisation, which is done here or by the first open; later calls are
// refused and change nothing. The log's layer is registered after them: finding the default
// file system initialises SQLite.
void configureOnce()
{
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        SqliteMemory::install();
        SqliteLogWrites::install();
        return true;
    }();
    (void)configured;
}

// Whether `fd` is the file `path` names now.
bool namesFile(const std::string& path, int fd)
{
    struct stat named {}, held {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && named.st_ino == held.st_ino &&
           named.st_dev == held.st_dev;
}

// A descriptor of `file` for writing its pages out, kept open while the file is there under
// its name: closing any descriptor of a file drops every lock the process holds on it, and
// the library's lock is what keeps other programs from writing the file while it is open.
// One whose name is gone or names another file now can be closed: no other program can
// reach that file by its name any more. -1 when it cannot be opened.
int writebackDescriptor(const char* file)
{
    static std::mutex mutex;
    static std::map<std::string, int> descriptors;
    std::lock_guard lock(mutex);
    const auto found = descriptors.find(file);
    if (found != descriptors.end() && namesFile(found->first, found->second))
        return found->second;
    for (auto it = descriptors.begin(); it != descriptors.end();) {
        if (namesFile(it->first, it->second)) {
            ++it;
            continue;
        }
        ::close(it->second);
        it = descriptors.erase(it);
    }
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        descriptors[file] = fd;
    return fd;
}

// While it lives, a pool task sets the disk writing out the file's changed pages every few
// milliseconds. A checkpoint copies the whole log into the file and then flushes it; left to
// the flush, the disk starts on the pages only once they are all copied, and the database
// thread waits for all of them (a 64 MiB log: about a third of a second).
class FileWriteback {
public:
    explicit FileWriteback(const char* file) : m_state(std::make_shared<State>())
    {
        m_state->fd = file && *file ? writebackDescriptor(file) : -1;
        if (m_state->fd < 0) {
            m_state->finished = true;
            return;
        }
        Dispatch::runAsync([state = m_state] {
            std::unique_lock lock(state->mutex);
            state->started = true;
            while (!state->stopping) {
                lock.unlock();
                // Only starts the writing: nothing waits for the disk here.
                ::sync_file_range(state->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                lock.lock();
                state->changed.wait_for(lock, std::chrono::milliseconds(4), [&] { return state->stopping; });
            }
            state->finished = true;
            state->changed.notify_all();
        });
    }

    // Waits for the task only once it runs: one still queued (every pool worker busy) ends
    // when it starts, and the checkpoint never waits on the pool.
    ~FileWriteback()
    {
        std::unique_lock lock(m_state->mutex);
        m_state->stopping = true;
        m_state->changed.notify_all();
        m_state->changed.wait(lock, [&] { return m_state->finished || !m_state->started; });
    }

    FileWriteback(const FileWriteback&) = delete;
    FileWriteback& operator=(const FileWriteback&) = delete;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int fd = -1;
        bool started = false;
        bool stopping = false;
        bool finished = false;
    };
    std::shared_ptr<State> m_state;
};

// A passive checkpoint of `name`'s log, as SQLite's own automatic one runs, with the file's
// pages written out behind it. False when it failed or the file has no log.
bool checkpointWithWriteback(sqlite3* db, const char* name)
{
    const FileWriteback writeback(sqlite3_db_filename(db, name));
    int pagesInLog = -1;
    return sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, &pagesInLog, nullptr) == SQLITE_OK
           && pagesInLog >= 0;
}

// The log hook of checkpointLogEvery: the page count rides in the context pointer, so the
// hook holds nothing that a moved or closed connection could leave behind.
int checkpointAtPages(void* pages, sqlite3* db, const char* name, int pagesInLog)
{
    if (pagesInLog >= static_cast<int>(reinterpret_cast<std::intptr_t>(pages)))
        checkpointWithWriteback(db, name);
    return SQLITE_OK;
}

}  // namespace

int sqliteInitialize()
{
    configureOnce();
    return sqlite3_initialize();
}

SqliteConnection::SqliteConnection() = default;

SqliteConnection::~SqliteConnection()
{
    close();
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)),
      m_statements(std::move(other.m_statements)),
      m_functions(std::move(other.m_functions)),
      m_fileFailure(other.m_fileFailure.exchange(0)),
      m_readFailuresMet(other.m_readFailuresMet.exchange(0)),
      m_failedReadsNoted(std::exchange(other.m_failedReadsNoted, 0))
{
}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_statements = std::move(other.m_statements);
        m_functions = std::move(other.m_functions);
        m_fileFailure = other.m_fileFailure.exchange(0);
        m_readFailuresMet = other.m_readFailuresMet.exchange(0);
        m_failedReadsNoted = std::exchange(other.m_failedReadsNoted, 0);
    }
    return *this;
}

SqliteStatementCache& SqliteConnection::statementCache() const
{
    if (!m_statements) m_statements = std::make_unique<SqliteStatementCache>();
    return *m_statements;
}

SqliteCachedStatement SqliteConnection::cachedStatement(std::string_view sql) const
{
    return statementCache().acquire(*this, sql);
}

SqliteCachedStatement SqliteConnection::tryCachedStatement(std::string_view sql) const
{
    if (!m_db) return {};
    return statementCache().tryAcquire(*this, sql);
}

int SqliteConnection::openReadWriteCreate(const std::string& path)
{
    return open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

int SqliteConnection::openReadWriteCreateForOneThread(const std::string& path)
{
    return open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
}

int SqliteConnection::openReadOnlyForOneThread(const std::string& path)
{
    return open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
}

void SqliteConnection::interrupt() const
{
    if (m_db) sqlite3_interrupt(m_db);
}

void SqliteConnection::setBusyHandler(BusyHandler handler, void* context)
{
    if (m_db) sqlite3_busy_handler(m_db, handler, context);
}

int SqliteConnection::openInMemory()
{
    return open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
}

int SqliteConnection::open(const std::string& path, int flags)
{
    configureOnce();
    close();
    m_fileFailure = SQLITE_OK;
    m_readFailuresMet = 0;
    m_failedReadsNoted = 0;
    const int code = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    noteResult(code);
    return code;
}

SqliteLogWrites::ReadFailures SqliteConnection::readFailures() const
{
    SqliteLogWrites::ReadFailures failures;
    if (m_db && sqlite3_file_control(m_db, "main", SqliteLogWrites::readFailuresControl, &failures) != SQLITE_OK)
        failures = {};
    return failures;
}

bool SqliteConnection::readFailedSinceNoted() const
{
    const int failed = readFailures().failed;
    return std::exchange(m_failedReadsNoted, failed) != failed;
}

void SqliteConnection::noteResult(int code) const
{
    switch (code & 0xff) {
    // SQLite's code for a read, or a bare input/output error after a read failed (a virtual
    // table's constructor that could not read its configuration says no more).
    case SQLITE_IOERR: {
        const int extended = (code & ~0xff) != 0 || !m_db ? code : sqlite3_extended_errcode(m_db);
        const bool readFailed = readFailedSinceNoted();
        if (readFailed || extended == SQLITE_IOERR_READ || extended == SQLITE_IOERR_SHORT_READ) {
            m_readFailuresMet.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        [[fallthrough]];
    }
    case SQLITE_FULL: {
        int none = SQLITE_OK;
        m_fileFailure.compare_exchange_strong(none, code & 0xff, std::memory_order_relaxed);
        break;
    }
    // A damaged file outweighs any failure before it: nothing more may be written to it. But
    // SQLite reports a read the system failed in the middle of a statement as a malformed
    // file too: that one is the disk's failure, and the file may well be whole.
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        if (m_otherFiles != 0)
            break;
        if (readFailedSinceNoted()) {
            m_readFailuresMet.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        m_fileFailure.store(SQLITE_CORRUPT, std::memory_order_relaxed);
        break;
    default: break;
    }
}

void SqliteConnection::close()
{
    if (m_statements) m_statements->clear();
    if (m_db) {
        for (const auto& [name, count] : m_functions) removeFunction(name, count);
        m_functions.clear();
        // close_v2 defers the release until any statement still alive is finalised.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteConnection::exec(std::string_view sql)
{
    int code = execIgnoringResult(sql);
    if (code != SQLITE_OK) throw SqliteError(code, errorMessage());
}

int SqliteConnection::execIgnoringResult(std::string_view sql)
{
    if (!m_db) return SQLITE_MISUSE;
    const int code = sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, nullptr);
    noteResult(code);
    return code;
}

std::string SqliteConnection::errorMessage() const
{
    if (!m_db) return "no connection";
    const char* message = sqlite3_errmsg(m_db);
    return message ? message : "";
}

int SqliteConnection::errorCode() const
{
    return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_MISUSE;
}

std::int64_t SqliteConnection::lastInsertRowid() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqliteConnection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

std::int64_t SqliteConnection::totalChanges() const
{
    return m_db ? sqlite3_total_changes64(m_db) : 0;
}

std::uint32_t SqliteConnection::dataVersion() const
{
    unsigned int version = 0;
    if (m_db) sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

bool SqliteConnection::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

bool SqliteConnection::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

bool SqliteConnection::startLogWriteback() const
{
    if (!m_db)
        return false;
    const char* file = sqlite3_db_filename(m_db, "main");
    if (!file || !*file)
        return false;
    const char* log = sqlite3_filename_wal(file);
    if (!log || !*log)
        return false;
    // A descriptor of its own: SQLite holds no lock on the log file that closing it could
    // release. Writeback works on the file's pages, whichever descriptor names it.
    const int fd = ::open(log, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool started = ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
    ::close(fd);
    return started;
}

bool SqliteConnection::checkpointLog() const
{
    return m_db && checkpointWithWriteback(m_db, "main");
}

void SqliteConnection::checkpointLogEvery(int pages)
{
    if (m_db && pages > 0)
        sqlite3_wal_hook(m_db, checkpointAtPages, reinterpret_cast<void*>(static_cast<std::intptr_t>(pages)));
}

void SqliteConnection::setUpdateHook(UpdateHook hook, void* context)
{
    if (!m_db) return;
    // SQLite's hook takes sqlite3_int64, which is the same type as std::int64_t here.
    using RawHook = void (*)(void*, int, const char*, const char*, sqlite3_int64);
    sqlite3_update_hook(m_db, reinterpret_cast<RawHook>(hook), context);
}

void SqliteConnection::setCommitHook(CommitHook hook, void* context)
{
    if (m_db) sqlite3_commit_hook(m_db, hook, context);
}

void SqliteConnection::setRollbackHook(RollbackHook hook, void* context)
{
    if (m_db) sqlite3_rollback_hook(m_db, hook, context);
}

namespace {

void callScalarFunction(sqlite3_context* context, int count, sqlite3_value** arguments)
{
    auto* function = static_cast<SqliteConnection::ScalarFunction*>(sqlite3_user_data(context));
    SqliteFunctionCall call(context, count, arguments);
    try {
        (*function)(call);
    } catch (const std::exception& error) {
        call.resultError(error.what());
    } catch (...) {
        call.resultError("SQL function failed");
    }
}

void destroyScalarFunction(void* data)
{
    delete static_cast<SqliteConnection::ScalarFunction*>(data);
}

}  // namespace

void SqliteConnection::registerFunction(const std::string& name, int argumentCount, ScalarFunction function)
{
    if (!m_db) throw SqliteError(SQLITE_MISUSE, "no connection");
    auto* data = new ScalarFunction(std::move(function));
    // SQLite calls the destructor on failure as well, so `data` never leaks.
    int code = sqlite3_create_function_v2(m_db, name.c_str(), argumentCount, SQLITE_UTF8, data,
                                          &callScalarFunction, nullptr, nullptr, &destroyScalarFunction);
    if (code != SQLITE_OK) throw SqliteError(code, errorMessage());
    if (std::find(m_functions.begin(), m_functions.end(), std::make_pair(name, argumentCount)) == m_functions.end())
        m_functions.emplace_back(name, argumentCount);
}

void SqliteConnection::removeFunction(const std::string& name, int argumentCount)
{
    if (m_db)
        sqlite3_create_function_v2(m_db, name.c_str(), argumentCount, SQLITE_UTF8, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
}

// SqliteFunctionCall

bool SqliteFunctionCall::isNull(int index) const
{
    return index >= m_count || sqlite3_value_type(m_arguments[index]) == SQLITE_NULL;
}

std::int64_t SqliteFunctionCall::int64(int index) const
{
    return index < m_count ? sqlite3_value_int64(m_arguments[index]) : 0;
}

std::string_view SqliteFunctionCall::text(int index) const
{
    if (index >= m_count) return {};
    const auto* bytes = sqlite3_value_text(m_arguments[index]);
    int size = sqlite3_value_bytes(m_arguments[index]);
    if (!bytes || size <= 0) return {};
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

std::string_view SqliteFunctionCall::blob(int index) const
{
    if (index >= m_count) return {};
    const void* bytes = sqlite3_value_blob(m_arguments[index]);
    int size = sqlite3_value_bytes(m_arguments[index]);
    if (!bytes || size <= 0) return {};
    return {static_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

void SqliteFunctionCall::resultNull()
{
    sqlite3_result_null(m_context);
}

void SqliteFunctionCall::resultInt64(std::int64_t value)
{
    sqlite3_result_int64(m_context, value);
}

void SqliteFunctionCall::resultText(std::string_view text)
{
    sqlite3_result_text64(m_context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteFunctionCall::resultBlob(std::string_view bytes)
{
    // An empty blob must stay a blob, not NULL: give SQLite a valid pointer.
    static const char empty = 0;
    sqlite3_result_blob64(m_context, bytes.empty() ? &empty : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

void SqliteFunctionCall::resultError(const std::string& message)
{
    sqlite3_result_error(m_context, message.c_str(), static_cast<int>(message.size()));
}

}  // namespace Corvelane::Platform
