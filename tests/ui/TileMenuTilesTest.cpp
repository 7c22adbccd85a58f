// SPDX-License-Identifier: GPL-3.0-or-later
// The tile menu of every library albums grid acts on the album it was opened for, however it
// opens (a right click, the menu key, the tile's menu button) and whatever a library change
// that moves the tiles does meanwhile (an album added before it, one removed before it, one
// renamed past it, the album itself renamed to another place or removed), wherever the grid's
// reload lands: before the menu opens, while it is open, after its entry ran or after it closed.
// The reload's answer is held back on the main queue (nothing pumps it here but the test), as a
// busy main thread holds it; the playlist the menu's Add to Playlist wrote is read back from the
// library file, and the tile left selected from the grid's accessibility tree.
// The Edit menu's Play Next, Copy and Remove act likewise on the album the user chose by a
// click or a key, also while the model already holds a reload's tiles that the grid has not
// laid out yet; what they did is read from the play queue, the desktop's clipboard and the
// library file, and the tile chosen from the accessibility tree.

#include "controller/app/AppController.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "controller/lists/Pasteboard.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/ShuffleSource.h"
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
#include "ui/kit/EditTarget.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/MimePasteboard.h"
#include "ui/pages/PageView.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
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
        // A file of the library's, which a removal from the library takes to the trash.
        Testing::execSql(*db, "UPDATE tracks SET genre = 'Jazz', track_number = 1, location_type = 1, location_rel_path = 'm/" + track +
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

// The grids of albums the library shows, each opened on the albums Bird, Cloud and Dune.
struct Grid {
    const char* name;
    std::function<Data::StackSection(const TileMenuLibrary&)> section;
    // Whether its albums may be removed from the library (Edit > Remove).
    bool removes = false;
};

std::vector<Grid> albumsGrids()
{
    return {
        {"the library's albums", [](const TileMenuLibrary& l) { return section(AlbumsLocalListModel::kContentKind, l.library); },
         true},
        {"an artist's albums", [](const TileMenuLibrary& l) { return section(AlbumsLocalArtistListModel::kContentKind, l.nina); }},
        {"a genre's albums", [](const TileMenuLibrary&) { return section(LocalGenreAlbumsListModel::kContentKind, 0, "Jazz"); }},
    };
}

// Each renamed album keeps its track: Egret was Bird, Aura was Cloud.
std::vector<Change> movingChanges()
{
    return {
        {"an album added before Cloud", [](TileMenuLibrary& l) { l.addAlbum("Aster", "aster", 2004); },
         {"Aster", "Bird", "Cloud", "Dune"}, "Cloud"},
        {"the album before Cloud removed", [](TileMenuLibrary& l) { l.remove("Bird"); }, {"Cloud", "Dune"}, "Cloud"},
        {"the album before Cloud renamed past it", [](TileMenuLibrary& l) { l.retitle("Bird", "Egret", 2000); },
         {"Cloud", "Dune", "Egret"}, "Cloud"},
        {"Cloud renamed to the first place", [](TileMenuLibrary& l) { l.retitle("Cloud", "Aura", 2005); },
         {"Aura", "Bird", "Dune"}, "Aura"},
        {"Cloud removed", [](TileMenuLibrary& l) { l.remove("Cloud"); }, {"Bird", "Dune"}, ""},
    };
}

}  // namespace

TEST(TileMenuTiles, EveryAlbumsGridsTileMenuActsOnItsAlbumWhereverAReloadThatMovesTheTilesLands)
{
    Testing::ensureOffscreenApplication();
    Ui::installAccessibleInterfaces();
    const std::unique_ptr<QObject> keyboardMenus(Ui::installKeyboardMenus());
    const std::vector<Grid> grids = albumsGrids();
    const std::vector<Change> changes = movingChanges();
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

namespace {

// How the user chooses an album: a click on its tile (alone or with Ctrl or Shift), or a key
// that takes the keyboard, and the selection with it, to a tile.
enum class Chooses { byAClick, byACtrlClick, byAShiftClick, byTheLeftArrow, byHome, byEnd };
// Where the grid's reload lands against the choice and the action on it. While the model is
// ahead it holds the new tiles and the grid still lays out and draws the ones it had, as when
// a second library change came while the first was being read: the program folds the second
// reload into the first, whose tiles are published before the read again that tells the grid.
enum class Meets { beforeTheChoice, choiceAndActionWhileAhead, choiceWhileAheadActionAfter, actionWhileAhead,
                   betweenChoiceAndAction };
// What the Edit menu then does with the selection.
enum class Acts { playNextAndCopy, remove };

// Each album's one track, under either of its titles.
std::string trackOf(const std::string& title)
{
    static const std::map<std::string, std::string> tracks{{"Aster", "aster"}, {"Bird", "bird"}, {"Cloud", "cloud"},
                                                           {"Dune", "dune"},   {"Egret", "bird"}, {"Aura", "cloud"}};
    const auto found = tracks.find(title);
    return found == tracks.end() ? std::string() : found->second;
}

// The title the album of `track` shows under once `change` is made; empty: it left the grid.
std::string titleAfter(const Change& change, const std::string& track)
{
    for (const auto& title : change.tilesAfter)
        if (trackOf(title) == track) return title;
    return {};
}

// The titles of the tracks document on the desktop's clipboard; none when it holds none.
std::vector<std::string> clipboardTracks()
{
    std::vector<std::string> found;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QString type = QString::fromLatin1(Controller::kTracksDocumentType);
    if (!data || !data->hasFormat(type)) return found;
    const QJsonArray items = QJsonDocument::fromJson(data->data(type)).object().value(QStringLiteral("Items")).toArray();
    for (const auto& item : items) found.push_back(item.toObject().value(QStringLiteral("title")).toString().toStdString());
    return found;
}

std::vector<std::string> queuedTracks(PlayQueue& queue)
{
    std::vector<std::string> found;
    for (std::size_t index = 0; index < queue.count(); ++index) found.push_back(queue.trackAt(index).title);
    return found;
}

// The library file's tracks, by title.
std::string libraryTracks(Data::LibraryDatabase& database)
{
    return Testing::queryText(database, "SELECT group_concat(title, ',') FROM (SELECT title FROM tracks ORDER BY title)");
}

// The library's thread held busy until let go: a read the grid asks for meanwhile waits, and
// so does its answer to the main queue.
class HeldLibrary {
public:
    explicit HeldLibrary(Data::LibraryDatabase& database)
    {
        auto opened = m_gate.get_future().share();
        database.runAsync([opened] { opened.wait(); });
    }
    ~HeldLibrary() { letGo(); }
    HeldLibrary(const HeldLibrary&) = delete;
    HeldLibrary& operator=(const HeldLibrary&) = delete;
    void letGo()
    {
        if (m_held) m_gate.set_value();
        m_held = false;
    }

private:
    std::promise<void> m_gate;
    bool m_held = true;
};

}  // namespace

TEST(TileMenuTiles, EveryAlbumsGridsEditMenuActsOnTheAlbumChosenWhereverAReloadThatMovesTheTilesLands)
{
    Testing::ensureOffscreenApplication();
    Ui::installAccessibleInterfaces();
    const std::unique_ptr<QObject> keyboardMenus(Ui::installKeyboardMenus());
    const std::vector<Grid> grids = albumsGrids();
    const std::vector<Change> changes = movingChanges();
    const std::pair<Chooses, const char*> gestures[] = {
        {Chooses::byAClick, "a click"},          {Chooses::byACtrlClick, "a Ctrl click"},
        {Chooses::byAShiftClick, "a Shift click"}, {Chooses::byTheLeftArrow, "the left arrow from Dune"},
        {Chooses::byHome, "Home"},               {Chooses::byEnd, "End"},
    };
    const std::pair<Meets, const char*> meetings[] = {
        {Meets::beforeTheChoice, "the reload lands before the choice"},
        {Meets::choiceAndActionWhileAhead, "the choice and the action while the model is ahead of the grid"},
        {Meets::choiceWhileAheadActionAfter, "the choice while the model is ahead, the action once the grid caught up"},
        {Meets::actionWhileAhead, "the choice before the reload, the action while the model is ahead"},
        {Meets::betweenChoiceAndAction, "the reload lands between the choice and the action"},
    };
    const std::pair<Acts, const char*> actions[] = {
        {Acts::playNextAndCopy, "Edit > Play Next, then Edit > Copy"}, {Acts::remove, "Edit > Remove"}};
    for (const Grid& form : grids)
        for (const Change& change : changes)
            for (const auto& [how, gesture] : gestures)
                for (const auto& [meets, moment] : meetings)
                    for (const auto& [acts, action] : actions) {
                        if (acts == Acts::remove && !form.removes) continue;
                        const bool clicks = how == Chooses::byAClick || how == Chooses::byACtrlClick ||
                                            how == Chooses::byAShiftClick;
                        // A Cloud gone before the choice has no tile to click.
                        if (clicks && meets == Meets::beforeTheChoice && change.cloudAfter.empty()) continue;
                        SCOPED_TRACE(std::string(form.name) + ", " + change.name + ", " + gesture + ", " + moment + ", " +
                                     action);
                        TileMenuLibrary library;
                        UndoStack undo;
                        auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
                        library.app->pasteboard = Ui::MimePasteboard::clipboard();
                        QApplication::clipboard()->setText(QStringLiteral("nothing copied"));
                        HeldClock clock;
                        ShownGrid shown(library, clock, form.section(library));
                        ASSERT_NE(shown.grid, nullptr);
                        shown.model->playQueue = [queue] { return std::shared_ptr<PlayQueue>(queue); };
                        shown.window.activateWindow();
                        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
                        shown.grid->setFocus();
                        ASSERT_TRUE(shown.grid->hasFocus());
                        // The keyboard on the tile its key moves from: Dune for the left arrow and
                        // Home, Bird for End.
                        if (how == Chooses::byTheLeftArrow || how == Chooses::byHome) QTest::keyClick(shown.grid, Qt::Key_End);
                        if (how == Chooses::byEnd) QTest::keyClick(shown.grid, Qt::Key_Home);
                        settle(clock, *library.db, *shown.model);

                        const bool ahead = meets == Meets::choiceAndActionWhileAhead ||
                                           meets == Meets::choiceWhileAheadActionAfter || meets == Meets::actionWhileAhead;
                        // Told of the change after the grid's own listener: a second change asks the
                        // grid again while its first read runs, and the library's thread is held from
                        // then, so that the read again waits.
                        std::optional<HeldLibrary> held;
                        const std::uint64_t listening = library.db->addChangeListener([&](const Data::DbChangeSet&) {
                            if (!ahead || held) return;
                            held.emplace(*library.db);
                            shown.model->reload(false);
                        });
                        const std::shared_ptr<void> unlisten(nullptr, [&](void*) {
                            library.db->removeChangeListener(listening);
                            if (held) held->letGo();
                        });

                        // The change, and the grid's reload read, its answer held on the main queue.
                        QueuedTasks& queued = clock.queued;
                        change.make(library);
                        std::promise<void> written;
                        library.db->runAsync([&written] { written.set_value(); });
                        written.get_future().wait();
                        const std::size_t before = queued.count();
                        shown.model->reload(false);
                        ASSERT_TRUE(queued.waitPast(before)) << "the reload never answered";

                        // The album the user chooses is the one whose tile shows where the gesture
                        // lands, as the grid shows it then.
                        std::string chosen;
                        const auto choose = [&, how = how, meets = meets] {
                            const std::vector<std::string> now = titles(*shown.grid);
                            const Qt::KeyboardModifiers modifiers = how == Chooses::byACtrlClick    ? Qt::ControlModifier
                                                                    : how == Chooses::byAShiftClick ? Qt::ShiftModifier
                                                                                                    : Qt::NoModifier;
                            switch (how) {
                            case Chooses::byACtrlClick:
                            case Chooses::byAShiftClick:
                            case Chooses::byAClick: {
                                chosen = meets == Meets::beforeTheChoice ? change.cloudAfter : "Cloud";
                                const QRect place = placeOf(*shown.grid, chosen);
                                ASSERT_FALSE(place.isEmpty()) << "no tile " << chosen;
                                QTest::mouseClick(shown.viewport(), Qt::LeftButton, modifiers,
                                                  shown.viewport()->mapFromGlobal(place.center()));
                                break;
                            }
                            case Chooses::byTheLeftArrow: {
                                const auto dune = std::find(now.begin(), now.end(), "Dune");
                                ASSERT_TRUE(dune != now.end() && dune != now.begin()) << "no tile before Dune";
                                chosen = *(dune - 1);
                                QTest::keyClick(shown.grid, Qt::Key_Left);
                                break;
                            }
                            case Chooses::byHome:
                                chosen = now.front();
                                QTest::keyClick(shown.grid, Qt::Key_Home);
                                break;
                            case Chooses::byEnd:
                                chosen = now.back();
                                QTest::keyClick(shown.grid, Qt::Key_End);
                                break;
                            }
                        };
                        const auto chosenNow = [&](bool modelAhead) {
                            const bool left = titleAfter(change, trackOf(chosen)).empty();
                            return modelAhead && left ? std::vector<std::string>{} : std::vector<std::string>{chosen};
                        };

                        if (meets == Meets::beforeTheChoice) {
                            settle(clock, *library.db, *shown.model);
                            ASSERT_EQ(titles(*shown.grid), change.tilesAfter);
                            ASSERT_NO_FATAL_FAILURE(choose());
                            EXPECT_EQ(selectedTitles(*shown.grid), chosenNow(false)) << "as chosen";
                        }
                        if (meets == Meets::actionWhileAhead || meets == Meets::betweenChoiceAndAction) {
                            ASSERT_NO_FATAL_FAILURE(choose());
                            EXPECT_EQ(selectedTitles(*shown.grid), chosenNow(false)) << "as chosen";
                        }
                        if (ahead) {
                            // The first read's answer: the model takes the new tiles and reads again,
                            // and the grid keeps the tiles it laid out.
                            Dispatch::MainQueue::instance().runPending();
                            ASSERT_TRUE(held.has_value()) << "the change was never told";
                            ASSERT_TRUE(shown.model->loading) << "the read again never began";
                            ASSERT_EQ(titles(*shown.grid), (std::vector<std::string>{"Bird", "Cloud", "Dune"}));
                        }
                        if (meets == Meets::choiceAndActionWhileAhead || meets == Meets::choiceWhileAheadActionAfter) {
                            ASSERT_NO_FATAL_FAILURE(choose());
                            EXPECT_EQ(selectedTitles(*shown.grid), chosenNow(true)) << "as chosen, the model ahead";
                        }
                        if (meets == Meets::actionWhileAhead) {
                            EXPECT_EQ(selectedTitles(*shown.grid), chosenNow(true)) << "the model ahead";
                        }
                        // The read again goes on; its answer waits on the main queue for whoever runs it.
                        if (held) held->letGo();
                        if (meets == Meets::betweenChoiceAndAction || meets == Meets::choiceWhileAheadActionAfter)
                            settle(clock, *library.db, *shown.model);

                        // The Edit menu's commands, as the window runs them on the view that has the
                        // keyboard.
                        const std::string tracksBefore = libraryTracks(*library.db);
                        Ui::EditTarget* target = Ui::EditTarget::focused();
                        ASSERT_NE(target, nullptr) << "the grid takes no Edit menu command";
                        const auto run = [&](Ui::EditTarget::Command command) {
                            if (target->canEdit(command)) target->edit(command);
                        };
                        if (acts == Acts::playNextAndCopy) {
                            run(Ui::EditTarget::Command::PlayNext);
                            run(Ui::EditTarget::Command::Copy);
                        } else {
                            run(Ui::EditTarget::Command::Remove);
                        }
                        settle(clock, *library.db, *shown.model);
                        const std::string track = trackOf(chosen);
                        const std::string after = titleAfter(change, track);
                        const bool gone = after.empty();
                        EXPECT_EQ(titles(*shown.grid), change.tilesAfter);
                        if (acts == Acts::playNextAndCopy) {
                            // Whatever Play Next queued, right or wrong, is waited for; with no tile
                            // selected it asked for nothing.
                            runUntil(clock, *library.db,
                                     [&] { return gone || queue->count() > 0 || !shown.model->hasSelection(); });
                            settle(clock, *library.db, *shown.model);
                            const std::vector<std::string> acted = gone ? std::vector<std::string>{}
                                                                        : std::vector<std::string>{track};
                            EXPECT_EQ(queuedTracks(*queue), acted) << "played next";
                            EXPECT_EQ(clipboardTracks(), acted) << "copied";
                            EXPECT_EQ(selectedTitles(*shown.grid),
                                      gone ? std::vector<std::string>{} : std::vector<std::string>{after});
                        } else {
                            // The removal asks first; the album it removes is read from the library
                            // file once it was answered.
                            runUntil(clock, *library.db, [&] {
                                return gone || library.app->currentPopup || !shown.model->hasSelection();
                            });
                            const auto asked = library.app->currentPopup;
                            EXPECT_EQ(asked != nullptr, !gone) << "the removal asked";
                            if (asked) {
                                // Its second button, as a click on it answers.
                                EXPECT_EQ(asked->buttons.size(), 2u);
                                asked->onButton(1, std::string());
                                settle(clock, *library.db, *shown.model);
                            }
                            std::string expected;
                            for (const auto& title : QString::fromStdString(tracksBefore).split(QLatin1Char(',')))
                                if (title.toStdString() != track || gone)
                                    expected += (expected.empty() ? "" : ",") + title.toStdString();
                            EXPECT_EQ(libraryTracks(*library.db), expected) << "removed";
                        }
                        EXPECT_FALSE(shown.model->loading);
                    }
}

}  // namespace TestFile_ui_TileMenuTilesTest
