// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A savepoint held for one scope: released by release(), rolled back to and released when
// the scope ends without it (an exception, an early return). Nested savepoints compose, and
// the outermost release is the commit. A scope that began the transaction never leaves it
// open: when its commit fails, the whole transaction is rolled back.

#include <string>

namespace Corvelane::Platform {

class SqliteConnection;

class SqliteSavepoint {
public:
    // Opens the savepoint; throws SqliteError when SQLite refuses.
    SqliteSavepoint(SqliteConnection& connection, std::string name = "cvl_savepoint");
    ~SqliteSavepoint();
    SqliteSavepoint(const SqliteSavepoint&) = delete;
    SqliteSavepoint& operator=(const SqliteSavepoint&) = delete;

    // Keeps the work; throws SqliteError when the release (a commit, when outermost) fails,
    // in which case the destructor still rolls back.
    void release();
    // Undoes the scope's work now and closes the scope. Never throws.
    void rollback() noexcept;
    // Whether this savepoint began the transaction, so that its release is the commit.
    bool outermost() const { return m_outermost; }

private:
    SqliteConnection& m_connection;
    std::string m_name;
    bool m_outermost = false;
    bool m_open = true;
};

}  // namespace Corvelane::Platform
