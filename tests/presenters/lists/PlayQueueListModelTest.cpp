// SPDX-License-Identifier: GPL-3.0-or-later
// The play-queue page without a window: its JSON page and info lines, and every table edit
// as one queue edit with one undo entry.

#include "controller/app/UndoStack.h"
#include "controller/lists/Pasteboard.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/StreamLocationResolver.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/TrackCellContent.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/TracksPlayQueueListModel.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

namespace TestFile_presenters_lists_PlayQueueListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Runs the play-queue table model against a real local queue, without a window. The Page fixture
// joins an undo stack, a queue of numbered streaming tracks and the model, and records the info
// lines and play requests the model sends out. An edit goes through the model into the queue,
// which can be read at once; the main queue has to run, and the model to reload, before rows and
// info lines follow. Further tests put a temporary library behind the model, for tracks that are
// completed, renamed or lost there and for playlists dropped on the table.
Data::Track item(int number)
{
    Data::Track track = Data::Track::makeStreamingTrack(Streaming::Service::Qobuz, number);
    track.title = "T" + std::to_string(number);
    // One minute each, so the total duration of a page can be told from its count: ten tracks make
    // 600 seconds.
    track.totalTime = 60.0;
    return track;
}

// Numbers run from first to first + count - 1, so items(20, 2) gives tracks 20 and 21.
std::vector<Data::Track> items(int first, int count)
{
    std::vector<Data::Track> tracks;
    for (int i = first; i < first + count; ++i) tracks.push_back(item(i));
    return tracks;
}

// The undo stack is declared before the queue, which is given its address, so it is destroyed
// after the members that use it. The callbacks capture this, so a Page must stay where it was
// built and not be copied or moved.
struct Page {
    UndoStack undo;
    std::shared_ptr<LocalPlayQueue> queue;
    std::shared_ptr<TracksPlayQueueListModel> model;
    // One entry for each call of the callback: the last holds the current lines, and the size
    // counts how often they were sent.
    std::vector<std::vector<std::string>> infoLines;
    // The row and the loading message of each play request that reached the controller's side.
    std::vector<std::pair<std::size_t, std::string>> plays;

    explicit Page(int count)
    {
        // A fixed seed gives the same shuffled order on every run.
        queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(3));
        // Filling the queue leaves no undo entry, which is why the edit tests can expect a count
        // of exactly one.
        queue->setTracks(items(0, count), 0, false, std::nullopt);
        model = std::make_shared<TracksPlayQueueListModel>(
            nullptr, ListModelMode::RemoteClient, nullptr, queue,
            [this](std::size_t index, bool, const std::string& message) { plays.emplace_back(index, message); });
        model->infoLinesCallback = [this](std::vector<std::string> lines) { infoLines.push_back(lines); };
        settle();
    }
    // Runs what was posted and reloads, as the controller does on a queue change.
    void settle()
    {
        Dispatch::MainQueue::instance().runPending();
        model->reload(false);
        // The reload may post work of its own, so the main queue is run a second time before a
        // test looks at the model.
        Dispatch::MainQueue::instance().runPending();
    }
    // Reads the queue and not the model's rows, in queue order even when shuffled, so an edit can
    // be checked before the model has reloaded.
    std::string list() const
    {
        std::string text;
        for (const auto& track : *queue->tracksSnapshot())
            text += (text.empty() ? "" : ",") + track->locationDevOrStreamingId;
        return text;
    }
};

// Writes the same form as list(): numbers(0, 3) is "0,1,2".
std::string numbers(int first, int count)
{
    std::string text;
    for (int i = first; i < first + count; ++i) text += (text.empty() ? "" : ",") + std::to_string(i);
    return text;
}

}  // namespace

// Placeholders of library tracks in the queue are completed as they are shown; one whose
// track the library lost leaves the table and the queue itself, and the counts follow.
TEST(PlayQueueListModel, ATrackTheLibraryLostLeavesTheQueueToo)
{
    Testing::LibraryFile library;
    UndoStack undo;
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(3));
    std::vector<std::int64_t> ids;
    std::vector<Data::Track> placeholders;
    for (const char* title : {"One", "Two", "Three"}) {
        ids.push_back(Testing::insertTrack(*library.db, title));
        // The placeholder is given the id and a length but not the title, so a title in a row
        // shows that the row was read from the library.
        placeholders.push_back(Data::Track::makeLoadingPlaceholder(library.db.get(), {ids.back(), 60.0, ""}));
    }
    queue->setTracks(placeholders, 0, false, std::nullopt);
    auto model = std::make_shared<TracksPlayQueueListModel>(nullptr, ListModelMode::RemoteRequest, library.db.get(),
                                                            queue, [](std::size_t, bool, const std::string&) {});
    std::vector<std::vector<std::string>> infoLines;
    model->infoLinesCallback = [&](std::vector<std::string> lines) { infoLines.push_back(lines); };
    model->reload(false);
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(model->rows.size(), 3u);
    // Taken after the set-up, so only an entry added by the loss of the track would change it.
    const std::size_t undoEntries = undo.undoCount();
    // No posted work is run between this delete and the fetch, so the fetch itself has to find
    // that the track is gone.
    Testing::execSql(*library.db, "DELETE FROM tracks WHERE track_id = " + std::to_string(ids[1]));
    // Forgets the lines sent by the first reload, so the check at the end sees only what the loss
    // caused.
    infoLines.clear();
    // Row 1 cannot be completed and is removed, so "Three" moves up from row 2 to row 1 in the
    // table and in the queue.
    model->fetchTracksAround(0, 2);
    ASSERT_EQ(model->rows.size(), 2u);
    EXPECT_EQ(model->rows[1]->title, "Three");
    EXPECT_EQ(model->totalCount, 2u);
    ASSERT_EQ(queue->count(), 2u) << "the queue still holds the lost track";
    EXPECT_EQ(queue->trackAt(1).track_id, ids[2]);
    // An undo entry here would let the user bring back a track the library no longer has.
    EXPECT_EQ(undo.undoCount(), undoEntries) << "no undo entry";
    EXPECT_FALSE(infoLines.empty()) << "the info line was not recomputed";
}

// A queued track renamed in the library (as the metadata panel saves it) shows its new title
// in the queue's rows: the queue follows the library, not the record it was queued with; the
// one next to it keeps its own.
TEST(PlayQueueListModel, ATrackRenamedInTheLibraryShowsItsNewTitleInTheQueue)
{
    Testing::LibraryFile library;
    UndoStack undo;
    auto queue = LocalPlayQueue::create(library.db.get(), &undo, nullptr, ShuffleSource::seeded(3));
    const auto renamed = Testing::insertTrack(*library.db, "Old Title");
    const auto kept = Testing::insertTrack(*library.db, "Kept Title");
    queue->setTracks({Data::Track::loadById(library.db.get(), renamed, true),
                      Data::Track::loadById(library.db.get(), kept, true)},
                     0, false, std::nullopt);
    // Unlike in the test before, the queue is given the library and activated, because the queue's
    // own record has to follow the rename and not just the row.
    queue->activate();
    auto model = std::make_shared<TracksPlayQueueListModel>(nullptr, ListModelMode::RemoteRequest, library.db.get(),
                                                            queue, [](std::size_t, bool, const std::string&) {});
    // Every call reloads, runs the posted work and fetches both rows before it joins their titles,
    // so the text never comes from rows read earlier.
    const auto titles = [&] {
        model->reload(false);
        Dispatch::MainQueue::instance().runPending();
        model->fetchTracksAround(0, 1);
        std::string text;
        for (const auto& row : model->rows) text += (text.empty() ? "" : "|") + row->title;
        return text;
    };
    ASSERT_EQ(titles(), "Old Title|Kept Title");
    Testing::execSql(*library.db, "UPDATE tracks SET title = 'New Title' WHERE track_id = " + std::to_string(renamed));
    // Runs what the update posted, so the queue has heard of the change before the titles are read
    // again.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(titles(), "New Title|Kept Title");
    EXPECT_EQ(queue->trackAt(0).title, "New Title") << "the next load reads the library's title too";
    queue->deactivate();
}

// A queued library track's record names no album or artist until they are read: the rows
// about to show get copies that carry them (the queue's own records stay as they were), as
// the window's table asks before it draws a row.
TEST(PlayQueueListModel, TheRowsAboutToShowCarryTheirAlbumAndArtists)
{
    Testing::LibraryFile library;
    UndoStack undo;
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(3));
    const auto album = Testing::insertAlbum(*library.db, "Night Songs");
    const auto band = Testing::insertArtist(*library.db, "Beta Trio");
    // The artist is linked to the album here and to the track below, because the album artist and
    // artist columns are both checked.
    Testing::linkAlbumArtist(*library.db, album, band);
    const auto id = Testing::insertTrack(*library.db, "Moonlight", album);
    Testing::linkTrackArtist(*library.db, id, band);
    queue->setTracks({Data::Track::loadById(library.db.get(), id, true)}, 0, false, std::nullopt);
    auto model = std::make_shared<TracksPlayQueueListModel>(nullptr, ListModelMode::App, library.db.get(), queue,
                                                            [](std::size_t, bool, const std::string&) {});
    model->reload(false);
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(model->rows.size(), 1u);
    ASSERT_EQ(model->rows[0]->title, "Moonlight");
    EXPECT_TRUE(TracksListModel::rowNeedsFetch(model->rows[0]));
    // The fetch puts a completed copy in the row's place, so rows[0] is read again afterwards; a
    // pointer taken before would still show the bare record.
    model->fetchTracksAround(0, 0);
    EXPECT_FALSE(TracksListModel::rowNeedsFetch(model->rows[0])) << "nothing is left to read: no read at every paint";
    const std::vector<std::pair<TrackListColumn, std::string>> cells = {
        {TrackListColumn::Album, "Night Songs"}, {TrackListColumn::Artist, "Beta Trio"},
        {TrackListColumn::AlbumArtist, "Beta Trio"}};
    for (const auto& [column, text] : cells)
        EXPECT_EQ(trackCellContent(*model->rows[0], static_cast<int>(column), "en_GB"), text) << static_cast<int>(column);
}

TEST(PlayQueueListModel, ThePageListsThePlayOrderWithItsInfoLines)
{
    Page page(10);
    // Shuffling makes a track's position in the play order differ from its index in the queue, so
    // a page in queue order would fail.
    page.queue->setShuffleMode(true);
    page.queue->playingIndex = page.queue->trackIndexAtPosition(3);
    // Makes the track at position 3 the current one. The positions after it are 4 to 9, hence 6
    // remaining.
    page.queue->updateTrack(page.queue->trackAt(page.queue->playingIndex), false);
    page.settle();
    EXPECT_EQ(page.model->remainingTrackCount, 6u);
    std::string text;
    // The text is parsed without running the main queue, so the page must be written before this
    // call returns.
    page.model->writePageJson(0, 100, [&](const std::string& json) { text = json; }, false);
    rapidjson::Document document;
    document.Parse(text.c_str());
    ASSERT_TRUE(document.IsObject()) << text;
    EXPECT_EQ(document["totalItems"].GetUint64(), 10u);
    EXPECT_DOUBLE_EQ(document["totalDuration"].GetDouble(), 600.0);
    const auto& list = document["items"];
    ASSERT_EQ(list.Size(), 10u);
    // Each track's streaming id equals its index in the queue, so the id found at place p must be
    // the index the queue gives for position p.
    for (rapidjson::SizeType p = 0; p < 10; ++p)
        EXPECT_EQ(list[p]["streamingId"].GetString(), std::to_string(page.queue->trackIndexAtPosition(p)));
    ASSERT_FALSE(page.infoLines.empty());
    const auto& lines = page.infoLines.back();
    ASSERT_EQ(lines.size(), 2u);
    // rfind() with position 0 matches only at the start: the remaining time after the dash is left
    // unchecked.
    EXPECT_EQ(lines[1].rfind("6 tracks remaining - ", 0), 0u) << lines[1];

    // With no current track the one at position 3 counts as still to come, so 7 remain and not 6.
    page.queue->updateTrack(std::nullopt, false);
    page.settle();
    EXPECT_EQ(page.model->remainingTrackCount, 7u);
    // Only position 9 follows position 8, and a single remaining track has a text of its own.
    page.queue->playingIndex = page.queue->trackIndexAtPosition(8);
    page.queue->updateTrack(page.queue->trackAt(page.queue->playingIndex), false);
    page.settle();
    ASSERT_EQ(page.infoLines.back().size(), 2u);
    EXPECT_EQ(page.infoLines.back()[1].rfind(Util::localizedString("InfoLineOneRemainingTrack"), 0), 0u);
    // Nothing follows the last position, so the second line is left out altogether.
    page.queue->playingIndex = page.queue->trackIndexAtPosition(9);
    page.settle();
    EXPECT_EQ(page.infoLines.back().size(), 1u);
}

TEST(PlayQueueListModel, EachEditIsOneUndoEntry)
{
    // The edit, then the queue's list, the key of the undo name and the selected rows expected
    // after it.
    struct Case {
        const char* behaviour;
        std::function<void(Page&)> edit;
        std::string list;
        std::string undoKey;
        std::vector<std::size_t> selection;
    };
    // Row numbers given to an edit count in the list before it. Moving rows 1 and 2 onto row 5
    // puts them in front of the track that stood there: 0,3,4 come first, so the moved tracks end
    // at rows 3 and 4, which are then selected.
    const std::vector<Case> cases{
        {"delete rows 2, 3 and 7",
         [](Page& p) {
             p.model->setSelectedIndexes({2, 3, 7});
             p.model->deleteSelection(false);
         },
         "0,1,4,5,6,8,9", "PlayQueueDeleteTracks", {}},
        {"reorder rows 1 and 2 onto row 5", [](Page& p) { p.model->reorderTracks({1, 2}, 5); },
         "0,3,4,1,2,5,6,7,8,9", "PlayQueueReorder", {3, 4}},
        {"paste after the selection",
         [](Page& p) {
             // The paste goes in after the last selected row, so the two new tracks take rows 6
             // and 7.
             p.model->setSelectedIndexes({4, 5});
             auto one = item(70), two = item(71);
             p.model->paste(writeTracksDocument({&one, &two}));
         },
         "0,1,2,3,4,5,70,71,6,7,8,9", "PlayQueuePaste", {6, 7}},
        {"paste without a selection appends",
         [](Page& p) {
             // Row 10 is the first one past the ten tracks, and the pasted track is selected
             // there.
             auto one = item(70);
             p.model->paste(writeTracksDocument({&one}));
         },
         numbers(0, 10) + ",70", "PlayQueuePaste", {10}},
        {"drop files at a row",
         [](Page& p) {
             // The importer is replaced, so no file has to exist: it gives one track for each
             // path, numbered from 80, and the two paths become tracks 80 and 81.
             p.queue->fileImporter = [](const std::vector<std::string>& paths, bool) { return items(80, int(paths.size())); };
             p.model->dropFiles({"/a.flac", "/b.flac"}, 2, false);
         },
         "0,1,80,81,2,3,4,5,6,7,8,9", "PlayQueueDropFile", {2, 3}},
    };
    for (const auto& c : cases) {
        // Each case starts with a new page, so the one undo entry can only be its own.
        Page page(10);
        c.edit(page);
        // The selection is compared only after the posted work has run, unlike the list, which is
        // read from the queue.
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(page.list(), c.list) << c.behaviour;
        EXPECT_EQ(page.undo.undoCount(), 1u) << c.behaviour;
        EXPECT_EQ(page.undo.undoName(), Util::localizedString(c.undoKey)) << c.behaviour;
        EXPECT_EQ(page.model->selectedIndexes(), c.selection) << c.behaviour;
        // Undo and redo are checked on the queue alone, so no reload is needed between them.
        ASSERT_TRUE(page.undo.undo());
        EXPECT_EQ(page.list(), numbers(0, 10)) << c.behaviour;
        ASSERT_TRUE(page.undo.redo());
        EXPECT_EQ(page.list(), c.list) << c.behaviour;
        // Runs what undo and redo posted while the page those callbacks belong to still exists.
        Dispatch::MainQueue::instance().runPending();
    }
}

TEST(PlayQueueListModel, CutDeletesOnlyWhatReachedThePasteboard)
{
    Page page(10);
    MemoryPasteboard pasteboard;
    page.model->setSelectedIndexes({1, 2});
    cutToPasteboard(*page.model, pasteboard);
    // Kept until the end of the test, where the same document is pasted back.
    auto text = pasteboard.text(kTracksDocumentType);
    ASSERT_TRUE(text);
    EXPECT_EQ(tracksDocumentItemCount(*text), 2u);
    EXPECT_EQ(page.list(), "0,3,4,5,6,7,8,9");
    EXPECT_EQ(page.undo.undoName(), Util::localizedString("PlayQueueCutTracks"));
    // Brings the model down to the eight rows left, so the next step starts from a table that
    // matches the queue.
    page.settle();

    // Rows the list has not shown yet copy nothing, so nothing is cut either.
    page.queue->appendTracks(items(20, 2), std::nullopt, true);
    // The model still has rows 0 to 7; index 8 is the first appended track, known to the queue but
    // not yet to the table.
    page.model->setSelectedIndexes({8});
    // A marker text: if the cut wrote even an empty document, it would be lost.
    pasteboard.setText(kTracksDocumentType, "kept");
    cutToPasteboard(*page.model, pasteboard);
    EXPECT_EQ(page.list(), "0,3,4,5,6,7,8,9,20,21");
    EXPECT_EQ(pasteboard.text(kTracksDocumentType), "kept");
    // Called directly, cut() gives an empty text when it has nothing to copy and leaves the queue
    // alone.
    EXPECT_EQ(page.model->cut(), "");
    EXPECT_EQ(page.list(), "0,3,4,5,6,7,8,9,20,21");

    // And a paste of that document puts the tracks back.
    page.settle();
    pasteboard.setText(kTracksDocumentType, *text);
    // Pasting after row 0 puts tracks 1 and 2 back where they were cut from.
    page.model->setSelectedIndexes({0});
    pasteFromPasteboard(*page.model, pasteboard);
    EXPECT_EQ(page.list(), "0,1,2,3,4,5,6,7,8,9,20,21");
    Dispatch::MainQueue::instance().runPending();
}

TEST(PlayQueueListModel, TracksDocumentsAreCheckedBeforeAnythingIsPasted)
{
    Page page(2);
    auto good = item(5);
    const std::string goodText = writeTracksDocument({&good});
    // Fixes the head of the document, type first and then the items. The cases below rely on it
    // when they split the text at its first bracket.
    EXPECT_EQ(goodText.rfind("{\"CorvelaneDataType\":\"Tracks\",\"Items\":[{", 0), 0u);
    struct Case {
        const char* behaviour;
        std::string text;
        bool canPaste;
        std::string after;
    };
    // The altered documents keep the good text from its bracket on, closing brace included, and
    // replace only what stands before it. In the case with bad elements, a number and an object of
    // type x come before the real track, and only the track is pasted.
    const std::vector<Case> cases{
        {"a document", goodText, true, "0,1,5"},
        {"a longer type name that begins with Tracks",
         "{\"CorvelaneDataType\":\"TracksFromGrid\",\"Items\":" + goodText.substr(goodText.find('[')), true, "0,1,5"},
        {"bad elements are skipped",
         "{\"CorvelaneDataType\":\"Tracks\",\"Items\":[7,{\"type\":\"x\"}," + goodText.substr(goodText.find('[') + 1),
         true, "0,1,5"},
        {"empty items", "{\"CorvelaneDataType\":\"Tracks\",\"Items\":[]}", false, "0,1"},
        {"wrong type", "{\"CorvelaneDataType\":\"Track\",\"Items\":[{}]}", false, "0,1"},
        {"items not an array", "{\"CorvelaneDataType\":\"Tracks\",\"Items\":{}}", false, "0,1"},
        {"no JSON", "Tracks", false, "0,1"},
        {"an array", "[1]", false, "0,1"},
    };
    for (const auto& c : cases) {
        Page fresh(2);
        EXPECT_EQ(fresh.model->canPaste(c.text), c.canPaste) << c.behaviour;
        // Paste is called even when canPaste() said no, and must then leave the two tracks as they
        // are.
        fresh.model->paste(c.text);
        EXPECT_EQ(fresh.list(), c.after) << c.behaviour;
        Dispatch::MainQueue::instance().runPending();
    }
}

TEST(PlayQueueListModel, ALibraryChangeOfAQueuedTrackReloadsOnce)
{
    Page page(2);
    auto library = Data::Track::loadById(nullptr, 42, false);
    // There is no library to read the record from, so it is marked as a library track by hand.
    library.type = Data::TrackType::libraryTrack;
    page.queue->appendTracks({library}, std::nullopt, true);
    page.settle();
    // Each reload sends the info lines once, so their count serves as the number of reloads.
    const std::size_t before = page.infoLines.size();
    Data::DbChangeSet other;
    // Neither entry fits: the first has the queued id in another table, the second another id in
    // the right table.
    other.updated = {{"ALBUMS", 42}, {"TRACKS", 7}};
    page.model->libraryChanged(other);
    EXPECT_EQ(page.infoLines.size(), before);
    Data::DbChangeSet queued;
    // The queued track is named three times, in two lists and in both spellings of the table, yet
    // a single reload must follow.
    queued.updated = {{"TRACKS", 42}, {"TRACKS", 42}};
    queued.deleted = {{"tracks", 42}};
    page.model->libraryChanged(queued);
    EXPECT_EQ(page.infoLines.size(), before + 1);
}

TEST(PlayQueueListModel, PlayFromARowAsksTheControllerWithTheLoadingMessage)
{
    Page page(5);
    EXPECT_TRUE(page.model->playFrom(3, true));
    EXPECT_FALSE(page.model->playFrom(3, false));
    // The five rows are 0 to 4, so row 5 is past the end. Of the three calls only the first may
    // reach the callback.
    EXPECT_FALSE(page.model->playFrom(5, true));
    ASSERT_EQ(page.plays.size(), 1u);
    EXPECT_EQ(page.plays[0].first, 3u);
    EXPECT_EQ(page.plays[0].second, Util::fillPlaceholders(Util::localizedString("TransportMsgLoadingTrack"), {"T3"}));
    // Made by content kind alone, this model has been given no queue and no callback, so
    // playFrom() has to answer false.
    auto model = makeListModel(41);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->contentKind(), 41);
    EXPECT_FALSE(model->playFrom(0, true));
    auto* table = dynamic_cast<TracksPlayQueueListModel*>(model.get());
    ASSERT_TRUE(table);
    // The columns on offer and the default order are fixed here, so adding or moving a column
    // means changing these lines as well.
    EXPECT_EQ(table->availableColumns().size(), 37u);
    EXPECT_EQ(table->defaultColumns(), (std::vector<int>{15, 0, 2, 5, 3, 14, 26, 25, 39}));
    EXPECT_EQ(table->tableKind(), 1);
}

TEST(PlayQueueListModel, ADroppedPlaylistFolderBringsItsChildrensTracks)
{
    Testing::TempDir dir;
    Data::LibraryDatabase database((dir.path() / "library.db").string());
    database.createSchema();
    database.registerSqlFunctions();
    database.ensureSqlFunctions();
    std::vector<std::int64_t> ids;
    for (const char* title : {"One", "Two"}) {
        Data::Track track(&database);
        track.title = title;
        track.locationRelPath = std::string(title) + ".flac";
        // The id is read right after this, and only a saved track is sure to have one.
        ASSERT_TRUE(track.saveSync());
        ids.push_back(*track.track_id);
    }
    auto exec = [&](const std::string& sql) {
        // The statement and the row id are taken in the same run, so the id belongs to this
        // insert.
        return database.runSync([&] {
            database.connection().exec(sql);
            return database.connection().lastInsertRowid();
        });
    };
    std::int64_t folder = exec("INSERT INTO playlists (title, type) VALUES ('Folder', 2)");
    // The child is tied to the folder by parent_id; the folder itself is given no tracks.
    std::int64_t child = exec("INSERT INTO playlists (title, type, parent_id) VALUES ('Child', 0, " + std::to_string(folder) + ")");
    // Added in reverse, so that the playlist's own order can be told from the order of the ids.
    ASSERT_TRUE(Data::Playlist(&database, child).appendTracks({ids[1], ids[0]}));

    UndoStack undo;
    auto queue = LocalPlayQueue::create(&database, &undo, nullptr, ShuffleSource::seeded(3));
    queue->setTracks(items(0, 3), 0, false, std::nullopt);
    auto model = std::make_shared<TracksPlayQueueListModel>(nullptr, ListModelMode::RemoteRequest, &database, queue,
                                                            nullptr);
    model->reload(false);
    // Tried while the undo stack is still empty, so canUndo() shows whether a drop that brings
    // nothing left an entry.
    model->dropPlaylist(folder + 100, 1);  // no such playlist
    EXPECT_EQ(queue->count(), 3u);
    EXPECT_FALSE(undo.canUndo());
    // The two tracks go in at row 1: three tracks become five, with "Two" at row 1 and "One" at
    // row 2.
    model->dropPlaylist(folder, 1);
    ASSERT_EQ(queue->count(), 5u);
    EXPECT_EQ(queue->trackAt(1).title, "Two");
    EXPECT_EQ(queue->trackAt(2).title, "One");
    EXPECT_EQ(undo.undoName(), Util::localizedString("PlayQueueDropPlaylist"));
    Dispatch::MainQueue::instance().runPending();
    // As with the other inserting edits, the new rows are selected once the posted work has run.
    EXPECT_EQ(model->selectedIndexes(), (std::vector<std::size_t>{1, 2}));
}

}  // namespace TestFile_presenters_lists_PlayQueueListModelTest
