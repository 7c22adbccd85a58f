// SPDX-License-Identifier: GPL-3.0-or-later
// The window's artists grid under Qt's offscreen platform, made by the window's list view
// factory for an artists list inside a page's scroll area: round portraits fetched by artist
// with the source badges and loading pictures, the missing portrait for a streaming artist
// without an address, a portrait answered after its tile went to another artist landing
// nowhere, the index letters that fit what the page shows (fewer once it shrinks) scrolling the
// page to their first artist, and a click on a portrait opening the artist's page.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ArtistsListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "tests/ui/GridTestSupport.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/controls/IndexLetterButton.h"
#include "ui/grids/GridView.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/pages/PageView.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace TestFile_ui_ArtistsGridTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// An artists list whose tiles the test sets by hand; it files them under letters.
class HandArtists final : public ArtistsListModel {
public:
    HandArtists() : ArtistsListModel(nullptr, ListModelMode::App) {}
    int contentKind() const override { return 0; }
    bool isLocalContent() const override { return true; }
    bool showsIndexLetters() const override { return true; }
    int artistListKind() const override { return 0; }
    void fetchItems(std::function<void(bool)> done) override { done(true); }
    void reload(bool) override { reloadView(0, false); }
    // `count` library artists named "A0", "A1"... ten to a letter, from A on.
    void setArtists(std::size_t count)
    {
        items.clear();
        for (std::size_t index = 0; index < count; ++index) {
            ArtistItem artist;
            artist.id = static_cast<std::int64_t>(index + 1);
            artist.name = std::string(1, char('A' + index / 10)) + std::to_string(index);
            artist.sortName = artist.name;
            items.push_back(artist);
        }
        totalCount = count;
        computeIndexLetters();
    }
};

// The grid in a page's scroll area `height` points tall, 600 wide.
struct PagedArtists {
    explicit PagedArtists(int height)
    {
        model->itemSize = 150;
        model->viewFactory = Ui::makeWindowListViewFactory();
        model->pictureFetch = [this](const std::string& address, std::uint32_t pixels, Data::ImageDataCallback done) {
            fetched.push_back(address + " " + std::to_string(pixels));
            held.push_back(std::move(done));
        };
        model->navigate = [this](const Data::NavItem& item) { opened.push_back(item); };
        model->createView();
        grid = Ui::gridViewWidget(*model->view->grid);
        auto* sections = new QWidget;
        auto* column = new QVBoxLayout(sections);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(grid);
        column->addStretch(1);
        page.setWidgetResizable(true);
        page.setWidget(sections);
        page.resize(600, height);
        page.show();
    }
    ~PagedArtists()
    {
        model->destroyView();
        Dispatch::MainQueue::instance().clear();
    }
    void answer(std::size_t at, Qt::GlobalColor colour)
    {
        held[at](true, std::make_shared<const std::vector<std::uint8_t>>(Testing::solidPng(colour)));
    }
    QColor at(QPoint point) { return grid->grab().toImage().pixelColor(point); }
    std::vector<Ui::IndexLetterButton*> letters() const
    {
        auto found = grid->findChildren<Ui::IndexLetterButton*>(QStringLiteral("gridIndexLetter"));
        return {found.begin(), found.end()};
    }

    // The application comes before the page.
    struct Application {
        Application()
        {
            Testing::ensureOffscreenApplication();
            Dispatch::MainQueue::instance().bindToCurrentThread();
        }
    } application;
    std::shared_ptr<HandArtists> model = std::make_shared<HandArtists>();
    QScrollArea page;
    QWidget* grid = nullptr;
    std::vector<std::string> fetched;
    std::vector<Data::ImageDataCallback> held;
    std::vector<Data::NavItem> opened;
};

// The middle of the portrait of tile `column`, `row` (150-point tiles, 45-point name bands).
QPoint portraitMiddle(int column, int row)
{
    return {20 + column * 170 + 75, 20 + row * 215 + 75};
}

}  // namespace

TEST(ArtistsGrid, PortraitsAreRoundFetchedByArtistAndLandOnlyOnTheirArtistsTile)
{
    PagedArtists shown(800);
    shown.model->setArtists(3);
    shown.model->items[1].service = Streaming::Service::Qobuz;
    shown.model->items[1].imageUri = "http://127.0.0.1/p.jpg";
    shown.model->items[2].service = Streaming::Service::TIDAL;  // no address: no portrait to fetch
    std::vector<std::string> names;
    {
        Ui::StyleKitRecorder recorder;
        shown.model->reloadView(0, false);
        shown.grid->grab();
        for (const auto& call : recorder.calls) names.push_back(call.drawing);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"drawArtistLoading", "drawLibraryFileIcon", "drawArtistLoading",
                                               "drawSourceQobuz", "drawAlbumLoading", "drawSourceTidal"}));
    ASSERT_TRUE(Testing::pumpGridUntil([&] { return shown.fetched.size() >= 2; }));
    EXPECT_EQ(shown.fetched, (std::vector<std::string>{"localdb://artistimage/1 600", "http://127.0.0.1/p.jpg 600"}));
    {
        Ui::StyleKitRecorder recorder;
        shown.grid->grab();
        names.clear();
        for (const auto& call : recorder.calls) names.push_back(call.drawing);
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "drawArtistMissingImage"), 1) << "the TIDAL artist at once";

    // Tile 1 shows another artist before its portrait comes: the portrait lands nowhere.
    shown.model->items[1].id = 99;
    shown.answer(1, Qt::blue);
    shown.answer(0, Qt::red);
    ASSERT_TRUE(Testing::pumpGridUntil([&] { return shown.at(portraitMiddle(0, 0)) == QColor(Qt::red); }));
    Dispatch::MainQueue::instance().runPending();
    QCoreApplication::processEvents();
    EXPECT_NE(shown.at(portraitMiddle(1, 0)), QColor(Qt::blue));
    // The portrait is a circle: its picture's corner shows the page behind it.
    EXPECT_NE(shown.at({20 + 3, 20 + 3}), QColor(Qt::red));

    // A click on a portrait opens its artist's page, as a child of the page shown.
    auto* viewport = qobject_cast<QAbstractScrollArea*>(shown.grid)->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, portraitMiddle(0, 0));
    ASSERT_EQ(shown.opened.size(), 1u);
    EXPECT_EQ(shown.opened[0].viewType, Data::NavViewType::artistDetails);
    EXPECT_EQ(shown.opened[0].integerId, 1);
    EXPECT_EQ(shown.opened[0].name, "A0");
    EXPECT_TRUE(shown.opened[0].isChildOfPrevnavItem);
    EXPECT_FALSE(shown.opened[0].service.has_value());
}

TEST(ArtistsGrid, TheIndexLettersFitWhatThePageShowsAndScrollItToTheirFirstArtist)
{
    PagedArtists shown(700);
    // Sixty artists, A to F: six letters.
    shown.model->setArtists(60);
    shown.model->reloadView(0, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.page));
    QCoreApplication::processEvents();
    auto letters = shown.letters();
    ASSERT_EQ(letters.size(), 6u);
    EXPECT_EQ(letters[3]->text(), "D");
    // The letter D takes the page to artist 30, the first of its row at the top.
    letters[3]->click();
    QCoreApplication::processEvents();
    auto visible = shown.model->view->grid->visibleItemIndexes();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(*std::min_element(visible.begin(), visible.end()), 30u);
    EXPECT_GT(shown.page.verticalScrollBar()->value(), 0);
    // The letters stay beside what shows while the page scrolls.
    const QPoint before = letters[0]->mapTo(&shown.page, QPoint(0, 0));
    EXPECT_GE(before.y(), 0);
    EXPECT_LT(before.y(), shown.page.height());

    // A page too short for them all spreads fewer letters over the list.
    shown.page.resize(600, 160);
    QCoreApplication::processEvents();
    const auto fewer = shown.letters();
    EXPECT_GT(fewer.size(), 0u);
    EXPECT_LT(fewer.size(), 6u);
    EXPECT_EQ(fewer.front()->text(), "A");
}

// A reader's item of an artist, read before the artists were read again (an artist come in
// before it, another gone): its press opens that artist wherever the refill put its portrait,
// and the item of an artist no longer there opens nobody's page.
TEST(ArtistsGrid, AReadersPressOpensTheArtistItNamedWhereverARefillPutIt)
{
    PagedArtists shown(800);
    shown.model->setArtists(4);
    shown.model->reload(false);
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(shown.grid);
    ASSERT_NE(grid, nullptr);
    std::vector<QAccessible::Id> held;
    for (int index = 0; index < 4; ++index) {
        ASSERT_NE(grid->child(index), nullptr);
        held.push_back(QAccessible::uniqueId(grid->child(index)));
    }
    // Artist 9 comes first, artist 2 (A1) goes, the others follow in the reverse order.
    const std::vector<std::int64_t> now{9, 4, 3, 1};
    auto& items = shown.model->items;
    std::vector<ArtistItem> refilled;
    for (const std::int64_t id : now) {
        ArtistItem artist;
        artist.id = id;
        artist.name = "A" + std::to_string(id - 1);
        artist.sortName = artist.name;
        refilled.push_back(artist);
    }
    items = refilled;
    shown.model->reload(false);
    for (std::size_t index = 0; index < held.size(); ++index) {
        const std::int64_t id = std::int64_t(index) + 1;
        QAccessibleInterface* item = QAccessible::accessibleInterface(held[index]);
        ASSERT_NE(item, nullptr) << "artist " << id;
        shown.opened.clear();
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        if (std::find(now.begin(), now.end(), id) == now.end()) {
            EXPECT_TRUE(shown.opened.empty()) << "artist " << id;
            continue;
        }
        ASSERT_EQ(shown.opened.size(), 1u) << "artist " << id;
        EXPECT_EQ(shown.opened[0].integerId, id) << "artist " << id;
        EXPECT_EQ(shown.opened[0].name, "A" + std::to_string(id - 1)) << "artist " << id;
    }
}

}  // namespace TestFile_ui_ArtistsGridTest
