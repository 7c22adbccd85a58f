// SPDX-License-Identifier: GPL-3.0-or-later
// Drags out of lists: dragged tracks (library tracks by reference from tables, in full from
// grids), dragged rows and a dragged playlist, written and read back as JSON.

#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "library/albums/Album.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumsFavoritesListModel.h"
#include "presenters/lists/AlbumsLocalArtistListModel.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/TracksPlayQueueListModel.h"
#include "presenters/lists/VignettesListModel.h"
#include "library/tracks/Track.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace TestFile_presenters_lists_DragPasteboardTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// A grid whose tiles each hold two tracks, answered at once.
class TwoTrackGrid final : public VignettesListModel {
public:
    using VignettesListModel::VignettesListModel;
    int contentKind() const override { return 99; }
    bool isLocalContent() const override { return true; }
    void fetchItems(std::function<void(bool)> done) override { done(true); }
    // Tile n gives library track 10 + n and one streaming track, so the id read back from a drag
    // tells which tile was dragged.
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override
    {
        Data::Track library = Data::Track::loadById(nullptr, 10 + std::int64_t(index), false);
        // There is no database to load from, so the type is set by hand to that of a whole library
        // record.
        library.type = Data::TrackType::libraryTrack;
        answer({library, Data::Track::makeStreamingTrack(Streaming::Service::HRA, 5)});
    }
};

// A grid whose tile answers from a worker, after the call has returned.
class WorkerAnsweredGrid final : public VignettesListModel {
public:
    explicit WorkerAnsweredGrid(std::vector<Data::Track> tracks)
        : VignettesListModel(nullptr, ListModelMode::RemoteRequest), m_tracks(std::move(tracks))
    {
    }
    int contentKind() const override { return 99; }
    bool isLocalContent() const override { return true; }
    void fetchItems(std::function<void(bool)> done) override
    {
        items.edit().resize(1);
        done(true);
    }
    void fetchItemTracks(std::size_t, TracksAnswer answer) override
    {
        // The worker gets its own copy of the tracks and the answer, so it does not touch the
        // grid, which may be gone by the time it runs.
        Dispatch::runAsync([tracks = m_tracks, answer = std::move(answer)] { answer(tracks); });
    }

private:
    std::vector<Data::Track> m_tracks;
};

// A grid that keeps its tile's answer until the test gives it.
class HeldAnswerGrid final : public VignettesListModel {
public:
    using VignettesListModel::VignettesListModel;
    int contentKind() const override { return 99; }
    bool isLocalContent() const override { return true; }
    void fetchItems(std::function<void(bool)> done) override { done(true); }
    // Returning without answering leaves the caller to its time limit; the test calls `held`
    // itself later.
    void fetchItemTracks(std::size_t, TracksAnswer answer) override { held = std::move(answer); }
    TracksAnswer held;
};

// One artist's album, favourited, in a library of its own; both pages that show it read its
// tracks on the database thread and answer through the main queue.
struct ArtistAlbumLibrary : Testing::LibraryFile {
    // The base class owns the database and is built before these members, so `db` is already valid
    // here. The empty deleter keeps the grids that share this pointer from deleting it.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::int64_t artist = Testing::insertArtist(*db, "Nina");
    std::int64_t album = Testing::insertAlbum(*db, "Blue");
    std::vector<std::string> titles{"Blue one", "Blue two", "Blue three"};

    ArtistAlbumLibrary()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        Testing::linkAlbumArtist(*db, album, artist);
        // The tracks are numbered 1 to 3 in the order of `titles`, so the album's own order can be
        // compared with that list directly.
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const auto track = Testing::insertTrack(*db, titles[i], album);
            Testing::linkTrackArtist(*db, track, artist);
            Testing::execSql(*db, "UPDATE tracks SET track_number = " + std::to_string(i + 1) +
                                      " WHERE track_id = " + std::to_string(track));
        }
        // Makes the album a favourite, so the favourites page shows it as its one tile; the
        // artist's page finds it through the link made above.
        Testing::execSql(*db, "UPDATE albums SET favorite_date = 2460000.5 WHERE album_id = " + std::to_string(album));
    }
    // Drops closures still queued for this library, which would otherwise run during the next
    // case, after the database has gone.
    ~ArtistAlbumLibrary() { Dispatch::MainQueue::instance().clear(); }

    void fill(VignettesListModel& grid)
    {
        // Shared with the callback, so an answer that comes after the wait has failed still writes
        // to live memory. The optional tells no answer yet apart from an answer of false.
        auto filled = std::make_shared<std::optional<bool>>();
        grid.fetchItems([filled](bool ok) { *filled = ok; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([filled] { return filled->has_value(); },
                                                              std::chrono::minutes(1)));
        ASSERT_TRUE(**filled);
        ASSERT_EQ(grid.items.size(), 1u);
    }
};

std::vector<std::string> titlesOf(const std::vector<Data::Track>& tracks)
{
    std::vector<std::string> titles;
    for (const auto& track : tracks) titles.push_back(track.title);
    return titles;
}

}  // namespace

TEST(DragPasteboard, TablesDragReferencesGridsDragWholeRecords)
{
    UndoStack undo;
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    Data::Track library = Data::Track::loadById(nullptr, 7, false);
    library.type = Data::TrackType::libraryTrack;
    // Row 0 is library track 7 and row 1 a streaming track; the rows dragged below refer to these
    // two.
    queue->setTracks({library, Data::Track::makeStreamingTrack(Streaming::Service::Qobuz, 3)}, 0, false, std::nullopt);
    auto table = std::make_shared<TracksPlayQueueListModel>(nullptr, ListModelMode::RemoteRequest, nullptr, queue, nullptr);
    table->reload(false);

    MemoryPasteboard pasteboard;
    // Row 5 is beyond the two rows, so the drag is refused and the pasteboard stays without the
    // type.
    EXPECT_FALSE(writeTableDrag(*table, {5}, pasteboard));
    EXPECT_FALSE(pasteboard.text(kDraggedTracksType));
    // Rows 1, 0, 1 give two tracks in the order first named, the streaming one and then the
    // library one. The row list read back further down keeps the repeated 1.
    ASSERT_TRUE(writeTableDrag(*table, {1, 0, 1}, pasteboard));
    EXPECT_NE(pasteboard.text(kDraggedTracksType)->find("{\"objectSourceIntId\":0,\"type\":1,\"track_id\":7,"), std::string::npos);
    auto tracks = readDraggedTracks(pasteboard, nullptr);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].type, Data::TrackType::streamingTrack);
    // The queue held a whole library record, but the table wrote its id as a reference, so that is
    // the type read back.
    EXPECT_EQ(tracks[1].type, Data::TrackType::libraryReference);
    EXPECT_EQ(readDraggedRows(pasteboard), (std::vector<std::size_t>{1, 0, 1}));

    auto grid = std::make_shared<TwoTrackGrid>(nullptr, ListModelMode::RemoteRequest);
    grid->items.edit().resize(3);
    MemoryPasteboard gridBoard;
    // A grid drags one tile at a time, so two valid tiles are refused just like index 3, which
    // lies past the three tiles.
    EXPECT_FALSE(writeGridDrag(*grid, {0, 1}, gridBoard));
    EXPECT_FALSE(writeGridDrag(*grid, {3}, gridBoard));
    ASSERT_TRUE(writeGridDrag(*grid, {2}, gridBoard));
    auto whole = readDraggedTracks(gridBoard, nullptr);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].type, Data::TrackType::libraryTrack);
    // Tile 2 answers with id 10 + 2.
    EXPECT_EQ(whole[0].track_id, 12);

    // The text has a number, an object without a usable track and an unclosed end. Reading it
    // gives an empty list and does not throw.
    gridBoard.setText(kDraggedTracksType, "[7, {\"type\": 9}, nonsense");
    EXPECT_TRUE(readDraggedTracks(gridBoard, nullptr).empty());
}

// A tile whose tracks come after the call has returned (a page that reads the library on the
// database thread, a worker) is dragged and copied with them: the drag and the copy wait for
// the answer, which owns what it fills.
TEST(DragPasteboard, ATileWhoseTracksComeLaterIsDraggedAndCopiedWithThem)
{
    struct Case {
        const char* behaviour;
        // Takes the library as an argument because each case builds a fresh one, and the grid has
        // to show that one.
        std::function<std::shared_ptr<VignettesListModel>(ArtistAlbumLibrary&)> grid;
    };
    const std::vector<Case> cases{
        {"an album on the artist's page",
         [](ArtistAlbumLibrary& library) {
             return std::make_shared<AlbumsLocalArtistListModel>(nullptr, ListModelMode::RemoteClient, library.shared,
                                                                 library.artist, false);
         }},
        {"an album on the favourite albums page",
         [](ArtistAlbumLibrary& library) {
             return std::make_shared<AlbumsFavoritesListModel>(
                 nullptr, ListModelMode::RemoteClient, library.shared,
                 std::make_shared<Data::LibraryPreferences>(*library.db),
                 [] { return std::vector<std::shared_ptr<Streaming::StreamingServiceClient>>{}; });
         }},
        {"a tile answered from a worker",
         [](ArtistAlbumLibrary& library) {
             // The tracks are read here, on the test's thread, so the worker has only to hand them
             // over and needs no database.
             Data::Album album(library.db.get(), library.album);
             return std::make_shared<WorkerAnsweredGrid>(album.tracks());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Declared before the grid, so it is destroyed after it and the grid never outlives its
        // database.
        ArtistAlbumLibrary library;
        auto grid = c.grid(library);
        library.fill(*grid);

        MemoryPasteboard dragged;
        // This thread is the main queue's, and the two library pages answer through that queue.
        // The wait inside the call therefore has to run the queue, or their answers could never
        // arrive.
        EXPECT_TRUE(writeGridDrag(*grid, {0}, dragged));
        EXPECT_EQ(titlesOf(readDraggedTracks(dragged, library.db.get())), library.titles);

        // copy() takes the selection, where the drag was told its tile directly.
        grid->setSelectedIndexes({0});
        const auto copied = readTracksDocument(grid->copy(), library.db.get());
        // A missing document is turned into an empty list, so it shows up as a difference in
        // titles and an empty optional is never read.
        EXPECT_EQ(copied ? titlesOf(*copied) : std::vector<std::string>{}, library.titles);
        grid->close(false);
    }
}

// An answer that comes after the wait gave up fills state of its own and is dropped unread.
TEST(DragPasteboard, AnAnswerAfterTheWaitIsDropped)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto grid = std::make_shared<HeldAnswerGrid>(nullptr, ListModelMode::RemoteRequest);
    grid->items.edit().resize(1);
    // With a wait of zero the call gives up at once, yet it has already asked the tile, which is
    // why `held` is set afterwards.
    EXPECT_FALSE(grid->tracksAtHand({0}, std::chrono::milliseconds(0)));
    ASSERT_TRUE(grid->held);
    grid->held({Data::Track::makeStreamingTrack(Streaming::Service::HRA, 5)});
    // The late answer travels as a closure on the main queue. At least one must run here, so the
    // path that could touch the ended call is really taken.
    EXPECT_GE(Dispatch::MainQueue::instance().runPending(), 1u);
    Dispatch::MainQueue::instance().clear();
}

// Texts another program put on a pasteboard may nest a million deep: such an item is read
// without exhausting the stack and left out; the items beside it are still read.
TEST(DragPasteboard, ADeeplyNestedItemIsLeftOutAndItsNeighboursRead)
{
    const std::string good7 = "{\"objectSourceIntId\":0,\"type\":1,\"track_id\":7,\"totalTime\":1.0}";
    const std::string good8 = "{\"objectSourceIntId\":0,\"type\":1,\"track_id\":8,\"totalTime\":1.0}";
    constexpr std::size_t kDepth = 1000000;
    // Two million brackets that match, so the item is well formed and its depth is the only reason
    // to leave it out.
    const std::string nested = std::string(kDepth, '[') + std::string(kDepth, ']');
    const std::string items = "[" + good7 + "," + nested + "," + good8 + "]";

    MemoryPasteboard pasteboard;
    pasteboard.setText(kDraggedTracksType, items);
    const auto dragged = readDraggedTracks(pasteboard, nullptr);
    ASSERT_EQ(dragged.size(), 2u);
    EXPECT_EQ(dragged[0].track_id, 7);
    EXPECT_EQ(dragged[1].track_id, 8);

    const std::string document = "{\"CorvelaneDataType\":\"Tracks\",\"Items\":" + items + "}";
    // The count includes the nested item while reading leaves it out: three are counted and two
    // come back, so the two numbers need not agree.
    EXPECT_EQ(tracksDocumentItemCount(document), 3u);
    const auto pasted = readTracksDocument(document, nullptr);
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->size(), 2u);
    EXPECT_EQ((*pasted)[0].track_id, 7);
    EXPECT_EQ((*pasted)[1].track_id, 8);
}

TEST(DragPasteboard, APlaylistTravelsByItsIdentity)
{
    struct Case {
        const char* behaviour;
        DraggedPlaylist playlist;
    };
    // The two kinds are told apart by different fields: a library playlist by its number, a
    // streaming one by its service and text id. Each case leaves the other's fields at their
    // defaults, and those must survive the trip too.
    DraggedPlaylist library;
    library.type = 0;
    library.playlistId = 42;
    DraggedPlaylist streaming;
    streaming.type = 3;
    streaming.streamingService = 2;
    streaming.streamingId = "abc-1";
    for (const Case& c : std::vector<Case>{{"library", library}, {"streaming", streaming}}) {
        MemoryPasteboard pasteboard;
        writePlaylistDrag(c.playlist, pasteboard);
        auto back = readDraggedPlaylist(pasteboard);
        ASSERT_TRUE(back) << c.behaviour;
        EXPECT_EQ(back->type, c.playlist.type) << c.behaviour;
        EXPECT_EQ(back->playlistId, c.playlist.playlistId) << c.behaviour;
        EXPECT_EQ(back->streamingService, c.playlist.streamingService) << c.behaviour;
        EXPECT_EQ(back->streamingId, c.playlist.streamingId) << c.behaviour;
    }
    MemoryPasteboard pasteboard;
    // Nothing has been written yet, so reading gives none.
    EXPECT_FALSE(readDraggedPlaylist(pasteboard));
    // A type alone does not name a playlist: without its id the text is refused. The array after
    // it is valid JSON but not an object, and is refused too.
    pasteboard.setText(kDraggedPlaylistType, "{\"type\":0}");
    EXPECT_FALSE(readDraggedPlaylist(pasteboard));
    pasteboard.setText(kDraggedPlaylistType, "[]");
    EXPECT_FALSE(readDraggedPlaylist(pasteboard));
}

}  // namespace TestFile_presenters_lists_DragPasteboardTest
