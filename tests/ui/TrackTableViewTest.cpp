// SPDX-License-Identifier: GPL-3.0-or-later
// The window's track table under Qt's offscreen platform, made by the window's list-view
// factory for a list: its rows, header and columns from the list, header rows spanning the
// table, the playing row, plays from a double click and Enter, and the selection both ways.

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/lists/Pasteboard.h"
#include "foundation/records/NavItem.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/tracks/Track.h"
#include "presenters/lists/DragPasteboard.h"
#include "tests/support/OffscreenWidgets.h"
#include "tests/support/TempDir.h"
#include "tests/ui/TrackTablePage.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/theme/Palette.h"
#include "ui/pages/PageView.h"
#include "remote/core/RecordingRemoteControl.h"
#include "ui/kit/EditTarget.h"
#include "ui/kit/MimePasteboard.h"
#include "ui/pages/StackItem.h"
#include "ui/tracks/TrackTableHeader.h"
#include "ui/tracks/TrackTableView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QWheelEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QTest>

#include <QUrl>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace TestFile_ui_TrackTableViewTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) new QApplication(argc, argv);
}

constexpr int kTitle = static_cast<int>(TrackListColumn::Title);
constexpr int kArtist = static_cast<int>(TrackListColumn::Artist);
constexpr int kDuration = static_cast<int>(TrackListColumn::Duration);

Data::Track tableTrack(const std::string& title, std::optional<int> disc = std::nullopt,
                       std::optional<std::string> grouping = std::nullopt)
{
    Data::Track track;
    track.type = Data::TrackType::fileTrack;
    track.title = title;
    track.locationRelPath = title + ".flac";
    track.discNumber = disc;
    track.grouping = std::move(grouping);
    track.totalTime = 75.0;
    return track;
}

// A list whose rows the test sets; it records what the table asks of it.
class ShownTracks final : public TracksListModel {
public:
    explicit ShownTracks(int kind = 0, AppController* app = nullptr)
        : TracksListModel(app, ListModelMode::App, nullptr), m_kind(kind)
    {
    }
    // Pastes take any tracks document; the texts are kept.
    bool canPaste(const std::string& text) const override { return !text.empty(); }
    void paste(const std::string& text) override { pasted.push_back(text); }
    std::vector<std::string> pasted;
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return true; }
    int tableKind() const override { return m_kind; }
    // A reload fetches `refetched` when set, as the library's rows after an edit of their files.
    void fetchTracks(std::function<void(bool)> done) override
    {
        if (refetched) {
            rows.clear();
            for (const auto& track : *refetched) rows.push_back(std::make_shared<const Data::Track>(track));
            tableRows.clear();
            // An album's rows: its disc and grouping headers made again from the tracks.
            if (regroup) buildGroupRows();
            totalCount = rows.size();
            refetched.reset();
        }
        ++fetches;
        done(true);
    }
    std::optional<std::vector<Data::Track>> refetched;
    bool regroup = false;
    int fetches = 0;
    std::vector<int> availableColumns() const override { return offered; }
    std::vector<int> offered = {kTitle, kArtist, kDuration};
    std::vector<int> defaultColumns() const override { return {kTitle, kDuration}; }
    std::optional<int> sortColumn() const override { return sortedBy; }
    bool sortAscending() const override { return ascending; }
    bool setSortColumn(int column, bool up) override
    {
        sortAsks.emplace_back(column, up);
        if (column == kArtist) return false;
        sortedBy = column;
        ascending = up;
        return true;
    }
    std::string readColumnsPreference() const override { return storedLayout; }
    void writeColumnsPreference(const std::string& layout) override { storedLayout = layout; }
    std::optional<int> sortedBy;
    bool ascending = true;
    std::vector<std::pair<int, bool>> sortAsks;
    std::string storedLayout;
    bool playFrom(std::size_t row, bool startAtRow) override
    {
        played.emplace_back(row, startAtRow);
        return true;
    }
    void setTracks(const std::vector<Data::Track>& tracks, bool grouped)
    {
        rows.clear();
        for (const auto& track : tracks) rows.push_back(std::make_shared<const Data::Track>(track));
        if (grouped) buildGroupRows();
        else tableRows.clear();
        totalCount = rows.size();
        reloadView(0, false);
    }
    std::vector<std::pair<std::size_t, bool>> played;
    // The more menu: one entry, and how often the table asked for it.
    void buildMoreMenu() override
    {
        ++menusBuilt;
        moreMenu.clear();
        moreMenu.emplace_back("Play next", [] {});
    }
    int menusBuilt = 0;

private:
    int m_kind;
};

// A playlist's table: it moves its rows, takes library playlist 5 and files, and records what
// it was handed.
class DropTracks final : public TracksListModel {
public:
    DropTracks() : TracksListModel(nullptr, ListModelMode::App, nullptr) {}
    int contentKind() const override { return 39; }
    bool isLocalContent() const override { return true; }
    void fetchTracks(std::function<void(bool)> done) override { done(true); }
    std::vector<int> availableColumns() const override { return {kTitle}; }
    std::vector<int> defaultColumns() const override { return {kTitle}; }
    bool canReorderTracks() const override { return true; }
    void reorderTracks(const std::vector<std::size_t>& tracks, std::size_t at) override { moves.emplace_back(tracks, at); }
    bool canDropPlaylist(std::int64_t id) const override { return id == 5; }
    void dropPlaylist(std::int64_t id, std::size_t at) override { playlists.emplace_back(id, at); }
    bool canDropFiles() const override { return true; }
    void dropFiles(const std::vector<std::string>& paths, std::size_t at, bool) override { files.emplace_back(paths, at); }
    void setTracks(const std::vector<Data::Track>& tracks, bool grouped)
    {
        rows.clear();
        for (const auto& track : tracks) rows.push_back(std::make_shared<const Data::Track>(track));
        if (grouped) buildGroupRows();
        else tableRows.clear();
        totalCount = rows.size();
        reloadView(0, false);
    }
    std::vector<std::pair<std::vector<std::size_t>, std::size_t>> moves;
    std::vector<std::pair<std::int64_t, std::size_t>> playlists;
    std::vector<std::pair<std::vector<std::string>, std::size_t>> files;
};

// A list that holds a page of its source at a time and fetches the next one when asked.
class PagedTracks final : public TracksListModel {
public:
    PagedTracks() : TracksListModel(nullptr, ListModelMode::App, nullptr) {}
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return true; }
    std::vector<int> availableColumns() const override { return {kTitle, kDuration}; }
    std::vector<int> defaultColumns() const override { return {kTitle, kDuration}; }
    void fetchTracks(std::function<void(bool)> done) override
    {
        rows.clear();
        m_append();
        done(true);
    }
    void fetchMoreTracks(std::function<void(bool)> done) override
    {
        ++pagesFetched;
        m_append();
        done(true);
    }
    static constexpr std::size_t kPage = 60;
    static constexpr std::size_t kSource = 200;
    int pagesFetched = 0;

private:
    void m_append()
    {
        const std::size_t from = rows.size();
        for (std::size_t i = from; i < std::min(from + kPage, kSource); ++i)
            rows.push_back(std::make_shared<const Data::Track>(tableTrack("track " + std::to_string(i))));
        totalCount = kSource;
        requestedCount = rows.size();
    }
};

// The table's rows as Qt's own delegate draws them, every text shaped and elided again.
QImage drawnByTheStyle(QTableView& table)
{
    QAbstractItemDelegate* own = table.itemDelegate();
    QStyledItemDelegate plain;
    table.setItemDelegate(&plain);
    const QImage drawn = table.viewport()->grab().toImage();
    table.setItemDelegate(own);
    return drawn;
}

// One notch of the wheel down, taken by the page's scroller as the page takes a notch over
// its table (the table, as high as its rows, has nothing to scroll).
void wheelDown(QScrollBar* scroller)
{
    QWheelEvent wheel(QPointF(1, 1), scroller->mapToGlobal(QPointF(1, 1)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroller, &wheel);
}

struct TrackTable : ::testing::Test {
    TrackTable() { ensureApplication(); }
    std::shared_ptr<ShownTracks> shown(int kind = 0)
    {
        auto model = std::make_shared<ShownTracks>(kind);
        model->viewFactory = Ui::makeWindowListViewFactory();
        model->createView();
        return model;
    }
    // The table of one track "a" with that stored layout, `width` wide and on screen.
    static QTableView* shownTable(ShownTracks& model, const std::string& layout, int width)
    {
        model.storedLayout = layout;
        model.viewFactory = Ui::makeWindowListViewFactory();
        model.createView();
        QTableView* table = tableOf(model);
        if (!table) return nullptr;
        model.setTracks({tableTrack("a")}, false);
        table->resize(width, 400);
        table->show();
        QCoreApplication::sendPostedEvents();
        return table;
    }
    static QTableView* tableOf(ListModel& model)
    {
        if (!model.view || !model.view->table) return nullptr;
        return qobject_cast<QTableView*>(Ui::trackTableWidget(*model.view->table));
    }
    // `table` in `page` as the window's pages hold one, 800 × 400, with `count` rows; laid out
    // until the page scrolls further than `reach` (the page lays the grown table out over a
    // few rounds of posted layout requests).
    static void fillPage(ShownTracks& model, QTableView& table, QScrollArea& page, int count, int reach)
    {
        std::vector<Data::Track> tracks;
        for (int i = 0; i < count; ++i) tracks.push_back(tableTrack("row " + std::to_string(i)));
        Testing::putTableInPage(page, &table, QSize(800, 400));
        model.setTracks(tracks, false);
        for (int round = 0; round < 10 && page.verticalScrollBar()->maximum() <= reach; ++round)
            QCoreApplication::processEvents();
    }
    static QString cell(QTableView& table, int row, int column)
    {
        return table.model()->data(table.model()->index(row, column), Qt::DisplayRole).toString();
    }
};

}  // namespace

TEST_F(TrackTable, TheFactoryGivesATrackListItsTableWithTheListsColumns)
{
    struct Case {
        const char* name;
        int kind;
        int titleColumn;
    };
    // Every list but the trash leads with a column of its own.
    for (const Case& c : {Case{"library", 0, 1}, Case{"trash", kTrackListTypeWithoutLeadingColumn, 0}}) {
        SCOPED_TRACE(c.name);
        auto model = shown(c.kind);
        QTableView* table = tableOf(*model);
        ASSERT_NE(table, nullptr);
        model->setTracks({tableTrack("one"), tableTrack("two\nsecond line"), tableTrack("three")}, false);
        table->resize(800, 600);
        table->show();
        ASSERT_EQ(table->model()->rowCount(), 3);
        ASSERT_EQ(table->model()->columnCount(), c.titleColumn + 3);
        EXPECT_EQ(table->rowHeight(0), 41);
        EXPECT_EQ(table->horizontalHeader()->height(), 35);
        EXPECT_EQ(cell(*table, 0, c.titleColumn), "one");
        // A one-line cell shows the first line.
        EXPECT_EQ(cell(*table, 1, c.titleColumn), "two");
        EXPECT_EQ(cell(*table, 0, c.titleColumn + 1), "01:15");
        EXPECT_EQ(table->model()->headerData(c.titleColumn, Qt::Horizontal).toString().toStdString(),
                  model->columns[0].headerTitle);
        // The artists column is offered but not shown by default.
        EXPECT_FALSE(table->isColumnHidden(c.titleColumn + 1));
        EXPECT_TRUE(table->isColumnHidden(c.titleColumn + 2));
        EXPECT_EQ(model->view->table->firstVisibleRow(), std::optional<std::size_t>(0));
        EXPECT_EQ(model->view->table->lastVisibleRow(), std::optional<std::size_t>(2));
        model->destroyView();
    }
}

TEST_F(TrackTable, AnEmptyOrShrunkListAsksNothingBeyondItsRows)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    table->resize(800, 600);
    table->show();
    // No row shows: the port says so instead of row 0.
    EXPECT_EQ(model->view->table->firstVisibleRow(), std::nullopt);
    EXPECT_EQ(model->view->table->lastVisibleRow(), std::nullopt);
    model->setTracks({tableTrack("a"), tableTrack("b"), tableTrack("c")}, false);
    // The rows go before the table hears of it: every read checks them again.
    model->rows.resize(1);
    EXPECT_EQ(cell(*table, 2, 1), "");
    EXPECT_EQ(cell(*table, 0, 1), "a");
    for (std::size_t row : {0u, 2u, 5u, 1000000u}) {
        model->view->table->reloadRow(row);
        model->view->table->refreshRowStates(row);
        model->view->table->scrollTo(row, true);
    }
    model->view->table->refreshRowStates(std::nullopt);
    model->reloadView(0, false);
    EXPECT_EQ(table->model()->rowCount(), 1);
    model->destroyView();
}

TEST_F(TrackTable, HeaderRowsSpanTheTableAndDiscHeadersAreNotSelectable)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    model->setTracks({tableTrack("a", 1), tableTrack("b", 2)}, true);
    ASSERT_EQ(model->tableRowCount(), 4u);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const bool disc = model->tableRows[static_cast<std::size_t>(row)].kind == TracksListModel::kDiscRow;
        EXPECT_EQ(table->columnSpan(row, 0), disc ? table->model()->columnCount() : 1);
        EXPECT_EQ(bool(table->model()->flags(table->model()->index(row, 1)) & Qt::ItemIsSelectable), !disc);
        // The caption is the spanning cell's, which Qt reads from the first column.
        if (disc) {
            EXPECT_EQ(cell(*table, row, 0).toStdString(), model->tableRows[static_cast<std::size_t>(row)].title);
        }
    }
    model->destroyView();
}

TEST_F(TrackTable, ADoubleClickOrEnterPlaysFromTheRowAndSelectionsGoBothWays)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    model->setTracks({tableTrack("a"), tableTrack("b"), tableTrack("c")}, false);
    table->resize(800, 600);
    table->show();
    const QPoint second = table->visualRect(table->model()->index(1, 1)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(model->selectedIndexes(), (std::vector<std::size_t>{1}));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second);
    ASSERT_EQ(model->played.size(), 1u);
    EXPECT_EQ(model->played.back(), std::make_pair(std::size_t{1}, true));
    table->setCurrentIndex(table->model()->index(2, 1));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_EQ(model->played.size(), 2u);
    EXPECT_EQ(model->played.back().first, 2u);

    // The list's own selection shows in the table, and is not handed back to it.
    model->view->table->selectRows({0, 2});
    std::vector<int> selected;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) selected.push_back(index.row());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int>{0, 2}));
    model->destroyView();
}

TEST_F(TrackTable, AReloadKeepsTheCurrentRowTheSelectionAndTheFocusOnTheirTracksWhereverTheyMove)
{
    // Rows a b c d; the keyboard on c, with c and d selected. The reload lists the same tracks
    // as new records (an edit rewrote their files), moved.
    struct Case {
        const char* name;
        std::vector<std::string> after;
        int current;
        std::vector<int> selected;
        // The track Return then plays: the keyboard's own, or the one that took its place.
        const char* played = "c";
    };
    const Case cases[] = {
        {"the same rows", {"a", "b", "c", "d"}, 2, {2, 3}},
        {"a track in front", {"new", "a", "b", "c", "d"}, 3, {3, 4}},
        {"turned round", {"d", "c", "b", "a"}, 1, {0, 1}},
        {"the keyboard's track removed: the row that took its place", {"a", "b", "d"}, 2, {2}, "d"},
        {"the keyboard's track removed from the end: the row before", {"a", "b"}, 1, {}, "b"},
    };
    for (const Case& with : cases) {
        SCOPED_TRACE(with.name);
        auto model = shown();
        QTableView* table = tableOf(*model);
        ASSERT_NE(table, nullptr);
        model->setTracks({tableTrack("a"), tableTrack("b"), tableTrack("c"), tableTrack("d")}, false);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->addWidget(table);
        window.resize(800, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        table->setFocus();
        table->setCurrentIndex(table->model()->index(2, 1));
        QTest::keyClick(table, Qt::Key_Down, Qt::ShiftModifier);
        ASSERT_EQ(model->selectedIndexes(), (std::vector<std::size_t>{2, 3}));
        table->selectionModel()->setCurrentIndex(table->model()->index(2, 1), QItemSelectionModel::NoUpdate);

        std::vector<Data::Track> after;
        for (const std::string& title : with.after) after.push_back(tableTrack(title));
        model->refetched = after;
        const int fetched = model->fetches;
        model->reload(false);
        for (int round = 0; round < 100 && (model->fetches == fetched || model->loading); ++round)
            QCoreApplication::processEvents();
        ASSERT_EQ(model->fetches, fetched + 1);

        EXPECT_EQ(table->currentIndex().row(), with.current);
        std::vector<int> selected;
        for (const QModelIndex& index : table->selectionModel()->selectedRows()) selected.push_back(index.row());
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, with.selected);
        EXPECT_EQ(model->selectedIndexes(), std::vector<std::size_t>(with.selected.begin(), with.selected.end()));
        EXPECT_TRUE(table->hasFocus());
        // Return plays the track the keyboard was on.
        QTest::keyClick(table, Qt::Key_Return);
        ASSERT_EQ(model->played.size(), 1u);
        EXPECT_EQ(model->rows[model->played.back().first]->title, with.played);
        column->removeWidget(table);
        table->setParent(nullptr);
        model->destroyView();
    }
}

// What a table row reads as: a track's title, a grouping header's caption, or "disc N" for
// the Nth disc header (whose caption is the translators').
std::string rowText(const ShownTracks& model, int row)
{
    if (row < 0 || std::size_t(row) >= model.tableRowCount()) return "(no row)";
    if (const auto track = model.trackForRow(std::size_t(row))) return model.rows[*track]->title;
    if (model.tableRows[std::size_t(row)].kind != TracksListModel::kDiscRow) return model.tableRows[std::size_t(row)].title;
    int disc = 0;
    for (int before = 0; before <= row; ++before)
        if (model.tableRows[std::size_t(before)].kind == TracksListModel::kDiscRow) ++disc;
    return "disc " + std::to_string(disc);
}

// "title" is track `title` on disc 1 with no grouping; "title/G" the same in grouping G;
// "title@N" on disc N.
Data::Track albumTrack(const std::string& spelled)
{
    const auto slash = spelled.find('/');
    const auto at = spelled.find('@');
    const std::string title = spelled.substr(0, std::min(slash, at));
    return tableTrack(title, at == std::string::npos ? 1 : std::stoi(spelled.substr(at + 1)),
                      slash == std::string::npos ? std::nullopt : std::optional<std::string>(spelled.substr(slash + 1)));
}

TEST_F(TrackTable, AReloadLeavesTheKeyboardOnTheRowItWasOnOfEveryKindAndDownGoesOnFromThere)
{
    // An album's rows with their headers; the keyboard on one of them, nothing selected (as Tab
    // leaves it on arriving); the reload lists the album again (the library's re-sync after
    // the start), the table keeping the keyboard or having lent it to another control meanwhile.
    // Down then chooses the row after the keyboard's, which the metadata panel and every
    // action on the selection take.
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::string keyboardOn;
        std::vector<std::string> after;
        std::string downChooses;
    };
    const std::vector<std::string> twoGroupings{"a/Quartets", "b/Quartets", "c/Trios", "d/Trios"};
    const std::vector<std::string> twoDiscs{"a@1", "b@1", "c@2", "d@2"};
    const Case cases[] = {
        {"the first grouping header, the same rows", twoGroupings, "Quartets", twoGroupings, "a"},
        {"a middle grouping header, the same rows", twoGroupings, "Trios", twoGroupings, "c"},
        {"a grouping header, a track come in front of it", twoGroupings, "Trios",
         {"new/Quartets", "a/Quartets", "b/Quartets", "c/Trios", "d/Trios"}, "c"},
        {"a grouping header, a track before it gone", twoGroupings, "Trios", {"a/Quartets", "c/Trios", "d/Trios"}, "c"},
        {"a grouping header gone with its tracks: the row that took its place", twoGroupings, "Trios",
         {"a/Quartets", "b/Quartets", "e/Duos", "f/Duos"}, "e"},
        {"the first disc header, the same rows", twoDiscs, "disc 1", twoDiscs, "a"},
        {"the last disc header, a track come in front of it", twoDiscs, "disc 2", {"new@1", "a@1", "b@1", "c@2", "d@2"},
         "c"},
        {"a track before a header, a track come in front", twoGroupings, "b",
         {"new/Quartets", "a/Quartets", "b/Quartets", "c/Trios", "d/Trios"}, "Trios"},
        {"a track, the same rows", twoGroupings, "a", twoGroupings, "b"},
    };
    for (const Case& with : cases) {
        for (const bool lent : {false, true}) {
            SCOPED_TRACE(std::string(with.name) + (lent ? ", the keyboard on another control meanwhile" : ""));
            auto model = shown();
            QTableView* table = tableOf(*model);
            ASSERT_NE(table, nullptr);
            std::vector<Data::Track> before;
            for (const std::string& spelled : with.before) before.push_back(albumTrack(spelled));
            model->setTracks(before, true);
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            column->addWidget(table);
            auto* other = new QPushButton(QStringLiteral("Other"), &window);
            column->addWidget(other);
            window.resize(800, 400);
            window.show();
            QApplication::setActiveWindow(&window);
            table->setFocus();
            int start = -1;
            for (int row = 0; row < int(model->tableRowCount()) && start < 0; ++row)
                if (rowText(*model, row) == with.keyboardOn) start = row;
            ASSERT_GE(start, 0) << with.keyboardOn;
            table->selectionModel()->setCurrentIndex(table->model()->index(start, 1), QItemSelectionModel::NoUpdate);
            ASSERT_TRUE(model->selectedIndexes().empty());
            if (lent) other->setFocus();

            std::vector<Data::Track> after;
            for (const std::string& spelled : with.after) after.push_back(albumTrack(spelled));
            model->refetched = after;
            model->regroup = true;
            const int fetched = model->fetches;
            model->reload(false);
            for (int round = 0; round < 100 && (model->fetches == fetched || model->loading); ++round)
                QCoreApplication::processEvents();
            ASSERT_EQ(model->fetches, fetched + 1);
            if (lent) table->setFocus();
            ASSERT_TRUE(table->hasFocus());

            QTest::keyClick(table, Qt::Key_Down);
            const auto chosen = model->selectedIndexes();
            ASSERT_EQ(chosen.size(), 1u);
            EXPECT_EQ(rowText(*model, int(chosen.front())), with.downChooses);
            EXPECT_EQ(rowText(*model, table->currentIndex().row()), with.downChooses);
            column->removeWidget(table);
            table->setParent(nullptr);
            model->destroyView();
        }
    }
}

TEST_F(TrackTable, OnlyTheRowsThatGainOrLoseThePlayingMarkAreDrawnAgain)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    model->setTracks({tableTrack("a"), tableTrack("b"), tableTrack("c")}, false);
    std::vector<int> changed;
    QObject::connect(table->model(), &QAbstractItemModel::dataChanged, table,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int row = from.row(); row <= to.row(); ++row) changed.push_back(row);
                     });
    model->playingRow = 1;
    model->view->table->refreshRowStates(1);
    EXPECT_EQ(changed, (std::vector<int>{1}));
    changed.clear();
    model->playingRow = 2;
    model->view->table->refreshRowStates(2);
    EXPECT_EQ(changed, (std::vector<int>{1, 2}));
    EXPECT_NE(table->model()->data(table->model()->index(2, 1), Qt::ForegroundRole).value<QColor>(),
              table->model()->data(table->model()->index(1, 1), Qt::ForegroundRole).value<QColor>());
    model->destroyView();
}

TEST_F(TrackTable, HeaderClicksSortThroughTheListAndTheIndicatorShowsWhatItSorts)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    model->setTracks({tableTrack("a"), tableTrack("b")}, false);
    table->resize(900, 400);
    table->show();
    QHeaderView* header = table->horizontalHeader();
    header->showSection(3);
    auto click = [&](int column) {
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    struct Step {
        const char* name;
        int column;
        std::pair<int, bool> asked;
        bool indicator;
        int indicatorColumn;
        Qt::SortOrder order;
    };
    const std::vector<Step> steps = {
        {"title, first click", 1, {kTitle, true}, true, 1, Qt::AscendingOrder},
        {"title again", 1, {kTitle, false}, true, 1, Qt::DescendingOrder},
        {"duration", 2, {kDuration, true}, true, 2, Qt::AscendingOrder},
        // The list refuses the artists column: the indicator stays on the duration.
        {"artists, refused", 3, {kArtist, true}, true, 2, Qt::AscendingOrder},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        click(step.column);
        ASSERT_FALSE(model->sortAsks.empty());
        EXPECT_EQ(model->sortAsks.back(), step.asked);
        EXPECT_EQ(header->isSortIndicatorShown(), step.indicator);
        EXPECT_EQ(header->sortIndicatorSection(), step.indicatorColumn);
        EXPECT_EQ(header->sortIndicatorOrder(), step.order);
    }
    model->destroyView();
}

TEST_F(TrackTable, WidthsAndOrderTheUserSetsAreTheLayoutTheListStores)
{
    auto model = std::make_shared<ShownTracks>();
    model->storedLayout = R"([{"id":"Title","visible":true,"width":200.0},{"id":"Duration","visible":true,"width":60.0},)"
                          R"({"id":"Artists","visible":false,"width":90.0}])";
    model->viewFactory = Ui::makeWindowListViewFactory();
    model->createView();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    model->setTracks({tableTrack("a")}, false);
    table->resize(900, 400);
    table->show();
    // Read back as stored, the widest taking the room the table has left.
    EXPECT_EQ(table->columnWidth(2), 60);
    EXPECT_EQ(table->columnWidth(1), table->viewport()->width() - table->columnWidth(0) - 60);
    EXPECT_TRUE(table->isColumnHidden(3));
    QHeaderView* header = table->horizontalHeader();
    header->resizeSection(2, 75);
    // Widths stay within the list's bounds.
    header->resizeSection(1, 5000);
    // The duration goes before the title; the leading column cannot be moved from the front.
    header->moveSection(2, 1);
    QCoreApplication::sendPostedEvents();
    header->moveSection(1, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(header->logicalIndex(0), 0);
    model->close(true);
    EXPECT_EQ(model->storedLayout, R"([{"id":"Duration","visible":true,"width":75.0},{"id":"Title","visible":true,"width":1000.0},)"
                                   R"({"id":"Artists","visible":false,"width":90.0}])");
    model->destroyView();
}

// A table narrower than its columns: the widest are cut until the columns fit, the list keeps
// the widths it stores, and a wider table gives them back with the room it has left.
TEST_F(TrackTable, ColumnsFitTheTableWidestFirstAndComeBackWhenItWidens)
{
    auto model = std::make_shared<ShownTracks>();
    QTableView* table = shownTable(*model,
                                   R"([{"id":"Title","visible":true,"width":266.0},{"id":"Duration","visible":true,"width":50.0},)"
                                   R"({"id":"Artists","visible":true,"width":266.0}])",
                                   500);
    ASSERT_NE(table, nullptr);
    const auto shownWidths = [table] {
        return std::vector<int>{table->columnWidth(1), table->columnWidth(2), table->columnWidth(3)};
    };
    const int room = table->viewport()->width() - table->columnWidth(0);
    const auto narrow = shownWidths();
    // The narrow column's width: its stored one, or what its title asks for beside a sort mark.
    auto* titles = dynamic_cast<Ui::TrackTableHeader*>(table->horizontalHeader());
    ASSERT_NE(titles, nullptr);
    const int duration = std::max(50, titles->wholeTitleWidth(2));
    EXPECT_EQ(narrow[0] + narrow[1] + narrow[2], room);
    EXPECT_EQ(narrow[1], duration) << "the narrow column keeps its width";
    EXPECT_LE(std::abs(narrow[0] - narrow[2]), 1) << "the two wide ones share the cut";
    EXPECT_EQ(table->horizontalHeader()->length(), table->viewport()->width()) << "nothing past the right edge";
    table->resize(1200, 400);
    QCoreApplication::sendPostedEvents();
    // Wider than the stored widths: the two wide ones share the room left, the narrow one
    // keeps its own.
    const auto wide = shownWidths();
    EXPECT_EQ(wide[0] + wide[1] + wide[2], table->viewport()->width() - table->columnWidth(0));
    EXPECT_EQ(wide[1], duration);
    EXPECT_LE(std::abs(wide[0] - wide[2]), 1);
    EXPECT_GT(wide[0], 266);
    // A column too narrow for its title cuts it at its end; the model keeps it whole.
    auto* header = dynamic_cast<Ui::TrackTableHeader*>(table->horizontalHeader());
    ASSERT_NE(header, nullptr);
    const QString title = table->model()->headerData(3, Qt::Horizontal).toString();
    EXPECT_EQ(header->shownTitle(3), title);
    // As narrow as a short column with a long title ("Bit Depth" at its least width).
    header->setMinimumSectionSize(8);
    header->resizeSection(3, header->fontMetrics().horizontalAdvance(title) / 2);
    const QString cut = header->shownTitle(3);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(title.startsWith(cut.chopped(1))) << cut.toStdString();
    EXPECT_EQ(table->model()->headerData(3, Qt::Horizontal).toString(), title);
    header->resizeSection(3, 266);
    // Wide again, the title shows whole again (the cut one was kept for the narrow width only).
    EXPECT_EQ(header->shownTitle(3), title);
    // Narrow again, then closed: the stored layout holds the list's own widths.
    table->resize(450, 400);
    QCoreApplication::sendPostedEvents();
    model->close(true);
    EXPECT_EQ(model->storedLayout, R"([{"id":"Title","visible":true,"width":266.0},{"id":"Duration","visible":true,"width":50.0},)"
                                   R"({"id":"Artists","visible":true,"width":266.0}])");
    model->destroyView();
}

// A column the table is sorted by shows its sort mark beside its whole title when it is as
// wide as the header asks for its title: the mark's room is left out of the title's once.
TEST_F(TrackTable, ASortedColumnAsWideAsItsTitleShowsItWhole)
{
    auto model = std::make_shared<ShownTracks>();
    QTableView* table = shownTable(*model,
                                   R"([{"id":"Title","visible":true,"width":266.0},{"id":"Duration","visible":true,"width":50.0}])",
                                   800);
    ASSERT_NE(table, nullptr);
    auto* header = dynamic_cast<Ui::TrackTableHeader*>(table->horizontalHeader());
    ASSERT_NE(header, nullptr);
    header->setMinimumSectionSize(8);
    for (const int column : {1, 2}) {
        const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
        SCOPED_TRACE(title.toStdString());
        // Sized while not sorted, then sorted by it: the width kept room for the mark.
        header->setSortIndicatorShown(false);
        header->resizeSection(column, header->wholeTitleWidth(column));
        EXPECT_EQ(header->shownTitle(column), title) << "not sorted";
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, Qt::AscendingOrder);
        EXPECT_EQ(header->shownTitle(column), title) << "sorted at the width it had";
        header->resizeSection(column, header->wholeTitleWidth(column));
        EXPECT_EQ(header->shownTitle(column), title) << "sorted, sized again";
    }
    model->destroyView();
}

TEST_F(TrackTable, TheHiResAndSourceHeadersShowTheirIconsAtTheirLeftEdge)
{
    auto model = std::make_shared<ShownTracks>();
    model->offered = {kTitle, static_cast<int>(TrackListColumn::HiRes), static_cast<int>(TrackListColumn::Source)};
    QTableView* table = shownTable(*model,
                                   R"([{"id":"Title","visible":true,"width":200.0},{"id":"HiRes","visible":true,"width":60.0},)"
                                   R"({"id":"Source","visible":true,"width":80.0}])",
                                   900);
    ASSERT_NE(table, nullptr);
    QHeaderView* header = table->horizontalHeader();
    header->resizeSection(1, 200);
    header->resizeSection(2, 60);
    header->resizeSection(3, 80);
    const QImage image = header->grab().toImage();
    const double ratio = image.devicePixelRatio();
    // The icon's colour (grey 0.784 in the dark theme) in the square 5 in from the section's
    // left edge; the title's own text stands further right, centred.
    const auto iconPixels = [&](int column) {
        const int left = header->sectionViewportPosition(column) + 5;
        int found = 0;
        for (int y = 0; y < header->height(); ++y)
            for (int x = left; x < left + 12; ++x) {
                const QColor c = image.pixelColor(int(x * ratio), int(y * ratio));
                if (std::abs(c.red() - 200) < 30 && std::abs(c.green() - 200) < 30 && std::abs(c.blue() - 200) < 30) ++found;
            }
        return found;
    };
    EXPECT_GT(iconPixels(2), 10) << "level bars";
    EXPECT_GT(iconPixels(3), 10) << "map pin";
    EXPECT_EQ(iconPixels(1), 0) << "the title column has no icon";
    // The icons stand instead of the titles, which the model keeps for readers.
    auto* ours = dynamic_cast<Ui::TrackTableHeader*>(header);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->shownTitle(2), QString());
    EXPECT_EQ(table->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("HiRes"));
    EXPECT_NE(ours->shownTitle(1), QString());
    model->destroyView();
}

TEST_F(TrackTable, ARowShowsTheCoverItsListHandsIt)
{
    auto model = shown();
    model->showTrackImages = true;
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    model->setTracks({tableTrack("a"), tableTrack("b")}, false);
    table->resize(600, 300);
    table->show();
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "PNG"));
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(png.begin(), png.end());
    auto centreOf = [&](int row) {
        // The cover sits under the play button, right of the other two.
        const QPoint centre = Ui::trackRowFrames(table->visualRect(table->model()->index(row, 0))).cover.center().toPoint();
        return table->viewport()->grab().toImage().pixelColor(centre * table->devicePixelRatioF());
    };
    struct Step {
        const char* name;
        std::size_t row;
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        bool redOnRow1;
    };
    const std::vector<Step> steps = {
        {"a cover for row 1", 1, bytes, true},
        {"a row beyond the list", 7, bytes, true},
        {"bytes that are no image", 1, std::make_shared<const std::vector<std::uint8_t>>(3, 0x42), false},
        {"the cover again", 1, bytes, true},
        {"no cover", 1, nullptr, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        model->view->table->setRowImage(step.row, step.bytes);
        EXPECT_EQ(centreOf(1) == QColor(255, 0, 0), step.redOnRow1);
        EXPECT_NE(centreOf(0), QColor(255, 0, 0));
    }
    // The answer "no cover" for a row that shows none changes nothing on screen: no frame is
    // drawn for it (each row coming into view asks). A cover that comes is drawn.
    QCoreApplication::processEvents();
    Testing::PaintCounter painted(table->viewport());
    model->view->table->setRowImage(0, nullptr);
    model->view->table->setRowImage(1, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(painted.paints, 0);
    model->view->table->setRowImage(1, bytes);
    QCoreApplication::processEvents();
    EXPECT_EQ(painted.paints, 1);
    model->destroyView();
}

// The cells' texts drawn from their kept layouts are the words and pixels the style draws:
// a title elided in a narrow column, a whole one, the right-aligned durations, a selected
// row and the playing row's colour, the same when Qt's own delegate draws the table, and
// the same again in the next frame, drawn from what the first one kept.
TEST_F(TrackTable, CellTextsDrawnOnceShapedLookAsTheStyleDrawsThem)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    std::vector<Data::Track> tracks;
    tracks.push_back(tableTrack("A title far too long to be shown whole in the narrow title column of this table"));
    tracks.push_back(tableTrack("Short"));
    tracks.push_back(tableTrack("Third"));
    model->setTracks(tracks, false);
    model->playingRow = 1;
    model->view->table->refreshRowStates(1);
    table->resize(420, 200);
    table->show();
    model->view->table->selectRows({2});
    const QImage ours = table->viewport()->grab().toImage();
    EXPECT_EQ(table->viewport()->grab().toImage(), ours);
    const QImage styles = drawnByTheStyle(*table);
    ASSERT_EQ(ours.size(), styles.size());
    EXPECT_EQ(Testing::differingPixels(ours, styles), 0);
    model->destroyView();
}

// What the table drew and kept never outlives what it shows: after a title is edited, its
// column narrowed and widened again, a larger font and the other theme, each frame drawn from
// the kept texts is the one the style draws from the list as it now is, and it changed.
TEST_F(TrackTable, AfterAnEditAResizeAFontOrAThemeTheCellsShowTheNewTexts)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    model->setTracks({tableTrack("Before the edit"), tableTrack("A title long enough to be cut in a narrow column")},
                     false);
    table->resize(560, 200);
    table->show();
    QCoreApplication::processEvents();
    const bool wasDark = Theme::darkModeEnabled();
    struct Case {
        const char* behaviour;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"the first title edited",
         [&] {
             model->rows[0] = std::make_shared<const Data::Track>(tableTrack("After the edit"));
             model->view->table->reloadRow(0);
         }},
        {"the title column narrowed", [&] { table->setColumnWidth(1, 70); }},
        {"the title column widened", [&] { table->setColumnWidth(1, 330); }},
        {"a larger font", [&] {
             QFont larger = table->font();
             larger.setPointSizeF(larger.pointSizeF() * 1.5);
             table->setFont(larger);
         }},
        {"the other theme", [&] { Theme::setDarkModeEnabled(!wasDark); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const QImage before = table->viewport()->grab().toImage();
        c.change();
        QCoreApplication::processEvents();
        const QImage after = table->viewport()->grab().toImage();
        EXPECT_NE(after, before);
        EXPECT_EQ(Testing::differingPixels(after, drawnByTheStyle(*table)), 0);
    }
    Theme::setDarkModeEnabled(wasDark);
    model->destroyView();
}

// For people to look at: an album's tracks under disc headers with its paused playing row.
TEST_F(TrackTable, AnAlbumWithAPausedPlayingRowForPeopleToLookAt)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    std::vector<Data::Track> tracks;
    for (int disc = 1; disc <= 2; ++disc)
        for (int number = 1; number <= 3; ++number) {
            auto track = tableTrack("Movement " + std::to_string(number), disc);
            track.trackNumber = number;
            tracks.push_back(track);
        }
    model->setTracks(tracks, true);
    model->paused = true;
    model->playingRow = 2;
    model->view->table->refreshRowStates(2);
    table->resize(900, 400);
    table->show();
    const QImage shot = table->grab().toImage();
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string path = (shots / "track-table-album-paused.png").string();
    ASSERT_TRUE(shot.save(QString::fromStdString(path)));
    // The paused row's text has the playing colour; the others do not.
    const auto colourOf = [&](int row) {
        return table->model()->data(table->model()->index(row, 1), Qt::ForegroundRole).value<QColor>();
    };
    EXPECT_NE(colourOf(2), colourOf(3));
    model->destroyView();
}

TEST_F(TrackTable, ScrollingThePageToTheLastRowsFetchesTheNextPagesUntilTheSourceEnds)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto model = std::make_shared<PagedTracks>();
    model->viewFactory = Ui::makeWindowListViewFactory();
    model->createView();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    // The page scrolls the table with its other sections, as the window's pages do.
    QScrollArea page;
    page.setWidgetResizable(true);
    auto* sections = new QWidget;
    auto* column = new QVBoxLayout(sections);
    Ui::StackItem::Options alone;
    alone.expanded = true;
    alone.noHeader = true;
    column->addWidget(new Ui::StackItem(alone, table));
    column->addStretch(1);
    page.setWidget(sections);
    page.resize(800, 500);
    page.show();
    model->reload(true);
    Dispatch::MainQueue::instance().runPending();
    QCoreApplication::processEvents();
    ASSERT_EQ(model->rows.size(), PagedTracks::kPage);
    // The first rows show: no page is asked for.
    EXPECT_EQ(model->pagesFetched, 0);
    QScrollBar* bar = page.verticalScrollBar();
    for (int step = 0; step < 20 && model->rows.size() < PagedTracks::kSource; ++step) {
        bar->setValue(bar->maximum());
        Dispatch::MainQueue::instance().runPending();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(model->rows.size(), PagedTracks::kSource);
    EXPECT_EQ(model->pagesFetched, 3);
    EXPECT_EQ(table->model()->rowCount(), int(PagedTracks::kSource));
    // Once the table has all its rows, the page reaches its last one.
    QCoreApplication::processEvents();
    bar->setValue(bar->maximum());
    EXPECT_EQ(model->view->table->lastVisibleRow(), std::optional<std::size_t>(PagedTracks::kSource - 1));
    EXPECT_EQ(model->pagesFetched, 3);
    model->destroyView();
}

TEST_F(TrackTable, TheColumnHeaderStaysAtTheTopOfThePageWhileItsRowsScrollUnderIt)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    // A section above the table, as a page header strip would be.
    QScrollArea page;
    fillPage(*model, *table, page, 50, 1000);
    ASSERT_GT(page.verticalScrollBar()->maximum(), 1000);
    QHeaderView* header = table->horizontalHeader();
    const int frame = table->frameWidth();
    const int last = table->height() - 2 * frame - 35 - 41;
    struct Case {
        const char* name;
        int scroll;
        int headerTop;
    };
    // Until the table's top leaves the page the header sits in its place; then it follows the
    // top of what shows, and stops above the last row.
    for (const Case& c : {Case{"at the top", 0, frame}, Case{"the strip above half gone", 50, frame},
                          Case{"the table's top just gone", 130, 30}, Case{"far down", 1000, 900},
                          Case{"back up", 60, frame}}) {
        SCOPED_TRACE(c.name);
        page.verticalScrollBar()->setValue(c.scroll);
        ASSERT_EQ(page.verticalScrollBar()->value(), c.scroll);
        EXPECT_EQ(header->y(), std::min(c.headerTop, std::max(frame, last)));
        // What shows of the header is at the page's top (or below it, before the table's top
        // leaves): no strip of a row shows above it.
        const int shownTop = header->mapTo(page.viewport(), QPoint(0, 0)).y();
        if (c.headerTop > frame && c.headerTop < last) {
            EXPECT_EQ(shownTop, 0);
        } else {
            EXPECT_GE(shownTop, 0);
        }
    }
    model->destroyView();
}

// A table in a page made narrower, wide enough still for its columns cut to their least
// widths, never shows its horizontal scroller, not even for a moment: the page would give the
// table the scroller's height for it, which can take the page's own scroller away and widen
// the table again (the page's layout went round until the stack ran out).
TEST_F(TrackTable, ANarrowerTableInAPageFitsItsColumnsWithoutShowingItsHorizontalScroller)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    QScrollArea page;
    fillPage(*model, *table, page, 12, 0);
    int widest = 0;
    QObject::connect(table->horizontalScrollBar(), &QScrollBar::rangeChanged, table,
                     [&widest](int, int maximum) { widest = std::max(widest, maximum); });
    for (int width : {790, 700, 640, 600, 560}) {
        SCOPED_TRACE(width);
        page.resize(width, 400);
        QCoreApplication::processEvents();
        const int fixed = table->columnWidth(0);
        int least = fixed;
        for (const auto& column : model->columns)
            if (column.visible) least += int(std::ceil(column.minWidth));
        ASSERT_LE(least, table->viewport()->width());
        EXPECT_EQ(widest, 0);
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    }
    model->destroyView();
}

// A table made and given its rows before its page places it, as a page opened from the
// sidebar makes it, shows the columns a table shown at that width first shows: each column
// takes the list's width and then, once, the one fitted to the table's width, never one fitted
// to the width it had before it was placed; a reload of other rows at that width moves none.
TEST_F(TrackTable, APlacedTableShowsItsColumnsFittedToItsWidthOnceAndAReloadOfRowsMovesNone)
{
    // Too wide for the page: the two wide columns are cut.
    const std::string layout = R"([{"id":"Title","visible":true,"width":400.0},{"id":"Duration","visible":true,"width":50.0},)"
                               R"({"id":"Artists","visible":true,"width":400.0}])";
    auto model = std::make_shared<ShownTracks>();
    model->storedLayout = layout;
    model->viewFactory = Ui::makeWindowListViewFactory();
    model->createView();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    std::map<int, int> changes;
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionResized, table,
                     [&changes](int column, int, int) { ++changes[column]; });
    const auto rowsNamed = [](const std::string& stem) {
        std::vector<Data::Track> tracks;
        for (int i = 0; i < 3; ++i) tracks.push_back(tableTrack(stem + std::to_string(i)));
        return tracks;
    };
    model->setTracks(rowsNamed("first "), false);
    QScrollArea page;
    Testing::putTableInPage(page, table, QSize(800, 400));
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    const auto widths = [](QTableView& shown) {
        return std::vector<int>{shown.columnWidth(1), shown.columnWidth(2), shown.columnWidth(3)};
    };
    const std::vector<int> placed = widths(*table);
    EXPECT_LT(placed[0], 400) << "the title column is cut to the page";

    // The same list's table shown at that width before it is given its rows.
    auto alone = std::make_shared<ShownTracks>();
    QTableView* reference = shownTable(*alone, layout, table->width());
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->viewport()->width(), table->viewport()->width());
    EXPECT_EQ(placed, widths(*reference));
    for (const int column : {1, 2, 3}) EXPECT_LE(changes[column], 2) << "column " << column;

    changes.clear();
    model->setTracks(rowsNamed("second "), false);
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
    ASSERT_EQ(cell(*table, 0, 1), "second 0");
    EXPECT_EQ(widths(*table), placed);
    EXPECT_TRUE(changes.empty()) << changes.size() << " columns moved by the reload";
    alone->destroyView();
    model->destroyView();
}

// A notch of the wheel over a page that scrolls the table draws one frame of the rows it
// brings into view, and nothing of the rows the header covers at the page's top; after the
// steps the screen shows what the page drawn whole shows.
TEST_F(TrackTable, AWheelStepDrawsOnlyTheRowsItBringsIntoViewAndTheScreenShowsTheWholePage)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    QScrollArea page;
    fillPage(*model, *table, page, 300, 5000);
    ASSERT_GT(page.verticalScrollBar()->maximum(), 5000);
    // The table's top has left the page: the header holds the page's top.
    page.verticalScrollBar()->setValue(400);
    QCoreApplication::processEvents();
    Testing::PaintCounter rows(table->viewport());
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        rows.clear();
        const int before = page.verticalScrollBar()->value();
        wheelDown(page.verticalScrollBar());
        const int moved = page.verticalScrollBar()->value() - before;
        ASSERT_GT(moved, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(rows.paints, 1);
        EXPECT_LE(rows.area, qint64(moved) * table->viewport()->width());
    }
    EXPECT_EQ(Testing::differingPixels(Testing::onScreen(&page), page.grab().toImage()), 0);
    model->destroyView();
}

TEST_F(TrackTable, RowButtonsActOnAReleaseInsideTheButtonThePressBeganIn)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    auto track = tableTrack("a");
    track.track_id = 7;
    auto radio = tableTrack("radio");
    radio.objectSource = Data::ObjectSource::radio;
    model->setTracks({track, tableTrack("b"), radio}, false);
    table->resize(800, 400);
    table->show();
    QCoreApplication::processEvents();
    QWidget* rows = table->viewport();
    auto frames = [&](int row) { return Ui::trackRowFrames(table->visualRect(table->model()->index(row, 0))); };
    auto at = [](const QRectF& frame) { return frame.center().toPoint(); };
    // Menus the more button opens are closed as soon as they show.
    int menusShown = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            ++menusShown;
            menu->close();
        }
    });
    closer.start(0);
    struct Case {
        const char* name;
        int row;
        std::function<QRectF(const Ui::TrackRowFrames&)> press;
        std::function<QRectF(const Ui::TrackRowFrames&)> release;
        int releaseRow;
        std::size_t plays;
        bool favourite;
        int menus;
    };
    const auto play = [](const Ui::TrackRowFrames& f) { return f.play; };
    const auto heart = [](const Ui::TrackRowFrames& f) { return f.favourite; };
    const auto more = [](const Ui::TrackRowFrames& f) { return f.more; };
    const std::vector<Case> cases = {
        {"play pressed and released", 1, play, play, 1, 1, false, 0},
        {"heart pressed, released on play", 0, heart, play, 0, 1, false, 0},
        {"play pressed, released on another row", 1, play, play, 0, 1, false, 0},
        {"heart pressed and released", 0, heart, heart, 0, 1, true, 0},
        // A radio cannot be a favourite: its heart is no button, and the press selects the row.
        {"a radio's heart", 2, heart, heart, 2, 1, true, 0},
        {"more pressed and released", 1, more, more, 1, 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseMove(rows, at(c.press(frames(c.row))));
        QTest::mousePress(rows, Qt::LeftButton, {}, at(c.press(frames(c.row))));
        QTest::mouseMove(rows, at(c.release(frames(c.releaseRow))));
        QTest::mouseRelease(rows, Qt::LeftButton, {}, at(c.release(frames(c.releaseRow))));
        EXPECT_EQ(model->played.size(), c.plays);
        EXPECT_EQ(model->isFavoriteAtRow(0), c.favourite);
        EXPECT_EQ(menusShown, c.menus);
        if (std::string(c.name) == "a radio's heart") {
            EXPECT_EQ(model->selectedIndexes(), (std::vector<std::size_t>{2}));
        }
    }
    EXPECT_EQ(model->played.front(), std::make_pair(std::size_t{1}, true));
    // The more button's menu selected its row alone while it showed, and let it go after.
    EXPECT_EQ(model->menusBuilt, 1);
    EXPECT_TRUE(model->selectedIndexes().empty());
    model->destroyView();
}

TEST_F(TrackTable, SpaceInTheTablePlaysItsRowBeforeTheWindowsSpaceAndKeepsTheSelection)
{
    auto model = shown();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    model->setTracks({tableTrack("a"), tableTrack("b"), tableTrack("c")}, false);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(table);
    int windowSpaces = 0;
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), &window);
    QObject::connect(space, &QShortcut::activated, [&] { ++windowSpaces; });
    window.resize(800, 400);
    window.show();
    QApplication::setActiveWindow(&window);
    table->setFocus();
    model->view->table->selectRows({0, 2});
    table->selectionModel()->setCurrentIndex(table->model()->index(2, 1), QItemSelectionModel::NoUpdate);
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_EQ(model->played.size(), 1u);
    EXPECT_EQ(model->played.back(), std::make_pair(std::size_t{2}, true));
    EXPECT_EQ(windowSpaces, 0);
    std::vector<int> selected;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) selected.push_back(index.row());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int>{0, 2}));
    // Elsewhere in the window Space is the window's.
    table->clearFocus();
    window.setFocus();
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(model->played.size(), 1u);
    column->removeWidget(table);
    table->setParent(nullptr);
    model->destroyView();
}

TEST_F(TrackTable, EditKeysInTheFocusedTableGoThroughTheDesktopsClipboard)
{
    auto app = AppController::create(std::make_unique<TerminalPopupDisplay>(false),
                                     std::make_shared<Remote::RecordingRemoteControl>());
    app->pasteboard = Ui::MimePasteboard::clipboard();
    auto from = std::make_shared<ShownTracks>(0, app.get());
    auto into = std::make_shared<ShownTracks>(0, app.get());
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    for (auto& model : {from, into}) {
        model->viewFactory = Ui::makeWindowListViewFactory();
        model->createView();
        column->addWidget(tableOf(*model));
    }
    QTableView* source = tableOf(*from);
    QTableView* target = tableOf(*into);
    from->setTracks({tableTrack("alpha"), tableTrack("beta"), tableTrack("gamma")}, false);
    into->setTracks({tableTrack("delta")}, false);
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);

    // Something of another program's on the clipboard: nothing of ours to paste.
    QApplication::clipboard()->setText(QStringLiteral("plain words"));
    target->setFocus();
    EXPECT_EQ(Ui::EditTarget::focused(), dynamic_cast<Ui::EditTarget*>(target));
    EXPECT_FALSE(Ui::EditTarget::focused()->canEdit(Ui::EditTarget::Command::Paste));

    source->setFocus();
    // Nothing selected: nothing to copy.
    EXPECT_FALSE(Ui::EditTarget::focused()->canEdit(Ui::EditTarget::Command::Copy));
    int selectionChanges = 0;
    QObject::connect(source->selectionModel(), &QItemSelectionModel::selectionChanged, source, [&] { ++selectionChanges; });
    QTest::keySequence(source, QKeySequence::SelectAll);
    EXPECT_EQ(selectionChanges, 1);
    EXPECT_EQ(from->selectedIndexes(), (std::vector<std::size_t>{0, 1, 2}));
    // Two of three rows, copied with the keys.
    QTest::mouseClick(source->viewport(), Qt::LeftButton, {}, source->visualRect(source->model()->index(0, 1)).center());
    QTest::mouseClick(source->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      source->visualRect(source->model()->index(2, 1)).center());
    ASSERT_EQ(from->selectedIndexes(), (std::vector<std::size_t>{0, 2}));
    QTest::keySequence(source, QKeySequence::Copy);
    const QMimeData* held = QApplication::clipboard()->mimeData();
    ASSERT_NE(held, nullptr);
    const std::string document = held->data(QString::fromUtf8(kTracksDocumentType)).toStdString();
    EXPECT_NE(document.find("alpha"), std::string::npos);
    EXPECT_NE(document.find("gamma"), std::string::npos);
    EXPECT_EQ(document.find("beta"), std::string::npos);
    // The toolkit's own copy of the current cell's text did not run.
    EXPECT_FALSE(held->hasText());

    target->setFocus();
    ASSERT_TRUE(Ui::EditTarget::focused()->canEdit(Ui::EditTarget::Command::Paste));
    QTest::keySequence(target, QKeySequence::Paste);
    ASSERT_EQ(into->pasted.size(), 1u);
    EXPECT_EQ(into->pasted.front(), document);
    for (auto& model : {from, into}) {
        column->removeWidget(tableOf(*model));
        tableOf(*model)->setParent(nullptr);
        model->destroyView();
    }
}

// Sends a move and a drop at `at` of the table's rows; whether the drop was taken.
bool dropOn(QTableView& table, QPoint at, QMimeData& data)
{
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &drop);
    return drop.isAccepted();
}

TEST_F(TrackTable, DropsAreReadAgainWhenTheyLandAndReachTheListAsTrackIndexes)
{
    auto model = std::make_shared<DropTracks>();
    model->viewFactory = Ui::makeWindowListViewFactory();
    model->createView();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    // Two discs: row 0 is a disc header, tracks 0 and 1 are rows 1 and 2, row 3 the next disc.
    model->setTracks({tableTrack("a", 1), tableTrack("b", 1), tableTrack("c", 2)}, true);
    ASSERT_EQ(model->tableRowCount(), 5u);
    table->resize(600, 400);
    table->show();
    // In a row's upper half: the drop goes before that row.
    auto rowPoint = [&](int row) {
        const QRect cell = table->visualRect(table->model()->index(row, 1));
        return QPoint(cell.center().x(), cell.top() + cell.height() / 4);
    };
    const QPoint below(40, table->viewport()->height() - 5);

    // Its own rows move; the rows of another table's drag do not, whatever they say.
    auto own = Ui::trackTableDragData(*model->view->table, {1, 4});
    ASSERT_NE(own, nullptr);
    auto other = std::make_shared<DropTracks>();
    other->viewFactory = Ui::makeWindowListViewFactory();
    other->createView();
    other->setTracks({tableTrack("x"), tableTrack("y")}, false);
    auto foreign = Ui::trackTableDragData(*other->view->table, {0, 1});
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(Ui::trackTableDragData(*model->view->table, {0}), nullptr) << "a disc header stands for no track";

    Testing::TempDir dir;
    const std::string song = dir.file("song.flac"), fifo = dir.file("pipe.flac"), folder = dir.file("album");
    std::ofstream(song) << "fLaC";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    auto filesData = [](const std::vector<std::string>& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const auto& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        data->setUrls(urls);
        return data;
    };
    auto playlistData = [](const std::string& json) {
        auto data = std::make_unique<QMimeData>();
        data->setData(QString::fromUtf8(kDraggedPlaylistType), QByteArray::fromStdString(json));
        return data;
    };
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
        QPoint at;
        bool taken;
    };
    std::vector<Case> cases;
    cases.push_back({"own rows onto the second track", Ui::trackTableDragData(*model->view->table, {1, 4}), rowPoint(2), true});
    cases.push_back({"own rows below the last row", Ui::trackTableDragData(*model->view->table, {2}), below, true});
    cases.push_back({"own rows onto a disc header in the middle", Ui::trackTableDragData(*model->view->table, {1}), rowPoint(3), false});
    cases.push_back({"another table's rows", std::move(foreign), rowPoint(1), false});
    cases.push_back({"playlist 5", playlistData(R"({"type":1,"playlist_id":5})"), rowPoint(4), true});
    cases.push_back({"playlist 6, which the list refuses", playlistData(R"({"type":1,"playlist_id":6})"), rowPoint(4), false});
    cases.push_back({"a playlist payload that is no object", playlistData(R"([5])"), rowPoint(4), false});
    cases.push_back({"a FIFO, a device and a missing file",
                     filesData({fifo, "/dev/null", dir.file("gone.flac")}), rowPoint(1), false});
    cases.push_back({"a file and a folder among them", filesData({fifo, song, "/dev/zero", folder}), rowPoint(1), true});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.data, nullptr);
        EXPECT_EQ(dropOn(*table, c.at, *c.data), c.taken);
    }
    using Moves = std::vector<std::pair<std::vector<std::size_t>, std::size_t>>;
    EXPECT_EQ(model->moves, (Moves{{{0, 2}, 1}, {{1}, 3}}));
    EXPECT_EQ(model->playlists, (std::vector<std::pair<std::int64_t, std::size_t>>{{5, 2}}));
    using Files = std::vector<std::pair<std::vector<std::string>, std::size_t>>;
    EXPECT_EQ(model->files, (Files{{{song, folder}, 0}}));
    other->destroyView();
    model->destroyView();
}

// The table draws its drop line over a row's upper half above the row and over its lower
// half under it: the drop goes where the line stands, after a row the pointer is on the lower
// half of (past a disc header that follows, or at the end after the last).
TEST_F(TrackTable, ADropOnARowGoesWhereItsLineStands)
{
    auto model = std::make_shared<DropTracks>();
    model->viewFactory = Ui::makeWindowListViewFactory();
    model->createView();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    // Rows: 0 disc 1, 1 track a, 2 track b, 3 disc 2, 4 track c.
    model->setTracks({tableTrack("a", 1), tableTrack("b", 1), tableTrack("c", 2)}, true);
    ASSERT_EQ(model->tableRowCount(), 5u);
    table->resize(600, 400);
    table->show();
    struct Case {
        const char* name;
        int row;
        double height;  // where in the row, from its top, as a part of its height
        std::size_t at;
    };
    const Case cases[] = {
        {"the first track's upper half", 1, 0.25, 0},  {"the first track's lower half", 1, 0.75, 1},
        {"just below the middle of the first", 1, 0.55, 1}, {"the second track's upper half", 2, 0.1, 1},
        {"the second track's lower half, a disc header next", 2, 0.9, 2}, {"the last track's upper half", 4, 0.3, 2},
        {"the last track's lower half", 4, 0.8, 3},
    };
    std::vector<std::pair<std::vector<std::size_t>, std::size_t>> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect cell = table->visualRect(table->model()->index(c.row, 1));
        const QPoint at(cell.center().x(), cell.top() + int(cell.height() * c.height));
        auto data = Ui::trackTableDragData(*model->view->table, {1});
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(dropOn(*table, at, *data));
        expected.push_back({{0}, c.at});
    }
    EXPECT_EQ(model->moves, expected);
    model->destroyView();
}

TEST_F(TrackTable, AClickOnTheTextOfAnAlbumOrArtistCellOpensItsPageAndElsewhereSelects)
{
    auto model = std::make_shared<ShownTracks>();
    model->storedLayout = R"([{"id":"Title","visible":true,"width":150.0},{"id":"Artists","visible":true,"width":200.0}])";
    model->viewFactory = Ui::makeWindowListViewFactory();
    model->createView();
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    std::vector<Data::NavItem> opened;
    model->navigate = [&](const Data::NavItem& item) { opened.push_back(item); };
    auto linked = tableTrack("linked");
    Data::Artist band;
    band.artist_id = 3;
    band.name = "Band";
    linked.artistsCache = std::vector<Data::Artist>{band};
    linked.album_id = 7;
    Data::Album record;
    record.title = "Record";
    linked.albumCache = record;
    auto streamed = linked;
    streamed.title = "streamed";
    streamed.service = Streaming::Service::Qobuz;
    model->setTracks({linked, streamed}, false);
    table->resize(700, 300);
    table->show();
    QCoreApplication::processEvents();
    // The album has no column here: the artist's cell is the link.
    EXPECT_EQ(model->linkOfCell(0, static_cast<int>(TrackListColumn::Album)), "albumid://library/7");
    EXPECT_EQ(model->linkOfCell(0, kArtist), "artistid://library/3");
    EXPECT_EQ(model->linkOfCell(1, kArtist), "");
    int artistColumn = -1;
    for (int column = 0; column < table->model()->columnCount(); ++column)
        if (table->model()->headerData(column, Qt::Horizontal).toString().toStdString() == model->columns[1].headerTitle)
            artistColumn = column;
    ASSERT_GE(artistColumn, 0);
    auto onText = [&](int row) { return table->visualRect(table->model()->index(row, artistColumn)).topLeft() + QPoint(8, 20); };
    auto pastText = [&](int row) { return table->visualRect(table->model()->index(row, artistColumn)).topRight() + QPoint(-8, 20); };
    QTest::mouseMove(table->viewport(), onText(0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, onText(0));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].viewType, Data::NavViewType::artistDetails);
    EXPECT_EQ(opened[0].integerId, 3);
    // Named as the cell shows it: the breadcrumb and the history read the page's name.
    EXPECT_EQ(opened[0].name, "Band");
    EXPECT_TRUE(model->selectedIndexes().empty());
    // Pressed on the link, released beside it: nothing opens.
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, onText(0));
    QTest::mouseMove(table->viewport(), pastText(0));
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, pastText(0));
    EXPECT_EQ(opened.size(), 1u);
    // The rest of the cell, and a streaming track's text, select the row.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, pastText(0));
    EXPECT_EQ(model->selectedIndexes(), (std::vector<std::size_t>{0}));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, onText(1));
    EXPECT_EQ(model->selectedIndexes(), (std::vector<std::size_t>{1}));
    EXPECT_EQ(opened.size(), 1u);
    // An album opens as a child of the page shown.
    ASSERT_TRUE(model->openLinkOfCell(0, static_cast<int>(TrackListColumn::Album)));
    EXPECT_EQ(opened.back().viewType, Data::NavViewType::albumDetails);
    EXPECT_EQ(opened.back().integerId, 7);
    EXPECT_EQ(opened.back().name, "Record");
    EXPECT_TRUE(opened.back().isChildOfPrevnavItem);
    model->destroyView();
}

TEST(TrackRowGeometry, StarsAClickSetsAndTheButtonFrames)
{
    const QRect cell(100, 41, 120, 41);
    const QRectF stars = Ui::ratingStarsArea(cell);
    EXPECT_EQ(stars, QRectF(104, 41 + 12.5, 80, 16));
    struct Case {
        double x;
        int stars;
    };
    for (const Case& c : {Case{90, 0}, Case{104, 0}, Case{104.5, 1}, Case{120, 1}, Case{120.5, 2}, Case{150, 3},
                          Case{184, 5}, Case{219, 5}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Ui::ratingStarsAt(cell, c.x), c.stars);
    }
    // A narrow column keeps its stars inside it.
    EXPECT_LE(Ui::ratingStarsArea(QRect(0, 0, 40, 41)).right(), 40.0);
    EXPECT_EQ(Ui::ratingStarsAt(QRect(0, 0, 4, 41), 3), 0);
    const auto frames = Ui::trackRowFrames(QRect(0, 41, 96, 41));
    EXPECT_EQ(frames.more, QRectF(0, 51.5, 20, 20));
    EXPECT_EQ(frames.favourite, QRectF(28.5, 51.5, 20, 20));
    EXPECT_EQ(frames.play, QRectF(64.5, 51.5, 20, 20));
    EXPECT_EQ(frames.cover.center(), frames.play.center());
}

}  // namespace TestFile_ui_TrackTableViewTest
