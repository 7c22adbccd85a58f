// SPDX-License-Identifier: GPL-3.0-or-later
// A stacked page drawn under Qt's offscreen platform over the real page presenter: each section
// is an item with its title and see-all button, a click on See All expands that section alone
// and a second one brings the others back, the button's title follows the item's state through a
// theme switch, and a presenter let go on another thread leaves its widgets to the main one.
// Pictures of an artist page collapsed and expanded, light and dark, go to the build folder.

#include "presenters/lists/ports/ViewHandle.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/Look.h"
#include "ui/pages/PageView.h"
#include "ui/pages/StackItem.h"

#include "tests/ui/OffscreenApplication.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>
#include <map>
#include <thread>

namespace TestFile_ui_StackedPageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

void ensureApplication()
{
    Testing::ensureOffscreenApplication();
}

class FakeList final : public ListModel {
public:
    explicit FakeList(double height, bool empty = false)
        : ListModel(nullptr, ListModelMode::RemoteRequest), empty(empty), m_height(height)
    {
    }
    int contentKind() const override { return 2; }
    double viewHeight() const override { return m_height; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return empty; }
    bool empty;
    void reload(bool) override {}
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    void close(bool) override {}

private:
    double m_height;
};

class ArtistPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::artistDetails; }
    PageHeaderType headerType() const override { return PageHeaderType::artist; }
    void buildSections(std::function<void()> completion) override
    {
        headerTitle = "Anna Sorensen";
        headerSubline = figuresPending ? "" : "3 albums";
        headerSublinePending = figuresPending;
        sections.clear();
        for (const char* title : {"Top Tracks", "Albums", "Appears On"}) {
            Data::StackSection made;
            made.kind = Data::StackContentKind(2);
            made.title = title;
            sections.push_back(made);
        }
        completion();
    }
    // The header's figures are still being read when the page is built.
    bool figuresPending = false;
};

struct Page {
    QStackedWidget content;
    std::shared_ptr<ArtistPage> page = std::make_shared<ArtistPage>();
    std::shared_ptr<MainStackView> view;
    std::shared_ptr<MainStackPresenter> presenter;

    // `lists` answers each section's list in turn; none: lists with rows.
    explicit Page(std::vector<std::shared_ptr<FakeList>> lists = {}, bool figuresPending = false)
    {
        page->figuresPending = figuresPending;
        Data::NavItem item;
        item.viewType = Data::NavViewType::artistDetails;
        view = Ui::makePageView(item, [this](QWidget* shown) {
            if (content.indexOf(shown) < 0) content.addWidget(shown);
            content.setCurrentWidget(shown);
        });
        presenter = std::make_shared<MainStackPresenter>(
            item.viewType, page,
            [lists, made = std::size_t(0)](const Data::StackSection&) mutable -> std::shared_ptr<ListModel> {
                if (lists.empty()) return std::make_shared<FakeList>(150);
                return made < lists.size() ? lists[made++] : nullptr;
            },
            view);
        view->setController(presenter);
        content.resize(900, 700);
        view->showPage();
        content.show();
        presenter->clearStacks(true);
        presenter->reloadHeader(false);
    }
    QList<Ui::StackItem*> items() const
    {
        return content.currentWidget()->findChildren<Ui::StackItem*>(QStringLiteral("stackItem"));
    }
    QPushButton* seeAll(int index) const
    {
        return items().at(index)->findChild<QPushButton*>(QStringLiteral("seeAllButton"));
    }
    // The visible items, as "title expanded" words.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> words;
        for (auto* item : items())
            if (item->isVisible()) words.push_back(std::to_string(item->property("sectionIndex").toInt()) +
                                                   (item->isExpanded() ? " expanded" : " collapsed"));
        return words;
    }
};

}  // namespace

TEST(StackedPage, SeeAllExpandsItsSectionAloneAndGoBackBringsTheOthers)
{
    ensureApplication();
    Page page;
    ASSERT_EQ(page.items().size(), 3);
    EXPECT_EQ(page.shown(), (std::vector<std::string>{"0 collapsed", "1 collapsed", "2 collapsed"}));
    EXPECT_EQ(page.seeAll(1)->text(), QStringLiteral("See All"));
    // Collapsed, each item is clipped 170 points under its header.
    for (auto* item : page.items())
        EXPECT_EQ(item->height(), int(item->geometry().headerHeight + 170)) << item->property("sectionIndex").toInt();

    QTest::mouseClick(page.seeAll(1), Qt::LeftButton);
    EXPECT_EQ(page.shown(), (std::vector<std::string>{"1 expanded"}));
    EXPECT_EQ(page.seeAll(1)->text(), QStringLiteral("Go back"));
    EXPECT_TRUE(page.presenter->hasExpandedSection);
    EXPECT_EQ(page.presenter->expandedSectionIndex, 1u);

    QTest::mouseClick(page.seeAll(1), Qt::LeftButton);
    EXPECT_EQ(page.shown(), (std::vector<std::string>{"0 collapsed", "1 collapsed", "2 collapsed"}));
    EXPECT_FALSE(page.presenter->hasExpandedSection);
}

// A body whose wanted height swings with every resize it is given and which asks its item for
// a layout again from that resize, as a track table does when its horizontal scroller comes
// or goes: the item lays out once a turn of the event loop, never inside its own pass, and
// the stack stays as deep as one pass however long the swing goes on (it had recursed until
// the stack ran out). The body stops asking after sixty resizes, so that a failure fails
// rather than crashes.
// A header whose figures are still being read stands with their line blank in its place:
// nothing below it moves when they come, and no other line shows in between.
TEST(StackedPage, AHeaderLineStillBeingReadKeepsItsPlaceUntilItsFiguresCome)
{
    // The header's lines and the items below them take a few posted layout passes.
    const auto settle = [] {
        for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    };
    ensureApplication();
    Page shown({}, true);
    settle();
    QWidget* root = shown.content.currentWidget();
    auto* line = root->findChild<QLabel*>(QStringLiteral("pageHeaderSubline"));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().trimmed().isEmpty()) << line->text().toStdString();
    auto* info = root->findChild<QLabel*>(QStringLiteral("pageInfoLine"));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->isVisible());
    ASSERT_FALSE(shown.items().isEmpty());
    const int top = shown.items().at(0)->mapTo(root, QPoint()).y();

    shown.page->headerSubline = "3 albums";
    shown.page->headerSublinePending = false;
    shown.presenter->reloadHeader(false);
    settle();
    EXPECT_EQ(line->text().toStdString(), "3 albums");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(shown.items().at(0)->mapTo(root, QPoint()).y(), top);
}

TEST(StackedPage, ASectionGrownPastThePageHasTheScrollBarInTheFirstLayoutPass)
{
    ensureApplication();
    Page shown;
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    auto* scroll = shown.content.currentWidget()->findChild<QScrollArea*>(QStringLiteral("pageScroll"));
    ASSERT_TRUE(scroll);
    ASSERT_FALSE(scroll->verticalScrollBar()->isVisible()) << "three short sections fit the page";
    auto* sections = qobject_cast<QVBoxLayout*>(scroll->widget()->layout());
    ASSERT_TRUE(sections);
    auto* grown = new QWidget;
    sections->insertWidget(0, grown);
    grown->show();
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    const int wide = grown->width();

    // A table's rows came: the section grows past the page's height.
    grown->setMinimumHeight(3 * scroll->height());
    // The layout requests waiting before the next frame, taken once: the frame they lay out
    // is the settled one, with the scroll bar, the sections narrowed by it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    const int first = grown->width();
    EXPECT_LT(first, wide);
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    EXPECT_EQ(grown->width(), first);
    EXPECT_EQ(grown->width(), scroll->viewport()->width());
}

TEST(StackedPage, AnItemWhoseBodySwingsWithItsOwnResizeLaysOutOncePerTurn)
{
    ensureApplication();
    struct SwingingBody final : QWidget {
        int resizes = 0;
        int depth = 0;
        int deepest = 0;
        QSize sizeHint() const override { return {200, resizes % 2 ? 140 : 100}; }
        void resizeEvent(QResizeEvent*) override
        {
            ++resizes;
            deepest = std::max(deepest, ++depth);
            auto* item = dynamic_cast<Ui::StackItem*>(parentWidget());
            if (item && resizes < 60) item->setIsExpanded(item->isExpanded());
            --depth;
        }
    };
    auto* body = new SwingingBody;
    Ui::StackItem::Options options;
    options.expanded = true;
    options.noHeader = true;
    QWidget page;
    page.resize(300, 400);
    auto& item = *new Ui::StackItem(options, body, &page);
    item.resize(300, 100);
    page.show();
    QCoreApplication::processEvents();
    // The page gives the item another width, as a page's scroller coming does.
    const int before = body->resizes;
    item.resize(280, item.height());
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(body->deepest, 1);
    // At most a pass a turn, and the item as high as its body.
    EXPECT_LE(body->resizes - before, 5 + 1);
    EXPECT_EQ(item.height(), body->height());
}

TEST(StackedPage, TheButtonTitleFollowsTheItemThroughAThemeSwitch)
{
    ensureApplication();
    struct Case {
        const char* behaviour;
        double collapsedHeight;
        bool expand;
        const char* title;
    };
    for (const Case& c : {Case{"an expanded item still offers the way back", 150, true, "Go back"},
                          Case{"a collapsed item offers to see all", 150, false, "See All"},
                          Case{"an item that never clips answers expanded", 0, false, "Go back"}}) {
        Ui::StackItem item({"Albums", c.collapsedHeight, false, false, 0}, nullptr);
        item.setIsExpanded(c.expand);
        Theme::setDarkModeEnabled(!Theme::darkModeEnabled());
        Ui::reloadTheme();
        item.reloadTheme();
        EXPECT_EQ(item.seeAllTitle(), QString::fromLatin1(c.title)) << c.behaviour;
        EXPECT_EQ(item.findChild<QPushButton*>(QStringLiteral("seeAllButton"))->text(), QString::fromLatin1(c.title))
            << c.behaviour;
    }
}

TEST(StackedPage, TheListsHandleHidesItsItemUntilThePageReplacesIt)
{
    ensureApplication();
    Page page;
    const auto wrapper = page.view->sectionWrapper(2);
    ASSERT_NE(wrapper, nullptr);
    wrapper->setHidden(true);
    EXPECT_EQ(page.shown(), (std::vector<std::string>{"0 collapsed", "1 collapsed"}));
    wrapper->setHidden(false);
    EXPECT_EQ(page.shown().size(), 3u);
    // A page rebuilt makes new items; the old handle reaches nothing.
    page.presenter->clearStacks(true);
    wrapper->setHidden(true);
    EXPECT_EQ(page.shown().size(), 3u);
}

TEST(StackedPage, AListWithoutViewShowsItsItemOnceItsFirstRowsCame)
{
    ensureApplication();
    std::vector<std::shared_ptr<FakeList>> lists;
    for (int i = 0; i < 3; ++i) lists.push_back(std::make_shared<FakeList>(150, true));
    Page page(lists);
    EXPECT_TRUE(page.shown().empty()) << "empty lists keep their items hidden";
    lists[0]->empty = false;
    lists[2]->empty = false;
    for (const auto& list : lists) list->onInitialLoadDone(true);
    EXPECT_EQ(page.shown(), (std::vector<std::string>{"0 collapsed", "2 collapsed"}));
}

TEST(StackedPage, APresenterLetGoOnAnotherThreadLeavesItsWidgetsToTheMainThread)
{
    ensureApplication();
    auto page = std::make_unique<Page>();
    QStackedWidget& content = page->content;
    ASSERT_EQ(content.count(), 1);
    std::thread worker([&page] {
        page->presenter.reset();
        page->view.reset();
    });
    worker.join();
    // The widgets are still there until the main thread's event loop deletes them.
    EXPECT_EQ(content.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(content.count(), 0);
}

// Pictures for people to look at (not compared).
TEST(StackedPage, ScreenshotsOfAnArtistPageCollapsedAndExpanded)
{
    ensureApplication();
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    for (const auto appearance : {Ui::Appearance::Light, Ui::Appearance::Dark}) {
        Ui::applyLook(appearance, false);
        Theme::setDarkModeEnabled(appearance == Ui::Appearance::Dark);
        Page page;
        const std::string theme = appearance == Ui::Appearance::Dark ? "dark" : "light";
        for (const bool expanded : {false, true}) {
            if (expanded) QTest::mouseClick(page.seeAll(1), Qt::LeftButton);
            const std::string name = "artist-page-" + std::string(expanded ? "expanded-" : "collapsed-") + theme + ".png";
            const QImage image = page.content.grab().toImage();
            ASSERT_FALSE(image.isNull());
            ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG")) << name;
        }
    }
    Ui::applyLook(Ui::Appearance::Light, false);
    Theme::setDarkModeEnabled(true);
}

}  // namespace TestFile_ui_StackedPageTest
