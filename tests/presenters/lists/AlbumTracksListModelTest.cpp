// SPDX-License-Identifier: GPL-3.0-or-later
// The tracks table of an album page: library, inside a playlist, podcast paging against a
// scripted directory, which library changes reload it, and its delete and undo.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/UndoStack.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/TrackCellContent.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TracksOfAlbumListModel.h"
#include "presenters/pages/StackSection.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace TestFile_presenters_lists_AlbumTracksListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Answers reach the main thread through a queue that runs only while somebody pumps it. The
// bounded wait turns an answer that never comes into a failed test instead of a hang.
void pumpUntil(const std::function<bool()>& done)
{
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(done, std::chrono::minutes(1)));
}

// Album 1 "Blue" holds tracks t1, t2 and a streaming track kept in the library; album 2 holds
// t4. Playlist "Mix" (plain) lists t2, t4, t1, t2; playlist "Smart" is a history list, of a
// kind whose entries are not the user's to edit.
struct AlbumLibrary {
    // The order of the members matters: path is built from dir, and app takes ownership of
    // display. dir is destroyed last, after the database file in it has been let go.
    TempDir dir;
    std::string path = dir.file("library.sqlite");
    RecordingPopupDisplay* display = new RecordingPopupDisplay;
    std::shared_ptr<AppController> app =
        AppController::create(std::unique_ptr<PopupDisplay>(display), std::make_shared<Remote::RecordingRemoteControl>());
    std::shared_ptr<Data::LibraryDatabase> db;
    std::int64_t blue = 0, other = 0, t1 = 0, t2 = 0, s3 = 0, t4 = 0, mix = 0, smart = 0;

    AlbumLibrary()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        db = std::shared_ptr<Data::LibraryDatabase>(makeNewLibrary(path).release());
        app->libraryDatabase = db;
        app->preferences = std::make_shared<Data::LibraryPreferences>(*db);
        blue = insertAlbum(*db, "Blue");
        other = insertAlbum(*db, "Other");
        t1 = insertTrack(*db, "t1", blue);
        t2 = insertTrack(*db, "t2", blue);
        s3 = insertTrack(*db, "s3", blue, 1, "strm-3");
        t4 = insertTrack(*db, "t4", other);
        // Reaches the library's own tracks and leaves out s3, which has another source. Every
        // listed track therefore lasts 60 seconds, and album 1 adds up to 120.
        execSql(*db, "UPDATE tracks SET location_type = 1, total_time_seconds = 60 WHERE source = 0");
        execSql(*db, "UPDATE tracks SET track_number = 2 WHERE title = 't2'; UPDATE tracks SET track_number = 1 "
                     "WHERE title = 't1'");
        execSql(*db, "INSERT INTO playlists (title, type) VALUES ('Mix', 0); INSERT INTO playlists (title, type) "
                     "VALUES ('Smart', 18)");
        mix = queryInt(*db, "SELECT playlist_id FROM playlists WHERE title = 'Mix'");
        smart = queryInt(*db, "SELECT playlist_id FROM playlists WHERE title = 'Smart'");
        int position = 0;
        // Positions 0 to 3 become t2, t4, t1, t2. With t2 in there twice, a deletion has to name
        // the entry, as the track id alone would hit both.
        for (std::int64_t id : {t2, t4, t1, t2})
            execSql(*db, "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (" +
                             std::to_string(mix) + ", " + std::to_string(position++) + ", " + std::to_string(id) + ")");
    }
    ~AlbumLibrary()
    {
        // The app goes first, so that anything its teardown still queues is thrown away too.
        app.reset();
        Dispatch::MainQueue::instance().clear();
    }
    // The meaning of the ids depends on the source: integerId is the library album, the podcast
    // feed or the radio. stringId is a playlist id in digits to show the album inside that
    // playlist, or the streaming id for a streaming album.
    Data::StackSection section(const std::string& source, std::int64_t id, const std::string& text = "") const
    {
        Data::StackSection s;
        s.kind = 35;
        s.integerId = id;
        s.stringId = text;
        s.otherStringId = source;
        return s;
    }
    std::shared_ptr<TracksOfAlbumListModel> model(const Data::StackSection& s, ListModelMode mode = ListModelMode::RemoteClient)
    {
        // Null if the factory makes no model for the section or one of another type. The tests use
        // that for an unknown album, so prepare() is called only on a model that exists.
        auto made = std::dynamic_pointer_cast<TracksOfAlbumListModel>(makeListModel(app.get(), mode, s));
        if (made) made->prepare();
        return made;
    }
    std::string page(ListModel& model, std::size_t offset, std::size_t limit)
    {
        std::optional<std::string> text;
        model.writePageJson(offset, limit, [&](const std::string& given) { text = given; }, false);
        pumpUntil([&] { return text.has_value(); });
        return *text;
    }
    std::string titles(const TracksOfAlbumListModel& model) const
    {
        std::string out;
        for (const auto& row : model.rows) out += (out.empty() ? "" : " ") + row->title;
        return out;
    }
    std::string entries() const
    {
        // The inner select puts the entries in order of position before the join, so the text
        // reads in playlist order and repeated tracks appear repeatedly.
        return queryText(*db, "SELECT group_concat(t.title, ' ') FROM (SELECT * FROM playlists_tracks WHERE playlist_id = " +
                                  std::to_string(mix) + " ORDER BY position) x JOIN tracks t USING (track_id)");
    }
};

}  // namespace

TEST(AlbumTracksListModel, ALibraryAlbumListsItsLibraryTracksAndCountsThem)
{
    AlbumLibrary library;
    auto model = library.model(library.section("library", library.blue));
    ASSERT_TRUE(model);
    std::vector<std::string> lines;
    // Set before the page is asked for, because the lines are handed over while it loads.
    model->onBreadcrumbChanged = [&](std::vector<std::string> given) { lines = std::move(given); };
    const std::string page = library.page(*model, 0, 50);
    EXPECT_EQ(library.titles(*model), "t1 t2");  // the streaming track is not listed
    EXPECT_NE(page.find("\"totalItems\":2"), std::string::npos) << page;
    // t1 and t2 at 60 seconds each; the streaming track s3 counts neither here nor in the total of
    // items.
    EXPECT_NE(page.find("\"totalDuration\":120"), std::string::npos) << page;
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_FALSE(model->canDelete());
    model->setSelectedIndexes({0});
    model->deleteSelection(false);  // no playlist: nothing happens
    // Still t1, t2, s3 and t4. An album shown outside a playlist offers no deletion, and calling
    // it anyway with a row selected must leave the library as it was.
    EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM tracks"), 4);
    EXPECT_EQ(model->tableKind(), 8);
}

// The album page's table draws the artist and composer cells from the rows' records, for the
// album alone and for its entries inside a playlist.
TEST(AlbumTracksListModel, TheRowsCarryTheArtistAndComposerTheirCellsShow)
{
    AlbumLibrary library;
    const auto singer = insertArtist(*library.db, "Singer");
    const auto writer = insertArtist(*library.db, "Writer");
    linkTrackArtist(*library.db, library.t1, singer);
    execSql(*library.db, "UPDATE tracks SET composer_id = " + std::to_string(writer) + " WHERE track_id = " +
                             std::to_string(library.t1));
    // An empty string shows the album alone, the playlist's id the album's entries in "Mix". The
    // two must fill the same cells.
    for (const std::string& within : {std::string(), std::to_string(library.mix)}) {
        SCOPED_TRACE(within.empty() ? "the album" : "inside the playlist");
        auto model = library.model(library.section("library", library.blue, within));
        ASSERT_TRUE(model);
        library.page(*model, 0, 50);
        ASSERT_FALSE(model->rows.empty());
        // t1 leads both lists: it has track number 1, and inside the playlist the rows follow the
        // album's order, not the positions, where t2 comes first.
        const Data::Track& first = *model->rows.front();
        ASSERT_EQ(first.title, "t1");
        EXPECT_EQ(trackCellContent(first, static_cast<int>(TrackListColumn::Artist), "en_GB"), "Singer");
        EXPECT_EQ(trackCellContent(first, static_cast<int>(TrackListColumn::Composer), "en_GB"), "Writer");
        EXPECT_EQ(trackCellContent(first, static_cast<int>(TrackListColumn::Album), "en_GB"), "Blue");
    }
}

TEST(AlbumTracksListModel, ColumnsAndLayoutNamesFollowTheObjectSource)
{
    AlbumLibrary library;
    auto local = library.model(library.section("library", library.blue));
    EXPECT_EQ(local->defaultColumns(), (std::vector<int>{15, 0, 5, 14, 26, 25}));
    EXPECT_EQ(local->availableColumns().size(), 32u);
    EXPECT_EQ(local->columnsPreferenceName(), "TrackListColumnsLocalAlbumsTracks");
    // Shown by its streaming id and service, so it needs no row in the library; the integer id
    // stays 0.
    Data::StackSection tidal = library.section("streamingTemp", 0, "t9");
    tidal.service = Streaming::Service::TIDAL;
    auto streaming = library.model(tidal);
    ASSERT_TRUE(streaming);
    EXPECT_EQ(streaming->availableColumns(), (std::vector<int>{15, 0, 5, 14, 28}));
    EXPECT_EQ(library.model(library.section("podcast", 7))->columnsPreferenceName(), "TrackListColumnsPodcastTracks");
    EXPECT_EQ(library.model(library.section("radio", 7))->defaultColumns(), (std::vector<int>{0, 25, 24}));
    // A source without an album tracks table gives no model at all, rather than an empty one.
    EXPECT_FALSE(library.model(library.section("fileTemp", 7)));
    EXPECT_FALSE(library.model(library.section("library", 999)));  // no such album
    // A streaming album with no client answers false at once, never hangs the page.
    std::optional<bool> loaded;
    streaming->fetchTracks([&](bool ok) { loaded = ok; });
    pumpUntil([&] { return loaded.has_value(); });
    EXPECT_FALSE(*loaded);
}

TEST(AlbumTracksListModel, APodcastOfThirtyFiveEpisodesPagesTwentyThenFifteen)
{
    AlbumLibrary library;
    auto model = library.model(library.section("podcast", 77));
    ASSERT_TRUE(model);
    std::vector<std::string> requests;
    // Stands in for the podcast directory and notes each request as "feed@offset". It serves 20
    // episodes at a time out of 35: offset 0 gives e0 to e19, offset 20 stops at min(35, 40) and
    // gives the 15 from e20 to e34.
    model->directory.getFeedEpisodes = [&](std::uint64_t feed, std::uint64_t offset, auto answer) {
        requests.push_back(std::to_string(feed) + "@" + std::to_string(offset));
        std::vector<Data::Track> episodes;
        for (std::uint64_t i = offset; i < std::min<std::uint64_t>(35, offset + 20); ++i) {
            Data::Track episode = Data::Track::makeRadioOrPodcastTrack(1, std::to_string(i));
            episode.title = "e" + std::to_string(i);
            episodes.push_back(episode);
        }
        // Answered from another thread, as the directory does.
        std::thread([answer, episodes] { answer(true, 35, episodes); }).join();
    };
    const std::string first = library.page(*model, 0, 20);
    EXPECT_EQ(model->rows.size(), 20u);
    EXPECT_NE(first.find("\"totalItems\":35"), std::string::npos) << first;
    const std::string second = library.page(*model, 20, 20);
    EXPECT_EQ(model->rows.size(), 35u);
    EXPECT_EQ(model->rows.back()->title, "e34");
    // All 35 episodes are held by now, so offset 35 must not lead to a third request.
    library.page(*model, 35, 20);
    EXPECT_EQ(requests, (std::vector<std::string>{"77@0", "77@20"}));
}

// Two models watch the same library, an album and a radio. A change should cost no more than it
// must: a reload for the album's own tracks, a new header for its own row, and nothing for changes
// elsewhere.
TEST(AlbumTracksListModel, LibraryChangesReloadOrRefreshTheHeader)
{
    AlbumLibrary library;
    auto model = library.model(library.section("library", library.blue));
    auto radio = library.model(library.section("radio", 5));
    int radioFetches = 0;
    radio->directory.getRadio = [&](std::uint64_t, auto answer) {
        ++radioFetches;
        answer(true, std::vector<Data::Track>{});
    };
    library.page(*model, 0, 50);
    library.page(*radio, 0, 50);
    // The one fetch of the first page. The count must still be 1 after all the changes, or the
    // radio has gone back to the directory for a library change.
    ASSERT_EQ(radioFetches, 1);
    int headers = 0;
    model->refreshPageHeader = [&] { ++headers; };
    struct Case {
        const char* behaviour;
        std::string sql;
        bool reloads;
        int headers;
    };
    // The cases run in this order on one library, and each builds on what the earlier ones left:
    // t5 stays listed after the second.
    const std::vector<Case> cases = {
        {"a track of another album goes: nothing", "DELETE FROM tracks WHERE title = 't4'", false, 0},
        {"a track of this album arrives: reload",
         "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, album_id, last_frame, "
         "length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, "
         "location_rel_path, parent_folder, source, file_type) VALUES ('t5', 't5', 't5', X'00', " +
             std::to_string(library.blue) + ", 1, 1, 60, 0, 1, 44100, 16, 'dev', 't5.flac', '', 0, 'flac')",
         true, 0},
        {"a track without album arrives: nothing here, nothing for the radio",
         "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, length_frames, "
         "total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, "
         "location_rel_path, parent_folder, source, file_type) VALUES ('t6', 't6', 't6', X'00', 1, 1, 60, 0, 1, "
         "44100, 16, 'dev', 't6.flac', '', 0, 'flac')",
         false, 0},
        {"this album's row alone: the header", "UPDATE albums SET label = 'x' WHERE title = 'Blue'", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const std::string before = library.titles(*model);
        headers = 0;
        bool changed = false;
        // The test's own listener tells when the change has been delivered. It refers to a local
        // of the loop body and is therefore removed before the next round.
        const auto handle = library.db->addChangeListener([&](const Data::DbChangeSet&) { changed = true; });
        execSql(*library.db, c.sql);
        pumpUntil([&] { return changed; });
        library.db->removeChangeListener(handle);
        // A reload finishes some time after the change is announced, so an expected one is waited
        // for. Where none is expected there is nothing to wait for, and the pending work run next
        // would bring an unwanted one to light.
        if (c.reloads) pumpUntil([&] { return library.titles(*model) != before; });
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(library.titles(*model) != before, c.reloads);
        EXPECT_EQ(headers, c.headers);
    }
    // None of these concerned the radio: it never went back to the directory.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(radioFetches, 1);
}

TEST(AlbumTracksListModel, DeleteInsideAPlainPlaylistRemovesEntriesUnderOneUndo)
{
    AlbumLibrary library;
    // The playlist id in the section's text turns the album page into the album's entries of that
    // playlist, and that makes deletion possible.
    auto model = library.model(library.section("library", library.blue, std::to_string(library.mix)));
    ASSERT_TRUE(model);
    library.page(*model, 0, 50);
    // The album's entries of the playlist in disc and track order: t1, then t2 twice.
    EXPECT_EQ(library.titles(*model), "t1 t2 t2");
    ASSERT_TRUE(model->canDelete());
    // Row 0 is t1 at position 2 and row 2 the second t2 at position 3. "t2 t4" must remain;
    // removing the other t2 would leave "t4 t2".
    model->setSelectedIndexes({0, 2});
    model->deleteSelection(false);
    EXPECT_EQ(library.entries(), "t2 t4");
    // The remaining entries are numbered without gaps from 0.
    EXPECT_EQ(queryText(*library.db, "SELECT group_concat(position) FROM playlists_tracks WHERE playlist_id = " +
                                         std::to_string(library.mix)),
              "0,1");
    UndoStack& undo = *library.app->undoStack;
    EXPECT_EQ(undo.undoName(), "Delete Tracks");
    // A single undo brings both entries back to their old places, so the two removals count as one
    // step. Redo must take out the same two again.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(library.entries(), "t2 t4 t1 t2");
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(library.entries(), "t2 t4");
    EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM tracks"), 4);  // the tracks themselves stay
}

TEST(AlbumTracksListModel, DeleteInsideAHistoryPlaylistAsksToRemoveFromTheLibrary)
{
    AlbumLibrary library;
    // The history list starts empty and gets t1 as its only entry, so the album shows one row
    // inside it.
    execSql(*library.db, "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (" +
                             std::to_string(library.smart) + ", 0, " + std::to_string(library.t1) + ")");
    auto model = library.model(library.section("library", library.blue, std::to_string(library.smart)));
    ASSERT_TRUE(model);
    library.page(*model, 0, 50);
    ASSERT_EQ(library.titles(*model), "t1");
    model->setSelectedIndexes({0, 7});  // a row a remote client made up is ignored
    // The entries of this kind of playlist cannot be taken out, so the deletion is aimed at the
    // track itself. That reaches beyond the playlist, and a popup asks first.
    model->deleteSelection(false);
    ASSERT_NE(library.app->currentPopup, nullptr);
    library.app->answerPopupFromRemote(1, false);
    // After the answer t1 is gone from the library and lies in the trash. Exactly one trashed
    // track also shows that the made-up row 7 added nothing.
    EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM tracks WHERE title = 't1'"), 0);
    EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM trashed_tracks"), 1);
}

}  // namespace TestFile_presenters_lists_AlbumTracksListModelTest
