// SPDX-License-Identifier: GPL-3.0-or-later
// The grid family over a paged source the test answers by hand: the remote page bounded by
// the source's total, next pages fetched for pages beyond the tiles held, the golden album
// page, the tile identity after a reload, and the grid view driven through its port in the
// window only.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/SectionWrapperPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "controller/app/AppController.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/ShuffleSource.h"
#include "foundation/strings/LocalizedString.h"
#include "library/albums/Album.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/vips/VipsPicture.h"
#include "library/images/WebPictureSource.h"
#include "presenters/lists/TrackCoverCache.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/presenters/lists/JsonPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <limits>
#include <map>
#include <set>

namespace TestFile_presenters_lists_VignettesFamilyTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

VignetteItem tile(int n)
{
    VignetteItem item;
    item.albumId = n;
    item.title = "Album " + std::to_string(n);
    item.subtitle = "Artist";
    return item;
}

// A source of `total` tiles given `page` at a time; next pages wait until the test answers.
class PagedGrid final : public VignettesListModel {
public:
    PagedGrid(ListModelMode mode, std::int64_t total, std::int64_t page, AppController* controller = nullptr)
        : VignettesListModel(controller, mode), source(total), page(page)
    {
    }
    bool showsIndexLetters() const override { return lettered; }
    int contentKind() const override { return 51; }
    bool isLocalContent() const override { return true; }
    int vignetteListKind() const override { return kind; }
    // Completes before it returns, so a model's first load and the page waiting on it are finished
    // within the call that started them.
    void fetchItems(std::function<void(bool)> done) override
    {
        ++fetches;
        items.clear();
        append();
        done(true);
    }
    // Keeps the completion instead of calling it. The model therefore stays loading until
    // answerNext calls it or the test drops it.
    void fetchNextPage(std::function<void(bool)> done) override
    {
        ++nextPages;
        heldNext.push_back(std::move(done));
    }
    // One track per tile ("t<index>"), none for the tiles in `trackless`.
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override
    {
        // An empty answer is still an answer; it tells the model that the tile has no tracks, and
        // it isn't left waiting.
        if (trackless.count(index)) return answer({});
        Data::Track track;
        if (libraryTracks.count(index)) track = libraryTracks.at(index);
        // Set after the library record is copied, so the title names the tile in either case and
        // the queue's content can be read as a list of tiles.
        track.title = "t" + std::to_string(index);
        answer({track});
    }
    std::set<std::size_t> trackless;
    // Tiles whose track is this library record (a playlist holds only stored tracks).
    std::map<std::size_t, Data::Track> libraryTracks;
    bool lettered = false;
    // The index texts of the tiles, in order; tiles beyond them have none.
    std::vector<std::string> indexTexts;
    // Decides how a next page reaches the view: inserted behind the tiles already there, or by a
    // reload of the whole grid.
    bool canInsertNextPage() const override { return insertInPlace; }
    // Answers the oldest next-page request, bringing `count` tiles (none: the source is dry).
    void answerNext(bool ok, std::int64_t count)
    {
        // Taken out of the list before it is called, because the completion may ask for another
        // page, which adds to the same list.
        auto done = std::move(heldNext.front());
        heldNext.erase(heldNext.begin());
        // The tiles must be in place before the completion runs, since the model answers waiting
        // pages from them there. A failure brings none.
        if (ok) append(count);
        done(ok);
    }
    // A negative count means one normal page, while 0 really adds nothing. The source's total caps
    // both: with 60 tiles in all and 40 held, a page of 20 fills it and a further one adds none.
    void append(std::int64_t count = -1)
    {
        const std::int64_t wanted = count < 0 ? page : count;
        for (std::int64_t i = 0; i < wanted && static_cast<std::int64_t>(items.size()) < source; ++i) {
            items.push_back(tile(static_cast<int>(items.size())));
            // The size already includes the new tile here, so size - 1 is its index. Tiles beyond
            // the given texts keep an empty index text.
            if (items.size() <= indexTexts.size()) items.edit().back().sortText = indexTexts[items.size() - 1];
        }
        // The model compares these two to see whether more tiles are to come, so they are brought
        // up to date with every change of the tiles.
        requestedCount = static_cast<std::int64_t>(items.size());
        totalItems = source;
    }

    std::int64_t source;
    std::int64_t page;
    int kind = 0;
    bool insertInPlace = true;
    int fetches = 0;
    int nextPages = 0;
    std::vector<std::function<void(bool)>> heldNext;
};

// Notes the calls a test cares about as short texts, in order, and leaves the others empty. It
// claims to be loaded and on screen, so the model doesn't hold its calls back. The tests set
// visible and scale by hand, since nothing is really laid out.
struct RecordingGrid final : GridViewPort {
    void detach() override { ++detached; }
    void reloadAll() override { calls.push_back("reloadAll"); }
    void reloadItem(std::size_t i) override { calls.push_back("reloadItem " + std::to_string(i)); }
    void insertItems(std::size_t from) override { calls.push_back("insert " + std::to_string(from)); }
    std::vector<std::size_t> visibleItemIndexes() const override { return visible; }
    void scrollTo(std::size_t, bool) override {}
    bool viewAppeared() const override { return true; }
    void setViewAppeared(bool) override {}
    bool isLoaded() const override { return true; }
    void setNeedToReload(bool) override {}
    void updateCellSize(int retries) override { calls.push_back("cells " + std::to_string(retries)); }
    void setLiveResizing(bool live) override { calls.push_back(live ? "live" : "still"); }
    // Starts at 0, the answer of a window that isn't on screen yet; the model has to turn that
    // into a usable scale.
    double backingScaleFactor() const override { return scale; }
    // The picture's bytes go into the text as they are, so a test can compare or cut them out
    // again. Without bytes two spaces stand side by side, as in "tile 1  placeholder 1", where 1
    // is the missing cover and 0 a real picture.
    void setItemImage(std::size_t index, const std::vector<std::uint8_t>& bytes, TilePlaceholder placeholder) override
    {
        images.push_back("tile " + std::to_string(index) + " " + std::string(bytes.begin(), bytes.end()) + " placeholder " +
                         std::to_string(static_cast<int>(placeholder)));
    }
    void setItemAsset(std::size_t, const std::string&) override {}
    // Notes the mark and, behind it, whether the tile's button offers pause. A playing tile reads
    // "tile 2 on pause", a paused one "tile 2 on".
    void setItemPlaying(std::size_t index, bool on, bool pauseButton) override
    {
        playing.push_back("tile " + std::to_string(index) + (on ? " on" : " off") + (pauseButton ? " pause" : ""));
    }

    std::vector<std::string> playing;
    std::vector<std::string> images;
    std::vector<std::size_t> visible;
    std::vector<std::string> calls;
    double scale = 0.0;
    int detached = 0;
};

// Keeps every call and not just the last state, so a section that is shown and hidden again would
// be noticed.
struct Wrapper final : SectionWrapperPort {
    void setHidden(bool h) override { hidden.push_back(h); }
    std::vector<bool> hidden;
};

// Hands out one and the same grid each time, which the test can reach before and after the model
// uses it. The count shows whether a model asked for a view at all.
struct GridFactory final : ListViewFactory {
    std::shared_ptr<GridViewPort> makeGridView(ListModel&) override
    {
        ++made;
        return grid;
    }
    std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return nullptr; }
    std::shared_ptr<RecordingGrid> grid = std::make_shared<RecordingGrid>();
    int made = 0;
};

struct VignettesFamily : ::testing::Test {
    VignettesFamily()
    {
        // Needed before any model posts work, so that the tests can run it on their own thread.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // Timers come due only when a test moves this clock.
        Dispatch::MainQueue::instance().setClockForTesting([this] { return now; });
    }
    ~VignettesFamily() override
    {
        // Queued work may still point at objects of the finished test, so it is dropped. The clock
        // reads a member of this fixture and must be taken back before the fixture is gone.
        Dispatch::MainQueue::instance().clear();
        Dispatch::MainQueue::instance().setClockForTesting(nullptr);
    }
    // Starts at the real time and then stands still. Only the differences a test adds to it
    // matter.
    Dispatch::TimePoint now = Dispatch::Clock::now();
};

// The first load, answered at once by the test's source.
void ask(VignettesListModel& model, std::size_t offset, std::size_t limit)
{
    // Shared with the callback, so an answer that comes after this function has returned still has
    // somewhere to go. The answer itself isn't looked at; the callers only want the load.
    auto replies = std::make_shared<std::vector<std::string>>();
    model.writePageJson(offset, limit, [replies](const std::string& page) { replies->push_back(page); }, false);
}

// A panel that exists but has no window: the menu needs only to know there is one.
class NoPanelWindow final : public PlaylistsPanelPresenter {
public:
    void setDockedState(std::int64_t) override {}
    void createPlaylist(int, const std::string&, bool) override {}
    void buildPlaylistsTree() override {}
};

std::vector<std::string> menuTitles(const std::vector<MenuItem>& menu)
{
    std::vector<std::string> titles;
    for (const auto& item : menu) titles.push_back(item.title);
    return titles;
}

// Writes each index letter with the index of its first tile, so A at tile 3 reads "A3 ". A letter
// may be more than one character, as in "SS10 ".
std::string letters(const ListModel& model)
{
    std::string text;
    for (const auto& letter : model.indexLetters) text += letter.letter + std::to_string(letter.index) + " ";
    return text;
}

bool holds(const std::string& page, const std::string& text)
{
    return page.find(text) != std::string::npos;
}

}  // namespace

TEST_F(VignettesFamily, PagesAreBoundedByTheSourcesTotalAndFetchTheNextPageOnlyBeyondWhatIsHeldAndAsked)
{
    // The sum of two such values wraps around, so a bound computed as offset + limit would no
    // longer mean anything.
    constexpr std::size_t huge = std::numeric_limits<std::size_t>::max();
    struct Case {
        const char* why;
        std::int64_t total, page;
        std::size_t offset, limit;
        bool fetchesNext;
        std::string expected;  // in the one answer (after the next page, when one is fetched)
    };
    const std::vector<Case> cases = {
        {"within the tiles held", 40, 20, 0, 10, false, "\"offset\":0,\"limit\":10,\"totalItems\":40"},
        {"beyond the tiles but the total ends there", 20, 20, 25, 10, false, "\"offset\":25,\"limit\":10,\"totalItems\":20,\"items\":[]"},
        {"the next page first, then its tiles", 40, 20, 20, 20, true, "\"offset\":20,\"limit\":20,\"totalItems\":40,\"items\":[{"},
        {"offset and limit whose sum overflows", 20, 20, huge, huge, false, "\"totalItems\":20,\"items\":[]"},
    };
    for (const auto& c : cases) {
        auto model = std::make_shared<PagedGrid>(ListModelMode::RemoteRequest, c.total, c.page);
        // Puts the first page in the model, 20 tiles in each case, so the second request alone
        // decides whether more are needed.
        ask(*model, 0, 1);  // the first load
        ASSERT_EQ(model->fetches, 1) << c.why;
        std::vector<std::string> replies;
        model->writePageJson(c.offset, c.limit, [&replies](const std::string& page) { replies.push_back(page); },
                             false);
        // Only the third case may ask: tiles 20 to 39 are wanted, 20 are held and the total says
        // 40. In the second case the request lies beyond the tiles too, but the total ends at 20,
        // so asking would bring nothing.
        EXPECT_EQ(model->nextPages, c.fetchesNext ? 1 : 0) << c.why;
        if (c.fetchesNext) {
            // The request must wait for the next page; an answer now would be an empty page for
            // tiles that do exist.
            EXPECT_TRUE(replies.empty()) << c.why;
            // Brings tiles 20 to 39, after which the waiting request is answered in the same call.
            model->answerNext(true, 20);
        }
        ASSERT_EQ(replies.size(), 1u) << c.why;
        EXPECT_TRUE(holds(replies[0], c.expected)) << c.why << "\n" << replies[0];
    }
}

TEST_F(VignettesFamily, ARequestBeyondTheHeldTilesIsAnsweredOnceWhateverTheNextPageBrings)
{
    // All cases ask for tiles 20 to 39 while 20 of 40 are held. They differ in what comes back,
    // and each must give exactly one answer, since a remote client would otherwise hang or read
    // two.
    struct Case {
        const char* why;
        bool ok;
        std::int64_t brought;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the page arrives", true, 20, "\"offset\":20,\"limit\":20,\"totalItems\":40,\"items\":[{"},
        {"the source had nothing more", true, 0, "\"offset\":0,\"limit\":0,\"totalItems\":40,\"items\":[]"},
        {"the next page failed", false, 0, "\"offset\":0,\"limit\":0,\"totalItems\":40,\"items\":[]"},
    };
    for (const auto& c : cases) {
        auto model = std::make_shared<PagedGrid>(ListModelMode::RemoteRequest, 40, 20);
        ask(*model, 0, 1);
        std::vector<std::string> replies;
        model->writePageJson(20, 20, [&replies](const std::string& page) { replies.push_back(page); }, false);
        ASSERT_EQ(model->nextPages, 1) << c.why;
        // Stays set while the page is outstanding, which is what keeps a second next-page request
        // from starting.
        EXPECT_TRUE(model->loading) << c.why;
        // When no tiles come, the answer is an empty page with offset and limit 0 in place of the
        // asked 20 and 20. The total of 40 is kept even then.
        model->answerNext(c.ok, c.brought);
        ASSERT_EQ(replies.size(), 1u) << c.why;
        EXPECT_TRUE(holds(replies[0], c.expected)) << c.why << "\n" << replies[0];
        EXPECT_FALSE(model->loading) << c.why;
    }

    // A next page whose completion is dropped unanswered still answers, as a failure.
    auto model = std::make_shared<PagedGrid>(ListModelMode::RemoteRequest, 40, 20);
    ask(*model, 0, 1);
    std::vector<std::string> replies;
    model->writePageJson(20, 20, [&replies](const std::string& page) { replies.push_back(page); }, false);
    // Destroys the held completion without calling it. The waiting request is answered during this
    // very call, as no queue is run before the check.
    model->heldNext.clear();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(holds(replies[0], "\"offset\":0,\"limit\":0"));
    EXPECT_FALSE(model->loading);
}

TEST_F(VignettesFamily, TheAlbumPageIsWrittenKeyByKey)
{
    // A client's view has an id, written first in its page. A one-off request in the other tests
    // has no such id set.
    auto model = std::make_shared<PagedGrid>(ListModelMode::RemoteClient, 2, 2);
    model->kind = 8;  // a folder's albums are albums, not playlists
    model->remoteViewId = 3;
    model->totalTracks = 0;
    std::vector<std::string> replies;
    // Only tile 1 lies at or after offset 1, so one tile comes back. The limit is written as
    // asked, 5, and not cut to what was found.
    model->writePageJson(1, 5, [&replies](const std::string& page) { replies.push_back(page); }, false);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0],
              "{\"viewId\":3,\"objectType\":\"album\",\"offset\":1,\"limit\":5,\"totalItems\":2,\"items\":["
              "{\"objectSource\":\"library\",\"objectSourceIntId\":0,\"album_id\":1,"
              "\"title\":\"Album 1\",\"subtitle\":\"Artist\",\"canFavorite\":true,\"favorite\":false,\"mqa\":0,"
              "\"isHiRes\":false,\"isPlayable\":true}],"
              "\"imageAspectRatio\":1.0,\"initialFirstVisibleItemIndex\":0,\"totalTracks\":0,\"totalDuration\":0.0}");
    EXPECT_TRUE(Testing::pythonReadsJson(replies[0]));

    model->showsPlaylists = true;
    replies.clear();
    // A limit of 0 is enough here: the object type is a property of the page and is written
    // without any tiles.
    model->writePageJson(0, 0, [&replies](const std::string& page) { replies.push_back(page); }, false);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(holds(replies[0], "\"objectType\":\"playlist\""));
}

TEST(SameListItemKey, ComparesTheIdentityFieldsOnly)
{
    // Each case copies this tile and changes it in one place, so the result can only come from
    // that field.
    const VignetteItem base = tile(7);
    struct Case {
        const char* why;
        std::function<void(VignetteItem&)> change;
        bool same;
    };
    // The key has to find a tile again after a reload. Texts and the favourite state may change in
    // between, but a change of service, id, kind or playability makes it another item.
    const std::vector<Case> cases = {
        {"title and subtitle do not count", [](VignetteItem& t) { t.title = "x"; t.subtitle = "y"; }, true},
        {"favourite state does not count", [](VignetteItem& t) { t.favorite = true; }, true},
        {"another service", [](VignetteItem& t) { t.service = Streaming::Service::TIDAL; }, false},
        {"another library id", [](VignetteItem& t) { t.albumId = 8; }, false},
        {"another service id", [](VignetteItem& t) { t.streamingId = "s"; }, false},
        {"an iTunes playlist of the same id", [](VignetteItem& t) { t.isItunes = true; }, false},
        {"a playlist of the same id", [](VignetteItem& t) { t.isPlaylist = true; }, false},
        {"no longer playable", [](VignetteItem& t) { t.playable = false; }, false},
    };
    for (const auto& c : cases) {
        VignetteItem other = base;
        c.change(other);
        EXPECT_EQ(sameListItemKey(base, other), c.same) << c.why;
    }
}

TEST(PlayingTileIndex, FindsTheTileOfTheTracksAlbumOrOfTheServicesPlaylistItWasListedFrom)
{
    // Ids are repeated on purpose: album 4 and playlist 4 are tiles 0 and 5, library tiles 1 and 4
    // share id 9, and tiles 6 and 7 share r1. A search by id alone would stop at the wrong one.
    std::vector<VignetteItem> tiles(8);
    tiles[0].albumId = 4;
    tiles[1].albumId = 9;
    tiles[1].isItunes = true;
    tiles[2].service = Streaming::Service::Qobuz;
    tiles[2].objectSource = Data::ObjectSource::streamingTemp;
    tiles[2].streamingId = "q1";
    tiles[3].service = Streaming::Service::TIDAL;
    tiles[3].isPlaylist = true;
    tiles[3].streamingId = "p7";
    tiles[4].albumId = 9;
    // A library playlist of the first album's id, a station and a feed of the same id.
    tiles[5].isPlaylist = true;
    tiles[5].albumId = 4;
    tiles[6].objectSource = Data::ObjectSource::radio;
    tiles[6].streamingId = "r1";
    tiles[7].objectSource = Data::ObjectSource::podcast;
    tiles[7].streamingId = "r1";
    const auto library = [](std::int64_t album) {
        Data::Track track;
        track.album_id = album;
        return track;
    };
    // Leaves the album unset when its id is empty, so a case can describe a track known only by
    // the playlist it was listed from.
    const auto streamed = [](Streaming::Service service, const std::string& album, const std::string& playlist) {
        Data::Track track;
        track.type = Data::TrackType::streamingTrack;
        track.service = service;
        if (!album.empty()) track.setAlbum(Data::Album(service, album));
        track.parentPlaylistId = playlist;
        return track;
    };
    struct Case {
        const char* why;
        Data::Track track;
        std::optional<std::size_t> tile;
        // The tile the playback was started from.
        std::optional<VignetteItem> source = std::nullopt;
    };
    // Carries the id of tile 0's album, but its type says that it is a plain file, so the id must
    // not be used to find a tile.
    Data::Track file = library(4);
    file.type = Data::TrackType::fileTrack;
    // The track by itself doesn't say whether it belongs to the station or the feed. Only the tile
    // it was started from can tell tiles 6 and 7 apart.
    Data::Track stream = Data::Track::makeRadioOrPodcastTrack(0, "r1/s");
    // A playlist with an id no tile has. The search must then fall back to the track's own album
    // instead of giving up.
    VignetteItem gone = tiles[5];
    gone.albumId = 77;
    const std::vector<Case> cases = {
        {"a library album's track", library(4), 0},
        {"not the other library's playlist of the same id", library(9), 4},
        {"an album no tile shows", library(5), std::nullopt},
        {"a file's track, whatever album id it carries", file, std::nullopt},
        {"a track of no album", Data::Track(), std::nullopt},
        {"an album at its service", streamed(Streaming::Service::Qobuz, "q1", ""), 2},
        {"the same album id at another service", streamed(Streaming::Service::TIDAL, "q1", ""), std::nullopt},
        {"listed from the service's playlist", streamed(Streaming::Service::TIDAL, "", "p7"), 3},
        {"that playlist's id at another service", streamed(Streaming::Service::Qobuz, "", "p7"), std::nullopt},
        {"started from the library playlist, not its album's tile", library(4), 5, tiles[5]},
        {"a file started from the playlist", file, 5, tiles[5]},
        {"a stream started from its station", stream, 6, tiles[6]},
        {"an episode started from its feed, not the station of that id", stream, 7, tiles[7]},
        {"a stream of no tile's", stream, std::nullopt},
        {"started from a tile this grid lacks: the track's album", library(4), 0, gone},
    };
    // Without a source the function gets a null pointer and goes by the track alone. With one, the
    // source is tried first: track 4 gives tile 0 alone but tile 5 when started from that
    // playlist.
    for (const auto& c : cases)
        EXPECT_EQ(playingTileIndex(tiles, c.track, c.source ? &*c.source : nullptr), c.tile) << c.why;
}

TEST_F(VignettesFamily, TheTileOfThePlayingTrackIsMarkedOnTheGridAndLosesTheMarkFirstWhenAnotherPlays)
{
    UndoStack undo;
    // The seed makes the queue's shuffling repeatable; the other collaborators aren't needed for
    // tracks set by hand.
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    auto factory = std::make_shared<GridFactory>();
    auto model = std::make_shared<PagedGrid>(ListModelMode::App, 6, 6);
    model->viewFactory = factory;
    model->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
    model->open(190.0);
    model->reload(false);
    // Since a tile's album id is its number, playing album 2 must mark tile 2. The queue learns of
    // the track first, because the model reads the playing track from there when it updates its
    // mark.
    const auto play = [&](std::int64_t album) {
        Data::Track track;
        track.album_id = album;
        // What the player tells the queue of the track it plays.
        queue->updateTrack(track, false);
        model->updatePlayingItem(std::nullopt);
        Dispatch::MainQueue::instance().runPending();
    };
    std::vector<std::string>& told = factory->grid->playing;
    // Drops what was noted while the grid opened and loaded, so the next comparison holds only the
    // marks of the track now played.
    told.clear();
    play(2);
    EXPECT_EQ(told, (std::vector<std::string>{"tile 2 on pause"}));
    EXPECT_EQ(model->playingItemIndex, std::optional<std::size_t>(2));
    // State 2 is paused and 1 is playing. The tile keeps its mark in both, and only its button
    // changes.
    model->setPlaybackState(2);
    EXPECT_EQ(told.back(), "tile 2 on") << "paused: the button offers play again";
    model->setPlaybackState(1);
    EXPECT_EQ(told.back(), "tile 2 on pause");
    told.clear();
    play(5);
    // The order counts: the old tile is cleared before the new one is marked, so two tiles are
    // never shown as playing together.
    EXPECT_EQ(told, (std::vector<std::string>{"tile 2 off", "tile 5 on pause"}));
    told.clear();
    // The grid has albums 0 to 5 only. The old mark goes and no new one comes.
    play(40);
    EXPECT_EQ(told, (std::vector<std::string>{"tile 5 off"}));
    EXPECT_EQ(model->playingItemIndex, std::nullopt);
    model->close(true);
}

TEST_F(VignettesFamily, TheTilePlayedFromIsMarkedWhileItsTracksPlayAndLosesTheMarkToTheNextOrAnEmptyQueue)
{
    UndoStack undo;
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    auto factory = std::make_shared<GridFactory>();
    auto model = std::make_shared<PagedGrid>(ListModelMode::App, 4, 4);
    model->viewFactory = factory;
    model->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
    model->open(190.0);
    model->reload(false);
    // Playlists, a station and a feed: their tracks tell no tile.
    model->items.edit()[1].isPlaylist = true;
    model->items.edit()[2].objectSource = Data::ObjectSource::radio;
    model->items.edit()[2].streamingId = "r9";
    model->items.edit()[3].objectSource = Data::ObjectSource::podcast;
    model->items.edit()[3].streamingId = "f9";
    // Replaces the tracks of tiles 1 to 3 by streams without an album. The mark can then come only
    // from the tile the playback was started from.
    for (std::size_t i = 1; i < 4; ++i) model->libraryTracks[i] = Data::Track::makeRadioOrPodcastTrack(0, "x");
    std::vector<std::string>& told = factory->grid->playing;
    // What the player does once the queue asks it to start: it plays the tile's one track
    // and tells the queue of it. An emptied queue leaves it the copy it had.
    const auto started = [&] {
        // Starting from a tile fetches its tracks and fills the queue as posted work, so this has
        // to run before the queue is looked at.
        Dispatch::MainQueue::instance().runPending();
        // After the queue is emptied there is no track to report. The model must then clear the
        // mark by seeing the empty queue.
        if (queue->count() > 0) {
            queue->playingIndex = 0;
            queue->updateTrack(queue->trackAt(0), false);
        }
        model->updatePlayingItem(std::nullopt);
        Dispatch::MainQueue::instance().runPending();
    };
    struct Step {
        const char* why;
        std::function<void()> act;
        std::vector<std::string> marks;
    };
    const std::vector<Step> steps = {
        {"the playlist's tile plays", [&] { ASSERT_TRUE(model->playFrom(1, true)); }, {"tile 1 on pause"}},
        {"the station's tile next", [&] { ASSERT_TRUE(model->playFrom(2, true)); }, {"tile 1 off", "tile 2 on pause"}},
        {"the feed's", [&] { ASSERT_TRUE(model->playFrom(3, true)); }, {"tile 2 off", "tile 3 on pause"}},
        {"the queue emptied", [&] { queue->prune(false); }, {"tile 3 off"}},
    };
    // The steps build on one another: each expected list begins with the tile the step before had
    // marked. The last one empties the queue and so has only an "off".
    for (const auto& step : steps) {
        told.clear();
        step.act();
        started();
        EXPECT_EQ(told, step.marks) << step.why;
    }
    EXPECT_EQ(model->playingItemIndex, std::nullopt);
    model->close(true);
}

TEST_F(VignettesFamily, TheWindowsGridIsDrivenThroughItsPortAndHeadlessModelsHaveNone)
{
    // A model for a remote client may be given a factory, but must not ask it for a view. The
    // count is checked besides the null view, so a grid made and thrown away would be noticed too.
    for (auto mode : {ListModelMode::RemoteRequest, ListModelMode::RemoteClient}) {
        auto headless = std::make_shared<PagedGrid>(mode, 10, 10);
        auto factory = std::make_shared<GridFactory>();
        headless->viewFactory = factory;
        headless->open(190.0);
        EXPECT_EQ(headless->view, nullptr);
        EXPECT_EQ(factory->made, 0);
    }

    auto factory = std::make_shared<GridFactory>();
    auto wrapper = std::make_shared<Wrapper>();
    auto model = std::make_shared<PagedGrid>(ListModelMode::App, 60, 20);
    model->viewFactory = factory;
    std::vector<bool> initialLoads;
    // Each call is added to a list, so a second initial load would show up as a second entry.
    model->onInitialLoadDone = [&](bool hasItems) { initialLoads.push_back(hasItems); };
    model->open(190.0);
    ASSERT_NE(model->view, nullptr);
    EXPECT_DOUBLE_EQ(model->backingScaleFactor, 1.0);  // a window not yet shown answers 0
    EXPECT_DOUBLE_EQ(model->viewHeight(), 260.0);
    // The wrapper is attached to the view after opening and before the first load, which then has
    // to unhide the section through it.
    model->view->section = wrapper;

    model->reload(false);  // the first reload starts the grid and restores its position
    EXPECT_EQ(model->fetches, 1);
    EXPECT_EQ(initialLoads, std::vector<bool>{true});
    EXPECT_EQ(wrapper->hidden, std::vector<bool>{false});
    // Each reload fits the tiles to the grid's width first.
    EXPECT_EQ(factory->grid->calls, (std::vector<std::string>{"cells 2", "reloadAll"}));

    // Not at the end yet: nothing asked.
    factory->grid->visible = {3, 10, 7};
    // Twenty tiles are held, so the last one is 19. The highest visible tile is 10, which is not
    // the end yet.
    model->loadMoreIfNeeded(false);
    EXPECT_EQ(model->nextPages, 0);
    // The last tile held comes into view: the next page, inserted in place, then a further
    // check of the end.
    factory->grid->visible = {19, 15};
    // The visible tiles come in no order, so the first is the smallest, 15, and not the first in
    // the list.
    EXPECT_EQ(model->firstVisibleItem(), 15u);
    model->loadMoreIfNeeded(false);
    ASSERT_EQ(model->nextPages, 1);
    model->loadMoreIfNeeded(false);  // one next page at a time
    EXPECT_EQ(model->nextPages, 1);
    // Tiles 20 to 39 arrive behind the 20 held, so the view is told to insert from 20 on.
    model->answerNext(true, 20);
    EXPECT_EQ(factory->grid->calls.back(), "insert 20");
    // Set before the queue runs: the check of the end that follows an insertion is posted, and it
    // must now find the new last tile, 39, in view.
    factory->grid->visible = {39};
    // The next page can't be inserted from here on, so the same arrival must reload the whole grid
    // instead.
    model->insertInPlace = false;
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(model->nextPages, 2);
    model->answerNext(true, 20);
    EXPECT_EQ(factory->grid->calls.back(), "reloadAll");
    factory->grid->visible = {59};
    Dispatch::MainQueue::instance().runPending();
    // The last tile, 59, is in view, but 60 of 60 are held, so the posted check asks for nothing.
    EXPECT_EQ(model->nextPages, 2);  // every tile of the source is held

    model->setItemSize(true, 300.0);
    EXPECT_DOUBLE_EQ(model->itemSize, 300.0);
    model->close(true);
    // Closing lets go of the view and detaches it once, since the recorded grid lives on in the
    // factory and must not be driven any more.
    EXPECT_EQ(model->view, nullptr);
    EXPECT_EQ(factory->grid->detached, 1);
    model->setItemSize(false, 100.0);  // without a view the size stays
    EXPECT_DOUBLE_EQ(model->itemSize, 300.0);
}

TEST_F(VignettesFamily, AFirstPageThatLeavesTheEndInViewBringsTheNextAndTheMoreMenuTwoHundredMillisecondsLater)
{
    auto controller = AppController::create(nullptr, nullptr);
    // The menu is built only with a playlists panel among the services, so the controller gets
    // them before the grid loads.
    controller->services = std::make_unique<Services>();
    controller->services->playlistsPanel = std::make_shared<NoPanelWindow>();
    auto factory = std::make_shared<GridFactory>();
    auto model = std::make_shared<PagedGrid>(ListModelMode::App, 60, 20, controller.get());
    model->viewFactory = factory;
    model->open(190.0);
    // The whole first page shows.
    for (std::size_t i = 0; i < 20; ++i) factory->grid->visible.push_back(i);
    model->reload(false);
    // One millisecond short of the delay. The queue is run all the same, so a timer set too early
    // would fire here.
    now += std::chrono::milliseconds(199);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(model->nextPages, 0);
    EXPECT_TRUE(model->moreMenu.empty());
    // Reaches 200 exactly, and a timer due at this very moment must run.
    now += std::chrono::milliseconds(1);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(model->nextPages, 1);
    // This controller has no library database, so the menu ends after the two queue entries and
    // offers no playlists.
    EXPECT_EQ(menuTitles(model->moreMenu), (std::vector<std::string>{Util::localizedString("MoreMenuPlayNext"),
                                                                     Util::localizedString("MoreMenuAddToPlayQueue")}));
    model->close(true);
}

TEST_F(VignettesFamily, TilesPlayIntoTheQueueAndATileWithoutTracksLeavesItAlone)
{
    UndoStack undo;
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    Data::Track kept;
    kept.title = "kept";
    // A track that was there before shows in each case whether the queue was left alone, added to
    // or replaced.
    queue->setTracks({kept}, 0, false, std::nullopt);
    auto model = std::make_shared<PagedGrid>(ListModelMode::RemoteRequest, 3, 3);
    ask(*model, 0, 1);
    // Tile 1 answers without tracks. The tile is valid all the same, so playing it is accepted
    // while nothing is queued.
    model->trackless = {1};
    const auto titles = [&] {
        std::vector<std::string> found;
        for (std::size_t i = 0; i < queue->count(); ++i) found.push_back(queue->trackAt(i).title);
        return found;
    };
    // Asked before playQueue is set, so the model has to refuse without calling an empty function.
    EXPECT_FALSE(model->playFrom(0, true));  // no queue
    model->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
    struct Case {
        const char* why;
        std::function<bool()> act;
        bool accepted;
        std::vector<std::string> queue;
    };
    const std::vector<Case> cases = {
        {"a tile beyond the grid", [&] { return model->playFrom(3, true); }, false, {"kept"}},
        {"a click that does not start", [&] { return model->playFrom(0, false); }, false, {"kept"}},
        {"a tile without tracks", [&] { return model->playFrom(1, true); }, true, {"kept"}},
        {"only tiles beyond the grid", [&] { return model->addToPlayQueue({7, 9}); }, false, {"kept"}},
        {"every tile when none is named", [&] { return model->addToPlayQueue({}); }, true, {"kept", "t0", "t2"}},
        {"a tile plays", [&] { return model->playFrom(2, true); }, true, {"t2"}},
        {"tiles beyond the grid are dropped", [&] { return model->addToPlayQueue({0, 8}); }, true, {"t2", "t0"}},
    };
    // All cases use one queue in turn, so each expected list includes what the earlier ones left.
    // Adding appends t0 and t2 to kept, while playing tile 2 replaces everything by t2, and t0 is
    // then added behind that.
    for (const auto& c : cases) {
        // The result says only whether the request was taken up. The tracks themselves arrive with
        // the pending work, so the queue is compared after that has run.
        EXPECT_EQ(c.act(), c.accepted) << c.why;
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(titles(), c.queue) << c.why;
    }
}

TEST_F(VignettesFamily, TheMoreMenuOffersTheQueueAndTheLibrarysPlainPlaylistsBesideAPanelOnly)
{
    Testing::TempDir dir;
    auto database = std::make_shared<Data::LibraryDatabase>((dir.path() / "library.db").string());
    database->createSchema();
    database->registerSqlFunctions();
    database->ensureSqlFunctions();
    // Both calls are made inside one runSync, so no other statement can come between the insert
    // and the row id read for it.
    auto exec = [&](const std::string& sql) {
        return database->runSync([&] {
            database->connection().exec(sql);
            return database->connection().lastInsertRowid();
        });
    };
    auto controller = AppController::create(nullptr, nullptr);
    controller->libraryDatabase = database;
    UndoStack undo;
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    auto model = std::make_shared<PagedGrid>(ListModelMode::RemoteClient, 3, 3, controller.get());
    model->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
    // A playlist stores track ids, so the tracks of the tiles used below must be real rows of this
    // library. Tile 1 isn't selected later and needs none.
    for (std::size_t i : {0, 2}) {
        Data::Track stored(database.get());
        stored.title = "t" + std::to_string(i);
        stored.locationRelPath = "t" + std::to_string(i) + ".flac";
        ASSERT_TRUE(stored.saveSync());
        // Copied after the save, when the record has its track_id. A copy made before would give
        // the playlist no id to store.
        model->libraryTracks[i] = stored;
    }
    ask(*model, 0, 3);

    // Without a playlists panel the menu is left as it was.
    model->moreMenu = {MenuItem("left alone", nullptr)};
    model->buildMoreMenu();
    EXPECT_EQ(menuTitles(model->moreMenu), (std::vector<std::string>{"left alone"}));

    controller->services = std::make_unique<Services>();
    controller->services->playlistsPanel = std::make_shared<NoPanelWindow>();
    const std::string playNext = Util::localizedString("MoreMenuPlayNext");
    const std::string addToQueue = Util::localizedString("MoreMenuAddToPlayQueue");
    const std::string addToPlaylist = Util::localizedString("MoreMenuAddToPlaylist");
    // Type 1 is a playlist filled by rules. It is the only playlist at this point, so the whole
    // submenu must be missing and not just be empty.
    exec("INSERT INTO playlists (title, type) VALUES ('Rules', 1)");
    model->buildMoreMenu();
    EXPECT_EQ(menuTitles(model->moreMenu), (std::vector<std::string>{playNext, addToQueue}))
        << "a rule playlist takes no tracks";

    const std::int64_t plain = exec("INSERT INTO playlists (title, type) VALUES ('Plain', 0)");
    model->buildMoreMenu();
    ASSERT_EQ(menuTitles(model->moreMenu), (std::vector<std::string>{playNext, addToQueue, addToPlaylist}));
    // Refers into the model's menu, so it holds only as long as the menu isn't built again.
    const MenuItem& add = model->moreMenu[2];
    // This entry just opens the list of playlists; the actions are on its children.
    EXPECT_FALSE(add.action);
    ASSERT_EQ(menuTitles(add.children), (std::vector<std::string>{"Plain"}));

    // Each entry takes the selection it finds when chosen.
    const auto queued = [&] {
        std::vector<std::string> found;
        for (std::size_t i = 0; i < queue->count(); ++i) found.push_back(queue->trackAt(i).title);
        return found;
    };
    // Selected after the menu was built. An action that had kept the earlier, empty selection
    // would not queue exactly this tile.
    model->setSelectedIndexes({2});
    model->moreMenu[1].action();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(queued(), (std::vector<std::string>{"t2"}));
    model->setSelectedIndexes({0});
    // The first entry, play next. With only t2 in the queue, t0 lands right behind it.
    model->moreMenu[0].action();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(queued(), (std::vector<std::string>{"t2", "t0"}));

    model->setSelectedIndexes({0, 2});
    add.children[0].action();
    Dispatch::MainQueue::instance().runPending();
    std::vector<std::int64_t> ids;
    // Read back from the database through a new playlist object, so this sees what was stored and
    // not what the model holds.
    for (const auto& entry : Data::Playlist(database.get(), plain).trackEntries()) ids.push_back(entry.trackId);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{*model->libraryTracks[0].track_id, *model->libraryTracks[2].track_id}));
    // The undo text names the playlist, so the title has to be filled into the localized pattern.
    EXPECT_EQ(controller->undoStack->undoName(),
              Util::fillPlaceholders(Util::localizedString("AddTracksToPlaylistUndo"), {"Plain"}));
    // Three tiles are held, so index 5 names none, and the call is refused although the playlist
    // exists.
    EXPECT_FALSE(model->addToPlaylist(plain, {5})) << "no tile named";
}

TEST_F(VignettesFamily, IndexLettersComeFromTheTilesIndexTextsOnceMoreThanFiftyAreAllHeld)
{
    // The texts below, then "Zed" up to 51 tiles. Numbers are compared as text: "10cc" stays
    // under the "7" before it, and "00A" (no number) under "E".
    const std::vector<std::string> named = {"007 Bond", "10cc", "9 Lives", "Abba", "abacus", "",
                                            "Élan",     "eagle", "00A",    "Øresund", "ßtraße"};
    std::vector<std::string> texts = named;
    while (texts.size() < 51) texts.push_back("Zed");
    // The expected text follows the 51 index texts: 007 Bond gives 7 at tile 0 with its zeros
    // skipped, 9 Lives gives 9 at 2, Abba gives A at 3. Élan counts as E at 6, Ø stays a letter of
    // its own at 9, ß opens as SS at 10, and Zed starts at 11. Tile 5 has an empty text and opens
    // no letter.
    struct Case {
        const char* why;
        std::int64_t total, page;
        bool lettered;
        std::string letters;
    };
    const std::vector<Case> cases = {
        {"every tile held", 51, 51, true, "70 92 A3 E6 Ø9 SS10 Z11 "},
        {"fifty tiles only", 50, 50, true, ""},
        {"tiles still to come", 51, 50, true, ""},
        {"a sort without letters", 51, 51, false, ""},
    };
    // Each of the last three cases breaks one condition: more than fifty tiles, all of them held,
    // and a sort that has letters. Missing any one of them leaves the list empty.
    for (const auto& c : cases) {
        auto model = std::make_shared<PagedGrid>(ListModelMode::RemoteRequest, c.total, c.page);
        model->lettered = c.lettered;
        model->indexTexts = texts;
        ask(*model, 0, 1);
        EXPECT_EQ(letters(*model), c.letters) << c.why;
    }
    // A paged grid shows its letters once its last page has come.
    auto paged = std::make_shared<PagedGrid>(ListModelMode::RemoteRequest, 51, 30);
    paged->lettered = true;
    paged->indexTexts = texts;
    // The load brings 30 tiles, and the request for 51 then asks for the next page. No letters may
    // show yet, because their positions would cover only a part of the list.
    ask(*paged, 0, 51);
    EXPECT_TRUE(paged->indexLetters.empty());
    ASSERT_EQ(paged->heldNext.size(), 1u);
    // 30 + 21 makes all 51, so the letters must now match those of the grid loaded in one go.
    paged->answerNext(true, 21);
    EXPECT_EQ(letters(*paged), "70 92 A3 E6 Ø9 SS10 Z11 ");

    // One letter alone helps nobody: none.
    auto single = std::make_shared<PagedGrid>(ListModelMode::RemoteRequest, 60, 60);
    single->lettered = true;
    // Sixty tiles are enough for letters, but they would all stand under S.
    single->indexTexts = std::vector<std::string>(60, "same");
    ask(*single, 0, 1);
    EXPECT_TRUE(single->indexLetters.empty());
}

namespace {

// What a JPEG file begins with: bytes without a picture's signature are no picture.
const std::string kJpegHead = "\xFF\xD8\xFF";

// Cover fetches the test answers by hand: the address and size of each, in order.
struct HeldCoverFetches {
    struct Fetch {
        std::string address;
        std::uint32_t pixels;
        Data::ImageDataCallback done;
    };
    // The returned function writes into this object, so the object must stay alive as long as a
    // model can fetch through it.
    TilePictureFetch fetch()
    {
        return [this](const std::string& address, std::uint32_t pixels, Data::ImageDataCallback done) {
            // Nothing is answered here; the position in the list is the number that answer takes.
            held.push_back({address, pixels, std::move(done)});
        };
    }
    void answer(std::size_t at, const std::string& bytes)
    {
        // Moved out because calling it may start another fetch, which can grow the list and move
        // its entries.
        auto done = std::move(held[at].done);
        // Empty bytes stand for a picture that could not be had. The pending work is run
        // afterwards, so the tile has its picture when this returns.
        if (bytes.empty()) done(false, nullptr);
        else done(true, std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()));
        Dispatch::MainQueue::instance().runPending();
    }
    std::vector<Fetch> held;
};

// A window grid of `count` tiles, loaded, covers fetched through `fetches`.
std::shared_ptr<PagedGrid> shownGrid(std::shared_ptr<GridFactory>& factory, HeldCoverFetches& fetches, int count)
{
    // Makes a new grid for each call, so the pictures noted belong to this model alone.
    factory = std::make_shared<GridFactory>();
    auto model = std::make_shared<PagedGrid>(ListModelMode::App, count, count);
    model->viewFactory = factory;
    // Set before the model opens, so no cover can be asked for by another way. The tiles have no
    // pictures yet, and so nothing is held after the load.
    model->coverFetch = fetches.fetch();
    model->open(190.0);
    model->reload(false);
    return model;
}

}  // namespace

TEST_F(VignettesFamily, ATilesCoverIsAskedByItsPictureAtTheGridsPixelsAndShownOnTheTile)
{
    struct Case {
        const char* why;
        std::optional<std::int64_t> imageId;
        std::string imageUri;
        std::vector<std::string> imageUrls;
        double itemSize, scale;
        std::string address;  // empty: no fetch, the missing cover at once
        std::uint32_t pixels;
    };
    // The pixels asked for are the tile's size times the screen's scale, but at least 400: 190 at
    // 1 gives 400, 300 at 2 gives 600 and 500 at 1 gives 500. A scale of 0 counts as 1. A picture
    // id is preferred to an address, and an address to the covers.
    const std::vector<Case> cases = {
        {"no picture source", std::nullopt, "", {}, 190, 1, "", 0},
        {"library picture, small tile", 7, "http://127.0.0.1/ignored.jpg", {}, 190, 0, "localdb://image/7", 400},
        {"library picture at the screen's scale", 7, "", {}, 300, 2, "localdb://image/7", 600},
        {"own address", std::nullopt, "http://127.0.0.1/c.jpg", {}, 500, 1, "http://127.0.0.1/c.jpg", 500},
        {"a playlist's one cover", std::nullopt, "", {"http://127.0.0.1/a"}, 190, 1, "http://127.0.0.1/a", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::shared_ptr<GridFactory> factory;
        HeldCoverFetches fetches;
        auto model = shownGrid(factory, fetches, 2);
        // The tiles are loaded first and changed afterwards, because the source makes them without
        // any picture.
        model->items.edit()[1].imageId = c.imageId;
        model->items.edit()[1].imageUri = c.imageUri;
        model->items.edit()[1].imageUrls = c.imageUrls;
        model->itemSize = c.itemSize;
        factory->grid->scale = c.scale;
        // Asks for the picture of one tile as the view does when it draws it; tile 0 is left out
        // and must stay silent.
        model->configureItemView(1);
        // Without a picture to look for, the missing cover is set within the call, with no fetch
        // and no pending work.
        if (c.address.empty()) {
            EXPECT_TRUE(fetches.held.empty());
            EXPECT_EQ(factory->grid->images, std::vector<std::string>{"tile 1  placeholder 1"});
            continue;
        }
        ASSERT_EQ(fetches.held.size(), 1u);
        EXPECT_EQ(fetches.held[0].address, c.address);
        EXPECT_EQ(fetches.held[0].pixels, c.pixels);
        EXPECT_TRUE(factory->grid->images.empty()) << "nothing before the answer";
        // The bytes begin like a JPEG, which is enough for them to be passed on unchanged; they
        // are not decoded here.
        fetches.answer(0, kJpegHead + "JPEG");
        EXPECT_EQ(factory->grid->images, std::vector<std::string>{"tile 1 " + kJpegHead + "JPEG placeholder 0"});
    }
}

TEST_F(VignettesFamily, ATileOfSeveralCoversShowsThemComposedAtItsSizeOnceEachHasAnswered)
{
    std::shared_ptr<GridFactory> factory;
    HeldCoverFetches fetches;
    auto model = shownGrid(factory, fetches, 2);
    // The middle cover will fail. It is placed there so that the result shows whether its place is
    // kept or closed up.
    model->items.edit()[1].imageUrls = {"http://127.0.0.1/red", "http://127.0.0.1/lost", "http://127.0.0.1/blue"};
    model->configureItemView(1);
    ASSERT_EQ(fetches.held.size(), 3u) << "each cover fetched on its own";
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(fetches.held[i].address, model->items[1].imageUrls[i]);
        EXPECT_EQ(fetches.held[i].pixels, 400u);
    }
    // One plain colour per cover makes it possible to tell from a single pixel which cover lies on
    // top.
    const auto solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        const auto jpeg = Platform::VipsPicture::canvas(40, 40, r, g, b).encodeJpeg(95);
        return std::string(jpeg.begin(), jpeg.end());
    };
    // Answered last to first on purpose: the places must follow the tile's list and not the order
    // of arrival.
    fetches.answer(2, solid(0, 0, 255));
    fetches.answer(0, solid(255, 0, 0));
    EXPECT_TRUE(factory->grid->images.empty()) << "nothing until every cover has answered";
    fetches.answer(1, "");
    // The composed picture comes some time after the last answer, so the queue is pumped until it
    // is there, with a bound in case it never is.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !factory->grid->images.empty(); },
                                                         std::chrono::seconds(20)));
    ASSERT_EQ(factory->grid->images.size(), 1u);
    const std::string shown = factory->grid->images[0];
    const std::string prefix = "tile 1 ";
    const std::string suffix = " placeholder 0";
    // The picture's bytes stand between these two texts and may contain anything, so they are cut
    // out by length and not searched for.
    ASSERT_TRUE(shown.starts_with(prefix) && shown.ends_with(suffix));
    const std::string bytes = shown.substr(prefix.size(), shown.size() - prefix.size() - suffix.size());
    const auto picture = Platform::VipsPicture::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(picture.width(), 400);
    ASSERT_EQ(picture.height(), 400);
    // A square picture cascades along its bottom: k = 5, the red cover whole (right-aligned),
    // the lost one's place (320 wide at the left) showing the red under it, the blue
    // 240 square at the right.
    const auto colour = [&](int x, int y) {
        const auto p = picture.pixel(x, y);
        // Wide limits, since JPEG doesn't keep colours exact. Anything between the two colours
        // gives a question mark and fails the check.
        if (p[0] > 200 && p[1] < 60 && p[2] < 60) return 'r';
        if (p[2] > 200 && p[0] < 60 && p[1] < 60) return 'b';
        return '?';
    };
    // The blue square covers x and y from 160 on, 400 - 240. The centre and the lower right corner
    // are therefore blue, while 380, 100 lies above it and is red. The points at the left fall
    // outside the blue, and the lower one lies in the place of the lost cover.
    EXPECT_EQ(colour(20, 20), 'r');
    EXPECT_EQ(colour(20, 380), 'r');
    EXPECT_EQ(colour(380, 380), 'b');
    EXPECT_EQ(colour(200, 200), 'b');
    EXPECT_EQ(colour(380, 100), 'r');
}

TEST_F(VignettesFamily, ACoverIsFetchedOncePerPictureAndReachesOnlyTilesThatStillShowIt)
{
    std::shared_ptr<GridFactory> factory;
    HeldCoverFetches fetches;
    auto model = shownGrid(factory, fetches, 4);
    // Three tiles share picture 5 and one has picture 6, so four paints must lead to two fetches.
    for (std::size_t index : {0, 1, 2}) model->items.edit()[index].imageId = 5;
    model->items.edit()[3].imageId = 6;
    // Three tiles of one picture wait for one fetch.
    for (std::size_t index : {0, 1, 2, 3}) model->configureItemView(index);
    ASSERT_EQ(fetches.held.size(), 2u);
    // Tile 1 shows another album before the answer comes: it gets nothing of the old one.
    model->items.edit()[1].imageId = 9;
    const std::string five = kJpegHead + "five";
    fetches.answer(0, five);
    EXPECT_EQ(factory->grid->images,
              (std::vector<std::string>{"tile 0 " + five + " placeholder 0", "tile 2 " + five + " placeholder 0"}));
    // A picture that cannot be had gives the missing cover, and is not asked again.
    fetches.answer(1, "");
    EXPECT_EQ(factory->grid->images.back(), "tile 3  placeholder 1");
    factory->grid->images.clear();
    // Tile 2 is painted again from the bytes held. Tile 3 is painted from the noted failure and so
    // gets the missing cover at once.
    model->configureItemView(2);
    model->configureItemView(3);
    EXPECT_EQ(fetches.held.size(), 2u) << "answered from the cache";
    EXPECT_EQ(factory->grid->images, (std::vector<std::string>{"tile 2 " + five + " placeholder 0", "tile 3  placeholder 1"}));
    // A larger tile asks for the picture again at its size; no tile, no fetch.
    model->itemSize = 800;
    model->configureItemView(2);
    // The grid has tiles 0 to 3, so index 4 must be ignored and must not read past the end.
    model->configureItemView(4);
    ASSERT_EQ(fetches.held.size(), 3u);
    // The 400 pixels held are too few for a tile of 800, so the picture is fetched anew at that
    // size.
    EXPECT_EQ(fetches.held[2].pixels, 800u);
    // An answer after the page closed reaches no one.
    model->close(true);
    fetches.answer(2, kJpegHead + "late");
    // Still the two from before: neither the larger fetch nor its late answer has drawn anything
    // after the close.
    EXPECT_EQ(factory->grid->images.size(), 2u);
    // Headless models draw no covers.
    auto headless = std::make_shared<PagedGrid>(ListModelMode::RemoteRequest, 2, 2);
    headless->coverFetch = fetches.fetch();
    headless->reload(false);
    headless->items.edit()[0].imageId = 5;
    headless->configureItemView(0);
    // The fetch function is set and tile 0 has a picture, so it is the mode alone that keeps this
    // model from asking.
    EXPECT_EQ(fetches.held.size(), 3u);
}

// Every way a tile's picture fails, through the library's own fetch: the tile shows the
// missing cover, its paints ask nothing more, and the picture is asked again when it may have
// come: at once when the library stores or changes a picture, else on the first show after a
// back-off that doubles while the picture still fails.
TEST_F(VignettesFamily, APictureThatCouldNotBeHadIsAskedAgainOnceItMayHaveCome)
{
    // A real picture and not just a signature, because this test decodes what the tile ends up
    // showing.
    const std::string jpeg = [] {
        const auto bytes = Platform::VipsPicture::canvas(40, 40, 255, 0, 0).encodeJpeg(95);
        return std::string(bytes.begin(), bytes.end());
    }();
    // Writes bytes as an SQL blob literal, two hex digits each: FF D8 becomes X'FFD8'. That lets
    // pictures go into plain statements.
    const auto hex = [](const std::string& bytes) {
        static const char* digits = "0123456789ABCDEF";
        std::string text = "X'";
        for (unsigned char b : bytes) text += std::string{digits[b >> 4], digits[b & 15]};
        return text + "'";
    };
    Testing::TempDir dir;
    std::shared_ptr<Data::LibraryDatabase> db = Testing::makeNewLibrary(dir.file("library.sqlite"));
    // The server calls the handler while the test changes the reply from its own thread, so both
    // take this lock.
    std::mutex webMutex;
    Testing::LoopbackReply webReply;
    Testing::LoopbackHttpServer host([&](const Testing::LoopbackRequest&) {
        std::lock_guard lock(webMutex);
        return webReply;
    });
    const auto serve = [&](Testing::LoopbackReply reply) {
        std::lock_guard lock(webMutex);
        webReply = std::move(reply);
    };
    // Short bounds, so the case of a host that never answers fails after 300 milliseconds instead
    // of holding up the test.
    Data::WebPictureSource::Limits limits;
    limits.totalTimeout = std::chrono::milliseconds(300);
    limits.idleTimeout = std::chrono::milliseconds(300);
    const auto web = std::make_shared<Data::WebPictureSource>(limits);
    const std::string webAddress = "http://127.0.0.1:" + std::to_string(host.port()) + "/cover.jpg";
    const auto hanging = [] {
        Testing::LoopbackReply reply;
        reply.hang = true;
        return reply;
    };

    // Each case has one way to break the picture and one to mend it. The two flags say what must
    // be waited for: the library's news of the mend, or of the failing row itself.
    struct Case {
        const char* kind;
        std::optional<std::int64_t> imageId;  // else the web address
        std::function<void()> fail;
        std::function<void()> mend;
        bool libraryTells;  // the mend is a change the library reports
        bool failWrites = false;  // the failure is a row the case writes to the library
    };
    const std::vector<Case> cases = {
        {"a picture not stored yet", 50, [] {},
         [&] { Testing::execSql(*db, "INSERT INTO images (image_id, data) VALUES (50, " + hex(jpeg) + ")"); }, true},
        {"stored bytes that are no picture", 51,
         [&] { Testing::execSql(*db, "INSERT INTO images (image_id, data) VALUES (51, X'00112233445566778899')"); },
         [&] { Testing::execSql(*db, "UPDATE images SET data = " + hex(jpeg) + " WHERE image_id = 51"); }, true, true},
        {"a stored picture without bytes", 52,
         [&] { Testing::execSql(*db, "INSERT INTO images (image_id, data) VALUES (52, NULL)"); },
         [&] { Testing::execSql(*db, "UPDATE images SET data = " + hex(jpeg) + " WHERE image_id = 52"); }, true, true},
        {"a host that answers an error", std::nullopt,
         [&] { serve(Testing::LoopbackReply::make(500, "broken", "text/plain")); },
         [&] { serve(Testing::LoopbackReply::make(200, jpeg, "image/jpeg")); }, false},
        {"a host whose answer is no picture", std::nullopt,
         [&] { serve(Testing::LoopbackReply::make(200, "<html></html>", "text/html")); },
         [&] { serve(Testing::LoopbackReply::make(200, jpeg, "image/jpeg")); }, false},
        {"a host that does not answer within the bound", std::nullopt, [&] { serve(hanging()); },
         [&] { serve(Testing::LoopbackReply::make(200, jpeg, "image/jpeg")); }, false},
    };
    for (const auto& c : cases) {
        // Names the case in every failure below, since the checks are the same for all of them.
        SCOPED_TRACE(c.kind);
        // The library tells of the case's own write some time after it: that news forgets the
        // failures the cache holds, which on a busy machine came after the first answer.
        std::atomic<bool> failTold{false};
        // The id is copied, while the flag is captured by reference and so must outlive the
        // listener. It is atomic because the news may be told on another thread than the one
        // waiting here.
        const auto failListener = db->addChangeListener([&failTold, id = c.imageId](const Data::DbChangeSet& changes) {
            for (const auto* rows : {&changes.inserted, &changes.updated})
                for (const auto& row : *rows)
                    if (id && Data::isChangedTable(row.table, "images") && row.rowid == *id) failTold = true;
        });
        c.fail();
        // Cases that write nothing have no news to wait for. For the others the news must be over
        // before the model exists; arriving later, it would clear the failure just noted and allow
        // a fetch the counts don't expect.
        const bool told = !c.failWrites
            || Dispatch::MainQueue::instance().runUntil([&] { return failTold.load(); }, std::chrono::seconds(30));
        // Removed before the check that may end the test, so no listener is left holding a local
        // of this round.
        db->removeChangeListener(failListener);
        ASSERT_TRUE(told) << "the library never told of the case's write";
        auto factory = std::make_shared<GridFactory>();
        auto model = std::make_shared<PagedGrid>(ListModelMode::App, 2, 2);
        model->viewFactory = factory;
        // A clock of its own for the back-off, hiding the fixture's. It begins away from zero, and
        // it moves only where the test adds to it.
        auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        model->pictureClock = [&now] { return now; };
        // Lets the model hear of changed pictures in this library, which the cases with a picture
        // id depend on.
        model->pictureLibrary = db;
        int asked = 0;
        // Counts and passes on. The library's real fetch still runs behind it, so the failures are
        // true ones and only the number of requests is observed.
        model->coverFetch = [&asked, fetch = libraryTilePictureFetch(db, [web] { return web; })](
                                const std::string& address, std::uint32_t pixels, Data::ImageDataCallback done) {
            ++asked;
            fetch(address, pixels, std::move(done));
        };
        model->open(190.0);
        model->reload(false);
        model->items.edit()[1].imageId = c.imageId;
        if (!c.imageId) model->items.edit()[1].imageUri = webAddress;
        auto& shown = factory->grid->images;
        const std::string missing = "tile 1  placeholder 1";
        // However many paints ask before the answer, one fetch serves them.
        for (int paint = 0; paint < 3; ++paint) model->configureItemView(1);
        // The first answer really has to travel through the library or the web source, so the test
        // waits for it and can't expect it at once.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !shown.empty(); }, std::chrono::seconds(30)));
        EXPECT_EQ(shown.back(), missing);
        EXPECT_EQ(asked, 1);
        // Paints before the back-off show the missing cover from the cache and ask nothing.
        now += TrackCoverCache::kFirstRetry - std::chrono::milliseconds(1);
        // The clock is now one millisecond before the back-off ends, which is the latest moment at
        // which a paint must still be quiet.
        shown.clear();
        for (int paint = 0; paint < 5; ++paint) model->configureItemView(1);
        EXPECT_EQ(shown, std::vector<std::string>(5, missing));
        EXPECT_EQ(asked, 1);
        // Past it, the next show asks once; still failing, the back-off doubles.
        now += std::chrono::milliseconds(1);
        shown.clear();
        model->configureItemView(1);
        // Two lines are expected: the missing cover at once from the cache, then the same again
        // when the second fetch has failed as well.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return shown.size() >= 2; }, std::chrono::seconds(30)));
        EXPECT_EQ(shown, std::vector<std::string>(2, missing));
        EXPECT_EQ(asked, 2);
        // One first back-off after the second failure is only half of the doubled one, so this
        // paint must not ask.
        now += TrackCoverCache::kFirstRetry;
        model->configureItemView(1);
        EXPECT_EQ(asked, 2);

        std::atomic<int> changes{0};
        // Counts every change reported from here on. It is added before the mend, so the mend's
        // news can't be missed.
        const auto listener = db->addChangeListener([&](const Data::DbChangeSet&) { ++changes; });
        c.mend();
        // With a change the library reports, the clock stays where it is, so only the news can
        // allow the third fetch. With a web picture there is no news, and the second half of the
        // doubled back-off is let pass instead.
        if (c.libraryTells)
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return changes > 0; }, std::chrono::seconds(30)));
        else
            now += TrackCoverCache::kFirstRetry;
        shown.clear();
        for (int paint = 0; paint < 3; ++paint) model->configureItemView(1);
        // The first paints may still show the missing cover while the fetch runs. The wait
        // therefore ends only when the latest picture is another one.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !shown.empty() && shown.back() != missing; },
                                                             std::chrono::seconds(30)));
        // The listener counts into a local of this round and must go before that does.
        db->removeChangeListener(listener);
        // Three paints after the mend lead to one more fetch, the third in all.
        EXPECT_EQ(asked, 3);
        const std::string prefix = "tile 1 ", suffix = " placeholder 0";
        ASSERT_TRUE(shown.back().starts_with(prefix) && shown.back().ends_with(suffix)) << shown.back().substr(0, 40);
        const std::string bytes = shown.back().substr(prefix.size(), shown.back().size() - prefix.size() - suffix.size());
        const auto picture = Platform::VipsPicture::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        const auto pixel = picture.pixel(picture.width() / 2, picture.height() / 2);
        // The stored picture is plain red. The middle pixel shows that the mended bytes arrived
        // whole, with room for what JPEG changes.
        EXPECT_GT(pixel[0], 200);
        EXPECT_LT(pixel[1], 60);
        model->close(true);
    }
}

namespace {

// Three groups, A, B and C, of a grid of content kind `kind` that keeps folded headings.
class FoldingGrid final : public VignettesListModel {
public:
    explicit FoldingGrid(int kind) : VignettesListModel(nullptr, ListModelMode::App), kind(kind)
    {
        // Each group is its first tile, the tile after its last and its heading, so A holds tiles
        // 0 and 1. No tiles are needed, as folding works on the headings alone.
        sections = {{0, 2, "A"}, {2, 4, "B"}, {4, 6, "C"}};
    }
    int contentKind() const override { return kind; }
    bool isLocalContent() const override { return true; }
    void fetchItems(std::function<void(bool)> done) override { done(true); }
    void fetchItemTracks(std::size_t, TracksAnswer answer) override { answer({}); }
    // Gives the model a list to keep the folded headings in. Both kinds of grid in the test have
    // one, so the content kind alone must decide whether it is used.
    std::vector<std::string>* collapsedGroupTitles() override { return &folded; }
    int kind;
    std::vector<std::string> folded;
};

std::string joined(const std::vector<std::string>& texts)
{
    std::string line;
    for (const auto& text : texts) line += text + " ";
    return line;
}

}  // namespace

TEST_F(VignettesFamily, OnlyTheLibrarysAlbumsGridFoldsItsGroupsAndKeepsTheirHeadingsInOrder)
{
    struct Step {
        const char* what;
        std::function<bool(FoldingGrid&)> act;
        bool changed;
        std::string folded;
    };
    // The steps run in this order on one grid. Single folds are kept in the order they were made,
    // B before A, while folding all writes them in group order. A step that changes nothing
    // answers false, as does group 3, which doesn't exist.
    const std::vector<Step> steps = {
        {"fold B", [](FoldingGrid& g) { return g.collapseGroup(1, true); }, true, "B "},
        {"fold B again", [](FoldingGrid& g) { return g.collapseGroup(1, true); }, false, "B "},
        {"fold A", [](FoldingGrid& g) { return g.collapseGroup(0, true); }, true, "B A "},
        {"unfold B", [](FoldingGrid& g) { return g.collapseGroup(1, false); }, true, "A "},
        {"unfold B again", [](FoldingGrid& g) { return g.collapseGroup(1, false); }, false, "A "},
        {"no such group", [](FoldingGrid& g) { return g.collapseGroup(3, true); }, false, "A "},
        {"fold all", [](FoldingGrid& g) { return g.collapseAll(false); }, true, "A B C "},
        {"unfold all", [](FoldingGrid& g) { return g.collapseAll(true); }, true, ""},
    };
    FoldingGrid library(10);
    // Both the answer and the list are compared, since a caller relies on the answer to know
    // whether anything must be redrawn or stored.
    for (const auto& step : steps) {
        EXPECT_EQ(step.act(library), step.changed) << step.what;
        EXPECT_EQ(joined(library.folded), step.folded) << step.what;
    }
    // Written straight into the list, as headings kept from earlier would be. The group must be
    // recognised by its title, C, at index 2.
    library.folded = {"C"};
    EXPECT_TRUE(library.isGroupCollapsed(2));
    EXPECT_FALSE(library.isGroupCollapsed(0));

    // Any other grid ignores every fold, even one that holds headings.
    FoldingGrid other(51);
    other.folded = {"B"};
    // The same steps that changed the first grid must all answer false here, the two that fold or
    // unfold everything included.
    for (const auto& step : steps) EXPECT_FALSE(step.act(other)) << step.what;
    // The heading stays in the list untouched, yet group B at index 1 isn't shown as folded.
    EXPECT_EQ(joined(other.folded), "B ");
    EXPECT_FALSE(other.isGroupCollapsed(1));
}

}  // namespace TestFile_presenters_lists_VignettesFamilyTest
