// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's side panels under Qt's offscreen platform, against a fake of the program
// that keeps each panel's placement and frame as the presenters and the store would: the panes
// a docked panel takes, the frames kept when a panel is taken away and given back when it
// floats again, the header's and the panel's own buttons moving it, and panels that survive
// their windows and a theme change. Screenshots for people.

#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/HelpButton.h"
#include "ui/kit/Look.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowHost.h"
#include "ui/main/SidePanelFrame.h"
#include "ui/main/SidePanelHost.h"
#include "ui/main/SidePanels.h"

#include "tests/support/OffscreenWidgets.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QVBoxLayout>
#include <QWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace TestFile_ui_SidePanelHostTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

// The program as the side panels see it: a stored frame per panel, and the presenters' part
// (a request moves the panel through the window, then the state is kept).
struct PanelsFake final : MainWindowHost {
    MainWindow* window = nullptr;
    std::map<SidePanel, Data::PreferenceRect> frames{{SidePanel::playlists, {0, 0, 350, 0}},
                                                     {SidePanel::metadata, {0, 0, 350, 600}}};
    int frameWrites = 0;
    std::map<SidePanel, int> kept;  // the last shown placement of each panel
    std::vector<int> adds;

    void move(SidePanel panel, int placement)
    {
        window->sidePanels()->place(panel, placement);
        if (placement != kPanelHidden) kept[panel] = placement;
    }
    int placementOf(SidePanel panel) const
    {
        return window && window->sidePanels() ? window->sidePanels()->placement(panel) : kPanelHidden;
    }

    Data::PreferenceRect sidePanelFrame(SidePanel panel) const override
    {
        const auto found = frames.find(panel);
        return found == frames.end() ? Data::PreferenceRect{} : found->second;
    }
    void setSidePanelFrame(SidePanel panel, const Data::PreferenceRect& frame) override
    {
        frames[panel] = frame;
        ++frameWrites;
    }
    void requestPanelPlacement(SidePanel panel, int placement) override { move(panel, placement); }
    void togglePlaylistsPanel() override
    {
        const auto found = kept.find(SidePanel::playlists);
        move(SidePanel::playlists,
             placementOf(SidePanel::playlists) != kPanelHidden ? kPanelHidden
                                                              : (found == kept.end() ? kPanelFloating : found->second));
    }
    bool playlistsPanelShown() const override { return placementOf(SidePanel::playlists) != kPanelHidden; }
    void addPlaylist(int kind) override { adds.push_back(kind); }

    int currentViewType() const override { return 0; }
    bool backEnabled() const override { return false; }
    bool forwardEnabled() const override { return false; }
    void navigateBack() override {}
    void navigateForward() override {}
    void openPage(int) override {}
    void showSearchResults(const std::string&) override {}
    std::vector<std::string> searchHistory() const override { return {}; }
    int transportBits() const override { return 0; }
    int playState() const override { return 0; }
    void playPause() override {}
    void previousTrack() override {}
    void nextTrack() override {}
    void stop() override {}
    void zoom(double, bool) override {}
    double sourcesPanelWidth() const override { return 180; }
    void setSourcesPanelWidth(double) override {}
    void quit() override {}
};

QRect onScreen(const QWidget& widget)
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

// The deferred deletions of windows that were let go, delivered now.
void deliverDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class SidePanelHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        applyLook(Appearance::Light, false);
        host.window = &window;
        window.buildRootView();
        // On the offscreen screen as a whole, so that a floating panel fits beside it.
        window.widget()->setGeometry(40, 30, 700, 500);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
        filters = new QLabel(QStringLiteral("filters"));
        filters->setObjectName(QStringLiteral("filtersEditorPanel"));
        filters->setWindowTitle(QStringLiteral("Filters"));
        panels().setPanel(SidePanel::filters, filters);
    }
    SidePanelHost& panels() { return *window.sidePanels(); }
    // The filters editor floated, then a sort editor. By default two panels narrow enough to
    // leave the page its readable width beside them in a window as wide as the screen; given
    // `widths`, the two at those widths in the window as it is.
    void floatFiltersThenSort(std::pair<int, int> widths = {})
    {
        auto* sort = new QLabel(QStringLiteral("sort"));
        sort->setWindowTitle(QStringLiteral("Sort"));
        panels().setPanel(SidePanel::sort, sort);
        if (widths.first <= 0) {
            const QRect screen = window.widget()->screen()->availableGeometry();
            window.widget()->setGeometry(screen.left(), 30, screen.width(), 500);
            QApplication::processEvents();
            // What is left beside the page's readable width.
            const int spare = pageRoom() - kReadablePageWidth;
            EXPECT_GE(spare, 100) << "no room for two panels beside a readable page";
            widths = {spare / 2 - 5, spare / 2 - 4};
        }
        host.frames[SidePanel::filters] = {0, 0, double(widths.first), 200};
        host.frames[SidePanel::sort] = {0, 0, double(widths.second), 250};
        EXPECT_TRUE(panels().place(SidePanel::filters, kPanelFloating));
        EXPECT_TRUE(panels().place(SidePanel::sort, kPanelFloating));
        QApplication::processEvents();
    }
    // How wide the content is where panels may lie over it: on the screen (the window at its
    // least size reaches past the offscreen screen's right edge), the content's own frame aside.
    int pageRoom()
    {
        auto* content = find<QStackedWidget>("content");
        if (QLayout* layout = window.widget()->layout()) layout->activate();
        const QRect shown = onScreen(*content);
        const int right = std::min(shown.right(), window.widget()->screen()->availableGeometry().right());
        return right - shown.left() + 1 - (content->width() - content->contentsRect().width() -
                                           content->contentsMargins().left() - content->contentsMargins().right());
    }
    QSplitter& splitter() { return *window.widget()->findChild<QSplitter*>(QStringLiteral("splitView")); }
    std::vector<std::string> paneNames()
    {
        std::vector<std::string> names;
        for (int at = 0; at < splitter().count(); ++at) names.push_back(splitter().widget(at)->objectName().toStdString());
        return names;
    }
    template <typename T>
    T* find(const char* name)
    {
        auto* found = window.widget()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Before any widget.
    QApplication& application = Testing::offscreenApplication();
    PanelsFake host;
    MainWindow window{host};
    QPointer<QLabel> filters;
};

TEST_F(SidePanelHostTest, DockedPanelsTakeTheirPanesBesideTheContent)
{
    struct Move {
        SidePanel panel;
        int placement;
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        std::vector<std::string> panes;
    };
    const std::vector<Case> cases{
        {"playlists right after filters left",
         {{SidePanel::filters, kPanelDockedLeft}, {SidePanel::playlists, kPanelDockedRight}},
         {"sidebar", "filtersEditorPanel", "content", "playlistsPanel"}},
        {"filters right after playlists right",
         {{SidePanel::playlists, kPanelDockedRight}, {SidePanel::filters, kPanelDockedRight}},
         {"sidebar", "content", "playlistsPanel", "filtersEditorPanel"}},
        {"playlists right after filters right",
         {{SidePanel::filters, kPanelDockedRight}, {SidePanel::playlists, kPanelDockedRight}},
         {"sidebar", "content", "playlistsPanel", "filtersEditorPanel"}},
        {"both left", {{SidePanel::filters, kPanelDockedLeft}, {SidePanel::playlists, kPanelDockedLeft}},
         {"sidebar", "playlistsPanel", "filtersEditorPanel", "content"}},
        {"playlists from left to right with filters left",
         {{SidePanel::playlists, kPanelDockedLeft},
          {SidePanel::filters, kPanelDockedLeft},
          {SidePanel::playlists, kPanelDockedRight}},
         {"sidebar", "filtersEditorPanel", "content", "playlistsPanel"}},
        {"filters from right to floating with playlists left",
         {{SidePanel::playlists, kPanelDockedLeft},
          {SidePanel::filters, kPanelDockedRight},
          {SidePanel::filters, kPanelFloating}},
         {"sidebar", "playlistsPanel", "content"}},
        {"both hidden again",
         {{SidePanel::playlists, kPanelDockedRight},
          {SidePanel::filters, kPanelDockedLeft},
          {SidePanel::playlists, kPanelHidden},
          {SidePanel::filters, kPanelHidden}},
         {"sidebar", "content"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& move : c.moves) EXPECT_TRUE(panels().place(move.panel, move.placement));
        EXPECT_EQ(paneNames(), c.panes);
        for (const auto& name : c.panes) {
            const auto* pane = splitter().findChild<QWidget*>(QString::fromStdString(name));
            ASSERT_NE(pane, nullptr);
            EXPECT_TRUE(pane->isVisibleTo(window.widget()));
            EXPECT_GE(pane->width(), name == "sidebar" ? 1 : 100) << name;
        }
        panels().place(SidePanel::playlists, kPanelHidden);
        panels().place(SidePanel::filters, kPanelHidden);
        deliverDeletions();
    }
}

// A docked pane's width replaces the stored one; with a stored frame without height the
// panel then floats at the default frame: at the split view's right edge, its top on the
// split view's top, 0.8 of its height, at the default width.
TEST_F(SidePanelHostTest, ADockedPaneKeepsItsWidthAndFloatsAtTheDefaultFrame)
{
    ASSERT_TRUE(panels().place(SidePanel::playlists, kPanelDockedRight));
    auto* pane = find<QWidget>("playlistsPanel");
    EXPECT_EQ(pane->width(), 350);
    QList<int> sizes = splitter().sizes();
    sizes[1] += 70;
    sizes[2] -= 70;
    splitter().setSizes(sizes);
    ASSERT_EQ(pane->width(), 280);
    ASSERT_TRUE(panels().place(SidePanel::playlists, kPanelFloating));
    const auto stored = host.frames[SidePanel::playlists];
    EXPECT_EQ(stored.width, 280);
    EXPECT_EQ(stored.height, 0);
    const QWidget* panelWindow = panels().panelWindow(SidePanel::playlists);
    ASSERT_NE(panelWindow, nullptr);
    const QRect split = onScreen(splitter());
    const QRect sidebar = onScreen(*find<QWidget>("sidebar"));
    // At the split view's right edge, or the screen's where the window reaches past it.
    const int right = std::min(split.right(), panelWindow->screen()->availableGeometry().right());
    EXPECT_EQ(panelWindow->geometry(), QRect(right - 349, split.y(), 350, qRound(0.8 * split.height())));
    EXPECT_FALSE(panelWindow->geometry().intersects(sidebar));
    EXPECT_TRUE(panelWindow->isVisible());
    EXPECT_EQ(pane->window(), panelWindow);
}

// Docked with no width stored, a panel takes the width its layout would like, never less than
// the default: the filters editor's criteria and comparisons were cut to a few letters at the
// default width.
TEST_F(SidePanelHostTest, APanelDockedWithNoStoredWidthTakesTheWidthItsLayoutWants)
{
    struct Case {
        const char* what;
        int letters;  // of the panel's one line: what its layout wants
        bool wider;   // than the default width
    };
    const Case cases[] = {{"a panel wider than the default", 30, true}, {"one narrower", 4, false}};
    for (const Case& c : cases) {
        auto* editor = new QLabel(QString(c.letters, QLatin1Char('m')));
        editor->setObjectName(QStringLiteral("filtersEditorPanel"));
        panels().setPanel(SidePanel::filters, editor);
        host.frames[SidePanel::filters] = {};
        const int wanted = editor->sizeHint().width();
        ASSERT_EQ(wanted > defaultPanelWidth(SidePanel::filters), c.wider) << c.what;
        ASSERT_TRUE(panels().place(SidePanel::filters, kPanelDockedRight)) << c.what;
        QApplication::processEvents();
        EXPECT_EQ(editor->width(), std::max(defaultPanelWidth(SidePanel::filters), wanted)) << c.what;
        ASSERT_TRUE(panels().place(SidePanel::filters, kPanelHidden));
        deliverDeletions();
    }
}

// Frames are stored relative to the main window's bottom-left corner (y up); a panel closed and
// opened again comes back with its size at the right edge of the moved window's split view;
// a frame the screen does not hold comes back on it, its size kept.
TEST_F(SidePanelHostTest, FloatingFramesFollowTheMainWindow)
{
    const QRect main = window.widget()->geometry();
    ASSERT_TRUE(panels().place(SidePanel::metadata, kPanelFloating));
    QWidget* panelWindow = panels().panelWindow(SidePanel::metadata);
    ASSERT_NE(panelWindow, nullptr);
    // The store's default: 350 × 600 on the main window's bottom-left corner (moved up onto
    // the screen when it does not fit there), but never on the sidebar nor on the header and
    // the transport around the split view: at the split view's right edge off the one, between
    // the others where it fits.
    const QRect visible = panelWindow->screen()->availableGeometry();
    const QRect sidebar = onScreen(*splitter().widget(0));
    // Where the window is now: it moves below.
    const auto offTheBands = [this](const QRect& frame) {
        const QRect sidebar = onScreen(*splitter().widget(0));
        const QRect split = onScreen(splitter());
        EXPECT_FALSE(frame.intersects(sidebar)) << "on the sidebar";
        EXPECT_GE(frame.top(), split.top()) << "on the header";
        EXPECT_LE(frame.bottom(), split.bottom()) << "on the transport";
    };
    // Taller than the split view of this small window, it is as high as the split view.
    EXPECT_EQ(panelWindow->geometry().size(), QSize(350, std::min(600, onScreen(splitter()).height())));
    const QRect split = onScreen(splitter());
    EXPECT_EQ(panelWindow->geometry().right(), std::min(split.right(), visible.right()));
    EXPECT_FALSE(panelWindow->geometry().intersects(sidebar));
    offTheBands(panelWindow->geometry());

    panelWindow->setGeometry(main.x() + 460, main.y() + 70, 200, 300);
    ASSERT_TRUE(panels().place(SidePanel::metadata, kPanelHidden));
    const auto stored = host.frames[SidePanel::metadata];
    EXPECT_EQ(stored.x, 460);
    EXPECT_EQ(stored.y, 500 - 70 - 300);
    EXPECT_EQ(stored.width, 200);
    EXPECT_EQ(stored.height, 300);
    EXPECT_EQ(panels().panelWindow(SidePanel::metadata), nullptr);

    // Opened again beside the moved window: its size kept, at the split view's right edge.
    window.widget()->move(main.x() + 20, main.y() + 10);
    ASSERT_TRUE(panels().place(SidePanel::metadata, kPanelFloating));
    const QRect movedSplit = onScreen(splitter());
    EXPECT_EQ(panels().panelWindow(SidePanel::metadata)->geometry(),
              QRect(std::min(movedSplit.right(), visible.right()) - 199, movedSplit.y(), 200, 300));

    ASSERT_TRUE(panels().place(SidePanel::metadata, kPanelHidden));
    host.frames[SidePanel::metadata] = {5000, 0, 200, 300};
    ASSERT_TRUE(panels().place(SidePanel::metadata, kPanelFloating));
    // Off the screen: on it again at its bottom-left, its size kept, and off the bands.
    const QRect back = panels().panelWindow(SidePanel::metadata)->geometry();
    EXPECT_EQ(back.size(), QSize(200, 300));
    EXPECT_TRUE(visible.contains(back));
    offTheBands(back);
}

// Panels floating at once lie side by side from the split view's right edge, the one opened
// later left of the others, none over another; put away and the window grown, the one opened
// next lies at the grown window's right edge, not where it stood in the smaller window.
TEST_F(SidePanelHostTest, PanelsFloatingAtOnceLieSideBySideFromTheRightEdge)
{
    floatFiltersThenSort();
    const QWidget* filtersWindow = panels().panelWindow(SidePanel::filters);
    const QWidget* sortWindow = panels().panelWindow(SidePanel::sort);
    ASSERT_TRUE(filtersWindow && sortWindow) << "closed for want of room";
    const QRect split = onScreen(splitter());
    const QRect visible = filtersWindow->screen()->availableGeometry();
    const int right = std::min(split.right(), visible.right());
    EXPECT_FALSE(filtersWindow->geometry().intersects(sortWindow->geometry()))
        << "the sort editor over the filters editor";
    EXPECT_EQ(filtersWindow->geometry().right(), right);
    EXPECT_EQ(sortWindow->geometry().right(), filtersWindow->geometry().left() - 1);
    EXPECT_EQ(sortWindow->geometry().top(), split.top());
    EXPECT_FALSE(sortWindow->geometry().intersects(onScreen(*splitter().widget(0)))) << "on the sidebar";

    ASSERT_TRUE(panels().place(SidePanel::sort, kPanelHidden));
    ASSERT_TRUE(panels().place(SidePanel::filters, kPanelHidden));
    deliverDeletions();
    const QRect main = window.widget()->geometry();
    window.widget()->resize(main.width() + 60, main.height() + 40);
    QApplication::processEvents();
    ASSERT_TRUE(panels().place(SidePanel::filters, kPanelFloating));
    QApplication::processEvents();
    const QRect grown = onScreen(splitter());
    EXPECT_EQ(panels().panelWindow(SidePanel::filters)->geometry().right(), std::min(grown.right(), visible.right()))
        << "where it stood in the smaller window";
}

// Two panels that would leave the page less than its readable width beside each other lie one
// above the other at the content's right edge, the one opened first on top, none over
// another; the page gives up only the band of the wider one.
TEST_F(SidePanelHostTest, PanelsLeavingNoReadablePageSideBySideLieOneAboveTheOther)
{
    auto* content = find<QStackedWidget>("content");
    ASSERT_NE(content, nullptr);
    // Each alone leaves the page its readable width; the two side by side would not.
    const int each = pageRoom() - kReadablePageWidth - 10;
    ASSERT_GT(each, 40);
    floatFiltersThenSort({each, each + 5});
    const QWidget* filtersWindow = panels().panelWindow(SidePanel::filters);
    const QWidget* sortWindow = panels().panelWindow(SidePanel::sort);
    ASSERT_TRUE(filtersWindow && sortWindow) << "closed for want of room";
    const QRect split = onScreen(splitter());
    const int right = std::min(split.right(), filtersWindow->screen()->availableGeometry().right());
    EXPECT_FALSE(filtersWindow->geometry().intersects(sortWindow->geometry()))
        << "the sort editor over the filters editor";
    EXPECT_EQ(filtersWindow->geometry().right(), right);
    EXPECT_EQ(sortWindow->geometry().right(), right);
    EXPECT_EQ(filtersWindow->geometry().top(), split.top());
    EXPECT_EQ(sortWindow->geometry().top(), filtersWindow->geometry().bottom() + 1);
    // The page ends where the wider of them begins, no further left.
    const int pageRight = content->mapToGlobal(content->contentsRect().topRight()).x();
    EXPECT_EQ(pageRight, sortWindow->geometry().left() - 1) << "the page gave up more or less than the wider band";
}

// A panel floated after another, with no room below it between the header and the
// transport, still shows when pressed: beside the other, never over it nor over the header
// or the transport; once the other goes it stays shown inside the band between the header
// and the transport. A lit toggle over a hidden panel was the fault this pins.
TEST_F(SidePanelHostTest, APanelWithNoRoomBelowTheOtherShowsBesideIt)
{
    const int band = onScreen(splitter()).height();
    const int each = pageRoom() - kReadablePageWidth - 10;
    ASSERT_GT(each, 40);
    // Each alone fits the band; one above the other they would not.
    filters->setMinimumHeight(band * 6 / 10);
    auto* sort = new QLabel(QStringLiteral("sort"));
    sort->setWindowTitle(QStringLiteral("Sort"));
    sort->setMinimumHeight(band * 6 / 10);
    panels().setPanel(SidePanel::sort, sort);
    host.frames[SidePanel::filters] = {0, 0, double(each), 0};
    host.frames[SidePanel::sort] = {0, 0, double(each + 5), 0};
    ASSERT_TRUE(panels().place(SidePanel::filters, kPanelFloating));
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(panels().place(SidePanel::sort, kPanelFloating));
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    QWidget* filtersWindow = panels().panelWindow(SidePanel::filters);
    QPointer<QWidget> sortWindow = panels().panelWindow(SidePanel::sort);
    ASSERT_TRUE(filtersWindow && sortWindow);
    EXPECT_TRUE(filtersWindow->isVisible());
    EXPECT_EQ(panels().placement(SidePanel::sort), kPanelFloating) << "closed for want of room";
    EXPECT_TRUE(sortWindow->isVisible()) << "pressed, yet hidden for want of room";
    EXPECT_FALSE(filtersWindow->geometry().intersects(sortWindow->geometry()))
        << "the sort editor over the filters editor";
    const QRect split = onScreen(splitter());
    for (const QWidget* window : {filtersWindow, static_cast<QWidget*>(sortWindow)}) {
        EXPECT_GE(window->geometry().top(), split.top()) << "on the header";
        EXPECT_LE(window->geometry().bottom(), split.bottom()) << "on the transport";
    }

    ASSERT_TRUE(panels().place(SidePanel::filters, kPanelHidden));
    QApplication::processEvents();
    ASSERT_TRUE(sortWindow && panels().panelWindow(SidePanel::sort) == sortWindow);
    EXPECT_TRUE(sortWindow->isVisible()) << "gone once the other left";
    EXPECT_GE(sortWindow->geometry().top(), onScreen(splitter()).top()) << "on the header";
    EXPECT_LE(sortWindow->geometry().bottom(), onScreen(splitter()).bottom()) << "on the transport";
}

// Panels put back floating before the window first shows (at a start) are placed once it
// shows, side by side as ever, none over another.
TEST_F(SidePanelHostTest, PanelsFloatedBeforeTheWindowShowsLieSideBySideOnceItShows)
{
    // At the screen's left edge before it goes, as the panels are measured to fit beside it.
    window.widget()->move(window.widget()->screen()->availableGeometry().left(), 30);
    QApplication::processEvents();
    window.widget()->hide();
    floatFiltersThenSort();
    window.widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
    QApplication::processEvents();
    const QWidget* filtersWindow = panels().panelWindow(SidePanel::filters);
    const QWidget* sortWindow = panels().panelWindow(SidePanel::sort);
    ASSERT_TRUE(filtersWindow && sortWindow) << "closed for want of room";
    EXPECT_FALSE(filtersWindow->geometry().intersects(sortWindow->geometry()));
    EXPECT_EQ(sortWindow->geometry().right(), filtersWindow->geometry().left() - 1);
}

// Panels arranged side by side beside one page are arranged again when the page comes to need
// more width, a page shown that needs it or the page shown needing it now: they lie one above
// the other, and the page keeps its least width clear of them.
TEST_F(SidePanelHostTest, APageThatNeedsMoreWidthHasThePanelsArrangedAgain)
{
    for (const bool shownLater : {true, false}) {
        SCOPED_TRACE(shownLater ? "a page shown" : "the page shown growing");
        auto* content = find<QStackedWidget>("content");
        ASSERT_NE(content, nullptr);
        auto* page = new QWidget;
        if (!shownLater) {
            content->addWidget(page);
            content->setCurrentWidget(page);
        }
        floatFiltersThenSort();
        QWidget* filtersWindow = panels().panelWindow(SidePanel::filters);
        QWidget* sortWindow = panels().panelWindow(SidePanel::sort);
        ASSERT_TRUE(filtersWindow && sortWindow) << "closed for want of room";
        ASSERT_EQ(sortWindow->geometry().right(), filtersWindow->geometry().left() - 1) << "not side by side";
        // Room beside the wider panel alone, not beside the two.
        const int widest = std::max(filtersWindow->width(), sortWindow->width());
        page->setMinimumWidth(pageRoom() - widest - 20);
        ASSERT_GT(page->minimumWidth(), pageRoom() - filtersWindow->width() - sortWindow->width());
        if (shownLater) {
            content->addWidget(page);
            content->setCurrentWidget(page);
        }
        QApplication::processEvents();
        QApplication::processEvents();

        ASSERT_EQ(panels().panelWindow(SidePanel::filters), filtersWindow);
        ASSERT_EQ(panels().panelWindow(SidePanel::sort), sortWindow);
        EXPECT_TRUE(filtersWindow->isVisible() && sortWindow->isVisible());
        EXPECT_FALSE(filtersWindow->geometry().intersects(sortWindow->geometry()))
            << "the sort editor over the filters editor";
        // The page's width in sight: from its left edge to the first panel over it.
        const QRect pageArea(content->mapToGlobal(content->contentsRect().topLeft()), content->contentsRect().size());
        int right = std::min(pageArea.right(), window.widget()->screen()->availableGeometry().right());
        for (const QWidget* floating : {filtersWindow, sortWindow})
            if (floating->geometry().intersects(pageArea)) right = std::min(right, floating->geometry().left() - 1);
        EXPECT_GE(right - pageArea.left() + 1, page->minimumWidth()) << "the panels cover the page's least width";

        ASSERT_TRUE(panels().place(SidePanel::sort, kPanelHidden));
        ASSERT_TRUE(panels().place(SidePanel::filters, kPanelHidden));
        deliverDeletions();
        content->removeWidget(page);
        delete page;
        QApplication::processEvents();
    }
}

// A floating panel with nothing to show on the page steps aside: its window goes, its
// placement stays, and the panel beside it closes up to the right edge; back, it lies beside
// that one again.
TEST_F(SidePanelHostTest, APanelSteppingAsideKeepsItsPlacementAndTheOtherClosesUp)
{
    floatFiltersThenSort();
    QWidget* filtersWindow = panels().panelWindow(SidePanel::filters);
    QWidget* sortWindow = panels().panelWindow(SidePanel::sort);
    ASSERT_TRUE(filtersWindow && sortWindow);
    const int right = sortWindow->geometry().right() + filtersWindow->width();
    ASSERT_EQ(filtersWindow->geometry().right(), right);

    panels().setAside(SidePanel::filters, true);
    QApplication::processEvents();
    EXPECT_FALSE(filtersWindow->isVisible()) << "still over the page";
    EXPECT_EQ(panels().placement(SidePanel::filters), kPanelFloating);
    EXPECT_EQ(panels().panelWindow(SidePanel::filters), filtersWindow);
    EXPECT_EQ(sortWindow->geometry().right(), right) << "the other did not close up";

    panels().setAside(SidePanel::filters, false);
    QApplication::processEvents();
    EXPECT_TRUE(filtersWindow->isVisible());
    EXPECT_FALSE(filtersWindow->geometry().intersects(sortWindow->geometry()));
}

// A floating panel whose window is not on show takes no keyboard, whichever way its window
// went (stepped aside over a page with nothing to edit, under a popup over the content, under
// the settings page): asked to, it says so and the keyboard stays in the main window, never in
// a window the user cannot see. Shown again, it takes the keyboard.
TEST_F(SidePanelHostTest, APanelWhoseWindowIsNotShownTakesNoKeyboard)
{
    auto* editor = new QWidget;
    editor->setWindowTitle(QStringLiteral("Filters"));
    auto* column = new QVBoxLayout(editor);
    auto* add = new QPushButton(QStringLiteral("Add Rule"), editor);
    column->addWidget(add);
    panels().setPanel(SidePanel::filters, editor);
    ASSERT_TRUE(panels().place(SidePanel::filters, kPanelFloating));
    QApplication::processEvents();
    QWidget* panelWindow = panels().panelWindow(SidePanel::filters);
    ASSERT_TRUE(panelWindow && panelWindow->isVisible());
    auto* inMain = new QPushButton(QStringLiteral("In the page"), find<QStackedWidget>("content"));
    inMain->show();
    struct Case {
        const char* behaviour;
        std::function<void(bool)> hide;
    };
    const std::vector<Case> cases = {
        {"stepped aside", [this](bool on) { panels().setAside(SidePanel::filters, on); }},
        {"under a popup", [this](bool on) { panels().setCovered(SidePanelHost::Cover::popup, on); }},
        {"under the settings page", [this](bool on) { panels().setCovered(SidePanelHost::Cover::settingsPage, on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        window.widget()->activateWindow();
        inMain->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        c.hide(true);
        QApplication::processEvents();
        ASSERT_FALSE(panelWindow->isVisible());
        // Where the window's own keyboard stood when it went, the toolkit's, is not the test.
        if (QWidget* stood = panelWindow->focusWidget()) stood->clearFocus();
        EXPECT_FALSE(panels().focusPanel(SidePanel::filters)) << "a hidden window was given the keyboard";
        QApplication::processEvents();
        EXPECT_NE(panelWindow->focusWidget(), add) << "the keyboard waits in the hidden window";
        EXPECT_EQ(window.widget()->focusWidget(), inMain) << "the keyboard left the main window";
        c.hide(false);
        QApplication::processEvents();
        ASSERT_TRUE(panelWindow->isVisible());
        EXPECT_TRUE(panels().focusPanel(SidePanel::filters));
        QApplication::processEvents();
        EXPECT_EQ(panelWindow->focusWidget(), add);
        add->clearFocus();
    }
}

// A window moved partly off the screen floats its panel inside itself and, where the part of
// its split view on the screen holds it, on the screen, off the header, the transport and the
// sidebar: the panel is never left where the user cannot reach it.
TEST_F(SidePanelHostTest, AWindowPartlyOffTheScreenFloatsItsPanelInsideItselfAndOnTheScreen)
{
    const QRect visible = window.widget()->screen()->availableGeometry();
    struct Case {
        const char* behaviour;
        QPoint at;  // the main window's place, relative to the screen's free area
    };
    const Case cases[] = {
        {"past the right edge", QPoint(visible.width() - 600, 30)},
        {"past the bottom edge", QPoint(40, visible.height() - 420)},
        {"past the left edge", QPoint(-250, 30)},
        {"its header above the top edge", QPoint(40, -130)},
    };
    for (const Case& c : cases) {
        window.widget()->move(visible.topLeft() + c.at);
        QApplication::processEvents();
        const QRect main = window.widget()->geometry();
        ASSERT_TRUE(main.intersects(visible) && !visible.contains(main)) << c.behaviour << ": not partly off the screen";
        const QRect split = onScreen(splitter());
        // Its first float: at the split view's right edge, below the header.
        host.frames[SidePanel::filters] = {};
        ASSERT_TRUE(panels().place(SidePanel::filters, kPanelFloating)) << c.behaviour;
        QApplication::processEvents();
        const QWidget* panelWindow = panels().panelWindow(SidePanel::filters);
        ASSERT_NE(panelWindow, nullptr) << c.behaviour;
        const QRect panel = panelWindow->geometry();
        const QRect reachable = split.intersected(visible);
        ASSERT_TRUE(reachable.width() >= panel.width() + onScreen(*splitter().widget(0)).intersected(visible).width() &&
                    reachable.height() >= panel.height())
            << c.behaviour << ": the window's part on the screen holds the panel";
        EXPECT_TRUE(main.contains(panel)) << c.behaviour << ": outside the window";
        EXPECT_TRUE(visible.contains(panel)) << c.behaviour << ": off the screen at " << panel.x() << "," << panel.y();
        EXPECT_FALSE(panel.intersects(onScreen(*splitter().widget(0)))) << c.behaviour << ": on the sidebar";
        EXPECT_GE(panel.top(), split.top()) << c.behaviour << ": on the header";
        EXPECT_LE(panel.bottom(), split.bottom()) << c.behaviour << ": on the transport";
        ASSERT_TRUE(panels().place(SidePanel::filters, kPanelHidden));
        deliverDeletions();
    }
}

// A panel whose fields scroll (as the metadata panels' do) floats in a window no taller than
// the room between the header and the transport, whatever height its stored frame had, and
// its fields scroll down to their last row; taken away, it outlives its window, and floats
// again the same way.
TEST_F(SidePanelHostTest, APanelWhoseFieldsScrollFloatsBetweenTheHeaderAndTheTransport)
{
    QPointer<QWidget> panel = new QWidget;
    panel->setObjectName(QStringLiteral("metadataPanel"));
    auto* column = new QVBoxLayout(panel);
    auto* fieldsScroll = new QScrollArea(panel);
    fieldsScroll->setWidgetResizable(true);
    auto* fields = new QLabel(QStringLiteral("fields"));
    fields->setMinimumHeight(900);
    fieldsScroll->setWidget(fields);
    column->addWidget(new QLabel(QStringLiteral("header"), panel));
    column->addWidget(fieldsScroll, 1);
    column->addWidget(new QLabel(QStringLiteral("save row"), panel));
    panels().setPanel(SidePanel::metadata, panel);
    host.frames[SidePanel::metadata] = {0, 0, 350, 2000};
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(panels().place(SidePanel::metadata, kPanelFloating));
        QWidget* panelWindow = panels().panelWindow(SidePanel::metadata);
        ASSERT_NE(panelWindow, nullptr);
        QApplication::processEvents();
        const QRect split = onScreen(splitter());
        EXPECT_LE(panelWindow->geometry().bottom(), split.bottom()) << "over the transport, round " << round;
        EXPECT_GE(panelWindow->geometry().top(), split.top()) << round;
        EXPECT_GT(fieldsScroll->verticalScrollBar()->maximum(), 0) << "the fields scroll, round " << round;
        ASSERT_TRUE(panels().place(SidePanel::metadata, kPanelHidden));
        deliverDeletions();
        ASSERT_FALSE(panel.isNull()) << "the panel outlives its window";
    }
}

// A popup over the main window's content: the panel windows, kept above the main window, step
// aside for as long as it shows, a panel floated meanwhile too, and come back when it goes.
TEST_F(SidePanelHostTest, APopupOverTheWindowIsNeverUnderAPanel)
{
    ASSERT_TRUE(panels().place(SidePanel::metadata, kPanelFloating));
    QWidget* metadata = panels().panelWindow(SidePanel::metadata);
    ASSERT_NE(metadata, nullptr);
    EXPECT_TRUE(metadata->isVisible());
    QWidget* layer = window.popupLayer();
    ASSERT_TRUE(layer->isVisible());
    EXPECT_FALSE(metadata->isVisible());
    ASSERT_TRUE(panels().place(SidePanel::filters, kPanelFloating));
    QWidget* filtersWindow = panels().panelWindow(SidePanel::filters);
    ASSERT_NE(filtersWindow, nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(filtersWindow->isVisible());
    window.hidePopupLayer();
    EXPECT_TRUE(metadata->isVisible());
    EXPECT_TRUE(filtersWindow->isVisible());
    EXPECT_EQ(panels().placement(SidePanel::metadata), kPanelFloating);
}

TEST_F(SidePanelHostTest, ARequestForThePlacementAPanelHasChangesNothing)
{
    ASSERT_TRUE(panels().place(SidePanel::filters, kPanelFloating));
    QPointer<QWidget> first = panels().panelWindow(SidePanel::filters);
    const int writes = host.frameWrites;
    EXPECT_FALSE(panels().place(SidePanel::filters, kPanelFloating));
    EXPECT_EQ(panels().panelWindow(SidePanel::filters), first.data());
    ASSERT_TRUE(panels().place(SidePanel::filters, kPanelDockedLeft));
    const auto before = paneNames();
    EXPECT_FALSE(panels().place(SidePanel::filters, kPanelDockedLeft));
    EXPECT_EQ(paneNames(), before);
    // Placements a panel cannot take: the sort editor and the metadata panel never dock.
    EXPECT_FALSE(panels().place(SidePanel::metadata, kPanelDockedRight));
    EXPECT_FALSE(panels().place(SidePanel::sort, kPanelFloating)) << "no sort editor given";
    EXPECT_FALSE(panels().place(SidePanel::playlists, 4));
    EXPECT_EQ(host.frameWrites, writes + 1) << "only the floating window's frame, when it docked";
    EXPECT_EQ(panels().placement(SidePanel::metadata), kPanelHidden);
}

// The header's button and the panel's own dock buttons go through the program, which moves
// the panel; the panels keep their widgets and contents through their windows' deletion and
// a change of theme, the order that once freed a panel with its window.
TEST_F(SidePanelHostTest, TheHeaderAndDockButtonsMoveThePanelAndItOutlivesItsWindows)
{
    auto* outline = new QLabel(QStringLiteral("outline"));
    window.setPanelContent(SidePanel::playlists, outline);
    QPointer<QLabel> content = outline;
    auto* header = find<QAbstractButton>("headerPlaylistButton");
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_EQ(panels().placement(SidePanel::playlists), kPanelFloating);
    QPointer<QWidget> floating = panels().panelWindow(SidePanel::playlists);
    ASSERT_NE(floating, nullptr);
    EXPECT_TRUE(floating->isVisible());
    ASSERT_NE(floating->windowHandle(), nullptr);
    EXPECT_EQ(floating->windowHandle()->transientParent(), window.widget()->windowHandle());
    EXPECT_TRUE(floating->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(header->isChecked());

    auto* dockRight = find<QAbstractButton>("playlistsPanelDockRightButton");
    // The pane's drawn docking buttons: the side's arrow while floating, the pop-out figure on
    // the side it is docked.
    const auto drawing = [](QAbstractButton* button) {
        auto* drawn = dynamic_cast<ArtworkButton*>(button);
        return drawn ? std::string(drawn->face().drawing) : std::string("not drawn");
    };
    EXPECT_EQ(drawing(dockRight), "drawPopupDockRight");
    EXPECT_EQ(drawing(find<QAbstractButton>("playlistsPanelDockLeftButton")), "drawPopupDockLeft");
    EXPECT_EQ(drawing(find<QAbstractButton>("playlistsPanelCloseButton")), "drawPlaylistsClose");
    QTest::mouseClick(dockRight, Qt::LeftButton);
    EXPECT_EQ(panels().placement(SidePanel::playlists), kPanelDockedRight);
    EXPECT_EQ(paneNames(), (std::vector<std::string>{"sidebar", "content", "playlistsPanel"}));
    EXPECT_TRUE(dockRight->isChecked());
    EXPECT_EQ(drawing(dockRight), "drawPopupDockPopup");
    EXPECT_EQ(drawing(find<QAbstractButton>("playlistsPanelDockLeftButton")), "drawPopupDockLeft");
    EXPECT_EQ(host.frames[SidePanel::playlists].height, floating->height()) << "the window's frame was kept";
    deliverDeletions();
    EXPECT_TRUE(floating.isNull()) << "the panel window goes once emptied";
    ASSERT_FALSE(content.isNull());
    EXPECT_EQ(content->window(), window.widget());

    reloadTheme();
    applyLook(Appearance::Dark, false);
    reloadTheme();
    QTest::mouseClick(find<QAbstractButton>("playlistsPanelDockRightButton"), Qt::LeftButton);
    EXPECT_EQ(panels().placement(SidePanel::playlists), kPanelFloating) << "the docked side's button floats it";
    deliverDeletions();
    reloadTheme();
    QTest::mouseClick(find<QAbstractButton>("playlistsPanelCloseButton"), Qt::LeftButton);
    deliverDeletions();
    EXPECT_EQ(panels().placement(SidePanel::playlists), kPanelHidden);
    EXPECT_FALSE(header->isChecked());
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_EQ(panels().placement(SidePanel::playlists), kPanelFloating) << "back where it was last";
    ASSERT_FALSE(content.isNull());
    EXPECT_TRUE(content->isVisible());
    // The header's three add buttons, each of its own kind.
    for (const char* name : {"playlistsAddNormalButton", "playlistsAddFolderButton", "playlistsAddSmartButton"})
        QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton);
    EXPECT_EQ(host.adds, (std::vector<int>{0, 2, 1}));
    // The help button has a text to show.
    auto* help = find<HelpButton>("playlistsPanelHelpButton");
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_NE(help->popup(), nullptr);
    help->closePopup();
    applyLook(Appearance::Light, false);
    reloadTheme();
}

// At quit the panels stay where they are, and the store learns a floating panel's place and a
// docked pane's width as they are then.
TEST_F(SidePanelHostTest, QuittingKeepsTheFloatingFramesAndTheDockedWidths)
{
    ASSERT_TRUE(panels().place(SidePanel::filters, kPanelDockedRight));
    QList<int> sizes = splitter().sizes();
    ASSERT_EQ(sizes.size(), 3);
    sizes[1] += sizes[2] - 240;
    sizes[2] = 240;
    splitter().setSizes(sizes);
    ASSERT_TRUE(panels().place(SidePanel::playlists, kPanelFloating));
    const QRect main = window.widget()->geometry();
    panels().panelWindow(SidePanel::playlists)->setGeometry(main.x() + 300, main.y() + 100, 320, 250);
    window.saveState();
    EXPECT_EQ(host.frames[SidePanel::filters].width, 240);
    const auto playlists = host.frames[SidePanel::playlists];
    EXPECT_EQ(QRect(int(playlists.x), int(playlists.y), int(playlists.width), int(playlists.height)),
              QRect(300, 500 - 100 - 250, 320, 250));
    EXPECT_EQ(panels().placement(SidePanel::filters), kPanelDockedRight);
    EXPECT_EQ(panels().placement(SidePanel::playlists), kPanelFloating);
}

// The panel window's own close button asks the program, which hides the panel.
TEST_F(SidePanelHostTest, ClosingAPanelWindowHidesItsPanel)
{
    ASSERT_TRUE(panels().place(SidePanel::filters, kPanelFloating));
    QPointer<QWidget> floating = panels().panelWindow(SidePanel::filters);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->windowTitle(), QStringLiteral("Filters"));
    floating->close();
    EXPECT_EQ(panels().placement(SidePanel::filters), kPanelHidden);
    deliverDeletions();
    EXPECT_TRUE(floating.isNull());
    EXPECT_FALSE(filters.isNull());
}

// A floating panel over the content's right edge: the page keeps off the band it covers; the
// window made wider and narrow again takes the panel along at its right edge; hidden (the mini
// player shows instead) it takes the panel window off the screen and shown again shows it; a
// page that cannot be as narrow as the room beside the panel keeps its least width, the panel
// floating over its right part.
TEST_F(SidePanelHostTest, AFloatingPanelFollowsItsWindowAndThePageMakesRoomForIt)
{
    auto* content = find<QStackedWidget>("content");
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(panels().place(SidePanel::filters, kPanelFloating));
    QCoreApplication::sendPostedEvents();
    QPointer<QWidget> floating = panels().panelWindow(SidePanel::filters);
    ASSERT_NE(floating, nullptr);
    const auto pageArea = [content] {
        return QRect(content->mapToGlobal(content->contentsRect().topLeft()), content->contentsRect().size());
    };
    EXPECT_TRUE(floating->geometry().intersects(onScreen(*content))) << "the panel lies over the content";
    EXPECT_FALSE(floating->geometry().intersects(pageArea())) << "the page lies under the panel";

    const QRect main = window.widget()->geometry();
    const QRect visible = floating->screen()->availableGeometry();
    for (const int wider : {200, 0}) {
        window.widget()->resize(main.width() + wider, main.height());
        QApplication::processEvents();
        // At the content's right edge, or the screen's where the window reaches past it.
        EXPECT_EQ(floating->geometry().right(), std::min(onScreen(*content).right(), visible.right())) << wider;
        EXPECT_FALSE(floating->geometry().intersects(pageArea())) << wider;
    }

    window.widget()->hide();
    EXPECT_FALSE(floating->isVisible()) << "left on the screen without its window";
    window.widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
    EXPECT_TRUE(floating->isVisible()) << "not back with its window";

    auto* wide = new QWidget;
    wide->setMinimumWidth(content->width() - 50);
    content->addWidget(wide);
    content->setCurrentWidget(wide);
    window.widget()->resize(main.width() + 1, main.height());
    QApplication::processEvents();
    EXPECT_EQ(panels().placement(SidePanel::filters), kPanelFloating) << "closed for want of room";
    ASSERT_TRUE(floating && floating->isVisible()) << "no panel window";
    EXPECT_GE(content->contentsRect().width(), wide->minimumWidth()) << "the page below its least width";
    EXPECT_TRUE(floating->geometry().intersects(onScreen(*content))) << "the panel left the page";
}

// For people: the panels docked left and right and floating beside the window.
// A reader keeps the parent it first learnt of each object, and the toolkit never tells it of
// a new one: after each move (docked, floated into a window, taken away, floated again, docked
// on the other side) the panel and a button in it are objects the reader never met, and each
// one's parents lead to the window the panel is in now, the one a reader would say.
TEST_F(SidePanelHostTest, APanelMovedIsMadeOfObjectsAReaderNeverMetWhoseParentsLeadToItsWindow)
{
    QAccessible::setActive(true);
    auto* button = new QPushButton(QStringLiteral("Apply"), filters);
    const std::vector<QObject*> objects{filters.data(), button};
    std::set<QAccessible::Id> met;
    for (const int placement : {kPanelDockedLeft, kPanelFloating, kPanelHidden, kPanelFloating, kPanelDockedRight}) {
        SCOPED_TRACE(placement);
        for (QObject* object : objects) met.insert(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(object)));
        ASSERT_TRUE(panels().place(SidePanel::filters, placement));
        QCoreApplication::processEvents();
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(filters->window());
        for (QObject* object : objects) {
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(object);
            EXPECT_EQ(met.count(QAccessible::uniqueId(read)), 0u) << object->objectName().toStdString();
            QAccessibleInterface* top = read;
            while (top && top->parent() && top->parent()->role() != QAccessible::Application) top = top->parent();
            EXPECT_EQ(top, window) << object->objectName().toStdString();
        }
    }
}

TEST_F(SidePanelHostTest, Screenshots)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    window.setPanelContent(SidePanel::playlists, new QLabel(QStringLiteral("Playlists outline")));
    const auto save = [&](const char* name) {
        QImage image = window.widget()->grab().toImage();
        // Floating panels drawn where they are beside the window.
        QImage canvas(image.width() + 400, std::max(image.height(), 600), QImage::Format_ARGB32);
        canvas.fill(Qt::darkGray);
        QPainter painter(&canvas);
        painter.drawImage(0, 0, image);
        for (const SidePanel panel : {SidePanel::playlists, SidePanel::filters}) {
            if (QWidget* floating = panels().panelWindow(panel)) {
                const QPoint at = floating->geometry().topLeft() - window.widget()->geometry().topLeft();
                painter.drawImage(at, floating->grab().toImage());
                painter.setPen(QPen(Qt::black, 2));
                painter.drawRect(QRect(at, floating->size()));
            }
        }
        painter.end();
        EXPECT_TRUE(canvas.save(QString::fromStdString((folder / name).string())));
    };
    panels().place(SidePanel::playlists, kPanelDockedLeft);
    panels().place(SidePanel::filters, kPanelDockedRight);
    save("side-panels-docked-left-and-right.png");
    panels().place(SidePanel::filters, kPanelHidden);
    panels().place(SidePanel::playlists, kPanelDockedRight);
    save("side-panels-playlists-docked-right.png");
    panels().place(SidePanel::playlists, kPanelFloating);
    save("side-panels-playlists-floating.png");
}

}  // namespace

}  // namespace TestFile_ui_SidePanelHostTest
