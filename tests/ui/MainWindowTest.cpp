// SPDX-License-Identifier: GPL-3.0-or-later
// The main window under Qt's offscreen platform, against a fake of the program: menus and
// buttons follow the transport bits, the header's page buttons toggle back, the search field
// keeps the keyboard while its suggestions show, and the zoom slider settles once.

#include "artwork/draw/PainterCanvas.h"
#include "artwork/stylekit/ColourRules.h"
#include "artwork/stylekit/DrawingRegistry.h"
#include "controller/playback/TransportView.h"
#include "artwork/stylekit/StyleKit.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/theme/Palette.h"
#include "foundation/strings/LocalizedString.h"
#include "ui/controls/Labels.h"
#include "ui/controls/ProgressIndicator.h"
#include "ui/kit/ArtworkIcon.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/Look.h"
#include "ui/main/HeaderToolbar.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/TextViews.h"
#include "ui/main/MainWindow.h"
#include "ui/main/MainWindowHost.h"
#include "tests/ui/FakeWindowHost.h"
#include "ui/main/MenuCommands.h"
#include "ui/pages/PageView.h"
#include "presenters/pages/MainStackPresenter.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QAbstractButton>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace TestFile_ui_MainWindowTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // No display: Qt draws into memory. The font and its size are pinned so that the
        // screenshots look the same on every machine that has DejaVu.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        applyLook(Appearance::Light, false);
        return a;
    }();
    return *app;
}

using FakeHost = Testing::FakeWindowHost;

struct Window {
    explicit Window(FakeHost& host) : window(host)
    {
        window.buildRootView();
        window.show();
        QWidget* w = window.widget();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    template <typename T>
    T* find(const char* name) const
    {
        auto* found = window.widget()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    MainWindow window;
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    FakeHost host;
};

TEST_F(MainWindowTest, MenuItemsAndTransportButtonsFollowTheTransportBits)
{
    Window w(host);
    struct Item {
        const char* action;
        const char* button;  // null: no button
        int needs;           // any of these bits enables it; 0: never
    };
    const Item items[] = {
        {"playPauseAction", "playPauseButton", 2 | 4},
        {"seekPreviousAction", "prevButton", 8},
        {"seekNextAction", "nextButton", 16},
        {"stopAction", "lockButton", 1},
        {"cutAction", nullptr, 0},
        {"copyAction", nullptr, 0},
        {"pasteAction", nullptr, 0},
        {"removeAction", nullptr, 0},
    };
    // The menus ask the program; the bar is told by the player's bridge (a locked bar: a
    // track plays, so the lock may stop it).
    auto bar = w.window.transportView();
    ASSERT_NE(bar, nullptr);
    bar->setLockState(true, false);
    for (int bits = 0; bits < 64; ++bits) {
        host.bits = bits;
        bar->setTransportEnabled(bits);
        for (const auto& item : items) {
            const bool expected = (bits & item.needs) != 0;
            EXPECT_EQ(w.find<QAction>(item.action)->isEnabled(), expected) << item.action << " bits " << bits;
            if (item.button) {
                EXPECT_EQ(w.find<QAbstractButton>(item.button)->isEnabled(), expected) << item.button << " bits " << bits;
            }
        }
    }
    // A change nobody announced is still seen when the menu opens.
    host.bits = 0;
    w.window.stateChanged();
    host.bits = 2;
    auto* play = w.find<QAction>("playPauseAction");
    ASSERT_FALSE(play->isEnabled());
    for (auto* menu : w.window.widget()->findChildren<QMenu*>())
        if (menu->actions().contains(play)) emit menu->aboutToShow();
    EXPECT_TRUE(play->isEnabled());
}

// The distribution's packages update the program: no menu offers to look for updates.
TEST_F(MainWindowTest, NoMenuOffersToCheckForUpdates)
{
    Window w(host);
    const auto actions = w.window.widget()->findChildren<QAction*>();
    ASSERT_FALSE(actions.isEmpty());
    for (const QAction* action : actions)
        EXPECT_FALSE(action->text().contains(QStringLiteral("update"), Qt::CaseInsensitive)) << action->text().toStdString();
}

TEST_F(MainWindowTest, BackAndForwardMoveThroughTheHistory)
{
    Window w(host);
    auto* back = w.find<QAbstractButton>("backButton");
    auto* forward = w.find<QAbstractButton>("forwardButton");
    EXPECT_FALSE(back->isEnabled());
    QTest::mouseClick(w.find<QAbstractButton>("historyButton"), Qt::LeftButton);
    QTest::mouseClick(w.find<QAbstractButton>("settingsButton"), Qt::LeftButton);
    EXPECT_EQ(host.pages, (std::vector<int>{0, kHistoryPage, kSettingsPage}));
    ASSERT_TRUE(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(host.currentViewType(), kHistoryPage);
    ASSERT_TRUE(forward->isEnabled());
    QTest::mouseClick(forward, Qt::LeftButton);
    EXPECT_EQ(host.currentViewType(), kSettingsPage);
    EXPECT_FALSE(forward->isEnabled());
}

TEST_F(MainWindowTest, ASecondPressOfAPageButtonReturnsToThePageBefore)
{
    Window w(host);
    for (const auto& [button, page] : std::vector<std::pair<const char*, int>>{
             {"playQueueButton", kPlayQueuePage}, {"historyButton", kHistoryPage}, {"settingsButton", kSettingsPage}}) {
        host.pages = {0, 7};
        host.forwardPages.clear();
        auto* b = w.find<QAbstractButton>(button);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(host.currentViewType(), page) << button;
        EXPECT_TRUE(b->isChecked()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(host.pages, (std::vector<int>{0, 7})) << button;
        EXPECT_FALSE(b->isChecked()) << button;
    }
}

TEST_F(MainWindowTest, TheGoMenusBatchAnalysisItemOpensThatPage)
{
    Window w(host);
    auto* item = w.find<QAction>("batchAnalysisAction");
    EXPECT_EQ(item->text().toStdString(), Util::localizedString("AudioDynTitle"));
    item->trigger();
    EXPECT_EQ(host.pages, (std::vector<int>{0, kBatchAnalysisPage}));
}

// File > New Smart Playlist, also by its keys, asks the program for one.
TEST_F(MainWindowTest, TheFileMenusNewSmartPlaylistItemAndItsKeysAskForOne)
{
    Window w(host);
    auto* item = w.find<QAction>("newSmartPlaylistAction");
    EXPECT_EQ(item->text().toStdString(), Util::localizedString("PlaylistsPanelNewSmartPlaylist"));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    const QMenu* file = nullptr;
    for (const QMenu* menu : w.window.widget()->findChildren<QMenu*>())
        if (menu->title() == QStringLiteral("&File")) file = menu;
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->actions().contains(item)) << "in the File menu";
    item->trigger();
    EXPECT_EQ(host.commands, (std::vector<std::string>{"newSmartPlaylist"}));
}

TEST_F(MainWindowTest, TypingSearchesAndTheSuggestionsNeverTakeTheKeyboard)
{
    host.history = {"Bach", "bachata", "Beethoven"};
    host.pages = {0, 5};
    Window w(host);
    auto* field = w.find<QLineEdit>("searchField");
    auto* suggestions = w.find<QListWidget>("searchSuggestions");
    field->setFocus();
    QTest::keyClicks(field, "BACH");
    EXPECT_EQ(host.currentViewType(), kGlobalSearchPage);
    EXPECT_EQ(host.searches.back(), "BACH");
    ASSERT_TRUE(suggestions->isVisible());
    ASSERT_EQ(suggestions->count(), 2);
    EXPECT_EQ(suggestions->item(0)->text(), "Bach");
    EXPECT_EQ(suggestions->item(1)->text(), "bachata");
    EXPECT_EQ(suggestions->currentRow(), 0);
    EXPECT_TRUE(field->hasFocus()) << "the suggestions took the keyboard";

    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(suggestions->currentRow(), 1);
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), "bachata");
    EXPECT_EQ(host.searches.back(), "bachata");
    EXPECT_FALSE(suggestions->isVisible());

    // Escape leaves the search for the page shown before it.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(host.currentViewType(), 5);
    EXPECT_FALSE(field->hasFocus());
}

// The results page opened by the first key typed into the search field leaves the keyboard in
// the field, results on it or not: on a busy machine the page had results to offer by the time
// its turn came to take the keyboard, and the keys typed after the first went to a result. Any
// other page still takes the keyboard from the field.
TEST_F(MainWindowTest, TheResultsPageOpenedByTypingLeavesTheKeyboardInTheSearchField)
{
    Window w(host);
    auto* field = w.find<QLineEdit>("searchField");
    field->setFocus();
    QTest::keyClicks(field, "B");
    auto* page = new QWidget;
    auto* result = new QPushButton(QStringLiteral("Band"), page);
    result->setFocusPolicy(Qt::TabFocus);
    w.window.showPage(page);
    // The page's own turn to take the keyboard, queued behind its showing.
    QCoreApplication::sendPostedEvents();
    QWidget* typedInto = QApplication::focusWidget();
    ASSERT_NE(typedInto, nullptr);
    QTest::keyClicks(typedInto, "and");
    EXPECT_EQ(field->text(), "Band");
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(result->hasFocus()) << "the page took the keyboard from the field being typed into";

    // Another page opened while the field has the keyboard (by a header button or a menu) takes it.
    host.openPage(kPlayQueuePage);
    auto* queue = new QWidget;
    auto* first = new QPushButton(QStringLiteral("Play"), queue);
    first->setFocusPolicy(Qt::TabFocus);
    w.window.showPage(queue);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(first->hasFocus()) << "the play queue's page left the keyboard in the search field";
}

// An album page whose header comes once its record is read.
class LateHeaderPage final : public Controller::StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::albumDetails; }
    Controller::PageHeaderType headerType() const override { return Controller::PageHeaderType::album; }
    void buildSections(std::function<void()> completion) override { completion(); }
};

// A library page is put on screen before its record has come from the database thread: its
// header's controls come once it answers, a turn or many after the page's own turn to take the
// keyboard. The keyboard then goes to the page's first control when they come (from nowhere,
// as Escape from the search field leaves it, or from a header button), and stays where the
// user took it meanwhile.
TEST_F(MainWindowTest, APageWhoseControlsComeAfterItShowsTakesTheKeyboardWhenTheyCome)
{
    enum class From { searchFieldEscaped, headerButton };
    struct Case {
        const char* name;
        From from;
        int turnsBeforeTheControls;
        bool movedMeanwhile;
    };
    const Case cases[] = {
        {"escaped, controls before the page's turn", From::searchFieldEscaped, 0, false},
        {"escaped, controls a turn later", From::searchFieldEscaped, 1, false},
        {"escaped, controls many turns later", From::searchFieldEscaped, 20, false},
        {"header button, controls a turn later", From::headerButton, 1, false},
        {"header button, controls many turns later", From::headerButton, 20, false},
        {"escaped, then the user went to a header button", From::searchFieldEscaped, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(host);
        auto* field = w.find<QLineEdit>("searchField");
        auto* queueButton = w.find<QAbstractButton>("playQueueButton");
        ASSERT_TRUE(field && queueButton);
        if (c.from == From::searchFieldEscaped) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            queueButton->setFocus();
        }
        Data::NavItem item;
        item.viewType = Data::NavViewType::albumDetails;
        auto view = makePageView(item, [&w](QWidget* page) { w.window.showPage(page); });
        auto page = std::make_shared<LateHeaderPage>();
        page->headerTitle = "Record";
        page->sections.emplace_back();
        page->playAllItem = 0;
        auto presenter = std::make_shared<Controller::MainStackPresenter>(
            Data::NavViewType::albumDetails, page,
            [](const Data::StackSection&) -> std::shared_ptr<Controller::ListModel> { return nullptr; }, view);
        view->setController(presenter);
        view->showPage();
        if (c.turnsBeforeTheControls == 0) view->reloadHeader(false);
        for (int turn = 0; turn < c.turnsBeforeTheControls; ++turn) QCoreApplication::sendPostedEvents();
        if (c.movedMeanwhile) queueButton->setFocus();
        if (c.turnsBeforeTheControls > 0) view->reloadHeader(false);
        for (int turn = 0; turn < 3; ++turn) QCoreApplication::sendPostedEvents();
        auto* playAll = w.window.widget()->findChild<QAbstractButton*>(QStringLiteral("pagePlayAllButton"));
        ASSERT_NE(playAll, nullptr);
        ASSERT_TRUE(playAll->isVisible());
        QWidget* focused = QApplication::focusWidget();
        if (c.movedMeanwhile) {
            EXPECT_EQ(focused, queueButton) << "the page took the keyboard from where the user had taken it";
        } else {
            EXPECT_EQ(focused, playAll) << "the keyboard is at "
                                        << (focused ? focused->objectName().toStdString() : std::string("nothing"));
        }
    }
}

// A screen reader finds the header's suggestions as named list items under the search field.
TEST_F(MainWindowTest, TheSearchSuggestionsReadAsItemsOfTheSearchField)
{
    host.history = {"Bach", "bachata"};
    host.pages = {0, 5};
    Window w(host);
    auto* field = w.find<QLineEdit>("searchField");
    auto* suggestions = w.find<QListWidget>("searchSuggestions");
    field->setFocus();
    QTest::keyClicks(field, "BA");
    ASSERT_TRUE(suggestions->isVisible());
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(suggestions);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->childCount(), 2);
    EXPECT_EQ(rows->child(0)->role(), QAccessible::ListItem);
    EXPECT_EQ(rows->child(0)->text(QAccessible::Name), "Bach");
    EXPECT_EQ(rows->child(1)->text(QAccessible::Name), "bachata");
    bool underField = false;
    for (QAccessibleInterface* up = rows->parent(); up && !underField; up = up->parent()) underField = up->object() == field;
    EXPECT_TRUE(underField) << "the suggestions read as a window of their own";
}

// The field sits on its drawn background: a click beside the text (on the magnifier) starts a
// search as a click into the field does, and the background's active look follows the page.
TEST_F(MainWindowTest, TheSearchBackgroundStartsASearchAndShowsWhileTheResultsShow)
{
    host.pages = {0, 5};
    Window w(host);
    w.window.widget()->show();
    auto* background = w.find<HeaderSearchView>("searchBackground");
    auto* field = w.find<QLineEdit>("searchField");
    ASSERT_TRUE(background && field);
    EXPECT_EQ(field->parentWidget(), background);
    EXPECT_FALSE(background->isActive());
    QTest::mouseClick(background, Qt::LeftButton, Qt::NoModifier, QPoint(18, background->height() / 2));
    EXPECT_EQ(host.currentViewType(), kGlobalSearchPage);
    EXPECT_TRUE(field->hasFocus());
    w.window.stateChanged();
    EXPECT_TRUE(background->isActive()) << "the results page shows";
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(host.currentViewType(), 5);
    w.window.stateChanged();
    EXPECT_FALSE(background->isActive());
}

TEST_F(MainWindowTest, SpaceTogglesPlaybackExceptWhileTheSearchFieldHasTheKeyboard)
{
    host.bits = 2;
    Window w(host);
    w.window.stateChanged();
    auto* field = w.find<QLineEdit>("searchField");
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), " ");
    EXPECT_TRUE(host.commands.empty()) << "a space typed into the search toggled playback";

    field->clearFocus();
    QTest::keyClick(w.window.widget(), Qt::Key_Space);
    EXPECT_EQ(host.commands, std::vector<std::string>{"playPause"});
}

// Pictures are fetched for the final zoom only: dragging the slider must not end the zoom at
// every move, however often the main queue runs in between.
// Ctrl+Left and Ctrl+Right are the Controls menu's previous and next, once: a text field being
// edited takes them first, as moves to the line's start and end.
TEST_F(MainWindowTest, CtrlArrowsGoToTheFieldBeingEditedBeforeTheControlsMenu)
{
    host.bits = 8 | 16;
    Window w(host);
    w.window.stateChanged();
    auto* field = w.find<QLineEdit>("searchField");
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, "Bach Suites");
    host.commands.clear();
    QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(field->cursorPosition(), 5) << "the caret moved back by a word";
    QTest::keyClick(field, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(field->cursorPosition(), 0) << "and by another";
    QTest::keyClick(field, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(field->cursorPosition(), 5) << "the caret moved on by a word";
    EXPECT_TRUE(host.commands.empty()) << "the field's keys reached the transport";

    field->clearFocus();
    QWidget* window = w.window.widget();
    window->setFocus();
    QTest::keyClick(window, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(host.commands, (std::vector<std::string>{"previous", "next"}));
    int bound = 0;
    for (auto* action : window->findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Left)) ++bound;
    EXPECT_EQ(bound, 1) << "one item answers Ctrl+Left";
}

TEST_F(MainWindowTest, TheZoomSliderEndsOnceAfterADragOrAfterItSettles)
{
    auto& queue = Dispatch::MainQueue::instance();
    Dispatch::TimePoint now = Dispatch::Clock::now();
    queue.setClockForTesting([&] { return now; });
    Window w(host);
    auto* slider = w.find<QSlider>("zoomSlider");
    const auto finals = [&] {
        return std::count_if(host.zooms.begin(), host.zooms.end(), [](const auto& z) { return !z.second; });
    };

    slider->setSliderDown(true);
    for (int i = 1; i <= 10; ++i) {
        slider->setValue(i * 50);
        now += std::chrono::milliseconds(40);
        queue.runPending();
    }
    EXPECT_EQ(finals(), 0);
    EXPECT_EQ(host.zooms.size(), 10u);
    slider->setSliderDown(false);
    queue.runPending();
    EXPECT_EQ(finals(), 1);
    EXPECT_DOUBLE_EQ(host.zooms.back().first, 0.5);

    // Keyboard or wheel steps: one end once no step followed for a while.
    host.zooms.clear();
    for (int i = 1; i <= 10; ++i) slider->setValue(500 + i * 10);
    queue.runPending();
    EXPECT_EQ(finals(), 0);
    now += std::chrono::seconds(1);
    queue.runPending();
    EXPECT_EQ(finals(), 1);
    EXPECT_DOUBLE_EQ(host.zooms.back().first, 0.6);
    queue.setClockForTesting(nullptr);
}

TEST_F(MainWindowTest, TheZoomSliderShowsTheShownPagesTileSizeButNotUnderADrag)
{
    Window w(host);
    auto* slider = w.find<QSlider>("zoomSlider");
    struct Step {
        const char* behaviour;
        std::optional<double> fraction;
        bool dragging;
        int value;
    };
    for (const Step& step : {Step{"a page of tiles a sixth up its range", 1.0 / 6, false, 167},
                             Step{"a page without tiles leaves the slider", std::nullopt, false, 167},
                             Step{"a dragging pointer keeps the slider", 0.9, true, 167},
                             Step{"a size past the range shows its end", 1.5, false, 1000}}) {
        host.zoomFraction = step.fraction;
        slider->setSliderDown(step.dragging);
        w.window.stateChanged();
        EXPECT_EQ(slider->value(), step.value) << step.behaviour;
        // Showing the page's size is not a zoom of the page.
        EXPECT_TRUE(host.zooms.empty()) << step.behaviour;
        slider->setSliderDown(false);
        host.zooms.clear();
    }
}

TEST_F(MainWindowTest, TheSidebarStartsAtTheStoredWidthAndAChangedWidthIsKept)
{
    host.panelWidth = 310.0;
    Window w(host);
    auto* sidebar = w.find<QWidget>("sidebar");
    EXPECT_EQ(sidebar->width(), 310);
    w.window.saveState();
    EXPECT_TRUE(host.storedWidths.empty()) << "an unchanged width was written";
}

// The header's page controls by the kinds of page the window shows.
TEST(HeaderToolbar, ThePageControlsFollowTheShownPage)
{
    using T = HeaderToolbarState;
    const auto state = [](bool displaySwitch, bool vignettesOn, bool listOn, bool zoom, bool sort, bool filter,
                          int badge, bool metadata) {
        T t;
        t.displaySwitchEnabled = displaySwitch;
        t.vignettesOn = vignettesOn;
        t.listOn = listOn;
        t.zoomEnabled = zoom;
        t.sortEnabled = sort;
        t.filterEnabled = filter;
        t.filterBadge = badge;
        t.metadataEnabled = metadata;
        t.metadataTooltipKey = metadata ? "Tooltip_Toolbar_Metadata_Editor" : "Tooltip_Toolbar_Metadata_Editor_Off";
        return t;
    };
    struct Case {
        const char* page;
        PageCapabilities capabilities;
        T expected;
    };
    const Case cases[] = {
        {"no page", {}, state(false, false, false, false, false, false, 0, false)},
        {"albums as pictures", {true, 0, true, true, true, 2, true}, state(true, true, false, true, true, true, 2, true)},
        {"tracks as a list", {true, 1, false, true, true, 0, true}, state(true, false, true, false, true, true, 0, true)},
        // Any display mode but 0 is a list.
        {"display mode 2", {true, 2, true, false, false, 0, false}, state(true, false, true, true, false, false, 0, false)},
        // Without the switch neither button is on, whatever the mode.
        {"artist page", {false, 0, true, false, false, 0, true}, state(false, false, false, true, false, false, 0, true)},
        // A page that cannot be filtered shows no count, though it still holds filters.
        {"settings page", {false, 1, false, false, false, 3, false}, state(false, false, false, false, false, false, 0, false)},
        {"filtered playlist", {false, 1, false, true, true, 5, true}, state(false, false, false, false, true, true, 5, true)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(headerToolbarState(c.capabilities, false), c.expected) << c.page;
        T withLogs = c.expected;
        withLogs.debugLogsShown = true;
        EXPECT_EQ(headerToolbarState(c.capabilities, true), withLogs) << c.page;
    }
}

TEST_F(MainWindowTest, TheHeaderShowsThePageControlsAndThePanelButtonsRunTheirCommands)
{
    Window w(host);
    auto* vignettes = w.find<QAbstractButton>("headerVignettesButton");
    auto* list = w.find<QAbstractButton>("headerListButton");
    auto* sort = w.find<QAbstractButton>("headerSortButton");
    auto* filter = w.find<QAbstractButton>("headerFilterButton");
    // The filter button draws its count itself, over the artwork's pressed face.
    auto* badge = dynamic_cast<ArtworkButton*>(filter);
    ASSERT_NE(badge, nullptr);
    auto* metadata = w.find<QAbstractButton>("headerMetadataButton");
    auto* playlists = w.find<QAbstractButton>("headerPlaylistButton");
    auto* zoom = w.find<QSlider>("zoomSlider");
    for (QWidget* control : std::initializer_list<QWidget*>{vignettes, list, sort, filter, metadata, zoom})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString() << " without a page";
    EXPECT_EQ(badge->activeFilters(), 0u);
    EXPECT_FALSE(badge->face().flags.pressed);
    EXPECT_TRUE(playlists->isEnabled());

    host.capabilities = {true, 1, true, true, true, 3, true};
    w.window.stateChanged();
    for (QWidget* control : std::initializer_list<QWidget*>{vignettes, list, sort, filter, metadata, zoom})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(vignettes->isChecked());
    EXPECT_TRUE(list->isChecked());
    EXPECT_EQ(badge->activeFilters(), 3u);
    EXPECT_EQ(badge->face().drawing, "drawHeaderFilterButton");
    EXPECT_TRUE(badge->face().flags.pressed);
    EXPECT_EQ(metadata->toolTip().toStdString(), Util::localizedString("Tooltip_Toolbar_Metadata_Editor", true));

    // The display buttons ask for their mode; the window shows the mode the page then has
    // (here unchanged: the click alone does not turn the button on).
    QTest::mouseClick(vignettes, Qt::LeftButton);
    EXPECT_EQ(host.displayModes, std::vector<int>{0});
    EXPECT_FALSE(vignettes->isChecked());
    // Each panel button toggles its panel and shows whether it is out.
    const std::pair<QAbstractButton*, bool*> toggles[] = {
        {sort, &host.sortOpen}, {filter, &host.filtersShown}, {playlists, &host.playlistsShown}, {metadata, &host.metadataOpen}};
    for (const auto& [button, shown] : toggles) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(*shown) << button->objectName().toStdString();
        EXPECT_TRUE(button->isChecked()) << button->objectName().toStdString();
        // The panel closed another way (its own close button): the button follows.
        *shown = false;
        w.window.stateChanged();
        EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
    }

    // A page that cannot be filtered hides the count.
    host.capabilities.filterable = false;
    w.window.stateChanged();
    EXPECT_FALSE(filter->isEnabled());
    EXPECT_EQ(badge->activeFilters(), 0u);
    EXPECT_FALSE(badge->face().flags.pressed);
}

TEST_F(MainWindowTest, TheGoMenusMetadataPanelItemFollowsThePageAndTogglesThePanel)
{
    Window w(host);
    auto* item = w.find<QAction>("metadataPanelAction");
    ASSERT_TRUE(item);
    // A page whose items cannot be edited offers no panel.
    EXPECT_FALSE(item->isEnabled());
    host.capabilities = {true, 1, true, true, true, 0, true};
    w.window.stateChanged();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(host.metadataOpen);
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_FALSE(host.metadataOpen);
    EXPECT_FALSE(item->isChecked());
}

TEST_F(MainWindowTest, ControlZUndoesTheLastEditAndTheMenuNamesTheNext)
{
    host.undoable = {"Rename", "Change Filter"};
    Window w(host);
    auto* undo = w.find<QAction>("undoAction");
    auto* redo = w.find<QAction>("redoAction");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(undo->text().toStdString(), "Undo Change Filter");
    EXPECT_EQ(redo->text().toStdString(), "Redo");
    QTest::keyClick(w.window.widget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(host.undoable, std::vector<std::string>{"Rename"});
    EXPECT_EQ(undo->text().toStdString(), "Undo Rename");
    EXPECT_EQ(redo->text().toStdString(), "Redo Change Filter");
    EXPECT_TRUE(redo->isEnabled());
    // A change made elsewhere shows when the menu opens.
    host.undoable.clear();
    for (auto* menu : w.window.widget()->findChildren<QMenu*>())
        if (menu->actions().contains(undo)) emit menu->aboutToShow();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(undo->text().toStdString(), "Undo");
    // The search field keeps its own undo while it has the keyboard.
    host.undoable = {"Rename"};
    w.window.stateChanged();
    auto* field = w.find<QLineEdit>("searchField");
    field->setFocus();
    QTest::keyClicks(field, "ab");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(host.undoable, std::vector<std::string>{"Rename"});
}

TEST(SearchSuggestions, MatchWithoutCaseInStoredOrder)
{
    const std::vector<std::string> past = {"Bach", "bachata", "Beethoven"};
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", past},
        {"BACH", {"Bach", "bachata"}},
        {"ee", {"Beethoven"}},
        {"Beethovens", {}},
        {"ä", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(searchSuggestions(c.text, past), c.expected) << c.text;
}

// The level bar fills the part of its range up to the value: the minimum counts, and a value
// at the maximum is a full bar (100 % processor load must not look like 0 %).
TEST(SettingsProgressBar, FillsTheFractionOfTheRange)
{
    struct Case {
        double value, minimum, maximum, width, filled;
    };
    const Case cases[] = {
        {25, 0, 100, 200, 50},  {0, 0, 100, 200, 0},     {100, 0, 100, 200, 200}, {150, 0, 100, 200, 200},
        {-5, 0, 100, 200, 0},   {100, 50, 150, 200, 100}, {50, 50, 150, 200, 0},   {5, 5, 5, 200, 0},
        {std::nan(""), 0, 100, 200, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(levelBarFilledWidth(c.value, c.minimum, c.maximum, c.width), c.filled)
            << c.value << " in " << c.minimum << ".." << c.maximum;
}

TEST_F(MainWindowTest, TheSettingsProgressBarDrawsAFullBarAtTheMaximum)
{
    QWidget* bar = makeSettingsProgressBar(0, 100);
    bar->resize(200, 21);
    const QColor highlight = qColor(Theme::Colour::controlHighlighted);
    const QColor empty = qColor(Theme::Colour::controlDisabled);
    struct Case {
        double value;
        int x;
        QColor colour;
    };
    const Case cases[] = {{100, 195, highlight}, {25, 45, highlight}, {25, 55, empty}, {0, 5, empty}};
    for (const auto& c : cases) {
        setSettingsProgressValue(bar, c.value);
        const QImage image = bar->grab().toImage();
        EXPECT_EQ(image.pixelColor(c.x, 10).rgb(), c.colour.rgb()) << "value " << c.value << " x " << c.x;
        EXPECT_NE(image.pixelColor(c.x, 2).rgb(), c.colour.rgb()) << "the bar is 5 pixels high, centred";
    }
    delete bar;
}

// The transient message floats over the content, centred, at its own size, and follows the
// window's size; the empty text hides it.
TEST_F(MainWindowTest, TheTransientMessageFloatsCentredOverTheContent)
{
    Window w(host);
    auto* message = dynamic_cast<TransientText*>(w.find<QWidget>("infoLine"));
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->isVisible());
    w.window.setInfoLine("Loading the next track");
    ASSERT_TRUE(message->isVisible());
    EXPECT_EQ(message->stringValue().toStdString(), "Loading the next track");
    const auto centred = [message] {
        const QRect r = message->geometry();
        const QWidget* over = message->parentWidget();
        return std::abs(r.center().x() - over->rect().center().x()) <= 1 &&
               std::abs(r.center().y() - over->rect().center().y()) <= 1;
    };
    EXPECT_TRUE(centred());
    EXPECT_EQ(message->size(), message->sizeHint());
    w.window.widget()->resize(w.window.widget()->width() + 200, w.window.widget()->height() + 100);
    QApplication::processEvents();
    EXPECT_TRUE(centred()) << "after the window grew";
    w.window.setInfoLine("");
    EXPECT_FALSE(message->isVisible());
}

// Pictures for people to look at (not compared): light and dark, normal and large font.
TEST_F(MainWindowTest, ScreenshotsInTheBuildFolder)
{
    host.history = {"Bach", "bachata"};
    host.bits = 2 | 8 | 16 | 1;
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    for (const auto appearance : {Appearance::Light, Appearance::Dark})
        for (const bool large : {false, true}) {
            applyLook(appearance, large);
            Theme::setDarkModeEnabled(appearance == Appearance::Dark);
            Window w(host);
            w.window.setInfoLine("3 albums, 41 tracks");
            w.window.setBackgroundOperation("Synchronising the library");
            w.window.setBackgroundProgress(0.4);
            w.window.stateChanged();
            const std::string name = std::string("main-window-") + (appearance == Appearance::Dark ? "dark" : "light") +
                                     (large ? "-large" : "") + ".png";
            const QImage image = w.window.widget()->grab().toImage();
            ASSERT_FALSE(image.isNull());
            ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG")) << name;
            EXPECT_GT(std::filesystem::file_size(folder / name), 1000u);
        }
    applyLook(Appearance::Light, false);
    Theme::setDarkModeEnabled(true);
}

// Whether any pixel of the image is within `tolerance` of the colour (8 bits a channel).
bool hasColour(const QImage& image, QColor colour, int tolerance)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255 && std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance && std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

QColor rgb(const Artwork::Colour& c)
{
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

// The header and transport buttons paint the artwork: the page buttons their active face while
// their page shows, the play button the pause face while the player plays, and a disabled
// button its disabled colour; the labels stay as the buttons' texts.
TEST_F(MainWindowTest, HeaderAndTransportButtonsShowTheArtworkFaces)
{
    Theme::setDarkModeEnabled(false);
    host.bits = 2 | 8 | 16 | 1;
    Window w(host);
    auto* queue = w.find<QAbstractButton>("playQueueButton");
    const QColor blue = rgb(Artwork::StyleKit::highlightBlue());
    const QColor normal = rgb(Artwork::termColour(Artwork::Term::iconNormal, {false, true, false, false}));
    EXPECT_FALSE(hasColour(queue->grab().toImage(), blue, 2));
    EXPECT_TRUE(hasColour(queue->grab().toImage(), normal, 2));
    QTest::mouseClick(queue, Qt::LeftButton);
    ASSERT_EQ(host.currentViewType(), kPlayQueuePage);
    EXPECT_TRUE(queue->isChecked());
    EXPECT_TRUE(hasColour(queue->grab().toImage(), blue, 2)) << "the active face while the page shows";

    // The faces each button asks the artwork for: the play button's turns to pause while the
    // player plays.
    auto* play = w.find<QAbstractButton>("playPauseButton");
    const auto drawn = [](QWidget* button) {
        StyleKitRecorder recorder;
        button->grab();
        return recorder.calls.empty() ? std::string() : recorder.calls.front().drawing;
    };
    EXPECT_EQ(drawn(play), "drawTransportPlay");
    auto bar = w.window.transportView();
    bar->showPlayState(1, host.bits);
    EXPECT_EQ(drawn(play), "drawTransportPause");
    // A reader hears what a press does, after the state.
    EXPECT_EQ(play->text(), "Pause");
    bar->showPlayState(2, host.bits);
    EXPECT_EQ(drawn(play), "drawTransportPlay");
    EXPECT_EQ(play->text(), "Play");

    // Nothing to go back to before the first page: the back chevron in the disabled grey.
    host.pages = {0};
    w.window.stateChanged();
    auto* back = w.find<QAbstractButton>("backButton");
    EXPECT_FALSE(back->isEnabled());
    const QColor disabled = rgb(Artwork::termColour(Artwork::Term::iconDisabled, {false, true, false, false}));
    EXPECT_TRUE(hasColour(back->grab().toImage(), disabled, 2));
    EXPECT_EQ(back->text(), "Back");
    EXPECT_FALSE(back->toolTip().isEmpty());
    // At twice the pixel ratio the engine paints twice the pixels, not a stretched picture.
    const QPixmap sharp = artworkIcon("drawTransportPlay").pixmap(QSize(24, 24), 2.0);
    EXPECT_EQ(sharp.size(), QSize(48, 48));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    const QImage sharpImage = sharp.toImage();
    EXPECT_EQ(sharpImage.pixelColor(24, 24).alpha(), 255) << "the triangle's middle";
    EXPECT_EQ(sharpImage.pixelColor(2, 2).alpha(), 0) << "outside the triangle";
    // The icon keeps its renderings: asked again at the same size and ratio it renders nothing
    // new; another ratio is a rendering of its own.
    const QIcon kept = artworkIcon("drawTransportNext");
    const int before = artworkIconRenderings();
    const QImage once = kept.pixmap(QSize(20, 20), 2.0).toImage();
    EXPECT_EQ(artworkIconRenderings(), before + 1);
    EXPECT_EQ(kept.pixmap(QSize(20, 20), 2.0).toImage(), once);
    EXPECT_EQ(artworkIconRenderings(), before + 1);
    kept.pixmap(QSize(20, 20), 1.0);
    EXPECT_EQ(artworkIconRenderings(), before + 2);
    // The streaming services' small logos by their stored number, through the theme's choice.
    const struct {
        std::int32_t service;
        const char* drawing;
    } logos[] = {{0, "drawSourceQobuz"}, {1, "drawSourceHraStreaming"}, {2, "drawSourceTidal"}, {3, nullptr}, {-1, nullptr}};
    for (const auto& l : logos) {
        const Artwork::Image logo = streamingSmallLogo(l.service, 20, 20, true, true);
        EXPECT_EQ(logo.isEmpty(), l.drawing == nullptr) << l.service;
        if (!l.drawing) continue;
        QImage direct(40, 40, QImage::Format_ARGB32_Premultiplied);
        direct.setDevicePixelRatio(2);
        direct.fill(Qt::transparent);
        Artwork::paintIntoImage(direct, [&](Artwork::Canvas& c, double w, double h) {
            Artwork::drawRow(*Artwork::findDrawing(l.drawing), c, {0, 0, w, h}, {false, true, true, false});
        });
        EXPECT_EQ(Artwork::renderedImage(logo, 2), direct) << l.drawing;
    }
    const std::pair<const char*, const char*> faces[] = {
        {"backButton", "drawNavPrevious"},       {"forwardButton", "drawNavNext"},
        {"playQueueButton", "drawPlayQueueIcon"}, {"historyButton", "drawTransportHistory"},
        {"settingsButton", "drawSettingsButton"}, {"prevButton", "drawTransportPrevious"},
        {"nextButton", "drawTransportNext"},      {"lockButton", "drawTransportUnlocked"},
    };
    for (const auto& [name, drawing] : faces) EXPECT_EQ(drawn(w.find<QAbstractButton>(name)), drawing) << name;
    Theme::setDarkModeEnabled(true);
}

}  // namespace

}  // namespace TestFile_ui_MainWindowTest
