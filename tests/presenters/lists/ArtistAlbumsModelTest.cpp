// SPDX-License-Identifier: GPL-3.0-or-later
// The library albums of one artist over a small library: the grid's sections and tile order as
// a remote page reads them, whole-artist play with its one undo entry, and the listener.

#include "presenters/lists/AlbumsLocalArtistListModel.h"

#include "controller/app/AppController.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace TestFile_presenters_lists_ArtistAlbumsModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Runs AlbumsLocalArtistListModel for one artist against a small library database and checks its
// tiles, sections, playback and reloads. Each test first writes albums through the `album` helper
// or direct inserts, then builds a grid with `model` and loads it with `fetch`. Answers arrive
// through the main queue, which is bound to the test's own thread, so nothing is delivered until a
// test pumps it with runUntil or runPending. Playback tests also hand the grid a LocalPlayQueue
// through `playQueue`, and they must wait for the queue to fill after playFrom has returned.
class ArtistAlbumsModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before any model is made: the tests pump this queue from their own thread to
        // receive answers.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // The deleter does nothing because `library` keeps ownership; this pointer only lends the
        // database to models that expect a shared_ptr. It is declared after `library`, so it is
        // destroyed first.
        database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        nina = insertArtist(*library.db, "Nina");
        other = insertArtist(*library.db, "Other");
    }
    // Drops callbacks still waiting, so that one test's leftovers do not run during the next.
    void TearDown() override { Dispatch::MainQueue::instance().clear(); }

    // An album of `owner` with one track per title, each performed by `performers`.
    std::int64_t album(const std::string& title, std::int64_t owner, const std::vector<std::string>& tracks,
                       const std::vector<std::int64_t>& performers, const std::string& date)
    {
        // `date` is pasted into the SQL as it stands, so it must be a numeric literal such as
        // "200". Larger values count as newer, which is what the order checks rely on.
        const auto id = insertAlbum(*library.db, title);
        linkAlbumArtist(*library.db, id, owner);
        execSql(*library.db, "UPDATE albums SET release_date = " + date + " WHERE album_id = " + std::to_string(id));
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const auto track = insertTrack(*library.db, tracks[i], id);
            // Numbers follow the order of the titles, starting at 1: {"o1", "o2"} become tracks 1
            // and 2, and the play tests expect them queued that way.
            execSql(*library.db, "UPDATE tracks SET track_number = " + std::to_string(i + 1) +
                                     " WHERE track_id = " + std::to_string(track));
            for (const auto performer : performers) linkTrackArtist(*library.db, track, performer);
        }
        return id;
    }

    std::shared_ptr<AlbumsLocalArtistListModel> model(bool asComposer = false)
    {
        // The grid is always Nina's; an album belonging to `other` can reach it only through
        // tracks Nina performs.
        return std::make_shared<AlbumsLocalArtistListModel>(nullptr, ListModelMode::RemoteClient, database, nina,
                                                            asComposer);
    }

    void fetch(AlbumsLocalArtistListModel& grid)
    {
        // The optional tells "no answer yet" from "answered false": the wait ends on either
        // answer, and the check after it demands success.
        std::optional<bool> answer;
        grid.fetchItems([&answer](bool ok) { answer = ok; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return answer.has_value(); }, std::chrono::minutes(1)));
        EXPECT_TRUE(*answer);
    }

    static std::vector<std::string> titles(const AlbumsLocalArtistListModel& grid)
    {
        std::vector<std::string> out;
        for (const auto& tile : grid.items) out.push_back(tile.title);
        return out;
    }
    static std::vector<std::string> headings(const AlbumsLocalArtistListModel& grid)
    {
        std::vector<std::string> out;
        // `end` is exclusive: two albums from the start read "0-2", and a section that follows
        // them begins at 2.
        for (const auto& section : grid.sections)
            out.push_back(section.heading + " " + std::to_string(section.first) + "-" + std::to_string(section.end));
        return out;
    }

    LibraryFile library;
    std::shared_ptr<Data::LibraryDatabase> database;
    std::int64_t nina = 0;
    std::int64_t other = 0;
};

}  // namespace

// Fetches the same grid before and after the artist gets albums of her own, so it also shows that
// a second fetch replaces tiles and sections instead of adding to them.
TEST_F(ArtistAlbumsModelTest, OwnAlbumsAndAppearancesFormTwoSectionsOnlyWhenThereAreAppearances)
{
    const std::string albums = Util::localizedString("ArtistAlbumsAlbums");
    const std::string appearing = Util::localizedString("ArtistAlbumsAppearing");

    // Only appearances: one section starting at 0.
    album("Guest", other, {"g1"}, {nina}, "100");
    auto grid = model();
    fetch(*grid);
    EXPECT_EQ(titles(*grid), std::vector<std::string>{"Guest"});
    EXPECT_EQ(headings(*grid), std::vector<std::string>{appearing + " 0-1"});

    // Own albums newest first, then the appearances; the second section starts where the first ends.
    album("Older", nina, {"o1", "o2"}, {nina}, "200");
    album("Newer", nina, {"n1"}, {nina}, "300");
    fetch(*grid);
    EXPECT_EQ(titles(*grid), (std::vector<std::string>{"Newer", "Older", "Guest"}));
    EXPECT_EQ(headings(*grid), (std::vector<std::string>{albums + " 0-2", appearing + " 2-3"}));
    EXPECT_EQ(grid->totalItems, 3);

    // The tiles are what a remote page lists, in that order.
    std::vector<std::string> pages;
    // The page comes through a callback, so the text is collected and the queue pumped until
    // something has arrived.
    grid->writePageJson(0, 10, [&pages](const std::string& page) { pages.push_back(page); }, false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !pages.empty(); }, std::chrono::minutes(1)));
    // Positions in the JSON text stand for the order of the tiles: a title found earlier is listed
    // earlier.
    const auto newer = pages[0].find("\"Newer\"");
    const auto guest = pages[0].find("\"Guest\"");
    ASSERT_NE(newer, std::string::npos);
    EXPECT_LT(newer, pages[0].find("\"Older\""));
    EXPECT_LT(pages[0].find("\"Older\""), guest);

    // The composer view never has sections.
    auto composer = model(true);
    fetch(*composer);
    EXPECT_TRUE(composer->sections.empty());

    // A model gone before the answer hears nothing.
    bool called = false;
    {
        auto gone = model();
        gone->fetchItems([&called](bool) { called = true; });
    }
    // The empty job makes the test wait on the database before it drains the main queue, giving an
    // answer the chance to arrive; `called` staying false then means something.
    library.db->runSync([] { return 0; });
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(called);
}

// Covers both forms of playFrom: with false the clicked tile is ignored and the whole artist is
// queued, with true only the album of that tile is.
TEST_F(ArtistAlbumsModelTest, WholeArtistPlayQueuesOwnAlbumsThenAppearancesAsOneUndoableChange)
{
    album("Guest", other, {"g1"}, {nina}, "100");
    album("Older", nina, {"o1", "o2"}, {nina}, "200");
    album("Newer", nina, {"n1"}, {nina}, "300");
    UndoStack undo;
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    // Gives the queue something to lose, so that the undo below has a visible state to restore.
    Data::Track kept;
    kept.title = "kept";
    queue->setTracks({kept}, 0, false, std::nullopt);
    const auto queued = [&] {
        std::vector<std::string> found;
        for (std::size_t i = 0; i < queue->count(); ++i) found.push_back(queue->trackAt(i).title);
        return found;
    };
    auto grid = model();
    fetch(*grid);
    EXPECT_FALSE(grid->playFrom(2, false));  // no queue
    grid->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
    // Whatever tile was clicked, the whole artist plays from its first own album.
    EXPECT_TRUE(grid->playFrom(2, false));
    // playFrom returns true before the queue is filled, hence the wait. Four is one track of
    // "Newer", two of "Older" and one of "Guest"; tile 2 was "Guest", yet "n1" comes first.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return queue->count() == 4; }, std::chrono::minutes(1)));
    EXPECT_EQ(queued(), (std::vector<std::string>{"n1", "o1", "o2", "g1"}));
    EXPECT_EQ(undo.undoName(), Util::localizedString("PlayQueueUndoSetTracks"));
    // A single undo must bring back "kept". Had the albums been added as separate changes, one
    // step would leave some of them queued.
    EXPECT_TRUE(undo.undo());
    EXPECT_EQ(queued(), std::vector<std::string>{"kept"});

    // One tile plays its album alone.
    EXPECT_TRUE(grid->playFrom(1, true));
    // The undo left one track, so a count of 2 can only come from this play. Tile 1 is "Older".
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return queue->count() == 2; }, std::chrono::minutes(1)));
    EXPECT_EQ(queued(), (std::vector<std::string>{"o1", "o2"}));
}

// Goes past filling the queue and checks that playback is requested exactly once, with and without
// shuffle.
TEST_F(ArtistAlbumsModelTest, TheArtistPagesPlayAndShuffleStartPlayback)
{
    album("Older", nina, {"o1", "o2"}, {nina}, "200");
    album("Newer", nina, {"n1"}, {nina}, "300");
    // The page's Play and Shuffle ask the albums list to play from its start (Shuffle turns the
    // queue's shuffle on first): the queue is replaced and the player is asked to start.
    for (const bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "Shuffle" : "Play");
        UndoStack undo;
        auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
        std::vector<std::string> started;
        // Captures `queue` by reference on purpose: a copy of the shared_ptr inside the queue's
        // own callback would make the queue keep itself alive.
        queue->startPlaybackCallback = [&](std::size_t index, std::size_t, bool, bool, bool, bool, const std::string&) {
            started.push_back(queue->trackAt(index).title);
        };
        // Shuffle must be on before playFrom, so that the new tracks are ordered by it when they
        // arrive.
        if (shuffled) queue->setShuffleMode(true);
        auto grid = model();
        fetch(*grid);
        grid->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
        ASSERT_TRUE(grid->playFrom(0, false));
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return queue->count() == 3; }, std::chrono::minutes(1)));
        // The start request may still be pending when the count reaches 3, so the main queue is
        // drained before counting starts.
        Dispatch::MainQueue::instance().runPending();
        ASSERT_EQ(started.size(), 1u) << "the queue was filled but nothing was started";
        // Play starts at the first own album's first track; Shuffle at the first of the order.
        if (!shuffled) {
            EXPECT_EQ(started.front(), "n1");
        }
    }
}

// Of a compilation the artist appears on, the whole-artist play queues the artist's own tracks
// alone: Play and Shuffle, whatever order the shuffle takes, never start with, nor play,
// another artist's track.
TEST_F(ArtistAlbumsModelTest, AWholeArtistPlayTakesOnlyTheArtistsTracksOfACompilation)
{
    album("Own", nina, {"own1"}, {nina}, "300");
    const auto various = insertAlbum(*library.db, "Various");
    linkAlbumArtist(*library.db, various, other);
    // Nina's track stands between two by the other artist, so taking the whole album, or just its
    // first track, would show up in the result.
    for (const auto& [title, performer] : {std::pair{"theirs1", other}, std::pair{"hers", nina},
                                           std::pair{"theirs2", other}}) {
        const auto track = insertTrack(*library.db, title, various);
        linkTrackArtist(*library.db, track, performer);
    }
    // Several seeds give the shuffle different chances to put a wrong track first.
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        UndoStack undo;
        auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(seed));
        std::vector<std::string> started;
        queue->startPlaybackCallback = [&](std::size_t index, std::size_t, bool, bool, bool, bool, const std::string&) {
            started.push_back(queue->trackAt(index).title);
        };
        queue->setShuffleMode(true);
        auto grid = model();
        fetch(*grid);
        grid->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
        ASSERT_TRUE(grid->playFrom(0, false));
        // Waits for any track rather than for two, so that a wrong selection is reported by the
        // comparison below with its titles.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return queue->count() > 0; }, std::chrono::minutes(1)));
        Dispatch::MainQueue::instance().runPending();
        std::vector<std::string> queued;
        for (std::size_t i = 0; i < queue->count(); ++i) queued.push_back(queue->trackAt(i).title);
        // Sorted because the queued order depends on the seed; only the set of tracks is fixed.
        std::sort(queued.begin(), queued.end());
        EXPECT_EQ(queued, (std::vector<std::string>{"hers", "own1"}));
        ASSERT_EQ(started.size(), 1u);
        EXPECT_TRUE(started.front() == "own1" || started.front() == "hers") << started.front();
    }
}

// Feeds hand-made change sets to libraryChanged and tells a reload from none by the number of
// tiles.
TEST_F(ArtistAlbumsModelTest, ANewAlbumOfTheArtistOrAChangeOfAShownOneReloadsTheGrid)
{
    const auto own = album("Own", nina, {"a"}, {nina}, "100");
    auto grid = model();
    fetch(*grid);
    const auto strange = album("Strange", other, {"s"}, {other}, "100");
    const auto mine = album("Mine", nina, {"m"}, {nina}, "100");
    struct Case {
        const char* name;
        Data::DbChangeSet changes;
        bool reload;
    };
    // Judging by the case names, the three lists of a change set are rows added, changed and
    // removed, in that order. The second case must reload because of `mine`, even though an album
    // of no interest comes before it.
    const std::vector<Case> cases = {
        {"another artist's new album", {{{"albums", strange}}, {}, {}}, false},
        {"a new album of the artist, among others", {{{"ALBUMS", strange}, {"albums", mine}}, {}, {}}, true},
        {"a shown album changed", {{}, {{"albums", own}}, {}}, true},
        {"an album not shown removed", {{}, {}, {{"albums", strange}}}, false},
        {"a shown album removed", {{}, {}, {{"albums", own}}}, true},
        {"playlists only", {{{"playlists", 1}}, {}, {}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dispatch::MainQueue::instance().runPending();
        grid = model();
        fetch(*grid);
        ASSERT_EQ(grid->items.size(), 2u);
        // The grid shows "Own" alone.
        std::erase_if(grid->items.edit(), [&](const VignetteItem& tile) { return tile.albumId != own; });
        ASSERT_EQ(grid->items.size(), 1u);
        grid->libraryChanged(c.changes);
        // A reload fetches again: the tiles come back whole.
        if (c.reload)
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return grid->items.size() == 2; },
                                                                 std::chrono::minutes(1)));
        else
            EXPECT_EQ(grid->items.size(), 1u);
    }
}

}  // namespace TestFile_presenters_lists_ArtistAlbumsModelTest
