#include "tests/support/OlderLibraryFixtures.h"

#include "tests/support/OlderLibrarySchema.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace Corvelane::Testing {

const std::string& olderSqliteLibrarySchema()
{
    static const std::string schema(kOlderSqliteLibrarySchema);
    return schema;
}

void makeOlderSqliteLibrary(const std::string& path, const std::string& rowsSql)
{
    sqliteShell(path, olderSqliteLibrarySchema() + rowsSql);
}

std::string sha256OfFile(const std::string& path)
{
    std::string output;
    EXPECT_EQ(runCommand("sha256sum '" + path + "'", &output), 0) << output;
    return output.substr(0, output.find(' '));
}

}  // namespace Corvelane::Testing
