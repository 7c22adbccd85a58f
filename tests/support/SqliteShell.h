// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sqlite3 shell as a peer: tests read and change library files through it.

#include <string>

namespace Corvelane::Testing {

// Runs the sqlite3 shell on a file (closed by us first: the library holds an exclusive lock)
// and returns its standard output; fails the test when the shell does.
std::string sqliteShell(const std::string& path, const std::string& sql);

}  // namespace Corvelane::Testing
