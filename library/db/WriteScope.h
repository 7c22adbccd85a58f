// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One unit of writes on the library connection: a savepoint, which is the transaction itself
// when none is open and nests inside the caller's transaction otherwise. Leaving the scope
// without commit() (an early return, an exception) rolls its work back, and the rows it wrote
// never reach the change listeners. Database thread only.

#include "platform/sqlite/SqliteSavepoint.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Corvelane::Data {

class LibraryDatabase;

class WriteScope {
public:
    // Opens the savepoint. When SQLite refuses (a read-only or damaged file, a closed
    // connection), the scope is not open: opened() is false and commit() fails.
    WriteScope(LibraryDatabase& database, std::string name);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    bool opened() const { return m_savepoint.has_value() || m_committed; }
    // Whether this scope began the transaction, so that its commit writes the file.
    bool outermost() const { return m_outermost; }
    // Keeps the work: releases the savepoint, which commits when outermost. False when the
    // scope was not open or the release failed; the work is then rolled back.
    bool commit();
    // Undoes the scope's work now. Never throws.
    void rollback() noexcept;
    // SQLite's message of a failed open or commit.
    const std::string& error() const { return m_error; }

private:
    LibraryDatabase& m_database;
    std::optional<Platform::SqliteSavepoint> m_savepoint;
    std::size_t m_mark = 0;
    bool m_outermost = false;
    bool m_committed = false;
    std::string m_error;
};

}  // namespace Corvelane::Data
