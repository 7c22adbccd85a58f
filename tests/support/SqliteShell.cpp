// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SqliteShell.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Corvelane::Testing {

std::string sqliteShell(const std::string& path, const std::string& sql)
{
    TempDir scratch;
    std::string script = scratch.file("script.sql");
    std::ofstream(script) << sql << "\n";
    std::string output;
    int status = runCommand("sqlite3 -batch '" + path + "' < '" + script + "' 2>&1", &output);
    EXPECT_EQ(status, 0) << sql << "\n" << output;
    return output;
}

}  // namespace Corvelane::Testing
