// SPDX-License-Identifier: GPL-3.0-or-later
// The V3 edition's preferences, stored as keyed archives in the library's own table and
// written by Python's property-list writer, carried into their current keys: converted
// values, passwords in the credential store and never in the table, and every value that
// cannot be read left where it was.

#include "library/migration/LegacyPreferences.h"

#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/secrets/SecretStore.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/SourceTree.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace TestFile_library_migration_LegacyPreferencesTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::Service;

namespace {

// Two tests migrate archives into a temporary library and read the results back through
// LibraryPreferences; a third calls the converters directly. A Python script prints each archive
// as a name, a tab and hex. The first test stores those rows in the preferences table before
// migrating, while the second passes decoded pairs with the import's id maps. The expected strings
// depend on what that script prints, so script and tables must change together. The migration and
// the LibraryPreferences that reads after it share one secret store, because passwords travel
// through it.
TEST(LegacyPreferences, TheV3FormIsCarriedIntoTheCurrentKeys)
{
    TempHome home;
    LibraryFile file;
    auto& db = *file.db;
    // These rows must exist before the migration: the expected expanded rows name only playlist
    // 40, while 41 and 42 share a title and differ in type.
    execSql(db, "INSERT INTO playlists (playlist_id, title, type) VALUES (40, 'Folder A', 2), (41, 'Plain B', 0), "
                "(42, 'Plain B', 2)");
    std::string rows;
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + sourceDir() + "/tests/support/write_legacy_preferences.py'", &rows), 0);
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        // Without this stop a line lacking a tab would pass on whole as both name and hex, since
        // npos + 1 wraps round to 0.
        ASSERT_NE(tab, std::string::npos) << line;
        // The hex goes into a blob literal, so the archive's bytes, NULs included, arrive
        // unchanged and need no escaping. The name is pasted in as it is and must hold no single
        // quote.
        execSql(db, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('" + line.substr(0, tab) + "', x'" +
                        line.substr(tab + 1) + "')");
    }
    // Both snapshots are taken after the rows are stored and before the migration runs. hex()
    // keeps the comparison exact for binary values, which could be cut at a NUL if read as text.
    const std::string bookletBefore = queryText(db, "SELECT hex(value) FROM preferences WHERE name = 'AlbumBookletDisplayMode'");
    const std::string artistsBefore =
        queryText(db, "SELECT hex(value) FROM preferences WHERE name = 'LocalFavoriteArtistsSortCriteria'");

    auto secrets = std::make_shared<MemorySecretStore>();
    Data::migrateLegacyPreferences(db, secrets);
    Data::LibraryPreferences preferences(db, secrets);

    struct Case {
        const char* key;
        std::string value;
    };
    // Values are compared as exact text, so member order, the missing spaces and the form of the
    // widths (120.0, 80.5, 3.25) all count. The id holding a quotation mark checks that it is
    // escaped in the JSON.
    const std::vector<Case> cases = {
        {"LibraryLastiTunesSynchronization", "1678307200"},
        {"LibrarySyncFoldersAtStartup", "1"},
        {"TrackListColumnsLocalTrackList",
         "[{\"id\":\"title\",\"visible\":true,\"width\":120.0},{\"id\":\"artist\",\"visible\":true,\"width\":80.5},"
         "{\"id\":\"x\",\"visible\":true,\"width\":30.0}]"},
        {"TrackListColumnsStreamingAlbumsTrackstidal",
         "[{\"id\":\"a\\\"q\",\"visible\":true,\"width\":1.0},{\"id\":\"c\",\"visible\":true,\"width\":3.25}]"},
        {"ItunesPlaylistViewType", "2"},
        {"LocalFavoriteAlbumsSortCriteria", "4"},
        {"StreamingFavoritesViewTypeqobuz", "4"},  // the purchases row comes later and stands
        {"LocalFavoriteTracksSortCriteria", "4"},
        {"LocalFavoriteTracksSortAscending", "0"},
        {"AlbumCollectionViewCellSize", "151.26"},
        {"LibrarySavedSourceListExpandedRows", "[{\"Id\":40,\"IsItunes\":false}]"},
    };
    for (const auto& c : cases) EXPECT_EQ(preferences.getValue(c.key), c.value) << c.key;
    // The order of the descriptors is part of the result, as the first one is the leading sort
    // key. Key 2 is the number the last test gets from album.title.
    EXPECT_EQ(preferences.getLibraryTrackListSortDescriptors(),
              (std::vector<Data::TrackSortDescriptor>{{2, true}, {16, false}}));
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM preferences WHERE name = 'TrackListColumnsLocalAlbumsTracks'"), 0)
        << "an empty column list removes the row";

    // Passwords: in the credential store, and nowhere in the table.
    EXPECT_EQ(preferences.getStreamingUsername(Service::Qobuz), "anna");
    EXPECT_EQ(preferences.getStreamingPassword(Service::Qobuz), "s3cret-qobuz");
    // Both sides are cast to BLOB so that instr compares bytes and looks past any NUL inside an
    // archive. A count of 0 also shows that the archive which carried the password is no longer in
    // the table.
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM preferences WHERE instr(CAST(value AS BLOB), "
                           "CAST('s3cret-qobuz' AS BLOB)) > 0"),
              0);
    EXPECT_EQ(preferences.getStreamingPassword(Service::TIDAL), "") << "the older TIDAL form cannot be read here";

    // What could not be read or converted stays as it was stored.
    EXPECT_EQ(queryText(db, "SELECT hex(value) FROM preferences WHERE name = 'AlbumBookletDisplayMode'"),
              bookletBefore);
    EXPECT_EQ(queryText(db, "SELECT hex(value) FROM preferences WHERE name = 'LocalFavoriteArtistsSortCriteria'"),
              artistsBefore);
    // A binary property list begins with the eight bytes bplist00, so finding them shows that the
    // row still holds its archive and not a converted value.
    EXPECT_EQ(queryText(db, "SELECT substr(value, 1, 8) FROM preferences WHERE name = 'MetadataIsPanelOpen'"),
              "bplist00");
}

// Turns each pair of hex digits into one byte, so "6270" becomes "bp". The bound i + 1 < size()
// leaves out an odd last digit and copes with an empty string, where size() - 1 would wrap. A pair
// such as "zz" makes std::stoi throw.
std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Here the archives never enter the preferences table: they are handed over as name and byte
// pairs, together with the maps that link older object addresses to the new ids.
TEST(LegacyPreferences, TheCoreDataFormIsCarriedWithTheImportsMaps)
{
    TempHome home;
    LibraryFile file;
    auto& db = *file.db;
    const std::int64_t album = insertAlbum(db, "Kept");
    std::string rows;
    ASSERT_EQ(runCommand("/usr/bin/python3 '" + sourceDir() + "/tests/support/write_legacy_preferences.py' coredata", &rows), 0);
    std::vector<std::pair<std::string, std::string>> archived;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        archived.emplace_back(line.substr(0, tab), fromHex(line.substr(tab + 1)));
    }
    // The archives refer to albums and playlists by object address, which means nothing in the new
    // library until these maps give its id. No playlist row is inserted in this test, so the 40
    // expected in the expanded rows can only come from the map.
    Data::LegacyObjectMaps maps;
    maps.albums["x-coredata://U/Album/p1"] = {album};
    maps.playlists["x-coredata://U/Playlist/p7"] = 40;
    maps.latestTrackModification = 1600000000;
    auto secrets = std::make_shared<MemorySecretStore>();
    Data::migrateLegacyPreferences(db, archived, maps, secrets);

    Data::LibraryPreferences preferences(db, secrets);
    struct Case {
        const char* key;
        std::string value;
    };
    // The first value equals maps.latestTrackModification. The empty string is what getValue gives
    // for a key that was not written.
    const std::vector<Case> cases = {
        {"LibraryLastiTunesSynchronization", "1600000000"},
        {"TrackListColumnsLocalAlbumsTracks", ""},  // the lengths differ: nothing written
        {"TrackListColumnsStreamingTrackListqobuz", "[{\"id\":\"t\",\"visible\":true,\"width\":50.0}]"},
        {"TrackListColumnsStreamingTrackListhrastreaming", "[{\"id\":\"t\",\"visible\":true,\"width\":50.0}]"},
        {"LibrarySavedSourceListExpandedRows", "[{\"Id\":40,\"IsItunes\":false}]"},
        {"StreamingPlaylistViewTypehrastreaming", "4"},
    };
    for (const auto& c : cases) EXPECT_EQ(preferences.getValue(c.key), c.value) << c.key;
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM preferences WHERE name = 'AlbumBookletDisplayMode'"), 0)
        << "no archive: nothing written";
    // The date can reach this row only through the album map, which ties the archived address to
    // the id inserted above.
    EXPECT_EQ(queryInt(db, "SELECT favorite_date IS NOT NULL FROM albums WHERE album_id = " + std::to_string(album)), 1);
    EXPECT_EQ(preferences.getStreamingPassword(Service::Qobuz), "hash-pw");
    EXPECT_EQ(queryInt(db, "SELECT count(*) FROM preferences WHERE instr(CAST(value AS BLOB), CAST('hash-pw' AS BLOB)) > 0"),
              0);
}

TEST(LegacyPreferences, ConversionsOfLayoutsSortsAndViewTypes)
{
    Data::PlistValue layout;
    layout.kind = Data::PlistValue::Kind::dictionary;
    EXPECT_EQ(Data::convertLegacyColumnLayout(layout), "") << "no arrays";
    // Only 1 and 3 have a counterpart of their own here; 0, 2 and the out-of-range 5 all become 2.
    for (const auto& [older, current] : std::vector<std::pair<int, int>>{{1, 1}, {3, 4}, {0, 2}, {2, 2}, {5, 2}})
        EXPECT_EQ(Data::legacyViewType(older), current) << older;
    Data::PlistValue notArray;
    EXPECT_TRUE(Data::convertLegacySortDescriptors(notArray).empty());

    // An older sort list names its keys either way the older editions did: their object
    // model's property names or their columns'; a key the library cannot sort on is left out.
    const auto entry = [](const std::string& key, bool ascending) {
        Data::PlistValue name;
        name.kind = Data::PlistValue::Kind::string;
        name.bytes = key;
        Data::PlistValue flag;
        flag.kind = Data::PlistValue::Kind::boolean;
        flag.boolean = ascending;
        Data::PlistValue made;
        made.kind = Data::PlistValue::Kind::dictionary;
        made.members = {{"Key", name}, {"Asc", flag}};
        return made;
    };
    Data::PlistValue sorts;
    sorts.kind = Data::PlistValue::Kind::array;
    // The unknown key stands third, between valid ones, so dropping it must move playCount from
    // index 3 to index 2 without disturbing the order.
    sorts.items = {entry("album.title", true), entry("sort_binary_artists", false), entry("noSuchKey", true),
                   entry("playCount", false)};
    const auto converted = Data::convertLegacySortDescriptors(sorts);
    // Stops the test here if the count is wrong, since the lines below index up to 2.
    ASSERT_EQ(converted.size(), 3u);
    EXPECT_EQ(converted[0].key, 2);
    EXPECT_TRUE(converted[0].ascending);
    EXPECT_EQ(converted[1].key, 1);
    EXPECT_FALSE(converted[1].ascending);
    EXPECT_EQ(converted[2].key, 27);
    EXPECT_FALSE(converted[2].ascending);
}

}  // namespace

}  // namespace TestFile_library_migration_LegacyPreferencesTest
