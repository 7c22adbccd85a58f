// SPDX-License-Identifier: GPL-3.0-or-later
// The batch analysis page's table under Qt's offscreen platform, made by the window's list-view
// factory for the batch list: one row per album with its tick box, title and artists; a click
// on a tick box marks that album in the list and nothing else; select-all ticks every album;
// the start button hands the ticked albums, in list order, to the library's analysis.

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "presenters/lists/DynamicsBatchAnalyzerListModel.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "remote/settings/LocalLibraryRoutes.h"
#include "ui/kit/Look.h"
#include "ui/pages/PageView.h"
#include "ui/tracks/TrackTableView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace TestFile_ui_DynamicsBatchTableViewTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Makes the application object on the first call and leaves it alone on later ones, since Qt
// allows only one per process. Nothing here deletes it, so it outlives every fixture.
void ensureApplication()
{
    // QApplication takes argc by reference and goes on using argv, so both need static storage to
    // live as long as it does.
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    // Has to come before the application is constructed, because Qt picks its platform plugin
    // there. The final 1 overrides a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// The library's analysis as the settings presenter offers it: records what it is handed.
struct RecordingAnalysis final : LocalLibrarySettingsPresenter, Remote::LocalLibrarySettings {
    void setChangeCallback(std::function<void()>) override {}
    FingerprintProgressListener fingerprintingListener() override { return {}; }
    std::string pageJson() override { return "[]"; }
    bool addSyncFolder(const std::string&) override { return false; }
    bool removeSyncFolder(const std::string&, const std::string&, const std::string&) override { return false; }
    void resyncFolder(const std::string&, const std::string&, const std::string&) override {}
    std::string fingerprintingProgressText() override { return {}; }
    bool restoreTrashedTracks(const std::vector<std::int64_t>&) override { return false; }
    bool deleteTrashedTracks(const std::vector<std::int64_t>&) override { return false; }
    // Keeps each call as a list of its own instead of merging the ids, so a test can tell how
    // often the analysis was started and in what order the ids came.
    bool startAlbumAnalysis(std::vector<std::int64_t> ids) override
    {
        started.push_back(std::move(ids));
        return true;
    }
    void backupUserData(const std::string&) override {}
    void restoreUserData(const std::string&) override {}

    std::vector<std::vector<std::int64_t>> started;
};

// The tick travels in `favorite` and the artists in `subtitle`, so `marked = true` gives a row
// that starts out ticked.
VignetteItem album(std::int64_t id, const std::string& title, const std::string& artists, bool marked = false)
{
    VignetteItem item;
    item.albumId = id;
    item.title = title;
    item.subtitle = artists;
    item.favorite = marked;
    return item;
}

struct BatchTable : ::testing::Test {
    // Runs before a test body, so the application exists by the time the first widget is built.
    BatchTable() { ensureApplication(); }

    // The list as the page factory makes it, with the window's factory, holding `albums`.
    std::shared_ptr<DynamicsBatchAnalyzerListModel> shown(std::vector<VignetteItem> albums, AppController* app = nullptr)
    {
        // `app` stays null except in the test that needs the start button to reach the library
        // settings through a controller.
        auto model = std::make_shared<DynamicsBatchAnalyzerListModel>(app, ListModelMode::App, nullptr, nullptr);
        // The factory goes in before createView so that the view is made with it. The items are
        // filled in after the view exists, hence the reload that follows.
        setListViewFactory(*model, Ui::makeWindowListViewFactory());
        model->createView();
        model->items = std::move(albums);
        model->reloadView(0, false);
        return model;
    }
    // Gives null while the list has no view or the view no table, so a test can assert on the
    // result before using it.
    static QWidget* pageOf(ListModel& model)
    {
        return model.view && model.view->table ? Ui::trackTableWidget(*model.view->table) : nullptr;
    }
    // Looks the table up by object name among the page's descendants. The name is shared with the
    // page's code: if it changes there, this returns null.
    static QTableView* tableOf(ListModel& model)
    {
        auto* page = pageOf(model);
        return page ? page->findChild<QTableView*>(QStringLiteral("batchAnalysisTable")) : nullptr;
    }
    // Asks the table's model rather than reading pixels. An invalid answer turns into an empty
    // string.
    static QString cell(QTableView& table, int row, int column)
    {
        return table.model()->data(table.model()->index(row, column), Qt::DisplayRole).toString();
    }
    // The tick lives in column 0. A cell that answers nothing converts to 0, which is
    // Qt::Unchecked, so it counts as not ticked.
    static bool ticked(QTableView& table, int row)
    {
        return table.model()->data(table.model()->index(row, 0), Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    // A click where the row's tick box is drawn, as the view's delegate measures it.
    static void clickTick(QTableView& table, int row)
    {
        QStyleOptionViewItem option;
        option.initFrom(table.viewport());
        // visualRect answers in viewport coordinates and depends on the layout, so the page should
        // be sized and shown before a click is aimed with it.
        option.rect = table.visualRect(table.model()->index(row, 0));
        // The style sets room aside for a check box only when the option carries this flag.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = table.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &table);
        // The click goes to the viewport, not the table, because the rectangle was measured in the
        // viewport's coordinates and the headers would shift it otherwise.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, box.center());
    }
};

}  // namespace

TEST_F(BatchTable, TheFactoryGivesTheBatchListItsTableOfAlbums)
{
    // The ids 7 and 3 are out of numeric order on purpose of the check: the rows must follow the
    // list, not the ids.
    auto model = shown({album(7, "Blue Train", "John Coltrane", true), album(3, "Kind of Blue", "Miles Davis")});
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), 2);
    ASSERT_EQ(table->model()->columnCount(), 3);
    EXPECT_EQ(cell(*table, 0, 1), QStringLiteral("Blue Train"));
    EXPECT_EQ(cell(*table, 1, 2), QStringLiteral("Miles Davis"));
    EXPECT_TRUE(ticked(*table, 0));
    EXPECT_FALSE(ticked(*table, 1));
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 36);
    EXPECT_EQ(table->horizontalHeader()->height(), 35);
    // A list that shrank without telling the table yet answers nothing for the rows it lost.
    model->items.pop_back();
    EXPECT_EQ(cell(*table, 1, 1), QString());
    // No flags at all means the lost row can be neither selected nor ticked.
    EXPECT_EQ(table->model()->flags(table->model()->index(1, 0)), Qt::NoItemFlags);
    model->destroyView();
}

// Only album 2 starts marked. Clicking row 2 adds album 3, giving {2, 3}; clicking row 1 takes
// album 2 out again, giving {3}. So a click toggles its own row and leaves album 1 untouched
// throughout.
TEST_F(BatchTable, AClickOnATickBoxMarksOnlyThatAlbumInTheList)
{
    auto model = shown({album(1, "One", "A"), album(2, "Two", "B", true), album(3, "Three", "C")});
    auto* page = pageOf(*model);
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    page->resize(700, 400);
    page->show();
    // The clicks are aimed by geometry, so the window has to be exposed and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    clickTick(*table, 2);
    EXPECT_EQ(model->markedAlbumIds(), (std::vector<std::int64_t>{2, 3}));
    EXPECT_TRUE(ticked(*table, 2));
    clickTick(*table, 1);
    EXPECT_EQ(model->markedAlbumIds(), (std::vector<std::int64_t>{3}));
    EXPECT_FALSE(ticked(*table, 1));
    EXPECT_FALSE(ticked(*table, 0));
    model->destroyView();
}

// In the dark theme an unticked box still shows its edge against the page.
TEST_F(BatchTable, TheTickBoxesShowTheirEdgeInTheDarkTheme)
{
    // The look belongs to the whole process, not to one page. It is set before the page is built
    // and put back to light at the end for the tests that follow.
    Ui::applyLook(Ui::Appearance::Dark, false);
    auto model = shown({album(1, "One", "A")});
    auto* page = pageOf(*model);
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    page->resize(700, 400);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    QStyleOptionViewItem option;
    option.initFrom(table->viewport());
    option.rect = table->visualRect(table->model()->index(0, 0));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
    const QImage image = table->viewport()->grab().toImage();
    // The reference colour comes from near the right end of the same cell, at mid height.
    const QColor background = image.pixelColor(option.rect.right() - 2, option.rect.center().y());
    int strongest = 0;
    // Walks along the box's middle line from one pixel outside its left side to its centre, so it
    // crosses the left edge even if the style draws that edge slightly inset.
    for (int x = box.left() - 1; x <= box.center().x(); ++x) {
        const QColor c = image.pixelColor(x, box.center().y());
        // The absolute grey difference counts an edge that is lighter than the row as well as one
        // that is darker.
        strongest = std::max(strongest, std::abs(qGray(c.rgb()) - qGray(background.rgb())));
    }
    // Greys run from 0 to 255: on a row of grey 30, an edge of 95 differs by 65 and passes, while
    // one of 80 differs by 50 and fails.
    EXPECT_GE(strongest, 60) << "the box's edge against the row";
    model->destroyView();
    Ui::applyLook(Ui::Appearance::Light, false);
}

TEST_F(BatchTable, SelectAllTicksEveryAlbumAndStartHandsTheTickedOnesInListOrder)
{
    auto controller = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
    auto analysis = std::make_shared<RecordingAnalysis>();
    // Set before the start button is clicked, which reaches the analysis through the controller.
    // The test keeps its own pointer to read the record afterwards.
    controller->localLibrarySettings = analysis;
    auto model = shown({album(9, "Nine", "A"), album(4, "Four", "B", true), album(6, "Six", "C")}, controller.get());
    auto* page = pageOf(*model);
    ASSERT_NE(page, nullptr);
    auto* selectAll = page->findChild<QAbstractButton*>(QStringLiteral("batchAnalysisSelectAll"));
    auto* start = page->findChild<QAbstractButton*>(QStringLiteral("batchAnalysisStart"));
    ASSERT_NE(selectAll, nullptr);
    ASSERT_NE(start, nullptr);
    // A first start before select-all, when album 4 alone is ticked.
    start->click();
    selectAll->click();
    QTableView* table = tableOf(*model);
    // Album 4 was ticked already and must stay so: select-all sets the ticks, it doesn't flip
    // them.
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(ticked(*table, row)) << row;
    start->click();
    // Two starts leave two entries. The second is 9, 4, 6 as the list holds them, not sorted by
    // id.
    EXPECT_EQ(analysis->started, (std::vector<std::vector<std::int64_t>>{{4}, {9, 4, 6}}));
    model->destroyView();
    controller->localLibrarySettings.reset();
}

TEST_F(BatchTable, ARowShowsTheCoverItsListHandsItAndNothingForBytesThatAreNoPicture)
{
    auto model = shown({album(1, "One", "A"), album(2, "Two", "B")});
    QTableView* table = tableOf(*model);
    ASSERT_NE(table, nullptr);
    QImage picture(60, 60, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the red can be compared exactly after decoding.
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(png.begin(), png.end());
    const auto junk = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
    model->view->table->setRowImage(0, bytes);
    model->view->table->setRowImage(1, junk);
    model->view->table->setRowImage(5, bytes);  // beyond the rows
    // The cover belongs to the title column. A cell without a picture converts to a null QPixmap,
    // which is what the junk bytes must lead to.
    const auto cover = [&](int row) {
        return table->model()->data(table->model()->index(row, 1), Qt::DecorationRole).value<QPixmap>();
    };
    ASSERT_FALSE(cover(0).isNull());
    EXPECT_EQ(cover(0).toImage().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_TRUE(cover(1).isNull());
    model->destroyView();
}

TEST_F(BatchTable, ADetachedTableIsEmptyAndItsButtonsDoNothing)
{
    auto model = shown({album(1, "One", "A")});
    auto* page = pageOf(*model);
    ASSERT_NE(page, nullptr);
    // The page keeps the widget while the list lets go of its view.
    auto port = model->view->table;
    // The page and its buttons stay alive after this, so the clicks below land on real widgets
    // that have no list behind them.
    port->detach();
    EXPECT_EQ(tableOf(*model)->model()->rowCount(), 0);
    page->findChild<QAbstractButton*>(QStringLiteral("batchAnalysisSelectAll"))->click();
    page->findChild<QAbstractButton*>(QStringLiteral("batchAnalysisStart"))->click();
    // A select-all that still reached the list would have marked album 1.
    EXPECT_TRUE(model->markedAlbumIds().empty());
    model->destroyView();
}

// Compares no pixels: it fails only if the page is missing or the picture can't be saved.
TEST_F(BatchTable, TheBatchPageForPeopleToLookAt)
{
    auto model = shown({album(1, "Blue Train", "John Coltrane", true), album(2, "Kind of Blue", "Miles Davis"),
                        album(3, "Mingus Ah Um", "Charles Mingus", true)});
    auto* page = pageOf(*model);
    ASSERT_NE(page, nullptr);
    page->resize(900, 400);
    page->show();
    const QImage shot = page->grab().toImage();
    // Lands under the directory the tests are run from, and a later run overwrites the same file.
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    ASSERT_TRUE(shot.save(QString::fromStdString((shots / "batch-analysis-page.png").string())));
    model->destroyView();
}

}  // namespace TestFile_ui_DynamicsBatchTableViewTest
