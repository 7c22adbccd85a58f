// SPDX-License-Identifier: GPL-3.0-or-later
// The global search over scripted catalogues on a main queue whose clock the test moves: the
// runs and their answers (empty sources, silent sources, a late answer of an older run, a
// replaced request), the results page, the typing schedule and the result builders.

#include "platform/dispatch/Dispatch.h"
#include "foundation/records/VignetteItem.h"
#include "library/albums/Album.h"
#include "library/preferences/LibraryPreferences.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "library/artists/Artist.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "presenters/lists/GlobalSearchModel.h"
#include "streaming/client/UnavailableServiceClient.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>

namespace TestFile_presenters_lists_GlobalSearchModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

// A catalogue that keeps every search until the test answers it, with albums of the given
// titles and a most popular hit.
class HeldSearchClient final : public Streaming::UnavailableServiceClient {
public:
    explicit HeldSearchClient(Service service) : UnavailableServiceClient(service) {}
    // Only the text and the callback are kept; paging and the other arguments are dropped. Nothing
    // is answered here, so a run stays open until the test calls answer() or its deadline passes.
    // The position in `held` is the number of the search, counted from 0 over the life of this
    // client.
    void searchCatalog(const std::string& text, std::int64_t, std::int64_t, std::optional<std::int32_t>, bool,
                       SearchCallback callback) override
    {
        std::lock_guard lock(mutex);
        held.emplace_back(text, std::move(callback));
    }
    // Answers the search number `index` with albums of these titles.
    void answer(std::size_t index, const std::vector<std::string>& titles)
    {
        // The callback is copied out under the lock and called after the lock is given back. A
        // callback that led to a new search on this client would otherwise lock the same
        // non-recursive mutex again. The entry stays in `held`, so later searches keep their
        // numbers and answer(1) means the second search whether or not the first was answered.
        SearchCallback callback;
        {
            std::lock_guard lock(mutex);
            // at() throws for a search that has not been made, so a test that answers too early
            // fails instead of calling a stray callback.
            callback = held.at(index).second;
        }
        SearchResults results;
        for (const auto& title : titles) {
            Data::Album album(serviceId(), title);
            album.title = title;
            results.albums.push_back(album);
        }
        // Without titles the answer is still a success, only with no albums and no most popular
        // hit. Otherwise the first title serves as both an album and the best hit.
        if (!titles.empty()) {
            Data::SearchResultItem top;
            top.title = titles.front();
            results.mostPopular = top;
        }
        // Runs on the caller's thread, within answer(). What the model then hands to the main
        // queue still needs a runPending() before the test can see it.
        callback(true, results);
    }
    // Answers within the call. The id "missing" fails with a null track; any other id must start
    // with a number, as stoll throws otherwise. "77" gives a track titled "Streamed 77", which is
    // how the tests recognise a fetched track.
    void getTrack(const std::string& trackId, TrackCallback callback) override
    {
        if (trackId == "missing") return callback(false, nullptr, 0);
        Data::Track track = Data::Track::makeStreamingTrack(serviceId(), std::stoll(trackId));
        track.title = "Streamed " + trackId;
        // The pointer is to a local, so the track is valid only until the callback returns; a
        // receiver that needs it longer has to copy it.
        callback(true, &track, 0);
    }
    std::size_t searches()
    {
        std::lock_guard lock(mutex);
        return held.size();
    }

private:
    std::mutex mutex;
    std::vector<std::pair<std::string, SearchCallback>> held;
};

// Binds the main queue to the test's thread and gives it a clock that stands still unless
// advance() moves it. Deadlines and typing ticks therefore depend on the test's steps and not on
// how fast the machine is.
struct GlobalSearch : ::testing::Test {
    GlobalSearch()
    {
        // Set before the clock is installed, because the queue reads s_now from then on. Starting
        // from the real time also keeps a value left by an earlier test from carrying over.
        s_now = Dispatch::Clock::now();
        queue().bindToCurrentThread();
        queue().setClockForTesting([] { return s_now; });
        for (auto service : {Service::Qobuz, Service::HRA, Service::TIDAL})
            clients[service] = std::make_shared<HeldSearchClient>(service);
    }
    ~GlobalSearch() override
    {
        // The queue outlives the fixture, so tasks still waiting are dropped first. They could
        // otherwise run in a later test and reach clients or vectors that are gone. Only then does
        // the queue get its own clock back.
        queue().clear();
        queue().setClockForTesting(nullptr);
    }
    static Dispatch::MainQueue& queue() { return Dispatch::MainQueue::instance(); }
    // Moves the clock and runs what falls due. For 1999 ms it takes 39 steps of 50 ms and one of
    // 49 ms, so the clock ends exactly where asked and a test can check one millisecond before a
    // due time.
    static void advance(std::chrono::milliseconds by)
    {
        // Step by step, so that a repeating tick sees every due time.
        for (auto left = by; left.count() > 0;) {
            const auto step = std::min(left, std::chrono::milliseconds(50));
            s_now += step;
            left -= step;
            queue().runPending();
        }
        // With a wait of zero the loop does not run at all, and this is the only turn the queue
        // gets.
        queue().runPending();
    }

    // Builds a model that knows the scripted catalogues and a fixed list of sections but has no
    // database and no preferences. Tests that need a library put their sources together
    // themselves.
    std::shared_ptr<GlobalSearchModel> make(ListModelMode mode, std::string query, std::vector<std::uint32_t> keys)
    {
        GlobalSearchModel::Sources sources;
        // The lambda takes a copy of the map, not the fixture. A model keeps the catalogues it was
        // made with, even when a test puts new ones into `clients` afterwards.
        auto clients = this->clients;
        sources.clients = [clients](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            auto found = clients.find(service);
            return found == clients.end() ? nullptr : found->second;
        };
        // Stands in for the sections the program knows. A key outside this list, such as 9999, is
        // dropped by setActiveSources().
        sources.sectionKeys = [] { return std::vector<std::uint32_t>{0, 1000, 2000, 5000, 5001, 5002, 6000}; };
        auto model = std::make_shared<GlobalSearchModel>(nullptr, mode, std::move(query), std::move(keys),
                                                         std::move(sources));
        model->onResultsShown = [this](bool goesOn) { shown.push_back(goesOn); };
        return model;
    }
    // What the search routes do: one completion writing the first page, then a run.
    void search(GlobalSearchModel& model, std::vector<std::string>& answers)
    {
        // The model stores this completion, so a shared pointer captured in it would make the
        // model own itself and never be freed. The weak one is locked only for the length of the
        // call.
        std::weak_ptr<ListModel> weak = model.weak_from_this();
        model.setPendingCompletion([weak, &answers](bool done) {
            if (auto alive = weak.lock())
                alive->writePageJson(0, 5, [&answers](const std::string& page) { answers.push_back(page); }, !done);
        });
        model.reload();
    }
    // operator[] would add a null entry for a service the fixture did not set up, and the
    // dereference would then fail; ask only for the three made in the constructor.
    HeldSearchClient& client(Service service) { return *clients[service]; }

    std::map<Service, std::shared_ptr<HeldSearchClient>> clients;
    std::vector<bool> shown;
    // Static because the clock handed to the queue is a lambda without captures and can only read
    // something that needs no object.
    static inline Dispatch::TimePoint s_now;
};

std::vector<std::string> titles(const std::vector<Data::SearchResultItem>& results)
{
    std::vector<std::string> found;
    for (const auto& result : results) found.push_back(result.title);
    return found;
}

bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

// Each case makes a run with its own sources, answers some of them, moves the clock and then
// checks two things apart: how often the request was answered, and whether the run is still
// loading. A client with events may have its answer while loading goes on; a plain request may
// not.
TEST_F(GlobalSearch, EveryRunAnswersItsRequestOnceWhateverItsSourcesDo)
{
    struct Case {
        const char* why;
        ListModelMode mode;
        std::vector<std::uint32_t> keys;
        // Catalogues answered (by service) before the check, and how long the test waits.
        std::vector<Service> answered;
        // How far the clock moves after the answers. Left empty it is zero, and the queue only
        // gets its turns.
        std::chrono::milliseconds wait;
        std::size_t answers;
        bool loading;
    };
    // The last two cases frame the deadline with the same sources: at kSourceDeadlineMs the silent
    // second catalogue is given up and the request gets its one answer, while 100 ms earlier there
    // is none and the run still loads.
    const std::vector<Case> cases = {
        {"no source at all answers at once", ListModelMode::RemoteRequest, {}, {}, {}, 1, false},
        {"keys of no source finish on the next turn", ListModelMode::RemoteRequest, {0, 1000, 7000, 5007}, {}, {}, 1,
         false},
        {"one catalogue of two answered: a plain request still waits", ListModelMode::RemoteRequest, {5000, 5002},
         {Service::Qobuz}, {}, 0, true},
        {"a client with events hears at the first delivery", ListModelMode::RemoteClient, {5000, 5002},
         {Service::Qobuz}, {}, 1, true},
        {"both answered", ListModelMode::RemoteRequest, {5000, 5002}, {Service::Qobuz, Service::TIDAL}, {}, 1, false},
        {"a silent catalogue ends empty at its deadline", ListModelMode::RemoteRequest, {5000, 5002},
         {Service::Qobuz}, std::chrono::milliseconds(GlobalSearchModel::kSourceDeadlineMs), 1, false},
        {"not before it", ListModelMode::RemoteRequest, {5000, 5002}, {Service::Qobuz},
         std::chrono::milliseconds(GlobalSearchModel::kSourceDeadlineMs - 100), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // New catalogues for each case, so that answer(0) means this case's search and not one
        // left from the case before. They have to be in the map before make(), which copies it.
        for (auto service : {Service::Qobuz, Service::HRA, Service::TIDAL})
            clients[service] = std::make_shared<HeldSearchClient>(service);
        auto model = make(c.mode, "blue", c.keys);
        std::vector<std::string> answers;
        search(*model, answers);
        for (auto service : c.answered) client(service).answer(0, {"Blue Train"});
        queue().runPending();
        advance(c.wait);
        EXPECT_EQ(answers.size(), c.answers);
        EXPECT_EQ(model->loading.load(), c.loading);
        for (const auto& page : answers) EXPECT_TRUE(page.front() == '{' && page.back() == '}') << page;
        // A case can end with its deadline still queued. It is dropped here, while the case's
        // model and answers still exist, so that it cannot fire when the next case moves the
        // shared clock.
        queue().clear();
    }
}

// Three runs follow each other on one catalogue, so search 0 is "blue", 1 is "train" and 2 is
// "green". The older answers arrive at two different moments: just before the next run starts, and
// well after it. Neither may lower the count of open sources of the run that is current.
TEST_F(GlobalSearch, ALateAnswerOfAnOlderRunNeitherShowsNorFinishesTheNewOne)
{
    auto model = make(ListModelMode::RemoteRequest, "blue", {5000});
    std::vector<std::string> answers;
    search(*model, answers);
    // Delivered, its count still on its way to the main queue, when the next run starts.
    client(Service::Qobuz).answer(0, {"Blue Monk"});
    model->setSearchText("train");
    model->reload();
    queue().runPending();
    EXPECT_TRUE(model->loading.load()) << "the older run's last source is not the newer run's";
    EXPECT_TRUE(answers.empty());

    // Answered only after a newer run started.
    model->setSearchText("green");
    model->reload();
    // Each reload() must have asked the catalogue again, or the numbers used below would name the
    // wrong searches.
    ASSERT_EQ(client(Service::Qobuz).searches(), 3u);
    client(Service::Qobuz).answer(1, {"Train Song"});
    queue().runPending();
    EXPECT_TRUE(model->loading.load());
    // Empty for two reasons: the new run cleared what "Blue Monk" had delivered, and "Train Song"
    // came for a run that is no longer current.
    EXPECT_TRUE(model->resultAlbums.empty());

    client(Service::Qobuz).answer(2, {"Green Dolphin"});
    queue().runPending();
    EXPECT_FALSE(model->loading.load());
    EXPECT_EQ(titles(model->resultAlbums), (std::vector<std::string>{"Green Dolphin"}));
    // The completion was set once, by search(), and the two later reload() calls left it in place.
    // It is therefore answered once, by the run that finished, with that run's page.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(holds(answers[0], "Green Dolphin"));
    EXPECT_FALSE(holds(answers[0], "Train Song"));
}

// The model holds one pending completion. Setting a second one calls the first with whatever the
// page holds at that moment, so that no request is left without a reply.
TEST_F(GlobalSearch, AReplacedRequestIsAnsweredWithThePageAsItStands)
{
    auto model = make(ListModelMode::RemoteRequest, "blue", {5000});
    std::vector<std::string> first, second;
    search(*model, first);
    EXPECT_TRUE(first.empty());
    search(*model, second);
    EXPECT_EQ(first.size(), 1u) << "the earlier request hears before its place is taken";
    // Search 0 belongs to the replaced request and is never answered; the second request's own
    // reload() made search 1.
    client(Service::Qobuz).answer(1, {"Blue Train"});
    queue().runPending();
    EXPECT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(holds(second[0], "Blue Train"));
}

// The sources are given as 5002, 5000 and answered in that order, yet the best hits come out by
// ascending key. The album group follows another rule, by score, so the two orders have to be
// checked separately.
TEST_F(GlobalSearch, ThePageListsTheGroupsInTheirOrderAndTheBestHitsByKey)
{
    auto model = make(ListModelMode::RemoteRequest, "blue", {5002, 5000});
    model->remoteViewId = 3;
    std::vector<std::string> answers;
    search(*model, answers);
    client(Service::TIDAL).answer(0, {"Blue Note", "Blue"});
    client(Service::Qobuz).answer(0, {"Blue Train", "Blue"});
    queue().runPending();
    ASSERT_EQ(answers.size(), 1u);
    const std::string& page = answers[0];
    // rfind() with position 0 can match only at the very start, so a result of 0 means that the
    // page begins with this text.
    EXPECT_EQ(page.rfind("{\"viewId\":3,\"topResults\":{\"title\":\"Top Results\",\"items\":{\"5000\":", 0), 0u)
        << page;
    EXPECT_LT(page.find("\"5000\":"), page.find("\"5002\":"));
    EXPECT_TRUE(holds(page, "\"resultAlbums\":{\"title\":\"Albums\",\"seeAllViewType\":\"searchAlbums\",\"items\":["));
    // The exact titles first; equal scores keep their arrival order (TIDAL answered first).
    EXPECT_EQ(titles(model->resultAlbums), (std::vector<std::string>{"Blue", "Blue", "Blue Note", "Blue Train"}));
    // Both exact titles score the same, so only the service tells which came first. TIDAL answered
    // first and must stay ahead, which a sort that does not keep equal elements in order would not
    // ensure.
    EXPECT_EQ(model->resultAlbums[0].streamingService, Service::TIDAL);
    // A kind without hits is left out of the page altogether, not written as an empty group.
    EXPECT_FALSE(holds(page, "resultTracks"));

    std::vector<std::string> cleared;
    // With the last argument true the page carries the view id and none of the groups, although
    // the model still holds its results. The reply comes within the call, with no turn of the
    // queue.
    model->writePageJson(0, 5, [&](const std::string& text) { cleared.push_back(text); }, true);
    EXPECT_EQ(cleared, (std::vector<std::string>{"{\"viewId\":3}"}));
}

// No reload() is called here: one turn of the queue is enough for the first run to happen and the
// waiting page to be written. The page is "{}" because no view id was set and the model has no
// preferences to read a history from.
TEST_F(GlobalSearch, AnEmptyTextShowsTheHistoryWithoutAskingAnySource)
{
    auto model = make(ListModelMode::RemoteRequest, "", {5000});
    std::vector<std::string> answers;
    model->writePageJson(0, 5, [&](const std::string& page) { answers.push_back(page); }, false);
    EXPECT_TRUE(answers.empty()) << "the first page waits for the first run";
    queue().runPending();
    EXPECT_EQ(answers, (std::vector<std::string>{"{}"}));
    EXPECT_EQ(client(Service::Qobuz).searches(), 0u);
    EXPECT_EQ(model->searchGeneration(), 1u);
}

TEST_F(GlobalSearch, RemoteSourcesKeepOnlyKnownSectionsOnceAndTheTextIsCapped)
{
    auto model = make(ListModelMode::RemoteRequest, "", {});
    // The first place of each known key is kept and its repeats are dropped, so 5000, 5000, 9999,
    // 6000, 5000 becomes 5000, 6000. The largest 32-bit value checks that an extreme key is
    // dropped like any other unknown one.
    model->setActiveSources({5000, 5000, 9999, 6000, 5000, 4294967295u});
    EXPECT_EQ(model->activeSources(), (std::vector<std::uint32_t>{5000, 6000}));
    // The cap is 256 bytes. The letter takes bytes 255 and 256, so a plain cut would keep its
    // first half and leave broken UTF-8; the whole letter goes instead, which leaves 255 bytes.
    std::string text(300, 'a');
    text.replace(255, 2, "\xc3\xa9");  // a two-byte letter across the cut
    model->setSearchText(text);
    EXPECT_EQ(model->query().size(), 255u);
}

// The first changed text is searched at once and starts the watcher. While that runs,
// storePendingQuery() returns false and only notes the text, and the watcher's tick searches the
// latest one. Ten keys thus cost two searches, not ten.
TEST_F(GlobalSearch, TypingIsSearchedAtOnceThenOncePerTickUntilTheTextStaysTheSame)
{
    auto model = make(ListModelMode::App, "x", {1000});
    model->reload();
    queue().runPending();
    std::vector<std::string> searched;
    // What the search field does with each changed text.
    const auto type = [&](const std::string& text) {
        if (model->storePendingQuery(text)) {
            model->startQueryWatcher();
            model->setAppliedQuery(text);
            model->reload();
        }
    };
    // Taken after the model's first run, so the differences below count only the searches that
    // typing causes.
    const std::uint64_t before = model->searchGeneration();
    std::string text = "x";
    std::vector<std::string> applied;
    // One key each 100 ms, from "xa" up to "xabcdefghij". The search count is compared twice per
    // key: right after typing, to catch a search made at once, and after the clock has moved, to
    // catch one made by the watcher.
    for (int key = 0; key < 10; ++key) {
        text += static_cast<char>('a' + key);
        type(text);
        if (model->searchGeneration() != before + applied.size()) applied.push_back(model->appliedQuery());
        advance(std::chrono::milliseconds(100));
        if (model->searchGeneration() != before + applied.size()) applied.push_back(model->appliedQuery());
    }
    advance(std::chrono::milliseconds(5000));
    if (model->searchGeneration() != before + applied.size()) applied.push_back(model->appliedQuery());
    EXPECT_EQ(applied, (std::vector<std::string>{"xa", "xabcdefghij"}));
    // The comparisons above note at most one search each, so two searches within one step would
    // look like one. The total shows that there were no more than two.
    EXPECT_EQ(model->searchGeneration(), before + 2);
    // True means that the next text would again be searched at once, which is so only when no
    // watcher is running any more.
    EXPECT_TRUE(model->storePendingQuery("y")) << "the watcher stopped after two quiet ticks";
}

// startFirstCharacterSearch() only arranges a search for two seconds later. It must drop out when
// another text has been applied by then, or the late "a" would replace the results of "ab".
TEST_F(GlobalSearch, AFirstSingleCharacterWaitsTwoSecondsUnlessMoreIsTyped)
{
    auto model = make(ListModelMode::App, "", {1000});
    model->reload();
    ASSERT_EQ(model->searchGeneration(), 1u);
    // The clock stops 1 ms short of the two seconds, then goes the last one, so a delay that is
    // shorter or longer by a single millisecond fails.
    model->startFirstCharacterSearch("a");
    advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(model->searchGeneration(), 1u);
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(model->searchGeneration(), 2u);
    EXPECT_EQ(model->appliedQuery(), "a");

    auto other = make(ListModelMode::App, "", {1000});
    other->reload();
    other->startFirstCharacterSearch("a");
    advance(std::chrono::milliseconds(500));
    other->setAppliedQuery("ab");
    other->reload();
    // Goes to 3.5 s after the "a", well past its due time. The count stays at 2, the first run and
    // the one for "ab", so the waiting search did not run.
    advance(std::chrono::milliseconds(3000));
    EXPECT_EQ(other->searchGeneration(), 2u);
    EXPECT_EQ(other->appliedQuery(), "ab");
}

TEST_F(GlobalSearch, BuildersMarkHighResolutionAndPictureAddresses)
{
    struct AlbumCase {
        std::optional<Service> service;
        bool serviceHiRes;
        std::uint32_t rate, bits;
        bool hires;
    };
    // For a library album either value is enough: 20 bits at 48000 Hz counts, and so does 16 bits
    // at 96000 Hz. For a streaming album the service's own flag decides, and 24 bits at 96000 Hz
    // without it does not count.
    for (const auto& c : std::vector<AlbumCase>{{std::nullopt, false, 48000, 20, true},
                                                {std::nullopt, false, 48000, 16, false},
                                                {std::nullopt, false, 96000, 16, true},
                                                {Service::Qobuz, false, 96000, 24, false},
                                                {Service::Qobuz, true, 96000, 24, true}}) {
        Data::Album album = c.service ? Data::Album(*c.service, "a1") : Data::Album(nullptr);
        if (!c.service) album.albumId = 4;
        album.sampleRate = c.rate;
        album.bitdepth = c.bits;
        album.isHiResStreamable = c.serviceHiRes;
        const auto result = GlobalSearchModel::makeAlbumResult(album, Data::ObjectSource::library, "x");
        EXPECT_EQ(result.isHires, c.hires) << c.rate << " " << c.bits;
    }
    struct TrackCase {
        bool serviceHiRes;
        std::int32_t rate, bits;
        bool hires;
    };
    // A streaming track needs both the service's flag and enough bits. With the flag, 24 bits at
    // 44100 Hz counts but 20 bits does not, though 20 is enough for a library album; without the
    // flag even 24 bits at 96000 Hz does not.
    for (const auto& c : std::vector<TrackCase>{{true, 44100, 24, true},
                                                {true, 48000, 20, false},
                                                {false, 96000, 24, false}}) {
        Data::Track track = Data::Track::makeStreamingTrack(Service::TIDAL, 7);
        track.sampleRate = c.rate;
        track.bitdepth = c.bits;
        track.hiRes = c.serviceHiRes;
        const auto result = GlobalSearchModel::makeTrackResult(track, Data::ObjectSource::streamingTemp, "x");
        EXPECT_EQ(result.isHires, c.hires) << c.rate << " " << c.bits;
        EXPECT_TRUE(result.imageUrl.empty()) << "a track without an album has no picture";
    }

    // Without a picture of its own the artist is addressed by its artist id, 31; once image_id is
    // set, that picture, 12, takes precedence.
    Data::Artist artist(nullptr);
    artist.artist_id = 31;
    EXPECT_EQ(GlobalSearchModel::makeArtistResult(artist, Data::ObjectSource::library, "x", true).imageUrl,
              "localdb://artistimage/31");
    artist.image_id = 12;
    EXPECT_EQ(GlobalSearchModel::makeArtistResult(artist, Data::ObjectSource::library, "x", true).imageUrl,
              "localdb://image/12");
    Data::Playlist playlist;
    playlist.playlistId = 9;
    EXPECT_EQ(GlobalSearchModel::makePlaylistResult(playlist, Data::ObjectSource::library, "x").imageUrl,
              "localdb://playlistimage/9");
}

TEST_F(GlobalSearch, BothHistoriesPutTheNewestFirstMoveARepeatAndKeepEleven)
{
    Testing::LibraryFile library;
    Data::LibraryPreferences preferences(*library.db);
    struct QueryCase {
        const char* why;
        std::vector<std::string> typed;
        std::vector<std::string> stored;
    };
    // `twelve` is q0 to q11 in the order typed. The stored list runs newest first, so `eleven` is
    // q11 down to q1, and q0, the oldest, has dropped out.
    std::vector<std::string> eleven, twelve;
    for (int n = 0; n < 12; ++n) twelve.push_back("q" + std::to_string(n));
    eleven.assign(twelve.rbegin(), twelve.rbegin() + 11);
    const std::vector<QueryCase> cases = {
        {"a repeat moves to the front", {"A", "B", "A"}, {"A", "B"}},
        {"letter case makes two entries", {"jazz", "Jazz"}, {"Jazz", "jazz"}},
        {"an empty query is an entry too", {""}, {""}},
        {"the twelfth drops the oldest", twelve, eleven},
        {"a repeat with eleven stored drops none", [&] { auto t = twelve; t.push_back("q5"); return t; }(),
         [&] { auto e = eleven; e.erase(std::find(e.begin(), e.end(), "q5")); e.insert(e.begin(), "q5"); return e; }()},
        {"a long query is stored cut", {std::string(300, 'z')}, {std::string(256, 'z')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Gives each case an empty start and checks in passing that a stored value that is no list
        // reads as an empty history instead of failing.
        preferences.setValue("SearchQueriesHistory", "not a list");
        for (const auto& query : c.typed) Remote::addQueryToHistory(preferences, query);
        EXPECT_EQ(preferences.getSearchQueriesHistory(), c.stored);
    }

    Data::SearchResultItem album;
    album.type = Data::SearchResultType::album;
    album.localId = 4;
    album.title = "Before";
    GlobalSearchModel::addResultToHistory(preferences, album);
    // The copy differs from the library album only in its ids. With localId at 0 the service and
    // its id tell the entries apart, so "a1" and "a2" stay two entries though they share a title.
    Data::SearchResultItem streaming = album;
    streaming.localId = 0;
    streaming.streamingService = Service::Qobuz;
    streaming.streamingId = "a1";
    GlobalSearchModel::addResultToHistory(preferences, streaming);
    streaming.streamingId = "a2";
    GlobalSearchModel::addResultToHistory(preferences, streaming);
    // Same kind and same local id with a new title: the old entry is replaced and moved to the
    // front. Identity comes from the ids, so "Before" of the library album is gone from the list.
    album.title = "After";
    GlobalSearchModel::addResultToHistory(preferences, album);
    std::vector<std::string> stored;
    for (const auto& entry : preferences.getSearchResultsHistory())
        stored.push_back(entry.title + ":" + entry.streamingId);
    EXPECT_EQ(stored, (std::vector<std::string>{"After:", "Before:a2", "Before:a1"}));
    // Twelve new ids on top of the three entries make fifteen different results, of which eleven
    // are kept. The title is the same for all twelve, so only the ids make them new.
    for (int n = 0; n < 12; ++n) {
        album.localId = 100 + n;
        GlobalSearchModel::addResultToHistory(preferences, album);
    }
    EXPECT_EQ(preferences.getSearchResultsHistory().size(), 11u);
}

// Choosing a result does up to three things: play or open it, remember the text, remember the
// result. The cases show when they go together. A result that cannot be used at all leaves both
// histories alone, while a failed fetch from a service is still remembered.
TEST_F(GlobalSearch, AChosenResultPlaysOrOpensItsPageAndIsRemembered)
{
    Testing::LibraryFile library;
    const std::int64_t trackId = Testing::insertTrack(*library.db, "Naima", Testing::insertAlbum(*library.db, "Giant"));
    auto preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    struct Case {
        const char* why;
        Data::SearchResultType type;
        std::optional<Service> service;
        std::string streamingId;
        std::int64_t localId;
        bool mirrorsItunes;
        std::string query;
        // "page name viewType integerId option otherStringId", or "" for no page.
        std::string page;
        std::vector<std::string> played;
        std::size_t queries, results;
    };
    using T = Data::SearchResultType;
    // An empty text is not stored, so the album case remembers its result but no query. " -12x" is
    // read as a number the lenient way: the blank is skipped and reading stops at the x. "abc"
    // gives no number, so no page opens and nothing is remembered.
    const std::vector<Case> cases = {
        {"a library track plays", T::track, std::nullopt, "", trackId, false, "nai", "", {"Naima"}, 1, 1},
        {"a deleted library track does nothing", T::track, std::nullopt, "", 999, false, "nai", "", {}, 0, 0},
        {"an iTunes queue takes no track", T::track, std::nullopt, "", trackId, true, "nai", "", {}, 0, 0},
        {"a streaming track plays when the service answers", T::track, Service::Qobuz, "77", 0, false, "nai", "",
         {"Streamed 77"}, 1, 1},
        {"a failed fetch plays nothing but is remembered", T::track, Service::Qobuz, "missing", 0, false, "nai", "",
         {}, 1, 1},
        {"an album opens its page", T::album, std::nullopt, "", 4, false, "", "Hit albumDetails 4 0 library", {}, 0,
         1},
        {"a streaming composer opens with its number", T::artist, Service::TIDAL, " -12x", 0, false, "x",
         "Hit artistDetails -12 1 ", {}, 1, 1},
        {"a streaming artist without a number opens nothing", T::artist, Service::TIDAL, "abc", 0, false, "x", "", {},
         0, 0},
        {"a playlist opens its page", T::playlist, std::nullopt, "", 9, false, "x", "Hit playlistDetails 9 0 ", {}, 1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        preferences->setValue("SearchQueriesHistory", "[]");
        preferences->setValue("SearchResultsHistory", "[]");
        GlobalSearchModel::Sources sources;
        // The test's library owns the database, so the shared pointer gets a deleter that does
        // nothing. The library must therefore outlive the model, which it does by being declared
        // before the loop.
        sources.database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        sources.preferences = preferences;
        auto clients = this->clients;
        sources.clients = [clients](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            return clients.at(service);
        };
        std::vector<std::string> played, pages;
        // These callbacks refer to the case and to the local vectors, so the model must not be
        // used beyond this turn of the loop. The queue is run before the checks for the same
        // reason.
        sources.queueMirrorsItunes = [&] { return c.mirrorsItunes; };
        sources.playTrack = [&](Data::Track track) { played.push_back(track.title); };
        sources.navigate = [&](const Data::NavItem& item) {
            // The last field is written even when it is empty, which is why some expected pages
            // end in a blank.
            pages.push_back(item.name + " " + std::string(Data::navViewTypeName(item.viewType)) + " " +
                            std::to_string(item.integerId) + " " + (item.option ? "1" : "0") + " " +
                            item.otherStringId);
        };
        auto model = std::make_shared<GlobalSearchModel>(nullptr, ListModelMode::App, c.query,
                                                         std::vector<std::uint32_t>{6000}, std::move(sources));
        Data::SearchResultItem result;
        result.type = c.type;
        result.title = "Hit";
        result.artistIsComposer = c.type == T::artist;
        result.streamingService = c.service;
        result.streamingId = c.streamingId;
        result.localId = c.localId;
        model->activateResult(result);
        queue().runPending();
        EXPECT_EQ(played, c.played);
        EXPECT_EQ(pages, c.page.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.page});
        EXPECT_EQ(preferences->getSearchQueriesHistory().size(), c.queries);
        EXPECT_EQ(preferences->getSearchResultsHistory().size(), c.results);
    }
}

// The menu is built from the kind of the result and the queue's state, without looking the track
// up. A deleted library track thus still has both entries, and only choosing one finds that there
// is nothing to queue.
TEST_F(GlobalSearch, ATrackResultsMenuQueuesItsTrackAndOtherResultsHaveNone)
{
    Testing::LibraryFile library;
    const std::int64_t trackId = Testing::insertTrack(*library.db, "Naima", Testing::insertAlbum(*library.db, "Giant"));
    struct Case {
        const char* why;
        Data::SearchResultType type;
        std::optional<Service> service;
        std::string streamingId;
        std::int64_t localId;
        bool mirrorsItunes;
        // The menu's titles, then what each of its first two entries queued.
        std::vector<std::string> titles;
        std::vector<std::string> queued;
    };
    using T = Data::SearchResultType;
    const std::vector<Case> cases = {
        {"a library track", T::track, std::nullopt, "", trackId, false, {"Play Next", "Add to Play Queue"},
         {"Naima next", "Naima end"}},
        {"a streaming track once its service answers", T::track, Service::Qobuz, "77", 0, false,
         {"Play Next", "Add to Play Queue"}, {"Streamed 77 next", "Streamed 77 end"}},
        {"a deleted library track queues nothing", T::track, std::nullopt, "", 999, false,
         {"Play Next", "Add to Play Queue"}, {}},
        {"an iTunes queue takes no track", T::track, std::nullopt, "", trackId, true, {}, {}},
        {"an album has no track menu", T::album, std::nullopt, "", 4, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        GlobalSearchModel::Sources sources;
        sources.database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        auto clients = this->clients;
        sources.clients = [clients](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            return clients.at(service);
        };
        std::vector<std::string> queued;
        sources.queueMirrorsItunes = [&] { return c.mirrorsItunes; };
        sources.queueTrack = [&](Data::Track track, bool next) { queued.push_back(track.title + (next ? " next" : " end")); };
        auto model = std::make_shared<GlobalSearchModel>(nullptr, ListModelMode::App, "nai",
                                                         std::vector<std::uint32_t>{6000}, std::move(sources));
        Data::SearchResultItem result;
        result.type = c.type;
        result.title = "Hit";
        result.streamingService = c.service;
        result.streamingId = c.streamingId;
        result.localId = c.localId;
        const auto menu = model->resultMenu(result);
        std::vector<std::string> titles;
        for (const auto& item : menu) titles.push_back(item.title);
        EXPECT_EQ(titles, c.titles) << "no plain playlist in the library: no Add to Playlist";
        // Only the first two entries are run, and none when the menu is empty. The queue gets a
        // turn after each, so that what the first one queued is recorded before the second starts.
        for (std::size_t i = 0; i < menu.size() && i < 2; ++i) {
            menu[i].action();
            queue().runPending();
        }
        EXPECT_EQ(queued, c.queued);
    }
}

// Of four calls three open a page: 2 stands for albums, 4 for artists, radios have a call of their
// own, and 3 opens nothing. The text and the sources travel as JSON in stringId, with the sources
// in the order given, 6000 before 5002.
TEST_F(GlobalSearch, SeeAllOpensTheKindsPageForTheTextAndSources)
{
    std::vector<Data::NavItem> pages;
    GlobalSearchModel::Sources sources;
    sources.navigate = [&](const Data::NavItem& item) { pages.push_back(item); };
    auto model = std::make_shared<GlobalSearchModel>(nullptr, ListModelMode::App, "blue",
                                                     std::vector<std::uint32_t>{6000, 5002}, std::move(sources));
    model->showAllResults(2, false);
    model->showAllResults(4, true);
    model->showAllResults(3, false);
    model->showAllRadioResults(true);
    ASSERT_EQ(pages.size(), 3u) << "type 3 names no kind";
    EXPECT_EQ(pages[0].name, "Albums matching blue");
    EXPECT_EQ(pages[0].viewType, Data::NavViewType::searchAlbums);
    EXPECT_EQ(pages[0].stringId, "{\"query\":\"blue\",\"activeSources\":[6000,5002]}");
    EXPECT_EQ(pages[0].integerId, -1);
    EXPECT_EQ(pages[1].viewType, Data::NavViewType::searchArtists);
    EXPECT_TRUE(pages[1].option);
    EXPECT_EQ(pages[2].viewType, Data::NavViewType::searchRadios);
    EXPECT_TRUE(pages[2].option);
    EXPECT_TRUE(pages[2].isChildOfPrevnavItem);
}

// With 2000 alone only the marked album is found. With 6000 added both albums are, and "Blue
// Train", which fits both sources, is listed once; each of the two keys still has a best hit of
// its own.
TEST_F(GlobalSearch, MyMusicListsTheLibrarysFavouritesOnlyWhenTheLibraryIsNotSearchedToo)
{
    Testing::LibraryFile library;
    const std::int64_t favourite = Testing::insertAlbum(*library.db, "Blue Train");
    Testing::insertAlbum(*library.db, "Kind of Blue");
    Testing::execSql(*library.db, "UPDATE albums SET favorite_date = 1 WHERE album_id = " + std::to_string(favourite));
    struct Case {
        std::vector<std::uint32_t> keys;
        std::vector<std::string> albums;
        std::vector<std::int32_t> tops;
    };
    for (const auto& c : std::vector<Case>{{{2000}, {"Blue Train"}, {2000}},
                                           {{2000, 6000}, {"Blue Train", "Kind of Blue"}, {2000, 6000}}}) {
        SCOPED_TRACE(c.keys.size());
        GlobalSearchModel::Sources sources;
        sources.database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        auto model = std::make_shared<GlobalSearchModel>(nullptr, ListModelMode::RemoteRequest, "blue", c.keys,
                                                         std::move(sources));
        model->reload();
        // The search runs on the database thread, so the test waits in real time. The queue's
        // clock stands still meanwhile, so it is the library's answer that ends the run and not a
        // source deadline.
        ASSERT_TRUE(queue().runUntil([&] { return !model->loading.load(); }, std::chrono::minutes(1)));
        auto found = titles(model->resultAlbums);
        // Sorted because this test is about which albums are found, not about their score.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.albums);
        std::vector<std::int32_t> tops;
        for (const auto& [key, result] : model->topResults) tops.push_back(key);
        EXPECT_EQ(tops, c.tops);
    }
}

// Without its full-text table the library's search fails. The failure has to count as an answer,
// or the request would hang until the deadline, which never comes here as the clock is not moved.
TEST_F(GlobalSearch, ALibraryThatFailsItsSearchIsASourceWithoutHitsThatStillFinishes)
{
    Testing::LibraryFile library;
    Testing::insertAlbum(*library.db, "Blue Train");
    Testing::execSql(*library.db, "DROP TABLE albums_fts");
    GlobalSearchModel::Sources sources;
    sources.database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
    auto model = std::make_shared<GlobalSearchModel>(nullptr, ListModelMode::RemoteRequest, "blue",
                                                     std::vector<std::uint32_t>{6000, 2000}, std::move(sources));
    std::vector<std::string> answers;
    search(*model, answers);
    ASSERT_TRUE(queue().runUntil([&] { return !answers.empty(); }, std::chrono::minutes(1)));
    EXPECT_FALSE(model->loading.load());
    EXPECT_TRUE(model->resultAlbums.empty());
}

// A catalogue that answers, empty, only once the database thread has run every task the main
// thread queued before this search: the library's among them.
class AfterLibraryClient final : public Streaming::UnavailableServiceClient {
public:
    // The database is held by reference and must outlive this client.
    AfterLibraryClient(Service service, Data::LibraryDatabase& database)
        : UnavailableServiceClient(service), m_database(database)
    {
    }
    void searchCatalog(const std::string&, std::int64_t, std::int64_t, std::optional<std::int32_t>, bool,
                       SearchCallback callback) override
    {
        // An empty task, waited for: when it has run, the tasks queued before it have run too. The
        // search blocks here, and its answer then comes within the call.
        m_database.runSync([] {});
        callback(true, {});
    }

private:
    Data::LibraryDatabase& m_database;
};

// The library's key stands first, so its search is queued before the catalogue's wait begins. When
// that wait ends the library has answered, and the run's start can take the answer directly.
TEST_F(GlobalSearch, ALibraryThatAnswersWhileTheRunStartsIsShownWithoutAQueueTurn)
{
    Testing::LibraryFile library;
    Testing::insertAlbum(*library.db, "Blue Train");
    GlobalSearchModel::Sources sources;
    sources.database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
    const auto catalogue = std::make_shared<AfterLibraryClient>(Service::Qobuz, *library.db);
    sources.clients = [catalogue](Service) -> std::shared_ptr<Streaming::StreamingServiceClient> { return catalogue; };
    // A client with events hears at the first delivery: the library's, before the catalogue's.
    auto model = std::make_shared<GlobalSearchModel>(nullptr, ListModelMode::RemoteClient, "blue",
                                                     std::vector<std::uint32_t>{6000, 5000}, std::move(sources));
    std::vector<std::string> answers;
    search(*model, answers);
    // Nothing has run the queue since search() began, so an answer here can only have been given
    // within reload().
    ASSERT_EQ(answers.size(), 1u) << "the library's answer was there before the run's start ended";
    EXPECT_TRUE(holds(answers[0], "Blue Train"));
    EXPECT_TRUE(model->loading.load()) << "the catalogue's count is still on its way";
    queue().runPending();
    EXPECT_FALSE(model->loading.load());
    // The catalogue ends the run without a second reply, because the completion was used up by the
    // first delivery.
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(GlobalSearch, ALibraryBusyPastTheLookAnswersThroughTheQueueOnce)
{
    Testing::LibraryFile library;
    Testing::insertAlbum(*library.db, "Blue Train");
    GlobalSearchModel::Sources sources;
    sources.database = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
    auto model = std::make_shared<GlobalSearchModel>(nullptr, ListModelMode::RemoteRequest, "blue",
                                                     std::vector<std::uint32_t>{6000}, std::move(sources));
    // Holds the database thread until the promise is set, so the library cannot answer while the
    // run starts. It is queued before the search and therefore runs ahead of it. The future is
    // shared because that makes the task copyable.
    std::promise<void> release;
    library.db->runAsync([done = release.get_future().share()] { done.wait(); });
    std::vector<std::string> answers;
    search(*model, answers);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(model->loading.load());
    release.set_value();
    ASSERT_TRUE(queue().runUntil([&] { return !answers.empty(); }, std::chrono::minutes(1)));
    // Then, idle, every run answers once, whichever way its library's answer came.
    for (std::size_t run = 2; run <= 20; ++run) {
        // Whether an idle library answers within the start or through the queue depends on timing.
        // Repeating the run gives both ways a chance, and each must add exactly one answer.
        search(*model, answers);
        ASSERT_TRUE(queue().runUntil([&] { return answers.size() >= run; }, std::chrono::minutes(1)));
    }
    // Lets anything still queued run before the count, so that an answer delivered both ways would
    // show as a twenty-first.
    queue().runPending();
    EXPECT_EQ(answers.size(), 20u);
    for (const auto& page : answers) EXPECT_TRUE(holds(page, "Blue Train")) << page;
}

}  // namespace TestFile_presenters_lists_GlobalSearchModelTest
