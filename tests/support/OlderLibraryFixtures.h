#pragma once
// The older edition's SQLite library as a test fixture: its tables, with exactly the columns
// the import reads, written by the sqlite3 shell (never by our own code).

#include <string>

namespace Corvelane::Testing {

// CREATE TABLE statements of the older library, every table empty.
const std::string& olderSqliteLibrarySchema();

// Writes a new older library at `path`: the schema, then `rowsSql`.
void makeOlderSqliteLibrary(const std::string& path, const std::string& rowsSql);

// The file's SHA-256 as sha256sum prints it.
std::string sha256OfFile(const std::string& path);

}  // namespace Corvelane::Testing
