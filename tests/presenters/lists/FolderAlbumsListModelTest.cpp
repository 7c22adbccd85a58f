// SPDX-License-Identifier: GPL-3.0-or-later
// The albums grid of one folder on a small library with two volumes and folders whose names
// look like patterns ("A_B", "A%") or differ only in case: each folder lists only its own
// albums, its counts equal what sqlite3 finds, and an album's tracks stay inside the folder.

#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/LocalFolderAlbumsListModel.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace TestFile_presenters_lists_FolderAlbumsListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// One track. The volume and folder are written to the track's own columns, and an album named in
// several rows gets one track from each.
struct Row {
    const char* album;
    const char* volume;
    const char* folder;
    int seconds;
};

// One album per folder, and "Split" whose tracks lie in "A" and in "A_B".
const Row kRows[] = {{"InA", "v1", "A", 100},       {"InA", "v1", "A", 50},        {"InAB", "v1", "A_B", 7},
                     {"InAPercent", "v1", "A%", 9},  {"InASub", "v1", "A/b", 20},    {"InLowerA", "v1", "a", 3},
                     {"OtherVolume", "v2", "A", 40}, {"Split", "v1", "A", 5},        {"Split", "v1", "A_B", 6},
                     {"InAB2", "v1", "AB", 1}};

// Fills a fresh library from kRows and builds models on it. The models share its database and
// preferences, so a FolderLibrary has to outlive the models it makes.
struct FolderLibrary : LibraryFile {
    // The deleter does nothing because the base keeps ownership of the database. This pointer only
    // meets the model's parameter type and does not prolong the database's life.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    // Album title to album id. It also tells the constructor whether a row's album has been
    // inserted already.
    std::map<std::string, std::int64_t> albums;

    FolderLibrary()
    {
        // Bound before any model exists, since the tests run the queue from this same thread
        // through pumpUntil.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // Counts over all rows, not per album, and becomes part of the track title. The two
        // "Split" rows are the eighth and ninth, so their tracks are "Split8" and "Split9".
        int number = 0;
        for (const Row& row : kRows) {
            // An album takes its volume and folder from its first row only. "Split" is therefore
            // filed under "A", although its second track lies in "A_B".
            if (!albums.count(row.album)) {
                albums[row.album] = insertAlbum(*db, row.album);
                execSql(*db, "UPDATE albums SET parent_dev_or_strmid = '" + std::string(row.volume)
                                 + "', parent_folder = '" + row.folder + "' WHERE album_id = "
                                 + std::to_string(albums[row.album]));
            }
            ++number;
            const std::int64_t track = insertTrack(*db, row.album + std::to_string(number), albums[row.album], 0,
                                                   std::string(row.folder) + "/" + std::to_string(number) + ".flac");
            execSql(*db, "UPDATE tracks SET location_dev_or_strmid = '" + std::string(row.volume)
                             + "', parent_folder = '" + row.folder + "', total_time_seconds = "
                             + std::to_string(row.seconds) + ", track_number = " + std::to_string(number)
                             + " WHERE track_id = " + std::to_string(track));
        }
    }

    // There is no app controller behind the model, and only "v1" counts as mounted. A model for
    // "v2" still lists its albums.
    std::shared_ptr<LocalFolderAlbumsListModel> model(const std::string& volume, const std::string& folder,
                                                      ListModelMode mode = ListModelMode::RemoteRequest)
    {
        auto made = std::make_shared<LocalFolderAlbumsListModel>(nullptr, mode, volume, folder, shared, preferences);
        made->availableLocations = {"v1"};
        return made;
    }

    // What sqlite3 counts for the folder, spelt another way: equal, or under it by GLOB.
    std::pair<std::size_t, double> sqliteCount(const std::string& volume, const std::string& folder, bool deep)
    {
        std::string where = "parent_folder = '" + folder + "'";
        if (deep) where = "(" + where + " OR parent_folder GLOB '" + folder + "/*')";
        // The library holds its file exclusively: the peer reads a copy.
        const std::string copy = path + ".peer";
        // Each case counts again, so a copy left by the previous case is overwritten.
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        std::string output;
        // sum() over no rows is NULL. The ifnull turns it into 0, so an empty folder still prints
        // two numbers for sscanf to read.
        runCommand("sqlite3 -batch '" + copy + "' \"SELECT count(*) || ' ' || ifnull(sum(total_time_seconds), 0) FROM tracks "
                       "WHERE source = 0 AND location_dev_or_strmid = '" + volume + "' AND " + where + "\"",
                   &output);
        std::size_t count = 0;
        double seconds = 0;
        std::sscanf(output.c_str(), "%zu %lf", &count, &seconds);
        return {count, seconds};
    }
};

// Runs the main queue on the calling thread until done() holds. After a minute it records a
// failure, but the assertion returns from this helper only and the caller carries on.
void pumpUntil(const std::function<bool()>& done)
{
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(done, std::chrono::minutes(1)));
}

// A set ignores order and would hide an album listed twice. The totalItems check on the page
// covers the number of albums.
std::set<std::string> titles(const LocalFolderAlbumsListModel& model)
{
    std::set<std::string> found;
    for (const auto& item : model.items) found.insert(item.title);
    return found;
}

TEST(FolderAlbumsListModel, EachFolderListsOnlyItsOwnAlbumsAndCountsWhatSqliteCounts)
{
    FolderLibrary library;
    struct Case {
        std::string volume, folder;
        bool deep;
        std::set<std::string> albums;
    };
    // The folder "A_B" shows that albums and tracks are counted apart: it lists only "InAB", but
    // its totals are 2 tracks and 13 seconds because "Split9" lies there too. "A/" must behave
    // like "A", and an unknown folder gives an empty grid rather than an error.
    const std::vector<Case> cases{
        {"v1", "A", true, {"InA", "InASub", "Split"}},
        {"v1", "A/", true, {"InA", "InASub", "Split"}},
        {"v1", "A", false, {"InA", "Split"}},
        {"v1", "A_B", true, {"InAB"}},
        {"v1", "A%", false, {"InAPercent"}},
        {"v1", "a", true, {"InLowerA"}},
        {"v2", "A", true, {"OtherVolume"}},
        {"v1", "A/b", true, {"InASub"}},
        {"v1", "Nothing", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume + ":" + c.folder + (c.deep ? " deep" : " shallow"));
        // Set before the model is built, so the model finds the wanted depth whenever it reads the
        // preference. The deepFetch check below confirms that it was taken.
        library.preferences->setFolderShowDeepFetchedContents(c.deep);
        auto model = library.model(c.volume, c.folder);
        std::vector<std::string> lines;
        model->onBreadcrumbChanged = [&](std::vector<std::string> given) { lines = std::move(given); };
        std::optional<std::string> page;
        // Asking for a page is what loads the model here; nothing calls reload or fetchItems
        // first. The answer comes through the callback, so the totals and items are read only
        // after the pump.
        model->writePageJson(0, 50, [&](const std::string& text) { page = text; }, false);
        pumpUntil([&] { return page.has_value(); });
        EXPECT_EQ(model->deepFetch, c.deep);
        EXPECT_EQ(titles(*model), c.albums);
        const std::string exact = c.folder.back() == '/' ? c.folder.substr(0, c.folder.size() - 1) : c.folder;
        const auto [count, seconds] = library.sqliteCount(c.volume, exact, c.deep);
        EXPECT_EQ(model->totalTracks, count);
        EXPECT_DOUBLE_EQ(model->totalDuration, seconds);
        // The album line is expected even for an empty folder, while the track and duration lines
        // appear only when there is some playing time. Deep "A" gives 3 albums, 4 tracks and 175
        // seconds; "Nothing" gives just the line for 0 albums.
        std::vector<std::string> expected{Util::infoLineAlbums(static_cast<std::int64_t>(c.albums.size()))};
        if (seconds != 0.0) {
            expected.push_back(Util::infoLineTracks(static_cast<std::int64_t>(count)));
            expected.push_back(Util::formatDuration(static_cast<std::int64_t>(seconds)));
        }
        EXPECT_EQ(lines, expected);
        EXPECT_NE(page->find("\"totalItems\":" + std::to_string(c.albums.size())), std::string::npos) << *page;
        EXPECT_FALSE(model->loading);
    }
}

TEST(FolderAlbumsListModel, AnAlbumsTracksStayInsideTheFolderAndAnswerForAnyRow)
{
    FolderLibrary library;
    auto model = library.model("v1", "A");
    std::optional<bool> loaded;
    model->fetchItems([&](bool ok) { loaded = ok; });
    pumpUntil([&] { return loaded.has_value(); });
    ASSERT_TRUE(*loaded);
    std::optional<std::size_t> split;
    // The row is looked up by title, so the test does not depend on the grid's sort order.
    for (std::size_t i = 0; i < model->items.size(); ++i)
        if (model->items[i].title == "Split") split = i;
    ASSERT_TRUE(split);

    struct Case {
        std::size_t row;
        std::vector<std::string> tracks;
    };
    // "Split9" is left out because it lies in "A_B". A row equal to the item count, the first one
    // past the end, and a far larger one must both still call back, with an empty list.
    for (const auto& c : std::vector<Case>{{*split, {"Split8"}}, {model->items.size(), {}}, {1000000, {}}}) {
        std::optional<std::vector<Data::Track>> got;
        model->fetchItemTracks(c.row, [&](std::vector<Data::Track> tracks) { got = std::move(tracks); });
        pumpUntil([&] { return got.has_value(); });
        std::vector<std::string> names;
        for (const auto& track : *got) {
            names.push_back(track.title);
            EXPECT_TRUE(track.isPlayable);
        }
        EXPECT_EQ(names, c.tracks) << c.row;
    }
    // On a volume that is not mounted the tracks are listed but not playable.
    model->availableLocations = {"v2"};
    // A fresh optional, since the pump below would return at once on one that already holds a
    // value.
    std::optional<std::vector<Data::Track>> got;
    model->fetchItemTracks(*split, [&](std::vector<Data::Track> tracks) { got = std::move(tracks); });
    pumpUntil([&] { return got.has_value(); });
    ASSERT_EQ(got->size(), 1u);
    EXPECT_FALSE(got->front().isPlayable);
}

TEST(FolderAlbumsListModel, LibraryChangesThatReloadTheGrid)
{
    FolderLibrary library;
    // Neither artist is attached to an album here. What separates them is the composer flag set on
    // the next line, so the cases turn on the artist's role and not on its presence in the folder.
    const std::int64_t composer = insertArtist(*library.db, "Composer");
    execSql(*library.db, "UPDATE artists SET is_composer = 1 WHERE artist_id = " + std::to_string(composer));
    const std::int64_t performer = insertArtist(*library.db, "Performer");
    struct Case {
        const char* name;
        int subtitleType;
        std::vector<SortCriterion> sort;
        // The three lists are inserted, updated and deleted rows, each a table name with a row id.
        Data::DbChangeSet changes;
        bool reloads;
    };
    const std::int64_t shown = library.albums["InA"];
    const std::int64_t elsewhere = library.albums["OtherVolume"];
    // Subtitle type 0 shows artists and 1 shows composers, so a changed performer matters to the
    // first but not the second. Sorting by key 3 makes the performer matter again even with
    // composers shown. The deletion case spells its table in lower case and must be recognised all
    // the same.
    const std::vector<Case> cases{
        {"album inserted", 1, {{0, true}}, {{{"ALBUMS", 999}}, {}, {}}, true},
        {"shown album updated", 1, {{0, true}}, {{}, {{"ALBUMS", shown}}, {}}, true},
        {"other album updated", 1, {{0, true}}, {{}, {{"ALBUMS", elsewhere}}, {}}, false},
        {"shown album deleted", 1, {{0, true}}, {{}, {}, {{"albums", shown}}}, true},
        {"artist, artists shown", 0, {{0, true}}, {{}, {{"ARTISTS", performer}}, {}}, true},
        {"performer, composers shown", 1, {{0, true}}, {{}, {{"ARTISTS", performer}}, {}}, false},
        {"composer, composers shown", 1, {{0, true}}, {{}, {{"ARTISTS", composer}}, {}}, true},
        {"performer, by album artist", 1, {{3, true}}, {{}, {{"ARTISTS", performer}}, {}}, true},
        {"playlist", 1, {{0, true}}, {{{"PLAYLISTS", 1}}, {}, {}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own model, so a reload caused by one change cannot count for the
        // next.
        auto model = library.model("v1", "A", ListModelMode::RemoteClient);
        model->subtitleType = c.subtitleType;
        model->setSortCriteria(c.sort);
        std::optional<bool> loaded;
        model->reload(false);
        pumpUntil([&] { return !model->loading; });
        // The grid must hold its albums before the change arrives, because whether an updated
        // album matters depends on what is shown.
        ASSERT_FALSE(model->items.empty());
        // The generation is compared straight after libraryChanged, without pumping, so a reload
        // has to begin within that call to be seen.
        const auto before = model->fetchGeneration();
        model->libraryChanged(c.changes);
        EXPECT_EQ(model->fetchGeneration() != before, c.reloads);
        // Lets a reload that was started finish before the model goes away at the end of the case.
        pumpUntil([&] { return !model->loading; });
    }
}

}  // namespace

TEST(FolderAlbumsListModel, AOneOffRequestTakesTheStoredSortAndCaptionWithItsFetchAndKeepsASortSetBefore)
{
    FolderLibrary library;
    // Both stored values are set before any model is built. The expected orders below include
    // "InASub", so the fetch also goes into subfolders although this test sets no depth.
    library.preferences->setValue("LibraryAlbumCollectionSubtitleType", "1");
    library.preferences->setLibraryAlbumCollectionSortDescriptors({{2, false}});
    // Keeps the items in grid order, unlike titles(), because the order is what this test checks.
    auto order = [](const LocalFolderAlbumsListModel& model) {
        std::vector<std::string> found;
        for (const auto& item : model.items) found.push_back(item.title);
        return found;
    };
    auto ask = [&](LocalFolderAlbumsListModel& model) {
        std::optional<std::string> page;
        model.writePageJson(0, 50, [&](const std::string& text) { page = text; }, false);
        pumpUntil([&] { return page.has_value(); });
    };
    // The two modes must give the same result, though only the first is a one-off request.
    for (auto mode : {ListModelMode::RemoteRequest, ListModelMode::RemoteClient}) {
        auto stored = library.model("v1", "A", mode);
        ask(*stored);
        EXPECT_EQ(stored->subtitleType, 1);
        ASSERT_EQ(stored->sortDescriptors.size(), 1u);
        EXPECT_EQ(stored->sortDescriptors[0].key, 2);
        EXPECT_FALSE(stored->sortDescriptors[0].ascending);
        // The exact reverse of the order expected for the chosen sort below, so mixing up the two
        // sorts cannot pass unnoticed.
        EXPECT_EQ(order(*stored), (std::vector<std::string>{"Split", "InASub", "InA"}));

        // A sort the remote chose before the first page is the one the fetch uses and keeps.
        auto chosen = library.model("v1", "A", mode);
        chosen->setSortCriteria({{0, true}});
        // Copied before the fetch, as the fetch is the step that could replace the chosen sort
        // with the stored one.
        const auto wanted = chosen->sortDescriptors;
        ask(*chosen);
        ASSERT_EQ(chosen->sortDescriptors.size(), wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) EXPECT_EQ(chosen->sortDescriptors[i].key, wanted[i].key);
        EXPECT_EQ(order(*chosen), (std::vector<std::string>{"InA", "InASub", "Split"}));
        // Choosing a sort does not hold back the stored caption: the subtitle type still arrives
        // with the fetch.
        EXPECT_EQ(chosen->subtitleType, 1);
    }
}

}  // namespace TestFile_presenters_lists_FolderAlbumsListModelTest
