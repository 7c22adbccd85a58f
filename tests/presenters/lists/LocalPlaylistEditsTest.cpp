// SPDX-License-Identifier: GPL-3.0-or-later
// Editing a plain playlist through its track table on a small library file: reordering by
// drag (rows out of order or given twice), pasting after the selection, deleting and cutting
// (with and without the warning), baking the shown sort and dropping another playlist, each
// undone and redone and read back from the playlists_tracks rows.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/UndoStack.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/TrackSourceInfo.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/LocalGenreAlbumsListModel.h"
#include "presenters/lists/StreamingPlaylistClient.h"
#include "presenters/lists/TracksDocument.h"
#include "presenters/lists/TracksLocalListModel.h"
#include "remote/routes/LocalPlaylistEdits.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/pages/AnswerThreads.h"
#include "tests/presenters/lists/LocalPlaylistRows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace TestFile_presenters_lists_LocalPlaylistEditsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// The tests write a playlist as a text with one letter per track title, so "abcd" is four entries
// in position order. The base class holds db, which therefore exists before the members built from
// it. The tests read the undo stack, the popup and the info line from app.
struct EditLibrary : LibraryFile {
    // Borrowed from the base class, hence the deleter that does nothing.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::shared_ptr<AppController> app = AppController::create(nullptr, nullptr);

    EditLibrary()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        app->libraryDatabase = shared;
        app->preferences = preferences;
        // a, b, c, d by title; e and f for pasting and dropping.
        for (const char* title : {"d", "c", "b", "a", "e", "f"}) letters[title] = insertTrack(*db, title);
        preferences->setLibraryTrackListSortDescriptors({{0, true}});
        // The title sort set above stays without effect on plain playlists while this is "0";
        // tests that need one shown sorted set it to "1" before they load the list.
        preferences->setValue("LibraryTrackListSortManualPlaylists", "0");
        plain = save("Mine", Data::PlaylistType::normal);
        other = save("Other", Data::PlaylistType::normal);
        // f before e, so that a drop which went by title instead of position would show.
        Data::Playlist(db.get(), other).appendTracks({letters["f"], letters["e"]});
        // Loaded by the tests to see edits refused; which tracks its rule matches is not checked.
        smart = save("Rule", Data::PlaylistType::smart,
                     Data::Predicate::toJsonText(LocalGenreAlbumsListModel::genrePredicate("")));
        fill("abcd");
    }
    ~EditLibrary()
    {
        // The controller would otherwise close the borrowed library on release.
        app->libraryDatabase.reset();
    }
    std::int64_t save(const std::string& title, Data::PlaylistType type, std::optional<std::string> rule = {})
    {
        return saveLocalPlaylist(*db, title, type, std::nullopt, std::move(rule));
    }
    // Writes the entries past the undo stack, so a test can set its start without adding an undo.
    // Only the letters a to f may be given: looking up another would add it to the map with track
    // id 0.
    void fill(const std::string& order)
    {
        std::vector<std::int64_t> ids;
        for (const char letter : order) ids.push_back(letters[std::string(1, letter)]);
        ASSERT_TRUE(Data::Playlist(db.get(), plain).replaceTracks(ids));
    }
    // The playlist's tracks in position order, as letters.
    std::string content(std::int64_t playlist = 0)
    {
        // The inner query puts the entries in position order before they are joined. It reads the
        // rows and not a list model, so it shows what was really written. Playlist 0 stands for
        // plain, since a member cannot be a default argument.
        return queryText(*db, "SELECT group_concat(title, '') FROM (SELECT t.title FROM playlists_tracks p JOIN tracks t "
                              "ON t.track_id = p.track_id WHERE p.playlist_id = " +
                                  std::to_string(playlist ? playlist : plain) + " ORDER BY p.position)");
    }
    std::shared_ptr<TracksLocalListModel> loaded(std::int64_t playlist = 0)
    {
        // A new list on each call, read to its end before it is returned. Entries and preferences
        // a test wants the list to show have to be set before the call.
        auto list = std::make_shared<TracksLocalListModel>(app.get(), ListModelMode::RemoteClient,
                                                           playlist ? playlist : plain, shared, preferences);
        reload(*list);
        return list;
    }
    static void reload(TracksLocalListModel& list)
    {
        list.reload(false);
        // Loading ends through work on the main queue, so the test thread has to drain it here; a
        // load that never ends fails after a minute.
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !list.loading; }, std::chrono::minutes(1)));
    }
    std::string documentOf(const std::vector<std::string>& titles)
    {
        std::vector<Data::Track> tracks;
        for (const auto& title : titles) tracks.push_back(Data::Track::loadById(db.get(), letters[title], true));
        // The pointers are taken in a second pass, once tracks is complete: a push_back may move
        // the elements and leave earlier pointers dangling.
        std::vector<const Data::Track*> pointers;
        for (const auto& track : tracks) pointers.push_back(&track);
        return writeTracksDocument(pointers);
    }
    // Undo gives `before`, redo `after`, with the undo entry named `name`.
    void expectUndoRedo(const std::string& name, const std::string& before, const std::string& after)
    {
        // The edit under test has to be the newest undo entry when this is called, and it concerns
        // plain only.
        EXPECT_EQ(app->undoStack->undoName(), Util::localizedString(name.c_str()));
        EXPECT_TRUE(app->undoStack->undo());
        EXPECT_EQ(content(), before);
        EXPECT_TRUE(app->undoStack->redo());
        EXPECT_EQ(content(), after);
        // Emptied so that the next case of a loop, or a later check for zero undos, does not count
        // this edit. The playlist itself stays in the redone state.
        app->undoStack->clear();
    }

    // Track ids by title. The tracks go in as d, c, b, a, so the order of insertion cannot pass
    // for the order by title.
    std::map<std::string, std::int64_t> letters;
    std::int64_t plain = 0, other = 0, smart = 0;
};

}  // namespace

TEST(LocalPlaylistEdits, DraggedRowsMoveBeforeTheDestinationInTheirOldOrder)
{
    EditLibrary library;
    struct Case {
        std::vector<std::size_t> rows;
        std::size_t destination;
        const char* after;
        std::vector<std::size_t> selected;
    };
    // The destination counts rows before the move. With {1, 2} onto 4, b and c leave "ad" and go
    // in at the old end: "adbc", now rows 2 and 3. With {0} onto 2, a goes in before c: "bacd",
    // row 1. {2, 1} equals {1, 2}, and {1, 1} moves b once. Destination 9 is taken as the end, and
    // row 7, which does not exist, is skipped while c still moves.
    const std::vector<Case> cases = {
        {{1, 2}, 4, "adbc", {2, 3}},   {{1, 2}, 0, "bcad", {0, 1}}, {{2, 1}, 4, "adbc", {2, 3}},
        {{1, 1}, 4, "acdb", {3}},      {{0}, 2, "bacd", {1}},       {{3}, 9, "abcd", {3}},
        {{7, 2}, 0, "cabd", {0}},
    };
    for (const auto& c : cases) {
        std::string rows;
        for (auto r : c.rows) rows += std::to_string(r) + " ";
        SCOPED_TRACE("rows " + rows + "onto " + std::to_string(c.destination));
        // The case before ended on its redone order, so the start is written anew.
        library.fill("abcd");
        auto list = library.loaded();
        ASSERT_TRUE(list->canReorderTracks());
        list->reorderTracks(c.rows, c.destination);
        EXPECT_EQ(library.content(), c.after);
        // After reading the list again, the selection has to name the rows where the moved tracks
        // now stand.
        EditLibrary::reload(*list);
        EXPECT_EQ(list->selectedIndexes(), c.selected);
        library.expectUndoRedo("PlaylistReorderTracks", "abcd", c.after);
    }
    // No reorder while manual playlists show sorted.
    library.fill("abcd");
    library.preferences->setValue("LibraryTrackListSortManualPlaylists", "1");
    auto sorted = library.loaded();
    EXPECT_FALSE(sorted->canReorderTracks());
    // Called although canReorderTracks() said no: the method has to refuse by itself, leaving
    // neither a changed entry nor an undo.
    sorted->reorderTracks({0}, 3);
    EXPECT_EQ(library.content(), "abcd");
    EXPECT_EQ(library.app->undoStack->undoCount(), 0u);
}

TEST(LocalPlaylistEdits, PastedTracksGoInAfterTheLastSelectedRow)
{
    EditLibrary library;
    struct Case {
        const char* what;
        std::vector<std::size_t> selection;
        const char* after;
    };
    // The place is behind the last selected row: with rows 0 and 1 selected, e and f go in between
    // b and c. An empty selection means the end. The pasted tracks keep the order of the document.
    const std::vector<Case> cases = {
        {"nothing selected: the end", {}, "abcdef"},
        {"the last row selected: the end", {3}, "abcdef"},
        {"rows 0 and 1 selected: after row 1", {0, 1}, "abefcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        library.fill("abcd");
        auto list = library.loaded();
        list->setSelectedIndexes(c.selection);
        const std::string document = library.documentOf({"e", "f"});
        ASSERT_TRUE(list->canPaste(document));
        list->paste(document);
        EXPECT_EQ(library.content(), c.after);
        library.expectUndoRedo("PlaylistPasteTracks", "abcd", c.after);
    }
    // A document naming tracks this library does not hold adds nothing, and creates no row.
    library.fill("abcd");
    auto list = library.loaded();
    Data::Track foreign = Data::Track::loadById(library.db.get(), library.letters["e"], true);
    // A copy of e in all but its id, which no row of this library has, so a match by title or
    // other data would wrongly accept it.
    foreign.track_id = 987654;
    const std::string strange = writeTracksDocument({&foreign});
    EXPECT_FALSE(list->canPaste(strange));
    const auto tracksBefore = queryInt(*library.db, "SELECT COUNT(*) FROM tracks");
    // Pasted in spite of the refusal, to show that neither an entry nor a track row comes of it.
    list->paste(strange);
    EXPECT_EQ(library.content(), "abcd");
    EXPECT_EQ(queryInt(*library.db, "SELECT COUNT(*) FROM tracks"), tracksBefore);
    // Well formed, but a document of another data type.
    EXPECT_FALSE(list->canPaste("{\"CorvelaneDataType\":\"Albums\",\"Items\":[]}"));
    // A smart playlist takes no paste.
    auto rule = library.loaded(library.smart);
    EXPECT_FALSE(rule->canPaste(library.documentOf({"e"})));
    // A plain playlist shown sorted takes pasted tracks at its end, whatever row is selected.
    library.preferences->setValue("LibraryTrackListSortManualPlaylists", "1");
    library.fill("dcba");
    // The playlist is stored as "dcba" and shown as "abcd". Row 0 on the screen is therefore not
    // position 0, and the paste goes to the end and leaves the stored order as it was: "dcbae".
    auto sorted = library.loaded();
    sorted->setSelectedIndexes({0});
    sorted->paste(library.documentOf({"e"}));
    EXPECT_EQ(library.content(), "dcbae");
}

TEST(LocalPlaylistEdits, DeletingAndCuttingRemoveTheSelectedEntriesWithUndo)
{
    EditLibrary library;
    // With "1" no question comes first, so the deletion is done when the call returns.
    library.preferences->setValue("WarningIgnoreDeletePlaylistTrack", "1");
    library.fill("abca");
    auto list = library.loaded();
    // Rows 0 and 2 are the first a and c. The second a has to stay, giving "ba": entries are
    // removed by their place, not by their track.
    list->setSelectedIndexes({0, 2});
    ASSERT_TRUE(list->canDelete());
    list->deleteSelection(false);
    EXPECT_EQ(library.content(), "ba");
    EXPECT_TRUE(list->selectedIndexes().empty());
    library.expectUndoRedo("DeleteTracks", "abca", "ba");

    library.fill("abcd");
    // The list still shows the entries from before the refill, so it is read again before a row is
    // selected by number.
    EditLibrary::reload(*list);
    list->setSelectedIndexes({3});
    // Returns the copied text and removes the row in one step, with an undo name of its own.
    const std::string copied = list->cut();
    EXPECT_FALSE(copied.empty());
    EXPECT_EQ(library.content(), "abc");
    library.expectUndoRedo("CutTracks", "abcd", "abc");
}

TEST(LocalPlaylistEdits, TheWarningAsksFirstAndItsOptionIsStoredOnlyOnConfirm)
{
    EditLibrary library;
    struct Case {
        int button;
        bool ticked;
        const char* after;
        const char* stored;
    };
    // Button 0 cancels and button 1 confirms. A ticked option with button 0 must stay unstored, or
    // the next deletion would go ahead unasked after a cancel.
    for (const Case& c : {Case{0, true, "abcd", "0"}, Case{1, false, "bcd", "0"}, Case{1, true, "bcd", "1"}}) {
        SCOPED_TRACE(std::to_string(c.button) + (c.ticked ? " ticked" : ""));
        library.preferences->setValue("WarningIgnoreDeletePlaylistTrack", "0");
        library.fill("abcd");
        auto list = library.loaded();
        list->setSelectedIndexes({0});
        list->deleteSelection(false);
        // An assertion, because the popup is read through this pointer on the next line. Up to the
        // answer the entries are untouched.
        ASSERT_NE(library.app->currentPopup, nullptr);
        EXPECT_EQ(library.app->currentPopup->message, Util::localizedString("DeletePlaylistOneTrackWarnText"));
        EXPECT_EQ(library.content(), "abcd");
        // The answer carries out the deletion within the call, so the rows are read at once
        // without running the queue.
        library.app->answerPopupFromRemote(c.button, c.ticked);
        EXPECT_EQ(library.content(), c.after);
        EXPECT_EQ(library.preferences->getValue("WarningIgnoreDeletePlaylistTrack"), c.stored);
        library.app->undoStack->clear();
    }
}

TEST(LocalPlaylistEdits, BakingWritesTheShownSortOnlyIntoAPlainPlaylistShownSorted)
{
    EditLibrary library;
    library.fill("dbca");
    auto manual = library.loaded();
    // The list shows the playlist's own order, so there is no sort to write: no change and no
    // undo.
    manual->bakeSortOrder();
    EXPECT_EQ(library.content(), "dbca");
    EXPECT_EQ(library.app->undoStack->undoCount(), 0u);

    library.preferences->setValue("LibraryTrackListSortManualPlaylists", "1");
    auto sorted = library.loaded();
    ASSERT_TRUE(sorted->shownSorted);
    // Stored "dbca", shown "abcd": the shown order becomes the stored one, and undo has to bring
    // "dbca" back.
    sorted->bakeSortOrder();
    EXPECT_EQ(library.content(), "abcd");
    library.expectUndoRedo("PlaylistBakeTracksSort", "dbca", "abcd");
    bool shown = false;
    // Waiting for this marker lets the main queue run before the info line is read.
    Dispatch::runOnMain([&] { shown = true; });
    Dispatch::MainQueue::instance().runUntil([&] { return shown; }, std::chrono::minutes(1));
    EXPECT_EQ(library.app->infoLine(), Util::localizedString("PlaylistTracksSortBaked"));

    // A smart playlist has no own order to write.
    auto rule = library.loaded(library.smart);
    rule->bakeSortOrder();
    EXPECT_EQ(library.app->undoStack->undoCount(), 0u);
}

TEST(LocalPlaylistEdits, ADroppedPlaylistGoesInAtTheDropRow)
{
    EditLibrary library;
    struct Case {
        std::size_t row;
        const char* after;
    };
    // The other playlist holds f, then e, and keeps that order. Dropped at row 1 it goes in before
    // b; row 4 is the end of four entries, and row 40, beyond it, is treated as the end too.
    for (const Case& c : {Case{1, "afebcd"}, Case{4, "abcdfe"}, Case{40, "abcdfe"}}) {
        SCOPED_TRACE(c.row);
        library.fill("abcd");
        auto list = library.loaded();
        ASSERT_TRUE(list->canDropPlaylist(library.other));
        list->dropPlaylist(library.other, c.row);
        EXPECT_EQ(library.content(), c.after);
        library.expectUndoRedo("PlaylistDropPlaylist", "abcd", c.after);
    }
    library.fill("abcd");
    auto list = library.loaded();
    EXPECT_FALSE(list->canDropPlaylist(library.plain));
    // A playlist dropped on itself is refused by the call as well as by the question before it, so
    // its entries are not doubled.
    list->dropPlaylist(library.plain, 0);
    EXPECT_EQ(library.content(), "abcd");
    EXPECT_EQ(library.app->undoStack->undoCount(), 0u);
    EXPECT_FALSE(library.loaded(library.smart)->canDropPlaylist(library.other));
}

TEST(LocalPlaylistEdits, DroppedFilesJoinTheLibraryAndGoInAtTheDropRow)
{
    EditLibrary library;
    library.fill("abcd");
    auto list = library.loaded();
    ASSERT_TRUE(list->canDropFiles());
    std::vector<std::string> asked;
    // Starts as true, so the false checked below shows that the hook ran and was given the flag
    // passed to dropFiles().
    bool sawOrder = true;
    // Takes the place of the real import: it notes what was asked and makes one track per path,
    // titled by the text after the last slash, so "/music/x" reads as x in content().
    list->importFiles = [&](std::vector<std::string> paths, bool keepOrder) {
        asked = paths;
        sawOrder = keepOrder;
        std::vector<Data::Track> found;
        for (const auto& path : paths) {
            Data::TrackSourceInfo info;
            info.location = "file://" + path;
            info.title = path.substr(path.rfind('/') + 1);
            found.push_back(Data::Track::createFileTrack(info));
        }
        return found;
    };
    const auto before = queryInt(*library.db, "SELECT COUNT(*) FROM tracks");
    list->dropFiles({"/music/x", "/music/y"}, 2, false);
    // The tracks arrive after dropFiles() has returned, so the test drains the main queue until
    // the entries change.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return library.content() != "abcd"; },
                                                         std::chrono::minutes(1)));
    EXPECT_EQ(asked, (std::vector<std::string>{"/music/x", "/music/y"}));
    EXPECT_FALSE(sawOrder);
    // The two files become track rows of the library as well as entries of the playlist.
    EXPECT_EQ(queryInt(*library.db, "SELECT COUNT(*) FROM tracks"), before + 2);
    EXPECT_EQ(library.content(), "abxycd");
    library.expectUndoRedo("PlaylistDropPlaylist", "abcd", "abxycd");
    // Nothing dropped, or a list that is no plain playlist: nothing asked.
    asked.clear();
    list->dropFiles({}, 0, true);
    EXPECT_FALSE(library.loaded(library.smart)->canDropFiles());
    EXPECT_TRUE(asked.empty());
}

namespace {

// A service holding one playlist of `count` tracks, answering each page on a thread of its own.
class PagedPlaylistClient : public StreamingPlaylistClient {
public:
    // Makes the tracks up front; getPlaylist() then serves slices of them. The count must not pass
    // 26, after which the titles would run out of letters.
    PagedPlaylistClient(std::size_t count, std::size_t pageSize, const std::string& idPrefix) : m_pageSize(pageSize)
    {
        for (std::size_t i = 0; i < count; ++i) {
            Data::Track track;
            track.type = Data::TrackType::streamingTrack;
            track.service = Streaming::Service::Qobuz;
            // The prefix differs between clients, so the second case does not meet the streaming
            // tracks which the first one already brought into the library.
            track.locationDevOrStreamingId = idPrefix + std::to_string(i);
            // Titles against the service's order, so a sort shows.
            track.title = std::string(1, static_cast<char>('z' - i));
            // Five tracks are titled z, y, x, w, v.
            track.sortTitle = track.title;
            track.totalTime = 60;
            m_tracks.push_back(std::move(track));
        }
    }
    // Joins the answering threads first, so that no answer is still running when the client is
    // gone.
    ~PagedPlaylistClient() override { settle(); }
    void getPlaylist(const std::string& id, std::size_t offset, std::size_t limit, PlaylistAnswer answer) override
    {
        auto content = std::make_shared<StreamingPlaylistContent>();
        content->playlist = Data::Playlist(Streaming::Service::Qobuz, id);
        // The size of the whole playlist, not of this page, which tells the caller whether more
        // pages follow.
        content->playlist.trackCount = static_cast<int>(m_tracks.size());
        // The last page may be short: offset 4 with limit 2 gives the fifth track alone. An offset
        // past the end gives an empty page.
        for (std::size_t i = offset; i < m_tracks.size() && i < offset + limit; ++i) content->tracks.push_back(m_tracks[i]);
        // "known" is the one id that exists; another id is answered with failure and no content.
        const bool ok = id == "known";
        {
            // A request may come from another thread than the one before it. The tests read pages
            // without this lock, which is why they call settle() first.
            std::lock_guard lock(m_mutex);
            pages.push_back(offset);
        }
        m_answers.run([answer, content, ok] { answer(ok, ok ? content : nullptr); });
    }
    // This edit and the next exist because the interface asks for them; they never call their
    // answer, so no test may wait for one.
    void addTracksToPlaylist(const std::string&, const std::vector<std::string>&, std::int64_t, bool,
                             EditAnswer) override
    {
    }
    void removeTracksFromPlaylist(const std::string&, const std::vector<std::string>&, std::int64_t,
                                  EditAnswer) override
    {
    }
    std::set<std::string> favoriteAlbumIds() const override { return {}; }
    // The limit for one request; with 2, five tracks take three requests.
    std::size_t maxItemCount() const override { return m_pageSize; }
    void settle() { m_answers.joinAll(); }
    std::vector<std::size_t> pages;

private:
    std::size_t m_pageSize;
    std::vector<Data::Track> m_tracks;
    std::mutex m_mutex;
    // Declared last and so destroyed first, before the mutex and the tracks.
    Testing::AnswerThreads m_answers;
};

}  // namespace

TEST(LocalPlaylistEdits, ADroppedStreamingPlaylistComesWholePageByPageInTheStreamingSort)
{
    EditLibrary library;
    struct Case {
        const char* what;
        bool sorted;
        const char* after;
    };
    // The service's order z to v goes in behind a as it comes. With the streaming sort on, the
    // sort spans the whole playlist: sorting page by page would give "yzwxv" instead of "vwxyz".
    for (const Case& c : {Case{"in the service's order", false, "azyxwvbcd"}, Case{"in the streaming sort", true, "avwxyzbcd"}}) {
        SCOPED_TRACE(c.what);
        auto client = std::make_shared<PagedPlaylistClient>(5, 2, c.sorted ? "sorted-" : "plain-");
        library.preferences->setValue("StreamingTrackListSort", c.sorted ? "1" : "0");
        library.preferences->setStreamingTrackListSortDescriptors({{0, true}});
        library.fill("abcd");
        auto list = library.loaded();
        // Only Qobuz has a client here. The cast gives both branches of the conditional a common
        // type, the pointer the hook returns.
        list->streamingClients = [client](Streaming::Service service) {
            return service == Streaming::Service::Qobuz ? std::static_pointer_cast<StreamingPlaylistClient>(client)
                                                        : nullptr;
        };
        ASSERT_TRUE(list->canDropStreamingPlaylist());
        list->dropStreamingPlaylist(Streaming::Service::Qobuz, "known", 1);
        // Stops at the first change of the entries, and the checks below expect the complete
        // playlist there, so an insertion of single pages would fail.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return library.content() != "abcd"; },
                                                             std::chrono::minutes(1)));
        client->settle();
        // Five tracks in pages of two: every page asked for, none twice.
        EXPECT_EQ(client->pages, (std::vector<std::size_t>{0, 2, 4}));
        EXPECT_EQ(library.content(), c.after);
        library.expectUndoRedo("PlaylistDropPlaylist", "abcd", c.after);
    }
    // A playlist the service cannot give: nothing added, the info line says so.
    auto client = std::make_shared<PagedPlaylistClient>(5, 2, "gone-");
    library.fill("abcd");
    auto list = library.loaded();
    // Has a client for whatever service is asked, so the failure comes from the unknown id alone.
    list->streamingClients = [client](Streaming::Service) { return client; };
    list->dropStreamingPlaylist(Streaming::Service::Qobuz, "gone", 0);
    // The entries are not going to change here, so the wait is for the message.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return library.app->infoLine() == Util::localizedString("PlaylistErrorAddingTr"); }, std::chrono::minutes(1)));
    client->settle();
    EXPECT_EQ(library.content(), "abcd");
    EXPECT_EQ(library.app->undoStack->undoCount(), 0u);
    // A service without a client is not asked at all.
    list->streamingClients = [](Streaming::Service) { return std::shared_ptr<StreamingPlaylistClient>(); };
    // The failed request above left its offset here; without clearing, the check below could not
    // tell it from a new one.
    client->pages.clear();
    list->dropStreamingPlaylist(Streaming::Service::TIDAL, "known", 0);
    EXPECT_TRUE(client->pages.empty());
}

// Every edit that writes a playlist's list anew (a drag, baking the shown sort, the undo of a
// reorder or of a removal, the companion app's reorder) meets an entry the file refuses (a
// trigger stands for the refused write): the playlist keeps the entries it had, as its rows
// read, and no undo is recorded for what did not happen.
TEST(LocalPlaylistEdits, EveryRewriteOfTheListThatMeetsARefusedEntryLeavesTheEntriesAsTheyWere)
{
    EditLibrary library;
    struct Case {
        const char* behaviour;
        const char* start;
        // Done before the refusal begins: what sets the case up.
        std::function<void(EditLibrary&)> before;
        // The edit that meets the refusal.
        std::function<void(EditLibrary&)> edit;
        // The entries before the edit, which it must leave.
        const char* kept;
    };
    // kept is what stands when the refusal begins, which for the two undo cases is the result of
    // their setup: a moved before row 3 of "abcd" gives "bcad", and a removed gives "bcd". Each
    // edit has to write an entry for a, since only that one is refused.
    const std::vector<Case> cases = {
        {"a drag of rows", "abcd", {}, [](EditLibrary& l) { l.loaded()->reorderTracks({1, 2}, 4); }, "abcd"},
        {"baking the shown sort", "dbca",
         [](EditLibrary& l) { l.preferences->setValue("LibraryTrackListSortManualPlaylists", "1"); },
         [](EditLibrary& l) {
             auto sorted = l.loaded();
             ASSERT_TRUE(sorted->shownSorted);
             sorted->bakeSortOrder();
         },
         "dbca"},
        {"the undo of a reorder", "abcd", [](EditLibrary& l) { l.loaded()->reorderTracks({0}, 3); },
         [](EditLibrary& l) { l.app->undoStack->undo(); }, "bcad"},
        {"the undo of a removal", "abcd",
         [](EditLibrary& l) {
             l.preferences->setValue("WarningIgnoreDeletePlaylistTrack", "1");
             auto list = l.loaded();
             list->setSelectedIndexes({0});
             list->deleteSelection(false);
         },
         [](EditLibrary& l) { l.app->undoStack->undo(); }, "bcd"},
        {"the companion app's reorder", "abcd", {},
         [](EditLibrary& l) {
             // This path reports its result instead of recording an undo, so the outcome is
             // checked here: it must not claim that the edit was made.
             EXPECT_NE(Remote::reorderLocalPlaylistTracks(*l.db, l.plain, {1, 2}, 4).outcome,
                       Remote::PlaylistEdit::Outcome::made);
         },
         "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        library.app->undoStack->clear();
        // The baking case turns this on, and the cases after it need the playlist's own order
        // again.
        library.preferences->setValue("LibraryTrackListSortManualPlaylists", "0");
        library.fill(c.start);
        // An empty function is left out, as calling it would throw.
        if (c.before) c.before(library);
        // Counted after the setup, which may have recorded an undo of its own.
        const std::size_t undos = library.app->undoStack->undoCount();
        // The write of the entry for "a" is refused wherever it falls in the list.
        execSql(*library.db, "CREATE TRIGGER refuse_entry BEFORE INSERT ON playlists_tracks WHEN NEW.track_id = "
                                 + std::to_string(library.letters["a"]) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        // The raised ABORT takes back only the statement that failed. Entries removed or written
        // by earlier statements would stay that way unless the whole rewrite is one transaction,
        // and the check of the entries below would show it.
        c.edit(library);
        // Has to go before the next case, whose fill() writes an a as well.
        execSql(*library.db, "DROP TRIGGER refuse_entry");
        EXPECT_EQ(library.content(), c.kept);
        // Not an equality: an undo may take its entry off the stack even when it fails, but none
        // may be added.
        EXPECT_LE(library.app->undoStack->undoCount(), undos) << "an undo for an edit not made";
    }
}

}  // namespace TestFile_presenters_lists_LocalPlaylistEditsTest
