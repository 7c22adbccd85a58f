// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One SQLite connection (RAII) and the few library-wide calls the program needs. The rest
// of the program reaches SQLite only through this folder.

#include "platform/sqlite/SqliteLogWrites.h"
#include "platform/sqlite/SqliteStatementCache.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace Corvelane::Platform {

// SQLite's primary result codes the callers test for.
namespace SqliteCode {
inline constexpr int Ok = 0;
inline constexpr int Error = 1;
inline constexpr int Perm = 3;
inline constexpr int Busy = 5;
inline constexpr int Locked = 6;
inline constexpr int NoMem = 7;
inline constexpr int ReadOnly = 8;
inline constexpr int Interrupt = 9;
inline constexpr int IoErr = 10;
inline constexpr int Corrupt = 11;
inline constexpr int Full = 13;
inline constexpr int CantOpen = 14;
inline constexpr int Constraint = 19;
inline constexpr int NotADb = 26;
inline constexpr int Row = 100;
inline constexpr int Done = 101;
}  // namespace SqliteCode

// Operation codes of the update hook.
namespace SqliteOperation {
inline constexpr int Delete = 9;
inline constexpr int Insert = 18;
inline constexpr int Update = 23;
}  // namespace SqliteOperation

// Initialises the SQLite library; idempotent. Returns SQLite's result code. Any thread.
int sqliteInitialize();

class SqliteFunctionCall;
class SqliteStatementCache;

class SqliteConnection {
public:
    // An update hook: (operation, database name, table name, rowid).
    using UpdateHook = void (*)(void* context, int operation, const char* database, const char* table,
                                std::int64_t rowid);
    // A commit hook; a non-zero return turns the commit into a rollback.
    using CommitHook = int (*)(void* context);
    // A rollback hook: called when a transaction is rolled back, explicitly or because a
    // statement or the commit itself failed.
    using RollbackHook = void (*)(void* context);
    using ScalarFunction = std::function<void(SqliteFunctionCall&)>;

    SqliteConnection();
    ~SqliteConnection();
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens the file read-write, creating it when missing. Returns SQLite's result code;
    // on failure the connection (if SQLite made one) stays open so errorMessage() can be read,
    // and close() releases it.
    int openReadWriteCreate(const std::string& path);
    // The same, without SQLite's own mutex around every call on the connection (bind, step,
    // column, reset): for a connection only one thread uses at any time, as one that has a
    // thread of its own. Two threads in it at once would corrupt it.
    int openReadWriteCreateForOneThread(const std::string& path);
    // Opens a private database in memory, read-write: nothing of it ever reaches a file.
    int openInMemory();
    // Opens an existing file to read it only, without SQLite's mutex (for one thread at a
    // time, as openReadWriteCreateForOneThread).
    int openReadOnlyForOneThread(const std::string& path);
    // Opens an in-memory database (":memory:") or a file with the given SQLite flags.
    int open(const std::string& path, int flags);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // The statement kept for `sql`, prepared on first use and reset and unbound when the loan
    // ends; throws SqliteError when it does not compile. Statements that run more than once
    // go through here; texts built at run time are kept by their final text.
    SqliteCachedStatement cachedStatement(std::string_view sql) const;
    // The same without throwing: an empty loan when the text does not compile.
    SqliteCachedStatement tryCachedStatement(std::string_view sql) const;
    SqliteStatementCache& statementCache() const;

    // Runs one or more statements; throws SqliteError on failure.
    void exec(std::string_view sql);
    // Runs statements and returns SQLite's result code, for statements whose failure the
    // caller deliberately passes over.
    int execIgnoringResult(std::string_view sql);

    std::string errorMessage() const;
    int errorCode() const;
    // The first failure of the file itself that a statement of this connection met since it
    // opened, as SQLite's primary code: the disk full (Full) or the system refusing a write or
    // flush (IoErr); a damaged file (Corrupt, for NotADb too) outweighs either. Ok while none.
    // A read the system failed is none of these (readFailuresMet). A caller that passed a
    // failed statement over still finds it here. Any thread.
    int fileFailure() const { return m_fileFailure.load(std::memory_order_relaxed); }
    // Statements that failed for a read of the file the system failed since the connection
    // opened: SQLite's own code for the read, or the malformed file it reports when the read
    // failed in the middle of a statement. The file is not taken for damaged for them. Any
    // thread.
    int readFailuresMet() const { return m_readFailuresMet.load(std::memory_order_relaxed); }
    // The reads of the main file the system failed, as the program's file layer counts them
    // (zeros without it). The connection's thread.
    SqliteLogWrites::ReadFailures readFailures() const;
    // Whether a read of the main file failed at every try since the last statement result
    // noted or the last time this was asked; from then on those reads count as seen. The
    // connection's thread.
    bool readFailedSinceNoted() const;
    // Notes a statement's result for fileFailure() and readFailuresMet(); the statements of
    // this folder call it.
    void noteResult(int code) const;
    // The file was found damaged by a check outside this connection: fileFailure() says so
    // from now on. Any thread.
    void noteDamage() const { m_fileFailure.store(SqliteCode::Corrupt, std::memory_order_relaxed); }
    // Makes a running statement of the connection stop as soon as it can (SQLite's interrupt).
    // Any thread.
    void interrupt() const;
    // Called when the file is locked by another connection: a non-zero answer tries the lock
    // again; null removes it. The connection's thread.
    using BusyHandler = int (*)(void* context, int count);
    void setBusyHandler(BusyHandler handler, void* context);
    // While another file is attached to the connection (an older library read for its rows),
    // a damaged file that a statement meets may be that one: it is not the connection's own.
    // Calls nest. The connection's thread.
    void beginOtherFile() { ++m_otherFiles; }
    void endOtherFile() { --m_otherFiles; }
    std::int64_t lastInsertRowid() const;
    int changes() const;
    // Rows written through this connection since it opened, triggers included.
    std::int64_t totalChanges() const;
    // A number that changes whenever a transaction on the main database commits, through
    // this connection or another; read without running a statement.
    std::uint32_t dataVersion() const;
    bool isReadOnly() const;
    bool inTransaction() const;
    // Sets the disk writing out what the connection's write-ahead log holds, without waiting
    // for it: the flush of the log's next checkpoint then finds it mostly written. Nothing is
    // made durable by this. False when the file has no log or it cannot be reached.
    bool startLogWriteback() const;
    // Folds the write-ahead log into the file (a passive checkpoint, as SQLite's automatic
    // one) while the disk is set writing the file's pages as they are copied, so that the
    // checkpoint's closing flush finds them mostly written. False when the file has no log
    // or the checkpoint failed. The connection's thread.
    bool checkpointLog() const;
    // From now on the log is folded so, at each commit that leaves `pages` or more in it,
    // in place of SQLite's automatic checkpoint; "PRAGMA wal_autocheckpoint" gives SQLite's
    // own back. The connection's thread.
    void checkpointLogEvery(int pages);

    void setUpdateHook(UpdateHook hook, void* context);
    void setCommitHook(CommitHook hook, void* context);
    void setRollbackHook(RollbackHook hook, void* context);

    // Registers a scalar function (UTF-8, not deterministic), replacing one of the same name
    // and argument count. Throws SqliteError on failure.
    void registerFunction(const std::string& name, int argumentCount, ScalarFunction function);
    // Removes a function by registering the name with no implementation.
    void removeFunction(const std::string& name, int argumentCount);

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    // Behind a pointer so that loans keep pointing at it when the connection is moved.
    mutable std::unique_ptr<SqliteStatementCache> m_statements;
    // Functions we registered: removed before closing, since their data may hold prepared
    // statements, and SQLite keeps a connection with live statements open as a zombie.
    std::vector<std::pair<std::string, int>> m_functions;
    mutable std::atomic<int> m_fileFailure{0};
    mutable std::atomic<int> m_readFailuresMet{0};
    // The layer's count of failed reads when the last statement result was noted.
    mutable int m_failedReadsNoted = 0;
    int m_otherFiles = 0;
};

// The kept statement for `sql` on `connection`, or an empty loan when it does not compile.
inline SqliteCachedStatement tryCachedStatement(const SqliteConnection& connection, std::string_view sql)
{
    return connection.tryCachedStatement(sql);
}

}  // namespace Corvelane::Platform
