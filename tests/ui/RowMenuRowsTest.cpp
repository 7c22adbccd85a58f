// SPDX-License-Identifier: GPL-3.0-or-later
// The row menu of every library track list acts on the row it was opened for, however it opens
// (a right click, the menu key, Shift+F10) and wherever a reload of the list that was already on
// its way lands: before the menu opens, while it is open, after its entry ran or after it closed,
// and where that reload's end is put off for another with its rows, in a new order, already in.
// The reload's answer is held back on the main queue (nothing pumps it here but the test), as a
// busy main thread holds it; the playlist the menu's Add to Playlist wrote is read back from the
// library file, and the rows left selected from the table's accessibility tree.

#include "controller/app/AppController.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/LocalTrackTableListModel.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/TracksLocalListModel.h"
#include "presenters/lists/TracksOfAlbumListModel.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/FocusCycle.h"
#include "ui/pages/PageView.h"
#include "ui/tracks/TrackTableView.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace TestFile_ui_RowMenuRowsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// A panel that is there without a window: the row menu offers its entries beside one.
class NoPanelWindow final : public PlaylistsPanelPresenter {
public:
    void setDockedState(std::int64_t) override {}
    void createPlaylist(int, const std::string&, bool) override {}
    void buildPlaylistsTree() override {}
};

// Where the reload that was on its way when the selection changed lands.
enum class Lands { nowhere, beforeTheMenuOpens, whileTheMenuIsOpen, afterTheEntryRan, afterTheMenuClosed };
// How the menu opens on the second row while the first is selected.
enum class Opens { byARightClick, byTheMenuKey, byShiftF10 };

// A library of the tracks first, second and third (one album, one genre), the plain playlist
// "Evening" of the three in that order, and the empty plain playlist "Mix" the menus add to.
struct RowMenuLibrary {
    Testing::LibraryFile file;
    std::shared_ptr<Data::LibraryDatabase> db{file.db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<AppController> app = AppController::create(nullptr, nullptr);
    std::int64_t album = 0, evening = 0, mix = 0, library = 0;
    std::vector<std::int64_t> tracks;

    RowMenuLibrary()
    {
        Testing::ensureOffscreenApplication();
        Dispatch::MainQueue::instance().bindToCurrentThread();
        app->libraryDatabase = db;
        app->preferences = std::make_shared<Data::LibraryPreferences>(*db);
        app->services = std::make_unique<Services>();
        app->services->playlistsPanel = std::make_shared<NoPanelWindow>();
        album = Testing::insertAlbum(*db, "Album");
        int number = 0;
        for (const char* title : {"first", "second", "third"}) {
            tracks.push_back(Testing::insertTrack(*db, title, album));
            Testing::execSql(*db, "UPDATE tracks SET genre = 'Jazz', track_number = " + std::to_string(++number) +
                                      ", location_rel_path = 'm/" + title + ".flac' WHERE track_id = " +
                                      std::to_string(tracks.back()));
        }
        Testing::execSql(*db, "INSERT INTO playlists (title, type) VALUES ('Evening', 0), ('Mix', 0)");
        evening = Testing::queryInt(*db, "SELECT playlist_id FROM playlists WHERE title = 'Evening'");
        mix = Testing::queryInt(*db, "SELECT playlist_id FROM playlists WHERE title = 'Mix'");
        EXPECT_TRUE(Data::Playlist(db.get(), evening).appendTracks(tracks));
        library = *Data::Playlist::localLibrary(*db, 1).playlistId;
        // The library's lists in the tracks' own order.
        app->preferences->setValue("LibraryTrackListSortDescriptors", "[]");
    }
    ~RowMenuLibrary()
    {
        app.reset();
        Dispatch::MainQueue::instance().clear();
    }
    // What "Mix" holds, in its order, as the library file says.
    std::string mixTitles() const
    {
        return Testing::queryText(*db, "SELECT group_concat(title, ',') FROM (SELECT t.title FROM playlists_tracks p "
                                       "JOIN tracks t USING (track_id) WHERE p.playlist_id = " +
                                           std::to_string(mix) + " ORDER BY p.position)");
    }
};

// The main queue's clock, moved on by the test alone: a timer of the program's comes due when
// everything before it is done, however long that took.
struct HeldClock {
    Dispatch::TimePoint now = Dispatch::Clock::now();
    HeldClock()
    {
        Dispatch::MainQueue::instance().setClockForTesting([this] { return now; });
    }
    ~HeldClock() { Dispatch::MainQueue::instance().setClockForTesting(nullptr); }
};

// Qt's events, the main queue's tasks and timers and the library's tasks, until none of them
// has any left to give and the list reads nothing: a write of the library makes its lists read
// their rows again.
void settle(HeldClock& clock, Data::LibraryDatabase& database, const ListModel& list)
{
    for (int turn = 0; turn < 1000; ++turn) {
        QCoreApplication::processEvents();
        const std::size_t ran = Dispatch::MainQueue::instance().runPending();
        std::promise<void> idle;
        database.runAsync([&idle] { idle.set_value(); });
        idle.get_future().wait();
        if (ran > 0 || list.loading) continue;
        Dispatch::TimePoint due;
        if (!Dispatch::MainQueue::instance().nextDueTime(due)) return;
        clock.now = std::max(clock.now, due);
    }
    ADD_FAILURE() << "the list never came to rest";
}

// The titles of the rows a reader is told are selected, in their order.
std::vector<std::string> selectedTitles(QTableView& table)
{
    std::vector<std::string> titles;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&table);
    QAccessibleTableInterface* rows = read ? read->tableInterface() : nullptr;
    if (!rows) return {"(no table for a reader)"};
    for (const int row : rows->selectedRows())
        for (int column = 0; column < rows->columnCount(); ++column) {
            QAccessibleInterface* cell = rows->cellAt(row, column);
            const std::string text = cell ? cell->text(QAccessible::Name).toStdString() : std::string();
            if (text == "first" || text == "second" || text == "third") {
                titles.push_back(text);
                break;
            }
        }
    return titles;
}

// The table's row showing `title`, and the column it shows it in; -1 for none.
std::pair<int, int> placeOf(QTableView& table, const std::string& title)
{
    const QAbstractItemModel& rows = *table.model();
    for (int row = 0; row < rows.rowCount(); ++row)
        for (int column = 0; column < rows.columnCount(); ++column)
            if (!table.isColumnHidden(column) && rows.data(rows.index(row, column)).toString().toStdString() == title)
                return {row, column};
    return {-1, -1};
}

// Chooses "Mix" under Add to Playlist in each row menu the track table opens, once the menu's
// own loop runs, with whatever the case asks done around the choice.
class MixChooser final : public QObject {
public:
    std::function<void()> beforeChoice;
    std::function<void()> afterChoice;
    int menus = 0;
    bool chosen = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (event->type() != QEvent::Show || !menu || menu->objectName() != QStringLiteral("trackTableMoreMenu"))
            return false;
        ++menus;
        QPointer<QMenu> open = menu;
        QMetaObject::invokeMethod(
            menu,
            [this, open] {
                if (!open) return;
                if (beforeChoice) beforeChoice();
                if (QAction* mix = m_mixIn(*open)) {
                    mix->trigger();
                    chosen = true;
                }
                if (afterChoice) afterChoice();
                if (open) open->close();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    static QAction* m_mixIn(QMenu& menu)
    {
        const QString add = QString::fromStdString(Util::localizedString("MoreMenuAddToPlaylist"));
        for (QAction* entry : menu.actions())
            if (entry->menu() && entry->text() == add)
                for (QAction* playlist : entry->menu()->actions())
                    if (playlist->text() == QStringLiteral("Mix")) return playlist;
        return nullptr;
    }
};

// A list of the library in a window of its own, its rows read and drawn.
struct ShownList {
    std::shared_ptr<TracksListModel> model;
    QWidget window;
    QTableView* table = nullptr;
    int firstRow = -1;
    int titleColumn = -1;

    // Fails (with `table` left null) where the list shows no table of first then second.
    ShownList(RowMenuLibrary& library, HeldClock& clock, const Data::StackSection& section)
    {
        model = std::dynamic_pointer_cast<TracksListModel>(
            makeListModel(library.app.get(), ListModelMode::App, section));
        if (!model) {
            ADD_FAILURE() << "no list";
            return;
        }
        setListViewFactory(*model, Ui::makeWindowListViewFactory());
        model->open(190.0);
        model->reload(false);
        if (!Dispatch::MainQueue::instance().runUntil([&] { return !model->loading; }, std::chrono::minutes(1))) {
            ADD_FAILURE() << "the list never read its rows";
            return;
        }
        auto* shown = model->view && model->view->table
                          ? qobject_cast<QTableView*>(Ui::trackTableWidget(*model->view->table))
                          : nullptr;
        if (!shown) {
            ADD_FAILURE() << "no table";
            return;
        }
        (new QVBoxLayout(&window))->addWidget(shown);
        window.resize(900, 400);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            ADD_FAILURE() << "the window never showed";
            return;
        }
        settle(clock, *library.db, *model);
        std::tie(firstRow, titleColumn) = placeOf(*shown, "first");
        if (firstRow < 0 || placeOf(*shown, "second") != std::make_pair(firstRow + 1, titleColumn)) {
            ADD_FAILURE() << "no rows first then second";
            return;
        }
        table = shown;
    }
    ~ShownList()
    {
        if (model) model->destroyView();
    }
    ShownList(const ShownList&) = delete;
    ShownList& operator=(const ShownList&) = delete;

    // The keyboard in the table, on "first" alone selected.
    void selectFirst(HeldClock& clock, Data::LibraryDatabase& database)
    {
        // Offscreen, no window system gives the window back its keyboard after a menu.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        table->setFocus();
        ASSERT_TRUE(table->hasFocus());
        table->setCurrentIndex(table->model()->index(firstRow, titleColumn));
        settle(clock, database, *model);
        ASSERT_EQ(selectedTitles(*table), std::vector<std::string>{"first"});
    }

    // The second row chosen the way `opens` says and its menu opened there, `between` run once
    // the row is chosen and before the menu is asked for.
    void openOnTheSecondRow(Opens opens, const std::function<void()>& between)
    {
        const QPoint at = table->visualRect(table->model()->index(firstRow + 1, titleColumn)).center();
        const QPoint global = table->viewport()->mapToGlobal(at);
        if (opens == Opens::byARightClick) {
            // The press selects the row under the pointer, then the window asks for the menu
            // there, as a window system's right click does.
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(table->viewport(), &press);
        } else {
            QTest::keyClick(table, Qt::Key_Down);
        }
        ASSERT_EQ(table->currentIndex().row(), firstRow + 1);
        between();
        if (opens == Opens::byARightClick) {
            QContextMenuEvent asked(QContextMenuEvent::Mouse, at, global);
            QApplication::sendEvent(table->viewport(), &asked);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(table->viewport(), &release);
        } else if (opens == Opens::byTheMenuKey) {
            // As the window sends it for the menu key: to the list, at its text cursor.
            const QPoint cursor = table->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent asked(QContextMenuEvent::Keyboard, cursor, table->mapToGlobal(cursor));
            QApplication::sendEvent(table, &asked);
        } else {
            QTest::keyClick(table, Qt::Key_F10, Qt::ShiftModifier);
        }
    }
};

// The reload asked now has read its rows, its answer waiting on the main queue: the read is
// queued before the marker, on the same lane of the library's thread.
void holdReloadAnswer(TracksListModel& model, Data::LibraryDatabase& database, int reloads = 1)
{
    for (int asked = 0; asked < reloads; ++asked) model.reload(false);
    std::promise<void> read;
    database.runAsync([&read] { read.set_value(); });
    read.get_future().wait();
}

Data::StackSection section(int kind, std::int64_t id, const std::string& text = "", const std::string& other = "")
{
    Data::StackSection made;
    made.kind = kind;
    made.integerId = id;
    made.stringId = text;
    made.otherStringId = other;
    return made;
}

const std::pair<Opens, const char*> kOpenings[] = {
    {Opens::byARightClick, "a right click"}, {Opens::byTheMenuKey, "the menu key"}, {Opens::byShiftF10, "Shift+F10"}};

}  // namespace

TEST(RowMenuRows, EveryTrackListsMenuActsOnTheRowItOpenedForWhereverAReloadOnItsWayLands)
{
    RowMenuLibrary library;
    HeldClock clock;
    Ui::installAccessibleInterfaces();
    const std::unique_ptr<QObject> keyboardMenus(Ui::installKeyboardMenus());
    MixChooser chooser;
    qApp->installEventFilter(&chooser);
    struct List {
        const char* name;
        Data::StackSection section;
    };
    const List lists[] = {
        {"the library's tracks", section(TracksLocalListModel::kContentKind, library.library)},
        {"a playlist's tracks", section(TracksLocalListModel::kContentKind, library.evening)},
        {"an album's tracks", section(TracksOfAlbumListModel::kContentKind, library.album, "", "library")},
        {"a genre's tracks", section(LocalGenreTracksListModel::kContentKind, 0, "Jazz")},
    };
    const std::pair<Lands, const char*> moments[] = {
        {Lands::nowhere, "no reload on its way"},
        {Lands::beforeTheMenuOpens, "the reload lands before the menu opens"},
        {Lands::whileTheMenuIsOpen, "the reload lands while the menu is open"},
        {Lands::afterTheEntryRan, "the reload lands after the entry ran"},
        {Lands::afterTheMenuClosed, "the reload lands after the menu closed"},
    };
    for (const List& list : lists) {
        SCOPED_TRACE(list.name);
        ShownList shown(library, clock, list.section);
        ASSERT_NE(shown.table, nullptr);
        for (const auto& [opens, opening] : kOpenings)
            for (const auto& [lands, moment] : moments) {
                SCOPED_TRACE(std::string(opening) + ", " + moment);
                Testing::execSql(*library.db,
                                 "DELETE FROM playlists_tracks WHERE playlist_id = " + std::to_string(library.mix));
                settle(clock, *library.db, *shown.model);
                ASSERT_NO_FATAL_FAILURE(shown.selectFirst(clock, *library.db));

                // A reload asked while "first" is selected.
                if (lands != Lands::nowhere) holdReloadAnswer(*shown.model, *library.db);
                const auto landReload = [&, lands = lands](Lands at) {
                    if (lands == at) Dispatch::MainQueue::instance().runPending();
                };
                chooser.menus = 0;
                chooser.chosen = false;
                chooser.beforeChoice = [&] { landReload(Lands::whileTheMenuIsOpen); };
                chooser.afterChoice = [&] { landReload(Lands::afterTheEntryRan); };
                ASSERT_NO_FATAL_FAILURE(
                    shown.openOnTheSecondRow(opens, [&] { landReload(Lands::beforeTheMenuOpens); }));
                landReload(Lands::afterTheMenuClosed);
                settle(clock, *library.db, *shown.model);

                EXPECT_EQ(chooser.menus, 1);
                EXPECT_TRUE(chooser.chosen) << "no Add to Playlist > Mix in the menu";
                EXPECT_EQ(library.mixTitles(), "second");
                EXPECT_EQ(selectedTitles(*shown.table), std::vector<std::string>{"second"});
                EXPECT_FALSE(shown.model->loading);
            }
    }
}

// A change heard while a reload reads puts that reload's end off for another read, its rows in
// the list already: the row menu open on the second row acts on that row's track where the new
// rows put it (a playlist's entries moved meanwhile, the second now last), not on the track now
// at its old place.
TEST(RowMenuRows, ARowMenuOpenWhileAReloadIsPutOffForAnotherActsOnItsRowWhereTheNewRowsPutIt)
{
    Ui::installAccessibleInterfaces();
    const std::unique_ptr<QObject> keyboardMenus(Ui::installKeyboardMenus());
    const std::pair<Lands, const char*> moments[] = {
        {Lands::whileTheMenuIsOpen, "the first reload lands while the menu is open"},
        {Lands::afterTheMenuClosed, "the first reload lands after the menu closed"},
    };
    for (const auto& [opens, opening] : kOpenings)
        for (const auto& [lands, moment] : moments) {
            SCOPED_TRACE(std::string(opening) + ", " + moment);
            RowMenuLibrary library;
            HeldClock clock;
            MixChooser chooser;
            qApp->installEventFilter(&chooser);
            ShownList shown(library, clock, section(TracksLocalListModel::kContentKind, library.evening));
            ASSERT_NE(shown.table, nullptr);
            ASSERT_NO_FATAL_FAILURE(shown.selectFirst(clock, *library.db));
            Testing::execSql(*library.db, "UPDATE playlists_tracks SET position = (SELECT MAX(position) + 1 FROM "
                                          "playlists_tracks WHERE playlist_id = " + std::to_string(library.evening) +
                                          ") WHERE playlist_id = " + std::to_string(library.evening) +
                                          " AND track_id = " + std::to_string(library.tracks[1]));
            // The second reload, asked while the first reads, is only remembered.
            holdReloadAnswer(*shown.model, *library.db, 2);
            const auto landReload = [&, lands = lands](Lands at) {
                if (lands == at) Dispatch::MainQueue::instance().runPending();
            };
            chooser.beforeChoice = [&] { landReload(Lands::whileTheMenuIsOpen); };
            ASSERT_NO_FATAL_FAILURE(shown.openOnTheSecondRow(opens, [] {}));
            landReload(Lands::afterTheMenuClosed);
            settle(clock, *library.db, *shown.model);

            EXPECT_EQ(chooser.menus, 1);
            EXPECT_TRUE(chooser.chosen) << "no Add to Playlist > Mix in the menu";
            EXPECT_EQ(library.mixTitles(), "second");
            EXPECT_EQ(placeOf(*shown.table, "second").first, shown.firstRow + 2) << "the entries never moved";
            EXPECT_EQ(selectedTitles(*shown.table), std::vector<std::string>{"second"});
        }
}

}  // namespace TestFile_ui_RowMenuRowsTest
