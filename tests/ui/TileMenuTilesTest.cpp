// SPDX-License-Identifier: GPL-3.0-or-later
// The tile menu of every library albums grid acts on the album it was opened for, however it
// opens (a right click, the menu key, the tile's menu button) and whatever a library change
// that moves the tiles does meanwhile (an album added before it, one removed before it, one
// renamed past it, the album itself renamed to another place or removed), wherever the grid's
// reload lands: before the menu opens, while it is open, after its entry ran or after it closed.
// The reload's answer is held back on the main queue (nothing pumps it here but the test), as a
// busy main thread holds it; the playlist the menu's Add to Playlist wrote is read back from the
// library file, and the tile left selected from the grid's accessibility tree.

#include "controller/app/AppController.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumsLocalArtistListModel.h"
#include "presenters/lists/AlbumsLocalListModel.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/LocalGenreAlbumsListModel.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/grids/GridView.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/FocusCycle.h"
#include "ui/pages/PageView.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace TestFile_ui_TileMenuTilesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// A panel that is there without a window: the tile menu offers its entries beside one.
class NoPanelWindow final : public PlaylistsPanelPresenter {
public:
    void setDockedState(std::int64_t) override {}
    void createPlaylist(int, const std::string&, bool) override {}
    void buildPlaylistsTree() override {}
};

// Where the grid's reload lands.
enum class Lands { beforeTheMenuOpens, whileTheMenuIsOpen, afterTheEntryRan, afterTheMenuClosed };
// How the menu opens on the album "Cloud".
enum class Opens { byARightClick, byTheMenuKey, byTheMenuButton };

// The albums Bird, Cloud and Dune of the artist Nina, the newest first, one Jazz track
// each (bird, cloud, dune), and the empty plain playlist "Mix" the menus add to.
struct TileMenuLibrary {
    Testing::LibraryFile file;
    std::shared_ptr<Data::LibraryDatabase> db{file.db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<AppController> app = AppController::create(nullptr, nullptr);
    std::int64_t nina = 0, mix = 0, library = 0;

    TileMenuLibrary()
    {
        Testing::ensureOffscreenApplication();
        Dispatch::MainQueue::instance().bindToCurrentThread();
        app->libraryDatabase = db;
        app->preferences = std::make_shared<Data::LibraryPreferences>(*db);
        app->services = std::make_unique<Services>();
        app->services->playlistsPanel = std::make_shared<NoPanelWindow>();
        nina = Testing::insertArtist(*db, "Nina");
        addAlbum("Bird", "bird", 2003);
        addAlbum("Cloud", "cloud", 2002);
        addAlbum("Dune", "dune", 2001);
        Testing::execSql(*db, "INSERT INTO playlists (title, type) VALUES ('Mix', 0)");
        mix = Testing::queryInt(*db, "SELECT playlist_id FROM playlists WHERE title = 'Mix'");
        library = *Data::Playlist::localLibrary(*db, 2).playlistId;
    }
    ~TileMenuLibrary()
    {
        app.reset();
        Dispatch::MainQueue::instance().clear();
    }

    void addAlbum(const std::string& title, const std::string& track, int year)
    {
        const std::int64_t album = Testing::insertAlbum(*db, title);
        Testing::linkAlbumArtist(*db, album, nina);
        retitle(title, title, year);
        const std::int64_t made = Testing::insertTrack(*db, track, album);
        Testing::linkTrackArtist(*db, made, nina);
        Testing::execSql(*db, "UPDATE tracks SET genre = 'Jazz', track_number = 1, location_rel_path = 'm/" + track +
                                  ".flac' WHERE track_id = " + std::to_string(made));
    }
    // The album `title` named `now` and dated `year`: it moves in an order by title and in one by
    // date, newest first (an artist's albums), alike.
    void retitle(const std::string& title, const std::string& now, int year)
    {
        Testing::execSql(*db, "UPDATE albums SET title = '" + now + "', sort_title = '" + now +
                                  "', sort_binary_title = collated_string('" + now +
                                  "'), release_date = " + std::to_string(year) + " WHERE title = '" + title + "'");
    }
    void remove(const std::string& title)
    {
        const std::string album = "(SELECT album_id FROM albums WHERE title = '" + title + "')";
        Testing::execSql(*db, "DELETE FROM tracks WHERE album_id = " + album + "; DELETE FROM albums WHERE album_id = " +
                                  album);
    }
    // What "Mix" holds, in its order, as the library file says.
    std::string mixTitles() const
    {
        return Testing::queryText(*db, "SELECT group_concat(title, ',') FROM (SELECT t.title FROM playlists_tracks p "
                                       "JOIN tracks t USING (track_id) WHERE p.playlist_id = " +
                                           std::to_string(mix) + " ORDER BY p.position)");
    }
};

// Told of every task queued for the main thread, from whichever thread queues it.
class QueuedTasks final : public Dispatch::MainQueue::Driver {
public:
    QueuedTasks() { Dispatch::MainQueue::instance().setDriver(this); }
    ~QueuedTasks() override { Dispatch::MainQueue::instance().setDriver(nullptr); }
    QueuedTasks(const QueuedTasks&) = delete;
    QueuedTasks& operator=(const QueuedTasks&) = delete;
    void wakeUp() override
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_queued.notify_all();
    }
    std::size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    // True once a task was queued after the `seen`th, false when a minute passed without one.
    bool waitPast(std::size_t seen)
    {
        std::unique_lock lock(m_mutex);
        return m_queued.wait_for(lock, std::chrono::minutes(1), [&] { return m_count > seen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::size_t m_count = 0;
};

// The main queue as the test holds it: its clock, moved on by the test alone (a timer of the
// program's comes due when everything before it is done, however long that took), and the
// tasks queued for it from any thread, which nothing but the test runs.
struct HeldClock {
    Dispatch::TimePoint now = Dispatch::Clock::now();
    QueuedTasks queued;
    HeldClock()
    {
        Dispatch::MainQueue::instance().setClockForTesting([this] { return now; });
    }
    ~HeldClock() { Dispatch::MainQueue::instance().setClockForTesting(nullptr); }
};

// Qt's events, the main queue's tasks and timers and the library's tasks, until none of them
// has any left to give and the grid reads nothing.
void settle(HeldClock& clock, Data::LibraryDatabase& database, const ListModel& list)
{
    for (int turn = 0; turn < 1000; ++turn) {
        const std::size_t seen = clock.queued.count();
        QCoreApplication::processEvents();
        const std::size_t ran = Dispatch::MainQueue::instance().runPending();
        std::promise<void> idle;
        database.runAsync([&idle] { idle.set_value(); });
        idle.get_future().wait();
        if (ran > 0) continue;
        // A read on the pool answers through the main queue: waited for, however long it takes.
        if (list.loading) {
            if (!clock.queued.waitPast(seen)) break;
            continue;
        }
        Dispatch::TimePoint due;
        if (!Dispatch::MainQueue::instance().nextDueTime(due)) return;
        clock.now = std::max(clock.now, due);
    }
    ADD_FAILURE() << "the grid never came to rest";
}

// The main queue run as its tasks come until `reached` holds, or a minute passes without a
// task: the menu's entry reads its tiles' tracks on the pool and writes the playlist once they
// answer through the main queue, after the grid itself has come to rest.
void runUntil(HeldClock& clock, Data::LibraryDatabase& database, const std::function<bool()>& reached)
{
    for (;;) {
        const std::size_t seen = clock.queued.count();
        QCoreApplication::processEvents();
        const std::size_t ran = Dispatch::MainQueue::instance().runPending();
        std::promise<void> idle;
        database.runAsync([&idle] { idle.set_value(); });
        idle.get_future().wait();
        if (reached()) return;
        if (ran == 0 && !clock.queued.waitPast(seen)) return;
    }
}

// A tile as a reader finds it: its title (its name up to the first comma), whether it is
// selected and where it shows, on the screen.
struct ReadTile {
    std::string title;
    bool selected = false;
    QRect place;
};

std::vector<ReadTile> readTiles(QWidget& grid)
{
    std::vector<ReadTile> tiles;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&grid);
    if (!read) return tiles;
    for (int index = 0; index < read->childCount(); ++index) {
        QAccessibleInterface* tile = read->child(index);
        // The grid's own widgets and its group headings are no tiles.
        if (!tile || tile->object() || tile->role() == QAccessible::Heading) continue;
        const QString name = tile->text(QAccessible::Name);
        tiles.push_back({name.section(QStringLiteral(", "), 0, 0).toStdString(), bool(tile->state().selected), tile->rect()});
    }
    return tiles;
}

std::vector<std::string> titles(QWidget& grid)
{
    std::vector<std::string> all;
    for (const auto& tile : readTiles(grid)) all.push_back(tile.title);
    return all;
}

std::vector<std::string> selectedTitles(QWidget& grid)
{
    std::vector<std::string> selected;
    for (const auto& tile : readTiles(grid))
        if (tile.selected) selected.push_back(tile.title);
    return selected;
}

// The place of the tile titled `title`, on the screen; empty for none.
QRect placeOf(QWidget& grid, const std::string& title)
{
    for (const auto& tile : readTiles(grid))
        if (tile.title == title) return tile.place;
    return {};
}

// An albums grid in a window of its own, its tiles read and drawn.
struct ShownGrid {
    std::shared_ptr<VignettesListModel> model;
    QWidget window;
    QWidget* grid = nullptr;

    // Fails (with `grid` left null) where the grid shows no tiles Bird, Cloud, Dune.
    ShownGrid(TileMenuLibrary& library, HeldClock& clock, const Data::StackSection& section)
    {
        model = std::dynamic_pointer_cast<VignettesListModel>(makeListModel(library.app.get(), ListModelMode::App, section));
        if (!model) {
            ADD_FAILURE() << "no grid";
            return;
        }
        setListViewFactory(*model, Ui::makeWindowListViewFactory());
        model->open(150.0);
        if (!model->view || !model->view->grid) {
            ADD_FAILURE() << "no grid view";
            return;
        }
        QWidget* shown = Ui::gridViewWidget(*model->view->grid);
        shown->setParent(&window);
        window.resize(1200, 600);
        shown->resize(1200, std::max(shown->height(), 1));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            ADD_FAILURE() << "the window never showed";
            return;
        }
        model->view->grid->setViewAppeared(true);
        model->startLoading();
        settle(clock, *library.db, *model);
        if (titles(*shown) != std::vector<std::string>{"Bird", "Cloud", "Dune"}) {
            std::string read;
            for (const auto& title : titles(*shown)) read += title + ";";
            ADD_FAILURE() << "no tiles Bird, Cloud, Dune: " << read;
            return;
        }
        grid = shown;
    }
    ~ShownGrid()
    {
        if (model) model->destroyView();
    }
    ShownGrid(const ShownGrid&) = delete;
    ShownGrid& operator=(const ShownGrid&) = delete;

    QWidget* viewport() const { return static_cast<QAbstractScrollArea*>(grid)->viewport(); }

    // The keyboard in the grid, on Cloud: the menu key opens the menu of the tile it is on.
    void keyboardToCloud(HeldClock& clock, Data::LibraryDatabase& database)
    {
        // Offscreen, no window system gives the window back its keyboard after a menu.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        ASSERT_TRUE(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Home);
        QTest::keyClick(grid, Qt::Key_Right);
        settle(clock, database, *model);
        ASSERT_EQ(selectedTitles(*grid), std::vector<std::string>{"Cloud"});
    }

    // The menu opened on the tile titled `title` where it shows now, the way `opens` says.
    void openOn(Opens opens, const std::string& title)
    {
        const QRect place = placeOf(*grid, title);
        ASSERT_FALSE(place.isEmpty()) << "no tile " << title;
        const QPoint at = viewport()->mapFromGlobal(place.center());
        if (opens == Opens::byARightClick) {
            const QPoint global = viewport()->mapToGlobal(at);
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(viewport(), &press);
            QContextMenuEvent asked(QContextMenuEvent::Mouse, at, global);
            QApplication::sendEvent(viewport(), &asked);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport(), &release);
        } else if (opens == Opens::byTheMenuKey) {
            // As the window sends it for the menu key: to the grid, wherever the pointer is.
            QContextMenuEvent asked(QContextMenuEvent::Keyboard, QPoint(), grid->mapToGlobal(QPoint()));
            QApplication::sendEvent(grid, &asked);
        } else {
            // The menu button sits at the bottom right of the tile's square cover.
            const QPoint topLeft = viewport()->mapFromGlobal(place.topLeft());
            const int width = place.width();
            const int side = std::clamp(width / 5, 24, 44);
            const int inset = std::max(6, width / 20);
            const QPoint button = topLeft + QPoint(width - inset - side / 2, width - inset - side / 2);
            QTest::mouseMove(viewport(), button);
            QTest::mouseClick(viewport(), Qt::LeftButton, {}, button);
        }
    }
};

// The tile menu shown now, if any.
QMenu* openMenu()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("gridMoreMenu") && widget->isVisible()) return qobject_cast<QMenu*>(widget);
    return nullptr;
}

QAction* mixIn(QMenu& menu)
{
    const QString add = QString::fromStdString(Util::localizedString("MoreMenuAddToPlaylist"));
    for (QAction* entry : menu.actions())
        if (entry->menu() && entry->text() == add)
            for (QAction* playlist : entry->menu()->actions())
                if (playlist->text() == QStringLiteral("Mix")) return playlist;
    return nullptr;
}

Data::StackSection section(int kind, std::int64_t id, const std::string& text = "")
{
    Data::StackSection made;
    made.kind = kind;
    made.integerId = id;
    made.stringId = text;
    return made;
}

// A library change that moves the tiles, and what the tile opened on Cloud then shows as.
struct Change {
    const char* name;
    std::function<void(TileMenuLibrary&)> make;
    std::vector<std::string> tilesAfter;
    // Cloud's title after the change; empty: Cloud is gone, and the menu acts on nothing.
    std::string cloudAfter;
};

}  // namespace

TEST(TileMenuTiles, EveryAlbumsGridsTileMenuActsOnItsAlbumWhereverAReloadThatMovesTheTilesLands)
{
    Testing::ensureOffscreenApplication();
    Ui::installAccessibleInterfaces();
    const std::unique_ptr<QObject> keyboardMenus(Ui::installKeyboardMenus());
    struct Grid {
        const char* name;
        std::function<Data::StackSection(const TileMenuLibrary&)> section;
    };
    const Grid grids[] = {
        {"the library's albums", [](const TileMenuLibrary& l) { return section(AlbumsLocalListModel::kContentKind, l.library); }},
        {"an artist's albums", [](const TileMenuLibrary& l) { return section(AlbumsLocalArtistListModel::kContentKind, l.nina); }},
        {"a genre's albums", [](const TileMenuLibrary&) { return section(LocalGenreAlbumsListModel::kContentKind, 0, "Jazz"); }},
    };
    const Change changes[] = {
        {"an album added before Cloud", [](TileMenuLibrary& l) { l.addAlbum("Aster", "aster", 2004); },
         {"Aster", "Bird", "Cloud", "Dune"}, "Cloud"},
        {"the album before Cloud removed", [](TileMenuLibrary& l) { l.remove("Bird"); }, {"Cloud", "Dune"}, "Cloud"},
        {"the album before Cloud renamed past it", [](TileMenuLibrary& l) { l.retitle("Bird", "Egret", 2000); },
         {"Cloud", "Dune", "Egret"}, "Cloud"},
        {"Cloud renamed to the first place", [](TileMenuLibrary& l) { l.retitle("Cloud", "Aura", 2005); },
         {"Aura", "Bird", "Dune"}, "Aura"},
        {"Cloud removed", [](TileMenuLibrary& l) { l.remove("Cloud"); }, {"Bird", "Dune"}, ""},
    };
    const std::pair<Opens, const char*> openings[] = {
        {Opens::byARightClick, "a right click"}, {Opens::byTheMenuKey, "the menu key"},
        {Opens::byTheMenuButton, "the tile's menu button"}};
    const std::pair<Lands, const char*> moments[] = {
        {Lands::beforeTheMenuOpens, "the reload lands before the menu opens"},
        {Lands::whileTheMenuIsOpen, "the reload lands while the menu is open"},
        {Lands::afterTheEntryRan, "the reload lands after the entry ran"},
        {Lands::afterTheMenuClosed, "the reload lands after the menu closed"},
    };
    for (const Grid& form : grids)
        for (const Change& change : changes)
            for (const auto& [opens, opening] : openings)
                for (const auto& [lands, moment] : moments) {
                    const bool gone = change.cloudAfter.empty();
                    // A Cloud gone before the menu opens has no tile to open it on; one gone after
                    // the entry ran takes its track, which the entry added, along.
                    if (gone && lands != Lands::whileTheMenuIsOpen) continue;
                    SCOPED_TRACE(std::string(form.name) + ", " + change.name + ", " + opening + ", " + moment);
                    TileMenuLibrary library;
                    HeldClock clock;
                    ShownGrid shown(library, clock, form.section(library));
                    ASSERT_NE(shown.grid, nullptr);
                    if (opens == Opens::byTheMenuKey) {
                        ASSERT_NO_FATAL_FAILURE(shown.keyboardToCloud(clock, *library.db));
                    }

                    // The change, and the grid's reload read, its answer held on the main queue.
                    QueuedTasks& queued = clock.queued;
                    change.make(library);
                    std::promise<void> written;
                    library.db->runAsync([&written] { written.set_value(); });
                    written.get_future().wait();
                    const std::size_t before = queued.count();
                    shown.model->reload(false);
                    ASSERT_TRUE(queued.waitPast(before)) << "the reload never answered";
                    const auto landReload = [&, lands = lands](Lands at) {
                        if (lands == at) Dispatch::MainQueue::instance().runPending();
                    };

                    if (lands == Lands::beforeTheMenuOpens) {
                        // The reload's answer, and the grid given its tiles.
                        settle(clock, *library.db, *shown.model);
                        ASSERT_EQ(titles(*shown.grid), change.tilesAfter);
                    }
                    ASSERT_NO_FATAL_FAILURE(
                        shown.openOn(opens, lands == Lands::beforeTheMenuOpens ? change.cloudAfter : "Cloud"));
                    QPointer<QMenu> menu = openMenu();
                    ASSERT_NE(menu, nullptr) << "no tile menu";
                    landReload(Lands::whileTheMenuIsOpen);
                    QAction* mix = mixIn(*menu);
                    ASSERT_NE(mix, nullptr) << "no Add to Playlist > Mix in the menu";
                    mix->trigger();
                    landReload(Lands::afterTheEntryRan);
                    if (menu) menu->close();
                    landReload(Lands::afterTheMenuClosed);
                    settle(clock, *library.db, *shown.model);
                    const std::string added = gone ? "" : "cloud";
                    // Whatever the entry added, right or wrong, is waited for.
                    runUntil(clock, *library.db, [&] { return added.empty() || !library.mixTitles().empty(); });
                    settle(clock, *library.db, *shown.model);

                    EXPECT_EQ(titles(*shown.grid), change.tilesAfter);
                    EXPECT_EQ(library.mixTitles(), added);
                    EXPECT_EQ(selectedTitles(*shown.grid),
                              gone ? std::vector<std::string>{} : std::vector<std::string>{change.cloudAfter});
                    EXPECT_FALSE(shown.model->loading);
                }
}

}  // namespace TestFile_ui_TileMenuTilesTest
