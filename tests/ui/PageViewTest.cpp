// The page view in a content area under Qt's offscreen platform: one holder per section with
// its title, the holders the lists hide and show, the page put into the content area each time
// the history shows it, and taken out with its view.

#include "presenters/lists/ports/SectionWrapperPort.h"
#include "presenters/pages/MainStackPresenter.h"
#include "ui/pages/PageView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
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

}  // namespace TestFile_ui_PageViewTest
