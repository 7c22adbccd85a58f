// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/favorites/FavoritesIndex.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <gtest/gtest.h>

namespace TestFile_library_favorites_FavoritesIndexTest {

using Corvelane::Data::FavoritesIndex;
using Corvelane::Platform::SqliteConnection;
using Corvelane::Platform::SqliteStatement;

namespace {

// Checks the freshly created index: which tables exist, how they are declared, that they are
// empty, and which columns a search reaches. The helper runs a query on the index's own connection
// and collects the first column of each row as text. A search word, when given, is bound to the
// query's single parameter.
std::vector<std::string> column(FavoritesIndex& index, const std::string& sql, const std::string& match = "")
{
    return index.withConnection([&](SqliteConnection& connection) {
        SqliteStatement statement(connection, sql);
        // A query without a placeholder passes no word, and binding is then skipped because there
        // is no parameter 1 to bind.
        if (!match.empty()) statement.bindText(1, match);
        std::vector<std::string> values;
        while (statement.step()) values.push_back(statement.columnText(0));
        return values;
    });
}

}  // namespace

TEST(FavoritesIndexTest, CreatesItsFiveTablesEmptyInMemory)
{
    FavoritesIndex index;
    EXPECT_EQ(column(index, "SELECT file FROM pragma_database_list WHERE name = 'main'"), std::vector<std::string>{""});
    // FTS5 keeps its data in further ordinary tables that are listed in sqlite_master too. The
    // pattern leaves those out, and the rowid order is the order of creation.
    const auto tables = column(index, "SELECT name FROM sqlite_master WHERE sql LIKE 'CREATE VIRTUAL TABLE%' ORDER BY rowid");
    EXPECT_EQ(tables, (std::vector<std::string>{"albums_fts", "tracks_fts", "artists_fts", "radios_fts", "podcasts_fts"}));
    // The stored statement is compared as text, tabs included, so even a change of spacing in the
    // declaration shows up here.
    EXPECT_EQ(column(index, "SELECT sql FROM sqlite_master WHERE name = 'podcasts_fts'"),
              std::vector<std::string>{"CREATE VIRTUAL TABLE podcasts_fts\t\t\tUSING fts5(title, slogan UNINDEXED, "
                                       "podcastId UNINDEXED, imageUrl UNINDEXED)"});
    for (const auto& table : tables)
        EXPECT_EQ(column(index, "SELECT COUNT(*) FROM " + table), std::vector<std::string>{"0"}) << table;
    // SQLite keeps this setting per connection, so it has to be read on the index's own one.
    EXPECT_EQ(column(index, "PRAGMA foreign_keys"), std::vector<std::string>{"1"});
}

TEST(FavoritesIndexTest, SearchesOnlyTheIndexedColumns)
{
    FavoritesIndex index;
    index.withConnection([](SqliteConnection& connection) {
        // The values are given by position, without column names, so a table whose columns are
        // reordered also needs these rows changed.
        connection.exec(
            "INSERT INTO radios_fts VALUES ('Jazz Lounge', 'smooth evenings', 'r42', 'http://img/r.jpg');"
            "INSERT INTO artists_fts VALUES ('Miles Davis', 1, 0, 0, '12345', 'http://img/a.jpg', 2);"
            "INSERT INTO albums_fts VALUES ('Kind of Blue', 'Miles Davis', '', 'abc', 'http://img/b.jpg', 0, 1, 0);"
            "INSERT INTO tracks_fts VALUES ('So What', 'Modal', 'Kind of Blue', 'Miles Davis', 'Davis', 't1', "
            "'', 2, 0, 1);");
    });
    struct Case {
        const char* table;
        const char* match;
        std::size_t hits;
    };
    // Matching against the table name searches all its indexed columns. "davis" finds the album
    // through its artists, since the title lacks the word, while "abc" is in the row but in an
    // UNINDEXED column. No podcast was inserted, so "jazz" finds none there.
    const std::vector<Case> cases = {
        {"radios_fts", "jazz", 1},      {"radios_fts", "smooth", 0},   // slogan is stored, not searchable
        {"radios_fts", "r42", 0},       {"artists_fts", "miles", 1},
        {"artists_fts", "12345", 0},    {"albums_fts", "davis", 1},     // artists column
        {"albums_fts", "abc", 0},       {"tracks_fts", "modal", 1},     // grouping column
        {"tracks_fts", "t1", 0},        {"podcasts_fts", "jazz", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.match);
        // A table name cannot be bound, so it is joined into the text; the searched word is bound.
        EXPECT_EQ(column(index, std::string("SELECT rowid FROM ") + c.table + " WHERE " + c.table + " MATCH ?", c.match)
                      .size(),
                  c.hits);
    }
    // A new index starts empty whatever the previous one held.
    FavoritesIndex next;
    EXPECT_EQ(column(next, "SELECT COUNT(*) FROM radios_fts"), std::vector<std::string>{"0"});
}

}  // namespace TestFile_library_favorites_FavoritesIndexTest
