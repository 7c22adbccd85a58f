// SPDX-License-Identifier: GPL-3.0-or-later
// What every track list shares: header rows and the row mapping, the selection kept across
// reloads, reloads and pages that never run beside each other, the remote page of rows, the
// queue actions and their refusals.

#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/ShuffleSource.h"
#include "foundation/dispatch/Semaphore.h"
#include "foundation/strings/LocalizedString.h"
#include "library/artists/Artist.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "remote/core/RecordingRemoteControl.h"
#include "streaming/client/UnavailableServiceClient.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <climits>
#include <future>
#include <thread>
#include <set>

namespace TestFile_presenters_lists_TrackListFamilyTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// The id doubles as the title, so texts built from titles, such as those of rowsText() and the
// index letters, read as track ids. An empty grouping and an absent one are different inputs here,
// and buildGroupRows() treats them differently. The composer goes straight into the cached artist,
// so no database is needed to name it.
Data::Track familyTrack(const std::string& id, std::optional<int> disc = std::nullopt,
                        std::optional<std::string> grouping = std::nullopt,
                        std::optional<std::string> composer = std::nullopt)
{
    Data::Track track;
    track.type = Data::TrackType::streamingTrack;
    track.service = Streaming::Service::Qobuz;
    track.locationDevOrStreamingId = id;
    track.title = id;
    track.discNumber = disc;
    track.grouping = std::move(grouping);
    if (composer) {
        Data::Artist artist;
        artist.name = *composer;
        track.composerCache = artist;
    }
    track.totalTime = 10.0;
    return track;
}

// The ids run from first to first + count - 1: numbered(0, 100) ends at t99 and numbered(100, 100)
// goes on with t100, so a next page repeats no identity of the page before it.
std::vector<Data::Track> numbered(int first, int count)
{
    std::vector<Data::Track> tracks;
    for (int i = first; i < first + count; ++i) tracks.push_back(familyTrack("t" + std::to_string(i)));
    return tracks;
}

// A list whose fetches wait until the test answers them.
class ScriptedTracks final : public TracksListModel {
public:
    // Both constructors build the same kind of list and differ only in argument order. The
    // database handed to the base is null either way, so the rows are those the test puts in.
    explicit ScriptedTracks(ListModelMode mode, AppController* app = nullptr) : TracksListModel(app, mode, nullptr) {}
    ScriptedTracks(AppController* app, ListModelMode mode) : TracksListModel(app, mode, nullptr) {}
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return false; }
    // Only keeps the callback: the reload stays unfinished until answerFetch() runs it. There is
    // room for one callback, so a second fetch started before the first was answered would replace
    // it; the tests watch the counter for that.
    void fetchTracks(std::function<void(bool)> done) override
    {
        ++fetches;
        waitingFetch = std::move(done);
    }
    // Works as fetchTracks() does but has its own slot and counter, so a test can tell a next page
    // from a reload and answer the two in the order it wants.
    void fetchMoreTracks(std::function<void(bool)> done) override
    {
        ++moreFetches;
        waitingMore = std::move(done);
    }
    // Counts each notice and passes it on to the base only when tellsThePanel is set. The metadata
    // panel test sets it; the other tests need just the count.
    void selectionDidChange() override
    {
        ++selectionChanges;
        if (tellsThePanel) TracksListModel::selectionDidChange();
    }
    bool tellsThePanel = false;
    bool showsIndexLetters() const override { return true; }
    std::size_t savedFirstVisibleTrack() const override { return saved; }
    std::size_t saved = 0;
    std::string indexTextOfTrack(const Data::Track& track) const override { return track.title; }

    // The fetch publishes `tracks` of a source of `total`, grouped when asked.
    void answerFetch(std::vector<Data::Track> tracks, std::size_t total, bool grouped = false)
    {
        // The rows are in place before the callback runs, because the model works on them while
        // the callback finishes the reload: it restores the selection, builds the index letters
        // and answers waiting pages.
        rows.clear();
        for (auto& track : tracks) rows.push_back(std::make_shared<const Data::Track>(std::move(track)));
        // Header rows are derived from the rows just filled in, so this must follow the loop.
        // Without grouping the old table rows have to go, or headers of an earlier answer would
        // still shift the mapping; with none, a row number is a track index.
        if (grouped) buildGroupRows();
        else tableRows.clear();
        totalCount = total;
        // Equal to the row count, this says that everything asked for has arrived. The paging test
        // raises it to 200 over 100 rows to show that no next page is fetched in that state.
        requestedCount = rows.size();
        // The callback is moved out and its slot emptied before the call, because finishing one
        // reload can start the next one at once, inside done(). That fetch stores a new callback
        // in the slot, and emptying it afterwards would lose that callback.
        auto done = std::move(waitingFetch);
        waitingFetch = nullptr;
        // A failed ASSERT leaves only this helper, not the test that called it; it keeps an empty
        // callback from being called.
        ASSERT_TRUE(done);
        done(true);
    }
    // Appends to the rows and leaves totalCount and tableRows as they are, so it suits lists
    // without header rows. Answered with numbered(100, 100), a list of 100 rows holds 200
    // afterwards.
    void answerMore(std::vector<Data::Track> tracks)
    {
        for (auto& track : tracks) rows.push_back(std::make_shared<const Data::Track>(std::move(track)));
        requestedCount = rows.size();
        // Emptied before the call for the same reason as in answerFetch(): done() can start the
        // reload that waited for this page.
        auto done = std::move(waitingMore);
        waitingMore = nullptr;
        ASSERT_TRUE(done);
        done(true);
    }

    int fetches = 0;
    int moreFetches = 0;
    int selectionChanges = 0;
    std::function<void(bool)> waitingFetch;
    std::function<void(bool)> waitingMore;
};

// A table that draws nothing and records what the model tells it. The one thing it feeds back is
// its visible range: the first row is fixed at 0, and the test sets the last one to say how far
// the list is scrolled.
struct ScrolledTable final : TableViewPort {
    void detach() override {}
    void reloadAll() override { ++reloads; }
    void reloadRow(std::size_t row) override { refreshed.push_back(row); }
    std::vector<std::size_t> refreshed;
    std::optional<std::size_t> firstVisibleRow() const override { return 0; }
    std::optional<std::size_t> lastVisibleRow() const override { return last; }
    void scrollTo(std::size_t row, bool) override { scrolled.push_back(row); }
    double backingScaleFactor() const override { return 1.0; }
    // Records the selection the model shows and sends nothing back, so a reload that restores a
    // selection causes no second change through the table.
    void selectRows(const std::vector<std::size_t>& rows) override { shown = rows; }
    void refreshRowStates(std::optional<std::size_t> row) override { rowStates.push_back(row); }
    // An entry without a value is a refresh that was told of no playing row, which differs from no
    // refresh at all; hence the optional inside the vector.
    std::vector<std::optional<std::size_t>> rowStates;
    std::vector<std::size_t> scrolled;
    std::optional<std::size_t> last;
    std::vector<std::size_t> shown;
    int reloads = 0;
};

// Hands the same table to every model it is asked for. Recordings of one model therefore stay for
// the next, and tests clear the vector they are about to check.
struct ScrolledTableFactory final : ListViewFactory {
    std::shared_ptr<GridViewPort> makeGridView(ListModel&) override { return nullptr; }
    std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return table; }
    std::shared_ptr<ScrolledTable> table = std::make_shared<ScrolledTable>();
};

// "kind:title" per table row: "D:Disc 1", "G:A", "t0" for a track.
std::string rowsText(const TracksListModel& model)
{
    std::string text;
    // Walks the table rows, not the tracks, so a list without header rows gives an empty text. A
    // track row is looked up through its trackIndex, which must still lie within rows. A header
    // with an empty title leaves just its mark, "D:" or "G:".
    for (const auto& row : model.tableRows) {
        if (!text.empty()) text += ",";
        if (row.kind == TracksListModel::kTrackRow) text += model.rows[row.trackIndex]->title;
        else text += (row.kind == TracksListModel::kDiscRow ? "D:" : "G:") + row.title;
    }
    return text;
}

// The main queue is bound to the thread of the test, so work posted to it waits until the test
// calls runPending(). Clearing it at the end keeps work left by one test from running in the next,
// after its models are gone.
struct TrackListFamily : ::testing::Test {
    TrackListFamily() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    ~TrackListFamily() override { Dispatch::MainQueue::instance().clear(); }

    // A list with a table on it. The factory is set before open(), which needs it to make the
    // table. Opening fetches nothing by itself; a test starts the first fetch with reload().
    std::shared_ptr<ScriptedTracks> shown()
    {
        auto model = std::make_shared<ScriptedTracks>(ListModelMode::App);
        model->viewFactory = factory;
        model->open(190.0);
        return model;
    }
    // A list without a table, as a remote request uses it. It is not opened: the first
    // writePageJson() starts the fetch.
    std::shared_ptr<ScriptedTracks> headless()
    {
        return std::make_shared<ScriptedTracks>(ListModelMode::RemoteRequest);
    }
    std::shared_ptr<ScrolledTableFactory> factory = std::make_shared<ScrolledTableFactory>();
};

// A queue that only says what plays and whose it is.
class PlayingQueue final : public PlayQueue {
public:
    // Only the playing track and the integrated flag carry meaning. The queue is otherwise empty,
    // refuses mode changes and leaves source callbacks unanswered, so a test must not wait for a
    // source from it.
    PlayingQueue(std::optional<Data::Track> playing, bool integrated)
        : PlayQueue(nullptr), m_playing(std::move(playing)), m_integrated(integrated)
    {
    }
    bool isITunesQueue() const override { return m_integrated; }
    std::optional<Data::Track> playingTrack() const override { return m_playing; }
    bool setShuffleMode(bool) override { return false; }
    bool setRepeatMode(int) override { return false; }
    std::size_t count() const override { return 0; }
    Data::Track trackAt(std::size_t) override { return Data::Track(); }
    void fetchNextTrackSource(TrackSourceCallback) override {}
    void fetchCurrentTrackSource(TrackSourceCallback) override {}
    void fetchTrackSource(std::size_t, TrackSourceCallback) override {}

private:
    std::optional<Data::Track> m_playing;
    bool m_integrated;
};

std::string disc(int number)
{
    // The expected text is built from the same localized format the headers use, so the tests do
    // not depend on the wording. The format must contain "%d": without it find() returns npos and
    // replace() throws.
    std::string format = Util::localizedString("TracksCtrlDiscNum");
    return "D:" + format.replace(format.find("%d"), 2, std::to_string(number));
}

}  // namespace

// Fills the rows by hand and calls buildGroupRows() directly, so the header rules are checked
// apart from fetching and reloading.
TEST_F(TrackListFamily, HeaderRowsOfAnAlbum)
{
    using T = std::vector<Data::Track>;
    struct Case {
        const char* why;
        T tracks;
        std::string rows;
    };
    // Disc headers appear when the first and last track differ in disc: 1, 2, 1 gives none, while
    // an absent disc followed by 1 does, the first header then being empty. A grouping header
    // comes where the grouping changes, not where the composer does: two empty groupings by A and
    // B share the one header "A". The composer is added in brackets only when the tracks have more
    // than one, so "G" by X alone stays "G" but G by A beside H by B reads "G (A)".
    const Case cases[] = {
        {"discs 1 1 2 2", {familyTrack("a", 1), familyTrack("b", 1), familyTrack("c", 2), familyTrack("d", 2)},
         disc(1) + ",a,b," + disc(2) + ",c,d"},
        {"only the first and the last disc decide", {familyTrack("a", 1), familyTrack("b", 2), familyTrack("c", 1)},
         "a,b,c"},
        {"no disc first", {familyTrack("a"), familyTrack("b", 1), familyTrack("c", 1)}, "D:,a," + disc(1) + ",b,c"},
        {"leaving a work gives an empty header",
         {familyTrack("a", {}, "G", "X"), familyTrack("b", {}, "G", "X"), familyTrack("c", {}, {}, "X")},
         "G:G,a,b,G:,c"},
        {"several composers name theirs", {familyTrack("a", {}, "G", "A"), familyTrack("b", {}, "H", "B")},
         "G:G (A),a,G:H (B),b"},
        {"an empty grouping first shows the composer", {familyTrack("a", {}, "", "A"), familyTrack("b", {}, "", "B")},
         "G:A,a,b"},
        {"no grouping first, a later absent one after a present one",
         {familyTrack("a", {}, {}, "A"), familyTrack("b", {}, "W", "B"), familyTrack("c", {}, {}, "C")},
         "a,G:W (B),b,G:C,c"},
        {"no tracks", {}, ""},
    };
    for (const auto& c : cases) {
        ScriptedTracks model(ListModelMode::RemoteRequest);
        for (const auto& track : c.tracks) model.rows.push_back(std::make_shared<const Data::Track>(track));
        model.buildGroupRows();
        EXPECT_EQ(rowsText(model), c.rows) << c.why;
        // Every track row maps both ways.
        for (std::size_t row = 0; row < model.tableRows.size(); ++row)
            if (const auto track = model.trackForRow(row)) { EXPECT_EQ(model.rowForTrack(*track), row) << c.why; }
    }
}

TEST_F(TrackListFamily, RowsStandForTheirTracks)
{
    ScriptedTracks model(ListModelMode::RemoteRequest);
    for (auto& track : numbered(0, 3)) model.rows.push_back(std::make_shared<const Data::Track>(track));
    // Without header rows a row number is the track index itself, and row 3 of three tracks stands
    // for nothing.
    EXPECT_EQ(model.trackForRow(2), 2u);
    EXPECT_FALSE(model.trackForRow(3));
    EXPECT_EQ(model.rowForTrack(1), 1u);

    // Disc 1, grouping A, t0, t1, disc 2, t2.
    model.rows.clear();
    for (auto& track : {familyTrack("t0", 1, "A"), familyTrack("t1", 1, "A"), familyTrack("t2", 2, "A")})
        model.rows.push_back(std::make_shared<const Data::Track>(track));
    model.buildGroupRows();
    ASSERT_EQ(rowsText(model), disc(1) + ",G:A,t0,t1," + disc(2) + ",t2");
    using V = std::vector<std::size_t>;
    // A grouping header stands for the tracks below it up to the next header. Row 1 gives tracks 0
    // and 1; t2 has grouping A too but comes after the header of disc 2, so it is not included.
    EXPECT_EQ(model.itemIndexesForRows({1}), (V{0, 1}));
    EXPECT_EQ(model.itemIndexesForRows({0}), V{});
    EXPECT_EQ(model.itemIndexesForRows({4}), V{});
    // Rows are turned into distinct tracks: row 2 is track 0 and counts once though given twice,
    // row 5 is track 2, and row 99, beyond the end, is dropped.
    EXPECT_EQ(model.itemIndexesForRows({2, 2, 5, 99}), (V{0, 2}));
    EXPECT_FALSE(model.trackForRow(4));
    // Track 2 is at row 5 because three headers come before it: disc 1, grouping A and disc 2.
    EXPECT_EQ(model.rowForTrack(2), 5u);
}

namespace {

// What the metadata panel was given to show: the titles of the tracks of its track editor, or
// "placeholder".
class ShownInPanel final : public MetadataPanelHost {
public:
    // Holds the last content the panel asked for, as each make method overwrites it. A test reads
    // it after running the main queue, when the selection has reached the panel.
    std::string shown;
    std::shared_ptr<MetadataPanelContent> makePlaceholder() override { return made("placeholder"); }
    std::shared_ptr<MetadataPanelContent> makeAlbumEditor(const Data::Album&) override { return made("album"); }
    std::shared_ptr<MetadataPanelContent> makeArtistEditor(const Data::Artist&) override { return made("artist"); }
    std::shared_ptr<MetadataPanelContent> makeTrackEditor(const std::vector<Data::Track>& tracks) override
    {
        std::string titles;
        for (const auto& track : tracks) titles += (titles.empty() ? "" : ",") + track.title;
        return made(titles, MetadataPanelContent::tracks);
    }
    // With nothing playing, a title in the panel can come only from the selection.
    std::optional<Data::Track> playingTrack() override { return std::nullopt; }
    void setEditedSection(std::optional<std::int64_t>) override {}
    void setPanelOpen(bool) override {}
    void showMetadataPanel() override {}

private:
    struct Shown final : MetadataPanelContent {
        explicit Shown(int kind) : kind(kind) {}
        int editorKind() const override { return kind; }
        void save() override {}
        void reloadView(bool) override {}
        int kind;
    };
    std::shared_ptr<MetadataPanelContent> made(std::string what, int kind = MetadataPanelContent::placeholder)
    {
        shown = std::move(what);
        return std::make_shared<Shown>(kind);
    }
};

}  // namespace

// A heading selected shows in the metadata panel what it heads: a grouping heading its tracks,
// alone, with some of them or with another group; a disc heading selects nothing.
TEST_F(TrackListFamily, TheMetadataPanelShowsTheTracksASelectedHeadingStandsFor)
{
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    auto controller = AppController::create(nullptr, remote);
    ScriptedTracks model(controller.get(), ListModelMode::App);
    // Without this the override stops the notice at its counter and the panel would not hear of
    // the selection.
    model.tellsThePanel = true;
    for (auto& track : {familyTrack("t0", 1, "A"), familyTrack("t1", 1, "A"), familyTrack("t2", 2, "B"),
                        familyTrack("t3", 2, "B")})
        model.rows.push_back(std::make_shared<const Data::Track>(track));
    model.buildGroupRows();
    ASSERT_EQ(rowsText(model), disc(1) + ",G:A,t0,t1," + disc(2) + ",G:B,t2,t3");
    struct Case {
        const char* selected;
        std::vector<std::size_t> rows;
        std::string shown;
    };
    // The rows are 0 disc 1, 1 A, 2 t0, 3 t1, 4 disc 2, 5 B, 6 t2, 7 t3. Rows 1 and 3 give "t0,t1"
    // because t1 is already among the tracks of its heading and is not shown twice. Rows 4 and 7
    // give t3 alone, as the disc heading adds nothing.
    const std::vector<Case> cases = {
        {"a grouping heading alone", {1}, "t0,t1"},
        {"a grouping heading with one of its tracks", {1, 3}, "t0,t1"},
        {"a grouping heading with a track of another group", {1, 6}, "t0,t1,t2"},
        {"the headings of two groups", {1, 5}, "t0,t1,t2,t3"},
        {"a disc heading alone", {0}, "placeholder"},
        {"both disc headings", {0, 4}, "placeholder"},
        {"a disc heading with a track", {4, 7}, "t3"},
        {"a track alone", {2}, "t0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        auto host = std::make_shared<ShownInPanel>();
        // Each case gets a new host and panel, so a title left from the case before cannot pass
        // for the answer of this one.
        controller->metadataPanel = MetadataPanel::create(*controller, host);
        model.setSelectedIndexes(c.rows);
        // The panel takes up the new selection through the main queue, so the result is there only
        // after the pending work has run.
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(host->shown, c.shown);
    }
    // The panel was created on the controller, so it is let go while the controller still exists.
    controller->metadataPanel.reset();
}

TEST_F(TrackListFamily, SelectionMovesStepOverHeaderRows)
{
    auto model = shown();
    model->reload(false);
    model->answerFetch({familyTrack("a", 1), familyTrack("b", 2), familyTrack("c", 2)}, 3, true);
    ASSERT_EQ(rowsText(*model), disc(1) + ",a," + disc(2) + ",b,c");
    model->setSelectedIndexes({1});
    // The only row above row 1 is the header of disc 1, which cannot be the previous track.
    EXPECT_FALSE(model->canSelectPrevious());
    ASSERT_TRUE(model->canSelectNext());
    // From a at row 1 the next row is the header of disc 2; the move goes past it to b at row 3
    // and scrolls the table there. The way back skips the same header.
    model->selectNext();
    EXPECT_EQ(model->selectedIndexes(), std::vector<std::size_t>{3});
    EXPECT_EQ(factory->table->scrolled.back(), 3u);
    model->selectPrevious();
    EXPECT_EQ(model->selectedIndexes(), std::vector<std::size_t>{1});
    // Two rows selected: nothing moves; the last track row has no next one.
    model->setSelectedIndexes({1, 3});
    model->selectNext();
    EXPECT_EQ(model->selectedIndexes(), (std::vector<std::size_t>{1, 3}));
    model->setSelectedIndexes({4});
    EXPECT_FALSE(model->canSelectNext());
    model->selectNext();
    EXPECT_EQ(model->selectedIndexes(), std::vector<std::size_t>{4});

    // The row the list was left at, only while it is there.
    factory->table->scrolled.clear();
    model->saved = 3;
    model->restoreScrollPosition();
    EXPECT_TRUE(factory->table->scrolled.empty());
    model->saved = 2;
    model->restoreScrollPosition();
    EXPECT_EQ(factory->table->scrolled, std::vector<std::size_t>{2});
    Dispatch::MainQueue::instance().runPending();
}

TEST_F(TrackListFamily, AGroupedAlbumKeepsItsSelectedTracksAcrossAReload)
{
    auto model = shown();
    ASSERT_EQ(model->fetches, 0);
    model->reload(false);
    model->answerFetch({familyTrack("a", 1), familyTrack("b", 1), familyTrack("c", 2), familyTrack("d", 2)}, 4, true);
    ASSERT_EQ(rowsText(*model), disc(1) + ",a,b," + disc(2) + ",c,d");
    // Rows 2 (b) and 4 (c).
    model->setSelectedIndexes({2, 4});
    // Selecting rows counts as a change too, so the counter starts again to measure the reload
    // alone.
    model->selectionChanges = 0;

    // A track comes before b, and d goes: b and c move down a row, each found by identity.
    model->reload(false);
    model->answerFetch({familyTrack("a", 1), familyTrack("new", 1), familyTrack("b", 1), familyTrack("c", 2)}, 4, true);
    ASSERT_EQ(rowsText(*model), disc(1) + ",a,new,b," + disc(2) + ",c");
    // The new order is disc 1, a, new, b, disc 2, c: b has gone from row 2 to 3 and c from 4 to 5.
    // Keeping the row numbers would have selected "new" and the header of disc 2.
    EXPECT_EQ(model->selectedIndexes(), (std::vector<std::size_t>{3, 5}));
    EXPECT_EQ(factory->table->shown, model->selectedIndexes());
    // Two selected rows moved, yet the change is told once for the whole reload.
    EXPECT_EQ(model->selectionChanges, 1);

    // Unchanged rows keep the selection without telling anyone; a track that is gone loses it.
    model->setSelectedIndexes({1, 5});
    model->selectionChanges = 0;
    model->reload(false);
    model->answerFetch({familyTrack("a", 1), familyTrack("new", 1), familyTrack("b", 1), familyTrack("x", 2)}, 4, true);
    // The track x now stands at row 5, where c was selected. The selection follows the track and
    // not the position, so row 5 is dropped and a at row 1 stays.
    EXPECT_EQ(model->selectedIndexes(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(model->selectionChanges, 1);
    model->reload(false);
    // Set back between the request and its answer, so the count covers just the step that restores
    // the selection.
    model->selectionChanges = 0;
    model->answerFetch({familyTrack("a", 1), familyTrack("new", 1), familyTrack("b", 1), familyTrack("x", 2)}, 4, true);
    EXPECT_EQ(model->selectedIndexes(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(model->selectionChanges, 0);
    Dispatch::MainQueue::instance().runPending();
}

TEST_F(TrackListFamily, ReloadsAndPagesNeverRunBesideEachOther)
{
    auto model = shown();
    model->reload(false);
    // Two reloads in a row start one fetch; a scroll meanwhile fetches nothing.
    model->reload(false);
    // Row 0 is reported as the last visible one while the rows are still on their way; the scroll
    // must not start a page beside the running reload.
    factory->table->last = 0;
    model->loadMoreIfNeeded(true);
    EXPECT_EQ(model->fetches, 1);
    EXPECT_EQ(model->moreFetches, 0);
    // A total of 500 against 100 rows leaves more to fetch. The waiting reload starts inside this
    // call, which is why the next check needs no run of the main queue.
    model->answerFetch(numbered(0, 100), 500);
    // The reload asked meanwhile runs now.
    EXPECT_EQ(model->fetches, 2);
    model->answerFetch(numbered(0, 100), 500);
    Dispatch::MainQueue::instance().runPending();
    // The end is not in view: no page.
    EXPECT_EQ(model->moreFetches, 0);

    // The last track shows: one page, however often the table scrolls.
    factory->table->last = 99;
    model->loadMoreIfNeeded(true);
    model->loadMoreIfNeeded(true);
    EXPECT_EQ(model->moreFetches, 1);
    // Every track asked for has not arrived: no page either.
    {
        // This second list shares the table with the first, so the visible range has to be set for
        // it as well. Having 100 rows of 200 asked for is what holds its page back, though its
        // last row is in view.
        auto other = shown();
        other->reload(false);
        other->answerFetch(numbered(0, 100), 500);
        other->requestedCount = 200;
        factory->table->last = 99;
        other->loadMoreIfNeeded(true);
        EXPECT_EQ(other->moreFetches, 0);
    }

    // A reload during the page waits for it; the page lands before the reload's fetch, never
    // after it on the fresh list.
    model->reload(false);
    // Still 2: the reload is remembered but not started while the page is out.
    EXPECT_EQ(model->fetches, 2);
    // A remote page asked meanwhile waits too, and is answered once.
    std::vector<std::string> replies;
    model->writePageJson(0, 10, [&](const std::string& page) { replies.push_back(page); }, false);
    EXPECT_TRUE(replies.empty());
    // Landing the page starts the waiting reload. The remote request stays unanswered, since the
    // rows it would read now are about to be replaced.
    model->answerMore(numbered(100, 100));
    EXPECT_EQ(model->fetches, 3);
    EXPECT_TRUE(replies.empty());
    model->answerFetch(numbered(0, 100), 500);
    ASSERT_EQ(replies.size(), 1u);
    // The reload replaced the 200 rows by 100. A page landing after it would have made this 200
    // again.
    EXPECT_EQ(model->rows.size(), 100u);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(replies.size(), 1u);

    // A page asked during a next page alone is answered when that page has arrived, with it.
    replies.clear();
    factory->table->last = 99;
    model->loadMoreIfNeeded(true);
    ASSERT_EQ(model->moreFetches, 2);
    // Offset 150 lies beyond the 100 rows loaded so far. Ten items in the reply, rows 150 to 159,
    // show that it was written after the page had arrived; an early reply would have been empty.
    model->writePageJson(150, 10, [&](const std::string& page) { replies.push_back(page); }, false);
    EXPECT_TRUE(replies.empty());
    model->answerMore(numbered(100, 100));
    ASSERT_EQ(replies.size(), 1u);
    rapidjson::Document page;
    page.Parse(replies[0].c_str());
    ASSERT_TRUE(page.IsObject());
    EXPECT_EQ(page["items"].Size(), 10u);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(replies.size(), 1u);
}

// Each request keeps its own callback. The first one starts the fetch, later ones join it, and one
// answer to that fetch serves them all.
TEST_F(TrackListFamily, PageRequestsDuringAReloadAreEachAnsweredOnce)
{
    auto model = headless();
    std::vector<std::string> replies;
    auto ask = [&](std::size_t offset, std::size_t limit) {
        model->writePageJson(offset, limit, [&](const std::string& page) { replies.push_back(page); }, false);
    };
    ask(0, 2);
    ask(1, 2);
    EXPECT_EQ(model->fetches, 1);
    EXPECT_TRUE(replies.empty());
    model->answerFetch(numbered(0, 3), 3);
    ASSERT_EQ(replies.size(), 2u);
    // A page during a reload that a library change started waits for it.
    model->reload(false);
    ask(2, 5);
    EXPECT_EQ(replies.size(), 2u);
    // The reload brings t10, t11 and t12. Offset 2 with limit 5 is cut at the end of the list and
    // gives the one item t12, so the reply comes from the new rows and not the old.
    model->answerFetch(numbered(10, 3), 3);
    ASSERT_EQ(replies.size(), 3u);
    rapidjson::Document page;
    page.Parse(replies[2].c_str());
    ASSERT_TRUE(page.IsObject()) << replies[2];
    ASSERT_EQ(page["items"].Size(), 1u);
    EXPECT_STREQ(page["items"][0]["title"].GetString(), "t12");

    // A client's offset and limit cannot overflow, and one page carries at most 1,000 rows.
    replies.clear();
    // Added plainly, this offset and limit would wrap around to SIZE_MAX - 2. The reply is an
    // ordinary empty page that still gives the true total of 3.
    ask(SIZE_MAX - 1, SIZE_MAX);
    ask(0, SIZE_MAX);
    ASSERT_EQ(replies.size(), 2u);
    page.Parse(replies[0].c_str());
    EXPECT_EQ(page["items"].Size(), 0u);
    EXPECT_EQ(page["totalItems"].GetUint64(), 3u);
    page.Parse(replies[1].c_str());
    // The reply names the limit that was applied, not the one asked for, so a client can work out
    // where the next page starts.
    EXPECT_EQ(page["limit"].GetUint64(), TracksListModel::kPageLimitCap);
    EXPECT_EQ(page["items"].Size(), 3u);
}

TEST_F(TrackListFamily, AGroupedPageShowsItsHeaderRows)
{
    auto model = headless();
    std::string text;
    // Offset and limit count table rows, headers included. Of the five rows, offset 1 and limit 3
    // give a, the header of disc 2 and the header of W.
    model->writePageJson(1, 3, [&](const std::string& page) { text = page; }, false);
    model->answerFetch({familyTrack("a", 1), familyTrack("b", 2, "W")}, 2, true);
    rapidjson::Document page;
    page.Parse(text.c_str());
    ASSERT_TRUE(page.IsObject()) << text;
    EXPECT_EQ(page["offset"].GetUint64(), 1u);
    EXPECT_EQ(page["limit"].GetUint64(), 3u);
    // Disc 1, a, disc 2, grouping W, b: five rows.
    EXPECT_EQ(page["totalItems"].GetUint64(), 5u);
    ASSERT_EQ(page["items"].Size(), 3u);
    EXPECT_STREQ(page["items"][0]["title"].GetString(), "a");
    EXPECT_STREQ(page["items"][1]["type"].GetString(), "disc");
    EXPECT_EQ(std::string("D:") + page["items"][1]["name"].GetString(), disc(2));
    EXPECT_STREQ(page["items"][2]["type"].GetString(), "grouping");
    EXPECT_STREQ(page["items"][2]["name"].GetString(), "W");
    EXPECT_FALSE(page.HasMember("indexLetters"));
    EXPECT_FALSE(page.HasMember("viewId"));

    // A track row whose track has gone keeps its place as an empty object.
    model->rows.pop_back();
    model->writePageJson(3, 5, [&](const std::string& reply) { text = reply; }, false);
    page.Parse(text.c_str());
    ASSERT_EQ(page["items"].Size(), 2u);
    EXPECT_TRUE(page["items"][1].IsObject());
    EXPECT_EQ(page["items"][1].MemberCount(), 0u);
}

TEST_F(TrackListFamily, IndexLettersFileEachTitleUnderItsFirstCharacter)
{
    auto model = headless();
    std::string text;
    // A limit of 0 asks for no rows, yet the reply still carries the index letters.
    model->writePageJson(0, 0, [&](const std::string& page) { text = page; }, false);
    std::vector<Data::Track> tracks;
    // The literal is split after \x89 because a hex escape takes every hex digit that follows, and
    // the "a" would become part of it. The "x" after \x9e is not a hex digit and needs no split.
    for (const char* title : {"", "10", "ab", "\xc3\x89" "a", "\xf0\x9d\x84\x9ex", "eau"}) tracks.push_back(familyTrack(title));
    // These bring the list to 60 tracks, above the fifty up to which no letters are given.
    for (int i = 0; i < 54; ++i) tracks.push_back(familyTrack("zz" + std::to_string(i)));
    model->answerFetch(tracks, tracks.size());
    std::string letters;
    // Each letter carries the index of its first track only. "eau" at index 5 falls under the E
    // that began at 3, so the next entry is Z at 6.
    for (const auto& letter : model->indexLetters) letters += "[" + letter.letter + "]" + std::to_string(letter.index);
    // The empty text comes before any letter; "10" does not order before it; É and e are one
    // letter; the clef is a whole code point.
    EXPECT_EQ(letters, "[]0[1]1[A]2[E]3[\xf0\x9d\x84\x9e]4[Z]6");
    rapidjson::Document page;
    page.Parse(text.c_str());
    ASSERT_TRUE(page.IsObject()) << text;
    ASSERT_TRUE(page.HasMember("indexLetters"));
    EXPECT_EQ(page["indexLetters"].Size(), 6u);
    EXPECT_STREQ(page["indexLetters"][4]["letter"].GetString(), "\xf0\x9d\x84\x9e");

    // Fifty tracks, or one letter only, give none.
    tracks.resize(50);
    model->reload(false);
    model->answerFetch(tracks, tracks.size());
    EXPECT_TRUE(model->indexLetters.empty());
    std::vector<Data::Track> same;
    // One track above the limit, so it is the single letter and not the length of the list that
    // leaves the index empty.
    for (int i = 0; i < 51; ++i) same.push_back(familyTrack("A" + std::to_string(i)));
    model->reload(false);
    model->answerFetch(same, same.size());
    EXPECT_TRUE(model->indexLetters.empty());
}

TEST_F(TrackListFamily, ALongListsRowsAreLetGoOnAWorkerAndAShortOnesAtOnce)
{
    struct Case {
        const char* what;
        std::size_t rows;
        bool onAWorker;
    } cases[] = {
        {"a library's list", TracksListModel::kRowsLetGoOnAWorker, true},
        {"an album's tracks", 12, false},
    };
    const auto mainThread = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One record behind every row; its deleter says where the last row let it go.
        auto gone = std::make_shared<std::promise<std::thread::id>>();
        // The future is taken before the promise goes into the deleter, which owns it from then on
        // and may run on another thread.
        auto released = gone->get_future();
        std::shared_ptr<const Data::Track> record(new Data::Track(familyTrack("t")), [gone](const Data::Track* track) {
            delete track;
            gone->set_value(std::this_thread::get_id());
        });
        {
            auto model = headless();
            // Every row shares the one record, so a list long enough for the worker needs no
            // thousands of tracks, and the deleter runs once, when the last row lets go.
            model->rows.assign(c.rows, record);
            // The test gives up its own reference while the list still lives. Otherwise the last
            // release would be the test's and would say nothing about the list's rows.
            record.reset();
        }
        // A release on a worker can come after the list is gone, so the test waits for it. The
        // ASSERT ends the test on a timeout, where get() would block.
        ASSERT_EQ(released.wait_for(std::chrono::minutes(1)), std::future_status::ready);
        EXPECT_EQ(released.get() != mainThread, c.onAWorker);
    }
}

TEST_F(TrackListFamily, QueueActionsNeedTracks)
{
    UndoStack undo;
    // The seeded shuffle source makes the queue's order repeatable. The queue shares its undo
    // stack with the test, which can then see whether an action left an entry.
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    auto model = headless();
    model->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
    auto queued = [&] {
        std::string text;
        for (std::size_t i = 0; i < queue->count(); ++i) text += (text.empty() ? "" : ",") + queue->trackAt(i).title;
        return text;
    };

    // An empty list: nothing reaches the queue, and no undo entry is made.
    EXPECT_FALSE(model->playNext({}));
    EXPECT_FALSE(model->addToPlayQueue({}));
    EXPECT_FALSE(model->playFrom(0, true));
    EXPECT_FALSE(model->playFrom(0, false));
    EXPECT_FALSE(undo.canUndo());

    for (auto& track : {familyTrack("a", 1, "W"), familyTrack("b", 1, "W"), familyTrack("c", 2)})
        model->rows.push_back(std::make_shared<const Data::Track>(track));
    model->buildGroupRows();
    ASSERT_EQ(rowsText(*model), disc(1) + ",G:W,a,b," + disc(2) + ",G:,c");
    // Gives the queue a known content, so a refused action can be told from one that emptied it.
    // Set directly on the queue, it leaves no undo entry, as the check after the refusals relies
    // on.
    queue->setTracks({familyTrack("kept")}, 0, false, std::nullopt);

    // A disc header stands for no track: the queue stays as it was.
    EXPECT_FALSE(model->playFrom(0, true));
    EXPECT_FALSE(model->addToPlayQueue({0}));
    EXPECT_FALSE(model->playNext({4}));
    EXPECT_EQ(queued(), "kept");
    EXPECT_FALSE(undo.canUndo());

    // A grouping header plays the tracks under it.
    EXPECT_TRUE(model->playFrom(1, true));
    EXPECT_EQ(queued(), "a,b");
    EXPECT_EQ(undo.undoName(), Util::localizedString("PlayQueueUndoSetTracks"));
    // A track row: every track, from that one.
    EXPECT_TRUE(model->playFrom(6, true));
    EXPECT_EQ(queued(), "a,b,c");
    // The heading at row 1 already stands for a and b, so b at row 3 is not added a second time.
    EXPECT_TRUE(model->addToPlayQueue({1, 3}));
    EXPECT_EQ(queued(), "a,b,c,a,b");
    EXPECT_EQ(undo.undoName(), Util::localizedString("PlayQueueUndoAddToPlayQueue"));
    Dispatch::MainQueue::instance().runPending();
}

namespace {

// Answers at once on the calling thread: refuses the ids it is told to, never answers others.
class FavoritingService final : public Streaming::UnavailableServiceClient {
public:
    FavoritingService() : UnavailableServiceClient(Streaming::Service::Qobuz) {}
    // The id is noted before anything else, so silent requests are counted as asked. An accepted
    // id enters the favourites before done() is called, and whoever acts on the answer finds it
    // there. The lock ends with the inner block, so the callback runs without holding the mutex
    // and may take it itself.
    void addFavoriteTrack(const std::string& id, ResultCallback done) override
    {
        asked.push_back(id);
        if (silent.count(id)) return;
        const bool ok = !refused.count(id);
        if (ok) {
            std::lock_guard lock(favoritesMutex);
            favoriteTrackIds.insert(id);
        }
        done(ok);
    }
    std::set<std::string> refused;
    std::set<std::string> silent;
    std::vector<std::string> asked;
};

}  // namespace

TEST_F(TrackListFamily, FavouritesAtTheServiceRefusedForOneOfThreeIds)
{
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    auto app = AppController::create(std::make_unique<TerminalPopupDisplay>(false), remote);
    auto client = std::make_shared<FavoritingService>();
    auto model = std::make_shared<ScriptedTracks>(app.get(), ListModelMode::App);
    model->viewFactory = factory;
    model->open(190.0);
    model->serviceClient = [client](Streaming::Service) { return client; };
    std::vector<std::int32_t> waits;
    // Replaces the real wait and notes the time that would have been allowed. The service answers
    // on the calling thread, so an answer is already there and wait(0) succeeds; for a silent id
    // it fails at once instead of after twenty seconds.
    model->waitForFavoriteAnswer = [&waits](xplatform::Semaphore& answered, std::int32_t ms) {
        waits.push_back(ms);
        // The fake clock: a request that was not answered has run out of time.
        return answered.wait(0);
    };
    model->reload(false);
    model->answerFetch({familyTrack("a", {}, "W"), familyTrack("b", {}, "W"), familyTrack("c", {}, "W"),
                        familyTrack("radio")},
                       4, true);
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(rowsText(*model), "G:W,a,b,c,G:,radio");
    // The rows are 0 W, 1 a, 2 b, 3 c, 4 an empty heading and 5 "radio". Row 0 stands for the
    // three tracks of W.
    EXPECT_FALSE(model->isFavoriteAtRow(0));
    EXPECT_TRUE(model->canFavoriteAtRow(0));

    client->refused = {"b"};
    StreamingFavoriteJob job;
    job.model = model;
    job.add = true;
    job.streamingIds = {"a", "b", "c"};
    job.client = client;
    // The click was on the grouping heading, whose state depends on its tracks, so this row is
    // refreshed along with theirs.
    job.clickedRow = 0;
    job.waitForAnswer = model->waitForFavoriteAnswer;
    factory->table->refreshed.clear();
    TracksListModel::runStreamingFavoriteJob(job);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(client->asked, (std::vector<std::string>{"a", "b", "c"}));
    // Each id gets a full wait of its own; the time is not shared among the three.
    EXPECT_EQ(waits, (std::vector<std::int32_t>{20000, 20000, 20000}));
    // One info line for the one refusal; F, then R for both favourite track lists.
    std::vector<std::string> events;
    for (const auto& event : remote->events()) {
        if (event.kind == "overlay") events.push_back("overlay:" + event.text);
        if (event.kind == "favorites") events.push_back("F");
        if (event.kind == "reload") events.push_back("R" + std::to_string(event.viewKind));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"overlay:" + Util::localizedString("ErrorSettingTrackFavorite"), "F",
                                                "R37", "R44"}));
    // Each changed row once, and the grouping row that was clicked.
    EXPECT_EQ(factory->table->refreshed, (std::vector<std::size_t>{1, 2, 3, 0}));
    EXPECT_TRUE(model->isFavoriteAtRow(1));
    // The heading is a favourite only when all its tracks are, and b was refused.
    EXPECT_FALSE(model->isFavoriteAtRow(0));

    // A service that never answers: every id waits its full time, nothing is refreshed.
    client->silent = {"d", "e"};
    job.streamingIds = {"d", "e"};
    waits.clear();
    factory->table->refreshed.clear();
    // Only the number of events is compared: with no answer from the service there is no message
    // and no refresh for remote clients either.
    const auto before = remote->events().size();
    TracksListModel::runStreamingFavoriteJob(job);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(waits.size(), 2u);
    EXPECT_TRUE(factory->table->refreshed.empty());
    EXPECT_EQ(remote->events().size(), before);

    // A radio row cannot be a favourite; a header with no track under it is neither.
    Data::Track radio = familyTrack("station");
    // The object source is what makes this a radio row; the earlier track titled "radio" was an
    // ordinary streaming track.
    radio.objectSource = Data::ObjectSource::radio;
    model->rows.back() = std::make_shared<const Data::Track>(radio);
    EXPECT_FALSE(model->canFavoriteAtRow(5));
    // Added at the very end, this header has no track after it, so it stands for an empty set,
    // which must count neither as a favourite nor as one that can become so.
    model->tableRows.push_back({"", TracksListModel::kDiscRow, 0});
    EXPECT_FALSE(model->canFavoriteAtRow(6));
    EXPECT_FALSE(model->isFavoriteAtRow(6));
    model.reset();
    app.reset();
}

}  // namespace TestFile_presenters_lists_TrackListFamilyTest

namespace TestFile_presenters_lists_TrackListFamilyTest {

TEST_F(TrackListFamily, EveryListKnowsItsPlayingRow)
{
    struct Case {
        const char* name;
        std::optional<std::string> playing;
        bool integrated;
        bool grouped;
        std::optional<std::size_t> row;
    };
    // Under headers the rows are disc 1, W, a, b, disc 2, an empty grouping and c, so c is at row
    // 6 although it is track 2. In the last case b is listed, but the integrated player's queue
    // marks no row.
    const std::vector<Case> cases = {
        {"nothing plays", std::nullopt, false, false, std::nullopt},
        {"a listed track", "b", false, false, 1},
        {"a listed track under headers", "c", false, true, 6},
        {"a track not listed", "zz", false, false, std::nullopt},
        {"the integrated player's queue", "b", true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = shown();
        model->reload(false);
        model->answerFetch({familyTrack("a", 1, "W"), familyTrack("b", 1, "W"), familyTrack("c", 2)}, 3, c.grouped);
        std::optional<Data::Track> playing;
        // A separate record with the same id, so the row is found by the identity of the track and
        // not by the object.
        if (c.playing) playing = familyTrack(*c.playing);
        auto queue = std::make_shared<PlayingQueue>(playing, c.integrated);
        model->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
        factory->table->rowStates.clear();
        model->updatePlayingItem(std::nullopt);
        EXPECT_EQ(model->playingRow, c.row);
        EXPECT_EQ(model->playingItemIndex, c.row);
        // The table is told once in each case, also when no row plays, since a row marked earlier
        // has to lose its mark.
        ASSERT_EQ(factory->table->rowStates.size(), 1u);
        EXPECT_EQ(factory->table->rowStates.front(), c.row);
        model->close(false);
    }
}

TEST_F(TrackListFamily, APlayingRowTakesItsNewFavouriteState)
{
    auto model = shown();
    model->reload(false);
    model->answerFetch({familyTrack("a"), familyTrack("b")}, 2);
    auto queue = std::make_shared<PlayingQueue>(familyTrack("b"), false);
    model->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
    // The argument is the new favourite state: true gives the playing row a date, false takes it
    // away, and the other row stays as it was. The queue's own track carries no date, so the state
    // comes from the argument alone.
    model->updatePlayingItem(true);
    EXPECT_TRUE(model->rows[1]->favoritedDate.has_value());
    EXPECT_FALSE(model->rows[0]->favoritedDate.has_value());
    model->updatePlayingItem(false);
    EXPECT_FALSE(model->rows[1]->favoritedDate.has_value());
}

}  // namespace TestFile_presenters_lists_TrackListFamilyTest

namespace TestFile_presenters_lists_TrackListFamilyTest {

// A library list's rows arrive as ids before their records: the playing track is found among
// them by its id, and finding it loads no row.
TEST_F(TrackListFamily, ARowNotLoadedYetIsFoundAsThePlayingRowByItsId)
{
    auto model = shown();
    model->reload(false);
    model->answerFetch({familyTrack("a"), familyTrack("b"), familyTrack("c")}, 3);
    auto light = std::make_shared<const LightTrackRows>(
        nullptr, std::vector<Data::TrackListEntry>{{11, 60.0, ""}, {12, 60.0, ""}, {13, 60.0, ""}});
    // Swaps the fetched rows for light ones that so far have only their ids 11, 12 and 13, the
    // state of a library list before its records are loaded.
    model->rows = TrackRow::lightRows(light);
    struct Case {
        const char* name;
        Data::TrackType type;
        std::optional<int64_t> id;
        std::optional<std::size_t> row;
    };
    // Id 12 is the second entry and so row 1; a library reference is matched by id just as a
    // library track is. A streaming track with the number 12 matches nothing, because library ids
    // do not identify it.
    const Case cases[] = {
        {"a library track", Data::TrackType::libraryTrack, 12, 1},
        {"a library reference", Data::TrackType::libraryReference, 13, 2},
        {"a library track not listed", Data::TrackType::libraryTrack, 99, std::nullopt},
        {"a streaming track with a listed number", Data::TrackType::streamingTrack, 12, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Data::Track playing = familyTrack("b");
        playing.type = c.type;
        playing.track_id = c.id;
        auto queue = std::make_shared<PlayingQueue>(playing, false);
        model->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
        model->updatePlayingItem(std::nullopt);
        EXPECT_EQ(model->playingRow, c.row);
        // Checked after every match, also the failing ones that went through all the rows: reading
        // a record just to compare it would turn its row into a loaded one, and on a long list
        // would load everything.
        for (const auto& row : model->rows) EXPECT_TRUE(row.isLight()) << "matching loaded a row";
    }
    model->close(false);
}

}  // namespace TestFile_presenters_lists_TrackListFamilyTest
