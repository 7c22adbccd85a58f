// SPDX-License-Identifier: GPL-3.0-or-later
// The batch analysis page on a small library: the albums without a DR value and without a
// one-bit track by album-artist key, the marks of the queued albums, the page's key order and
// its paging, and the library changes that reload it.

#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/DynamicsBatchAnalyzerListModel.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

namespace TestFile_presenters_lists_DynamicsBatchAnalyzerListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// A library file with the pieces the page needs around it. A model made by model() reads pending
// and shared through this object, so the library has to outlive the model; the tests declare it
// first for that reason. The albums are written straight into the tables, so a model learns of
// them through a load or a libraryChanged call.
struct BatchLibrary : LibraryFile {
    // The deleter does nothing: db keeps ownership, and this pointer merely has the type the
    // model's constructor takes. A real deleter would free the database twice.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::vector<std::int64_t> pending;

    // The answers of the model are waited for by running the main queue on the test's own thread,
    // so that thread has to be bound before any model is made.
    BatchLibrary() { Dispatch::MainQueue::instance().bindToCurrentThread(); }

    // Writes an album with one track and returns its id. With the defaults it belongs on the page;
    // analysed gives it a DR value, and dsd a one-bit track, and either one keeps it off.
    std::int64_t album(const std::string& title, const std::string& sortKey, bool analysed = false, bool dsd = false)
    {
        const auto id = insertAlbum(*db, title);
        // The sort key is separate from the title, so a test can insert albums in one order and
        // expect them in another. The DR column is named only for an analysed album and otherwise
        // keeps what insertAlbum left there.
        execSql(*db, "UPDATE albums SET sort_binary_album_artists = '" + sortKey + "'" +
                         (analysed ? ", dynamic_range_dr = 11" : "") + " WHERE album_id = " + std::to_string(id));
        const auto track = insertTrack(*db, title + " 1", id, 0, title + "/1.flac");
        if (dsd) execSql(*db, "UPDATE tracks SET bitdepth = 1 WHERE track_id = " + std::to_string(track));
        return id;
    }

    std::shared_ptr<DynamicsBatchAnalyzerListModel> model(ListModelMode mode = ListModelMode::RemoteClient)
    {
        // The callback reads pending when the model calls it, not when the model is made. A test
        // can therefore change the queue between two loads of the same model.
        return std::make_shared<DynamicsBatchAnalyzerListModel>(nullptr, mode, shared, [this] { return pending; });
    }

    // Turns the callback answer into a return value by running the main queue until it arrives.
    // After 20 seconds without one the expectation fails and the result is an empty string.
    std::string page(DynamicsBatchAnalyzerListModel& m, std::size_t offset, std::size_t limit)
    {
        // An optional rather than a plain string, so that an empty answer also ends the wait
        // instead of looking like no answer at all.
        std::optional<std::string> text;
        m.writePageJson(offset, limit, [&](const std::string& t) { text = t; }, false);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return text.has_value(); }, std::chrono::seconds(20)));
        return text.value_or("");
    }
};

// A window's table that counts what its list asks it to redraw.
struct CountingTable final : TableViewPort {
    // A null picture is recorded as an empty string beside its row, so the call still counts in
    // images.
    void setRowImage(std::size_t row, std::shared_ptr<const std::vector<std::uint8_t>> bytes) override
    {
        images.emplace_back(row, bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    }
    std::vector<std::pair<std::size_t, std::string>> images;
    void detach() override { ++detached; }
    void reloadAll() override { ++reloads; }
    // Rows are kept in call order with repeats: a row redrawn twice shows as {1, 1}, which a set
    // or a flag would hide.
    void reloadRow(std::size_t row) override { rowReloads.push_back(row); }
    std::optional<std::size_t> firstVisibleRow() const override { return std::nullopt; }
    void scrollTo(std::size_t, bool) override {}
    double backingScaleFactor() const override { return 1.0; }
    int detached = 0;
    int reloads = 0;
    std::vector<std::size_t> rowReloads;
};

// Gives every caller the same table, so a test can look at the counts of the table the model draws
// to. No grid is offered.
struct CountingTables final : ListViewFactory {
    std::shared_ptr<GridViewPort> makeGridView(ListModel&) override { return nullptr; }
    std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return table; }
    std::shared_ptr<CountingTable> table = std::make_shared<CountingTable>();
};

// The names come in the order they stand in the text, as rapidjson keeps members in parse order.
// Comparing the result with a list therefore checks the order of the keys as well as their
// presence.
std::vector<std::string> keysOf(const rapidjson::Value& object)
{
    std::vector<std::string> keys;
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) keys.push_back(it->name.GetString());
    return keys;
}

}  // namespace

// Four albums go in and two come out. Zed is inserted before Abe but has the later key, so finding
// Abe in row 0 shows that the key decides and not the order of insertion.
TEST(DynamicsBatchPage, ListsUnanalysedAlbumsWithTheQueuedOnesMarked)
{
    BatchLibrary library;
    const auto zed = library.album("Zed", "z");
    // Left out for its DR value.
    library.album("Done", "d", true);
    // Left out for its one-bit track although it has no DR value, so the two conditions are tested
    // apart.
    library.album("Dsd", "b", false, true);
    const auto abe = library.album("Abe", "a");
    // Set before the first load, because that load takes the marks from the queue.
    library.pending = {zed};
    auto model = library.model();
    rapidjson::Document doc;
    doc.Parse(library.page(*model, 0, 10).c_str());
    // The lookups below need an object; an empty or broken answer stops the test here instead of
    // inside rapidjson.
    ASSERT_TRUE(doc.IsObject());
    EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"objectType", "totalItems", "offset", "limit", "title", "info",
                                                     "actions", "items"}));
    EXPECT_STREQ(doc["objectType"].GetString(), "album");
    EXPECT_EQ(doc["totalItems"].GetInt(), 2);
    ASSERT_EQ(doc["actions"].Size(), 1u);
    EXPECT_STREQ(doc["actions"][0]["actionId"].GetString(), "albumsRgAnalysis");
    ASSERT_EQ(model->items.size(), 2u);
    EXPECT_EQ(model->items[0].albumId, abe);
    EXPECT_EQ(model->items[1].albumId, zed);
    // The mark of an album is held in the favorite field of its item, and markedAlbumIds() must
    // tell the same story.
    EXPECT_FALSE(model->items[0].favorite);
    EXPECT_TRUE(model->items[1].favorite);
    EXPECT_EQ(model->markedAlbumIds(), (std::vector<std::int64_t>{zed}));

    // The view id leads the page once the model has one.
    model->remoteViewId = 7;
    doc.Parse(library.page(*model, 0, 10).c_str());
    EXPECT_EQ(keysOf(doc).front(), "viewId");
    model->close(false);
}

// An offset and a limit cut the list of 25: from 10 on, a limit of 20 finds 25 - 10 = 15 albums,
// and from 30 on it finds none.
TEST(DynamicsBatchPage, PagesOfTwentyFiveAlbums)
{
    BatchLibrary library;
    // The 75 writes in one transaction: a commit of the library file each cost more than the test.
    execSql(*library.db, "BEGIN");
    // Three writes an album make the 75. Counting from 100 keeps all keys at three digits, k100 to
    // k124, so their text order is also their numeric order.
    for (int i = 0; i < 25; ++i) library.album("A" + std::to_string(100 + i), "k" + std::to_string(100 + i));
    execSql(*library.db, "COMMIT");
    auto model = library.model(ListModelMode::RemoteRequest);
    rapidjson::Document doc;
    doc.Parse(library.page(*model, 10, 20).c_str());
    // The total is that of the whole list, and the limit repeats the 20 asked for although the
    // page holds 15 items.
    EXPECT_EQ(doc["totalItems"].GetInt(), 25);
    EXPECT_EQ(doc["offset"].GetInt(), 10);
    EXPECT_EQ(doc["limit"].GetInt(), 20);
    ASSERT_EQ(doc["items"].Size(), 15u);
    doc.Parse(library.page(*model, 30, 20).c_str());
    // An offset past the end still answers a page with an items array, just an empty one.
    EXPECT_EQ(doc["items"].Size(), 0u);
}

// A change set holds the inserted, updated and deleted rows in that order. An update matters to
// this list when it touches a listed album; an insertion does so in any case, since the new album
// cannot be listed yet.
TEST(DynamicsBatchPage, AnInsertedAlbumReloadsAndAnUnlistedUpdateDoesNot)
{
    BatchLibrary library;
    const auto first = library.album("First", "f");
    const auto analysed = library.album("Analysed", "g", true);
    auto model = library.model();
    // The text is not needed here. Asking for a page is what fills the items that libraryChanged
    // compares the ids with.
    library.page(*model, 0, 10);
    ASSERT_EQ(model->items.size(), 1u);

    // The counter is compared right after each call, with no run of the queue between, so it has
    // to move within libraryChanged itself and by exactly one for a reload.
    const std::uint64_t before = model->fetchGeneration();
    model->libraryChanged(Data::DbChangeSet{{}, {{"ALBUMS", analysed}}, {}});
    EXPECT_EQ(model->fetchGeneration(), before);
    model->libraryChanged(Data::DbChangeSet{{}, {{"ALBUMS", first}}, {}});
    EXPECT_EQ(model->fetchGeneration(), before + 1);
    // The reload for First has to end before Second is written, so that Second arrives through the
    // reload of its own insertion.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->loading; }, std::chrono::seconds(20)));

    library.album("Second", "s");
    // The id is derived from First and not taken from album(): the reload must not depend on the
    // inserted id being known to the list.
    model->libraryChanged(Data::DbChangeSet{{{"ALBUMS", first + 10}}, {}, {}});
    // The size belongs to the condition, since an idle model that still holds one album would
    // satisfy loading alone.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->loading && model->items.size() == 2; },
                                                         std::chrono::seconds(20)));
    model->close(false);
}

// A library change reloads the list while the user marks albums: the marks set and taken off
// stay on the albums still listed, and an album new to the list is marked as the queue says.
TEST(DynamicsBatchPage, AReloadKeepsTheMarksTheUserSetAndTakesTheQueuesForNewAlbums)
{
    BatchLibrary library;
    const auto abe = library.album("Abe", "a");
    const auto bee = library.album("Bee", "b");
    // The queue names Bee alone, which makes row 1 the marked one after the first load.
    library.pending = {bee};
    auto model = library.model();
    library.page(*model, 0, 10);
    ASSERT_EQ(model->markedAlbumIds(), (std::vector<std::int64_t>{bee}));
    // These two calls turn the marks round: Abe, not queued, is marked, and Bee, queued, is not. A
    // reload that asked the queue again for listed albums would undo both.
    ASSERT_TRUE(model->setMarked(0, true));
    ASSERT_TRUE(model->setMarked(1, false));

    const auto cee = library.album("Cee", "c");
    // Bee stays in the queue on purpose. Its missing mark after the reload can then come only from
    // the user's choice, while Cee, new to the list, takes its mark from here.
    library.pending = {bee, cee};
    model->libraryChanged(Data::DbChangeSet{{{"ALBUMS", cee}}, {}, {}});
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->loading && model->items.size() == 3; },
                                                         std::chrono::seconds(20)));
    EXPECT_EQ(model->markedAlbumIds(), (std::vector<std::int64_t>{abe, cee}));
    model->close(false);
}

// Runs the model in App mode with a table of its own. The factory is set before createView(),
// which takes the table from it, and the view exists before reload(), so the fill can be counted
// as one full redraw.
TEST(DynamicsBatchPage, ALoadedListFillsItsTableAndAMarkRedrawsOnlyItsRow)
{
    BatchLibrary library;
    library.album("Abe", "a");
    const auto bee = library.album("Bee", "b");
    auto model = library.model(ListModelMode::App);
    auto tables = std::make_shared<CountingTables>();
    setListViewFactory(*model, tables);
    model->createView();
    auto& table = *tables->table;
    model->reload(false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !model->loading; }, std::chrono::seconds(20)));
    ASSERT_EQ(model->items.size(), 2u);
    EXPECT_EQ(table.reloads, 1);

    // marked and redrawn describe the state after the step. The steps share one model and one
    // table, so redrawn grows over the whole run: the last case reads {1, 1}, one redraw for
    // marking row 1 and one for unmarking it.
    struct Case {
        std::size_t row;
        bool on;
        bool accepted;
        std::vector<std::int64_t> marked;
        std::vector<std::size_t> redrawn;
    };
    // The largest index stands beside the plain row 2 because a bound check that adds one to the
    // row would wrap to zero and accept it.
    const std::vector<Case> cases = {
        {1, true, true, {bee}, {1}},
        {1, true, true, {bee}, {1}},          // already marked: nothing to redraw
        {2, true, false, {bee}, {1}},         // beyond the list
        {std::size_t(-1), true, false, {bee}, {1}},
        {1, false, true, {}, {1, 1}},
    };
    for (const auto& c : cases) {
        // Accepted means that the row exists, not that something changed: marking a marked row
        // again still answers true.
        EXPECT_EQ(model->setMarked(c.row, c.on), c.accepted) << c.row;
        EXPECT_EQ(model->markedAlbumIds(), c.marked) << c.row;
        EXPECT_EQ(table.rowReloads, c.redrawn) << c.row;
    }
    // Without a library presenter nothing starts.
    model->setMarked(0, true);
    // Row 0 was marked just before, the cases having left no marks, so the refusal cannot come
    // from an empty selection.
    EXPECT_FALSE(model->startAnalysis());
    model->destroyView();
    // The table is still held by tables, so its count can be read after the model has let go of
    // it.
    EXPECT_EQ(table.detached, 1);
    model->close(false);
}

// A cover that was read stays with the model until the next fill. The test changes the stored
// picture behind the model's back and tells old from new by the bytes that reach the table.
TEST(DynamicsBatchPage, CoversAreReadOncePerFillAndKeptByAlbum)
{
    BatchLibrary library;
    const auto abe = library.album("Abe", "a");
    library.album("Bee", "b");
    // The cast stores the text as raw bytes, which the table turns back into a string, so the
    // picture can be compared as a word.
    execSql(*library.db, "INSERT INTO images (image_id, data, isDataUrl) VALUES (70, CAST('cover' AS BLOB), 0)");
    execSql(*library.db, "UPDATE albums SET frontcover_image_id = 70 WHERE album_id = " + std::to_string(abe));
    auto model = library.model(ListModelMode::App);
    auto tables = std::make_shared<CountingTables>();
    setListViewFactory(*model, tables);
    model->createView();
    auto& table = *tables->table;
    auto& queue = Dispatch::MainQueue::instance();
    model->reload(false);
    ASSERT_TRUE(queue.runUntil([&] { return !model->loading; }, std::chrono::seconds(20)));
    ASSERT_EQ(model->items.size(), 2u);
    model->loadCover(1);  // no cover: nothing asked
    model->loadCover(0);
    ASSERT_TRUE(queue.runUntil([&] { return table.images.size() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(table.images.back(), (std::pair<std::size_t, std::string>{0, "cover"}));
    // The same fill answers from what it kept, though the library's picture changed since.
    execSql(*library.db, "UPDATE images SET data = CAST('other' AS BLOB)");
    model->loadCover(0);
    // The queue is not run between the request and this check: a kept cover reaches the table
    // within the call, where the first one had to be waited for.
    ASSERT_EQ(table.images.size(), 2u);
    EXPECT_EQ(table.images.back().second, "cover");
    // A new fill reads again.
    model->reload(false);
    ASSERT_TRUE(queue.runUntil([&] { return !model->loading; }, std::chrono::seconds(20)));
    model->loadCover(2);  // beyond the list
    model->loadCover(0);
    // Three pictures are the two of the first fill and one of the second. The request for row 2,
    // outside a list of two, adds none.
    ASSERT_TRUE(queue.runUntil([&] { return table.images.size() == 3; }, std::chrono::seconds(20)));
    EXPECT_EQ(table.images.back(), (std::pair<std::size_t, std::string>{0, "other"}));
    model->close(false);
    model->destroyView();
}

TEST(DynamicsBatchPage, TheFactoryMakesItForKindFour)
{
    auto model = makeListModel(Data::StackContentKind(4));
    // The factory returns null for a kind it makes no model for, so this is checked before
    // contentKind() is called.
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->contentKind(), 4);
}

}  // namespace TestFile_presenters_lists_DynamicsBatchAnalyzerListModelTest
