// SPDX-License-Identifier: GPL-3.0-or-later
// The play history on a small library: the order and counts equal what sqlite3 finds,
// tracks without a stored duration add nothing, and which library changes reload it.

#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/TracksHistoryListModel.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>

namespace TestFile_presenters_lists_HistoryListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Five tracks, of which four have been played. Sorted by last played date they run tracks[4]
// (700), tracks[2] (500), tracks[0] (300), tracks[3] (100), and their durations add up to 100 + 0
// + 30 + 12 = 142 seconds.
struct HistoryLibrary : LibraryFile {
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::vector<std::int64_t> tracks;

    // (plays, last played, seconds) per track; unplayed ones never show.
    HistoryLibrary()
    {
        // The tests drain the queue themselves through pumpUntil, so it has to belong to the
        // test's own thread before a model is made.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        struct Row { int plays; int lastPlayed; int seconds; };
        // The second row has the newest date but no plays: a query that lost its play filter would
        // put it first and add its 50 seconds to the total. Dates don't follow insertion order, so
        // an unsorted list can't pass either.
        const Row rows[] = {{2, 300, 100}, {0, 900, 50}, {1, 500, 0}, {5, 100, 30}, {1, 700, 12}};
        int number = 0;
        for (const Row& row : rows) {
            const std::int64_t id = insertTrack(*db, "t" + std::to_string(++number));
            execSql(*db, "UPDATE tracks SET play_count = " + std::to_string(row.plays) + ", last_played_date = "
                             + std::to_string(row.lastPlayed) + ", total_time_seconds = "
                             + std::to_string(row.seconds) + " WHERE track_id = " + std::to_string(id));
            // Ids are kept in row order, so a test can pick a played track as tracks[0] and the
            // unplayed one as tracks[1].
            tracks.push_back(id);
        }
    }
    // The model gets a raw pointer to the database, so the library must outlive it; the tests
    // declare the library first for that reason. prepare() has already run on the returned model.
    std::shared_ptr<TracksHistoryListModel> model(ListModelMode mode = ListModelMode::RemoteRequest)
    {
        auto made = std::make_shared<TracksHistoryListModel>(nullptr, mode, db.get(), preferences);
        made->prepare();
        return made;
    }
};

void pumpUntil(const std::function<bool()>& done)
{
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(done, std::chrono::minutes(1)));
}

TEST(HistoryListModel, ListsPlayedTracksLastPlayedFirstAsSqliteDoes)
{
    HistoryLibrary library;
    auto model = library.model();
    std::vector<std::string> lines;
    // Set before the page is requested, since the load that request starts is what delivers the
    // lines. Each call replaces the earlier ones.
    model->onBreadcrumbChanged = [&](std::vector<std::string> given) { lines = std::move(given); };
    std::optional<std::string> page;
    model->writePageJson(0, 50, [&](const std::string& text) { page = text; }, false);
    pumpUntil([&] { return page.has_value(); });

    // The library holds its file exclusively: the peer reads a copy.
    const std::string copy = library.path + ".peer";
    std::filesystem::copy_file(library.path, copy);
    std::string ids, seconds;
    runCommand("sqlite3 -batch '" + copy
                   + "' 'SELECT track_id FROM tracks WHERE play_count > 0 ORDER BY last_played_date DESC'",
               &ids);
    runCommand("sqlite3 -batch '" + copy + "' 'SELECT sum(total_time_seconds) FROM tracks WHERE play_count > 0'",
               &seconds);
    std::string listed;
    // One id per line, the layout sqlite3 prints, so order and content are compared in one go.
    for (const auto& row : model->rows) listed += std::to_string(row->track_id.value_or(-1)) + "\n";
    EXPECT_EQ(listed, ids);
    EXPECT_DOUBLE_EQ(model->totalDuration, std::stod(seconds));
    EXPECT_EQ(model->totalCount, 4u);
    EXPECT_EQ(lines, (std::vector<std::string>{Util::infoLineTracks(4), Util::formatDuration(142)}));
    EXPECT_NE(page->find("\"totalItems\":4"), std::string::npos) << *page;
    // The track without a stored duration is listed all the same (it is in the ids above).
}

TEST(HistoryListModel, NothingPlayedGivesAnEmptyListAndTheCountAlone)
{
    HistoryLibrary library;
    // Only the play counts are cleared. The dates and durations stay, so the list must be empty
    // because of play_count alone.
    execSql(*library.db, "UPDATE tracks SET play_count = 0");
    auto model = library.model();
    std::vector<std::string> lines;
    model->onBreadcrumbChanged = [&](std::vector<std::string> given) { lines = std::move(given); };
    std::optional<bool> loaded;
    model->fetchTracks([&](bool ok) { loaded = ok; });
    pumpUntil([&] { return loaded.has_value(); });
    EXPECT_TRUE(*loaded);
    EXPECT_TRUE(model->rows.empty());
    // With no tracks there is a single line: the duration line is left out, not shown as zero.
    EXPECT_EQ(lines, std::vector<std::string>{Util::infoLineTracks(0)});
}

TEST(HistoryListModel, LibraryChangesThatReloadIt)
{
    HistoryLibrary library;
    const std::int64_t listed = library.tracks[0];
    const std::int64_t unplayed = library.tracks[1];
    struct Case {
        const char* name;
        Data::DbChangeSet changes;
        bool reloads;
    };
    // Each change set holds added, updated and deleted rows, in that order, as table and id. An
    // added track reloads whatever its id, while an update counts only for a listed one. The
    // deletion spells its table in lower case and must still match.
    const std::vector<Case> cases{
        {"track added", {{{"TRACKS", 999}}, {}, {}}, true},
        {"listed track updated", {{}, {{"TRACKS", listed}}, {}}, true},
        {"listed track deleted", {{}, {}, {{"tracks", listed}}}, true},
        {"unlisted track updated", {{}, {{"TRACKS", unplayed}}, {}}, false},
        {"playlist only", {{{"PLAYLISTS", 3}}, {}, {}}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = library.model(ListModelMode::RemoteClient);
        // The first load has to finish before the generation is read, or its own change could be
        // taken for a reload.
        model->reload(false);
        pumpUntil([&] { return !model->loading; });
        const auto before = model->fetchGeneration();
        model->libraryChanged(c.changes);
        // Compared before the queue runs again, so a reload must raise the generation inside
        // libraryChanged itself.
        EXPECT_EQ(model->fetchGeneration() != before, c.reloads);
        // Lets a reload that was started finish before this round's model goes away.
        pumpUntil([&] { return !model->loading; });
    }
    // The factory makes it for its kind.
    EXPECT_EQ(makeListModel(42)->contentKind(), 42);
}

}  // namespace

}  // namespace TestFile_presenters_lists_HistoryListModelTest
