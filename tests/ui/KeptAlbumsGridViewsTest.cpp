// SPDX-License-Identifier: GPL-3.0-or-later
// The library's albums grid in the window and a remote client's views of it while the library
// is written: a tile changed, added, removed or moved by a new sort place, with the window's
// grid open and painted, a view opened as the write lands, and views reading while a second
// write comes before the first was shown. Each view reads one whole list, of the count it has
// told: the window grid paints the tiles it counted until it is given the new list (its
// model may hold the new list before it tells the grid), and a client's page holds the tiles of
// the total it gives.

#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumsLocalListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "tests/library/db/HeldDatabaseThread.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/ui/GridTestSupport.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/grids/GridView.h"
#include "ui/pages/PageView.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <QAccessible>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TestFile_ui_KeptAlbumsGridViewsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

using Titles = std::vector<std::string>;

// Thirty albums of one track each, "Album 10" to "Album 39".
struct AlbumsLibrary : LibraryFile {
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::vector<std::int64_t> albums;

    AlbumsLibrary() : LibraryFile(memoryTempFolder())
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        inOneTransaction(*db, [&] {
            for (int i = 10; i < 40; ++i) {
                albums.push_back(insertAlbum(*db, "Album " + std::to_string(i)));
                insertTrack(*db, "Track of " + std::to_string(i), albums.back());
            }
        });
    }

    // The library's albums grid by album title.
    std::shared_ptr<AlbumsLocalListModel> grid(ListModelMode mode)
    {
        auto model = std::make_shared<AlbumsLocalListModel>(nullptr, mode, Data::Playlist::localLibrary(*db, 2), shared,
                                                            preferences);
        model->sortKeys = {{2, true}};
        model->groupByFirstKey = false;
        return model;
    }

    void retitle(std::int64_t album, const std::string& title)
    {
        execSql(*db, "UPDATE albums SET title = '" + title + "', sort_title = '" + title +
                         "', sort_binary_title = collated_string('" + title + "') WHERE album_id = " +
                         std::to_string(album));
    }

    // The titles of every album, in the grid's order.
    Titles titles()
    {
        Titles all;
        const std::int64_t count = queryInt(*db, "SELECT COUNT(*) FROM albums");
        for (std::int64_t i = 0; i < count; ++i)
            all.push_back(queryText(*db, "SELECT title FROM albums ORDER BY sort_binary_title, album_id LIMIT 1 OFFSET " +
                                             std::to_string(i)));
        return all;
    }
};

// A window grid of `model`, shown wide enough for every tile at once.
struct ShownGrid {
    explicit ShownGrid(AlbumsLocalListModel& list) : model(list)
    {
        model.itemSize = 150;
        model.viewFactory = Ui::makeWindowListViewFactory();
        model.createView();
        if (!model.view || !model.view->grid) return;
        port = model.view->grid;
        widget = Ui::gridViewWidget(*port);
        widget->setParent(&window);
        window.resize(2400, 1600);
        widget->resize(2400, widget->height());
        window.show();
        port->setViewAppeared(true);
        model.startLoading();
    }
    ~ShownGrid() { model.destroyView(); }
    ShownGrid(const ShownGrid&) = delete;
    ShownGrid& operator=(const ShownGrid&) = delete;

    // The grid painted now, and the first line each tile it laid out drew, as a reader finds
    // them; none when a tile it counted drew no title.
    std::optional<Titles> painted()
    {
        widget->resize(widget->width(), std::max(widget->height(), 1));
        (void)widget->grab();
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(widget);
        if (!grid) return std::nullopt;
        Titles found;
        for (const std::size_t index : port->visibleItemIndexes()) {
            QAccessibleInterface* item = grid->child(int(index));
            if (!item || item->childCount() < 1 || !item->child(0)) return std::nullopt;
            found.push_back(item->child(0)->text(QAccessible::Name).toStdString());
        }
        return found;
    }

    AlbumsLocalListModel& model;
    // The application comes before the window.
    struct Application {
        Application() { Testing::ensureOffscreenApplication(); }
    } application;
    QWidget window;
    std::shared_ptr<GridViewPort> port;
    QWidget* widget = nullptr;
};

// A client's page of `view` from `offset`: its total, and the titles it holds.
struct Page {
    std::size_t total = 0;
    Titles titles;
};

Page pageOf(AlbumsLocalListModel& view, std::size_t offset, std::size_t limit)
{
    std::string text;
    view.writePageJson(offset, limit, [&](const std::string& page) { text = page; }, false);
    EXPECT_TRUE(pumpGridUntil([&] { return !text.empty(); }));
    rapidjson::Document page;
    page.Parse(text.c_str(), text.size());
    Page read;
    if (page.HasParseError() || !page.IsObject() || !page.HasMember("totalItems") || !page.HasMember("items")) {
        ADD_FAILURE() << "no page: " << text.substr(0, 200);
        return read;
    }
    read.total = page["totalItems"].GetUint64();
    for (const auto& tile : page["items"].GetArray()) read.titles.push_back(tile["title"].GetString());
    return read;
}

// Whether `page` from `offset` is the slice of one of `lists` whose length is its total.
bool sliceOfOne(const Page& page, std::size_t offset, std::size_t limit, const std::vector<Titles>& lists)
{
    for (const Titles& list : lists) {
        if (list.size() != page.total) continue;
        const std::size_t end = std::min(list.size(), offset + limit);
        if (offset <= end && Titles(list.begin() + std::ptrdiff_t(offset), list.begin() + std::ptrdiff_t(end)) == page.titles)
            return true;
    }
    return false;
}

std::string shown(const std::optional<Titles>& titles)
{
    if (!titles) return "a tile without its title";
    std::string text = std::to_string(titles->size()) + " tiles:";
    for (const auto& title : *titles) text += " " + title;
    return text;
}

bool isOneOf(const std::optional<Titles>& titles, const std::vector<Titles>& lists)
{
    return titles && std::find(lists.begin(), lists.end(), *titles) != lists.end();
}

enum class Write { changed, added, removed, resorted };
enum class Moment { openAndPainted, openedDuringTheWrite, readingWhileTheWriteLands };

const char* writeName(Write write)
{
    switch (write) {
    case Write::changed: return "a tile changed";
    case Write::added: return "a tile added";
    case Write::removed: return "a tile removed";
    case Write::resorted: return "a tile re-sorted";
    }
    return "";
}

const char* momentName(Moment moment)
{
    switch (moment) {
    case Moment::openAndPainted: return "the view open and painted";
    case Moment::openedDuringTheWrite: return "a view opened during the write";
    case Moment::readingWhileTheWriteLands: return "a view reading while the write lands";
    }
    return "";
}

// The write of kind `write`, the `nth` of the case, to the library.
void writeOnce(AlbumsLibrary& library, Write write, int nth)
{
    const std::int64_t album = library.albums[std::size_t(5 + 7 * nth)];
    switch (write) {
    case Write::changed:
        // Its place among the others stays.
        library.retitle(album, queryText(*library.db, "SELECT title FROM albums WHERE album_id = " + std::to_string(album)) +
                                   " (Live)");
        break;
    case Write::added: {
        const std::int64_t added = insertAlbum(*library.db, "Album 2" + std::to_string(nth) + " B");
        insertTrack(*library.db, "Added track", added);
        break;
    }
    case Write::removed:
        execSql(*library.db, "DELETE FROM tracks WHERE album_id = " + std::to_string(album));
        execSql(*library.db, "DELETE FROM albums WHERE album_id = " + std::to_string(album));
        break;
    case Write::resorted: library.retitle(album, "Zulu " + std::to_string(nth)); break;
    }
}

}  // namespace

// Every write by every moment. The window grid painted at every turn of the main queue shows
// one whole list, the one before or after a write, never the tiles of one list over the
// count of another; a client's page holds the slice of one list of the total it gives; once
// the writes are in, every view shows the library as a whole read gives it.
TEST(KeptAlbumsGridViews, EachViewReadsTheListItCountedWhateverWriteLandsWhenever)
{
    const Write writes[] = {Write::changed, Write::added, Write::removed, Write::resorted};
    const Moment moments[] = {Moment::openAndPainted, Moment::openedDuringTheWrite, Moment::readingWhileTheWriteLands};
    for (const Write write : writes) {
        for (const Moment moment : moments) {
            SCOPED_TRACE(std::string(writeName(write)) + ", " + momentName(moment));
            AlbumsLibrary library;
            const Titles before = library.titles();
            auto windowModel = library.grid(ListModelMode::App);
            ShownGrid window(*windowModel);
            ASSERT_NE(window.widget, nullptr);
            ASSERT_TRUE(pumpGridUntil([&] { return window.painted() == before; })) << shown(window.painted());
            // A client's view read before the write, as a remote listing keeps it.
            auto reader = library.grid(ListModelMode::RemoteClient);
            const Page first = pageOf(*reader, 0, 10);
            ASSERT_TRUE(sliceOfOne(first, 0, 10, {before}));

            std::vector<Titles> lists{before};
            writeOnce(library, write, 0);
            lists.push_back(library.titles());
            std::unique_ptr<HeldDatabaseThread> held;
            bool replacedUntold = false;
            if (moment == Moment::readingWhileTheWriteLands) {
                // A second write lands as the window's model takes in what its first read gave:
                // the model hears of it before it tells its grid, and reads again first. The
                // database thread is held behind that read, so that the grid is painted while
                // its model holds a list the grid has not been given.
                auto list = windowModel->items.shared();
                windowModel->infoLinesCallback = [&, list](const std::vector<std::string>&) {
                    if (held || windowModel->items.shared() == list) return;
                    writeOnce(library, write, 1);
                    lists.push_back(library.titles());
                    windowModel->reload(false);
                    held = std::make_unique<HeldDatabaseThread>(*library.db, std::chrono::seconds(60),
                                                                HeldDatabaseThread::Behind{});
                };
            }
            std::shared_ptr<AlbumsLocalListModel> opened;
            // The model outlives its grid.
            std::shared_ptr<AlbumsLocalListModel> openedModel;
            std::unique_ptr<ShownGrid> openedWindow;
            if (moment == Moment::openedDuringTheWrite) {
                // Made once the write is in the file, before anyone has heard of it.
                opened = library.grid(ListModelMode::RemoteClient);
                openedModel = library.grid(ListModelMode::App);
                openedWindow = std::make_unique<ShownGrid>(*openedModel);
            }
            // Every turn of the queue until each view shows the library after the writes.
            const auto settled = [&] {
                const auto now = window.painted();
                EXPECT_TRUE(isOneOf(now, lists)) << shown(now);
                if (held && !replacedUntold) {
                    replacedUntold = true;
                    EXPECT_EQ(window.port->visibleItemIndexes().size(), before.size());
                    held->letGo();
                }
                bool done = now == lists.back();
                if (openedWindow) {
                    const auto its = openedWindow->painted();
                    EXPECT_TRUE((its && its->empty()) || isOneOf(its, lists)) << "the grid opened: " << shown(its);
                    done = done && its == lists.back();
                }
                return done;
            };
            ASSERT_TRUE(pumpGridUntil(settled)) << shown(window.painted());
            if (moment == Moment::readingWhileTheWriteLands) {
                EXPECT_TRUE(replacedUntold);
            }
            // The client's views: the one read before and one opened during the write (else
            // one opened now), each page from its first to its last slice.
            const Titles after = lists.back();
            if (!opened) opened = library.grid(ListModelMode::RemoteClient);
            for (AlbumsLocalListModel* view : {reader.get(), opened.get()}) {
                for (const std::size_t offset : {std::size_t(0), std::size_t(12), after.size() - 5}) {
                    const Page page = pageOf(*view, offset, 10);
                    EXPECT_TRUE(sliceOfOne(page, offset, 10, lists)) << offset << ": " << page.total << ", " << shown(page.titles);
                }
            }
            // Asked again from the top, a client's view gives the library as it now is.
            EXPECT_TRUE(sliceOfOne(pageOf(*library.grid(ListModelMode::RemoteClient), 0, 40), 0, 40, {after}));
            reader->close(false);
            opened->close(false);
            windowModel->infoLinesCallback = [](const std::vector<std::string>&) {};
        }
    }
}

}  // namespace TestFile_ui_KeptAlbumsGridViewsTest
