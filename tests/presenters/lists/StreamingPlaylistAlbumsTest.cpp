// SPDX-License-Identifier: GPL-3.0-or-later
// The album grid of a streaming playlist: its tiles and artist lines, and the playlist edits
// it sends to the service with their ids and change token.

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumsInStreamingPlaylistListModel.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/TracksDocument.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/pages/AnswerThreads.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace TestFile_presenters_lists_StreamingPlaylistAlbumsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::Track;

namespace {

// Gives the album an id and title from albumId and uses the number as track id, entry id, title
// and track number, so an expectation can name a track by one digit. An empty artist leaves
// artistsCache as makeStreamingTrack set it.
Track playlistTrack(Streaming::Service service, int id, const std::string& albumId, const std::string& artist = "")
{
    Track track = Track::makeStreamingTrack(service, id);
    track.title = "T" + std::to_string(id);
    // The entry id differs from the track id on purpose: removals name the playlist entry while
    // additions name the track, and the recorded requests show which of the two was sent.
    track.playlistTrackId = "entry-" + std::to_string(id);
    track.trackNumber = id;
    Data::Album album;
    album.type = Data::AlbumType::streaming;
    album.service = service;
    album.parentDeviceOrStreamingId = albumId;
    album.title = "Album " + albumId;
    track.albumCache = album;
    // What a client fills in for sorting by album.
    track.sortBinaryAlbum = album.title;
    if (!artist.empty()) track.artistsCache = std::vector<Data::Artist>{Data::Artist(artist, artist)};
    return track;
}

// A client that records every request and answers on its own thread.
class RecordingClient : public StreamingPlaylistClient {
public:
    std::vector<Track> tracks;
    std::vector<std::string> requests;
    // Applies to the edits; getPlaylist answers with success whatever this says.
    bool accept = true;
    std::mutex mutex;  // requests come from the main thread and from answers on client threads
    Testing::AnswerThreads answers;

    // Waits for the answer threads before the members go, as an answer may still call back into
    // this client and record a request.
    ~RecordingClient() override { joinAll(); }
    void start(std::function<void()> work) { answers.run(std::move(work)); }
    void record(const std::string& request)
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
    }
    void joinAll() { answers.joinAll(); }
    // Ignores the range it is asked for and returns the whole list for any playlist id. The
    // content is finished on the calling thread, so the answer thread reads none of the members a
    // test may be changing.
    void getPlaylist(const std::string& id, std::size_t, std::size_t, PlaylistAnswer answer) override
    {
        record("get " + id);
        auto content = std::make_shared<StreamingPlaylistContent>();
        content->playlist = Data::Playlist(Streaming::Service::Qobuz, id);
        // Stays 41 however many edits were accepted, so a reload after an edit takes the model
        // back from 42 to 41.
        content->playlist.changeToken = 41;
        content->playlist.trackCount = int(tracks.size());
        content->playlist.totalDuration = 3600.0;
        content->tracks = tracks;
        start([answer, content] { answer(true, content); });
    }
    void addTracksToPlaylist(const std::string& id, const std::vector<std::string>& ids, std::int64_t token, bool,
                             EditAnswer answer) override
    {
        record("add " + id + " " + join(ids) + " token " + std::to_string(token));
        // Copied at the time of the request, so a test that flips accept later does not alter an
        // answer already under way.
        bool ok = accept;
        start([answer, ok] { answer(ok, 42); });
    }
    void removeTracksFromPlaylist(const std::string& id, const std::vector<std::string>& ids, std::int64_t token,
                                  EditAnswer answer) override
    {
        record("remove " + id + " " + join(ids) + " token " + std::to_string(token));
        bool ok = accept;
        start([answer, ok] { answer(ok, 43); });
    }
    std::set<std::string> favoriteAlbumIds() const override { return {"B"}; }

    // Joins first, so that what the answers post to the main queue is there before it runs. A
    // request sent by that queued work starts a new answer which this call does not wait for; a
    // test that needs it settles again.
    void settle()
    {
        joinAll();
        Dispatch::MainQueue::instance().runPending();
    }
    // Gives "[11,12]" for two ids and "[]" for none; the order is kept, so the expectations check
    // it too.
    static std::string join(const std::vector<std::string>& ids)
    {
        std::string text;
        for (const auto& id : ids) text += (text.empty() ? "" : ",") + id;
        return "[" + text + "]";
    }
};

// A loaded grid of playlist P1 on Qobuz with a real queue and undo stack. The undo stack is
// declared before the queue because the queue's initializer takes its address, and members are
// destroyed in reverse order.
struct Grid {
    std::shared_ptr<RecordingClient> client = std::make_shared<RecordingClient>();
    UndoStack undo;
    std::shared_ptr<LocalPlayQueue> queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    std::shared_ptr<AlbumsInStreamingPlaylistListModel> model;
    std::vector<std::string> infoLines;
    std::string infoText;

    Grid()
    {
        auto q = queue;
        // The last callback collects the messages shown to the user, which is where refused edits
        // turn up; the summary of the grid goes to infoText instead.
        model = std::make_shared<AlbumsInStreamingPlaylistListModel>(
            nullptr, ListModelMode::RemoteRequest, Streaming::Service::Qobuz, "P1",
            [c = client](Streaming::Service) -> std::shared_ptr<StreamingPlaylistClient> { return c; },
            [q] { return std::shared_ptr<PlayQueue>(q); },
            [this](const std::string& text, int) { infoLines.push_back(text); });
        model->infoTextCallback = [this](const std::string& text) { infoText = text; };
        using S = Streaming::Service;
        // Track 4 of album B interrupts the run of album A, so grouping neighbours alone would
        // give three tiles, A B A, instead of two.
        client->tracks = {playlistTrack(S::Qobuz, 1, "A"), playlistTrack(S::Qobuz, 2, "A"),
                          playlistTrack(S::Qobuz, 3, "A"), playlistTrack(S::Qobuz, 4, "B"),
                          playlistTrack(S::Qobuz, 5, "A"), playlistTrack(S::Qobuz, 6, "A")};
        // The first load is completed and its "get P1" forgotten, so each test starts from a
        // filled grid and an empty request list.
        model->reload(false);
        client->settle();
        client->requests.clear();
    }
};

}  // namespace

TEST(StreamingPlaylistAlbums, OneTilePerAlbumInOrderWithTheCounts)
{
    Grid grid;
    ASSERT_EQ(grid.model->items.size(), 2u);
    EXPECT_EQ(grid.model->items[0].streamingId, "A");
    EXPECT_EQ(grid.model->items[1].streamingId, "B");
    EXPECT_FALSE(grid.model->items[0].favorite);
    // B is the one album id the client reports as a favourite.
    EXPECT_TRUE(grid.model->items[1].favorite);
    EXPECT_EQ(grid.model->items[1].objectSource, Data::ObjectSource::streamingTemp);
    // The hour comes from the playlist's own totalDuration, since the tracks made here are given
    // no length.
    EXPECT_EQ(grid.infoText, Util::infoLineAlbums(2) + " - " + Util::infoLineTracks(6) + " - " + Util::formatDuration(3600));
    EXPECT_EQ(grid.model->playlist.changeToken, 41);
    std::vector<std::string> tracksOfA;
    // The result is read straight after the call without settling, so the callback has to run
    // before fetchItemTracks returns.
    grid.model->fetchItemTracks(0, [&](std::vector<Track> tracks) {
        for (const auto& t : tracks) tracksOfA.push_back(t.locationDevOrStreamingId);
    });
    // Tracks 5 and 6 follow album B in the playlist yet belong to the first tile; track 4 is left
    // out.
    EXPECT_EQ(tracksOfA, (std::vector<std::string>{"1", "2", "3", "5", "6"}));
}

TEST(StreamingPlaylistAlbums, TilesFollowTheUsersTrackOrder)
{
    using D = Data::TrackSortDescriptor;
    struct Case {
        const char* name;
        // Each pair is a sort key and whether it ascends, the strongest key first. With {2, false}
        // before {12, true} album B leads; the other way round track 1 of A would come first.
        std::vector<D> sort;
        std::vector<std::string> tiles;
    };
    // The service's order is A A A B A A.
    const std::vector<Case> cases = {
        {"no sort keeps the service's order", {}, {"A", "B"}},
        {"album title descending", {{2, false}}, {"B", "A"}},
        {"album title ascending", {{2, true}}, {"A", "B"}},
        {"track number descending starts with track 6 of A", {{12, false}}, {"A", "B"}},
        {"track number below album title", {{2, false}, {12, true}}, {"B", "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh grid for each case, so no sort or row is carried over from the one before.
        Grid grid;
        grid.model->sortDescriptors = c.sort;
        grid.model->reload(false);
        grid.client->settle();
        std::vector<std::string> tiles;
        for (const auto& tile : grid.model->items) tiles.push_back(tile.streamingId);
        EXPECT_EQ(tiles, c.tiles);
        EXPECT_EQ(grid.model->sortDescriptors, c.sort) << "the fetch order is not the user's setting";
    }
}

// The stored order is set without naming a service, and a grid for TIDAL has to pick it up as soon
// as it is made, before any fetch.
TEST(StreamingPlaylistAlbums, TheFactoryOpensTheGridInTheStoredOrder)
{
    Testing::LibraryFile library;
    auto preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    const std::vector<Data::TrackSortDescriptor> stored{{2, false}, {12, true}};
    preferences->setStreamingTrackListSortDescriptors(stored);
    auto controller = AppController::create(nullptr, nullptr);
    controller->preferences = preferences;
    Data::StackSection section;
    // The content kind of this grid, which the model reports back through contentKind().
    section.kind = 21;
    section.service = Streaming::Service::TIDAL;
    section.stringId = "P1";
    auto model = makeListModel(controller.get(), ListModelMode::RemoteRequest, section);
    ASSERT_NE(model, nullptr);
    // The cast is unchecked and relies on kind 21 making this very model type.
    EXPECT_EQ(static_cast<AlbumsInStreamingPlaylistListModel&>(*model).sortDescriptors, stored);
}

// Key 3 goes in directly before the first key 1 and copies its direction, unless key 3 already
// stands earlier. A key 3 further down does not count, and a second key 1 gets no partner of its
// own.
TEST(StreamingPlaylistAlbums, AnArtistsSortIsPrecededByAlbumArtists)
{
    using D = Data::TrackSortDescriptor;
    struct Case {
        std::vector<D> user;
        std::vector<D> fetched;
    };
    // In the third case {0 up, 1 down} becomes {0 up, 3 down, 1 down}: the user's stronger key 0
    // keeps its place and the added key descends like the one it precedes.
    const std::vector<Case> cases = {
        {{}, {}},
        {{{1, true}}, {{3, true}, {1, true}}},
        {{{0, true}, {1, false}}, {{0, true}, {3, false}, {1, false}}},
        {{{3, false}, {1, true}}, {{3, false}, {1, true}}},
        {{{1, true}, {3, false}}, {{3, true}, {1, true}, {3, false}}},
        {{{1, true}, {1, false}}, {{3, true}, {1, true}, {1, false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(AlbumsInStreamingPlaylistListModel::fetchOrder(c.user), c.fetched);
}

// Three tracks of four by X are not enough for an artist line, four of five are, and a single
// track decides for itself.
TEST(StreamingPlaylistAlbums, TidalTilesTakeTheArtistOfAClearMajority)
{
    using S = Streaming::Service;
    struct Case {
        std::vector<std::string> artists;
        std::string subtitle;
    };
    for (const Case& c : std::vector<Case>{{{"X", "X", "X", "Y"}, ""}, {{"X", "X", "X", "X", "Y"}, "X"}, {{"X"}, "X"}}) {
        std::vector<Track> tracks;
        for (std::size_t i = 0; i < c.artists.size(); ++i)
            tracks.push_back(playlistTrack(S::TIDAL, int(i) + 1, "A", c.artists[i]));
        auto tiles = AlbumsInStreamingPlaylistListModel::buildTiles(tracks, S::TIDAL, {}, 400);
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(tiles[0].subtitle, c.subtitle) << c.artists.size();
        // Other services never guess an artist line.
        EXPECT_EQ(AlbumsInStreamingPlaylistListModel::buildTiles(tracks, S::Qobuz, {}, 400)[0].subtitle, "");
    }
}

TEST(StreamingPlaylistAlbums, EditsSendIdsWithTheChangeTokenAndReloadOnSuccess)
{
    using S = Streaming::Service;
    Grid grid;
    auto good1 = playlistTrack(S::Qobuz, 11, "C");
    auto good2 = playlistTrack(S::Qobuz, 12, "C");
    auto tidal = playlistTrack(S::TIDAL, 13, "C");
    // A library track, made without a database, which a streaming playlist cannot take.
    auto library = Track::loadById(nullptr, 9, false);
    // The two tracks that fit are separated by two that do not, so the request must both filter
    // the list and keep its order.
    const std::string mixed = writeTracksDocument({&good1, &tidal, &library, &good2});
    const std::string tidalOnly = writeTracksDocument({&tidal});
    EXPECT_TRUE(grid.model->canPaste(mixed));
    // One usable track is enough to allow the paste; a document with none is refused, and pasting
    // it anyway sends nothing.
    EXPECT_FALSE(grid.model->canPaste(tidalOnly));
    grid.model->paste(tidalOnly);
    EXPECT_TRUE(grid.client->requests.empty());

    grid.model->paste(mixed);
    // No settle is needed here: the request is recorded on the calling thread before paste
    // returns.
    ASSERT_EQ(grid.client->requests.size(), 1u);
    EXPECT_EQ(grid.client->requests[0], "add P1 [11,12] token 41");
    grid.client->settle();  // success: the new token, then a reload
    EXPECT_EQ(grid.client->requests.back(), "get P1");
    // Lets the answer of the reload in, which puts token 41 back in place of the edit's 42; the
    // removal below is expected to carry 41.
    grid.client->settle();

    grid.client->accept = false;  // the service refuses from here on
    grid.model->setSelectedIndexes({0, 1});
    grid.model->deleteSelection(false);
    // Entries are listed tile by tile, not in playlist order: the five of A first, then entry-4 of
    // B.
    EXPECT_EQ(grid.client->requests.back(),
              "remove P1 [entry-1,entry-2,entry-3,entry-5,entry-6,entry-4] token 41");
    // The selection is dropped when the request goes out, without waiting to hear whether the
    // service accepted it.
    EXPECT_TRUE(grid.model->selectedIndexes().empty());
    grid.client->settle();
    ASSERT_FALSE(grid.infoLines.empty());
    EXPECT_EQ(grid.infoLines.back(), Util::localizedString("PlaylistErrorRemovingTr"));

    // A playlist cannot be dropped on itself, nor on one of another service; the ids alone differ
    // in the case that is allowed.
    EXPECT_FALSE(grid.model->canDropStreamingPlaylist(S::Qobuz, "P1"));
    EXPECT_FALSE(grid.model->canDropStreamingPlaylist(S::TIDAL, "P2"));
    EXPECT_TRUE(grid.model->canDropStreamingPlaylist(S::Qobuz, "P2"));
    grid.model->dropStreamingPlaylist(S::Qobuz, "P1");
    // Starts the count afresh, so the two requests expected below belong to the drop of P2.
    grid.client->requests.clear();
    grid.model->dropStreamingPlaylist(S::Qobuz, "P2");
    // One settle covers the fetch of P2 and the sending of the addition that follows from it; the
    // answer to that addition needs the next settle.
    grid.client->settle();
    ASSERT_EQ(grid.client->requests.size(), 2u);
    EXPECT_EQ(grid.client->requests[0], "get P2");
    // The client returns the same six tracks for P2, and they are added by track id rather than
    // entry id. The token is still 41, although the refused removal answered with 43.
    EXPECT_EQ(grid.client->requests[1], "add P1 [1,2,3,4,5,6] token 41");
    grid.client->settle();
    EXPECT_FALSE(grid.infoLines.empty());
    EXPECT_EQ(grid.infoLines.back(), Util::localizedString("PlaylistErrorAddingTr"));
}

// Passing true queues the tracks of the chosen tile alone, one for B; passing false queues the
// whole playlist, all six.
TEST(StreamingPlaylistAlbums, PlayingReplacesTheQueueAsOneUndoableAction)
{
    Grid grid;
    grid.queue->setTracks({playlistTrack(Streaming::Service::Qobuz, 99, "Z")}, 0, false, std::nullopt);
    EXPECT_FALSE(grid.model->playFrom(7, true));  // a tile nobody sees
    EXPECT_TRUE(grid.model->playFrom(1, true));
    EXPECT_EQ(grid.queue->count(), 1u);
    EXPECT_EQ(grid.queue->trackAt(0).locationDevOrStreamingId, "4");
    EXPECT_EQ(grid.undo.undoName(), Util::localizedString("PlayQueueUndoSetTracks"));
    // A single undo must bring back track 99, so replacing the queue may not leave more than one
    // step on the stack.
    ASSERT_TRUE(grid.undo.undo());
    EXPECT_EQ(grid.queue->trackAt(0).locationDevOrStreamingId, "99");

    EXPECT_TRUE(grid.model->playFrom(0, false));
    grid.client->settle();
    EXPECT_EQ(grid.queue->count(), 6u);
    Dispatch::MainQueue::instance().runPending();

    // The kind alone is not enough to make this model; it needs a section with a service and a
    // playlist id.
    EXPECT_FALSE(makeListModel(21));
    Data::StackSection section;
    section.kind = 21;
    section.service = Streaming::Service::TIDAL;
    section.stringId = "abc";
    // No controller is given here, so the factory must manage without one and without stored
    // preferences.
    auto model = makeListModel(nullptr, ListModelMode::RemoteRequest, section);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->contentKind(), 21);
    EXPECT_EQ(model->service, Streaming::Service::TIDAL);
}

}  // namespace TestFile_presenters_lists_StreamingPlaylistAlbumsTest
