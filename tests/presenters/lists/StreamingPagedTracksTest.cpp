// SPDX-License-Identifier: GPL-3.0-or-later
// The paged streaming track tables (an artist's top tracks, a category's featured tracks) on
// a scripted client: the rows, totals and next request per answer (ok or failed, on the
// caller's thread, on another thread, twice, late), answers that come after a reload or after
// the list is gone, a failed later page, and the remote page that asks for the next page.

#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/StreamingPagedTracksListModel.h"
#include "presenters/lists/StreamingPlaylistClient.h"
#include "presenters/lists/TrackListColumns.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/tidal/TidalClient.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace TestFile_presenters_lists_StreamingPagedTracksTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

// How a request is answered. The inline replies, and both calls of twice, run before the request
// returns; otherThread calls back from a new thread, and held waits for releaseHeld.
enum class Reply { inlineOk, inlineFail, otherThread, twice, held };

// Serves a numbered catalogue of tracks in pages. Top tracks, featured tracks and playlists all go
// through answer(), which logs the request and delivers the next scripted reply, so a test can
// apply any reply to any of the three.
class ScriptedTrackClient final : public Streaming::UnavailableServiceClient {
public:
    ScriptedTrackClient(Service service, std::int32_t page, std::int64_t catalogue)
        : UnavailableServiceClient(service), page(page), catalogue(catalogue)
    {
    }
    ~ScriptedTrackClient() override
    {
        // The last owner may be a reply still unwinding on one of these threads: that one
        // cannot wait for itself.
        for (auto& thread : threads) {
            // Joining a thread from itself fails, and destroying a std::thread that is still
            // joinable ends the program, so this one is detached. The others are joined, so that
            // none of them outlives the client.
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }
    // The lists take their request limit from here: a page of 50 makes the first request "top 77 0
    // 50".
    std::int32_t pageSize() const override { return page; }
    void getArtistTopTracks(std::int64_t artistId, std::int64_t offset, std::int64_t limit,
                            TrackListCallback callback) override
    {
        answer("top " + std::to_string(artistId), offset, limit, std::move(callback));
    }
    void getFeaturedTracks(std::shared_ptr<Streaming::BrowseRequest> query, std::int64_t offset, std::int64_t limit,
                           TrackListCallback callback) override
    {
        // The category and path are read from TIDAL's own query type, giving for example "featured
        // 2/new". Another type of query, or none, is logged as "featured ?" and doesn't crash.
        const auto* tidal = dynamic_cast<const Streaming::TidalBrowseCategory*>(query.get());
        answer(tidal ? "featured " + std::to_string(tidal->category) + "/" + tidal->path : "featured ?", offset, limit,
               std::move(callback));
    }
    void getPlaylist(const std::string& playlistId, std::int64_t offset, std::int64_t limit,
                     PlaylistCallback callback) override
    {
        // Reuses the track answer and wraps its result in a playlist, so playlists follow the same
        // script as the track lists.
        answer("playlist " + playlistId, offset, limit, [this, callback](bool ok, std::int64_t total,
                                                                         std::vector<Data::Track> tracks) {
            if (!ok) return callback(false, nullptr);
            Data::Playlist playlist;
            playlist.service = serviceId();
            playlist.streamingId = "p1";
            // The reported count can be set apart from the tracks sent. With reportedPlaylistTotal
            // at 0 the playlist claims no tracks while a full page comes with it.
            playlist.trackCount = static_cast<int>(reportedPlaylistTotal.value_or(total));
            playlist.streamingTracks = std::make_shared<const std::vector<Data::Track>>(std::move(tracks));
            // The playlist is a local object, so the pointer is good only during the callback. A
            // receiver has to copy what it wants to keep.
            callback(true, &playlist);
        });
    }
    void addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& ids,
                             std::optional<std::int64_t> tag, bool, PlaylistEditCallback callback) override
    {
        // Logs how many ids were sent and the tag they carried, as in "add p1 1 @7"; a missing tag
        // is written as -1.
        requests.push_back("add " + playlistId + " " + std::to_string(ids.size()) + " @" + std::to_string(tag.value_or(-1)));
        // Edits don't use up a scripted reply: they succeed at once and return whatever tag the
        // test has set, possibly none.
        callback(true, editAnswerTag);
    }
    void releaseHeld()
    {
        // The list is emptied before the replies run. A reply may start a new request that is held
        // again, and that would otherwise grow the vector during the loop.
        auto replies = std::exchange(held, {});
        for (auto& reply : replies) reply();
    }

    std::int32_t page;
    std::int64_t catalogue;
    // The answers of the coming requests, in order; inline success once they run out.
    std::vector<Reply> script;
    // Replaces the total in successful answers without changing the tracks sent, so a test can let
    // the two disagree.
    std::optional<std::int64_t> reportedTotal;
    std::optional<std::int64_t> reportedPlaylistTotal;
    std::optional<std::int64_t> editAnswerTag;
    std::vector<std::string> requests;
    std::vector<std::function<void()>> held;

private:
    // The common path of the three paged requests: log, take the next scripted reply, cut the page
    // out of the catalogue, then deliver it in the scripted way.
    void answer(const std::string& what, std::int64_t offset, std::int64_t limit, TrackListCallback callback)
    {
        // Logged before the reply is chosen, so failed and held requests appear too.
        requests.push_back(what + " " + std::to_string(offset) + " " + std::to_string(limit));
        const Reply reply = script.empty() ? Reply::inlineOk : script.front();
        // Each request uses up one entry. A test that scripts a single reply therefore affects the
        // next request only, and the one after it succeeds inline.
        if (!script.empty()) script.erase(script.begin());
        std::vector<Data::Track> tracks;
        // The page ends at the catalogue or at the limit, whichever comes first: offset 200 with
        // limit 100 in a catalogue of 250 gives T200 to T249. An offset at or past the end gives
        // no tracks, which still counts as success.
        for (std::int64_t n = offset; n < std::min(catalogue, offset + limit); ++n) {
            auto track = Data::Track::makeStreamingTrack(serviceId(), 1000 + n);
            track.title = "T" + std::to_string(n);
            tracks.push_back(std::move(track));
        }
        const std::int64_t total = reportedTotal.value_or(catalogue);
        // Holds copies of the callback, the tracks and the total, because it may run after this
        // function has returned, on another thread, or twice. A failure carries a total of 0 and
        // no tracks.
        auto send = [callback, tracks, total, ok = reply != Reply::inlineFail] { callback(ok, ok ? total : 0, ok ? tracks : std::vector<Data::Track>{}); };
        switch (reply) {
        case Reply::inlineOk:
        case Reply::inlineFail: return send();
        // Kept in the member so that the destructor can join it.
        case Reply::otherThread: threads.emplace_back(send); return;
        case Reply::twice: send(); return send();
        case Reply::held: held.push_back(send); return;
        }
    }
    std::vector<std::thread> threads;
};

// Sets up an artist's top tracks on a scripted client. By default 250 tracks in pages of 100 make
// three pages, the last with 50 rows.
struct Fixture {
    explicit Fixture(Service service = Service::Qobuz, std::int32_t page = 100, std::int64_t catalogue = 250)
        : client(std::make_shared<ScriptedTrackClient>(service, page, catalogue))
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // The model gets a way to look the client up, not a share in it, so a test that resets the
        // client really ends it.
        std::weak_ptr<ScriptedTrackClient> weak = client;
        model = std::make_shared<TracksStreamingArtistTopTracksListModel>(
            nullptr, ListModelMode::RemoteRequest, service, 77, [weak] { return weak.lock(); }, preferences);
    }
    // Runs the main queue until the completion came (or, `expectNone`, until nothing is left).
    std::optional<bool> fetch(bool first)
    {
        std::optional<bool> result;
        auto done = [&result](bool ok) { result = ok; };
        if (first) model->fetchTracks(done);
        else model->fetchMoreTracks(done);
        Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::seconds(30));
        return result;
    }

    Testing::LibraryFile library;
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    // Declared before the model, so the model is destroyed first and the client afterwards, when
    // it waits for its remaining threads.
    std::shared_ptr<ScriptedTrackClient> client;
    std::shared_ptr<TracksStreamingArtistTopTracksListModel> model;
};

}  // namespace

// However the first answer is delivered, the rows, the total and the count for the next request
// must agree. The doubled reply must not double the rows, and a failed one must leave all three at
// 0.
TEST(StreamingPagedTracks, AFirstPageGivesRowsTotalsAndTheNextRequestWhateverThreadAnswers)
{
    struct Case {
        Reply reply;
        bool ok;
        std::size_t rows, total;
    };
    const Case cases[] = {
        {Reply::inlineOk, true, 100, 250},
        {Reply::otherThread, true, 100, 250},
        {Reply::twice, true, 100, 250},
        {Reply::inlineFail, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reply));
        Fixture f;
        f.client->script = {c.reply};
        EXPECT_EQ(f.fetch(true), std::optional<bool>(c.ok));
        EXPECT_EQ(f.model->rows.size(), c.rows);
        EXPECT_EQ(f.model->totalCount, c.total);
        // Equal to the rows in each case: 100 after a full page, and 0 after a failure, so the
        // first page can be asked for again.
        EXPECT_EQ(f.model->requestedCount, c.rows);
        EXPECT_EQ(f.client->requests, std::vector<std::string>{"top 77 0 100"});
        // A second answer of the same request adds nothing.
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(f.model->rows.size(), c.rows);
    }
}

// Walks through the whole list with a failure in between, then through a service that changes its
// total, and last through a first page that fails on a filled table.
TEST(StreamingPagedTracks, LaterPagesAppendUntilTheTotalAndAFailedOneCanBeAskedAgain)
{
    Fixture f;
    ASSERT_EQ(f.fetch(true), std::optional<bool>(true));
    f.client->script = {Reply::inlineFail};
    EXPECT_EQ(f.fetch(false), std::optional<bool>(false));
    // Rows kept; the raised count is back, so paging resumes at the same offset.
    EXPECT_EQ(f.model->rows.size(), 100u);
    EXPECT_EQ(f.model->requestedCount, 100u);
    EXPECT_EQ(f.model->nextOffset(), 100);
    EXPECT_EQ(f.fetch(false), std::optional<bool>(true));
    EXPECT_EQ(f.model->rows.size(), 200u);
    EXPECT_EQ(f.model->totalCount, 250u);
    EXPECT_EQ(f.fetch(false), std::optional<bool>(true));
    // The last page brings 50 rows, 200 + 50 = 250, and reaches the total.
    EXPECT_EQ(f.model->rows.size(), 250u);
    EXPECT_EQ(f.client->requests,
              (std::vector<std::string>{"top 77 0 100", "top 77 100 100", "top 77 100 100", "top 77 200 100"}));

    // A total smaller than what was asked ends the list at its rows.
    Fixture shrinking;
    ASSERT_EQ(shrinking.fetch(true), std::optional<bool>(true));
    // The client still sends 100 rows for the second page, so the table holds 200 while the
    // service reports 150. The model must settle on the 200 it has.
    shrinking.client->reportedTotal = 150;
    EXPECT_EQ(shrinking.fetch(false), std::optional<bool>(true));
    EXPECT_EQ(shrinking.model->totalCount, shrinking.model->rows.size());

    // A first page failing after rows were shown empties the table.
    shrinking.client->script = {Reply::inlineFail};
    EXPECT_EQ(shrinking.fetch(true), std::optional<bool>(false));
    EXPECT_TRUE(shrinking.model->rows.empty());
    EXPECT_EQ(shrinking.model->totalCount, 0u);
}

// A late answer meets a reloaded list first and a destroyed one second. The first completion is
// called with false, the second not at all.
TEST(StreamingPagedTracks, AnswersOfAnOlderRequestOrForAListGoneChangeNothing)
{
    Fixture f;
    ASSERT_EQ(f.fetch(true), std::optional<bool>(true));
    // A next page still out when the list reloads: its rows are not appended to the new list.
    f.client->script = {Reply::held};
    std::optional<bool> late;
    f.model->fetchMoreTracks([&late](bool ok) { late = ok; });
    bool reloaded = false;
    f.model->reload(false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !f.model->loading; }, std::chrono::seconds(30)));
    reloaded = f.model->rows.size() == 100;
    EXPECT_TRUE(reloaded);
    f.client->releaseHeld();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(late, std::optional<bool>(false));
    // Appending the late page would have given 200 rows.
    EXPECT_EQ(f.model->rows.size(), 100u);

    // The list let go while its request is out: the answer calls nothing.
    f.client->script = {Reply::held};
    std::optional<bool> gone;
    f.model->fetchTracks([&gone](bool ok) { gone = ok; });
    // Resets the fixture's own pointer, so the held answer finds no list to report to.
    f.model.reset();
    f.client->releaseHeld();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_FALSE(gone.has_value());
}

// A remote page that starts beyond the loaded rows has to fetch before it can be written. The log
// shows that the earlier rows aren't requested a second time.
TEST(StreamingPagedTracks, ARemotePagePastTheRowsAsksTheNextPageFirst)
{
    Fixture f(Service::TIDAL, 50, 120);
    std::string page;
    f.model->writePageJson(0, 50, [&page](const std::string& text) { page = text; }, false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::seconds(30)));
    // Emptied so that the next wait can't be satisfied by the text of the first page.
    page.clear();
    // The first call loaded rows 0 to 49, so offset 50 lies exactly one past them and needs the
    // second page.
    f.model->writePageJson(50, 50, [&page](const std::string& text) { page = text; }, false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::seconds(30)));
    rapidjson::Document document;
    document.Parse(page.c_str());
    ASSERT_TRUE(document.IsObject()) << page;
    ASSERT_TRUE(document.HasMember("items"));
    ASSERT_EQ(document["items"].Size(), 50u);
    // Titles count from zero over the whole catalogue, so T50 proves that the rows come from the
    // requested offset and not from the start of the list.
    EXPECT_STREQ(document["items"][0]["title"].GetString(), "T50");
    EXPECT_EQ(f.client->requests, (std::vector<std::string>{"top 77 0 50", "top 77 50 50"}));

    // TIDAL offers neither composer nor sample rate nor bit depth; the others do.
    EXPECT_EQ(f.model->availableColumns(), (std::vector<int>{15, 0, 2, 5, 4, 14, 20, 28}));
    Fixture qobuz;
    EXPECT_EQ(qobuz.model->defaultColumns(), (std::vector<int>{15, 0, 2, 5, 14, 26, 25}));
    // One layout per service.
    qobuz.model->writeColumnsPreference("[1]");
    EXPECT_EQ(qobuz.preferences->getTrackListColumnsStreamingTrackList(Service::Qobuz), "[1]");
    // Read from the same preferences that were just written for Qobuz, so a layout shared between
    // the services would show up here.
    EXPECT_EQ(qobuz.preferences->getTrackListColumnsStreamingTrackList(Service::TIDAL), "");
}

TEST(StreamingPagedTracks, FeaturedTracksAskTheCategoryTheSectionNames)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto client = std::make_shared<ScriptedTrackClient>(Service::TIDAL, 50, 120);
    // Here the lambda owns the client, unlike in the fixture, and the list is given no
    // preferences; the fetch must work without them.
    auto model = std::make_shared<TracksStreamingFeaturedListModel>(nullptr, ListModelMode::RemoteRequest,
                                                                    Service::TIDAL, 2, "new", [client] { return client; },
                                                                    nullptr);
    std::optional<bool> result;
    model->fetchTracks([&result](bool ok) { result = ok; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::seconds(30)));
    // The number and the path of the list both arrive in the query, and the limit is the client's
    // page size of 50.
    EXPECT_EQ(client->requests, std::vector<std::string>{"featured 2/new 0 50"});
    EXPECT_EQ(model->tableKind(), 6);

    // The factory makes each only with what it needs.
    Data::StackSection section;
    section.kind = 43;
    section.service = Service::Qobuz;
    EXPECT_FALSE(makeListModel(section.kind));
    Data::StackSection featured;
    featured.kind = 46;
    // A featured list without a service isn't made; naming TIDAL in the same section is enough to
    // get one.
    EXPECT_FALSE(makeListModel(nullptr, ListModelMode::RemoteRequest, featured));
    featured.service = Service::TIDAL;
    EXPECT_TRUE(std::dynamic_pointer_cast<TracksStreamingFeaturedListModel>(
        makeListModel(nullptr, ListModelMode::RemoteRequest, featured)));
    // With a service and now an artist the section has what the top tracks list needs.
    section.streamingArtistId = 5;
    EXPECT_TRUE(std::dynamic_pointer_cast<TracksStreamingArtistTopTracksListModel>(
        makeListModel(nullptr, ListModelMode::RemoteRequest, section)));
}

// The rows come in pages, but the total is taken from the playlist's own count: 250 while 100 are
// loaded. The order of the log shows each page asked from where the last one ended.
TEST(StreamingPagedTracks, APlaylistsTracksComePageByPageWithTheServicesCount)
{
    Fixture f;
    std::weak_ptr<ScriptedTrackClient> weak = f.client;
    auto model = std::make_shared<TracksOfStreamingPlaylistListModel>(
        nullptr, ListModelMode::RemoteRequest, Service::Qobuz, "p1", [weak] { return weak.lock(); }, f.preferences);
    std::optional<bool> first;
    model->fetchTracks([&](bool ok) { first = ok; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return first.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(*first);
    EXPECT_EQ(model->rows.size(), 100u);
    EXPECT_EQ(model->totalCount, 250u);
    std::optional<bool> more;
    model->fetchMoreTracks([&](bool ok) { more = ok; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return more.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(model->rows.size(), 200u);
    EXPECT_EQ(f.client->requests, (std::vector<std::string>{"playlist p1 0 100", "playlist p1 100 100"}));

    // A playlist whose service gave no count counts the tracks that came.
    f.client->reportedPlaylistTotal = 0;
    f.client->script = {Reply::otherThread};
    model->reload(false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->loading; }, std::chrono::seconds(30)));
    EXPECT_EQ(model->totalCount, model->rows.size());

    // TIDAL also offers the added date; the factory makes the list for a section naming the
    // service and the playlist.
    const auto added = static_cast<int>(TrackListColumn::AddedDate);
    // Made without a way to reach a client, which is fine here because only its columns are read
    // and nothing is fetched.
    auto tidal = std::make_shared<TracksOfStreamingPlaylistListModel>(nullptr, ListModelMode::RemoteRequest,
                                                                      Service::TIDAL, "p1", nullptr, f.preferences);
    const auto columns = tidal->availableColumns();
    EXPECT_NE(std::find(columns.begin(), columns.end(), added), columns.end());
    // The added date must not be simply put at the end: HiRes stays the last column.
    EXPECT_EQ(columns.back(), static_cast<int>(TrackListColumn::HiRes));
    const auto qobuzColumns = model->availableColumns();
    EXPECT_EQ(std::find(qobuzColumns.begin(), qobuzColumns.end(), added), qobuzColumns.end());
    Data::StackSection section;
    section.kind = 47;
    section.service = Service::HRA;
    section.stringId = "p9";
    auto made = std::dynamic_pointer_cast<TracksOfStreamingPlaylistListModel>(
        makeListModel(nullptr, ListModelMode::RemoteRequest, section));
    ASSERT_TRUE(made);
    // The section's stringId becomes the playlist asked for, and its service is taken over
    // unchanged.
    EXPECT_EQ(made->playlistId, "p9");
    EXPECT_EQ(made->service, Service::HRA);
}

// Exercises the adapter that lists use in front of a service client: what it copies from a
// playlist, which change token it reports after an edit, and what it does once the client is gone.
TEST(StreamingPagedTracks, TheListsViewOfAServicesClientCarriesThePlaylistAndItsChangeToken)
{
    Fixture f;
    auto lists = serviceStreamingPlaylistClient(f.client);
    std::shared_ptr<const StreamingPlaylistContent> content;
    lists->getPlaylist("p1", 0, 30, [&](bool ok, std::shared_ptr<const StreamingPlaylistContent> got) {
        EXPECT_TRUE(ok);
        content = std::move(got);
    });
    // Checked without running the queue, as the scripted reply is inline and the adapter passes it
    // straight on.
    ASSERT_TRUE(content);
    EXPECT_EQ(content->tracks.size(), 30u);
    // The playlist's count stays that of the whole list, 250, although only 30 tracks were
    // requested and delivered.
    EXPECT_EQ(content->playlist.trackCount, 250);
    EXPECT_EQ(content->tracks.front().title, "T0");

    // The service's new tag, or the one the edit carried when it gave none back.
    std::vector<std::int64_t> tokens;
    f.client->editAnswerTag = 12;
    lists->addTracksToPlaylist("p1", {"a", "b"}, 7, true, [&](bool ok, std::int64_t token) {
        EXPECT_TRUE(ok);
        tokens.push_back(token);
    });
    f.client->editAnswerTag.reset();
    lists->addTracksToPlaylist("p1", {"a"}, 7, true, [&](bool, std::int64_t token) { tokens.push_back(token); });
    // The first edit carried 7 and got 12 back, so 12 is reported. The second got no tag, so its
    // own 7 is handed on and the caller still has a token for its next edit.
    EXPECT_EQ(tokens, (std::vector<std::int64_t>{12, 7}));
    EXPECT_EQ(f.client->requests.back(), "add p1 1 @7");

    // With the client gone every request fails at once.
    f.model.reset();
    // This releases the client only because the adapter doesn't own it. A shared pointer kept in
    // lists would leave it alive and the request below would succeed.
    f.client.reset();
    bool failed = false;
    lists->getPlaylist("p1", 0, 30, [&](bool ok, std::shared_ptr<const StreamingPlaylistContent> got) {
        // Both parts count: the completion must report failure and must come without content. It
        // is checked at once, so it can't be left waiting for the queue.
        failed = !ok && !got;
    });
    EXPECT_TRUE(failed);
    EXPECT_TRUE(lists->favoriteAlbumIds().empty());
}

}  // namespace TestFile_presenters_lists_StreamingPagedTracksTest
