// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Prepared statements kept per SQL text for one connection, so that a statement a task runs
// again and again is compiled once. A statement is lent out as a SqliteCachedStatement; when
// the loan ends (also by an exception) the statement is reset and its bindings cleared, so
// the next user finds it as freshly prepared. Used only on the connection's own thread.

#include "platform/sqlite/SqliteStatement.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Corvelane::Platform {

class SqliteConnection;

// One loan of a cached statement (or of a one-off statement when the cached one is already
// lent out, as with a nested use of the same text). Move-only; behaves like a pointer to
// the statement, and like an empty one when the text did not compile.
class SqliteCachedStatement {
public:
    struct Entry;

    SqliteCachedStatement() = default;
    SqliteCachedStatement(SqliteCachedStatement&& other) noexcept;
    SqliteCachedStatement& operator=(SqliteCachedStatement&& other) noexcept;
    SqliteCachedStatement(const SqliteCachedStatement&) = delete;
    SqliteCachedStatement& operator=(const SqliteCachedStatement&) = delete;
    ~SqliteCachedStatement();

    SqliteStatement* operator->() const { return m_statement; }
    SqliteStatement& operator*() const { return *m_statement; }
    SqliteStatement& statement() const { return *m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }
    // Ends the loan now: the statement is reset, unbound and returned to the cache.
    void release();

private:
    friend class SqliteStatementCache;
    SqliteCachedStatement(std::shared_ptr<Entry> entry);

    std::shared_ptr<Entry> m_entry;
    SqliteStatement* m_statement = nullptr;
};

class SqliteStatementCache {
public:
    // Kept statements beyond this number push out the least recently used idle one, so
    // statement texts built at run time cannot grow the cache without end.
    static constexpr std::size_t defaultCapacity = 256;

    explicit SqliteStatementCache(std::size_t capacity = defaultCapacity) : m_capacity(capacity) {}
    ~SqliteStatementCache();
    SqliteStatementCache(const SqliteStatementCache&) = delete;
    SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

    // The statement for `sql`, prepared on first use; throws SqliteError when it does not
    // compile (a text that failed is not kept).
    SqliteCachedStatement acquire(const SqliteConnection& connection, std::string_view sql);
    // The same without throwing: an empty loan when the text does not compile.
    SqliteCachedStatement tryAcquire(const SqliteConnection& connection, std::string_view sql);

    // Finalises every idle statement; one still lent out is finalised when its loan ends.
    void clear();
    std::size_t size() const { return m_entries.size(); }
    // Statements compiled so far (cache misses and one-off statements), for tests.
    std::uint64_t prepareCount() const { return m_prepareCount; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    SqliteCachedStatement m_acquire(const SqliteConnection& connection, std::string_view sql, bool throwing);
    void m_evictIfFull();

    std::unordered_map<std::string, std::shared_ptr<SqliteCachedStatement::Entry>, Hash, std::equal_to<>> m_entries;
    std::size_t m_capacity;
    std::uint64_t m_useClock = 0;
    std::uint64_t m_prepareCount = 0;
};

}  // namespace Corvelane::Platform
