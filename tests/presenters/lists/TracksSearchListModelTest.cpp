// SPDX-License-Identifier: GPL-3.0-or-later
// The track search over a small library and scripted catalogues: the merge order with its
// tie rule, a track a service repeats shown once, a source that stops delivering no longer
// asked, sources that cannot answer, a restarted search ignoring late pages, which changes
// reload the list, what can be deleted and what closing does.

#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksSearchListModel.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace TestFile_presenters_lists_TracksSearchListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using Streaming::Service;

namespace {

// The title column alone, its texts left empty.
TrackListColumnEntry titleColumn()
{
    // One named column gives close(true) something to store; the closing test checks whether the
    // preference stays empty or is written.
    TrackListColumnEntry column;
    column.identifier = "Title";
    return column;
}

// A catalogue of tracks by (title, id) answered a slice at a time on the caller's thread, or
// kept for later; every search is recorded as "offset limit"; `reported` overrides the total.
class ScriptedTrackCatalog final : public Streaming::UnavailableServiceClient {
public:
    // In size(size) the outer name is the member and the inner one the parameter.
    ScriptedTrackCatalog(Service service, std::int32_t size) : UnavailableServiceClient(service), size(size) {}
    std::int32_t pageSize() const override { return size; }
    // The slice runs from offset to offset + limit and is cut at the catalogue's end. With four
    // tracks, "2 2" gives indexes 2 and 3, and "4 2" gives a successful answer with no tracks,
    // which is how a source runs dry here.
    void searchCatalog(const std::string&, std::int64_t offset, std::int64_t limit, std::optional<std::int32_t> kind,
                       bool, SearchCallback callback) override
    {
        SearchResults results;
        {
            // The lock covers the recording and the building of the slice, and is released before
            // the callback runs. A callback that starts another search would otherwise lock the
            // same non-recursive mutex twice.
            std::lock_guard lock(mutex);
            requests.push_back(std::to_string(offset) + " " + std::to_string(limit));
            // A search without a kind is recorded as -1, so it can be told from one that asks for
            // a kind.
            kinds.push_back(kind.value_or(-1));
            results.tracksTotal = reported ? *reported : static_cast<std::int64_t>(catalogue.size());
            for (std::int64_t i = offset; i < offset + limit && i < static_cast<std::int64_t>(catalogue.size()); ++i) {
                Data::Track track;
                track.type = Data::TrackType::streamingTrack;
                track.objectSource = Data::ObjectSource::streamingTemp;
                // The service marks the row as a catalogue's; shown() takes a row without one for
                // a library track.
                track.service = serviceId();
                track.title = catalogue[static_cast<std::size_t>(i)].first;
                track.locationDevOrStreamingId = catalogue[static_cast<std::size_t>(i)].second;
                results.tracks.push_back(track);
            }
            // The slice is already built when it is put aside, so a catalogue changed afterwards
            // does not alter the kept answer. A held search also returns without having called its
            // callback.
            if (holdAnswers) {
                held.emplace_back(std::move(callback), std::move(results));
                return;
            }
        }
        callback(true, results);
    }
    // Taking the requests empties the log, so each call returns what was asked since the previous
    // one. The kinds stay as they are.
    std::vector<std::string> takeRequests()
    {
        std::lock_guard lock(mutex);
        return std::exchange(requests, {});
    }
    // The held answers are swapped out under the lock and delivered without it, so a callback may
    // search again, and a search held meanwhile lands in the emptied list instead of the one being
    // walked.
    void answerHeld()
    {
        std::vector<std::pair<SearchCallback, SearchResults>> answers;
        {
            std::lock_guard lock(mutex);
            answers.swap(held);
        }
        for (auto& [callback, results] : answers) callback(true, results);
    }

    std::int32_t size;
    std::vector<std::pair<std::string, std::string>> catalogue;
    // When set, this is sent as the total in place of the catalogue's size, while the slices still
    // end where the catalogue does.
    std::optional<std::int64_t> reported;
    bool holdAnswers = false;
    std::vector<std::int32_t> kinds;

private:
    std::mutex mutex;
    std::vector<std::string> requests;
    std::vector<std::pair<SearchCallback, SearchResults>> held;
};

// The members depend on their order: the database pointer and the preferences both use the library
// file, so it is declared first and destroyed last.
struct TracksSearch : ::testing::Test {
    LibraryFile library;
    // The library file owns the database. The empty deleter lets the model share a pointer without
    // deleting it, so this pointer must not be used after the file is gone.
    std::shared_ptr<Data::LibraryDatabase> database{library.db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    std::map<Service, std::shared_ptr<Streaming::StreamingServiceClient>> clients;

    // Completions are delivered through the main queue, so the test's own thread has to be the one
    // that runs it; run() then pumps it.
    TracksSearch() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    // The destructor body runs before the members are destroyed, so the queue is emptied while the
    // library is still there.
    ~TracksSearch() override { Dispatch::MainQueue::instance().clear(); }

    // Key 6000 brings in the library and 5000 the Qobuz catalogue in the tests below; other keys
    // stand for sources that give no rows here.
    std::shared_ptr<TracksSearchListModel> make(std::vector<std::uint32_t> keys, ListModelMode mode = ListModelMode::RemoteRequest,
                                                const std::string& text = "blue")
    {
        TracksSearchListModel::Sources sources;
        sources.database = database;
        sources.preferences = preferences;
        // The lookup keeps its own copy of the map, so a catalogue must be registered before
        // make() is called; one added later is unknown to that model.
        auto known = clients;
        sources.clients = [known](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            auto found = known.find(service);
            return found == known.end() ? nullptr : found->second;
        };
        return std::make_shared<TracksSearchListModel>(nullptr, mode, text, std::move(keys), std::move(sources));
    }
    // Registering a service again replaces its earlier catalogue for models made afterwards. The
    // concrete type is returned so a test can script it and read its requests.
    std::shared_ptr<ScriptedTrackCatalog> catalog(Service service, std::int32_t size,
                                                  std::vector<std::pair<std::string, std::string>> tracks)
    {
        auto made = std::make_shared<ScriptedTrackCatalog>(service, size);
        made->catalogue = std::move(tracks);
        clients[service] = made;
        return made;
    }
    // One stage of the search, run to its one completion.
    bool run(const std::function<void(std::function<void(bool)>)>& stage)
    {
        // The answers are shared with the callback, so a completion that comes after this function
        // has returned still writes into a live vector.
        auto answers = std::make_shared<std::vector<bool>>();
        stage([answers](bool ok) { answers->push_back(ok); });
        const bool answered =
            Dispatch::MainQueue::instance().runUntil([&] { return !answers->empty(); }, std::chrono::minutes(1));
        // The queue is run once more after the first answer, so that a second completion already
        // waiting there would be counted by the check below.
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(answers->size(), 1u);
        // On a timeout the vector is empty, and the short circuit keeps front() from being called
        // on it.
        return answered && answers->front();
    }
    bool first(TracksSearchListModel& model)
    {
        return run([&](std::function<void(bool)> done) { model.fetchTracks(std::move(done)); });
    }
    bool more(TracksSearchListModel& model)
    {
        return run([&](std::function<void(bool)> done) { model.fetchMoreTracks(std::move(done)); });
    }
};

// "L:title" for a library track, "Q:id" / "T:id" for a catalogue's, in the table's order.
std::vector<std::string> shown(const TracksSearchListModel& model)
{
    // Every service other than TIDAL is printed as "Q:", and a row without a service as "L:", even
    // one that is not a library track.
    std::vector<std::string> found;
    for (const auto& row : model.rows) {
        if (!row->service) found.push_back("L:" + row->title);
        else found.push_back(std::string(*row->service == Service::TIDAL ? "T:" : "Q:") + row->locationDevOrStreamingId);
    }
    return found;
}

}  // namespace

// Each case searches for "blue" in one library and one catalogue and compares the merged order. In
// the first case both have "blue" and "blue moon river", so each pair ties and the library's row
// precedes the catalogue's.
TEST_F(TracksSearch, ResultsComeBestFirstAndEqualScoresAlternateBetweenSources)
{
    struct Case {
        const char* why;
        std::vector<std::string> library;
        std::vector<std::pair<std::string, std::string>> qobuz;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"equal scores alternate, the library (the later key) first",
         {"blue", "blue moon river"},
         {{"blue", "q1"}, {"blue moon river", "q2"}},
         {"L:blue", "Q:q1", "L:blue moon river", "Q:q2"}},
        {"a better catalogue result goes ahead of the library's weaker one",
         {"blue moon river"},
         {{"blue", "q1"}, {"blue moon", "q2"}},
         {"Q:q1", "Q:q2", "L:blue moon river"}},
        {"a library without a match leaves the catalogue alone", {"red"}, {{"blue", "q1"}}, {"Q:q1"}},
    };
    for (const auto& c : cases) {
        // A library file per case keeps the titles of one case out of the next. The shared pointer
        // is turned to it before make() copies the pointer into the model's sources.
        LibraryFile own;
        database.reset(own.db.get(), [](Data::LibraryDatabase*) {});
        for (const auto& title : c.library) insertTrack(*own.db, title);
        auto qobuz = catalog(Service::Qobuz, 100, c.qobuz);
        auto model = make({5000, 6000});
        ASSERT_TRUE(first(*model)) << c.why;
        EXPECT_EQ(shown(*model), c.expected) << c.why;
        // The first merge takes the total every source reported with its first page.
        const std::size_t matches = c.qobuz.size() + (c.library.front() == "red" ? 0 : c.library.size());
        // The library title "red" does not match the search and adds nothing, so the three cases
        // expect 2 + 2 = 4, 2 + 1 = 3 and 1 + 0 = 1.
        EXPECT_EQ(model->totalCount, matches) << c.why;
        // A single request with the full page of 100 shows that the first stage asks the catalogue
        // once.
        EXPECT_EQ(qobuz->takeRequests(), std::vector<std::string>{"0 100"}) << c.why;
        EXPECT_EQ(qobuz->kinds, std::vector<std::int32_t>{1}) << c.why;
        // The model goes first and the pointer returns to the fixture's library, because this
        // case's file is destroyed at the end of the loop body and both would otherwise refer to a
        // database that is gone.
        model.reset();
        database.reset(library.db.get(), [](Data::LibraryDatabase*) {});
    }
}

TEST_F(TracksSearch, ARepeatedTrackShowsOnceAndASourceThatStopsDeliveringIsNotAskedAgain)
{
    // The catalogue's page of 2 lowers the search's page to 2; it repeats q1 on its second
    // page and reports far more matches than it has.
    auto qobuz = catalog(Service::Qobuz, 2, {{"blue", "q1"}, {"blue a", "q2"}, {"blue a", "q1"}, {"blue a b", "q3"}});
    // The claimed total is far above the four tracks there are, so a search that trusted it would
    // go on asking.
    qobuz->reported = 1000000;
    auto model = make({5000});
    ASSERT_TRUE(first(*model));
    EXPECT_EQ(model->pageSize(), 2u);
    EXPECT_EQ(shown(*model), (std::vector<std::string>{"Q:q1", "Q:q2"}));
    // The second page holds q1 and q3. q1 is already listed and is dropped, though its title
    // differs from the first time, so the id decides and one row is added.
    ASSERT_TRUE(more(*model));
    EXPECT_EQ(shown(*model), (std::vector<std::string>{"Q:q1", "Q:q2", "Q:q3"}));
    // The third page was empty: the source is finished, however many matches it claimed.
    ASSERT_TRUE(more(*model));
    EXPECT_EQ(shown(*model).size(), 3u);
    // Offsets advance by what the catalogue delivered, not by what is shown: three rows are
    // listed, yet the third request starts at 4 because the repeated q1 counts.
    EXPECT_EQ(qobuz->takeRequests(), (std::vector<std::string>{"0 2", "2 2", "4 2"}));
    // The total stays what the first page reported, duplicates and all.
    EXPECT_EQ(model->totalCount, 1000000u);
}

// A search with nobody to ask must still complete, once and with success, or a caller would wait
// for ever. Asking for more afterwards has to do the same.
TEST_F(TracksSearch, SourcesThatCannotAnswerFinishTheSearchEmptyAtOnce)
{
    const std::vector<std::pair<const char*, std::vector<std::uint32_t>>> cases = {
        {"radios and podcasts only", {3000, 4000}},
        {"no source at all", {}},
        {"a service number past the catalogues", {5003}},
        {"a catalogue without a client", {5001}},
        {"a key given twice and an unknown kind", {7000, 7000, 1000}},
    };
    for (const auto& [why, keys] : cases) {
        auto model = make(keys);
        ASSERT_TRUE(first(*model)) << why;
        EXPECT_TRUE(model->rows.empty()) << why;
        EXPECT_EQ(model->totalCount, 0u) << why;
        ASSERT_TRUE(more(*model)) << why;
    }
    // Repeated keys collapse into one each, in the order of their first appearance.
    EXPECT_EQ(make({5000, 6000, 5000, 6000})->activeSources(), (std::vector<std::uint32_t>{5000, 6000}));
}

TEST_F(TracksSearch, LatePagesOfARestartedSearchChangeNothing)
{
    auto qobuz = catalog(Service::Qobuz, 100, {{"blue", "q1"}});
    // The first search's answer is built now, with q1 in it, and kept back until the second search
    // has finished.
    qobuz->holdAnswers = true;
    auto model = make({5000});
    bool earlierDone = false;
    // The flag is set if the abandoned search ever reports completion; the last check expects that
    // it never does.
    model->fetchTracks([&](bool) { earlierDone = true; });
    // The search starts again before the catalogue answered; this time it answers at once.
    qobuz->holdAnswers = false;
    qobuz->catalogue = {{"blue", "q7"}, {"blue a", "q8"}};
    ASSERT_TRUE(first(*model));
    EXPECT_EQ(shown(*model), (std::vector<std::string>{"Q:q7", "Q:q8"}));
    // The old answer arrives as a success carrying q1. Running the queue afterwards gives anything
    // it posted the chance to change the rows before they are compared.
    qobuz->answerHeld();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(shown(*model), (std::vector<std::string>{"Q:q7", "Q:q8"}));
    // Another page is requested as well, since a late answer could have been stored for the next
    // merge without showing at once.
    ASSERT_TRUE(more(*model));
    EXPECT_EQ(shown(*model), (std::vector<std::string>{"Q:q7", "Q:q8"}));
    EXPECT_FALSE(earlierDone);
}

TEST_F(TracksSearch, OnlyASelectionHoldingALibraryTrackCanBeDeleted)
{
    insertTrack(*library.db, "blue");
    catalog(Service::Qobuz, 100, {{"blue a", "q1"}});
    auto model = make({5000, 6000});
    ASSERT_TRUE(first(*model));
    // A radio item among the rows.
    Data::Track radio;
    // The radio item has a track id like a library track, so an id alone must not make a row
    // deletable.
    radio.type = Data::TrackType::radioTrack;
    radio.objectSource = Data::ObjectSource::radio;
    radio.track_id = 99;
    radio.title = "radio";
    model->rows.push_back(std::make_shared<const Data::Track>(radio));
    // The selections below rely on this order: 0 is the library track, 1 the streaming track and 2
    // the radio, printed as "L:" because it has no service.
    ASSERT_EQ(shown(*model), (std::vector<std::string>{"L:blue", "Q:q1", "L:radio"}));
    const struct {
        const char* why;
        std::vector<std::size_t> selection;
        bool deletable;
        std::size_t libraryTracks;
    } cases[] = {
        {"nothing selected", {}, false, 0},
        {"a streaming track only", {1}, false, 0},
        {"a radio only", {2}, false, 0},
        {"one library track beside a streaming one", {1, 0}, true, 1},
        {"an index past the end", {7}, false, 0},
    };
    // Both answers must follow the same selection. For {1, 0} the selection is deletable, but the
    // streaming track is left out and one library track is returned; index 7 is ignored.
    for (const auto& c : cases) {
        model->setSelectedIndexes(c.selection);
        EXPECT_EQ(model->canDelete(), c.deletable) << c.why;
        EXPECT_EQ(model->selectedLibraryTracks().size(), c.libraryTracks) << c.why;
    }
}

TEST_F(TracksSearch, AChangeToAListedTrackReloadsAndANewPlaylistOnlyRebuildsTheMenu)
{
    const auto listed = insertTrack(*library.db, "blue");
    // "green" does not match the search for "blue", so this track is in the library but not in the
    // list.
    const auto other = insertTrack(*library.db, "green");
    // The three lists of a change set are the inserted, updated and deleted rows, each a table and
    // an id. One case writes "Tracks" with a capital, so the table name has to match regardless of
    // case.
    const struct {
        const char* why;
        Data::DbChangeSet changes;
        bool reloads;
    } cases[] = {
        {"a listed track updated", {{}, {{"Tracks", listed}}, {}}, true},
        {"a listed track deleted", {{}, {}, {{"tracks", listed}}}, true},
        {"another track updated", {{}, {{"tracks", other}}, {}}, false},
        {"a new track", {{{"tracks", other}}, {}, {}}, false},
        {"a new playlist", {{{"playlists", 1}}, {}, {}}, false},
    };
    for (const auto& c : cases) {
        auto model = make({6000}, ListModelMode::RemoteClient);
        model->prepare();
        ASSERT_TRUE(model->listening());
        // The rows must be loaded before the change is reported, because whether it concerns the
        // list depends on the tracks listed at that moment.
        ASSERT_TRUE(first(*model));
        ASSERT_EQ(shown(*model), std::vector<std::string>{"L:blue"});
        // A reload shows the track again as a new row.
        const auto before = model->rows.front();
        // The pointer held in before keeps the old row alive, so a new row cannot be given its
        // address and pass for the same one.
        model->libraryChanged(c.changes);
        // A reload finishes later through the main queue, so the wait asks for loading to be over
        // and for a different first row.
        if (c.reloads) {
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
                [&] { return !model->loading && !model->rows.empty() && model->rows.front().get() != before.get(); },
                std::chrono::minutes(1)))
                << c.why;
        }
        // In the cases without a reload this lets one started by mistake come through before the
        // row is compared.
        Dispatch::MainQueue::instance().runPending();
        ASSERT_EQ(model->rows.size(), 1u) << c.why;
        EXPECT_EQ(model->rows.front().get() != before.get(), c.reloads) << c.why;
        model->close(false);
    }
}

TEST_F(TracksSearch, ClosingStopsListeningAndOnlyTheWindowStoresItsColumns)
{
    // The RemoteClient model is closed with the same argument as the App model below, so the mode
    // alone explains why its columns are not stored.
    auto headless = make({6000}, ListModelMode::RemoteClient);
    headless->prepare();
    ASSERT_TRUE(headless->listening());
    headless->columns = {titleColumn()};
    headless->close(true);
    EXPECT_FALSE(headless->listening());
    EXPECT_EQ(preferences->getValue("TrackListColumnsLocalTrackList"), "");

    auto shownModel = make({6000}, ListModelMode::App);
    shownModel->prepare();
    ASSERT_TRUE(shownModel->listening());
    shownModel->columns = {titleColumn()};
    shownModel->close(true);
    EXPECT_FALSE(shownModel->listening());
    // The same preference was empty after the first close, so its content comes from this one.
    EXPECT_NE(preferences->getValue("TrackListColumnsLocalTrackList"), "");
    EXPECT_EQ(shownModel->contentKind(), 36);
    EXPECT_TRUE(shownModel->isComplete());
    // This model has not been asked for any tracks, and still reports itself complete and not
    // empty.
    EXPECT_FALSE(shownModel->isEmpty());
}

}  // namespace TestFile_presenters_lists_TracksSearchListModelTest
