// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sqlite3 shell as a peer: tests read and change library files through it.

#include <sys/types.h>

#include <string>

namespace Corvelane::Testing {

// Runs the sqlite3 shell on a file (closed by us first: the library holds an exclusive lock)
// and returns its standard output; fails the test when the shell does.
std::string sqliteShell(const std::string& path, const std::string& sql);

// One sqlite3 shell kept running for many files, each opened afresh (.open) for its
// statements: for a test that asks the peer about hundreds of files, each of which would
// otherwise cost a shell's start. What the shell prints for an error comes back in the text.
class SqliteShellPeer {
public:
    SqliteShellPeer();
    ~SqliteShellPeer();
    SqliteShellPeer(const SqliteShellPeer&) = delete;
    SqliteShellPeer& operator=(const SqliteShellPeer&) = delete;

    // The shell's output (and its errors) for `sql` on the file at `path`; fails the test
    // when the shell has gone.
    std::string ask(const std::string& path, const std::string& sql);

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_pending;
};

}  // namespace Corvelane::Testing
