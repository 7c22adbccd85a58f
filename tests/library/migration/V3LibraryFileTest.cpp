// SPDX-License-Identifier: GPL-3.0-or-later
// The V3 edition's library file, written by the sqlite3 shell with values archived by
// Python's property-list writer: the version its upgrade ends at, whether the start-up could
// open the result, and the upgrade's statements on a private copy.

#include "library/migration/V3LibraryFile.h"

#include "library/predicates/Predicate.h"

#include "platform/sqlite/SqliteConnection.h"
#include "tests/support/CoreDataStoreFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/OlderLibraryFixtures.h"
#include "tests/support/PythonWorker.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace TestFile_library_migration_V3LibraryFileTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

// A keyed archive of one plain value (a Python literal), as hexadecimal text; written by the
// test process's kept interpreter, as a start of Python for each value costs more than the rest,
// and kept for every test process by the script's bytes, so a warm run starts no Python here.
std::string archivedValueHex(const std::string& literal)
{
    // The root refers to entry 1 of $objects, which is the value, as entry 0 is the $null marker.
    // The literal is pasted in as Python source, so 10000 is archived as a number and '10000' with
    // its quotes as a string.
    const std::string script =
        "import plistlib\nsys.stdout.write(plistlib.dumps({'$archiver': 'NSKeyedArchiver', '$version': 100000, "
        "'$top': {'root': plistlib.UID(1)}, '$objects': ['$null', " + literal + "]}, fmt=plistlib.FMT_BINARY).hex())\n";
    TempDir dir;
    const std::string path = dir.file("archive.py");
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before keptAnswer is given its path.
    std::ofstream(path) << script;
    return keptAnswer(path, "keyed archive as hexadecimal", [&] {
        int status = 0;
        const std::string hex = runPythonScript(script, "", &status);
        // EXPECT rather than ASSERT, as an ASSERT returns without a value and this lambda has to
        // return a string.
        EXPECT_EQ(status, 0) << hex;
        // A failed run's words are never kept as an answer.
        return status == 0 ? hex : std::string();
    });
}

// Turns two digits at a time into one byte, so "6270" becomes "bp". A single digit left at the end
// is ignored, and text that does not start with a hexadecimal digit makes std::stoi throw. Writing
// the bound as i + 1 keeps an empty text from wrapping the unsigned size below zero.
std::string bytesOfHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// A V3 library file at the stored version (a Python literal; empty for no version row).
void makeV3Library(const std::string& path, const std::string& version, const std::string& rows = "")
{
    // Neither albums nor tracks has the dynamic_range_dr and mqa columns here, which leaves them
    // for the upgrade to add. A test that passes its own rows has to match the column order of
    // these tables.
    std::string sql = "CREATE TABLE preferences (name TEXT PRIMARY KEY, value BLOB);"
                      "CREATE TABLE albums (album_id INTEGER PRIMARY KEY, title TEXT);"
                      "CREATE TABLE tracks (track_id INTEGER PRIMARY KEY, file_type TEXT, modified_date DOUBLE);"
                      "CREATE TABLE playlists (playlist_id INTEGER PRIMARY KEY, title TEXT, type INTEGER, "
                      "viewtype INTEGER, predicate BLOB, filter_browser BLOB);";
    // The X'' form stores the archive as a blob. Without a version the preferences table still
    // exists but has no row, which is a different case from a row whose value cannot be read.
    if (!version.empty())
        sql += "INSERT INTO preferences VALUES ('database_version', X'" + archivedValueHex(version) + "');";
    // The schema comes first in the same script, so the rows find their tables.
    sqliteShell(path, sql + rows);
}

}  // namespace

// Works on stored values alone, without a database: the bytes of the version row go in, and the
// version the library would have after its upgrade comes out.
TEST(V3LibraryFile, TheVersionTheUpgradeEndsAt)
{
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::int64_t> written;
    };
    // There are four outcomes. 10000 to 10002 are raised to 10100; 10003 and 20100 stay as they
    // are; a value that is there but is no archived number, such as the string '10000' or broken
    // bytes, gives 0; and a missing value gives no version at all. The last two must stay
    // distinct, so the results are optionals.
    const std::vector<Case> cases = {
        {bytesOfHex(archivedValueHex("10000")), 10100}, {bytesOfHex(archivedValueHex("10001")), 10100},
        {bytesOfHex(archivedValueHex("10002")), 10100}, {bytesOfHex(archivedValueHex("10003")), 10003},
        {bytesOfHex(archivedValueHex("20100")), 20100}, {bytesOfHex(archivedValueHex("'10000'")), 0},
        {std::string("bplist00 garbage"), 0},           {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Data::v3VersionAfterUpgrade(c.stored), c.written);
}

TEST(V3LibraryFile, OnlyAnUpgradeEndingAtAVersionTheStartUpOpensIsOffered)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        bool opens;
        // A fragment looked for inside the reported reason, not the whole text, so the wording
        // around it may change.
        const char* why;
    };
    // The first case can be upgraded, from 10001 to 10100, and is still refused, because what
    // counts is whether the start-up opens the version the upgrade ends at. The last two differ in
    // kind: one file is no database at all, the other is a database with other tables.
    const std::vector<Case> cases = {
        {"an upgraded revision", [](const std::string& p) { makeV3Library(p, "10001"); }, false, "version 10100"},
        {"a version of this line", [](const std::string& p) { makeV3Library(p, "20100"); }, true, ""},
        {"no version row", [](const std::string& p) { makeV3Library(p, ""); }, false, "no library version"},
        {"not a database", [](const std::string& p) { std::ofstream(p) << "text\n"; }, false, "not a library"},
        {"another schema", [](const std::string& p) { makeCoreDataStore(p, ""); }, false, "not a library"},
    };
    for (const auto& c : cases) {
        // The address of the case less the start of the vector is its index, giving v3-0.sqlite,
        // v3-1.sqlite and so on. This needs c to be a reference; a copy would have an unrelated
        // address.
        const std::string path = dir.file("v3-" + std::to_string(&c - cases.data()) + ".sqlite");
        c.make(path);
        // The hash is taken before the call and compared after it, so the question has to be
        // answered without changing a byte of the user's file, whether the answer is yes or no.
        const std::string before = sha256OfFile(path);
        std::string why;
        EXPECT_EQ(Data::v3LibraryUpgradeOpens(path, why), c.opens) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(sha256OfFile(path), before) << c.what;
    }
}

TEST(V3LibraryFile, TheUpgradeStatementsOnACopy)
{
    TempDir dir;
    const std::string copy = dir.file("copy.sqlite");
    // Five playlists with different types and view types: a readable rule, a rule blob that does
    // not convert, a playlist of type 7 with a rule, a folder whose other columns are NULL, and
    // one of type 1 without a rule. The filter blobs X'00' and X'01' are no archives. The rule
    // blobs are spliced in as SQL text.
    makeV3Library(copy, "10001",
                  "INSERT INTO tracks VALUES (1, 'Wave', 5.5), (2, 'FLAC', 6.5);"
                  "INSERT INTO playlists VALUES (1, 'Smart', 2, 1, " + archivedRuleBlob("genreNone") + ", X'00'),"
                  "(2, 'Bad rule', 2, 2, " + archivedRuleBlob("windowRoot") + ", NULL),"
                  "(3, 'Streaming', 7, 3, " + archivedRuleBlob("genreNone") + ", X'01'),"
                  "(4, 'Folder', 3, NULL, NULL, NULL), (5, 'Queue', 1, 1, NULL, NULL);");
    Data::V3Upgrade upgrade;
    {
        // The connection lives in its own block and is closed there, so the shell below reads the
        // finished file through a connection of its own. The result is declared outside the block
        // to outlast it.
        Platform::SqliteConnection c;
        ASSERT_EQ(c.openReadWriteCreate(copy), 0);
        upgrade = Data::upgradeV3LibraryRows(c);
        c.close();
    }
    EXPECT_TRUE(upgrade.upgraded);
    EXPECT_EQ(upgrade.version, 10100);
    // Counts the playlists gone through, not the rules gained: the folder and the queue had no
    // rule, and "Bad rule" lost its own, yet all five are counted.
    EXPECT_EQ(upgrade.playlistsConverted, 5);
    // Four statements give four lines in this order. The new columns stand after the existing
    // ones, the version has changed from an archive blob to a plain integer, the file type Wave
    // has become WAVE, and both modification dates, 5.5 and 6.5, have been reset to 0.0.
    EXPECT_EQ(sqliteShell(copy, "SELECT group_concat(name) FROM pragma_table_info('albums');"
                                "SELECT group_concat(name) FROM pragma_table_info('tracks');"
                                "SELECT typeof(value), value FROM preferences WHERE name = 'database_version';"
                                "SELECT group_concat(file_type || ':' || modified_date) FROM tracks;"),
              "album_id,title,dynamic_range_dr,mqa\n"
              "track_id,file_type,modified_date,dynamic_range_dr,mqa\n"
              "integer|10100\n"
              "WAVE:0.0,FLAC:0.0\n");
    // Types and view types are renumbered: type 2 becomes 1, 7 becomes 3, 3 becomes 2 and 1
    // becomes 14, while view type 1 becomes 2, 2 becomes 4, and both 3 and NULL become 1. The
    // first character of the rule is enough to tell a JSON object from an archive. Type and view
    // type have no ifnull, so a NULL left in either would drop that playlist from the joined text.
    EXPECT_EQ(sqliteShell(copy, "SELECT group_concat(title || '|' || type || '|' || viewtype || '|' || "
                                "ifnull(substr(predicate, 1, 1), '-') || '|' || ifnull(filter_browser, '-'), ',') "
                                "FROM playlists;"),
              "Smart|1|2|{|-,Bad rule|1|4|-|-,Streaming|3|1|{|-,Folder|2|1|-|-,Queue|14|2|-|-\n")
        << "rules as JSON or nothing, never archive bytes left in a JSON column";
}

TEST(V3LibraryFile, FilterColumnsBecomeCriteriaAndAnythingElseNone)
{
    TempDir dir;
    const std::string copy = dir.file("copy.sqlite");
    // The stored version is already 10100, so this also shows that playlist rows are converted in
    // a library whose number needs no raising. The damaged row is cast to a blob because a plain
    // string literal would be stored as text.
    makeV3Library(copy, "10100",
                  "INSERT INTO playlists VALUES (1, 'Columns', 2, 1, NULL, " + archivedFilterBrowserBlob("v3") + "),"
                  "(2, 'Dictionary', 2, 1, NULL, " + archivedFilterBrowserBlob("v3Dictionary") + "),"
                  "(3, 'Empty array', 2, 1, NULL, " + archivedFilterBrowserBlob("v3Empty") + "),"
                  "(4, 'No bytes', 2, 1, NULL, X''),"
                  "(5, 'Damaged', 2, 1, NULL, CAST('bplist00 damaged' AS BLOB)),"
                  "(6, 'Huge', 2, 1, NULL, " + archivedFilterBrowserBlob("coreDataHuge") + ");");
    Data::V3Upgrade upgrade;
    {
        Platform::SqliteConnection c;
        ASSERT_EQ(c.openReadWriteCreate(copy), 0);
        upgrade = Data::upgradeV3LibraryRows(c);
        c.close();
    }
    // All six are counted, although four of them end without any filter columns.
    EXPECT_EQ(upgrade.playlistsConverted, 6);
    // typeof tells an empty list, kept as the text [], from a column set to NULL. In the first row
    // hasNullSelected is written just for the two columns where it is true.
    EXPECT_EQ(sqliteShell(copy, "SELECT title || '|' || typeof(filter_browser) || '|' || ifnull(filter_browser, '-') "
                                "FROM playlists ORDER BY playlist_id;"),
              "Columns|text|[{\"selection\":[\"x\"],\"title\":\"Soloists\",\"criteria\":8},"
              "{\"selection\":[\"Baroque\"],\"title\":\"Periods\",\"criteria\":10},"
              "{\"selection\":[],\"hasNullSelected\":true,\"title\":\"Ratings\",\"criteria\":14},"
              "{\"selection\":[\"Band\",\"3\"],\"hasNullSelected\":true,\"title\":\"Artists\",\"criteria\":0}]\n"
              "Dictionary|null|-\n"
              "Empty array|text|[]\n"
              "No bytes|null|-\n"
              "Damaged|null|-\n"
              "Huge|null|-\n")
        << "older criteria 1-9 count from 1, 10-19 keep their number, anything else is dropped";
}

// A smart playlist of "none of" its rules is taken over as the negation it was, over the OR of
// its rules or over its one rule, never as "all of" them.
TEST(V3LibraryFile, NoneOfItsRulesStaysNoneOfThem)
{
    TempDir dir;
    const std::string copy = dir.file("copy.sqlite");
    makeV3Library(copy, "10100",
                  "INSERT INTO playlists VALUES (1, 'None of two', 2, 1, " + archivedRuleBlob("noneOfTwo") + ", NULL),"
                  "(2, 'None of one', 2, 1, " + archivedRuleBlob("noneOfOne") + ", NULL);");
    {
        Platform::SqliteConnection c;
        ASSERT_EQ(c.openReadWriteCreate(copy), 0);
        // The count is compared inside the block, as nothing else of the result is needed after
        // the connection closes.
        EXPECT_EQ(Data::upgradeV3LibraryRows(c).playlistsConverted, 2);
        c.close();
    }
    using Data::Predicate;
    using E = Data::PredicateExpression;
    // Builds one rule with the key on the left and the value on the right. The option stays 0 for
    // the title and bpm rules; the genre rule passes 1.
    const auto compare = [](Data::PredicateKey key, E right, Data::ComparisonType type, std::uint32_t option = 0) {
        return Predicate(E::forKey(key), std::move(right), type, option);
    };
    // Not (title begins with A or bpm is above 120). The OR inside matters: with an AND there, a
    // track that meets just one of the two rules would wrongly belong to the playlist.
    const Predicate noneOfTwo(
        Data::CompoundType::notPredicate,
        {Predicate(Data::CompoundType::orPredicate,
                   {compare(Data::PredicateKey::title, E(std::string("A")), Data::ComparisonType::beginsWith),
                    compare(Data::PredicateKey::bpm, E(std::int64_t{120}), Data::ComparisonType::greaterThan)})});
    // With a single rule the negation holds the comparison directly, with no OR between them.
    const Predicate noneOfOne(Data::CompoundType::notPredicate,
                              {compare(Data::PredicateKey::genre, E(std::string("Rock")), Data::ComparisonType::equalTo, 1)});
    // The expected text comes from the library's own writer, so this checks the structure of the
    // rules and not the spelling of their JSON. Type 2 has become 1 here too.
    EXPECT_EQ(sqliteShell(copy, "SELECT title || '|' || type || '|' || predicate FROM playlists ORDER BY playlist_id;"),
              "None of two|1|" + Predicate::toJsonText(noneOfTwo) + "\nNone of one|1|" + Predicate::toJsonText(noneOfOne) +
                  "\n");
}

}  // namespace TestFile_library_migration_V3LibraryFileTest
