// SPDX-License-Identifier: GPL-3.0-or-later
// The window's selection grid under Qt's offscreen platform, made by the window's list view
// factory for a selection list: each tile asks its list for its picture, a PNG picture keeps
// square corners while a photograph gets rounded ones, a radio-language tile without a picture
// shows the language drawing, and a click on a tile opens it.

#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ItemsSelectionListModel.h"
#include "presenters/lists/ports/GridViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "tests/ui/GridTestSupport.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/grids/GridView.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/pages/PageView.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <memory>

namespace TestFile_ui_SelectionGridTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Radio languages (content kind 7, category 3) the test sets by hand; a tile's picture is red
// for a ".png" address, blue for any other, none without an address.
class HandLanguages final : public ItemsSelectionListModel {
public:
    HandLanguages() : ItemsSelectionListModel(nullptr, ListModelMode::App) {}
    int contentKind() const override { return 7; }
    int radioCategory() const override { return 3; }
    bool isLocalContent() const override { return false; }
    void reload(bool) override { reloadView(0, false); }
    void loadItemImage(std::size_t index) override
    {
        asked.push_back(index);
        const auto& uri = items[index].imageUri;
        if (uri.empty()) return setItemImage(index, {});
        setItemImage(index, Testing::solidPng(uri.find(".png") != std::string::npos ? Qt::red : Qt::blue));
    }
    Data::NavViewType itemViewType(const SelectionItem&) const override { return Data::NavViewType::radiosSelection; }
    std::optional<int> navigationIntegerId() const override { return std::nullopt; }
    void openItem(std::size_t index) override { opened.push_back(index); }
    void fetchItems(std::function<void(bool)> done) override { done(true); }
    std::vector<std::size_t> asked;
    std::vector<std::size_t> opened;
};

}  // namespace

TEST(SelectionGrid, TilesShowTheirPicturesWithTheirCornersOrTheLanguageDrawingAndOpen)
{
    Testing::ensureOffscreenApplication();
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto model = std::make_shared<HandLanguages>();
    model->itemSize = 150;
    model->viewFactory = Ui::makeWindowListViewFactory();
    for (const char* uri : {"http://127.0.0.1/flag.png", "http://127.0.0.1/photo.jpg", ""}) {
        SelectionItem tile;
        tile.name = std::string("Tile ") + uri;
        tile.imageUri = uri;
        model->items.push_back(tile);
    }
    model->createView();
    ASSERT_NE(model->view, nullptr);
    QWidget window;
    QWidget* grid = Ui::gridViewWidget(*model->view->grid);
    ASSERT_NE(grid, nullptr);
    grid->setParent(&window);
    window.resize(600, 800);
    grid->resize(600, grid->height());
    window.show();
    model->reloadView(0, false);
    grid->grab();
    const auto colour = [&](QPoint at) { return grid->grab().toImage().pixelColor(at); };
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] {
            QCoreApplication::processEvents();
            return colour({20 + 75, 20 + 75}) == QColor(Qt::red) && colour({190 + 75, 20 + 75}) == QColor(Qt::blue);
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(model->asked, (std::vector<std::size_t>{0, 1, 2}));
    // The PNG fills its square to the corner; the photograph's corner is cut round.
    EXPECT_EQ(colour({20 + 1, 20 + 1}), QColor(Qt::red));
    EXPECT_NE(colour({190 + 1, 20 + 1}), QColor(Qt::blue));
    {
        Ui::StyleKitRecorder recorder;
        grid->grab();
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].drawing, "drawRadioLanguage");
        EXPECT_DOUBLE_EQ(recorder.calls[0].frame.width, 150);
    }
    auto* viewport = qobject_cast<QAbstractScrollArea*>(grid)->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(190 + 75, 20 + 75));
    EXPECT_EQ(model->opened, std::vector<std::size_t>{1});
    model->destroyView();
    Dispatch::MainQueue::instance().clear();
}

// The entries of a selection read again (a directory's answer coming after the first one): a
// reader's item of an entry opens that entry wherever the new answer puts it, an entry without
// an id by its name; the item of an entry no longer there opens none.
TEST(SelectionGrid, AReadersPressOpensTheEntryItNamedWhereverTheNextAnswerPutsIt)
{
    Testing::ensureOffscreenApplication();
    Dispatch::MainQueue::instance().bindToCurrentThread();
    auto model = std::make_shared<HandLanguages>();
    model->itemSize = 150;
    model->viewFactory = Ui::makeWindowListViewFactory();
    const auto answer = [&model](const std::vector<std::string>& ids) {
        model->items.clear();
        for (const std::string& id : ids) {
            SelectionItem tile;
            // "-" stands for an entry without an id, known by its name alone.
            tile.id = id == "-" ? std::string() : id;
            tile.name = "Language " + id;
            model->items.push_back(tile);
        }
    };
    answer({"fr", "de", "-", "it"});
    model->createView();
    ASSERT_NE(model->view, nullptr);
    QWidget window;
    QWidget* grid = Ui::gridViewWidget(*model->view->grid);
    ASSERT_NE(grid, nullptr);
    grid->setParent(&window);
    window.resize(900, 800);
    grid->resize(900, grid->height());
    window.show();
    model->reloadView(0, false);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(list, nullptr);
    std::vector<QAccessible::Id> held;
    for (int index = 0; index < 4; ++index) {
        ASSERT_NE(list->child(index), nullptr);
        held.push_back(QAccessible::uniqueId(list->child(index)));
    }
    const std::vector<std::string> before{"fr", "de", "-", "it"};
    const std::vector<std::string> now{"es", "it", "-", "fr"};
    answer(now);
    model->reloadView(0, false);
    for (std::size_t index = 0; index < held.size(); ++index) {
        QAccessibleInterface* item = QAccessible::accessibleInterface(held[index]);
        ASSERT_NE(item, nullptr) << before[index];
        model->opened.clear();
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        const auto at = std::find(now.begin(), now.end(), before[index]);
        if (at == now.end()) {
            EXPECT_EQ(model->opened, std::vector<std::size_t>{}) << before[index];
            continue;
        }
        EXPECT_EQ(model->opened, std::vector<std::size_t>{std::size_t(at - now.begin())}) << before[index];
    }
    model->destroyView();
    Dispatch::MainQueue::instance().clear();
}

}  // namespace TestFile_ui_SelectionGridTest
