// SPDX-License-Identifier: GPL-3.0-or-later
// The page view in a content area under Qt's offscreen platform: one holder per section with
// its title, the holders the lists hide and show, the page put into the content area each time
// the history shows it, and taken out with its view; the header's buttons shown only where the
// page has what they act on.

#include "presenters/lists/ports/SectionWrapperPort.h"
#include "presenters/pages/MainStackPresenter.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/pages/PageView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QStackedWidget>
#include <QWidget>

#include <cstdlib>

namespace TestFile_ui_PageViewTest {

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

StackItemSpec item(const std::string& title, bool hidden, bool noHeader = false)
{
    StackItemSpec made;
    made.title = title;
    made.hidden = hidden;
    made.noHeader = noHeader;
    return made;
}

// A page view of `kind` whose page goes into `content` each time it is shown.
std::shared_ptr<MainStackView> pageViewIn(QStackedWidget& content, Data::NavViewType kind)
{
    Data::NavItem item;
    item.viewType = kind;
    return Ui::makePageView(item, [&content](QWidget* page) {
        if (content.indexOf(page) < 0) content.addWidget(page);
        content.setCurrentWidget(page);
    });
}

}  // namespace

TEST(PageView, EachSectionGetsAHolderWithItsTitleThatItsListHidesAndShows)
{
    ensureApplication();
    QStackedWidget content;
    int installs = 0;
    Data::NavItem albums;
    albums.viewType = Data::NavViewType::albumsList;
    auto view = Ui::makePageView(albums, [&](QWidget* page) {
        ++installs;
        if (content.indexOf(page) < 0) content.addWidget(page);
        content.setCurrentWidget(page);
    });
    // Nothing is on screen before the history shows the page.
    EXPECT_FALSE(view->appeared());
    view->showPage();
    EXPECT_TRUE(view->appeared());
    EXPECT_EQ(installs, 1);
    ASSERT_EQ(content.count(), 1);
    QWidget* page = content.currentWidget();
    content.resize(800, 600);
    content.show();

    // Section 1 has no list model: no holder, no wrapper.
    view->showStackItems({item("Albums", false), std::nullopt, item("Tracks", true), item("Single", false, true)});
    const auto titles = page->findChildren<QLabel*>(QStringLiteral("sectionTitle"));
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0]->text(), QStringLiteral("Albums"));
    EXPECT_TRUE(titles[0]->isVisible());
    EXPECT_FALSE(titles[1]->isVisible());  // its holder is hidden while its list is empty
    EXPECT_FALSE(titles[2]->isVisible());  // a section without header shows no title
    EXPECT_EQ(view->sectionWrapper(1), nullptr);
    EXPECT_EQ(view->sectionWrapper(4), nullptr);

    const auto tracks = view->sectionWrapper(2);
    ASSERT_NE(tracks, nullptr);
    tracks->setHidden(false);
    EXPECT_TRUE(titles[1]->isVisible());
    tracks->setHidden(true);
    EXPECT_FALSE(titles[1]->isVisible());

    // Shown again, the page replaces its holders; an old wrapper reaches nothing.
    view->showStackItems({item("Artists", false)});
    EXPECT_EQ(page->findChildren<QLabel*>(QStringLiteral("sectionTitle")).size(), 1);
    tracks->setHidden(false);
    ASSERT_NE(view->sectionWrapper(0), nullptr);

    // Back in the history the page is shown again, not added twice; the view gone, the
    // content area no longer holds its page.
    view->showPage();
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(content.count(), 1);
    view.reset();
    EXPECT_EQ(content.count(), 0);
}

// The header's More button draws the stacked pages' three dots and drops the page's own menu
// under itself; a menu given again replaces the one it had.
TEST(PageView, TheHeadersMoreButtonIsTheDrawnOneAndDropsThePagesMenu)
{
    ensureApplication();
    QStackedWidget content;
    auto view = pageViewIn(content, Data::NavViewType::albumsList);
    view->showPage();
    content.resize(800, 600);
    content.show();
    auto* more = dynamic_cast<Ui::ArtworkButton*>(content.findChild<QAbstractButton*>(QStringLiteral("pageMoreButton")));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->face().drawing, "drawStackMore");
    EXPECT_EQ(more->text().toStdString(), "More");
    auto* booklet = dynamic_cast<Ui::ArtworkButton*>(content.findChild<QAbstractButton*>(QStringLiteral("pageBookletButton")));
    ASSERT_NE(booklet, nullptr);
    EXPECT_EQ(booklet->face().drawing, "drawBookButton");

    int chosen = 0;
    MoreMenuSpec spec;
    spec.buttonHidden = false;
    spec.entries = {{"Play next", [&] { chosen = 1; }, {}}};
    view->showMoreMenu(spec);
    spec.entries = {{"Add to the play queue", [&] { chosen = 2; }, {}}};
    view->showMoreMenu(spec);
    QTest::mouseClick(more, Qt::LeftButton);
    QMenu* menu = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QMenu*>(top); shown && shown->isVisible()) menu = shown;
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Add to the play queue");
    menu->actions()[0]->trigger();
    EXPECT_EQ(chosen, 2);
    menu->close();
}

// A menu given while the page's menu is open (the playlists it lists changed meanwhile) shows
// the new entries in the menu the user has open, with or without its own submenus, and a menu
// given after it closed is the one the button drops next.
TEST(PageView, AMenuGivenWhileTheMoreMenuIsOpenTakesItsEntriesWhereItStands)
{
    ensureApplication();
    QStackedWidget content;
    auto view = pageViewIn(content, Data::NavViewType::albumsList);
    view->showPage();
    content.resize(800, 600);
    content.show();
    auto* more = content.findChild<QAbstractButton*>(QStringLiteral("pageMoreButton"));
    ASSERT_NE(more, nullptr);
    const auto openMenu = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QMenu*>(top); shown && shown->isVisible() && !shown->parentWidget()->inherits("QMenu"))
                return shown;
        return static_cast<QMenu*>(nullptr);
    };
    const auto titles = [](const QMenu& menu) {
        std::vector<std::string> shown;
        for (const QAction* action : menu.actions()) shown.push_back(action->text().toStdString());
        return shown;
    };
    int chosen = 0;
    const auto entry = [&](const std::string& title, int value) {
        return Controller::MoreMenuEntry{title, [&chosen, value] { chosen = value; }, {}};
    };
    struct Case {
        const char* name;
        std::vector<Controller::MoreMenuEntry> before, after;
        std::vector<std::string> shown;
        int chosenByTheLast;  // what the open menu's last entry (or its submenu's) runs
    };
    const std::vector<Case> cases = {
        {"a playlist added", {entry("Play next", 1)}, {entry("Play next", 1), entry("Add to “Evening”", 2)},
         {"Play next", "Add to “Evening”"}, 2},
        {"a playlist gone", {entry("Play next", 1), entry("Add to “Evening”", 2)}, {entry("Play next", 3)}, {"Play next"}, 3},
        {"a submenu taken away",
         {Controller::MoreMenuEntry{"Add to playlist", {}, {entry("Evening", 4)}}},
         {entry("Add to the play queue", 5)},
         {"Add to the play queue"}, 5},
        {"a submenu given", {entry("Play next", 1)},
         {Controller::MoreMenuEntry{"Add to playlist", {}, {entry("Morning", 6)}}},
         {"Add to playlist"}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MoreMenuSpec spec;
        spec.buttonHidden = false;
        spec.entries = c.before;
        view->showMoreMenu(spec);
        QTest::mouseClick(more, Qt::LeftButton);
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        const QPointer<QMenu> held = menu;
        spec.entries = c.after;
        view->showMoreMenu(spec);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(held) << "the open menu was taken away";
        EXPECT_TRUE(held->isVisible());
        EXPECT_EQ(openMenu(), held.data());
        EXPECT_EQ(titles(*held), c.shown);
        const QAction* last = held->actions().back();
        if (last->menu()) {
            ASSERT_EQ(last->menu()->actions().size(), 1);
            last->menu()->actions()[0]->trigger();
        } else {
            held->actions().back()->trigger();
        }
        EXPECT_EQ(chosen, c.chosenByTheLast);
        held->close();
    }
}

namespace {

class HeaderPage final : public StackPage {
public:
    explicit HeaderPage(PageHeaderType kind) : m_kind(kind) {}
    Data::NavViewType viewType() const override { return Data::NavViewType::albumDetails; }
    PageHeaderType headerType() const override { return m_kind; }
    void buildSections(std::function<void()> completion) override { completion(); }

private:
    PageHeaderType m_kind;
};

std::string pngBytes(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace

// The header's picture follows the page's scroll: full size at the top, shrinking over the
// first 118 points, small past them; a page without header kind keeps its picture.
TEST(PageView, TheHeaderShrinksAsThePageScrolls)
{
    ensureApplication();
    struct Case {
        const char* name;
        PageHeaderType kind;
        bool expanded;
        std::vector<std::pair<int, int>> sideAt;  // scroll position, picture side
    };
    const std::vector<Case> cases = {
        {"album header", PageHeaderType::album, false, {{0, 168}, {59, 121}, {118, 75}, {400, 75}, {0, 168}}},
        {"playlist header", PageHeaderType::playlist, false, {{118, 75}, {30, 144}}},
        {"no header kind", PageHeaderType::none, false, {{400, 168}}},
        {"a section fills the page", PageHeaderType::album, true, {{400, 168}}},
    };
    for (const auto& c : cases) {
        QStackedWidget content;
        auto view = pageViewIn(content, Data::NavViewType::albumDetails);
        auto presenter = std::make_shared<MainStackPresenter>(
            Data::NavViewType::albumDetails, std::make_shared<HeaderPage>(c.kind),
            [](const Data::StackSection&) -> std::shared_ptr<ListModel> { return nullptr; }, view);
        view->setController(presenter);
        presenter->hasExpandedSection = c.expanded;
        view->showPage();
        content.resize(800, 600);
        content.show();
        view->showHeaderImage(pngBytes(300));
        auto* sections = content.findChild<QWidget*>(QStringLiteral("pageSections"));
        auto* scroll = content.findChild<QScrollArea*>(QStringLiteral("pageScroll"));
        auto* image = content.findChild<QLabel*>(QStringLiteral("pageHeaderImage"));
        ASSERT_TRUE(sections && scroll && image) << c.name;
        sections->setMinimumHeight(4000);
        QApplication::processEvents();
        EXPECT_EQ(image->pixmap().width(), 168) << c.name << " before any scroll";
        for (const auto& [y, side] : c.sideAt) {
            scroll->verticalScrollBar()->setValue(y);
            EXPECT_EQ(image->pixmap().width(), side) << c.name << " at " << y;
        }
    }
}

namespace {

// An album page found at a streaming service: its header titles the play-in-streaming button.
class StreamingMatchPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::albumDetails; }
    PageHeaderType headerType() const override { return kind; }
    void buildSections(std::function<void()> completion) override { completion(); }
    void playStreaming() override { ++plays; }
    PageHeaderType kind = PageHeaderType::album;
    int plays = 0;
};

}  // namespace

// The album header's play-in-streaming button shows the page's title for it and plays the
// streaming album; without a title, or on another header kind, it stays hidden.
TEST(PageView, ThePlayInStreamingButtonShowsThePagesTitleAndPlaysItsAlbum)
{
    ensureApplication();
    const struct {
        const char* name;
        PageHeaderType kind;
        const char* title;
        bool shown;
    } cases[] = {{"an album found at a service", PageHeaderType::album, "Play on Qobuz", true},
                 {"an album without a match", PageHeaderType::album, "", false},
                 {"an artist page", PageHeaderType::artist, "Play on Qobuz", false}};
    for (const auto& c : cases) {
        QStackedWidget content;
        auto view = pageViewIn(content, Data::NavViewType::albumDetails);
        auto page = std::make_shared<StreamingMatchPage>();
        page->kind = c.kind;
        page->headerTitle = "Record";
        page->streamingButtonTitle = c.title;
        auto presenter = std::make_shared<MainStackPresenter>(
            Data::NavViewType::albumDetails, page,
            [](const Data::StackSection&) -> std::shared_ptr<ListModel> { return nullptr; }, view);
        view->setController(presenter);
        view->showPage();
        content.resize(800, 600);
        content.show();
        view->reloadHeader(false);
        auto* button = content.findChild<QAbstractButton*>(QStringLiteral("pagePlayStreamingButton"));
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->isVisible(), c.shown) << c.name;
        if (!c.shown) continue;
        EXPECT_EQ(button->text().toStdString(), c.title) << c.name;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(page->plays, 1) << c.name;
    }
}

// Play all shows wherever the page has a section to play; shuffle only where the page can
// shuffle it (a radio's page plays its one stream and cannot).
TEST(PageView, TheShuffleButtonShowsOnlyWhereThePageCanShuffle)
{
    ensureApplication();
    for (const bool canShuffle : {true, false}) {
        SCOPED_TRACE(canShuffle ? "a library album" : "a radio");
        QStackedWidget content;
        auto view = pageViewIn(content, Data::NavViewType::albumDetails);
        auto page = std::make_shared<StreamingMatchPage>();
        page->headerTitle = "Record";
        page->canShuffle = canShuffle;
        page->sections.emplace_back();
        page->playAllItem = 0;
        auto presenter = std::make_shared<MainStackPresenter>(
            Data::NavViewType::albumDetails, page,
            [](const Data::StackSection&) -> std::shared_ptr<ListModel> { return nullptr; }, view);
        view->setController(presenter);
        view->showPage();
        content.resize(800, 600);
        content.show();
        view->reloadHeader(false);
        auto* playAll = content.findChild<QAbstractButton*>(QStringLiteral("pagePlayAllButton"));
        auto* shuffle = content.findChild<QAbstractButton*>(QStringLiteral("pageShuffleButton"));
        ASSERT_NE(playAll, nullptr);
        ASSERT_NE(shuffle, nullptr);
        EXPECT_TRUE(playAll->isVisible());
        EXPECT_EQ(shuffle->isVisible(), canShuffle);
    }
}

// The header's Credits button shows on a page that has credits and on no other: not on a page
// without any, nor once the same view shows a page whose credits are gone.
TEST(PageView, TheCreditsButtonShowsOnlyOnAPageWithCredits)
{
    ensureApplication();
    Streaming::Credit composer;
    composer.role = "Composer";
    composer.contributors.emplace_back();
    composer.contributors.back().name = "Brahms";
    const struct {
        const char* behaviour;
        std::vector<std::vector<Streaming::Credit>> shown;  // the page's credits at each reload
        std::vector<bool> visible;
    } cases[] = {
        {"a page without credits", {{}}, {false}},
        {"a page with credits", {{composer}}, {true}},
        {"credits gone on a reload", {{composer}, {}}, {true, false}},
        {"credits come on a reload", {{}, {composer}}, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        QStackedWidget content;
        auto view = pageViewIn(content, Data::NavViewType::albumDetails);
        auto page = std::make_shared<StreamingMatchPage>();
        page->headerTitle = "Record";
        auto presenter = std::make_shared<MainStackPresenter>(
            Data::NavViewType::albumDetails, page,
            [](const Data::StackSection&) -> std::shared_ptr<ListModel> { return nullptr; }, view);
        view->setController(presenter);
        view->showPage();
        content.resize(800, 600);
        content.show();
        std::vector<bool> visible;
        for (const auto& credits : c.shown) {
            page->credits = credits;
            view->reloadHeader(false);
            auto* button = content.findChild<QAbstractButton*>(QStringLiteral("pageCreditsButton"));
            ASSERT_NE(button, nullptr);
            visible.push_back(button->isVisible());
        }
        EXPECT_EQ(visible, c.visible);
    }
}

}  // namespace TestFile_ui_PageViewTest
