// SPDX-License-Identifier: GPL-3.0-or-later
// The undo of a plain playlist's track list over a real library: undo and redo alternate
// between the two lists, a track gone meanwhile is left out instead of emptying the playlist,
// and a playlist gone meanwhile is a failed run that records nothing.

#include "controller/app/UndoStack.h"
#include "controller/lists/PlaylistTracksUndo.h"
#include "library/playlists/Playlist.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_controller_lists_PlaylistTracksUndoTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Controller::UndoStack;

namespace {

struct Library {
    LibraryFile file;
    Data::LibraryDatabase& db = *file.db;
    std::int64_t a = insertTrack(db, "A"), b = insertTrack(db, "B"), c = insertTrack(db, "C");
    std::int64_t playlist = 0;

    Library()
    {
        Data::Playlist record(&db);
        record.title = "Mix";
        EXPECT_TRUE(record.save());
        playlist = *record.playlistId;
    }
    void setList(const std::vector<std::int64_t>& ids)
    {
        Data::Playlist record(&db);
        ASSERT_TRUE(record.reload(playlist));
        ASSERT_TRUE(record.replaceTracks(ids));
    }
    std::string list()
    {
        return queryText(db, "SELECT group_concat(t.title, ' ') FROM (SELECT * FROM playlists_tracks WHERE playlist_id = " +
                                 std::to_string(playlist) + " ORDER BY position) x JOIN tracks t USING (track_id)");
    }
    // An edit from `before` to `after`, recorded as the callers record theirs.
    void edit(UndoStack& stack, const std::vector<std::int64_t>& before, const std::vector<std::int64_t>& after)
    {
        setList(before);
        setList(after);
        stack.push("Edit", [this, &stack, back = Controller::PlaylistTracksSnapshot(&db, playlist, before)] {
            Controller::restorePlaylistTracks(back, &stack);
        });
    }
};

}  // namespace

TEST(PlaylistTracksUndo, UndoAndRedoAlternateBetweenTheTwoLists)
{
    Library library;
    UndoStack stack;
    library.edit(stack, {library.a, library.b}, {library.c, library.a, library.b});
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(stack.undo());
        EXPECT_EQ(library.list(), "A B") << round;
        EXPECT_EQ(stack.redoName(), "Edit");
        ASSERT_TRUE(stack.redo());
        EXPECT_EQ(library.list(), "C A B") << round;
        EXPECT_EQ(stack.undoName(), "Edit");
    }
}

TEST(PlaylistTracksUndo, ATrackGoneMeanwhileIsLeftOutAndAPlaylistGoneRecordsNothing)
{
    Library library;
    UndoStack stack;
    library.edit(stack, {library.a, library.b, library.c}, {library.c});
    execSql(library.db, "DELETE FROM tracks WHERE track_id = " + std::to_string(library.b));
    EXPECT_EQ(stack.undoWithOutcome(), UndoStack::Outcome::done);
    EXPECT_EQ(library.list(), "A C");
    ASSERT_TRUE(stack.canRedo());

    execSql(library.db, "DELETE FROM playlists WHERE playlist_id = " + std::to_string(library.playlist));
    EXPECT_EQ(stack.redoWithOutcome(), UndoStack::Outcome::failed);
    EXPECT_FALSE(stack.canUndo());
    EXPECT_FALSE(stack.canRedo());
    EXPECT_EQ(queryInt(library.db, "SELECT count(*) FROM playlists_tracks"), 0);
}

}  // namespace TestFile_controller_lists_PlaylistTracksUndoTest
