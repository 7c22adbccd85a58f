// The window's track table under Qt's offscreen platform, made by the window's list-view
// factory for a list: its rows, header and columns from the list, header rows spanning the
// table, the playing row, plays from a double click and Enter, and the selection both ways.

#include "library/tracks/Track.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "ui/pages/PageView.h"
#include "ui/tracks/TrackTableView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTest>

#include <cstdlib>
#include <filesystem>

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

Data::Track tableTrack(const std::string& title, std::optional<int> disc = std::nullopt)
{
    Data::Track track;
    track.type = Data::TrackType::fileTrack;
    track.title = title;
    track.locationRelPath = title + ".flac";
    track.discNumber = disc;
    track.totalTime = 75.0;
    return track;
}

// A list whose rows the test sets; it records what the table asks of it.
class ShownTracks final : public TracksListModel {
public:
    explicit ShownTracks(int kind = 0) : TracksListModel(nullptr, ListModelMode::App, nullptr), m_kind(kind) {}
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return true; }
    int tableKind() const override { return m_kind; }
    void fetchTracks(std::function<void(bool)> done) override { done(true); }
    std::vector<int> availableColumns() const override { return {kTitle, kArtist, kDuration}; }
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

private:
    int m_kind;
};

struct TrackTable : ::testing::Test {
    TrackTable() { ensureApplication(); }
    std::shared_ptr<ShownTracks> shown(int kind = 0)
    {
        auto model = std::make_shared<ShownTracks>(kind);
        model->viewFactory = Ui::makeWindowListViewFactory();
        model->createView();
        return model;
    }
    static QTableView* tableOf(ListModel& model)
    {
        if (!model.view || !model.view->table) return nullptr;
        return qobject_cast<QTableView*>(Ui::trackTableWidget(*model.view->table));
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
    // Read back as stored.
    EXPECT_EQ(table->columnWidth(1), 200);
    EXPECT_EQ(table->columnWidth(2), 60);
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
        const QPoint centre = table->visualRect(table->model()->index(row, 0)).center();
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

}  // namespace TestFile_ui_TrackTableViewTest
