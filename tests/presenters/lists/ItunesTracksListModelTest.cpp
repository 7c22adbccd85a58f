// SPDX-License-Identifier: GPL-3.0-or-later
// The tracks of an iTunes playlist that the library holds: order by option and playlist kind,
// the header clicks, and a missing library file.

#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/lists/TracksItunesListModel.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace TestFile_presenters_lists_ItunesTracksListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Runs the track list of an iTunes playlist against three library tracks and an iTunes library
// built in memory. The fixture hands one reader to the models it makes, so a test can swap the
// library behind a model that already exists. A test sets the sort option and criteria, fetches
// while running the main queue, and reads the outcome as a string of one-letter titles. The cases
// cover playlist order against sorted order, clicks on column headers, and fetches that find no
// library or no such playlist.
struct ScriptedLibraryFile final : Platform::ITunesLibraryReader {
    std::shared_ptr<const Platform::ITunesLibrary> library;
    std::shared_ptr<const Platform::ITunesLibrary> open() override { return library; }
};

// Library tracks "b" (iTunes id 2), "a" (1) and "c" (top bit set); playlist 7 lists 2, 9 (not in
// the library), 1, -5, 2; playlist 8 is a folder with the same items.
struct ItunesTracks : LibraryFile {
    // Does not own the database: the empty deleter leaves that to db, which the base class has set
    // up before this member is initialised.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::shared_ptr<ScriptedLibraryFile> itunes = std::make_shared<ScriptedLibraryFile>();

    ItunesTracks()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // The LL suffixes give the three pairs one type, which the braced list needs in order to
        // be deduced.
        for (auto [title, id] : {std::pair{"b", 2LL}, std::pair{"a", 1LL}, std::pair{"c", -5LL}}) {
            const std::int64_t track = insertTrack(*db, title);
            // Ten seconds for each track, so a list's expected duration is simply ten times its
            // row count.
            execSql(*db, "UPDATE tracks SET itunes_persistent_id = " + std::to_string(id) +
                             ", total_time_seconds = 10 WHERE track_id = " + std::to_string(track));
        }
        auto made = std::make_shared<Platform::ITunesLibrary>();
        Platform::ITunesPlaylist plain;
        plain.persistentId = 7;
        plain.name = "Road";
        // Traced in playlist order: 2 is b, 9 matches nothing, 1 is a, -5 is c, and 2 is b again,
        // which gives "bacb".
        plain.itemPersistentIds = {2, 9, 1, -5, 2};
        // Copied after the name and items are filled in, so the two playlists differ only in id
        // and kind. A different order of rows can then only come from the kind.
        Platform::ITunesPlaylist folder = plain;
        folder.persistentId = 8;
        folder.kind = Platform::ITunesPlaylistKind::folder;
        made->playlists = {plain, folder};
        itunes->library = made;
    }
    ~ItunesTracks() { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<TracksItunesListModel> model(std::int64_t playlist)
    {
        return std::make_shared<TracksItunesListModel>(nullptr, ListModelMode::RemoteRequest, playlist, shared,
                                                       preferences, itunes);
    }
    static bool fetch(TracksItunesListModel& model)
    {
        std::optional<bool> result;
        model.fetchTracks([&](bool ok) { result = ok; });
        // The callback writes to a local by reference, so the wait must finish before the function
        // returns. After a timeout the check fails and the fetch counts as unsuccessful.
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::minutes(1)));
        return result.value_or(false);
    }
    static std::string titles(const TracksItunesListModel& model)
    {
        std::string out;
        // With one-letter titles the joined string shows the order, the number of rows and repeats
        // at once.
        for (const auto& row : model.rows) out += row->title;
        return out;
    }
};

}  // namespace

TEST(ItunesTracksListModel, OrderFollowsTheOptionAndThePlaylistKind)
{
    ItunesTracks library;
    struct Case {
        const char* behaviour;
        std::int64_t playlist;
        bool manualSorted;
        std::vector<SortCriterion> criteria;
        const char* titles;
    };
    // Playlist order keeps the repeated item, while a sorted list shows each track once, so the
    // same playlist has four rows or three. Sorting takes both the option, or a folder, and at
    // least one usable criterion; otherwise the list falls back to playlist order.
    const std::vector<Case> cases = {
        {"playlist order, an item twice twice, items without a track left out", 7, false, {{0, true}}, "bacb"},
        {"manual playlists sorted: by title, each track once", 7, true, {{0, true}}, "abc"},
        {"descending", 7, true, {{0, false}}, "cba"},
        {"a folder is always sorted", 8, false, {{0, true}}, "abc"},
        {"sorted but without criteria: playlist order", 7, true, {}, "bacb"},
        {"criteria beyond the menu are dropped", 7, true, {{33, true}, {-4, true}, {900, false}}, "bacb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A new model for each case, so no option or criterion carries over from the one before.
        auto model = library.model(c.playlist);
        model->setSortOption(c.manualSorted);
        model->setSortCriteria(c.criteria);
        ASSERT_TRUE(ItunesTracks::fetch(*model));
        EXPECT_EQ(ItunesTracks::titles(*model), c.titles);
        EXPECT_EQ(model->playlistName, "Road");
        // Counts rows, not playlist items: the five items of playlist 7 give 4 rows and 40 seconds
        // unsorted, 3 rows and 30 seconds sorted.
        EXPECT_EQ(model->totalCount, model->rows.size());
        EXPECT_DOUBLE_EQ(model->totalDuration, 10.0 * static_cast<double>(model->rows.size()));
    }
}

TEST(ItunesTracksListModel, HeaderClicksSortOnlyASortedList)
{
    ItunesTracks library;
    auto model = library.model(7);
    model->setSortOption(false);
    model->setSortCriteria({{0, true}});
    ASSERT_TRUE(ItunesTracks::fetch(*model));
    EXPECT_FALSE(model->setSortColumn(5, true));  // playlist order: refused
    // A list in playlist order reports no sort column, even though a title criterion is set.
    EXPECT_FALSE(model->sortColumn());

    model->setSortOption(true);
    std::vector<SortCriterion> told;
    // Captures what a header click reports, so the criteria told can be compared with the
    // descriptors the model holds.
    model->onSortCriteriaChanged = [&](std::vector<SortCriterion> criteria) { told = std::move(criteria); };
    EXPECT_FALSE(model->setSortColumn(7, true));   // Soloist sorts by nothing
    EXPECT_FALSE(model->setSortColumn(41, true));  // no such column
    model->setSortCriteria({{0, true}, {5, true}, {2, true}});  // title, artist, album
    // Keys 0, 1, 2 become 1, 0, 2: the clicked key moves to the front with its new direction, and
    // the others keep their order without a duplicate.
    ASSERT_TRUE(model->setSortColumn(5, false));  // Artist moves to the front, descending
    ASSERT_EQ(model->sortDescriptors.size(), 3u);
    EXPECT_EQ(model->sortDescriptors[0].key, 1);
    EXPECT_FALSE(model->sortDescriptors[0].ascending);
    EXPECT_EQ(model->sortDescriptors[1].key, 0);
    EXPECT_EQ(model->sortDescriptors[2].key, 2);
    EXPECT_EQ(model->sortColumn(), 5);
    EXPECT_FALSE(model->sortAscending());
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].criterion, 5);  // key 1 is criterion 5 of the track sort menu
    // A key not yet in the list is added rather than replacing one, so three descriptors become
    // four.
    ASSERT_TRUE(model->setSortColumn(19, true));  // Comments: a new key in front
    EXPECT_EQ(model->sortDescriptors.front().key, 14);
    EXPECT_EQ(model->sortDescriptors.size(), 4u);
}

TEST(ItunesTracksListModel, WithoutALibraryFileTheRowsStay)
{
    ItunesTracks library;
    auto model = library.model(7);
    ASSERT_TRUE(ItunesTracks::fetch(*model));
    ASSERT_EQ(ItunesTracks::titles(*model), "bacb");
    // The model shares this reader, so the change reaches it at its next fetch. That fetch fails
    // and must leave the rows already loaded in place.
    library.itunes->library = nullptr;
    EXPECT_FALSE(ItunesTracks::fetch(*model));
    EXPECT_EQ(ItunesTracks::titles(*model), "bacb");
    auto missing = library.model(99);
    // Here a library does open but holds no playlists, so the fetch for 99 fails for want of the
    // playlist and not of the file.
    library.itunes->library = std::make_shared<Platform::ITunesLibrary>();
    EXPECT_FALSE(ItunesTracks::fetch(*missing));
    auto unavailable = std::make_shared<TracksItunesListModel>(nullptr, ListModelMode::RemoteRequest, 7, library.shared,
                                                               library.preferences, Platform::unavailableITunesLibrary());
    EXPECT_FALSE(ItunesTracks::fetch(*unavailable));
}

}  // namespace TestFile_presenters_lists_ItunesTracksListModelTest
