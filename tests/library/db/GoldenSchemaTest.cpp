// SPDX-License-Identifier: GPL-3.0-or-later
// The schema of a new library, as the sqlite3 shell prints it, compared with the committed
// text: a changed column, default, index or trigger fails here before it reaches a user's file.

#include "tests/support/SourceTree.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace TestFile_library_db_GoldenSchemaTest {

using namespace Corvelane::Testing;

TEST(LibraryGoldenSchema, ANewLibraryHasExactlyTheCommittedSchema)
{
    TempDir dir;
    const std::string path = dir.file("lib.sqlite");
    makeNewLibrary(path)->close();
    const std::string actual = sqliteShell(path, ".schema");

    const std::filesystem::path goldenPath =
        std::filesystem::path(Corvelane::Testing::sourceDir()) / "tests" / "library" / "db" / "golden" / "library-schema.sql";
    std::ifstream golden(goldenPath);
    ASSERT_TRUE(golden) << "missing " << goldenPath;
    std::stringstream expected;
    expected << golden.rdbuf();
    if (actual != expected.str()) {
        const std::string written = dir.file("actual-schema.sql");
        std::ofstream(written) << actual;
        // Kept for a look at the difference; the folder is removed when the test ends.
        std::filesystem::copy_file(written, std::filesystem::temp_directory_path() / "cvl-actual-library-schema.sql",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_EQ(actual, expected.str()) << "the schema printed now is in "
                                      << (std::filesystem::temp_directory_path() / "cvl-actual-library-schema.sql");
}

}  // namespace TestFile_library_db_GoldenSchemaTest
