// SPDX-License-Identifier: GPL-3.0-or-later
// The sort editor popup under Qt's offscreen platform over the real page and sort editor
// presenters: the criteria table with its add row, a drop that reorders the page, the
// criterion, order, add and remove edits each applied once, save for all and revert, a page
// that takes one criterion, and the close button. A picture with a hovered row goes to the
// build folder.

#include "presenters/pages/MainStackPresenter.h"
#include "presenters/sorting/SortEditorPresenter.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/HoverRows.h"
#include "ui/kit/Look.h"
#include "ui/sorting/SortEditorPopup.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>

namespace TestFile_ui_SortEditorPopupTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

void ensureApplication()
{
    Testing::ensureOffscreenApplication();
}

class SortedList final : public ListModel {
public:
    SortedList() : ListModel(nullptr, ListModelMode::RemoteRequest) {}
    int contentKind() const override { return 2; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return false; }
    void reload(bool) override {}
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    void close(bool) override {}
    void setSortCriteria(const std::vector<SortCriterion>& sort) override { sorts.push_back(sort); }

    std::vector<std::vector<SortCriterion>> sorts;
};

class SortedPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::albumsList; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    void buildSections(std::function<void()> completion) override
    {
        sections.assign(1, Data::StackSection{});
        completion();
    }
    PageSortKind sortKind() const override { return PageSortKind::always; }
    std::string sortTitle() const override { return "Sort Albums"; }
    std::vector<std::string> availableSortCriteria() const override { return {"Title", "Artist", "Year", "Label"}; }
    bool isSingleCriterionOnly() const override { return single; }
    void setSort(const std::vector<PageSortCriterion>& criteria, bool saveForAll) override
    {
        sortCriteria = criteria;
        if (saveForAll) stored = criteria;
        saves.push_back(saveForAll);
        m_canRevertSort = criteria != stored;
    }
    void resetSort() override
    {
        sortCriteria = stored;
        m_canRevertSort = false;
    }

    bool single = false;
    std::vector<PageSortCriterion> stored{{0, true}, {1, false}, {2, true}};
    std::vector<bool> saves;
};

struct Editor {
    QWidget window;
    std::shared_ptr<SortedPage> page = std::make_shared<SortedPage>();
    std::shared_ptr<SortedList> list = std::make_shared<SortedList>();
    std::shared_ptr<MainStackPresenter> stack;
    std::shared_ptr<SortEditorPresenter> presenter;
    std::shared_ptr<Ui::SortEditorPopupView> popup;
    int closings = 0;

    explicit Editor(bool single = false)
    {
        page->single = single;
        page->sortCriteria = page->stored;
        stack = std::make_shared<MainStackPresenter>(
            Data::NavViewType::albumsList, page, [this](const Data::StackSection&) { return list; }, nullptr);
        stack->clearStacks(true);
        presenter = std::make_shared<SortEditorPresenter>([this] { return stack; });
        Ui::SortEditorLinks links;
        links.currentStack = [this] { return stack; };
        links.presenter = presenter;
        links.closed = [this] { ++closings; };
        popup = Ui::makeSortEditorPopup(window, links);
        presenter->viewController = popup;
        window.resize(700, 500);
        window.show();
        presenter->setPanelVisible(true);
        popup->setOpen(true, nullptr);
        presenter->reloadFromPage();
    }
    QTableView& table() const { return *popup->widget()->findChild<QTableView*>(QStringLiteral("sortCriteriaTable")); }
    std::vector<std::uint64_t> order() const
    {
        std::vector<std::uint64_t> indexes;
        for (const auto& criterion : page->sortCriteria) indexes.push_back(criterion.criteriaIndex);
        return indexes;
    }
    QWidget* cell(int row, int column, const char* name) const
    {
        QWidget* widget = table().indexWidget(table().model()->index(row, column));
        EXPECT_NE(widget, nullptr) << name << " row " << row;
        return widget;
    }
    bool drop(const char* rows, int row, int onRow)
    {
        QMimeData data;
        data.setData(QStringLiteral("com.corvelane.librarysortdescindexesitemtype"), rows);
        QAbstractItemModel* model = table().model();
        const QModelIndex parent = onRow >= 0 ? model->index(onRow, 0) : QModelIndex();
        model->dropMimeData(&data, Qt::MoveAction, row, 0, parent);
        return true;
    }
};

}  // namespace

TEST(SortEditorPopup, TheTableShowsTheCriteriaAndAnAddRow)
{
    ensureApplication();
    Editor editor;
    EXPECT_EQ(editor.table().model()->rowCount(), 4);
    EXPECT_TRUE(editor.table().isEnabled());
    auto* second = qobject_cast<QComboBox*>(editor.cell(1, 1, "criterion"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->currentText(), QStringLiteral("Artist"));
    EXPECT_EQ(qobject_cast<QComboBox*>(editor.cell(1, 2, "order"))->currentIndex(), 1);
    EXPECT_EQ(editor.table().model()->index(2, 0).data().toString(), QStringLiteral("3"));
    EXPECT_NE(editor.table().indexWidget(editor.table().model()->index(3, 0)), nullptr) << "the add row";
}

TEST(SortEditorPopup, EveryEditReachesThePageAndItsListOnce)
{
    ensureApplication();
    struct Case {
        const char* behaviour;
        std::function<void(Editor&)> edit;
        std::vector<std::uint64_t> order;
        std::size_t saves;
    };
    const Case cases[] = {
        {"the second criterion dragged to the top", [](Editor& e) { e.drop("1", 0, -1); }, {1, 0, 2}, 1},
        {"rows 0 and 2 dropped on the add row go to the end", [](Editor& e) { e.drop("0,2", -1, 3); }, {1, 0, 2}, 1},
        {"a drop naming the add row changes nothing", [](Editor& e) { e.drop("3", 0, -1); }, {0, 1, 2}, 0},
        {"a criterion picked", [](Editor& e) { qobject_cast<QComboBox*>(e.cell(0, 1, "criterion"))->activated(3); },
         {3, 1, 2}, 1},
        {"the same criterion picked again", [](Editor& e) { qobject_cast<QComboBox*>(e.cell(0, 1, "criterion"))->activated(0); },
         {0, 1, 2}, 0},
        {"a criterion added takes the last one's", [](Editor& e) { qobject_cast<QPushButton*>(e.cell(3, 0, "add"))->click(); },
         {0, 1, 2, 2}, 1},
        {"the first criterion removed", [](Editor& e) { qobject_cast<QPushButton*>(e.cell(0, 3, "remove"))->click(); },
         {1, 2}, 1},
    };
    for (const Case& c : cases) {
        Editor editor;
        c.edit(editor);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(editor.order(), c.order) << c.behaviour;
        EXPECT_EQ(editor.page->saves.size(), c.saves) << c.behaviour;
        EXPECT_EQ(editor.list->sorts.size(), c.saves) << c.behaviour;
        // The popup shows the page's order again.
        EXPECT_EQ(editor.table().model()->rowCount(), int(c.order.size()) + 1) << c.behaviour;
    }
}

TEST(SortEditorPopup, SaveForAllAndRevert)
{
    ensureApplication();
    Editor editor;
    auto* save = editor.popup->widget()->findChild<QPushButton*>(QStringLiteral("saveForAllButton"));
    auto* revert = editor.popup->widget()->findChild<QPushButton*>(QStringLiteral("revertButton"));
    EXPECT_FALSE(revert->isEnabled()) << "the page has its stored sort";
    editor.drop("1", 0, -1);
    EXPECT_TRUE(revert->isEnabled());
    revert->click();
    EXPECT_EQ(editor.order(), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(editor.list->sorts.back().front().criterion, 0);
    editor.drop("2", 0, -1);
    save->click();
    EXPECT_EQ(editor.page->saves.back(), true);
    EXPECT_EQ(editor.page->stored.front().criteriaIndex, 2u);
    EXPECT_FALSE(revert->isEnabled());
}

TEST(SortEditorPopup, APageOfOneCriterionHasNoAddRowNoRemoveButtonAndNoDrag)
{
    ensureApplication();
    Editor editor(true);
    editor.page->sortCriteria = {{1, true}};
    editor.presenter->reloadFromPage();
    EXPECT_EQ(editor.table().model()->rowCount(), 1);
    EXPECT_EQ(editor.table().indexWidget(editor.table().model()->index(0, 3)), nullptr) << "no remove button";
    EXPECT_FALSE(editor.table().model()->flags(editor.table().model()->index(0, 0)).testFlag(Qt::ItemIsDragEnabled));
    auto* rows = static_cast<Ui::HoverRows*>(editor.table().findChild<QObject*>(QStringLiteral("hoverRows")));
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(rows->reorderable());
}

TEST(SortEditorPopup, TheCloseButtonPutsThePopupAwayOnce)
{
    ensureApplication();
    Editor editor;
    auto* close = editor.popup->widget()->findChild<QPushButton*>(QStringLiteral("sortEditorCloseButton"));
    close->click();
    EXPECT_FALSE(editor.popup->widget()->isVisible());
    EXPECT_FALSE(editor.presenter->panelVisible());
    EXPECT_EQ(editor.closings, 1);
    // Not marked shown any more, a second close does nothing.
    close->click();
    EXPECT_EQ(editor.closings, 1);
}

TEST(SortEditorPopup, ScreenshotsWithAHoveredRow)
{
    ensureApplication();
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    for (const auto appearance : {Ui::Appearance::Light, Ui::Appearance::Dark}) {
        Ui::applyLook(appearance, false);
        Theme::setDarkModeEnabled(appearance == Ui::Appearance::Dark);
        Editor editor;
        QTableView& table = editor.table();
        const QPoint over = table.visualRect(table.model()->index(1, 0)).center();
        QMouseEvent move(QEvent::MouseMove, over, table.viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &move);
        ASSERT_EQ(static_cast<Ui::HoverRows*>(table.findChild<QObject*>(QStringLiteral("hoverRows")))->hoveredRow(), 1);
        const std::string name =
            std::string("sort-editor-") + (appearance == Ui::Appearance::Dark ? "dark" : "light") + ".png";
        const QImage image = editor.popup->widget()->grab().toImage();
        ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG")) << name;
    }
    Ui::applyLook(Ui::Appearance::Light, false);
    Theme::setDarkModeEnabled(true);
}

}  // namespace TestFile_ui_SortEditorPopupTest
