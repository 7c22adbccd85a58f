// SPDX-License-Identifier: GPL-3.0-or-later
// Entries of manual playlists: appending, replacing, refusals, folders and the history; the
// tracks of rule-based playlists and folders.

#include "library/playlists/Playlist.h"
#include "library/predicates/Predicate.h"
#include "library/tracks/Track.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_library_playlists_PlaylistEntriesTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// A constant rule that is true for any track. On a playlist of type 0 its mere presence makes
// edits refused.
constexpr const char* kRule = "{\"type\":0,\"value\":true}";

// Title and predicate are put between single quotes unescaped, so neither may contain one; the
// JSON rules use double quotes and pass. A null parent or predicate is written as NULL.
std::int64_t insertPlaylist(LibraryDatabase& database, const std::string& title, int type,
                            std::optional<std::int64_t> parent = std::nullopt, const char* predicate = nullptr)
{
    execSql(database, "INSERT INTO playlists (title, type, parent_id, predicate) VALUES ('" + title + "', "
                          + std::to_string(type) + ", " + (parent ? std::to_string(*parent) : "NULL") + ", "
                          + (predicate ? "'" + std::string(predicate) + "'" : "NULL") + ")");
    return queryInt(database, "SELECT MAX(playlist_id) FROM playlists");
}

// Keeps the order of the entries and any repeated track, so one comparison checks both; no entries
// give an empty string.
std::string idsOf(const std::vector<PlaylistEntry>& entries)
{
    std::string text;
    for (const auto& entry : entries) text += (text.empty() ? "" : ",") + std::to_string(entry.trackId);
    return text;
}

}  // namespace

// An edit of a playlist's entries whose insert is refused (a trigger stands for a write the
// file refuses) is undone whole: the rows moved to make room and those inserted before
// the refusal go back, as the sqlite3 shell reads the file.
TEST(PlaylistEntries, AnEditWhoseInsertFailsLeavesTheEntriesAsTheyWere)
{
    TempDir dir;
    const std::string path = (dir.path() / "library.db").string();
    auto database = makeNewLibrary(path);
    const std::int64_t a = insertTrack(*database, "A");
    const std::int64_t b = insertTrack(*database, "B");
    const std::int64_t x = insertTrack(*database, "X");
    const std::int64_t refused = insertTrack(*database, "Refused");
    const std::int64_t normal = insertPlaylist(*database, "Mix", 0);
    Playlist mix(database.get(), normal);
    // Appended before the trigger is made. An empty playlist starts at 1, which is why the text
    // expected at the end has positions 1 and 2.
    ASSERT_TRUE(mix.appendTracks({a, b}));
    execSql(*database, "CREATE TRIGGER refuse_entry BEFORE INSERT ON playlists_tracks WHEN NEW.track_id = "
                           + std::to_string(refused) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The form in which the sqlite3 shell prints rows by default: columns parted by a bar, one row
    // a line.
    const std::string before = "1|" + std::to_string(a) + "\n2|" + std::to_string(b) + "\n";

    // Track x comes before the refused one in both calls, so each edit has already written a row
    // when it fails; the insert at 0 has also moved the two old rows.
    EXPECT_FALSE(mix.insertTracks(0, {x, refused}));
    EXPECT_FALSE(mix.appendTracks({x, refused}));
    // The list written anew (a sort, a reorder, an undo) clears the old entries first: a
    // refused entry takes the clearing back with it.
    EXPECT_FALSE(mix.replaceTracks({refused, x}));
    // Here the refused track is last: the old entries are cleared and x and b written when it
    // fails, whereas in the call before nothing new had been written yet.
    EXPECT_FALSE(mix.replaceTracks({x, b, refused}));
    // Closed and released first, so that the shell, a process of its own, reads what the file
    // holds and not what this connection sees.
    database->close();
    database.reset();
    EXPECT_EQ(sqliteShell(path, "SELECT position, track_id FROM playlists_tracks WHERE playlist_id = "
                                    + std::to_string(normal) + " ORDER BY position;"),
              before);
}

TEST(PlaylistEntries, AppendReplaceAndTheirRefusals)
{
    TempDir dir;
    auto database = makeNewLibrary((dir.path() / "library.db").string());
    std::int64_t a = insertTrack(*database, "A");
    std::int64_t b = insertTrack(*database, "B");
    std::int64_t c = insertTrack(*database, "C");
    std::int64_t normal = insertPlaylist(*database, "Mix", 0);
    // A single row at position 7 sets the count and the highest position apart: the two appended
    // tracks must land at 8 and 9, not at 1 and 2.
    execSql(*database, "INSERT INTO playlists_tracks VALUES (" + std::to_string(normal) + ", 7, " + std::to_string(b) + ")");

    Playlist mix(database.get(), normal);
    EXPECT_TRUE(mix.appendTracks({a, c}));
    auto entries = mix.trackEntries();
    EXPECT_EQ(idsOf(entries), std::to_string(b) + "," + std::to_string(a) + "," + std::to_string(c));
    EXPECT_EQ(entries.back().position, 9);  // after the highest position, not the count

    // Track b is not in the new list and has to go; the order is the one given, not that of the
    // ids.
    EXPECT_TRUE(mix.replaceTracks({c, a}));
    EXPECT_EQ(idsOf(mix.trackEntries()), std::to_string(c) + "," + std::to_string(a));

    std::vector<std::pair<const char*, Playlist>> refused;
    refused.emplace_back("smart", Playlist(database.get(), insertPlaylist(*database, "Rule", 1, std::nullopt, "{}")));
    refused.emplace_back("normal with a rule",
                         Playlist(database.get(), insertPlaylist(*database, "Odd", 0, std::nullopt, kRule)));
    refused.emplace_back("folder", Playlist(database.get(), insertPlaylist(*database, "Folder", 2)));
    // Built without a database, so a refusal has to come before any access to one.
    refused.emplace_back("streaming", Playlist(Streaming::Service::TIDAL, "abc"));
    for (auto& [behaviour, playlist] : refused) {
        EXPECT_FALSE(playlist.appendTracks({a})) << behaviour;
        EXPECT_FALSE(playlist.replaceTracks({a})) << behaviour;
    }
    // The two rows are c and a of the first playlist. Counted over the whole table, so a refused
    // edit that wrote a row to any playlist would show.
    EXPECT_EQ(queryInt(*database, "SELECT COUNT(*) FROM playlists_tracks"), 2);
    // An id without a row in the file is refused by the constructor, so no object for a missing
    // playlist comes about.
    EXPECT_THROW(Playlist(database.get(), 999), std::runtime_error);
}

TEST(PlaylistEntries, FolderTracksAndTheHistoryPlaylist)
{
    TempDir dir;
    auto database = makeNewLibrary((dir.path() / "library.db").string());
    std::int64_t a = insertTrack(*database, "A");
    std::int64_t b = insertTrack(*database, "B");
    std::int64_t folder = insertPlaylist(*database, "Folder", 2);
    // The leading digits make the order by title agree with the order of creation, so the expected
    // list holds by either.
    Playlist first(database.get(), insertPlaylist(*database, "1 first", 0, folder));
    Playlist second(database.get(), insertPlaylist(*database, "2 second", 0, folder));
    ASSERT_TRUE(first.appendTracks({b}));
    ASSERT_TRUE(second.appendTracks({a, b}));

    std::vector<Track> tracks;
    // The tracks come back through the second argument; the return value only tells whether the
    // read succeeded. The first child gives B, the second A and B. B stays in twice, since the
    // entries of plain playlists are not merged.
    ASSERT_TRUE(Playlist(database.get(), folder).tracks(true, tracks));
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].title, "B");
    EXPECT_EQ(tracks[1].title, "A");
    EXPECT_EQ(tracks[2].title, "B");

    Playlist history = Playlist::history(*database);
    EXPECT_EQ(history.type, PlaylistType::history);
    EXPECT_TRUE(history.appendTracks({a}));
    // Asked for again, the history is the same row: the id matches and the table still holds one
    // playlist of type 18.
    EXPECT_EQ(Playlist::history(*database).playlistId, history.playlistId);
    EXPECT_EQ(queryInt(*database, "SELECT COUNT(*) FROM playlists WHERE type = 18"), 1);
    // Compared with a second object made from the same id, so sameness rests on the playlist and
    // not on the object.
    EXPECT_TRUE(history.isSamePlaylist(Playlist(database.get(), *history.playlistId)));
    EXPECT_FALSE(history.isSamePlaylist(first));
}

TEST(PlaylistEntries, RuleBasedAndFolderTracksListATrackOnce)
{
    TempDir dir;
    auto database = makeNewLibrary((dir.path() / "library.db").string());
    LibraryDatabase& db = *database;
    const std::int64_t duet = insertTrack(db, "Duet");
    const std::int64_t solo = insertTrack(db, "Solo");
    insertTrack(db, "Other");
    // The last argument is the source: 1 makes this a streaming track, which the expected lists
    // leave out. It has no artist and another title, so neither rule matches it.
    insertTrack(db, "Streamed", std::nullopt, 1);
    const std::int64_t anna = insertArtist(db, "Anna Smith");
    const std::int64_t anne = insertArtist(db, "Anne Smith");
    // Both artists of Duet contain "Smith", so a plain join over the artists would give the track
    // twice.
    linkTrackArtist(db, duet, anna);
    linkTrackArtist(db, duet, anne);
    linkTrackArtist(db, solo, anne);
    const std::string smiths = Predicate::toJsonText(Predicate(PredicateExpression::forKey(PredicateKey::artistsNames),
                                                               PredicateExpression(std::string("Smith")),
                                                               ComparisonType::contains));
    const std::string duetRule = Predicate::toJsonText(Predicate(PredicateExpression::forKey(PredicateKey::title),
                                                                 PredicateExpression(std::string("Duet")),
                                                                 ComparisonType::equalTo));
    const std::int64_t folder = insertPlaylist(db, "Folder", 2);
    const std::int64_t smart = insertPlaylist(db, "Smiths", 1, folder, smiths.c_str());
    // Matches Duet a second time inside the folder, through another rule than the one on artists.
    insertPlaylist(db, "Duets", 1, folder, duetRule.c_str());
    Playlist plain(&db, insertPlaylist(db, "Plain", 0, folder));
    // Solo also matches the artist rule, so the folder reaches it by a rule and by a plain entry.
    ASSERT_TRUE(plain.appendTracks({solo}));

    struct Case {
        const char* behaviour;
        std::int64_t playlist;
        // Titles in the order expected. For the folder, the two rules give Duet and Solo, then
        // Duet again, which is dropped; the plain child adds its Solo even though a rule has
        // already listed it.
        std::vector<std::string> titles;
    } cases[] = {
        {"a track matched through two artists comes once", smart, {"Duet", "Solo"}},
        {"a folder: the rules' tracks once each, then the plain children's", folder, {"Duet", "Solo", "Solo"}},
    };
    for (const auto& c : cases) {
        // A new vector for each case, so tracks of the case before cannot slip into the
        // comparison.
        std::vector<Track> tracks;
        ASSERT_TRUE(Playlist(&db, c.playlist).tracks(true, tracks)) << c.behaviour;
        std::vector<std::string> titles;
        for (const auto& track : tracks) titles.push_back(track.title);
        EXPECT_EQ(titles, c.titles) << c.behaviour;
    }
}

}  // namespace TestFile_library_playlists_PlaylistEntriesTest
