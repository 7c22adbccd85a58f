// SPDX-License-Identifier: GPL-3.0-or-later
// The albums grid of one genre on a small library: album and track counts per genre (the
// empty genre meaning tracks without one), the sort menu's keys, the remembered first
// visible album, the tracks of a tile answering in every case, the reload after a library
// change, and tiles playable only where their volume is mounted.

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/Services.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/LocalGenreAlbumsListModel.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

namespace TestFile_presenters_lists_GenreAlbumsListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Four albums: "Jazz" x3 tracks of 100 s, "Bop" x2 of 60 s, "Jazz"/"Bop" mixed (1 + 1 of
// 10 s), and one whose two tracks have no genre (one NULL, one empty) of 5 s.
struct GenreLibrary : LibraryFile {
    // The base class owns the database. The empty deleter lets models share the pointer without
    // freeing it, so the fixture must outlive every model made from it.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    // Ids in the order the albums first appear in the rows: 0 is Kind, 1 Train, 2 Mixed, 3 Bare.
    std::vector<std::int64_t> albums;

    GenreLibrary()
    {
        // Fetches answer through the main queue, so the test's thread takes that role before any
        // model exists.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        struct Row { const char* album; const char* genre; int seconds; };
        const Row rows[] = {{"Kind", "Jazz", 100}, {"Kind", "Jazz", 100}, {"Kind", "Jazz", 100},
                            {"Train", "Bop", 60},  {"Train", "Bop", 60},  {"Mixed", "Jazz", 10},
                            {"Mixed", "Bop", 10},  {"Bare", nullptr, 5},   {"Bare", "", 5}};
        std::map<std::string, std::int64_t> ids;
        int number = 0;
        for (const Row& row : rows) {
            // Only the first row of an album inserts it; later rows add their track to the same
            // id.
            if (!ids.count(row.album)) {
                ids[row.album] = insertAlbum(*db, row.album);
                albums.push_back(ids[row.album]);
                // This is the volume id that the mounting test at the end switches on and off.
                execSql(*db, "UPDATE albums SET parent_dev_or_strmid = 'dev' WHERE album_id = "
                                 + std::to_string(ids[row.album]));
            }
            // The number runs on across albums, giving Kind1 to Kind3, then Train4 and so on, so
            // no two titles are the same.
            const std::int64_t track = insertTrack(*db, std::string(row.album) + std::to_string(++number),
                                                   ids[row.album]);
            // A null genre becomes SQL NULL and an empty one an empty text, the two forms of
            // having no genre. The text is put between quotes as it is, so a genre in the rows
            // must not contain a quote.
            execSql(*db, "UPDATE tracks SET genre = " + (row.genre ? "'" + std::string(row.genre) + "'" : "NULL")
                             + ", total_time_seconds = " + std::to_string(row.seconds)
                             + ", track_number = " + std::to_string(number) + " WHERE track_id = "
                             + std::to_string(track));
        }
    }

    // Each call makes a fresh model, so two calls share only what went through the database or the
    // preferences.
    std::shared_ptr<LocalGenreAlbumsListModel> model(const std::string& genre,
                                                     ListModelMode mode = ListModelMode::RemoteRequest)
    {
        return std::make_shared<LocalGenreAlbumsListModel>(nullptr, mode, genre, shared, preferences);
    }
};

template <class Done>
void pumpUntil(Done done)
{
    // A timeout is a fatal failure, but it leaves only this helper; the calling test goes on with
    // its next statement.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(done, std::chrono::minutes(1)));
}

}  // namespace

TEST(GenreAlbumsListModel, EachGenreCountsItsAlbumsTracksAndTime)
{
    GenreLibrary library;
    struct Case { std::string genre; std::size_t albums; std::size_t tracks; double seconds; };
    // Jazz has three tracks of 100 s in Kind and one of 10 s in Mixed: 2 albums, 4 tracks, 310 s.
    // Bop has 60 + 60 + 10 = 130 s. The empty genre takes both tracks of Bare, the NULL one
    // included.
    const Case cases[] = {{"Jazz", 2, 4, 310.0}, {"Bop", 2, 3, 130.0}, {"", 1, 2, 10.0}, {"Polka", 0, 0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("genre '" + c.genre + "'");
        auto model = library.model(c.genre);
        std::vector<std::string> lines;
        model->infoLinesCallback = [&](const std::vector<std::string>& given) { lines = given; };
        std::optional<bool> result;
        model->fetchItems([&](bool ok) { result = ok; });
        pumpUntil([&] { return result.has_value(); });
        // A genre nobody uses is a successful fetch of nothing, not a failed one.
        EXPECT_TRUE(*result);
        EXPECT_EQ(model->items.size(), c.albums);
        EXPECT_EQ(model->totalItems, static_cast<std::int64_t>(c.albums));
        EXPECT_EQ(model->totalTracks, static_cast<std::int64_t>(c.tracks));
        EXPECT_DOUBLE_EQ(model->totalDuration, c.seconds);
        // The album line is given in any case, while the track count and duration appear only for
        // a total time other than zero. Polka therefore yields a single line.
        std::vector<std::string> expected{Util::infoLineAlbums(static_cast<std::int64_t>(c.albums))};
        if (c.seconds != 0.0) {
            expected.push_back(Util::infoLineTracks(static_cast<std::int64_t>(c.tracks)));
            expected.push_back(Util::formatDuration(static_cast<std::int64_t>(c.seconds)));
        }
        EXPECT_EQ(lines, expected);
    }
}

TEST(GenreAlbumsListModel, SortMenuKeysAndIndexLetters)
{
    GenreLibrary library;
    auto model = library.model("Jazz");
    // Menu keys are translated on the way in: 3 stays 3, 0 becomes 2 with its direction kept, and
    // 12 is dropped, which leaves two descriptors from three criteria.
    model->setSortCriteria({{3, true}, {0, false}, {12, true}});
    ASSERT_EQ(model->sortDescriptors.size(), 2u);
    EXPECT_EQ(model->sortDescriptors[0].key, 3);
    EXPECT_EQ(model->sortDescriptors[1].key, 2);
    EXPECT_FALSE(model->sortDescriptors[1].ascending);
    EXPECT_TRUE(model->showsIndexLetters());
    EXPECT_TRUE(model->reloadNeeded);
    // Key 7 becomes 16. With that in front the index letters go away, whereas the leading key 3
    // above showed them.
    model->setSortCriteria({{7, true}});
    EXPECT_EQ(model->sortDescriptors.front().key, 16);
    EXPECT_FALSE(model->showsIndexLetters());
}

TEST(GenreAlbumsListModel, TheFirstVisibleAlbumIsRememberedForItsGenreOnly)
{
    GenreLibrary library;
    EXPECT_EQ(library.model("Jazz")->savedFirstVisibleItem(), 0u);
    // The position is saved by one model and read by another, so it can only have passed through
    // the preferences.
    EXPECT_TRUE(library.model("Jazz")->saveFirstVisibleItem(42));
    // One entry serves all genres and names the genre it belongs to. That is why Bop and the empty
    // genre read 0 below while Jazz gets 42 back.
    EXPECT_EQ(library.preferences->getValue("GenreAlbumsFirstVisibleAlbum"), R"({"genre":"Jazz","albumIndex":42})");
    EXPECT_EQ(library.model("Jazz")->savedFirstVisibleItem(), 42u);
    EXPECT_EQ(library.model("Bop")->savedFirstVisibleItem(), 0u);
    EXPECT_EQ(library.model("")->savedFirstVisibleItem(), 0u);
    // Text that is not JSON, a negative index, a genre that is not text and an array in place of
    // an object all count as nothing saved, so the grid starts at 0.
    for (const char* foreign : {"not json", R"({"genre":"Jazz","albumIndex":-1})", R"({"genre":7,"albumIndex":3})",
                                R"(["Jazz",42])"}) {
        library.preferences->setValue("GenreAlbumsFirstVisibleAlbum", foreign);
        EXPECT_EQ(library.model("Jazz")->savedFirstVisibleItem(), 0u) << foreign;
    }
}

TEST(GenreAlbumsListModel, TileTracksAnswerOnTheMainThreadAlsoWhenNothingIsFound)
{
    GenreLibrary library;
    auto model = library.model("Jazz");
    bool fetched = false;
    model->fetchItems([&](bool) { fetched = true; });
    pumpUntil([&] { return fetched; });
    ASSERT_EQ(model->items.size(), 2u);

    struct Case { std::size_t index; bool deleteAlbumFirst; std::size_t tracks; };
    // A mixed album gives only its tracks of the genre; an index past the tiles and an album
    // deleted since the fetch answer with none.
    std::map<std::int64_t, std::size_t> ofGenre{{library.albums[0], 3}, {library.albums[2], 1}};
    std::vector<Case> cases;
    for (std::size_t i = 0; i < model->items.size(); ++i) cases.push_back({i, false, ofGenre[model->items[i].albumId]});
    // Only two tiles exist, so index 7 is out of range and must still be answered, with no tracks.
    cases.push_back({7, false, 0});
    // This case deletes rows the others count on, so it has to stay last.
    cases.push_back({0, true, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The model is not fetched again, so the tile stays at its index while its tracks are gone
        // from the database.
        if (c.deleteAlbumFirst)
            execSql(*library.db, "DELETE FROM tracks WHERE album_id = " + std::to_string(model->items[c.index].albumId));
        std::optional<std::vector<Data::Track>> answer;
        const auto main = std::this_thread::get_id();
        // Until it is assigned this id stands for no thread, so it cannot match the main one by
        // accident.
        std::thread::id answeredOn;
        model->fetchItemTracks(c.index, [&](std::vector<Data::Track> tracks) {
            answeredOn = std::this_thread::get_id();
            answer = std::move(tracks);
        });
        // The answer must not arrive inside the call, not even for an index that could be refused
        // at once; callers can rely on one order of events.
        EXPECT_FALSE(answer.has_value()) << "answered before the main queue ran";
        pumpUntil([&] { return answer.has_value(); });
        EXPECT_EQ(answeredOn, main);
        EXPECT_EQ(answer->size(), c.tracks);
    }
}

namespace {

// For kind 54 the section carries the genre name in its text.
Data::StackSection genreSection()
{
    Data::StackSection section;
    section.kind = 54;
    section.stringId = "Jazz";
    return section;
}

}  // namespace

TEST(GenreAlbumsListModel, TheFactoryMakesTheGenreGridFromTheSectionsText)
{
    auto model = makeListModel(nullptr, ListModelMode::RemoteRequest, genreSection());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->contentKind(), 54);
    // The cast relies on the factory making this class for kind 54.
    EXPECT_EQ(static_cast<LocalGenreAlbumsListModel&>(*model).genreName, "Jazz");
    // Without a library nothing is fetched, and the fetch still answers.
    std::optional<bool> result;
    // A missing library gives false, unlike a genre without albums, which gives true. The answer
    // comes through the main queue in both cases.
    static_cast<LocalGenreAlbumsListModel&>(*model).fetchItems([&](bool ok) { result = ok; });
    pumpUntil([&] { return result.has_value(); });
    EXPECT_FALSE(*result);
}

namespace {

// Counts the grid's fetches through its info lines and waits for library change sets to
// reach the main thread.
struct ReloadCounter {
    // Held by reference and used again in the destructor, so the library must outlive the counter.
    GenreLibrary& library;
    std::shared_ptr<LocalGenreAlbumsListModel> model;
    int fetches = 0;
    int heardSets = 0;
    std::uint64_t listener = 0;

    ReloadCounter(GenreLibrary& library, std::shared_ptr<LocalGenreAlbumsListModel> given)
        : library(library), model(std::move(given))
    {
        // The model keeps this object's address in its callback, so a counter must stay where it
        // was built. Each fetch hands out its info lines once, which makes them a count of
        // fetches.
        model->infoLinesCallback = [this](const std::vector<std::string>&) { ++fetches; };
        model->startLoading();
        // The fixture's own change sets may still arrive and reload it once more.
        pumpUntil([&] { return fetches >= 1 && !model->loading; });
        // Registered after the model's, so the model has seen a set once this one has.
        listener = library.db->addChangeListener([this](const Data::DbChangeSet&) { ++heardSets; });
    }
    ~ReloadCounter() { library.db->removeChangeListener(listener); }

    // The fetches the statements caused.
    int reloadsAfter(const std::vector<std::string>& statements)
    {
        // Both counts are taken before the statements run, so the first load and earlier change
        // sets do not enter the result.
        const int before = fetches;
        const int heardBefore = heardSets;
        // One task, so the rows reach the listeners as one set.
        library.db->runSync([&] {
            for (const auto& sql : statements) library.db->connection().exec(sql);
        });
        // The order of the two waits matters. Until the set has arrived the model is idle, and
        // waiting for loading alone would return at once and count 0. Once this listener has heard
        // the set, a reload it causes has been started, and the second wait sees it through.
        pumpUntil([&] { return heardSets > heardBefore; });
        pumpUntil([&] { return !model->loading; });
        return fetches - before;
    }
};

}  // namespace

TEST(GenreAlbumsListModel, LibraryChangesReloadTheGridOnceWhereTheyMatter)
{
    GenreLibrary library;
    const std::int64_t composer = insertArtist(*library.db, "Monk");
    const std::int64_t performer = insertArtist(*library.db, "Trane");
    // The flag makes this artist a composer; the performer stays without it, which separates the
    // composer cases from the others.
    execSql(*library.db, "UPDATE artists SET is_composer = 1 WHERE artist_id = " + std::to_string(composer));
    const std::string kind = std::to_string(library.albums[0]);
    const std::string mixed = std::to_string(library.albums[2]);
    const std::string train = std::to_string(library.albums[1]);
    // Appending a dot changes the name at every call, so the same artist can be touched in several
    // cases.
    auto touchArtist = [](std::int64_t id) {
        return "UPDATE artists SET name = name || '.' WHERE artist_id = " + std::to_string(id);
    };
    struct Case {
        const char* name;
        std::vector<int> sortKeys;
        int displayOption;
        std::vector<std::string> statements;
        int reloads;
    };
    // The "Jazz" grid shows "Kind" and "Mixed", not "Train".
    const std::vector<Case> cases = {
        {"an album added anywhere", {}, 0, {"INSERT INTO albums (title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid, parent_folder, "
          "sample_rate, bitdepth, source) VALUES ('New', 'New', 'New', collated_string('New'), 'dev', 'New', 44100, 16, 0)"}, 1},
        {"a shown album changed", {}, 0, {"UPDATE albums SET title = 'Kind 2' WHERE album_id = " + kind}, 1},
        {"two shown albums changed at once", {}, 0,
         {"UPDATE albums SET title = 'Kind 3' WHERE album_id = " + kind,
          "UPDATE albums SET title = 'Mixed 2' WHERE album_id = " + mixed},
         1},
        {"an album not shown changed", {}, 0, {"UPDATE albums SET title = 'Train 2' WHERE album_id = " + train}, 0},
        {"a track changed", {}, 0, {"UPDATE tracks SET title = 'x' WHERE album_id = " + kind}, 0},
        {"a playlist added", {}, 0, {"INSERT INTO playlists (title, type) VALUES ('Mine', 0)"}, 0},
        {"a composer changed, captions by composer", {}, 1, {touchArtist(composer)}, 1},
        {"a composer changed, sorted by composer", {5}, 0, {touchArtist(composer)}, 1},
        {"a composer changed, nothing depends on it", {2}, 0, {touchArtist(composer)}, 0},
        {"a performer changed, captions by composer", {}, 1, {touchArtist(performer)}, 0},
        {"any artist changed, sorted by album artist", {2, 3}, 0, {touchArtist(performer)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one library and run in order, so the new titles differ from case to case
        // and each update is a real change. This mode listens for library changes, unlike the
        // one-off request further down.
        auto model = library.model("Jazz", ListModelMode::RemoteClient);
        // These are the model's own keys, set directly without the menu's translation. Key 5
        // depends on composers, and in {2, 3} the dependency sits in second place and still
        // counts. Keys and display option must be in place before the counter starts the first
        // load.
        for (int key : c.sortKeys) model->sortDescriptors.push_back(Data::TrackSortDescriptor{key, true});
        model->displayOption = c.displayOption;
        ReloadCounter counter(library, model);
        EXPECT_EQ(counter.reloadsAfter(c.statements), c.reloads);
    }

    // A one-off remote request never listens; a closed grid has stopped listening.
    auto once = library.model("Jazz", ListModelMode::RemoteRequest);
    ReloadCounter onceCounter(library, once);
    // The model does not react, but the counter's own listener still hears the set, so the wait
    // ends and the 0 is a real result.
    EXPECT_EQ(onceCounter.reloadsAfter({"UPDATE albums SET title = 'Kind 4' WHERE album_id = " + kind}), 0);
    auto closed = library.model("Jazz", ListModelMode::RemoteClient);
    ReloadCounter closedCounter(library, closed);
    // Closed only after the counter has loaded it, so the grid was listening before and has to
    // give that up.
    closed->close(false);
    EXPECT_EQ(closedCounter.reloadsAfter({"UPDATE albums SET title = 'Kind 5' WHERE album_id = " + kind}), 0);
}

TEST(GenreAlbumsListModel, FactoryGridTilesArePlayableWhereTheirVolumeIsMounted)
{
    GenreLibrary library;
    auto controller = AppController::create(nullptr, nullptr);
    controller->libraryDatabase = library.shared;
    controller->preferences = library.preferences;
    controller->services = std::make_unique<Services>();
    // The test keeps its own pointer to the sync object, so it can change the mounted volumes
    // behind the controller's back.
    auto sync = Data::LocalLibraryMediaSync::create(library.db.get(), false);
    controller->services->folderSync = sync;
    // An empty registry leaves the mounted volumes as the one thing that can make a tile playable.
    controller->services->streamingRegistry = Streaming::StreamingServiceRegistry::create({});

    auto model = std::static_pointer_cast<LocalGenreAlbumsListModel>(
        makeListModel(controller.get(), ListModelMode::RemoteRequest, genreSection()));
    ASSERT_NE(model, nullptr);
    struct Case {
        const char* name;
        std::set<std::string> mounted;
        bool playable;
    };
    // One model goes through all the cases, so playability has to be worked out anew at each
    // fetch. The last case shows that tiles recover after their volume was away.
    const Case cases[] = {
        {"no volume mounted", {}, false},
        {"the albums' volume mounted", {"dev"}, true},
        {"another volume only", {"other"}, false},
        {"the volume mounted again", {"other", "dev"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The lock covers only the replacement of the set and is released before the fetch
            // starts.
            std::lock_guard lock(sync->availableDevicesMutex);
            sync->availableDevices = c.mounted;
        }
        std::optional<bool> result;
        model->fetchItems([&](bool ok) { result = ok; });
        pumpUntil([&] { return result.has_value(); });
        ASSERT_TRUE(*result);
        // Tiles on a volume that is not mounted stay in the grid; only their playable flag
        // changes.
        ASSERT_EQ(model->items.size(), 2u);
        for (const auto& tile : model->items) EXPECT_EQ(tile.playable, c.playable) << tile.title;
    }
    EXPECT_TRUE(controller->playableSources().services.empty());
    // The controller would otherwise close the borrowed library on release.
    controller->libraryDatabase.reset();
}

}  // namespace TestFile_presenters_lists_GenreAlbumsListModelTest
