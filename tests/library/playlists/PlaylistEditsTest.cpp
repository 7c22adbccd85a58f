// SPDX-License-Identifier: GPL-3.0-or-later
// Edits of the rows of plain playlists: rows before, edit, rows after; refusals; rollback and
// the caller's open transaction; the queries of which playlists hold which tracks.

#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace TestFile_library_playlists_PlaylistEditsTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// The predicate goes into the statement as SQL text: a caller with a rule brings its own single
// quotes, and the default is the keyword NULL. MAX finds the new row because the ids rise with
// each insert.
std::int64_t addPlaylist(LibraryDatabase& database, int type, const char* predicate = "NULL")
{
    execSql(database, "INSERT INTO playlists (title, type, predicate) VALUES ('P', " + std::to_string(type) + ", "
                          + predicate + ")");
    return queryInt(database, "SELECT MAX(playlist_id) FROM playlists");
}

// "position:track" of every row, in position order; tracks are named by the letters a..z
// (their ids are 1..26 in a new library).
std::string rows(LibraryDatabase& database, std::int64_t playlist)
{
    // The inner query sorts before group_concat joins the rows. Over no rows group_concat gives
    // NULL, which ifnull turns into the empty string the cases write for an empty playlist.
    return queryText(database, "SELECT ifnull(group_concat(position || ':' || char(96 + track_id), ' '), '') FROM "
                               "(SELECT * FROM playlists_tracks WHERE playlist_id = "
                                   + std::to_string(playlist) + " ORDER BY position)");
}

// Replaces the playlist's rows by those of a spec in the form rows() prints, written in the order
// given, gaps and all. For "0:a 4:b" the first round reads position 0 and track 1 and moves to
// index 4; the second reads position 4 and track 2 and ends the loop. An empty spec leaves no
// rows.
void setRows(LibraryDatabase& database, std::int64_t playlist, const std::string& spec)
{
    execSql(database, "DELETE FROM playlists_tracks WHERE playlist_id = " + std::to_string(playlist));
    std::size_t at = 0;
    while (at < spec.size()) {
        const std::size_t colon = spec.find(':', at);
        // The last item has no space after it: find gives npos, which min brings down to the
        // length of the spec.
        const std::size_t end = std::min(spec.find(' ', at), spec.size());
        execSql(database, "INSERT INTO playlists_tracks VALUES (" + std::to_string(playlist) + ", "
                              + spec.substr(at, colon - at) + ", " + std::to_string(spec[colon + 1] - 'a' + 1) + ")");
        at = end + 1;
    }
}

// Repeated letters stay repeated and in order: "abb" gives 1, 2, 2.
std::vector<std::int64_t> ids(const std::string& letters)
{
    std::vector<std::int64_t> result;
    for (char letter : letters) result.push_back(letter - 'a' + 1);
    return result;
}

}  // namespace

TEST(PlaylistEdits, RowsBeforeEditRowsAfter)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    // Inserted in alphabetical order into a new library, so that a is track 1 and h is track 8, as
    // the letter helpers assume.
    for (char letter = 'a'; letter <= 'h'; ++letter) insertTrack(db, std::string(1, letter));
    // One object serves all the cases while setRows changes the rows beneath it by SQL, so an edit
    // has to work from the positions in the database.
    Playlist playlist(&db, addPlaylist(db, 0));
    // An insert moves the rows from its position on by the number of tracks added: with two tracks
    // at 2, c d e go from 2 3 4 to 4 5 6. An append takes the highest position plus one, or 1 when
    // there are no rows. A removal renumbers what is left from 0: without 1 and 3, the rows at 0 2
    // 4 become 0 1 2.
    struct Case {
        const char* behaviour;
        const char* before;
        std::function<bool(const Playlist&)> edit;
        const char* after;
    } cases[] = {
        {"append to an empty playlist starts at 1", "", [](const Playlist& p) { return p.appendTracks(ids("abb")); },
         "1:a 2:b 3:b"},
        {"append after the highest position", "0:a 4:b", [](const Playlist& p) { return p.appendTracks(ids("c")); },
         "0:a 4:b 5:c"},
        {"insert at 0 moves every row", "0:a 1:b", [](const Playlist& p) { return p.insertTracks(0, ids("gh")); },
         "0:g 1:h 2:a 3:b"},
        {"insert at 0 where the first row was written last", "2:c 1:b 0:a",
         [](const Playlist& p) { return p.insertTracks(0, ids("g")); }, "0:g 1:a 2:b 3:c"},
        {"insert at 0 twice", "0:a 1:b",
         [](const Playlist& p) { return p.insertTracks(0, ids("g")) && p.insertTracks(0, ids("h")); }, "0:h 1:g 2:a 3:b"},
        {"insert below 0 inserts first", "0:a", [](const Playlist& p) { return p.insertTracks(-5, ids("g")); },
         "0:g 1:a"},
        {"insert in the middle", "0:a 1:b 2:c 3:d 4:e", [](const Playlist& p) { return p.insertTracks(2, ids("gh")); },
         "0:a 1:b 2:g 3:h 4:c 5:d 6:e"},
        {"insert past the end appends", "0:a 1:b", [](const Playlist& p) { return p.insertTracks(40, ids("g")); },
         "0:a 1:b 2:g"},
        {"insert into an empty playlist past 0 starts at 1", "", [](const Playlist& p) { return p.insertTracks(3, ids("g")); },
         "1:g"},
        {"remove with gaps renumbers from 0", "0:a 1:b 2:c 3:d 4:e",
         [](const Playlist& p) { return p.removeTracks({1, 3}); }, "0:a 1:c 2:e"},
        {"remove a position without a row still compacts", "0:a 3:b 7:c",
         [](const Playlist& p) { return p.removeTracks({5}); }, "0:a 1:b 2:c"},
        {"empty input changes nothing", "3:a", [](const Playlist& p) { return p.insertTracks(0, {}) && p.removeTracks({}); },
         "3:a"},
    };
    for (const auto& c : cases) {
        setRows(db, *playlist.playlistId, c.before);
        EXPECT_TRUE(c.edit(playlist)) << c.behaviour;
        EXPECT_EQ(rows(db, *playlist.playlistId), c.after) << c.behaviour;
    }
    setRows(db, *playlist.playlistId, "0:a 3:b 7:c");
    // Called directly, without an edit around it, and on the database thread through runSync. Gaps
    // close while the order stays: 0 3 7 become 0 1 2.
    EXPECT_TRUE(db.runSync([&] { return Playlist::compactPositions(db, *playlist.playlistId); }));
    EXPECT_EQ(rows(db, *playlist.playlistId), "0:a 1:b 2:c");
}

TEST(PlaylistEdits, RefusalsAndRollback)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    for (char letter = 'a'; letter <= 'c'; ++letter) insertTrack(db, std::string(1, letter));
    // Which kinds take which edit: (append, insert, remove).
    struct Kind {
        const char* behaviour;
        Playlist playlist;
        // The answer expected from each edit, true where the kind accepts it. The plain playlist
        // has to stay first in the array, as kinds[0] is used again after the loop.
        bool append, insert, remove;
    } kinds[] = {
        {"plain", Playlist(&db, addPlaylist(db, 0)), true, true, true},
        {"history takes appends only", Playlist(&db, addPlaylist(db, 18)), true, false, false},
        {"smart", Playlist(&db, addPlaylist(db, 1)), false, false, false},
        {"plain with a rule", Playlist(&db, addPlaylist(db, 0, "'{\"type\":0,\"value\":true}'")), false, false, false},
        {"folder", Playlist(&db, addPlaylist(db, 2)), false, false, false},
        {"streaming", Playlist(&db, Streaming::Service::Qobuz, "9"), false, false, false},
        {"unsaved", Playlist(&db), false, false, false},
    };
    for (auto& kind : kinds) {
        // Kinds without an id have no rows in the file to prepare.
        if (kind.playlist.playlistId) setRows(db, *kind.playlist.playlistId, "0:a 1:b");
        EXPECT_EQ(kind.playlist.appendTracks(ids("c")), kind.append) << kind.behaviour;
        EXPECT_EQ(kind.playlist.insertTracks(0, ids("c")), kind.insert) << kind.behaviour;
        EXPECT_EQ(kind.playlist.removeTracks({0}), kind.remove) << kind.behaviour;
        EXPECT_EQ(kind.playlist.removeTracks({}), kind.remove) << kind.behaviour;  // the refusal comes first
    }

    // A failing insert leaves the rows as they were.
    Playlist& plain = kinds[0].playlist;
    // The loop left other rows behind. This also has to run before the trigger exists, since it
    // inserts track c, which the trigger refuses.
    setRows(db, *plain.playlistId, "0:a 1:b 2:c");
    execSql(db, "CREATE TRIGGER refuse BEFORE INSERT ON playlists_tracks WHEN new.track_id = 3 BEGIN SELECT "
                "RAISE(ABORT, 'no'); END");
    // Track a goes in before c is refused, so by then b and c have made room and a new row stands:
    // both have to be undone. The failure comes back as false, not as an exception.
    EXPECT_FALSE(plain.insertTracks(1, ids("ac")));
    EXPECT_EQ(rows(db, *plain.playlistId), "0:a 1:b 2:c");

    // Inside the caller's transaction the edit's savepoint is released or rolled back, and
    // the transaction stays open.
    const auto inCallersTransaction = db.runSync([&] {
        db.connection().exec("BEGIN");
        // The refused insert comes first, so that the append after it shows the transaction can
        // still be written to.
        const bool failed = !plain.insertTracks(0, ids("c"));
        const bool appended = plain.appendTracks(ids("a"));
        // Read before COMMIT, which would end the transaction in any case.
        const bool open = db.connection().inTransaction();
        db.connection().exec("COMMIT");
        return failed && appended && open;
    });
    EXPECT_TRUE(inCallersTransaction);
    // Only the append is left: a at 3, one past the highest position.
    EXPECT_EQ(rows(db, *plain.playlistId), "0:a 1:b 2:c 3:a");
}

TEST(PlaylistEdits, WhichPlaylistsHoldWhichTracks)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    for (char letter = 'a'; letter <= 'd'; ++letter) insertTrack(db, std::string(1, letter));
    const std::int64_t one = addPlaylist(db, 0);
    const std::int64_t two = addPlaylist(db, 0);
    setRows(db, one, "0:a 1:b 2:a");
    setRows(db, two, "0:b");
    // Track 4 is in no playlist. The answer is then nullopt rather than an empty set, and the same
    // for an empty question.
    EXPECT_EQ(Playlist::playlistsContainingTracks({4}, db), std::nullopt);
    EXPECT_EQ(Playlist::playlistsContainingTracks({}, db), std::nullopt);
    // More ids than one statement binds.
    std::set<std::int64_t> many;
    // Of these ids only track 2 has rows, one in each playlist, so both playlists are found
    // through it alone.
    for (std::int64_t id = 2; id < 260000; ++id) many.insert(id);
    EXPECT_EQ(Playlist::playlistsContainingTracks(many, db), (std::set<std::int64_t>{one, two}));
    // Each entry is playlist, track, position. The order is by track and then by position, not by
    // playlist: track 2 stands at 0 in the second playlist and at 1 in the first. Track 4 adds no
    // entry.
    const std::vector<PlaylistTrackMembership> expected{{one, 1, 0}, {one, 1, 2}, {two, 2, 0}, {one, 2, 1}};
    EXPECT_EQ(Playlist::trackMemberships({1, 2, 4}, db), expected);
    // With the table gone the query itself fails. That has to throw, so that a failed read is not
    // taken for the nullopt that means no playlist. It comes last because the table is lost to
    // later queries.
    execSql(db, "ALTER TABLE playlists_tracks RENAME TO moved");
    EXPECT_THROW(Playlist::playlistsContainingTracks({1}, db), std::runtime_error);
}

}  // namespace TestFile_library_playlists_PlaylistEditsTest
