// SPDX-License-Identifier: GPL-3.0-or-later
// The local artists grid on a small library: the artists of each kind choice in both
// directions beside the same SELECT in sqlite3, name prefixes taken literally, which changes
// reload it, the kept first visible artist, the info text and the no-folder popup.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "foundation/strings/InfoLines.h"
#include "library/artists/Artist.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "presenters/lists/ArtistsLocalListModel.h"
#include "presenters/lists/ListModelFactory.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/db/HeldDatabaseThread.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/RemoteSlices.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace TestFile_presenters_lists_LocalArtistsListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// Runs the main queue on the calling thread until the condition holds, for at most a minute. The
// ASSERT leaves this helper alone: after a timeout the failure is recorded, but the calling test
// goes on with its next line.
void pumpUntil(const std::function<bool()>& done)
{
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(done, std::chrono::minutes(1)));
}

// Adds to the library file what a grid needs beside the database: shared handles, the preferences
// and the ids of the artists made by fill(). Tests declare it before their models, so the models
// are destroyed first.
struct ArtistsLibrary : LibraryFile {
    // The deleter does nothing because the base class holds the database. This handle only gives
    // the models the shared_ptr they take, and it must not outlive the fixture.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    // Artist name to artist_id. It stays empty until fill() has run, and operator[] would then add
    // a 0 for an unknown name.
    std::map<std::string, std::int64_t> ids;

    // The queue must belong to the test's own thread before pumpUntil runs it there, so the
    // binding comes first in each test that makes the fixture.
    ArtistsLibrary() { Dispatch::MainQueue::instance().bindToCurrentThread(); }

    // Flags (performer, composer, ensemble) and album count per artist; "Streamer" comes
    // from a service and is never listed.
    void fill()
    {
        // The three flags go to the is_ columns, albums is how many album links to make, and a
        // source other than 0 marks an artist that the local list leaves out.
        struct Row {
            const char* name;
            const char* sort;
            int performer, composer, ensemble, albums, source;
        };
        // Nine artists, eight of them with source 0. "J%z", "a_b" and "axb" show whether LIKE
        // wildcards are escaped, Carl has albums but no flag, and Zed's sort name puts him
        // elsewhere than his name would.
        const Row rows[] = {
            {"Ann", "Ann", 1, 0, 0, 1, 0},        {"Bob", "Bob", 1, 1, 0, 0, 0},
            {"Carl", "Carl", 0, 0, 0, 2, 0},      {"Jazz Band", "Jazz Band", 0, 0, 1, 1, 0},
            {"J%z", "J%z", 0, 1, 0, 0, 0},        {"a_b", "a_b", 1, 0, 0, 0, 0},
            {"axb", "axb", 1, 0, 0, 0, 0},        {"Streamer", "Streamer", 1, 1, 1, 1, 1},
            {"Zed", "Aaron Zed", 0, 0, 0, 0, 0},
        };
        for (const Row& row : rows) {
            const auto id = insertArtist(*db, row.name, row.source, std::string(row.sort));
            ids[row.name] = id;
            // The flags are written by a second statement, since insertArtist is given just the
            // name, the source and the sort name.
            execSql(*db, "UPDATE artists SET is_performer = " + std::to_string(row.performer) +
                             ", is_composer = " + std::to_string(row.composer) +
                             ", is_ensemble = " + std::to_string(row.ensemble) +
                             " WHERE artist_id = " + std::to_string(id));
            // Makes "Carl album 0" and "Carl album 1" for Carl, so he has two link rows; an artist
            // with 0 albums gets no link row and drops out of the album artists.
            for (int album = 0; album < row.albums; ++album)
                linkAlbumArtist(*db, insertAlbum(*db, std::string(row.name) + " album " + std::to_string(album)), id);
        }
        execSql(*db, "INSERT INTO images (image_id, data) VALUES (1234, X'00')");
        // Ann alone has an image_id, so the tile test can tell a stored picture's address from the
        // one built from the artist's id.
        execSql(*db, "UPDATE artists SET image_id = 1234 WHERE artist_id = " + std::to_string(ids["Ann"]));
    }

    // Builds a separate model per call over the same database and preferences, so a second model
    // shows what was stored and not what the first one remembers.
    std::shared_ptr<ArtistsLocalListModel> model(ListModelMode mode = ListModelMode::RemoteRequest,
                                                 AppController* app = nullptr)
    {
        return std::make_shared<ArtistsLocalListModel>(app, mode, shared, preferences);
    }

    // The same SELECT as the list's, in the shell, on a copy (the library holds its file).
    std::string shell(const std::string& sql)
    {
        // The number gives each call a file name of its own, from ".peer1" on, because copy_file
        // fails when its target already exists.
        const std::string copy = path + ".peer" + std::to_string(++copies);
        std::filesystem::copy_file(path, copy);
        return sqliteShell(copy, sql);
    }
    int copies = 0;
};

// Starts a reload and returns once the whole list is in items, so that tests may look at positions
// and counts.
void loadAll(ArtistsLocalListModel& model)
{
    model.reload(false);
    // In an empty library the counts agree at 0 and 0 before anything was read, so the wait also
    // asks for a fetch to have begun and for loading to be over.
    pumpUntil([&] { return model.totalCount == model.items.size() && !model.loading && model.fetchGeneration() > 0; });
}

// One id per line with a closing newline, the form in which the sqlite3 shell prints a single
// column. Comparing the two texts therefore checks the order as well as the set.
std::string listedIds(const ArtistsLocalListModel& model)
{
    std::string text;
    for (const auto& tile : model.items) text += std::to_string(tile.id) + "\n";
    return text;
}

TEST(LocalArtistsListModel, EachKindChoiceListsWhatTheSameSelectFinds)
{
    ArtistsLibrary library;
    library.fill();
    // A value of the kinds preference and the SELECT, without its ORDER BY, that must find the
    // same artists.
    struct Case {
        const char* kinds;
        const char* select;
    };
    // "[0]" goes by album links, "[]" does not filter, and "[1,3]" joins two flags with OR. On the
    // filled library they find three (Ann, Carl, Jazz Band), eight and five artists; Streamer fits
    // each choice but has source 1.
    const std::vector<Case> cases = {
        {"[0]",
         "SELECT DISTINCT artists.artist_id FROM artists LEFT OUTER JOIN ALBUMS_ARTISTS ON artists.artist_id = "
         "albums_artists.artist_id WHERE source = 0 AND (ALBUMS_ARTISTS.album_id IS NOT NULL)"},
        {"[]", "SELECT artists.artist_id FROM artists WHERE source = 0"},
        {"[1,3]", "SELECT artists.artist_id FROM artists WHERE source = 0 AND (is_performer != 0 OR is_composer != 0)"},
    };
    for (const auto& c : cases) {
        for (const bool ascending : {true, false}) {
            SCOPED_TRACE(std::string(c.kinds) + (ascending ? " ascending" : " descending"));
            // Both preferences are stored before the model is made and loaded, so the choice
            // reaches the list through the preferences and not through an argument.
            library.preferences->setValue("LocalArtistsKindToShow", c.kinds);
            library.preferences->setValue("LocalArtistsSortAscending", ascending ? "1" : "0");
            auto model = library.model();
            loadAll(*model);
            const std::string expected = library.shell(std::string(c.select) + " ORDER BY sort_binary_name " +
                                                       (ascending ? "ASC" : "DESC") + ";");
            // If the shell found nothing, an empty list would match it and the comparison below
            // would prove nothing.
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(listedIds(*model), expected);
        }
    }
    // Carl is the album artist of two albums and no flag: listed once, by the albums alone.
    library.preferences->setValue("LocalArtistsKindToShow", "[0]");
    library.preferences->setValue("LocalArtistsSortAscending", "1");
    auto model = library.model();
    loadAll(*model);
    // The join gives Carl two rows, one per album, so a list without DISTINCT would count 2 here.
    EXPECT_EQ(std::count_if(model->items.begin(), model->items.end(),
                            [&](const ArtistItem& tile) { return tile.id == library.ids["Carl"]; }),
              1);
    // Sorted by sort name, not by name.
    library.preferences->setValue("LocalArtistsKindToShow", "[]");
    // The same model is loaded again, so the new kind choice has to be read from the preferences
    // at the reload.
    loadAll(*model);
    // Index of the first tile with that name. A name not found gives items.size(), so a missing
    // Zed fails the comparison below.
    const auto position = [&](const char* name) {
        return std::find_if(model->items.begin(), model->items.end(),
                            [&](const ArtistItem& tile) { return tile.name == name; }) -
               model->items.begin();
    };
    // "Aaron Zed" sorts before "Ann" because "a" comes before "n" in the second place; by plain
    // name Zed would come last.
    EXPECT_LT(position("Zed"), position("Ann"));
}

TEST(LocalArtistsListModel, NamePrefixesAreTakenLiterally)
{
    ArtistsLibrary library;
    library.fill();
    // "J" finds Jazz Band and J%z, "J%" just J%z, and "a_b" leaves axb out. "A" finds Ann, a_b and
    // axb, because LIKE in SQLite ignores the case of ASCII letters by default.
    for (const std::string prefix : {"J", "J%", "a_b", "A"}) {
        SCOPED_TRACE(prefix);
        std::vector<Data::Artist> found;
        // The query runs on the database thread while this thread waits, so found can be read
        // without a lock once the call returns.
        library.db->runSync([&] { return Data::Artist::listLibraryArtists(*library.db, prefix, {}, true, found); });
        std::string listed;
        for (const auto& artist : found) listed += std::to_string(artist.artist_id.value_or(0)) + "\n";
        // Puts a backslash before the two LIKE wildcards and before the backslash itself. "J%"
        // becomes "J\%", and with the closing wildcard the pattern is "J\%%": a J, a real percent
        // sign, then anything.
        std::string escaped;
        for (const char c : prefix) {
            if (c == '%' || c == '_' || c == '\\') escaped += '\\';
            escaped += c;
        }
        // The search goes by name but the order by sort_binary_name, as in the grid itself.
        EXPECT_EQ(listed, library.shell("SELECT artist_id FROM artists WHERE source = 0 AND name LIKE '" + escaped +
                                        "%' ESCAPE '\\' ORDER BY sort_binary_name ASC;"));
    }
}

TEST(LocalArtistsListModel, TilesTheInfoTextAndTheDirection)
{
    ArtistsLibrary library;
    // Loaded before fill(), so the info text is also checked for a library with no artists: the
    // line must still be sent, with a count of 0.
    auto empty = library.model();
    std::vector<std::string> line;
    // Keeps the last line given. The variable is declared outside the model because the callback
    // holds a reference to it.
    empty->onBreadcrumbChanged = [&](std::vector<std::string> given) { line = std::move(given); };
    loadAll(*empty);
    EXPECT_EQ(line, std::vector<std::string>{Util::infoLineArtists(0)});

    library.fill();
    library.preferences->setValue("LocalArtistsKindToShow", "[]");
    auto model = library.model();
    model->onBreadcrumbChanged = [&](std::vector<std::string> given) { line = std::move(given); };
    loadAll(*model);
    // Nine rows less Streamer make 8.
    EXPECT_EQ(line, std::vector<std::string>{Util::infoLineArtists(8)});
    for (const auto& tile : model->items) {
        // An artist with an image_id gets the address of that image; the others get an address
        // made from their own artist id.
        const std::string expected = tile.id == library.ids["Ann"] ? "localdb://image/1234"
                                                                   : "localdb://artistimage/" + std::to_string(tile.id);
        EXPECT_EQ(tile.imageUri, expected) << tile.name;
        EXPECT_TRUE(tile.sortKey.empty());
    }

    // Headless, a new direction waits for the next page request.
    const auto before = model->fetchGeneration();
    // After an empty list of criteria the grid is descending. The change is only noted in
    // reloadNeeded: the fetch generation must stay as it was, since no page has been asked for.
    model->setSortCriteria({});
    EXPECT_FALSE(model->ascending);
    EXPECT_TRUE(model->reloadNeeded);
    EXPECT_EQ(model->fetchGeneration(), before);
    // A criterion marked true brings the ascending order back.
    model->setSortCriteria({{7, true}});
    EXPECT_TRUE(model->ascending);

    bool answered = false;
    // The flag is checked without running the queue in between, so in this mode the page must be
    // fetched and the callback called before fetchNextPage returns.
    model->fetchNextPage([&](bool ok) { answered = ok; });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(model->showsIndexLetters());
    // The factory has to make, for the number 30, a model that reports the same number as its
    // content kind.
    EXPECT_EQ(makeListModel(30)->contentKind(), 30);
}

// A new view's first slice of the artists grid (album artists, composers), at any size and
// place, reads no artist once the same grid was read for another view and the library has not
// changed since: the same work at 1,000 and 10,000 artists, and the same bytes (count, letters,
// tiles) as the slice of the view that read the grid itself. After any write the next new view
// holds what a read of the window's own (never kept) holds.
TEST(LocalArtistsListModel, ANewViewsFirstSliceReadsNoMoreOnceTheGridWasRead)
{
    struct Slice {
        std::size_t limit;
        const char* place;
    };
    // Three sizes at three places. At 1,000 artists the largest slice spans the whole grid; at
    // 10,000 it is a tenth of it.
    const Slice slices[] = {{10, "first"},  {10, "middle"},  {10, "last"},  {100, "first"}, {100, "middle"},
                            {100, "last"},  {1000, "first"}, {1000, "middle"}, {1000, "last"}};
    const std::pair<const char*, const char*> kinds[] = {{"album artists", "[0]"}, {"composers", "[3]"}};
    // Keyed by library size. Both sizes push their figures in the same order of kinds and slices,
    // so equal indexes, 18 for each size, stand for the same case.
    std::map<int, std::vector<Testing::StatementWork>> work;
    for (const int artists : {1000, 10000}) {
        SCOPED_TRACE(std::to_string(artists) + " artists");
        ArtistsLibrary library;
        std::vector<std::int64_t> added;
        // The inserts share one batch, which spares a separate transaction for each artist.
        inOneBatch(*library.db, [&] {
            for (int i = 0; i < artists; ++i) {
                // Names under several letters, so that the page carries its index.
                const std::string name = std::string(1, char('A' + i % 20)) + " " + std::to_string(100000 + i);
                // The letter runs from A to T and the number has six digits in both sizes: i = 0
                // gives "A 100000" and i = 21 gives "B 100021". Within a letter, text order is
                // therefore number order.
                const auto id = insertArtist(*library.db, name, 0, name);
                linkAlbumArtist(*library.db, insertAlbum(*library.db, name + " album"), id);
                added.push_back(id);
            }
            // Each a composer too, in one statement: one an artist cost most of the fixture's time.
            std::string ids;
            // Builds a JSON array such as "[1,2,3" and leaves it open; the closing bracket is
            // added where the text is bound.
            for (const auto id : added) ids += (ids.empty() ? "[" : ",") + std::to_string(id);
            // json_each turns the one bound text into rows, so the number of ids does not run into
            // the limit on bound parameters.
            auto composing = library.db->connection().cachedStatement(
                "UPDATE artists SET is_composer = 1 WHERE artist_id IN (SELECT value FROM json_each(?))");
            composing->bindText(1, ids + "]");
            composing->run();
        });
        // The counter is handed over by reference and filled while statements run, so it must live
        // until the tracing is switched off at the end of this round.
        Testing::StatementWork counted;
        Testing::countStatementWork(*library.db, counted);
        // A grid as a new visitor gets it: made and prepared, with no page asked for yet.
        const auto grid = [&](ListModelMode mode) {
            auto model = library.model(mode);
            model->prepare();
            return model;
        };
        // Asks for a page and runs the main queue until its text has come. A timeout is an EXPECT
        // because a lambda that returns a value cannot use ASSERT.
        const auto pageOf = [](ArtistsLocalListModel& model, std::size_t offset, std::size_t limit) {
            std::string page;
            model.writePageJson(offset, limit, [&](const std::string& text) { page = text; }, false);
            EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
            return page;
        };
        // The grid's own playlist row, where its place is kept, is made at the first visit ever.
        grid(ListModelMode::RemoteClient)->savedFirstVisibleItem();
        for (const auto& [kind, shown] : kinds) {
            SCOPED_TRACE(kind);
            library.preferences->setValue("LocalArtistsKindToShow", shown);
            auto reader = grid(ListModelMode::RemoteClient);
            // A page of one tile is enough to have the whole grid read: the line below takes the
            // full number of artists from items.
            pageOf(*reader, 0, 1);
            const std::size_t listed = reader->items.size();
            ASSERT_GE(listed, std::size_t(artists));
            // Without index letters the byte comparison of the pages would leave the letters
            // unchecked.
            ASSERT_FALSE(reader->indexLetters.empty());
            for (const Slice& c : slices) {
                SCOPED_TRACE(std::to_string(c.limit) + " tiles, " + c.place);
                const std::size_t offset = sliceOffset(c.place, listed, c.limit);
                // A new model for each slice, so that nothing held by an earlier model can lower
                // the figures.
                auto fresh = grid(ListModelMode::RemoteClient);
                // The statements run on the database thread, so the counter is cleared there, and
                // read there below, which keeps the two threads from touching it at once. The grid
                // has been prepared by now, so that step is not counted.
                library.db->runSync([&] { counted = {}; });
                const std::string page = pageOf(*fresh, offset, c.limit);
                work[artists].push_back(library.db->runSync([&] { return counted; }));
                // The reader's page is made after the figures were copied, so its own work does
                // not enter them.
                EXPECT_EQ(page, pageOf(*reader, offset, c.limit));
                // A slice that reaches past the end is expected to hold just the tiles left. The
                // wrapper ends the test when the helper fails, which a plain call would not do.
                ASSERT_NO_FATAL_FAILURE(expectSlicePage(page, listed, std::min(c.limit, listed - offset)));
                // The bound is the same for 10 and for 1,000 tiles, so a slice that read a row for
                // each of its 100 or 1,000 tiles would exceed it.
                EXPECT_LE(work[artists].back().statements, 20);
                EXPECT_LE(work[artists].back().rows, 20);
                fresh->close(false);
            }
            reader->close(false);
        }
        // The changes add up: each one is made to the library as the one before left it, and the
        // three use different artists.
        const struct Change {
            const char* what;
            std::string sql;
        } changes[] = {
            {"an artist renamed to come first", "UPDATE artists SET name = 'AAA', sort_name = 'AAA' WHERE artist_id = " +
                                                    std::to_string(added[19])},
            {"an artist no longer a composer", "UPDATE artists SET is_composer = 0 WHERE artist_id = " + std::to_string(added[5])},
            {"an album artist let go", "DELETE FROM albums_artists WHERE artist_id = " + std::to_string(added[7])},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            // Both grids are read before the write, so that an outdated one could be shown
            // afterwards if the write went unnoticed.
            for (const auto& [kind, shown] : kinds) {
                library.preferences->setValue("LocalArtistsKindToShow", shown);
                auto reader = grid(ListModelMode::RemoteClient);
                pageOf(*reader, 0, 1);
                reader->close(false);
            }
            execSql(*library.db, change.sql);
            for (const auto& [kind, shown] : kinds) {
                SCOPED_TRACE(kind);
                library.preferences->setValue("LocalArtistsKindToShow", shown);
                auto fresh = grid(ListModelMode::RemoteClient);
                pageOf(*fresh, 0, 10);
                // The App model reads the library for itself and gives the list that the new view
                // must match.
                auto own = grid(ListModelMode::App);
                loadAll(*own);
                // An ASSERT, because the loop below uses the same index in both lists; a shorter
                // one would be read past its end.
                ASSERT_EQ(fresh->items.size(), own->items.size());
                for (std::size_t i = 0; i < own->items.size(); ++i) {
                    ASSERT_EQ(fresh->items[i].id, own->items[i].id);
                    ASSERT_EQ(fresh->items[i].name, own->items[i].name);
                }
                fresh->close(false);
                own->close(false);
            }
        }
        // The library is destroyed after the counter, which was declared later, so statements run
        // while it closes would still write to the counter. An event mask of 0 and no callback end
        // the tracing first.
        library.db->runSync([&] { sqlite3_trace_v2(library.db->connection().handle(), 0, nullptr, nullptr); });
    }
    // Compares each case with its twin in the smaller library. Ten times the artists may not cost
    // one more statement or row.
    for (std::size_t i = 0; i < work[1000].size(); ++i) {
        EXPECT_LE(work[10000][i].statements, work[1000][i].statements) << "case " << i;
        EXPECT_LE(work[10000][i].rows, work[1000][i].rows) << "case " << i;
    }
}

// The first new view of the artists grid (album artists, composers, every artist, either
// direction) after a write to the library, at every slice size and place: whatever was written
// (a play counted, a rating, a track retitled, added or deleted, an album retitled, a playlist's
// entry, an artist renamed to another place, its picture, its favourite mark, an artist added
// with an album, made or no longer a composer, deleted, an album artist let go, a name that
// ties with another's), its first slice reads what it holds and the artists written, the same
// work at 2,000 and 20,000 artists, and its page is byte for byte the page of a whole read of
// the window's own after the write (every slice of the shorter library, the slices of 100 of
// the longer one). An album artist's link let go, which no longer names its artist, is read
// again.
TEST(LocalArtistsListModel, TheFirstViewAfterAWriteReadsWhatItHoldsAndShowsTheLibraryAsItIs)
{
    struct Slice {
        std::size_t limit;
        const char* place;
    };
    const Slice slices[] = {{10, "first"},  {10, "middle"},  {10, "last"},  {100, "first"}, {100, "middle"},
                            {100, "last"},  {1000, "first"}, {1000, "middle"}, {1000, "last"}};
    // A kind choice together with its direction, so that the descending order is covered without
    // doubling the cases.
    struct Kind {
        const char* name;
        const char* shown;
        bool ascending;
    };
    const Kind kinds[] = {{"album artists", "[0]", true},
                          {"composers", "[3]", true},
                          {"every artist, descending", "[]", false}};
    // The names choose the branch in write(), so a name changed here must be changed there too.
    // With 3 kinds and 9 slices the 17 writes make 459 cases per library size.
    const char* const writes[] = {"a play counted",
                                  "a rating",
                                  "a track retitled",
                                  "a track added",
                                  "a track deleted",
                                  "an album retitled",
                                  "a playlist entry appended",
                                  "an artist renamed to come first",
                                  "an artist renamed into the middle",
                                  "an artist's picture set",
                                  "an artist favourited",
                                  "an artist added with an album",
                                  "an artist made a composer",
                                  "an artist no longer a composer",
                                  "an artist deleted",
                                  "an album artist let go",
                                  "an artist named as another is"};
    // What no kept grid takes in, it reads again, whatever the library's size: a link let go
    // (an artist deleted lets its links go) where album artists are listed.
    const auto readAgain = [](const Kind& kind, const std::string& what) {
        // Compared as std::string, since comparing two char pointers would compare addresses. The
        // two writes are exempt from the bounds only for album artists; in the other kinds they
        // must meet them.
        return (what == "an album artist let go" || what == "an artist deleted") && std::string(kind.shown) == "[0]";
    };
    std::map<int, std::vector<Testing::StatementWork>> work;
    for (const int artists : {2000, 20000}) {
        SCOPED_TRACE(std::to_string(artists) + " artists");
        ArtistsLibrary library;
        // The ids the writes choose from. Both lists grow as writes add rows, and deleted ids stay
        // in them and are passed over by pick.
        std::vector<std::int64_t> added, tracks;
        inOneBatch(*library.db, [&] {
            for (int i = 0; i < artists; ++i) {
                // Names under several letters, so that the page carries its index.
                const std::string name = std::string(1, char('A' + i % 20)) + " " + std::to_string(100000 + i);
                const auto id = insertArtist(*library.db, name, 0, name);
                const auto album = insertAlbum(*library.db, name + " album");
                linkAlbumArtist(*library.db, album, id);
                // One track for every 40 artists, so 50 in the shorter library and 500 in the
                // longer one.
                if (i % 40 == 0) tracks.push_back(insertTrack(*library.db, name + " track", album));
                added.push_back(id);
            }
            // Every other one a composer, in one statement.
            execSql(*library.db, "UPDATE artists SET is_composer = 1 WHERE artist_id % 2 = 0");
            // The row that the write "an artist's picture set" points to.
            execSql(*library.db, "INSERT INTO images (image_id, data) VALUES (1234, X'00')");
        });
        // A playlist of the user's own, saved before the first case so that appending to it is the
        // one write of its case.
        Data::Playlist plain(library.db.get());
        plain.title = "Mine";
        ASSERT_TRUE(plain.save());
        // Counted over each case's first view alone.
        Testing::StatementWork counted;
        const auto grid = [&](ListModelMode mode) {
            auto model = library.model(mode);
            model->prepare();
            return model;
        };
        // Here a view serves a single page and is then closed, so nothing in this test may use a
        // model after passing it to this function.
        const auto pageOf = [](ArtistsLocalListModel& model, std::size_t offset, std::size_t limit) {
            std::string page;
            model.writePageJson(offset, limit, [&](const std::string& text) { page = text; }, false);
            EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !page.empty(); }, std::chrono::minutes(1)));
            model.close(false);
            return page;
        };
        // The first visit makes the grid's playlist row, which is a write itself; done here, it
        // cannot fall into the first counted case.
        grid(ListModelMode::RemoteClient)->savedFirstVisibleItem();
        // The n-th write takes the n-th artist of a stride through them, never one deleted.
        int made = 0;
        // Holds deleted track ids and deleted artist ids together, so a number deleted in one
        // table is also passed over in the other. That just moves the choice to the next id.
        std::set<std::int64_t> gone;
        const auto write = [&](const std::string& what) {
            const int n = made++;
            const auto pick = [&](const std::vector<std::int64_t>& from, int stride) {
                // With 50 tracks and stride 7, write 0 takes index 5, write 1 index 12 and write 8
                // index 61 % 50 = 11. From a deleted id the search steps on and wraps round, which
                // ends as long as one id is left.
                std::size_t at = std::size_t(stride * n + 5) % from.size();
                while (gone.count(from[at])) at = (at + 1) % from.size();
                return std::to_string(from[at]);
            };
            // Sets the collated name along with the other two, since the grid is ordered by
            // sort_binary_name; without it the artist would keep its old place. The names go into
            // the SQL as they are, so they must hold no quote.
            const auto renamed = [&](const std::string& name, const std::string& id) {
                return "UPDATE artists SET name = '" + name + "', sort_name = '" + name +
                       "', sort_binary_name = collated_string('" + name + "') WHERE artist_id = " + id;
            };
            char number[8];
            // Five digits and the closing zero fit in the eight bytes. The padding makes the names
            // unlike one another and of equal length, "AAA 00063" for write 63 for example.
            std::snprintf(number, sizeof number, "%05d", n);
            if (what == "a play counted")
                execSql(*library.db, "UPDATE tracks SET play_count = play_count + 1 WHERE track_id = " + pick(tracks, 7));
            else if (what == "a rating")
                execSql(*library.db, "UPDATE tracks SET rating = 80 WHERE track_id = " + pick(tracks, 11));
            else if (what == "a track retitled")
                execSql(*library.db, "UPDATE tracks SET title = 'Retitled' WHERE track_id = " + pick(tracks, 13));
            else if (what == "a track added")
                tracks.push_back(insertTrack(*library.db, std::string("Added ") + number));
            else if (what == "a track deleted") {
                const auto id = pick(tracks, 17);
                // Noted before the row goes, so that no later write picks this track.
                gone.insert(std::stoll(id));
                execSql(*library.db, "DELETE FROM tracks WHERE track_id = " + id);
            } else if (what == "an album retitled")
                execSql(*library.db, "UPDATE albums SET title = 'Again', sort_binary_title = collated_string('Again') "
                                     "WHERE album_id = (SELECT album_id FROM albums_artists WHERE artist_id = " +
                                         pick(added, 19) + ")");
            else if (what == "a playlist entry appended")
                ASSERT_TRUE(plain.appendTracks({std::stoll(pick(tracks, 3))}));
            else if (what == "an artist renamed to come first")
                execSql(*library.db, renamed(std::string("AAA ") + number, pick(added, 23)));
            else if (what == "an artist renamed into the middle")
                execSql(*library.db, renamed(std::string("K 1005") + number, pick(added, 29)));
            else if (what == "an artist's picture set")
                execSql(*library.db, "UPDATE artists SET image_id = 1234 WHERE artist_id = " + pick(added, 31));
            else if (what == "an artist favourited")
                execSql(*library.db, "UPDATE artists SET favorite_date = 2460000.5 WHERE artist_id = " + pick(added, 37));
            else if (what == "an artist added with an album") {
                // Write 99 gives "M 200099", after the fixture's own names under M, which begin
                // with "M 1". With its album link and the composer flag the artist belongs to all
                // three grids.
                const std::string name = std::string("M 2") + number;
                const auto id = insertArtist(*library.db, name, 0, name);
                linkAlbumArtist(*library.db, insertAlbum(*library.db, name + " album"), id);
                execSql(*library.db, "UPDATE artists SET is_composer = 1 WHERE artist_id = " + std::to_string(id));
                // Later writes may pick the new artist, and the longer list also changes where
                // their strides land.
                added.push_back(id);
            } else if (what == "an artist made a composer")
                execSql(*library.db, "UPDATE artists SET is_composer = 1 WHERE artist_id = " + pick(added, 41));
            else if (what == "an artist no longer a composer")
                execSql(*library.db, "UPDATE artists SET is_composer = 0 WHERE artist_id = " + pick(added, 43));
            else if (what == "an artist deleted") {
                const auto id = pick(added, 47);
                gone.insert(std::stoll(id));
                execSql(*library.db, "DELETE FROM artists WHERE artist_id = " + id);
            } else if (what == "an album artist let go")
                execSql(*library.db, "DELETE FROM albums_artists WHERE artist_id = " + pick(added, 53));
            else if (what == "an artist named as another is") {
                // The strides 59 and 61 put the two picks 2n places apart, 288 for write 144. That
                // is less than the length of the list, so an artist is not given its own name.
                const auto other = pick(added, 59);
                // Copying the collated name as well makes a true tie in the sort order, and the
                // page must then place the two artists as a whole read does.
                execSql(*library.db, "UPDATE artists SET (name, sort_name, sort_binary_name) = (SELECT name, "
                                     "sort_name, sort_binary_name FROM artists WHERE artist_id = " + other +
                                         ") WHERE artist_id = " + pick(added, 61));
            }
        };
        // The grid the last case's view left read as the file is now.
        const Kind* keptKind = nullptr;
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.name);
            library.preferences->setValue("LocalArtistsKindToShow", kind.shown);
            library.preferences->setValue("LocalArtistsSortAscending", kind.ascending ? "1" : "0");
            for (const std::string what : writes) {
                SCOPED_TRACE(what);
                for (const Slice& c : slices) {
                    SCOPED_TRACE(std::to_string(c.limit) + " tiles, " + c.place);
                    // A client's view read the grid, or took it in from the write before: the
                    // first view of the case before, when it was of the same grid, left it so.
                    if (keptKind != &kind) pageOf(*grid(ListModelMode::RemoteClient), 0, 1);
                    keptKind = nullptr;
                    // The write comes before the counting starts. The wrapper is needed because an
                    // ASSERT inside the lambda leaves only the lambda.
                    ASSERT_NO_FATAL_FAILURE(write(what));
                    const std::string shown = kind.shown;
                    // The expected count comes from SQL and not from a model, so that a wrong grid
                    // cannot confirm itself. An artist with several albums has several link rows,
                    // hence the DISTINCT.
                    const std::size_t listed = std::size_t(queryInt(
                        *library.db, shown == "[0]" ? "SELECT count(DISTINCT artists.artist_id) FROM artists JOIN "
                                                      "albums_artists ON albums_artists.artist_id = artists.artist_id "
                                                      "WHERE artists.source = 0"
                                     : shown == "[3]" ? "SELECT count(*) FROM artists WHERE source = 0 AND is_composer != 0"
                                                      : "SELECT count(*) FROM artists WHERE source = 0"));
                    const std::size_t offset = sliceOffset(c.place, listed, std::min(c.limit, listed));
                    auto first = grid(ListModelMode::RemoteClient);
                    // Tracing is switched on for the first view alone and off again below, so the
                    // write, the count and the comparison page stay out of the figures.
                    Testing::countStatementWork(*library.db, counted);
                    library.db->runSync([&] { counted = {}; });
                    const std::string page = pageOf(*first, offset, c.limit);
                    // Stored for the exempt cases too. The comparison at the end goes by index and
                    // would pair the wrong cases if some were left out.
                    work[artists].push_back(library.db->runSync([&] { return counted; }));
                    Testing::stopCountingStatementWork(*library.db);
                    // This view has read the grid as it is after the write, so the next case of
                    // the same kind can write at once without a view to prepare it.
                    keptKind = &kind;
                    ASSERT_NO_FATAL_FAILURE(expectSlicePage(page, listed, std::min(c.limit, listed - offset)));
                    // The whole read is the costly part, so the longer library compares three of
                    // its nine slices and the shorter one compares them all.
                    if (artists == 2000 || c.limit == 100) {
                        const std::string expected = pageOf(*grid(ListModelMode::App), offset, c.limit);
                        // An empty text means that the pages are equal.
                        EXPECT_EQ(pageDifference(page, expected), "");
                    }
                    if (!readAgain(kind, what)) {
                        EXPECT_LE(work[artists].back().statements, 30);
                        // Far fewer rows than the 100 or 1,000 tiles of the larger slices, so the
                        // tiles must come from what is held and not from a new read.
                        EXPECT_LE(work[artists].back().rows, 30);
                    }
                }
            }
        }
    }
    // Walks the figures in the order in which they were stored: kinds, then writes, then slices.
    // The three loops must keep the order of the loops above.
    std::size_t i = 0;
    for (const Kind& kind : kinds)
        for (const char* what : writes)
            for (const Slice& c : slices) {
                SCOPED_TRACE(std::string(kind.name) + ", " + what + ", " + std::to_string(c.limit) + " tiles, " + c.place);
                if (!readAgain(kind, what)) {
                    // Two more statements or rows are allowed for ten times the artists; a cost
                    // that grew with the library would go well beyond that.
                    EXPECT_LE(work[20000][i].statements, work[2000][i].statements + 2);
                    EXPECT_LE(work[20000][i].rows, work[2000][i].rows + 2);
                }
                // Advances past the exempt cases as well, since they have an entry too.
                ++i;
            }
}

TEST(LocalArtistsListModel, EveryChangeSetTouchingArtistsOrAlbumArtistsReloadsOnce)
{
    ArtistsLibrary library;
    library.fill();
    struct Case {
        const char* name;
        const char* kinds;
        // Three lists of table and row id: added, updated and deleted rows, in this order.
        Data::DbChangeSet changes;
        bool reloads;
    };
    // Table names come in upper, lower and mixed case, and each spelling has to be recognised. The
    // set with two artists must still start a single reload.
    const std::vector<Case> cases{
        {"album artist without flags added", "[0]", {{{"ALBUMS_ARTISTS", 5}}, {}, {}}, true},
        {"artist without flags added", "[0]", {{{"ARTISTS", 999}, {"ARTISTS", 998}}, {}, {}}, true},
        {"artist deleted from a filtered list", "[1]", {{}, {}, {{"artists", 3}}}, true},
        {"artist updated", "[]", {{}, {{"Artists", 3}}, {}}, true},
        {"album artist link removed", "[0]", {{}, {}, {{"albums_artists", 4}}}, true},
        {"tracks only", "[0]", {{{"TRACKS", 4}}, {{"ALBUMS", 1}}, {}}, false},
        {"nothing", "[0]", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library.preferences->setValue("LocalArtistsKindToShow", c.kinds);
        auto model = library.model(ListModelMode::RemoteClient);
        loadAll(*model);
        const auto before = model->fetchGeneration();
        // The change set is made by hand and nothing is written, so a reload here can come from
        // this call alone.
        model->libraryChanged(c.changes);
        // Checked before the queue runs again, so the reload has to begin within libraryChanged.
        // Equal generations mean that the change was passed over.
        EXPECT_EQ(model->fetchGeneration() - before, c.reloads ? 1u : 0u);
        // Lets a reload that has begun finish before the model is destroyed and the next case
        // changes the preferences.
        pumpUntil([&] { return !model->loading; });
    }

    // Through the library itself: a new album artist without role flags shows up.
    library.preferences->setValue("LocalArtistsKindToShow", "[0]");
    auto model = library.model(ListModelMode::RemoteClient);
    loadAll(*model);
    const std::size_t shown = model->items.size();
    const auto before = model->fetchGeneration();
    // Two writes, of which only the link may count: a new album alone does not touch the grid, so
    // the generation rises by one in all.
    linkAlbumArtist(*library.db, insertAlbum(*library.db, "New"), library.ids["Zed"]);
    pumpUntil([&] { return model->items.size() == shown + 1 && !model->loading; });
    EXPECT_EQ(model->fetchGeneration() - before, 1u);
}

// A change reaches the open grid on the main thread while the database thread may be busy (a
// synchronisation's batch, its sweep, another page's read): the grid hears every change that
// reloads it without waiting for the database, and shows the library as it is once read.
TEST(LocalArtistsListModel, EveryChangeThatReloadsIsHeardWithoutWaitingForTheDatabase)
{
    ArtistsLibrary library;
    library.fill();
    struct Case {
        const char* name;
        const char* kinds;
        // Writes to the library and returns the change set that describes the write. It runs after
        // the grid was loaded, so the grid still shows the state before.
        std::function<Data::DbChangeSet()> make;
    };
    // Numbers the titles and names that the cases make, so that no two are alike.
    int made = 0;
    const std::vector<Case> cases{
        {"an album artist linked", "[0]",
         [&] {
             linkAlbumArtist(*library.db, insertAlbum(*library.db, "Linked " + std::to_string(++made)),
                             library.ids["Zed"]);
             // The link just added has the highest rowid, so this finds the row that the change
             // set has to name.
             const auto id = queryInt(*library.db, "SELECT max(rowid) FROM albums_artists");
             return Data::DbChangeSet{{{"albums_artists", id}}, {}, {}};
         }},
        {"an artist added to a filtered list", "[1]",
         [&] {
             const auto id = insertArtist(*library.db, "Added " + std::to_string(++made), 0);
             // The kind "[1]" lists performers, so without the flag the new artist would not
             // belong to the grid.
             execSql(*library.db, "UPDATE artists SET is_performer = 1 WHERE artist_id = " + std::to_string(id));
             return Data::DbChangeSet{{{"artists", id}}, {}, {}};
         }},
        {"an artist renamed", "[]",
         [&] {
             execSql(*library.db, "UPDATE artists SET name = 'Renamed', sort_name = 'Renamed' WHERE artist_id = " +
                                      std::to_string(library.ids["Bob"]));
             return Data::DbChangeSet{{}, {{"artists", library.ids["Bob"]}}, {}};
         }},
        {"an artist removed", "[]",
         [&] {
             execSql(*library.db, "DELETE FROM artists WHERE artist_id = " + std::to_string(library.ids["axb"]));
             return Data::DbChangeSet{{}, {}, {{"artists", library.ids["axb"]}}};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library.preferences->setValue("LocalArtistsKindToShow", c.kinds);
        auto model = library.model(ListModelMode::RemoteClient);
        loadAll(*model);
        const auto changes = c.make();
        const auto before = model->fetchGeneration();
        bool heardWhileHeld = false;
        {
            // Keeps the database thread busy until the end of the block, as a long batch would.
            HeldDatabaseThread held(*library.db);
            model->libraryChanged(changes);
            // Asked after libraryChanged has returned: if the thread is still held, the call
            // cannot have waited for it. The result is kept and checked after the block, when the
            // thread is free again.
            heardWhileHeld = held.holds();
        }
        EXPECT_TRUE(heardWhileHeld) << "the grid waited for the database to hear the change";
        // Waits for more than the earlier generation and not for exactly one more, since the write
        // itself may also reach the grid through the library's own notice.
        pumpUntil([&] { return model->fetchGeneration() > before && !model->loading; });
        // As a grid opened now shows the library.
        auto fresh = library.model(ListModelMode::RemoteClient);
        loadAll(*fresh);
        EXPECT_EQ(listedIds(*model), listedIds(*fresh));
    }
}

TEST(LocalArtistsListModel, TheFirstVisibleArtistIsKeptWithoutWakingListeners)
{
    ArtistsLibrary library;
    auto model = library.model();
    // With no place saved the answer is 0, the top of the grid.
    EXPECT_EQ(model->savedFirstVisibleItem(), 0u);
    // The playlist row exists before the listener below starts to count.
    Dispatch::MainQueue::instance().runPending();
    int heard = 0;
    const auto listener = library.db->addChangeListener([&](const Data::DbChangeSet&) { ++heard; });
    EXPECT_TRUE(model->saveFirstVisibleItem(7));
    // Delivers the notices that are waiting. Without this the count below would be 0 even if the
    // save had woken the listener.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(heard, 0);
    // The listener refers to a local variable that is destroyed before the library, so it is
    // removed as soon as its count has been checked.
    library.db->removeChangeListener(listener);
    EXPECT_EQ(model->savedFirstVisibleItem(), 7u);
    // A second model gives the same place, so it is kept in the library and not in the model.
    EXPECT_EQ(library.model()->savedFirstVisibleItem(), 7u);
    // Shows where the place is stored: in the view_scroll_position of the playlist row with this
    // title.
    EXPECT_EQ(queryInt(*library.db, "SELECT view_scroll_position FROM playlists WHERE title = "
                                    "'com.corvelane.localLibrary.artist'"),
              7);
    // The remote page starts where the grid was left.
    std::optional<std::string> page;
    model->writePageJson(0, 10, [&](const std::string& text) { page = text; }, false);
    pumpUntil([&] { return page.has_value(); });
    EXPECT_NE(page->find("\"initialFirstVisibleItemIndex\":7"), std::string::npos) << *page;
    // A negative position in the row must read as 0, since the result is an unsigned index and -3
    // would turn into a huge one.
    execSql(*library.db, "UPDATE playlists SET view_scroll_position = -3 WHERE title = "
                         "'com.corvelane.localLibrary.artist'");
    EXPECT_EQ(model->savedFirstVisibleItem(), 0u);
}

TEST(LocalArtistsListModel, AnEmptyLibraryWithoutFoldersAsksOncePerVisitInTheWindowOnly)
{
    ArtistsLibrary library;
    auto display = std::make_unique<RecordingPopupDisplay>();
    // The controller takes over the display, so a plain pointer is kept to read the recorded
    // calls. It is valid as long as the controller lives.
    auto* shown = display.get();
    auto controller = AppController::create(std::move(display), nullptr);
    // Both modes get the same controller, so the missing popup in RemoteClient mode is due to the
    // mode and not to having nowhere to show it.
    for (const auto mode : {ListModelMode::RemoteClient, ListModelMode::App}) {
        shown->calls.clear();
        auto model = library.model(mode, controller.get());
        // Three loads of one model stand for one visit, during which the question may come up once
        // at most.
        for (int fetch = 0; fetch < 3; ++fetch) {
            loadAll(*model);
            // The popup is closed after a load, so that an open one cannot be the reason why the
            // next load asks nothing.
            if (controller->currentPopup) controller->closePopup(1);
        }
        const auto popups = std::count_if(shown->calls.begin(), shown->calls.end(), [](const std::string& call) {
            return call == "modal:No music folder:2";
        });
        EXPECT_EQ(popups, mode == ListModelMode::App ? 1 : 0);
    }
    // With a music folder the empty grid asks nothing.
    execSql(*library.db, "INSERT INTO watched_folders (device_uuid, device_path, mount_point, relative_path) VALUES ('dev', '/dev/x', '/m', 'music')");
    // Forgets the calls of the visits above, because the check below wants no call of any kind and
    // not just no popup of this title.
    shown->calls.clear();
    auto model = library.model(ListModelMode::App, controller.get());
    loadAll(*model);
    EXPECT_TRUE(shown->calls.empty());
}

}  // namespace

}  // namespace TestFile_presenters_lists_LocalArtistsListModelTest
