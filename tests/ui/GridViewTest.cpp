// SPDX-License-Identifier: GPL-3.0-or-later
// The window's album grid under Qt's offscreen platform, made by the window's list view
// factory for a grid list: its height follows the tiles and group headings for the width and
// tile size, every tile of a grid in full view is reported visible, a click selects a tile and
// opens it, a press carried to another tile opens nothing, and a detached grid never calls its
// list again.

#include "platform/dispatch/Dispatch.h"
#include "controller/lists/Pasteboard.h"
#include "library/tracks/Track.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/VignettesListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/pages/MainStackPresenter.h"
#include "tests/ui/GridTestSupport.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/grids/GridView.h"
#include "ui/kit/MimePasteboard.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/pages/PageView.h"
#include "ui/pages/StackItem.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QImage>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace TestFile_ui_GridViewTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// A grid list whose tiles the test sets by hand; it records the tiles it is asked to open.
class HandGrid final : public VignettesListModel {
public:
    HandGrid() : VignettesListModel(nullptr, ListModelMode::App) {}
    int contentKind() const override { return kind; }
    // Kind 10 with `folds`: the library's albums grid, whose groups fold.
    std::vector<std::string>* collapsedGroupTitles() override { return folds ? &folded : nullptr; }
    int kind = 0;
    bool folds = false;
    std::vector<std::string> folded;
    bool isLocalContent() const override { return true; }
    void fetchItems(std::function<void(bool)> done) override { done(true); }
    // Each tile's one track, titled after it.
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override
    {
        Data::Track track;
        track.title = "Song of album " + std::to_string(index);
        answer({track});
    }
    void openItem(std::size_t index) override { opened.push_back(index); }
    bool playFrom(std::size_t index, bool start) override
    {
        played.push_back(index);
        return start;
    }
    // One entry, which records the selection it finds when chosen.
    void buildMoreMenu() override
    {
        moreMenu.clear();
        moreMenu.emplace_back("Play Next", [this] { chosenFor = selectedIndexes(); });
    }
    // Tiles of album ids above 100 take dropped covers.
    bool canTakeCover(std::size_t index) const override { return index < items.size() && items[index].albumId > 100; }
    bool setCoverArt(const std::vector<std::uint8_t>& jpeg, std::size_t index) override
    {
        covers.emplace_back(index, jpeg);
        return true;
    }
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> covers;
    std::vector<std::size_t> played;
    std::vector<std::size_t> chosenFor;
    // The tiles are set before the page loads: a reload only shows them.
    void reload(bool) override { reloadView(0, false); }
    // A next page is asked for and never comes.
    void fetchNextPage(std::function<void(bool)> done) override
    {
        ++nextPages;
        done(false);
    }
    int nextPages = 0;
    void setTiles(std::size_t count, const std::vector<VignetteSection>& groups)
    {
        items.clear();
        for (std::size_t index = 0; index < count; ++index) {
            VignetteItem tile;
            tile.albumId = static_cast<std::int64_t>(index + 1);
            tile.title = "Album " + std::to_string(index);
            tile.subtitle = "Artist " + std::to_string(index);
            items.push_back(tile);
        }
        sections = groups;
    }
    std::vector<std::size_t> opened;
};

// The grid the window's factory makes for `model`, in a shown window `width` points wide.
struct ShownGrid {
    explicit ShownGrid(HandGrid& model, int width)
    {
        model.viewFactory = Ui::makeWindowListViewFactory();
        model.createView();
        if (!model.view || !model.view->grid) return;
        port = model.view->grid;
        widget = Ui::gridViewWidget(*port);
        widget->setParent(&window);
        window.resize(width, 2000);
        widget->resize(width, widget->height());
        window.show();
    }
    // The application comes before the window.
    struct Application {
        Application() { Testing::ensureOffscreenApplication(); }
    } application;
    QWidget window;
    std::shared_ptr<GridViewPort> port;
    QWidget* widget = nullptr;
};

// The main queue on a clock that moves only when the test moves it, without what earlier
// grids left waiting.
struct FrozenQueue {
    FrozenQueue()
    {
        queue.bindToCurrentThread();
        queue.clear();
        queue.setClockForTesting([this] { return now; });
    }
    ~FrozenQueue()
    {
        queue.setClockForTesting(nullptr);
        queue.clear();
    }
    FrozenQueue(const FrozenQueue&) = delete;
    FrozenQueue& operator=(const FrozenQueue&) = delete;
    Dispatch::MainQueue& queue = Dispatch::MainQueue::instance();
    Dispatch::TimePoint now = Dispatch::Clock::now();
};

// The middle of tile `column`, `row` below `headings` group headings and `rowsAbove` rows.
QPoint tileMiddle(int tile, int column, int rowsAbove, int headings)
{
    return {20 + column * (tile + 20) + tile / 2, 20 + headings * 60 + rowsAbove * (tile + 90) + tile / 2};
}

}  // namespace

TEST(GridView, ItsHeightFollowsTheTilesRowsAndGroupHeadings)
{
    struct Case {
        const char* name;
        double tileSize;
        int width;
        std::size_t tiles;
        std::vector<VignetteSection> groups;
        int rows;
        int headings;
    };
    const std::vector<Case> cases = {
        // 600 wide holds three 150-point tiles: 7 tiles take three rows.
        {"ungrouped", 150, 600, 7, {}, 3, 0},
        {"one tile", 150, 600, 1, {}, 1, 0},
        // Each group starts a row of its own under its heading.
        {"two groups", 150, 600, 6, {{0, 2, "A"}, {2, 6, "B"}}, 3, 2},
        // A group without a heading gets no band; bounds past the tiles are cut to them.
        {"unnamed group, long bounds", 150, 600, 4, {{0, 4, ""}, {4, 9, "Z"}}, 2, 0},
        // Below the smallest tile the grid keeps 60 points: 600 wide holds seven.
        {"tiny tiles", 10, 600, 8, {}, 2, 0},
        // Narrower than one tile, the grid still shows one column.
        {"narrow", 300, 200, 2, {}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandGrid model;
        model.itemSize = c.tileSize;
        ShownGrid shown(model, c.width);
        ASSERT_NE(shown.widget, nullptr);
        model.setTiles(c.tiles, c.groups);
        shown.port->reloadAll();
        const int tile = std::max(60, static_cast<int>(c.tileSize));
        EXPECT_EQ(shown.widget->height(), 40 + c.headings * 60 + c.rows * (tile + 70) + (c.rows - 1) * 20);
        EXPECT_TRUE(shown.port->isLoaded());
        // The whole grid is in view: every tile is visible.
        auto visible = shown.port->visibleItemIndexes();
        std::sort(visible.begin(), visible.end());
        std::vector<std::size_t> all(c.tiles);
        for (std::size_t index = 0; index < c.tiles; ++index) all[index] = index;
        EXPECT_EQ(visible, all);
        model.destroyView();
    }
}

TEST(GridView, ReloadsFollowTheListAndAClickSelectsAndOpensTheTileUnderIt)
{
    HandGrid model;
    model.itemSize = 150;
    ShownGrid shown(model, 600);
    ASSERT_NE(shown.widget, nullptr);
    // Before the first reload the grid holds nothing.
    EXPECT_FALSE(shown.port->isLoaded());
    EXPECT_TRUE(shown.port->visibleItemIndexes().empty());
    model.setTiles(5, {{0, 2, "A"}, {2, 5, "B"}});
    shown.port->reloadAll();
    const int grouped = shown.widget->height();
    // A larger tile size lays the same tiles out again: fewer columns, a taller grid.
    model.itemSize = 250;
    shown.port->updateCellSize(2);
    EXPECT_GT(shown.widget->height(), grouped);
    model.itemSize = 150;
    shown.port->updateCellSize(2);
    EXPECT_EQ(shown.widget->height(), grouped);

    // Tile 3 is the second of group B: second column of the row under the second heading.
    auto* viewport = qobject_cast<QAbstractScrollArea*>(shown.widget)->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, tileMiddle(150, 1, 1, 2));
    EXPECT_EQ(model.selectedIndexes(), std::vector<std::size_t>{3});
    EXPECT_EQ(model.opened, std::vector<std::size_t>{3});

    // Pressed on tile 0 and released on tile 1: tile 0 is selected, nothing opens.
    QTest::mousePress(viewport, Qt::LeftButton, {}, tileMiddle(150, 0, 0, 1));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, tileMiddle(150, 1, 0, 1));
    EXPECT_EQ(model.selectedIndexes(), std::vector<std::size_t>{0});
    EXPECT_EQ(model.opened, std::vector<std::size_t>{3});
    // A click between tiles opens nothing either.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(20 + 150 + 10, 100));
    EXPECT_EQ(model.opened, std::vector<std::size_t>{3});

    // Detached, the grid draws nothing and a click reaches no list.
    model.destroyView();
    EXPECT_EQ(model.view, nullptr);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, tileMiddle(150, 0, 0, 1));
    EXPECT_EQ(model.opened, std::vector<std::size_t>{3});
}

// Back from an album's page, a quick press on its tile again comes from the toolkit as a double
// click: the press before it, at the same place, went to the grid shown before the album page.
TEST(GridView, APressTheToolkitCallsADoubleClickOpensTheTileUnlessThisGridTookItsFirstHalf)
{
    HandGrid model;
    model.itemSize = 150;
    ShownGrid shown(model, 600);
    ASSERT_NE(shown.widget, nullptr);
    model.setTiles(3, {});
    shown.port->reloadAll();
    auto* viewport = qobject_cast<QAbstractScrollArea*>(shown.widget)->viewport();
    const QPoint tile = tileMiddle(150, 1, 0, 0);
    const QPoint play(20 + 170 + 7 + 15, 20 + 150 - 7 - 15);
    quint64 time = 100000;
    const auto send = [&](QEvent::Type type, QPoint at, quint64 step) {
        time += step;
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        event.setTimestamp(time);
        QApplication::sendEvent(viewport, &event);
    };
    const auto interval = static_cast<quint64>(QApplication::doubleClickInterval());

    // Its first half elsewhere: the grid sees the double click and its release alone.
    send(QEvent::MouseButtonDblClick, tile, 0);
    send(QEvent::MouseButtonRelease, tile, 20);
    EXPECT_EQ(model.opened, std::vector<std::size_t>{1});
    EXPECT_EQ(model.selectedIndexes(), std::vector<std::size_t>{1});

    // A double click whose first half this grid took adds nothing to that press.
    const struct {
        const char* what;
        QPoint at;
        std::vector<std::size_t> opened;
        std::vector<std::size_t> played;
    } cases[] = {
        {"on a tile", tile, {1, 1}, {}},
        {"on its play button", play, {1, 1}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        send(QEvent::MouseButtonPress, c.at, 10 * interval);
        send(QEvent::MouseButtonRelease, c.at, 20);
        send(QEvent::MouseButtonDblClick, c.at, 20);
        send(QEvent::MouseButtonRelease, c.at, 20);
        EXPECT_EQ(model.opened, c.opened);
        EXPECT_EQ(model.played, c.played);
    }

    // The grid took a press, went off show (an album's page) and came back: the next press that
    // the toolkit calls a double click is this grid's first.
    send(QEvent::MouseButtonPress, tile, 10 * interval);
    send(QEvent::MouseButtonRelease, tile, 20);
    shown.widget->hide();
    shown.widget->show();
    send(QEvent::MouseButtonDblClick, tile, 20);
    send(QEvent::MouseButtonRelease, tile, 20);
    EXPECT_EQ(model.opened, (std::vector<std::size_t>{1, 1, 1, 1}));
    model.destroyView();
}

// A place restored before the grid is on show is taken as it comes on show, with the page it
// lies in scrolled; one the page cannot reach yet (the last rows) is tried again as the grid
// is laid out again, until the user moves the page, whose place it then is.
TEST(GridView, APlaceRestoredBeforeItShowsIsTakenOnShowAndTriedAgainUntilTheUserMovesThePage)
{
    Testing::ensureOffscreenApplication();
    auto model = std::make_shared<HandGrid>();
    model->itemSize = 150;
    model->viewFactory = Ui::makeWindowListViewFactory();
    model->createView();
    ASSERT_TRUE(model->view && model->view->grid);
    const auto port = model->view->grid;
    QScrollArea page;
    auto* sections = new QWidget;
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(Ui::gridViewWidget(*port));
    column->addStretch(1);
    page.setWidgetResizable(true);
    page.setWidget(sections);
    page.resize(600, 500);
    // Three tiles a row at 600 points: twenty rows.
    model->setTiles(60, {});
    port->reloadAll();
    const auto firstShown = [&] {
        const auto shown = port->visibleItemIndexes();
        return shown.empty() ? std::size_t(0) : *std::min_element(shown.begin(), shown.end());
    };

    port->scrollTo(30, false);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    EXPECT_EQ(firstShown(), 30u) << "the page at " << page.verticalScrollBar()->value();

    // The last row can never be at the top: the page goes as far as it can, and the user then
    // takes it back to the top before the grid is laid out again.
    auto* bar = page.verticalScrollBar();
    port->scrollTo(58, false);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_EQ(bar->value(), 0);
    page.resize(600, 520);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0) << "the grid took the page back to the place it was asked for";
    model->destroyView();
}

TEST(GridView, TheFactoryMakesNoGridForOtherListsAndNoWidgetForOtherPorts)
{
    Testing::ensureOffscreenApplication();
    struct ForeignPort final : GridViewPort {
        void detach() override {}
        void reloadAll() override {}
        void reloadItem(std::size_t) override {}
        void insertItems(std::size_t) override {}
        std::vector<std::size_t> visibleItemIndexes() const override { return {}; }
        void scrollTo(std::size_t, bool) override {}
        bool viewAppeared() const override { return false; }
        void setViewAppeared(bool) override {}
        bool isLoaded() const override { return false; }
        void setNeedToReload(bool) override {}
        void updateCellSize(int) override {}
        void setLiveResizing(bool) override {}
        double backingScaleFactor() const override { return 0; }
        void setItemImage(std::size_t, const std::vector<std::uint8_t>&, TilePlaceholder) override {}
        void setItemAsset(std::size_t, const std::string&) override {}
    } foreign;
    EXPECT_EQ(Ui::gridViewWidget(foreign), nullptr);
    // A grid port the model drops first takes its unparented widget along.
    HandGrid model;
    auto factory = Ui::makeWindowListViewFactory();
    auto port = factory->makeGridView(model);
    ASSERT_NE(port, nullptr);
    QPointer<QWidget> widget = Ui::gridViewWidget(*port);
    ASSERT_FALSE(widget.isNull());
    port.reset();
    EXPECT_TRUE(widget.isNull());
}

namespace {

class AlbumsPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::albumsList; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    void buildSections(std::function<void()> completion) override
    {
        sections.assign(1, Data::StackSection{});
        completion();
    }
};

}  // namespace

TEST(GridView, ThePageOfOneGridListShowsTheGridWholeInItsSectionAndItsTilesOpen)
{
    Testing::ensureOffscreenApplication();
    QStackedWidget content;
    auto model = std::make_shared<HandGrid>();
    model->itemSize = 150;
    model->viewFactory = Ui::makeWindowListViewFactory();
    model->setTiles(7, {});
    Data::NavItem item;
    item.viewType = Data::NavViewType::albumsList;
    auto view = Ui::makePageView(item, [&](QWidget* shown) {
        if (content.indexOf(shown) < 0) content.addWidget(shown);
        content.setCurrentWidget(shown);
    });
    auto presenter = std::make_shared<MainStackPresenter>(
        item.viewType, std::make_shared<AlbumsPage>(),
        [model](const Data::StackSection&) -> std::shared_ptr<ListModel> { return model; }, view);
    view->setController(presenter);
    content.resize(600, 700);
    view->showPage();
    content.show();
    presenter->clearStacks(true);

    const auto sections = content.currentWidget()->findChildren<Ui::StackItem*>(QStringLiteral("stackItem"));
    ASSERT_EQ(sections.size(), 1);
    auto* grid = sections.front()->findChild<QAbstractScrollArea*>(QStringLiteral("gridView"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(sections.front()->body(), grid);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    // The section is as tall as the grid's three rows of 150-point tiles: none is cut off.
    EXPECT_EQ(grid->height(), 40 + 3 * 220 + 2 * 20);
    EXPECT_GE(sections.front()->height(), grid->height());
    // The sixth tile: third column, second row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, tileMiddle(150, 2, 1, 0));
    EXPECT_EQ(model->opened, std::vector<std::size_t>{5});
    EXPECT_EQ(model->selectedIndexes(), std::vector<std::size_t>{5});

    // Tiles arriving once the page shows: the section grows with its grid as soon as the
    // posted layout request is handled.
    model->setTiles(10, {});
    model->reloadView(0, false);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(grid->height(), 40 + 4 * 220 + 3 * 20);
    EXPECT_GE(sections.front()->height(), grid->height());
}

namespace {

// The grid as drawn now, sampled in the middle of a tile's cover.
QColor coverColour(QWidget& grid, QPoint middle)
{
    return grid.grab().toImage().pixelColor(middle);
}

}  // namespace

// A change to one group redraws that group alone: its tiles whose picture is unchanged keep it
// as drawn, a tile that names another picture waits for it, and the other group is left as it
// was.
TEST(GridView, AReloadedGroupKeepsThePicturesItsTilesStillName)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto shared = std::make_shared<HandGrid>();
    HandGrid& model = *shared;
    model.itemSize = 150;
    model.coverFetch = [](const std::string& address, std::uint32_t, Data::ImageDataCallback done) {
        const auto colour = address == "localdb://image/1" ? Qt::red : address == "localdb://image/2" ? Qt::blue : Qt::green;
        done(true, std::make_shared<const std::vector<std::uint8_t>>(Testing::solidPng(colour)));
    };
    ShownGrid shown(model, 600);
    ASSERT_NE(shown.widget, nullptr);
    model.setTiles(4, {{0, 2, "A"}, {2, 4, "B"}});
    for (std::size_t tile = 0; tile < 4; ++tile) model.items.edit()[tile].imageId = std::int64_t(1 + tile % 2);
    model.reload(false);
    EXPECT_EQ(shown.port->sectionCount(), 3u);
    const auto middle = [](int column, int rowsAbove, int headings) { return tileMiddle(150, column, rowsAbove, headings); };
    // Every tile's picture drawn before the change (they are decoded off the main thread, in no
    // set order): a tile still waiting for its first picture would wait after the reload too.
    ASSERT_TRUE(Testing::pumpGridUntil([&] {
        return coverColour(*shown.widget, middle(0, 0, 1)) == QColor(Qt::red) &&
               coverColour(*shown.widget, middle(1, 0, 1)) == QColor(Qt::blue) &&
               coverColour(*shown.widget, middle(0, 1, 2)) == QColor(Qt::red) &&
               coverColour(*shown.widget, middle(1, 1, 2)) == QColor(Qt::blue);
    }));
    // Group B: its first album gets another title, its second another picture.
    model.items.edit()[2].title = "Album 2 (Remastered)";
    model.items.edit()[3].imageId = 7;
    int waiting = 0;
    {
        Ui::StyleKitRecorder recorder;
        model.reload(false);
        shown.widget->grab();
        for (const auto& call : recorder.calls) waiting += call.drawing == "drawAlbumLoading";
    }
    // Only the tile with the new picture waits for it.
    EXPECT_EQ(waiting, 1);
    EXPECT_EQ(coverColour(*shown.widget, middle(0, 1, 2)), QColor(Qt::red));
    EXPECT_EQ(coverColour(*shown.widget, middle(1, 0, 1)), QColor(Qt::blue));
    ASSERT_TRUE(Testing::pumpGridUntil([&] { return coverColour(*shown.widget, middle(1, 1, 2)) == QColor(Qt::green); }));
}

// A reload of the whole grid or of one tile asks for the tiles' pictures again; a tile whose
// picture address did not change keeps showing its cover until the answer comes, never the
// loading drawing (a start's end of sync reloads every grid on screen, which blinked every
// cover), while one given another address waits for the new picture and then shows it.
TEST(GridView, AReloadedTileKeepsItsCoverUntilItsPictureComesAgainUnlessItNamesAnother)
{
    struct Case {
        const char* name;
        bool whole;
        bool anotherAddress;
    };
    const Case cases[] = {{"whole grid, same address", true, false},
                          {"whole grid, another address", true, true},
                          {"one tile, same address", false, false},
                          {"one tile, another address", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dispatch::MainQueue::instance().bindToCurrentThread();
        auto shared = std::make_shared<HandGrid>();
        HandGrid& model = *shared;
        model.itemSize = 150;
        model.coverFetch = [](const std::string& address, std::uint32_t, Data::ImageDataCallback done) {
            const auto colour =
                address == "localdb://image/1" ? Qt::red : address == "localdb://image/2" ? Qt::blue : Qt::green;
            done(true, std::make_shared<const std::vector<std::uint8_t>>(Testing::solidPng(colour)));
        };
        ShownGrid shown(model, 600);
        ASSERT_NE(shown.widget, nullptr);
        model.setTiles(3, {});
        for (std::size_t tile = 0; tile < 3; ++tile) model.items.edit()[tile].imageId = std::int64_t(1 + tile % 2);
        model.reload(false);
        const QPoint middles[] = {tileMiddle(150, 0, 0, 0), tileMiddle(150, 1, 0, 0), tileMiddle(150, 2, 0, 0)};
        ASSERT_TRUE(Testing::pumpGridUntil([&] {
            return coverColour(*shown.widget, middles[0]) == QColor(Qt::red) &&
                   coverColour(*shown.widget, middles[1]) == QColor(Qt::blue) &&
                   coverColour(*shown.widget, middles[2]) == QColor(Qt::red);
        }));
        if (c.anotherAddress) model.items.edit()[1].imageId = 3;
        int waiting = 0;
        QColor reloaded;
        {
            Ui::StyleKitRecorder recorder;
            if (c.whole) shown.port->reloadAll();
            else shown.port->reloadItem(1);
            reloaded = coverColour(*shown.widget, middles[1]);
            for (const auto& call : recorder.calls) waiting += call.drawing == "drawAlbumLoading";
        }
        // Only the tile that names another picture waits for it.
        EXPECT_EQ(waiting, c.anotherAddress ? 1 : 0);
        EXPECT_EQ(coverColour(*shown.widget, middles[0]), QColor(Qt::red));
        EXPECT_EQ(coverColour(*shown.widget, middles[2]), QColor(Qt::red));
        if (!c.anotherAddress) EXPECT_EQ(reloaded, QColor(Qt::blue));
        else EXPECT_NE(reloaded, QColor(Qt::blue)) << "a tile that names another picture shows the old one";
        const QColor wanted = c.anotherAddress ? QColor(Qt::green) : QColor(Qt::blue);
        EXPECT_TRUE(Testing::pumpGridUntil([&] { return coverColour(*shown.widget, middles[1]) == wanted; }));
        EXPECT_EQ(coverColour(*shown.widget, middles[0]), QColor(Qt::red));
        model.destroyView();
        Dispatch::MainQueue::instance().clear();
    }
}

// Two reloads close together, of the whole grid, of one tile or of one group, at any point of
// a picture's way (the tile drawn and its picture not yet asked for, asked for, fetched, handed
// to the grid, decoded and shown) and in either order: once every fetch has answered, every
// tile shows its own cover. A request dropped on the way left a tile on the loading drawing
// for good.
TEST(GridView, EveryTileShowsItsCoverWhateverReloadsComeBetweenItsRequestAndItsAnswer)
{
    enum class Reload { whole, tile, group };
    enum class Step { drawn, asked, fetched, handed, shown };
    const char* const reloadNames[] = {"whole", "tile", "group"};
    const char* const stepNames[] = {"drawn", "asked", "fetched", "handed", "shown"};
    const auto run = [](Reload firstKind, Step firstAt, Reload secondKind, Step secondAt) {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        Dispatch::MainQueue::instance().clear();
        auto shared = std::make_shared<HandGrid>();
        HandGrid& model = *shared;
        model.itemSize = 150;
        // Each fetch waits until the test answers it: red for picture 1, blue for picture 2.
        std::vector<std::function<void()>> held;
        model.coverFetch = [&held](const std::string& address, std::uint32_t, Data::ImageDataCallback done) {
            const auto colour = address == "localdb://image/1" ? Qt::red : Qt::blue;
            held.push_back([done, colour] {
                done(true, std::make_shared<const std::vector<std::uint8_t>>(Testing::solidPng(colour)));
            });
        };
        const auto answer = [&held] {
            auto now = std::move(held);
            held.clear();
            for (auto& one : now) one();
        };
        ShownGrid shown(model, 600);
        ASSERT_NE(shown.widget, nullptr);
        // The window on the screen before any tile: each step below is the test's to take.
        ASSERT_TRUE(Testing::pumpGridUntil([&] { return shown.widget->isVisible() && shown.window.windowHandle() &&
                                                        shown.window.windowHandle()->isExposed(); }));
        // Two groups of one tile each: a group reload touches the first tile alone.
        model.setTiles(2, {{0, 1, "A"}, {1, 2, "B"}});
        model.items.edit()[0].imageId = 1;
        model.items.edit()[1].imageId = 2;
        model.reload(false);
        const QPoint middles[] = {tileMiddle(150, 0, 0, 1), tileMiddle(150, 0, 1, 2)};
        const auto reload = [&](Reload kind) {
            switch (kind) {
            case Reload::whole: shown.port->reloadAll(); break;
            case Reload::tile:
                shown.port->reloadItem(0);
                shown.port->reloadItem(1);
                break;
            case Reload::group:
                // The list read again with the first group's album retitled.
                model.items.edit()[0].title += " (again)";
                model.reload(false);
                break;
            }
        };
        const auto reloadsAt = [&](Step step) {
            if (firstAt == step) reload(firstKind);
            if (secondAt == step) reload(secondKind);
        };
        // Drawn: the tiles in view want their pictures, asked on the toolkit's next turn.
        shown.widget->repaint();
        reloadsAt(Step::drawn);
        // Asked: the grid's turn runs, the list starts the fetches.
        QCoreApplication::sendPostedEvents(shown.widget, QEvent::MetaCall);
        if (firstAt != Step::drawn) {
            ASSERT_EQ(held.size(), 2u) << "each tile drawn asked for its picture";
        }
        reloadsAt(Step::asked);
        // Fetched: the answers are in the list's cache, handed over on the main queue's turn.
        answer();
        reloadsAt(Step::fetched);
        // Handed: the grid has the bytes, decoded off the main thread.
        Dispatch::MainQueue::instance().runPending();
        reloadsAt(Step::handed);
        // Shown, or asked for again after a reload: every fetch answered as it comes.
        const auto bothShown = [&] {
            answer();
            return coverColour(*shown.widget, middles[0]) == QColor(Qt::red) &&
                   coverColour(*shown.widget, middles[1]) == QColor(Qt::blue);
        };
        if (firstAt == Step::shown || secondAt == Step::shown) {
            ASSERT_TRUE(Testing::pumpGridUntil(bothShown, std::chrono::seconds(5))) << "before the reloads";
            reloadsAt(Step::shown);
        }
        EXPECT_TRUE(Testing::pumpGridUntil(bothShown, std::chrono::seconds(5)))
            << "tile 0 " << coverColour(*shown.widget, middles[0]).name().toStdString() << ", tile 1 "
            << coverColour(*shown.widget, middles[1]).name().toStdString();
        model.destroyView();
        Dispatch::MainQueue::instance().clear();
    };
    for (const Reload firstKind : {Reload::whole, Reload::tile, Reload::group})
        for (const Reload secondKind : {Reload::whole, Reload::tile, Reload::group})
            for (int first = 0; first <= int(Step::shown); ++first)
                for (int second = first; second <= int(Step::shown); ++second) {
                    SCOPED_TRACE(std::string(reloadNames[int(firstKind)]) + " when " + stepNames[first] + ", then " +
                                 reloadNames[int(secondKind)] + " when " + stepNames[second]);
                    run(firstKind, Step(first), secondKind, Step(second));
                }
}

TEST(GridView, TilesShowTheirCoversDecodedOffTheMainThreadAndAskNoneWhileResized)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    // Covers reach lists held the way the program holds them.
    auto shared = std::make_shared<HandGrid>();
    HandGrid& model = *shared;
    model.itemSize = 150;
    std::vector<std::string> fetched;
    // Picture 1 is red, picture 2 blue, any other cannot be had.
    model.coverFetch = [&](const std::string& address, std::uint32_t pixels, Data::ImageDataCallback done) {
        fetched.push_back(address + " " + std::to_string(pixels));
        const auto colour = address == "localdb://image/1" ? Qt::red : address == "localdb://image/2" ? Qt::blue : Qt::black;
        if (colour == Qt::black) return done(false, nullptr);
        done(true, std::make_shared<const std::vector<std::uint8_t>>(Testing::solidPng(colour)));
    };
    ShownGrid shown(model, 600);
    ASSERT_NE(shown.widget, nullptr);
    model.setTiles(4, {});
    model.items.edit()[0].imageId = 1;
    model.items.edit()[1].imageId = 2;
    model.items.edit()[3].imageId = 3;  // tile 2 has no picture at all
    std::vector<Ui::StyleKitRecorder::Call> drawn;
    {
        // Before any answer the tiles wait under the loading picture.
        Ui::StyleKitRecorder recorder;
        shown.port->reloadAll();
        shown.widget->grab();
        drawn = recorder.calls;
    }
    // Each tile: its picture's drawing over the whole picture, then the library's badge.
    ASSERT_EQ(drawn.size(), 8u);
    for (std::size_t tile = 0; tile < 4; ++tile) {
        EXPECT_EQ(drawn[2 * tile].drawing, "drawAlbumLoading");
        EXPECT_DOUBLE_EQ(drawn[2 * tile].frame.width, 150);
        EXPECT_EQ(drawn[2 * tile + 1].drawing, "drawLibraryFileIcon");
    }

    const QPoint middles[] = {tileMiddle(150, 0, 0, 0), tileMiddle(150, 1, 0, 0), tileMiddle(150, 2, 0, 0),
                              tileMiddle(150, 0, 1, 0)};
    ASSERT_TRUE(Testing::pumpGridUntil([&] {
        return coverColour(*shown.widget, middles[0]) == QColor(Qt::red) &&
               coverColour(*shown.widget, middles[1]) == QColor(Qt::blue);
    }));
    EXPECT_EQ(fetched, (std::vector<std::string>{"localdb://image/1 400", "localdb://image/2 400",
                                                 "localdb://image/3 400"}));
    {
        // The tile without a picture and the one whose picture failed show the missing cover.
        Ui::StyleKitRecorder recorder;
        shown.widget->grab();
        std::vector<std::string> names;
        for (const auto& call : recorder.calls)
            if (call.drawing != "drawLibraryFileIcon") names.push_back(call.drawing);
        EXPECT_EQ(names, (std::vector<std::string>{"drawAlbumMissingCover", "drawAlbumMissingCover"}));
    }

    // Zoomed live to 500 points and redrawn whole: nothing is asked until the zoom ends, then
    // each tile with a picture once at its new size.
    model.setItemSize(true, 500);
    shown.widget->resize(600, shown.widget->height());
    shown.port->reloadAll();
    shown.widget->grab();
    QCoreApplication::processEvents();
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(fetched.size(), 3u);
    // The window now shows the first two rows of one tile each.
    shown.window.resize(600, 700);
    model.setItemSize(false, 500);
    ASSERT_TRUE(Testing::pumpGridUntil([&] { return coverColour(*shown.widget, {20 + 250, 20 + 250}) == QColor(Qt::red); }));
    ASSERT_TRUE(Testing::pumpGridUntil([&] { return fetched.size() >= 5; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(std::vector<std::string>(fetched.begin() + 3, fetched.end()),
              (std::vector<std::string>{"localdb://image/1 500", "localdb://image/2 500"}))
        << "only the tiles in view ask";
    model.destroyView();
    Dispatch::MainQueue::instance().clear();
}

// Scrolled through a long grid, the decoded covers kept stay within a few screens' worth; a
// tile whose cover went shows it again once it is back in view.
TEST(GridView, ScrolledThroughALongGridItKeepsAFewScreensOfCoversAndAsksAgainForThoseItLetGo)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto shared = std::make_shared<HandGrid>();
    HandGrid& model = *shared;
    model.itemSize = 500;  // one tile a row, each cover a megabyte decoded
    std::map<std::string, int> asked;
    const auto cover = std::make_shared<const std::vector<std::uint8_t>>(Testing::solidPng(Qt::red, 500));
    model.coverFetch = [&](const std::string& address, std::uint32_t, Data::ImageDataCallback done) {
        ++asked[address];
        done(true, cover);
    };
    ShownGrid shown(model, 600);
    ASSERT_NE(shown.widget, nullptr);
    constexpr std::size_t kTiles = 160;
    model.setTiles(kTiles, {});
    for (std::size_t tile = 0; tile < kTiles; ++tile) model.items.edit()[tile].imageId = std::int64_t(tile + 1);
    shown.port->reloadAll();
    // The window shows one tile at a time; the grid moves up under it as a page scrolls it.
    shown.window.resize(600, 600);
    const int row = 500 + 90;
    // The colour in the middle of a tile, painted alone: the whole grid is tens of thousands of
    // pixels tall.
    const auto middleColour = [&](std::size_t tile) {
        const QPoint middle = tileMiddle(500, 0, int(tile), 0);
        return shown.widget->grab(QRect(middle, QSize(1, 1))).toImage().pixelColor(0, 0);
    };
    unsigned long long mostKept = 0;
    for (std::size_t tile = 0; tile < kTiles; ++tile) {
        shown.widget->move(0, -int(tile) * row);
        ASSERT_TRUE(Testing::pumpGridUntil([&] { return middleColour(tile) == QColor(Qt::red); })) << "tile " << tile;
        mostKept = std::max(mostKept, shown.widget->property("keptPictureBytes").toULongLong());
    }
    const auto oneCover = static_cast<unsigned long long>(QImage(500, 500, QImage::Format_RGB32).sizeInBytes());
    EXPECT_GT(mostKept, 32 * oneCover) << "the covers near the view stay";
    EXPECT_LE(mostKept, (64ull << 20) + oneCover) << "covers kept: " << mostKept / oneCover;
    EXPECT_EQ(asked["localdb://image/1"], 1);
    // Back at the top, the first tile waits for its cover again, and shows it once decoded.
    shown.widget->move(0, 0);
    EXPECT_NE(middleColour(0), QColor(Qt::red)) << "the first tile's cover was let go";
    ASSERT_TRUE(Testing::pumpGridUntil([&] { return middleColour(0) == QColor(Qt::red); }));
    model.destroyView();
    Dispatch::MainQueue::instance().clear();
}

TEST(GridView, TheTileUnderThePointerShowsItsVeilWhosePlayAndMoreButtonsActOnTheTile)
{
    auto shared = std::make_shared<HandGrid>();
    HandGrid& model = *shared;
    model.itemSize = 150;
    ShownGrid shown(model, 600);
    ASSERT_NE(shown.widget, nullptr);
    model.setTiles(3, {});
    shown.port->reloadAll();
    auto* viewport = qobject_cast<QAbstractScrollArea*>(shown.widget)->viewport();
    const auto veilDrawings = [&] {
        Ui::StyleKitRecorder recorder;
        shown.widget->grab();
        std::vector<std::string> names;
        for (const auto& call : recorder.calls)
            if (call.drawing.find("AlbumOverlay") != std::string::npos)
                names.push_back(call.drawing + " " + std::to_string(int(call.frame.width)));
        return names;
    };
    EXPECT_TRUE(veilDrawings().empty());
    // Over tile 1's cover: its veil, the play button at the bottom left, the menu's at the
    // bottom right (30 points for a 150-point cover).
    QTest::mouseMove(viewport, tileMiddle(150, 1, 0, 0));
    EXPECT_EQ(veilDrawings(), (std::vector<std::string>{"drawPlayAlbumOverlay 30", "drawMoreAlbumOverlay 30"}));
    const QPoint play(20 + 170 + 7 + 15, 20 + 150 - 7 - 15);
    const QPoint more(20 + 170 + 150 - 7 - 15, 20 + 150 - 7 - 15);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, play);
    EXPECT_EQ(model.played, std::vector<std::size_t>{1});
    EXPECT_TRUE(model.opened.empty()) << "a button's click opens nothing";
    // Pressed on the play button and released on the cover beside it: nothing at all.
    QTest::mousePress(viewport, Qt::LeftButton, {}, play);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, tileMiddle(150, 1, 0, 0));
    EXPECT_EQ(model.played, std::vector<std::size_t>{1});
    EXPECT_TRUE(model.opened.empty());

    // The menu button selects the tile alone and pops the list's menu up; its entry acts on it.
    model.setSelectedIndexes({0, 2});
    QTest::mouseClick(viewport, Qt::LeftButton, {}, more);
    QMenu* menu = nullptr;
    for (auto* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("gridMoreMenu") && widget->isVisible()) menu = qobject_cast<QMenu*>(widget);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Play Next");
    menu->actions()[0]->trigger();
    menu->close();
    EXPECT_EQ(model.chosenFor, std::vector<std::size_t>{1});

    // Off the covers, no veil; a resize of the tiles takes it away as well.
    QTest::mouseMove(viewport, QPoint(20 + 150 + 10, 100));
    EXPECT_TRUE(veilDrawings().empty());
    QTest::mouseMove(viewport, tileMiddle(150, 0, 0, 0));
    EXPECT_FALSE(veilDrawings().empty());
    model.setItemSize(true, 200);
    EXPECT_TRUE(veilDrawings().empty());
    model.destroyView();
}

TEST(GridView, TheTileSizeIsRaisedToSixtyFitToTheGridAndRetriedWhileTheGridIsNarrow)
{
    FrozenQueue frozen;
    auto& queue = frozen.queue;
    auto& now = frozen.now;
    struct Case {
        const char* why;
        double size;
        int width;                 // the grid's: 40 of it are margins
        std::vector<double> sizes;  // at once, after 0.2 s, after 0.4 s
        int tile;                  // as laid out in the end
        bool retried;
    };
    const std::vector<Case> cases = {
        {"below sixty", 50, 600, {60, 60, 60}, 60, false},
        {"wider than a grid of more than 200", 300, 290, {250, 250, 250}, 250, false},
        // 150 points between the margins: still being laid out, asked again twice, then kept.
        {"narrow grid", 300, 190, {300, 300, 300}, 300, true},
        {"fits", 190, 600, {190, 190, 190}, 190, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto model = std::make_shared<HandGrid>();
        ShownGrid shown(*model, c.width);
        ASSERT_NE(shown.widget, nullptr);
        model->setTiles(1, {});
        shown.port->reloadAll();
        const int before = shown.widget->height();
        model->itemSize = c.size;
        shown.port->updateCellSize(2);
        Dispatch::TimePoint retry;
        EXPECT_EQ(queue.nextDueTime(retry), c.retried);
        std::vector<double> sizes{model->itemSize};
        for (int step = 0; step < 2; ++step) {
            // The retry waits on the queue's clock, not on time passing.
            EXPECT_EQ(queue.runPending(), 0u);
            now += std::chrono::milliseconds(200);
            queue.runPending();
            sizes.push_back(model->itemSize);
        }
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(shown.widget->height(), 40 + c.tile + 70) << "laid out before: " << before;
        Dispatch::TimePoint due;
        EXPECT_FALSE(queue.nextDueTime(due)) << "no retry left waiting";
        model->destroyView();
    }
}

TEST(GridView, AFirstPageWhoseLastTileShowsBringsTheNextAndTheMoreMenuWithoutAScroll)
{
    FrozenQueue frozen;
    auto& queue = frozen.queue;
    auto model = std::make_shared<HandGrid>();
    model->itemSize = 150;
    ShownGrid shown(*model, 600);
    ASSERT_NE(shown.widget, nullptr);
    // The first five of forty albums, all in view: nothing to scroll.
    model->setTiles(5, {});
    model->requestedCount = 5;
    model->totalItems = 40;
    model->reload(false);
    ASSERT_EQ(shown.port->visibleItemIndexes().size(), 5u);
    queue.runPending();
    EXPECT_EQ(model->nextPages, 0);
    EXPECT_TRUE(model->moreMenu.empty());
    frozen.now += std::chrono::milliseconds(200);
    queue.runPending();
    EXPECT_EQ(model->nextPages, 1);
    EXPECT_EQ(model->moreMenu.size(), 1u);
    model->destroyView();
}

TEST(GridView, AClickOnAFoldingGroupsHeadingFoldsAndUnfoldsItAndOtherGridsIgnoreIt)
{
    for (const bool library : {true, false}) {
        SCOPED_TRACE(library ? "the library's albums" : "another grid");
        auto model = std::make_shared<HandGrid>();
        model->itemSize = 150;
        model->kind = library ? 10 : 0;
        model->folds = true;
        ShownGrid shown(*model, 600);
        ASSERT_NE(shown.widget, nullptr);
        model->setTiles(5, {{0, 2, "A"}, {2, 5, "B"}});
        shown.port->reloadAll();
        const int unfolded = shown.widget->height();
        std::vector<Ui::StyleKitRecorder::Call> drawn;
        {
            Ui::StyleKitRecorder recorder;
            shown.widget->grab();
            for (const auto& call : recorder.calls)
                if (call.drawing == "drawSourceListDisclosure") drawn.push_back(call);
        }
        auto* viewport = qobject_cast<QAbstractScrollArea*>(shown.widget)->viewport();
        // Group B's heading: under group A's heading and its one row.
        const QPoint headingB(100, 20 + 60 + 240 + 30);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, headingB);
        if (!library) {
            EXPECT_TRUE(drawn.empty()) << "no fold button";
            EXPECT_TRUE(model->folded.empty());
            EXPECT_EQ(shown.widget->height(), unfolded);
            model->destroyView();
            continue;
        }
        ASSERT_EQ(drawn.size(), 2u);
        EXPECT_TRUE(drawn[0].flags.active && drawn[1].flags.active) << "both unfolded";
        EXPECT_EQ(model->folded, std::vector<std::string>{"B"});
        // B's heading alone is left: no row of tiles under it.
        EXPECT_EQ(shown.widget->height(), unfolded - 240);
        auto visible = shown.port->visibleItemIndexes();
        std::sort(visible.begin(), visible.end());
        EXPECT_EQ(visible, (std::vector<std::size_t>{0, 1}));
        EXPECT_TRUE(model->opened.empty());
        // Pressed on the heading and released on a tile: nothing folds.
        QTest::mousePress(viewport, Qt::LeftButton, {}, headingB);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, tileMiddle(150, 0, 0, 1));
        EXPECT_EQ(model->folded, std::vector<std::string>{"B"});
        QTest::mouseClick(viewport, Qt::LeftButton, {}, headingB);
        EXPECT_TRUE(model->folded.empty());
        EXPECT_EQ(shown.widget->height(), unfolded);
        model->destroyView();
    }
}

TEST(GridView, AGridFoldsItsGroupsAsTheListSaysAtEachReload)
{
    auto model = std::make_shared<HandGrid>();
    model->itemSize = 150;
    model->folds = true;
    ShownGrid shown(*model, 600);
    ASSERT_NE(shown.widget, nullptr);
    model->setTiles(5, {{0, 2, "A"}, {2, 5, "B"}});
    auto* viewport = qobject_cast<QAbstractScrollArea*>(shown.widget)->viewport();
    const QPoint headingB(100, 20 + 60 + 240 + 30);
    // Made for a grid whose groups do not fold, then reloaded as the library's albums grid,
    // then as another grid again.
    for (const int kind : {0, 10, 0}) {
        SCOPED_TRACE("content kind " + std::to_string(kind));
        model->kind = kind;
        model->folded.clear();
        model->reloadView(0, false);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, headingB);
        EXPECT_EQ(model->folded, kind == 10 ? std::vector<std::string>{"B"} : std::vector<std::string>{});
    }
    model->destroyView();
}

TEST(GridView, ADraggedTileCarriesItsTracksAsTheListsDragJson)
{
    auto model = std::make_shared<HandGrid>();
    model->itemSize = 150;
    ShownGrid shown(*model, 600);
    ASSERT_NE(shown.widget, nullptr);
    model->setTiles(2, {});
    shown.port->reloadAll();
    const auto data = Ui::gridDragData(*shown.port, 1);
    ASSERT_NE(data, nullptr);
    // The very JSON the list writes for a drag of that tile, under the tracks type alone.
    MemoryPasteboard expected;
    ASSERT_TRUE(writeGridDrag(*model, {1}, expected));
    const Ui::MimePasteboard dragged(static_cast<const QMimeData&>(*data));
    ASSERT_TRUE(dragged.text(kDraggedTracksType).has_value());
    EXPECT_EQ(dragged.text(kDraggedTracksType), expected.text(kDraggedTracksType));
    EXPECT_NE(dragged.text(kDraggedTracksType)->find("Song of album 1"), std::string::npos);
    EXPECT_EQ(data->formats().size(), 1);
    // No such tile: nothing to drag.
    EXPECT_EQ(Ui::gridDragData(*shown.port, 2), nullptr);
    model->destroyView();
}

TEST(GridView, ATilesBadgesNameItsSourceAndItsQualityMqaBeforeHiRes)
{
    struct Case {
        const char* why;
        std::function<void(VignetteItem&)> set;
        std::vector<std::string> badges;  // quality first, then source, as drawn
    };
    const std::vector<Case> cases = {
        {"library album", [](VignetteItem&) {}, {"drawLibraryFileIcon"}},
        {"iTunes playlist's album", [](VignetteItem& t) { t.isItunes = true; }, {"drawPlaylistsItunes"}},
        {"file played from outside", [](VignetteItem& t) { t.objectSource = Data::ObjectSource::fileTemp; },
         {"drawTempFileIcon"}},
        {"radio", [](VignetteItem& t) { t.objectSource = Data::ObjectSource::radio; }, {"drawSourceRadios"}},
        {"podcast", [](VignetteItem& t) { t.objectSource = Data::ObjectSource::podcast; }, {"drawSourcePodcasts"}},
        {"streaming album without a service",
         [](VignetteItem& t) { t.objectSource = Data::ObjectSource::streamingTemp; }, {}},
        {"Qobuz album in HiRes",
         [](VignetteItem& t) {
             t.service = Streaming::Service::Qobuz;
             t.hiRes = true;
         },
         {"drawHiResLogo", "drawSourceQobuz"}},
        {"TIDAL album in MQA and HiRes",
         [](VignetteItem& t) {
             t.service = Streaming::Service::TIDAL;
             t.mqa = 1;
             t.hiRes = true;
         },
         {"drawMqaSmallLogoBlack", "drawSourceTidal"}},
        {"playlist", [](VignetteItem& t) { t.isPlaylist = true; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto model = std::make_shared<HandGrid>();
        model->itemSize = 150;
        ShownGrid shown(*model, 600);
        ASSERT_NE(shown.widget, nullptr);
        model->setTiles(1, {});
        c.set(model->items.edit()[0]);
        model->items.edit()[0].imageId = 1;  // the tile waits for its cover: the loading drawing comes first
        Ui::StyleKitRecorder recorder;
        shown.port->reloadAll();
        shown.widget->grab();
        std::vector<std::string> badges;
        for (const auto& call : recorder.calls)
            if (call.drawing != "drawAlbumLoading") badges.push_back(call.drawing);
        EXPECT_EQ(badges, c.badges);
        model->destroyView();
    }
}

namespace {

// A drop of `data` at `at` on the grid's viewport, entered and moved there first; whether the
// drop was taken.
bool dropOn(QWidget& viewport, QPoint at, QMimeData& data)
{
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport, &drop);
    return drop.isAccepted();
}

}  // namespace

TEST(GridView, APictureDroppedOnAnAlbumsCoverReachesTheListAsJpegDecodedOffTheMainThread)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto model = std::make_shared<HandGrid>();
    model->itemSize = 150;
    ShownGrid shown(*model, 600);
    ASSERT_NE(shown.widget, nullptr);
    model->setTiles(3, {});
    model->items.edit()[0].albumId = 101;
    model->items.edit()[2].albumId = 103;
    shown.port->reloadAll();
    auto* viewport = qobject_cast<QAbstractScrollArea*>(shown.widget)->viewport();
    const auto pictureData = [] {
        auto data = std::make_unique<QMimeData>();
        const auto png = Testing::solidPng(Qt::green);
        data->setData(QStringLiteral("image/png"), QByteArray(reinterpret_cast<const char*>(png.data()), int(png.size())));
        return data;
    };
    // Tile 1 takes no cover; the title under tile 0's cover is not its cover.
    auto refused = pictureData();
    EXPECT_FALSE(dropOn(*viewport, tileMiddle(150, 1, 0, 0), *refused));
    EXPECT_FALSE(dropOn(*viewport, QPoint(20 + 75, 20 + 150 + 20), *refused));
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("no picture"));
    EXPECT_FALSE(dropOn(*viewport, tileMiddle(150, 0, 0, 0), *text));

    auto taken = pictureData();
    ASSERT_TRUE(dropOn(*viewport, tileMiddle(150, 0, 0, 0), *taken));
    ASSERT_TRUE(Testing::pumpGridUntil([&] { return !model->covers.empty(); }));
    EXPECT_EQ(model->covers[0].first, 0u);
    const auto& jpeg = model->covers[0].second;
    ASSERT_GT(jpeg.size(), 3u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    model->destroyView();
    Dispatch::MainQueue::instance().clear();
}

TEST(GridView, TheArrowsChooseATileRowByRowAndEnterOpensTheChosenOne)
{
    HandGrid model;
    model.itemSize = 150;
    // Three columns: tiles 0-2, 3-5 in group A and 6-7 in group B under its own heading.
    ShownGrid shown(model, 600);
    ASSERT_NE(shown.widget, nullptr);
    model.setTiles(8, {{0, 6, "A"}, {6, 8, "B"}});
    shown.port->reloadAll();
    shown.widget->setFocus();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(shown.widget, &in);
    struct Case {
        const char* behaviour;
        Qt::Key key;
        std::size_t chosen;
    };
    const std::vector<Case> cases{
        {"right goes to the next tile", Qt::Key_Right, 1},
        {"down goes to the tile below", Qt::Key_Down, 4},
        {"right past the row's end goes on to the next row", Qt::Key_Right, 5},
        {"", Qt::Key_Right, 6},
        {"up from the next group goes to the nearest tile of the row above", Qt::Key_Up, 3},
        {"left at a row's start goes back to the row above", Qt::Key_Left, 2},
        {"down across a group heading", Qt::Key_Down, 5},
        {"", Qt::Key_Down, 7},
        {"down on the last row stays", Qt::Key_Down, 7},
        {"home goes to the first tile", Qt::Key_Home, 0},
        {"left on the first tile stays", Qt::Key_Left, 0},
        {"end goes to the last tile", Qt::Key_End, 7},
    };
    for (const Case& c : cases) {
        QTest::keyClick(shown.widget, c.key);
        EXPECT_EQ(model.selectedIndexes(), std::vector<std::size_t>{c.chosen}) << c.behaviour;
    }
    EXPECT_TRUE(model.opened.empty()) << "choosing opens nothing";
    QTest::keyClick(shown.widget, Qt::Key_Return);
    QTest::keyClick(shown.widget, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(model.opened, (std::vector<std::size_t>{7, 7}));
    // A click moves the keyboard's tile too: the arrows go on from there.
    auto* viewport = qobject_cast<QAbstractScrollArea*>(shown.widget)->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, tileMiddle(150, 1, 0, 1));
    QTest::keyClick(shown.widget, Qt::Key_Right);
    EXPECT_EQ(model.selectedIndexes(), std::vector<std::size_t>{2});
    model.destroyView();
}

// The keyboard that came to the grid before its tiles is on the first tile once they come,
// however they come: a page shown again fills its grid whole after the focus moved there, and
// a first import's albums come section by section (or appended) to a grid Tab reached while
// it was empty. Return opens the first tile.
TEST(GridView, TheKeyboardThatCameBeforeTheTilesIsOnTheFirstOnceTheyCome)
{
    const struct {
        const char* how;
        std::function<void(Controller::GridViewPort&)> come;
    } ways[] = {
        {"filled whole", [](Controller::GridViewPort& port) { port.reloadAll(); }},
        {"a section inserted",
         [](Controller::GridViewPort& port) {
             Controller::GridSectionBatch batch;
             batch.insert = {0};
             batch.sectionCount = 1;
             port.applySectionBatch(batch);
         }},
        {"appended", [](Controller::GridViewPort& port) { port.insertItems(0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        HandGrid model;
        model.itemSize = 150;
        ShownGrid shown(model, 600);
        ASSERT_NE(shown.widget, nullptr);
        shown.widget->window()->activateWindow();
        shown.widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.widget->hasFocus(); }));
        QTest::keyClick(shown.widget, Qt::Key_Return);
        EXPECT_TRUE(model.opened.empty()) << "nothing to open yet";
        model.setTiles(3, {{0, 3, ""}});
        way.come(*shown.port);
        QTest::keyClick(shown.widget, Qt::Key_Return);
        EXPECT_EQ(model.opened, std::vector<std::size_t>{0});
        model.destroyView();
    }
}

TEST(GridView, AReaderFindsOneNamedItemPerTileMadeWhenAskedAndKeptShowingNowhereOnceItsTileIsGone)
{
    HandGrid model;
    model.itemSize = 150;
    ShownGrid shown(model, 600);
    ASSERT_NE(shown.widget, nullptr);
    model.setTiles(4, {});
    shown.port->reloadAll();
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(shown.widget);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->role(), QAccessible::List);
    ASSERT_GE(grid->childCount(), 4);
    for (int index = 0; index < 4; ++index) {
        QAccessibleInterface* item = grid->child(index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(),
                  "Album " + std::to_string(index) + ", Artist " + std::to_string(index));
        EXPECT_EQ(item->parent(), grid);
        EXPECT_EQ(grid->indexOfChild(item), index);
        EXPECT_EQ(grid->child(index), item) << "an item is made once and kept";
    }
    // The item under a point of the screen, and the states a click gives.
    const QRect second = grid->child(1)->rect();
    EXPECT_EQ(grid->childAt(second.center().x(), second.center().y()), grid->child(1));
    auto* viewport = qobject_cast<QAbstractScrollArea*>(shown.widget)->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, tileMiddle(150, 1, 0, 0));
    EXPECT_TRUE(grid->child(1)->state().selected);
    EXPECT_FALSE(grid->child(0)->state().selected);
    // The reader's press is the click's opening.
    QAccessibleActionInterface* press = grid->child(2)->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model.opened.back(), 2u);

    // A reload to fewer tiles leaves the item a reader held of a tile taken away among none of
    // the grid's, showing nowhere; the first one's item stays, for the tile at its place.
    const QAccessible::Id first = QAccessible::uniqueId(grid->child(0));
    const QAccessible::Id last = QAccessible::uniqueId(grid->child(3));
    model.setTiles(2, {});
    shown.port->reloadAll();
    QAccessibleInterface* gone = QAccessible::accessibleInterface(last);
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->state().invisible);
    EXPECT_EQ(grid->indexOfChild(gone), -1);
    EXPECT_EQ(gone->text(QAccessible::Name), QStringLiteral("Album 3, Artist 3"));
    EXPECT_GE(grid->childCount(), 2);
    EXPECT_EQ(grid->child(0), QAccessible::accessibleInterface(first));
    EXPECT_EQ(grid->child(0)->text(QAccessible::Name), QStringLiteral("Album 0, Artist 0"));
    model.destroyView();
}

// A reader holds items it read a moment before: the one it presses, the one under its focus.
// A refill of the grid while it holds them (the library's sync ending under an open page, a
// first import's albums coming in, tiles renamed or taken away) leaves each item of a tile
// that remains the same object to the reader, answering for the tile now there, its press
// opening that tile; the item of a tile taken away keeps its name, shows nowhere, and its press
// opens nothing.
TEST(GridView, AReadersItemsOfTheTilesThatRemainOutliveEveryRefillAndPressTheirTile)
{
    struct Case {
        const char* refill;
        std::function<void(HandGrid&, GridViewPort&)> change;
        std::vector<std::string> namesAfter;
    };
    const auto names = [](std::size_t count, const std::string& title) {
        std::vector<std::string> made;
        for (std::size_t index = 0; index < count; ++index)
            made.push_back(title + " " + std::to_string(index) + ", Artist " + std::to_string(index));
        return made;
    };
    const Case cases[] = {
        {"the same tiles reloaded", [](HandGrid&, GridViewPort& port) { port.reloadAll(); }, names(4, "Album")},
        {"the tiles renamed",
         [](HandGrid& model, GridViewPort& port) {
             for (auto& tile : model.items.edit()) tile.title = "Record" + tile.title.substr(5);
             port.reloadAll();
         },
         names(4, "Record")},
        {"two tiles taken away",
         [](HandGrid& model, GridViewPort& port) {
             model.setTiles(2, {});
             port.reloadAll();
         },
         names(2, "Album")},
        {"every tile taken away",
         [](HandGrid& model, GridViewPort& port) {
             model.setTiles(0, {});
             port.reloadAll();
         },
         {}},
        {"tiles added by a reload",
         [](HandGrid& model, GridViewPort& port) {
             model.setTiles(6, {});
             port.reloadAll();
         },
         names(6, "Album")},
        {"tiles added at the end",
         [](HandGrid& model, GridViewPort& port) {
             model.setTiles(6, {});
             port.insertItems(4);
         },
         names(6, "Album")},
        {"the tiles grouped", [](HandGrid& model, GridViewPort& port) {
             model.setTiles(4, {{0, 2, "A"}, {2, 4, "B"}});
             port.reloadAll();
         },
         names(4, "Album")},
    };
    for (const Case& c : cases) {
        HandGrid model;
        model.itemSize = 150;
        ShownGrid shown(model, 900);
        ASSERT_NE(shown.widget, nullptr) << c.refill;
        model.setTiles(4, {});
        shown.port->reloadAll();
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(shown.widget);
        ASSERT_NE(grid, nullptr) << c.refill;
        std::vector<QAccessible::Id> held;
        for (int index = 0; index < 4; ++index) {
            QAccessibleInterface* item = grid->child(index);
            ASSERT_NE(item, nullptr) << c.refill;
            held.push_back(QAccessible::uniqueId(item));
        }
        c.change(model, *shown.port);
        for (std::size_t index = 0; index < held.size(); ++index) {
            QAccessibleInterface* item = QAccessible::accessibleInterface(held[index]);
            if (index >= c.namesAfter.size()) {
                ASSERT_NE(item, nullptr) << c.refill << ", item " << index;
                EXPECT_TRUE(item->state().invisible) << c.refill << ", item " << index;
                EXPECT_EQ(grid->indexOfChild(item), -1) << c.refill << ", item " << index;
                EXPECT_EQ(item->text(QAccessible::Name).toStdString(),
                          "Album " + std::to_string(index) + ", Artist " + std::to_string(index))
                    << c.refill << ", item " << index;
                model.opened.clear();
                item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                EXPECT_EQ(model.opened, std::vector<std::size_t>{}) << c.refill << ", item " << index;
                continue;
            }
            ASSERT_NE(item, nullptr) << c.refill << ", item " << index;
            EXPECT_TRUE(item->isValid()) << c.refill << ", item " << index;
            EXPECT_EQ(item->text(QAccessible::Name).toStdString(), c.namesAfter[index]) << c.refill << ", item " << index;
            EXPECT_EQ(grid->child(int(index)), item) << c.refill << ", item " << index;
            EXPECT_EQ(grid->indexOfChild(item), int(index)) << c.refill << ", item " << index;
            ASSERT_NE(item->actionInterface(), nullptr) << c.refill << ", item " << index;
            model.opened.clear();
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            EXPECT_EQ(model.opened, std::vector<std::size_t>{index}) << c.refill << ", item " << index;
        }
        model.destroyView();
    }
}

// A reader presses an item it read before the grid refilled: the library's albums replaced
// after a write, a start's sync or a rescan, at any moment of the refill (the list changed and
// the grid told, or the list changed and the grid not yet told), to fewer tiles, as many or
// more, the tile pressed moved, taken away, taken away and brought back, or left where it was.
// The press opens the tile the reader named wherever it now lies, and the item stays that
// tile's to the reader; the item of a tile that is gone shows nowhere and opens nothing.
TEST(GridView, AReadersPressOpensTheTileItNamedWhereverARefillPutItAndNoneOnceItIsGone)
{
    // The tiles by their album ids: the reader holds the items of 1 to 4 read before the refill.
    struct Case {
        const char* refill;
        std::vector<std::vector<std::int64_t>> fills;
        // Whether the grid is told of the last fill (the refill done), or only the list changed.
        bool told = true;
        std::vector<VignetteSection> groups = {};
    };
    const Case cases[] = {
        {"the same tiles again", {{1, 2, 3, 4}}},
        {"a tile put in front", {{9, 1, 2, 3, 4}}},
        {"the first tile taken away", {{2, 3, 4}}},
        {"the tiles in the reverse order", {{4, 3, 2, 1}}},
        {"two tiles taken away and two others put in", {{7, 4, 8, 2}}},
        {"every tile taken away", {{}}},
        {"every tile taken away and brought back in front of others", {{}, {6, 1, 5, 2, 3, 4}}},
        {"a shorter list on its way to the same tiles", {{3}, {1, 2, 3, 4}}},
        {"the list reversed, the grid not told yet", {{4, 3, 2, 1}}, false},
        {"a tile put in front, the grid not told yet", {{9, 1, 2, 3, 4}}, false},
        {"two tiles swapped within their group", {{2, 1, 3, 4}}, true, {{0, 2, "A"}, {2, 4, "B"}}},
    };
    for (const Case& c : cases) {
        HandGrid model;
        model.itemSize = 150;
        ShownGrid shown(model, 1200);
        ASSERT_NE(shown.widget, nullptr) << c.refill;
        const auto fill = [&model](const std::vector<std::int64_t>& ids, const std::vector<VignetteSection>& groups) {
            model.setTiles(ids.size(), groups);
            for (std::size_t index = 0; index < ids.size(); ++index) {
                model.items.edit()[index].albumId = ids[index];
                model.items.edit()[index].title = "Album " + std::to_string(ids[index]);
                model.items.edit()[index].subtitle = "Artist " + std::to_string(ids[index]);
            }
        };
        fill({1, 2, 3, 4}, c.groups);
        model.reload(false);
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(shown.widget);
        ASSERT_NE(grid, nullptr) << c.refill;
        std::vector<QAccessible::Id> held;
        for (int index = 0; index < 4; ++index) {
            QAccessibleInterface* item = grid->child(index);
            ASSERT_NE(item, nullptr) << c.refill;
            ASSERT_EQ(item->text(QAccessible::Name).toStdString(),
                      "Album " + std::to_string(index + 1) + ", Artist " + std::to_string(index + 1)) << c.refill;
            held.push_back(QAccessible::uniqueId(item));
        }
        for (std::size_t step = 0; step < c.fills.size(); ++step) {
            fill(c.fills[step], c.groups);
            if (c.told || step + 1 < c.fills.size()) model.reload(false);
        }
        const std::vector<std::int64_t>& now = c.fills.back();
        for (std::size_t index = 0; index < held.size(); ++index) {
            const std::int64_t album = std::int64_t(index) + 1;
            const std::string named = "Album " + std::to_string(album) + ", Artist " + std::to_string(album);
            const std::string where = std::string(c.refill) + ", the item of " + named;
            QAccessibleInterface* item = QAccessible::accessibleInterface(held[index]);
            ASSERT_NE(item, nullptr) << where;
            ASSERT_TRUE(item->isValid()) << where;
            EXPECT_EQ(item->text(QAccessible::Name).toStdString(), named) << where;
            const auto at = std::find(now.begin(), now.end(), album);
            model.opened.clear();
            item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            if (at == now.end()) {
                // What the reader then hears, the program's session under a real reader's bus
                // shows: the toolkit tells a reader nothing off screen.
                EXPECT_EQ(model.opened, std::vector<std::size_t>{}) << where;
                EXPECT_TRUE(item->state().invisible) << where;
                EXPECT_EQ(grid->indexOfChild(item), -1) << where;
                continue;
            }
            const auto place = static_cast<std::size_t>(at - now.begin());
            EXPECT_EQ(model.opened, std::vector<std::size_t>{place}) << where;
            if (!c.told) continue;
            EXPECT_FALSE(item->state().invisible) << where;
            EXPECT_EQ(grid->child(int(place)), item) << where;
            EXPECT_EQ(grid->indexOfChild(item), int(place)) << where;
        }
        model.destroyView();
    }
}

// The texts a tile draws, as a reader finds them inside its item: one label per line drawn, its
// title's and its second line's, none for a line left empty; each label is the line as drawn and
// knows its place; a line taken away under a label a reader holds leaves the label invalid.
TEST(GridView, AReaderFindsEachTileLineItDrawsAsALabelOfItsItem)
{
    HandGrid model;
    model.itemSize = 150;
    ShownGrid shown(model, 600);
    ASSERT_NE(shown.widget, nullptr);
    model.setTiles(3, {});
    model.items.edit()[1].subtitle.clear();
    model.items.edit()[2].title.clear();
    shown.port->reloadAll();
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(shown.widget);
    ASSERT_NE(grid, nullptr);
    const std::vector<QStringList> lines = {{QStringLiteral("Album 0"), QStringLiteral("Artist 0")},
                                            {QStringLiteral("Album 1")},
                                            {QStringLiteral("Artist 2")}};
    QAccessibleInterface* held = nullptr;
    for (int index = 0; index < 3; ++index) {
        QAccessibleInterface* item = grid->child(index);
        ASSERT_NE(item, nullptr);
        const QStringList& expected = lines[std::size_t(index)];
        ASSERT_EQ(item->childCount(), expected.size()) << index;
        for (int line = 0; line < item->childCount(); ++line) {
            QAccessibleInterface* label = item->child(line);
            ASSERT_NE(label, nullptr) << index;
            EXPECT_TRUE(label->isValid()) << index;
            EXPECT_EQ(label->role(), QAccessible::StaticText) << index;
            EXPECT_EQ(label->text(QAccessible::Name), expected[line]) << index;
            EXPECT_FALSE(label->rect().isEmpty()) << index;
            EXPECT_EQ(item->indexOfChild(label), line) << index;
            EXPECT_EQ(label->parent(), item) << index;
        }
        EXPECT_EQ(item->child(int(expected.size())), nullptr) << index;
        if (index == 2) held = item->child(0);
    }
    // The third tile's line taken away under a label a reader holds: the label is no longer
    // valid, and the item draws none.
    ASSERT_NE(held, nullptr);
    model.items.edit()[2].subtitle.clear();
    EXPECT_FALSE(held->isValid());
    EXPECT_EQ(grid->child(2)->childCount(), 0);
    // The second tile's second line given: it draws two, and the reader finds both.
    model.items.edit()[1].subtitle = "Artist 1";
    ASSERT_EQ(grid->child(1)->childCount(), 2);
    EXPECT_TRUE(grid->child(1)->child(1)->isValid());
    EXPECT_EQ(grid->child(1)->child(1)->text(QAccessible::Name), QStringLiteral("Artist 1"));
    model.destroyView();
}

}  // namespace TestFile_ui_GridViewTest
