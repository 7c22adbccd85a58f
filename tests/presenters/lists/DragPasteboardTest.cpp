// Drags out of lists: dragged tracks (library tracks by reference from tables, in full from
// grids), dragged rows and a dragged playlist, written and read back as JSON.

#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/TracksPlayQueueListModel.h"
#include "presenters/lists/VignettesListModel.h"
#include "library/tracks/Track.h"

#include <gtest/gtest.h>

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
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override
    {
        Data::Track library = Data::Track::loadById(nullptr, 10 + std::int64_t(index), false);
        library.type = Data::TrackType::libraryTrack;
        answer({library, Data::Track::makeStreamingTrack(Streaming::Service::HRA, 5)});
    }
};

}  // namespace

TEST(DragPasteboard, TablesDragReferencesGridsDragWholeRecords)
{
    UndoStack undo;
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    Data::Track library = Data::Track::loadById(nullptr, 7, false);
    library.type = Data::TrackType::libraryTrack;
    queue->setTracks({library, Data::Track::makeStreamingTrack(Streaming::Service::Qobuz, 3)}, 0, false, std::nullopt);
    auto table = std::make_shared<TracksPlayQueueListModel>(nullptr, ListModelMode::RemoteRequest, nullptr, queue, nullptr);
    table->reload(false);

    MemoryPasteboard pasteboard;
    EXPECT_FALSE(writeTableDrag(*table, {5}, pasteboard));
    EXPECT_FALSE(pasteboard.text(kDraggedTracksType));
    ASSERT_TRUE(writeTableDrag(*table, {1, 0, 1}, pasteboard));
    EXPECT_NE(pasteboard.text(kDraggedTracksType)->find("{\"objectSourceIntId\":0,\"type\":1,\"track_id\":7,"), std::string::npos);
    auto tracks = readDraggedTracks(pasteboard, nullptr);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].type, Data::TrackType::streamingTrack);
    EXPECT_EQ(tracks[1].type, Data::TrackType::libraryReference);
    EXPECT_EQ(readDraggedRows(pasteboard), (std::vector<std::size_t>{1, 0, 1}));

    auto grid = std::make_shared<TwoTrackGrid>(nullptr, ListModelMode::RemoteRequest);
    grid->items.resize(3);
    MemoryPasteboard gridBoard;
    EXPECT_FALSE(writeGridDrag(*grid, {0, 1}, gridBoard));
    EXPECT_FALSE(writeGridDrag(*grid, {3}, gridBoard));
    ASSERT_TRUE(writeGridDrag(*grid, {2}, gridBoard));
    auto whole = readDraggedTracks(gridBoard, nullptr);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].type, Data::TrackType::libraryTrack);
    EXPECT_EQ(whole[0].track_id, 12);

    gridBoard.setText(kDraggedTracksType, "[7, {\"type\": 9}, nonsense");
    EXPECT_TRUE(readDraggedTracks(gridBoard, nullptr).empty());
}

// Texts another program put on a pasteboard may nest a million deep: such an item is read
// without exhausting the stack and left out; the items beside it are still read.
TEST(DragPasteboard, ADeeplyNestedItemIsLeftOutAndItsNeighboursRead)
{
    const std::string good7 = "{\"objectSourceIntId\":0,\"type\":1,\"track_id\":7,\"totalTime\":1.0}";
    const std::string good8 = "{\"objectSourceIntId\":0,\"type\":1,\"track_id\":8,\"totalTime\":1.0}";
    constexpr std::size_t kDepth = 1000000;
    const std::string nested = std::string(kDepth, '[') + std::string(kDepth, ']');
    const std::string items = "[" + good7 + "," + nested + "," + good8 + "]";

    MemoryPasteboard pasteboard;
    pasteboard.setText(kDraggedTracksType, items);
    const auto dragged = readDraggedTracks(pasteboard, nullptr);
    ASSERT_EQ(dragged.size(), 2u);
    EXPECT_EQ(dragged[0].track_id, 7);
    EXPECT_EQ(dragged[1].track_id, 8);

    const std::string document = "{\"CorvelaneDataType\":\"Tracks\",\"Items\":" + items + "}";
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
    EXPECT_FALSE(readDraggedPlaylist(pasteboard));
    pasteboard.setText(kDraggedPlaylistType, "{\"type\":0}");
    EXPECT_FALSE(readDraggedPlaylist(pasteboard));
    pasteboard.setText(kDraggedPlaylistType, "[]");
    EXPECT_FALSE(readDraggedPlaylist(pasteboard));
}

}  // namespace TestFile_presenters_lists_DragPasteboardTest
