// SPDX-License-Identifier: GPL-3.0-or-later
// The onboarding over a real main window, offscreen: the pages a user walks through, the
// watched-folder table and its limit, the removal asked first, what each way of ending stores,
// the product tour's framing through its chapters and the settings page's history, the
// popover's arrow and separator as pixels, and the splash's two forms. Screenshots of every
// page and tour step go to screenshots/ for people to look at.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/OnboardingPresenter.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/AppDetails.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/GeneralSettingsListModel.h"
#include "presenters/theme/Palette.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/support/OffscreenWidgets.h"
#include "tests/support/TempDir.h"
#include "tests/ui/FakeWindowHost.h"
#include "ui/kit/Alert.h"
#include "ui/main/MainWindow.h"
#include "ui/onboarding/OnboardingOverlay.h"
#include "ui/onboarding/PartPictures.h"
#include "ui/onboarding/ProductTourLayer.h"
#include "ui/onboarding/SplashWindow.h"
#include "ui/onboarding/TourPopoverView.h"
#include "ui/settings/SettingsPage.h"

#include <gtest/gtest.h>

#include <set>

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>

namespace TestFile_ui_OnboardingOverlayTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Controller::OnboardingEvent;

namespace {

// Asked for by the fixture, and directly by the tests that build a widget without the fixture,
// since Qt aborts when a widget is made before the application exists.
QApplication& application()
{
    return Testing::offscreenApplication();
}

// Draws the widget with its children through `grab`, and writes a PNG into screenshots/ under the
// directory the test program runs in. An older picture of the same name is overwritten. A failed
// save is reported under the picture's name and the test goes on.
void screenshot(QWidget* widget, const std::string& name)
{
    const auto folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    const QImage image = widget->grab().toImage();
    EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG")) << name;
}

// Every alert the pages ask, whatever alert object they make for it.
struct SharedAlert final : Alert {
    // Keeps a reference, so the FakeAlert has to outlive each alert made over it; in the fixture
    // it is a member, and the overlay is torn down first.
    explicit SharedAlert(FakeAlert& into) : into(into) {}
    int run(AlertStyle style, const std::string& title, const std::string& text,
            const std::vector<std::string>& buttons) override
    {
        // The style is put in front of the title, so that a test can tell a refusal from a warning
        // when both carry the same text: the limit test expects "warning " and then "critical "
        // before one and the same sentence. Each style other than Critical is recorded as a
        // warning.
        return into.run(style, (style == AlertStyle::Critical ? "critical " : "warning ") + title, text, buttons);
    }
    FakeAlert& into;
};

// Forwards each chooser to the fixture's one FakeOpenPanel. The pages receive a new panel through
// the `openPanel` link, so answers prepared in, and calls recorded by, a panel of their own would
// be out of the test's reach.
struct SharedPanel final : OpenPanel {
    explicit SharedPanel(FakeOpenPanel& into) : into(into) {}
    std::vector<std::string> chooseFolders(const std::string& title) override { return into.chooseFolders(title); }
    std::string chooseNewFile(const std::string& t, const std::string& f) override { return into.chooseNewFile(t, f); }
    std::string chooseFile(const std::string& t, const std::string& f) override { return into.chooseFile(t, f); }
    std::string chooseImage(const std::string& title) override { return into.chooseImage(title); }
    FakeOpenPanel& into;
};

// An entry with its path alone; the other fields keep their defaults, and a test sets just the
// ones its case is about.
Settings::SyncFolderEntry folder(const std::string& path)
{
    Settings::SyncFolderEntry entry;
    entry.path = path;
    return entry;
}

// A shown main window with the controller the pages act through; the local-library
// presenter has no library behind it, so its folders are what the test puts there.
struct Onboarding {
    // The order matters: the root view has to be built before `open`, which looks up the window's
    // central widget, and `app` and `local` have to be set before the pages can act through them.
    // The view comes last for that reason.
    explicit Onboarding(OnboardingStart start = OnboardingStart::InitialSetup)
    {
        application();
        window.buildRootView();
        window.widget()->resize(1200, 800);
        window.show();
        // Focus, grabbing and geometry are only dependable once the window is exposed, so the wait
        // comes before anything is laid over it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.widget()));
        auto recording = std::make_unique<Testing::RecordingPopupDisplay>();
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
        popups = recording.get();
        app = Controller::AppController::create(std::move(recording), nullptr);
        Settings::LocalLibrarySettingsPresenter::Links links;
        links.appController = app;
        local = Settings::LocalLibrarySettingsPresenter::create(links, true);
        // The presenter made here is put in the controller's place for it, so the pages and the
        // test work on the same list of folders.
        app->localLibrarySettings = local;
        view = open(start);
    }
    // The view can have two owners, the controller's `onboarding` and this fixture's `view`, and
    // both let go here. Deletions put off with deleteLater are then delivered by hand, because no
    // event loop runs between tests; this happens while the window and the controller still exist,
    // as members are destroyed only after this body.
    ~Onboarding()
    {
        if (app) app->onboarding.reset();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Builds the pages over the window's content. The links capture `this`, so the fixture has to
    // stay at its address while the view lives. `overlay` is filled in through the last argument,
    // which is how the tests reach the widget behind the view.
    std::shared_ptr<Controller::OnboardingView> open(OnboardingStart start)
    {
        OnboardingLinks links;
        links.app = [this] { return app.get(); };
        links.host = &host;
        // A new alert for each question, as the link demands by returning a unique_ptr, but all of
        // them record into the one `alerts`.
        links.alert = [this] { return std::make_unique<SharedAlert>(alerts); };
        links.openPanel = [this] { return std::make_unique<SharedPanel>(panel); };
        auto* shell = qobject_cast<QMainWindow*>(window.widget());
        // The overlay is laid over the central widget where the window is a QMainWindow, and over
        // the window itself otherwise.
        return makeOnboardingView(shell ? shell->centralWidget() : window.widget(), start, std::move(links), &overlay);
    }
    // Finds a part by its object name and its class together: a name that belongs to another class
    // gives null, as does an overlay already deleted. Most callers use the result at once, so a
    // renamed part shows as a crash of the test and not as a failed expectation.
    template <typename T = QPushButton>
    T* part(const char* name) const
    {
        return overlay ? overlay->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // Asks whether the part would show if the overlay did, so the answer depends on the page alone
    // and not on the state of the window. A part that does not exist counts as not shown.
    bool shows(const char* name) const
    {
        auto* w = part<QWidget>(name);
        return w && w->isVisibleTo(overlay);
    }
    QString title() const { return part<QLabel>("onboardingTitle")->text(); }
    // Writes the list straight into the presenter, as if the library had reported it, and has the
    // overlay read it again. No alert or popup comes between, and the whole list is replaced, not
    // added to.
    void folders(std::vector<Settings::SyncFolderEntry> entries)
    {
        local->syncFolders = std::move(entries);
        overlay->updateFolderButtons();
    }
    // Waits for the tour's deferred placement.
    bool placed(int& count) const
    {
        // The count is read on entry, so only a placement that comes after the call ends the wait.
        // The step has to be started just before, with no event processing in between: with a
        // count of 3 on entry, the wait ends at 4, and it gives false after thirty seconds.
        const int before = count;
        return Dispatch::MainQueue::instance().runUntil(
            [&] {
                // Qt's events are handled inside the condition, so timers and repaints go on while
                // the main queue is being run.
                QCoreApplication::processEvents();
                return count > before;
            },
            std::chrono::seconds(30));
    }

    // Declared before `window`, which is built with it, and so destroyed after it.
    Testing::FakeWindowHost host;
    // Members are initialised in the order of their declaration and before the constructor's body,
    // so the call to `application` in that body would come too late for `window`. This line must
    // stay above it.
    bool toolkit = (application(), true);  // before the first widget
    MainWindow window{host};
    Testing::RecordingPopupDisplay* popups = nullptr;
    std::shared_ptr<Controller::AppController> app;
    std::shared_ptr<Settings::LocalLibrarySettingsPresenter> local;
    FakeAlert alerts;
    FakeOpenPanel panel;
    // A QPointer turns null by itself once the overlay is deleted; `part` relies on it, and so
    // does the test that checks that the overlay has gone.
    QPointer<OnboardingOverlay> overlay;
    std::shared_ptr<Controller::OnboardingView> view;
};

// Looks a text up with the second argument set, as the titles of the pages and the texts of the
// tour are compared here. The texts of buttons, alerts and folder states are looked up without it.
QString help(const char* key)
{
    return QString::fromStdString(Util::localizedString(key, true));
}

}  // namespace

// Every button Tab reaches on the sheet's first two pages shows when it has the keyboard, in
// both appearances: the focused button's pixels differ from its unfocused ones.
TEST(OnboardingOverlay, EveryButtonOfTheSheetShowsAFocusMarkInBothAppearances)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before the fixture is made, so the pages are built in the appearance under test and
        // not switched to it later.
        Theme::setDarkModeEnabled(dark);
        Onboarding o;
        ASSERT_TRUE(o.overlay);
        QWidget* window = o.window.widget();
        // Only a widget in the active window really receives the keyboard; without this `hasFocus`
        // below would be false for each button.
        window->activateWindow();
        QApplication::setActiveWindow(window);
        std::set<std::string> checked;
        for (int page = 0; page < 2; ++page) {
            // The first round looks at the welcome page as it opens, the second at the page its
            // action button leads to.
            if (page == 1) o.part("onboardingActionButton")->click();
            for (QPushButton* button : o.overlay->findChildren<QPushButton*>()) {
                // The buttons of all pages may be children of the overlay, so the ones that are
                // hidden, turned off or not reached by Tab are passed over.
                if (!button->isVisibleTo(o.overlay) || !(button->focusPolicy() & Qt::TabFocus) || !button->isEnabled()) continue;
                const std::string name = button->objectName().toStdString();
                // The page may have given this button the keyboard already; without this the
                // "unfocused" picture would show the mark as well and the two would not differ.
                button->clearFocus();
                const QImage unfocused = button->grab().toImage();
                // The reason counts: Qt lets a style tell focus that came from the keyboard from
                // focus that came from a click, and the mark is wanted for Tab.
                button->setFocus(Qt::TabFocusReason);
                ASSERT_TRUE(button->hasFocus()) << name;
                const QImage focused = button->grab().toImage();
                // The loop below reads both pictures at the same coordinates, so a difference in
                // size has to stop the test first.
                ASSERT_EQ(focused.size(), unfocused.size()) << name;
                int changed = 0;
                for (int y = 0; y < focused.height(); ++y)
                    for (int x = 0; x < focused.width(); ++x) changed += focused.pixel(x, y) != unfocused.pixel(x, y);
                // A handful of stray pixels is not a mark anyone sees, hence a floor of 20 and not
                // simply more than none.
                EXPECT_GE(changed, 20) << name << ": the focused button looks like the unfocused one";
                checked.insert(name);
            }
        }
        // Guards against a loop that skipped everything and so passed. These two are hidden on the
        // welcome page, so finding them also proves that the second page was looked at.
        EXPECT_TRUE(checked.count("onboardingNextButton") && checked.count("onboardingPreviousButton"));
    }
    // The appearance is shared by the whole test program, so it is put back for the tests that
    // follow.
    Theme::setDarkModeEnabled(false);
}

// Walks the pages by their numbers: 1 to 2 by the action button, 2 to 10 and back for the side
// page, then 3 and 4 by Next, 5 by Skip and 6 once the tour has ended. What is shown is checked at
// each turn, since the same buttons are reused from page to page.
TEST(OnboardingOverlay, TheSetUpPagesFollowTheButtonsOverTheWholeWindow)
{
    Onboarding o;
    ASSERT_TRUE(o.overlay);
    EXPECT_EQ(o.overlay->geometry(), o.overlay->parentWidget()->rect()) << "the overlay covers the window's content";
    EXPECT_EQ(o.title(), help("OnboardingSetupWelcomeTitle"));
    EXPECT_TRUE(o.shows("onboardingActionButton"));
    EXPECT_FALSE(o.shows("onboardingPreviousButton"));
    EXPECT_FALSE(o.shows("onboardingNextButton"));
    // The dimming is strong on the set-up pages and drops to 0.4 on page 4, where the tour is
    // offered, so the window behind can be made out.
    EXPECT_DOUBLE_EQ(o.overlay->tint(), 0.8);
    screenshot(o.window.widget(), "onboarding-page-1.png");

    o.part("onboardingActionButton")->click();
    EXPECT_EQ(o.overlay->state().page, 2);
    EXPECT_EQ(o.title(), help("OnboardingSetupFindMusicTitle"));
    EXPECT_TRUE(o.shows("onboardingAddFirstFolderButton")) << "an empty list offers the large add button";
    EXPECT_FALSE(o.shows("onboardingFolderTable"));
    screenshot(o.window.widget(), "onboarding-page-2-empty.png");
    // The list going from empty to filled swaps the one large button for the table with its
    // smaller add button; the two forms are never both expected.
    o.folders({folder("/music/a"), folder("/music/b"), folder("/music/c")});
    EXPECT_TRUE(o.shows("onboardingFolderTable"));
    EXPECT_TRUE(o.shows("onboardingAddFolderButton"));
    EXPECT_FALSE(o.shows("onboardingAddFirstFolderButton"));
    EXPECT_EQ(o.part<QTableWidget>("onboardingFolderTable")->rowCount(), 3);
    {
        // A reader hears the table and every cell by a name, the button cells by their buttons'.
        auto* table = o.part<QTableWidget>("onboardingFolderTable");
        EXPECT_FALSE(table->accessibleName().isEmpty());
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(table);
        ASSERT_TRUE(read && read->tableInterface());
        // The four columns are the path, the state, the synchronise button and the remove button.
        // The last two hold widgets in place of text, so their names do not come from an item and
        // are the ones easily left empty.
        for (int column = 0; column < 4; ++column) {
            QAccessibleInterface* cell = read->tableInterface()->cellAt(0, column);
            ASSERT_NE(cell, nullptr) << column;
            EXPECT_FALSE(cell->text(QAccessible::Name).trimmed().isEmpty()) << "the folder row's cell " << column;
        }
    }
    screenshot(o.window.widget(), "onboarding-page-2-three-folders.png");

    o.part("onboardingItunesButton")->click();
    // Page 10 lies beside the row of pages: it has no Next, and Previous leads back to page 2,
    // from which it was opened.
    EXPECT_EQ(o.overlay->state().page, 10);
    EXPECT_FALSE(o.shows("onboardingNextButton"));
    EXPECT_TRUE(o.shows("onboardingPreviousButton"));
    screenshot(o.window.widget(), "onboarding-page-10.png");
    o.part("onboardingPreviousButton")->click();
    EXPECT_EQ(o.overlay->state().page, 2);

    o.part("onboardingNextButton")->click();
    EXPECT_EQ(o.overlay->state().page, 3);
    screenshot(o.window.widget(), "onboarding-page-3.png");
    o.part("onboardingNextButton")->click();
    EXPECT_EQ(o.overlay->state().page, 4);
    EXPECT_TRUE(o.shows("onboardingSkipButton"));
    EXPECT_FALSE(o.shows("onboardingActionButton"));
    EXPECT_DOUBLE_EQ(o.overlay->tint(), 0.4);
    screenshot(o.window.widget(), "onboarding-page-4.png");
    o.part("onboardingSkipButton")->click();
    EXPECT_EQ(o.overlay->state().page, 5);
    screenshot(o.window.widget(), "onboarding-page-5.png");
    // The end of the tour is reported directly, so this test covers the page that follows without
    // walking through the steps.
    o.overlay->tourEnded(true);
    EXPECT_EQ(o.overlay->state().page, 6);
    EXPECT_TRUE(o.shows("onboardingActionButton"));
    EXPECT_FALSE(o.shows("onboardingSkipButton"));
    screenshot(o.window.widget(), "onboarding-page-6.png");
}

TEST(OnboardingOverlay, EachFolderRowSaysItsStateAndOffersWhatItAllows)
{
    Onboarding o;
    // The same event as a button would send, which moves from the welcome page to the folders
    // without depending on which button that page shows.
    o.overlay->press(OnboardingEvent::next);
    // An absent `synced` stands for a folder never synchronised: `hasLastSync` is then false and
    // the time 0.
    auto state = [](bool deleting, bool automatic, bool offline, std::optional<std::int64_t> synced, bool synching) {
        auto f = folder("/music/x");
        f.deleting = deleting;
        f.automatic = automatic;
        f.offline = offline;
        f.hasLastSync = synced.has_value();
        f.lastSyncTime = synced.value_or(0);
        f.synching = synching;
        return f;
    };
    const QString manual = QString::fromStdString(Util::localizedString("SettingsLibFolderManual"));
    // Built at run time from the default locale and the local time zone, so the expectation holds
    // on machines set up differently.
    const QString stamp = QLocale().toString(QDateTime::fromSecsSinceEpoch(1700000000), QLocale::ShortFormat);
    struct Case {
        const char* behaviour;
        Settings::SyncFolderEntry entry;
        QString text;
        const char* syncKey;
        bool syncEnabled, removeEnabled;
    };
    // The first case sets deleting, automatic and offline together, which shows that removal wins
    // over both. In the last a synchronisation is running for a folder without a date: the text
    // stays "N/A" while the button already says that it is synchronising. Only the manual folder
    // that is online and idle can be synchronised by hand.
    const Case cases[] = {
        {"being removed", state(true, true, true, 1700000000, false),
         QString::fromStdString(Util::localizedString("SettingsLibFolderDeleting")), "SettingsLibFolderDeletingButton",
         false, false},
        {"automatic and offline: automatic wins the text", state(false, true, true, std::nullopt, false),
         QString::fromStdString(Util::localizedString("SettingsLibFolderAuto")), "SettingsLibFolderOffButton", false,
         true},
        {"offline", state(false, false, true, std::nullopt, false),
         QString::fromStdString(Util::localizedString("SettingsLibFolderOffline")), "SettingsLibFolderOffButton", false,
         true},
        {"manual with its date, nothing between", state(false, false, false, 1700000000, false), manual + stamp,
         "SettingsLibFolderSyncButton", true, true},
        {"never synchronised", state(false, false, false, std::nullopt, true), QStringLiteral("N/A"),
         "SettingsLibFolderSynchingButton", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        o.folders({c.entry});
        // The path and the state are items of the table, the two buttons are cell widgets, so they
        // are read in two ways below.
        auto* table = o.part<QTableWidget>("onboardingFolderTable");
        ASSERT_EQ(table->rowCount(), 1);
        EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("/music/x"));
        EXPECT_EQ(table->item(0, 1)->text(), c.text);
        auto* sync = qobject_cast<QPushButton*>(table->cellWidget(0, 2));
        auto* remove = qobject_cast<QPushButton*>(table->cellWidget(0, 3));
        ASSERT_TRUE(sync && remove);
        EXPECT_EQ(sync->text(), QString::fromStdString(Util::localizedString(c.syncKey)));
        EXPECT_EQ(sync->isEnabled(), c.syncEnabled);
        EXPECT_EQ(remove->isEnabled(), c.removeEnabled);
    }
}

// The folder's row is written again whenever its state changes (a synchronisation starting or
// ending, a new date), at any moment of a user's Tabs round the page: the keyboard stays on the
// control it was on, or on the folder's row where that control is turned off, and the next Tab
// goes on from there as it would have without the change. A table over the control with the
// keyboard and the change of the folder.
TEST(OnboardingOverlay, AFolderRowWrittenAgainKeepsTheKeyboardWhereItWas)
{
    Onboarding o;
    ASSERT_TRUE(o.overlay);
    QWidget* window = o.window.widget();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    o.overlay->press(OnboardingEvent::next);
    ASSERT_EQ(o.overlay->state().page, 2);
    auto state = [](bool synching, std::int64_t synced) {
        auto f = folder("/music/x");
        f.synching = synching;
        f.hasLastSync = synced != 0;
        f.lastSyncTime = synced;
        return f;
    };
    // `later` is `idle` with a date one hour on, so only the text of the row changes; `synching`
    // keeps the date of `idle`, so only the running state does.
    const auto idle = state(false, 1700000000);
    const auto later = state(false, 1700003600);
    const auto synching = state(true, 1700000000);
    // Fetched once and used after each rewriting: the table itself stays, while the widgets in its
    // cells may be replaced, which is why `control` looks them up afresh.
    auto* table = o.part<QTableWidget>("onboardingFolderTable");
    // The control of the folder's row: its table, or the widget of one of its cells.
    const auto control = [&](int column) -> QWidget* { return column < 0 ? table : table->cellWidget(0, column); };
    // The row written again, and laid out as the window's next turn lays it out.
    const auto write = [&o](const Settings::SyncFolderEntry& entry) {
        o.folders({entry});
        // Cell widgets that were replaced are deleted later, and outside an event loop such
        // deletions need this explicit delivery. Without it old buttons could still be around when
        // the focus is examined.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    // Sends the key to whatever has the keyboard now and gives the widget it reached, or null if
    // nothing had it.
    const auto tab = [] {
        QWidget* from = QApplication::focusWidget();
        if (from) QTest::keyClick(from, Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    // One change of the row, from `from` to `to`, seen from the control in `column`. `stays`
    // differs from `column` only where the change turns that control off.
    struct Case {
        const char* what;
        int column;  // -1: the table itself
        Settings::SyncFolderEntry from, to;
        int stays;  // the column the keyboard is on afterwards (-1: the table)
    };
    // Sync is off while a synchronisation runs, so the keyboard cannot stay there and goes to the
    // table: column 2 becomes -1. Remove stays usable throughout, so it keeps the keyboard in each
    // of its cases.
    const Case cases[] = {
        {"on Remove as the synchronisation ends", 3, synching, idle, 3},
        {"on Remove as a synchronisation starts", 3, idle, synching, 3},
        {"on Remove as the date changes", 3, idle, later, 3},
        {"on Sync as the date changes", 2, idle, later, 2},
        {"on Sync as a synchronisation starts, which turns it off", 2, idle, synching, -1},
        {"on the table as the synchronisation ends", -1, synching, idle, -1},
        {"on the table as a synchronisation starts", -1, idle, synching, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Where Tab goes from the control the keyboard ends on, the row already as it is after.
        write(c.to);
        ASSERT_EQ(table->rowCount(), 1);
        control(c.stays)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), control(c.stays));
        QWidget* reached = tab();
        ASSERT_TRUE(reached);
        // The name is kept and not the pointer, because the rewritings that follow may delete the
        // widget.
        const QString next = reached->objectName();
        // If Tab did not move at all, the comparison at the end would prove nothing.
        ASSERT_NE(reached, control(c.stays));

        write(c.from);
        QWidget* on = control(c.column);
        ASSERT_TRUE(on && on->isEnabled());
        on->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), on);
        // The change under test, made while `on` has the keyboard; `on` may be deleted by it and
        // is not used afterwards.
        write(c.to);
        QWidget* now = QApplication::focusWidget();
        EXPECT_TRUE(now && now == control(c.stays))
            << "the keyboard is on " << (now ? now->objectName().toStdString() : std::string("nothing"));
        // With no widget to send the key to there is no Tab to follow, and the loss has been
        // reported just above.
        if (!now) continue;
        QWidget* after = tab();
        EXPECT_TRUE(after && after->objectName() == next && after != table)
            << "Tab came to " << (after ? after->objectName().toStdString() : std::string("nothing")) << ", not to "
            << next.toStdString();
    }
}

// Remove pressed on a folder's row turns that button off while the removal is asked, and the
// folder's row goes once it is removed; the library itself may remove any folder at any moment.
// A table over the rows there are, the row and the control with the keyboard, how Remove is
// pressed (keys or the mouse) and the folder that goes: the keyboard stays with its folder's
// row, else on the row that takes the removed row's place, else on the page's Add Folder, and
// the next Tab goes on from there as it would have from that place.
TEST(OnboardingOverlay, AFolderRowTurnedOffOrRemovedLeavesTheKeyboardOnTheNearestPlace)
{
    Onboarding o;
    ASSERT_TRUE(o.overlay);
    QWidget* window = o.window.widget();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    o.overlay->press(OnboardingEvent::next);
    ASSERT_EQ(o.overlay->state().page, 2);
    auto* table = o.part<QTableWidget>("onboardingFolderTable");
    // Folders named by their number, /music/0 onwards, so a row that moved up can be told from one
    // that stayed.
    const auto paths = [](int count) {
        std::vector<Settings::SyncFolderEntry> entries;
        for (int i = 0; i < count; ++i) entries.push_back(folder("/music/" + std::to_string(i)));
        return entries;
    };
    // The second step delivers put-off deletions and the third lets the page lay itself out, so
    // each check sees the rows as a user would after the change.
    const auto write = [&o](std::vector<Settings::SyncFolderEntry> entries) {
        o.folders(std::move(entries));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    const auto tab = [] {
        QWidget* from = QApplication::focusWidget();
        if (from) QTest::keyClick(from, Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    const auto name = [](const QWidget* w) { return w ? w->objectName().toStdString() : std::string("nothing"); };
    // A place of the page: a control of a row (-1: the table on that row), or Add Folder.
    struct Place {
        int row, column;  // row -1: the page's Add Folder
    };
    // The large add button stands for the page without folders, the only state in which the cases
    // expect a place with row -1. The column is not looked at then.
    const auto widgetAt = [&](Place place) -> QWidget* {
        if (place.row < 0) return o.part<QWidget>("onboardingAddFirstFolderButton");
        return place.column < 0 ? table : table->cellWidget(place.row, place.column);
    };
    // Having the keyboard on the table is not enough: the widget is the same for each row, so the
    // current row is compared too. For a button the widget itself already tells the row.
    const auto at = [&](Place place) {
        QWidget* now = QApplication::focusWidget();
        if (now != widgetAt(place)) return false;
        return place.row < 0 || place.column >= 0 || table->currentRow() == place.row;
    };
    const auto describe = [&]() {
        QWidget* now = QApplication::focusWidget();
        return name(now) + (now == table ? " on row " + std::to_string(table->currentRow()) : std::string());
    };
    // Where Tab goes from `place`, the rows already as they are.
    const auto nextFrom = [&](Place place) {
        // Moves the keyboard and the current row as it works, so it is called only before the run
        // proper sets them up again.
        QWidget* w = widgetAt(place);
        if (place.row >= 0 && place.column < 0) table->setCurrentCell(place.row, 0);
        w->setFocus(Qt::TabFocusReason);
        return name(tab());
    };
    enum class Press { none, space, mouse };
    // `asked` and `after` are the two moments checked: right after the press, while the folder is
    // still listed, and after the folder has gone. Without a press only the second is checked.
    struct Case {
        const char* what;
        int rows;
        Place on;
        Press press;  // a button pressed first
        Place pressed;  // the button pressed
        Place asked;  // where the keyboard is once it is pressed (the removal asked)
        int removed;  // the folder that goes (-1: none)
        Place after;  // where the keyboard is once it has gone
    };
    // Fills the `pressed` place of the cases in which nothing is pressed; it is not read then.
    const Place none{0, 0};
    // Rows are counted as they stand at each moment. When the middle one of three goes, {1, -1} is
    // the row that now holds /music/2; when the last one goes there is no row 2 left, so {1, -1}.
    // A button keeps the keyboard if its own folder stays: on row 1's Sync, with folder 0 removed,
    // the place becomes {0, 2}. With the only row gone it is the add button.
    const Case cases[] = {
        {"Remove pressed with Space on the only row", 1, {0, 3}, Press::space, {0, 3}, {0, -1}, 0, {-1, 0}},
        {"Remove pressed with Space on the first row", 3, {0, 3}, Press::space, {0, 3}, {0, -1}, 0, {0, -1}},
        {"Remove pressed with Space on the middle row", 3, {1, 3}, Press::space, {1, 3}, {1, -1}, 1, {1, -1}},
        {"Remove pressed with Space on the last row", 3, {2, 3}, Press::space, {2, 3}, {2, -1}, 2, {1, -1}},
        {"Remove clicked with the keyboard on it, the middle row", 3, {1, 3}, Press::mouse, {1, 3}, {1, -1}, 1, {1, -1}},
        {"Remove clicked with the keyboard on it, the only row", 1, {0, 3}, Press::mouse, {0, 3}, {0, -1}, 0, {-1, 0}},
        {"Remove clicked with the keyboard on another row's Remove", 3, {2, 3}, Press::mouse, {0, 3}, {0, -1}, 0, {0, -1}},
        {"Remove clicked with the keyboard on the table's other row", 3, {0, -1}, Press::mouse, {2, 3}, {2, -1}, 2, {1, -1}},
        {"Sync pressed with Space", 3, {1, 2}, Press::space, {1, 2}, {1, 2}, -1, {1, 2}},
        {"Sync clicked with the keyboard on another row's Remove", 3, {2, 3}, Press::mouse, {0, 2}, {0, -1}, -1, {0, -1}},
        {"on Sync when the folder before goes", 3, {1, 2}, Press::none, none, {1, 2}, 0, {0, 2}},
        {"on Remove when the folder before goes", 3, {2, 3}, Press::none, none, {2, 3}, 1, {1, 3}},
        {"on Remove when a folder after goes", 3, {0, 3}, Press::none, none, {0, 3}, 2, {0, 3}},
        {"on the last row's Sync when its folder goes", 3, {2, 2}, Press::none, none, {2, 2}, 2, {1, -1}},
        {"on the middle row's Sync when its folder goes", 3, {1, 2}, Press::none, none, {1, 2}, 1, {1, -1}},
        {"on the only row's Sync when its folder goes", 1, {0, 2}, Press::none, none, {0, 2}, 0, {-1, 0}},
        {"on the table's last row when its folder goes", 3, {2, -1}, Press::none, none, {2, -1}, 2, {1, -1}},
        {"on the table's first row when a folder after goes", 3, {0, -1}, Press::none, none, {0, -1}, 1, {0, -1}},
        {"on the table's only row when its folder goes", 1, {0, -1}, Press::none, none, {0, -1}, 0, {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list without the folder that goes: three rows with `removed` 1 leave /music/0 and
        // /music/2. At -1 nothing is erased and both writings have the same rows.
        auto left = paths(c.rows);
        if (c.removed >= 0) left.erase(left.begin() + c.removed);
        // Where Tab goes from each place the keyboard should be, the rows as they are then.
        write(paths(c.rows));
        // The two expected Tabs are measured on rows written fresh, without any press or removal,
        // so the run below is compared with the page's own order and not with names fixed in the
        // test.
        const std::string nextAsked = nextFrom(c.asked);
        write(left);
        const std::string nextAfter = nextFrom(c.after);

        write(paths(c.rows));
        // The question of the case before was never answered. Left in place, it would satisfy the
        // check that this case's press asked one.
        o.app->currentPopup.reset();
        ASSERT_EQ(table->rowCount(), c.rows);
        // Looked up after the rows are written, since the writing may have made new buttons.
        QWidget* on = widgetAt(c.on);
        ASSERT_TRUE(on && on->isEnabled());
        if (c.on.column < 0) table->setCurrentCell(c.on.row, 0);
        on->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), on);
        if (c.press != Press::none) {
            auto* pressed = widgetAt(c.pressed);
            if (c.press == Press::space)
                QTest::keyClick(pressed, Qt::Key_Space);
            else
                QTest::mouseClick(pressed, Qt::LeftButton);
            // Column 3 is Remove, the only button that asks first; Sync has no question to check.
            if (c.pressed.column == 3) {
                ASSERT_TRUE(o.app->currentPopup) << "the removal is asked";
                ASSERT_FALSE(pressed->isEnabled());
            }
            // A click brings the keyboard to the clicked row even when it was elsewhere: from row
            // 2's Remove, a click on row 0's Sync is expected to leave it on the table at row 0.
            // Pressing Sync with Space leaves it on the button.
            EXPECT_TRUE(at(c.asked)) << "once pressed, the keyboard is on " << describe();
            const std::string reached = name(tab());
            EXPECT_EQ(reached, nextAsked) << "Tab once pressed";
            // Back where it was for the removal.
            QWidget* back = widgetAt(c.asked);
            // The Tab just tried has moved the keyboard away, so the row and the focus are set
            // back before the folder goes; otherwise the removal would be judged from the wrong
            // place.
            if (c.asked.column < 0) table->setCurrentCell(c.asked.row, 0);
            back->setFocus(Qt::BacktabFocusReason);
        }
        // The folder goes because the list is written without it, not because the question is
        // answered, so the cases with and without a press end in the same way.
        write(left);
        EXPECT_TRUE(at(c.after)) << "once the folder has gone, the keyboard is on " << describe();
        if (!QApplication::focusWidget()) continue;
        EXPECT_EQ(name(tab()), nextAfter) << "Tab once the folder has gone";
    }
}

// Two thresholds are at work, and both look at the folders there are plus the ones chosen: 32 in
// total passes without a warning, 33 warns, 41 is refused. A list already at 40 is refused before
// the chooser opens.
TEST(OnboardingOverlay, TheFolderLimitCountsTheWholeChoice)
{
    struct Case {
        const char* behaviour;
        std::size_t existing;
        std::size_t chosen;
        bool panelOpens;
        std::vector<std::string> alerts;  // the first words of each question, in order
    };
    const std::string tooMany = Util::localizedString("SettingsLibAddTooManyFolderAlertText");
    const std::string fatal = Util::localizedString("SettingsLibAddFatalErrorAlertText");
    // The "critical" fatal error stands for a folder that was handed on and refused for want of a
    // library, so counting those shows how many got through: one for 31 + 1, three for 30 + 3. In
    // 39 + 2 there is none, so not even the first of the two was handed on, although it alone
    // would have made 40.
    const Case cases[] = {
        {"31 + 1 adds without a word", 31, 1, true, {"critical " + fatal}},
        {"30 + 3 warns once the choice is known", 30, 3, true,
         {"warning " + tooMany, "critical " + fatal, "critical " + fatal, "critical " + fatal}},
        {"39 + 2: the second passes the limit, nothing is added", 39, 2, true, {"warning " + tooMany, "critical " + tooMany}},
        {"40: refused before the chooser", 40, 1, false, {"critical " + tooMany}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Onboarding o;
        o.overlay->press(OnboardingEvent::next);
        std::vector<Settings::SyncFolderEntry> entries;
        for (std::size_t i = 0; i < c.existing; ++i) entries.push_back(folder("/music/" + std::to_string(i)));
        o.folders(entries);
        // What the fake chooser gives back when it is opened; the paths are apart from the
        // existing ones, so no duplicates come into the count.
        for (std::size_t i = 0; i < c.chosen; ++i) o.panel.folders.push_back("/chosen/" + std::to_string(i));
        // The library behind the presenter takes nothing: each folder it is given is refused.
        (c.existing ? o.part("onboardingAddFolderButton") : o.part("onboardingAddFirstFolderButton"))->click();
        // Counts how often the chooser was opened: once, however many folders were chosen in it,
        // and not at all at 40.
        EXPECT_EQ(o.panel.asked.size(), c.panelOpens ? 1u : 0u);
        // Stops here if the number differs, since the loop below indexes both lists with the same
        // `i`.
        ASSERT_EQ(o.alerts.asked.size(), c.alerts.size());
        for (std::size_t i = 0; i < c.alerts.size(); ++i)
            EXPECT_EQ(o.alerts.asked[i].substr(0, c.alerts[i].size()), c.alerts[i]) << i;
    }
}

// Follows the removal up to the question and no further: the popup names the folder, the button is
// off so it cannot be asked twice, and the list is as before.
TEST(OnboardingOverlay, RemovingAFolderAsksFirstAndKeepsItUntilTheAnswer)
{
    Onboarding o;
    o.overlay->press(OnboardingEvent::next);
    o.folders({folder("/music/kept")});
    auto* remove = qobject_cast<QPushButton*>(o.part<QTableWidget>("onboardingFolderTable")->cellWidget(0, 3));
    ASSERT_NE(remove, nullptr);
    remove->click();
    ASSERT_TRUE(o.app->currentPopup) << "the removal forgets the folder's tracks: it is asked first";
    EXPECT_EQ(o.app->currentPopup->title, Util::localizedString("WarningPopupSettingsLocalRemoveFolderTitle"));
    // The path has to appear in the question, as the title is the same for whichever folder is
    // removed.
    EXPECT_NE(o.app->currentPopup->message.find("/music/kept"), std::string::npos);
    EXPECT_FALSE(remove->isEnabled());
    ASSERT_EQ(o.local->syncFolders.size(), 1u) << "nothing removed before the answer";
}

// The number left is set to nothing by each ending, not counted down by one: with 3 left, skipping
// the tour twice stores 0 and not 2.
TEST(OnboardingOverlay, EachWayOfEndingStoresTheOnboardingsLeft)
{
    struct Case {
        const char* behaviour;
        std::int64_t remaining;
        OnboardingStart start;
        bool completeTheTour;
        std::int64_t stored;
    };
    const Case cases[] = {
        // Skipped on the offer and again on the page that says it can be started later from the
        // appearance settings: the tour is declined, no later start offers it.
        {"first start, the tour skipped twice: none left", 2, OnboardingStart::InitialSetup, false, 0},
        {"three left, the tour skipped twice: none left", 3, OnboardingStart::InitialSetup, false, 0},
        {"tour completed: none left", 3, OnboardingStart::InitialSetup, true, 0},
        {"tour alone, skipped: none left", 1, OnboardingStart::ProductTour, false, 0},
        {"tour alone, completed", 1, OnboardingStart::ProductTour, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A home of its own for each case, made before the fixture and destroyed after it, so the
        // stored number of one case cannot reach the next.
        Testing::TempHome home;
        Util::UserDefaults::setInteger("RemainingOnboardings", c.remaining);
        Onboarding o(c.start);
        // Hands the view to the controller, which opens it only if the stored number allows.
        ASSERT_TRUE(o.app->openOnboardingIfRemaining(o.view));
        // The fixture lets go of its share, so the controller's is the one that counts. If it were
        // kept, the view would outlive the ending and the overlay would still be there at the last
        // check.
        o.view.reset();
        // Three steps lead from page 1 to page 4. The start with the tour alone opens on page 4,
        // so both ways meet at the check below.
        if (c.start == OnboardingStart::InitialSetup)
            for (int i = 0; i < 3; ++i) o.overlay->press(OnboardingEvent::next);
        ASSERT_EQ(o.overlay->state().page, 4);
        if (c.completeTheTour) {
            o.overlay->tourEnded(true);
            o.part("onboardingActionButton")->click();
        } else {
            // The first Skip leads from the offer to page 5, which is still open; it is the second
            // that ends the onboarding.
            o.part("onboardingSkipButton")->click();
            o.part("onboardingSkipButton")->click();
        }
        EXPECT_EQ(Util::UserDefaults::getInteger("RemainingOnboardings"), c.stored);
        EXPECT_FALSE(o.app->onboarding);
        // The overlay is deleted later, so the deletion is delivered here before the pointer is
        // looked at.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(o.overlay) << "the overlay is gone";
    }
    Testing::TempHome home;
    // The last part is about the start and not the ending: with 0 stored the controller declines
    // the view.
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    Onboarding none;
    EXPECT_FALSE(none.app->openOnboardingIfRemaining(none.view)) << "none left: nothing opens";
}

// Goes forward through the player's chapters up to 2, into the settings as chapter 3, back over
// the border once, and then to the end. The fake host only notes which view is wanted, so the test
// itself calls `pageInstalled` whenever a page would have come into place.
TEST(OnboardingOverlay, TheTourFramesEachStepAndGoesThroughTheSettingsPage)
{
    Onboarding o(OnboardingStart::ProductTour);
    ProductTourLayer* tour = o.overlay->tour();
    int placements = 0;
    // Set before the click that starts the tour, so the first placement is counted too.
    tour->onPlaced = [&] { ++placements; };
    o.part("onboardingNextButton")->click();
    ASSERT_TRUE(tour->isVisible());
    EXPECT_FALSE(o.overlay->panel()->isVisible()) << "the pages give way to the tour";
    ASSERT_TRUE(o.placed(placements));
    EXPECT_EQ(tour->chapter(), 0);
    EXPECT_EQ(tour->popoverTitle(), help("OnboardingTourSourcelist"));
    // Eight points are taken off at the left, the top and the bottom; the right edge is left as it
    // is. Only the box's top left corner is held against it below.
    const QRect bounds = tour->rect().adjusted(8, 8, 0, -8);
    // The header's and the transport bar's steps frame their controls, each popover inside.
    struct Seen {
        int chapter, step;
    };
    std::vector<Seen> seen;
    // Runs until chapter 2 has no further step. The guard of 40 ends the loop when the tour does
    // not advance, so that shows as a failed check and not as a test that hangs.
    for (int guard = 0; guard < 40 && !(tour->chapter() == 2 && tour->nextStep() < 0); ++guard) {
        const auto& p = tour->placement();
        SCOPED_TRACE(std::to_string(tour->chapter()) + "." + std::to_string(tour->step()));
        // The placement is in fractions of a point and is rounded to whole pixels for the
        // comparison.
        const QRect box = QRectF(p.box.x, p.box.y, p.box.width, p.box.height).toRect();
        EXPECT_TRUE(bounds.contains(box.topLeft())) << "the box keeps 8 points inside";
        EXPECT_TRUE(tour->rect().contains(tour->popover()->geometry())) << "the popover stays in the window";
        screenshot(o.window.widget(), "tour-step-" + std::to_string(tour->chapter()) + "-" +
                                          std::to_string(tour->step()) + ".png");
        seen.push_back({tour->chapter(), tour->step()});
        o.overlay->findChild<QAbstractButton*>(QStringLiteral("tourNextButton"))->click();
        // The placement waits one turn of the queue.
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(tour->chapter(), 2);
    EXPECT_EQ(tour->popoverText(), help("OnboardingTourOpenSetting"));
    EXPECT_TRUE(tour->boxCleared());
    // A floor and not an exact number, so a step may be added without touching this test, while a
    // tour that jumps over most of its steps fails.
    EXPECT_GE(seen.size(), 15u);

    // Next on the last player step opens the settings; the chapter starts once it is in place.
    o.overlay->findChild<QAbstractButton*>(QStringLiteral("tourNextButton"))->click();
    // The page is asked for at once, but the chapter stays at 2 until the overlay hears that the
    // page is in place; its steps frame controls that do not exist before.
    EXPECT_EQ(o.host.currentViewType(), kSettingsPage);
    EXPECT_EQ(tour->chapter(), 2) << "not before the page shows";
    o.overlay->pageInstalled(o.host.currentViewType());
    EXPECT_EQ(tour->chapter(), 3);
    EXPECT_EQ(tour->step(), 0);
    // Previous on its first step leaves the page and shows the last player step again.
    o.overlay->findChild<QAbstractButton*>(QStringLiteral("tourPreviousButton"))->click();
    EXPECT_EQ(o.host.currentViewType(), 0);
    o.overlay->pageInstalled(o.host.currentViewType());
    EXPECT_EQ(tour->chapter(), 2);
    // Steps are counted from 0, so 7 is the eighth: going back lands on the last step of the
    // chapter and not on its first.
    EXPECT_EQ(tour->step(), 7);
    o.overlay->findChild<QAbstractButton*>(QStringLiteral("tourNextButton"))->click();
    o.overlay->pageInstalled(o.host.currentViewType());
    // Four times Next from step 0 gives step 4, the last of the settings.
    for (int i = 0; i < 4; ++i) o.overlay->findChild<QAbstractButton*>(QStringLiteral("tourNextButton"))->click();
    EXPECT_EQ(tour->step(), 4);
    EXPECT_EQ(tour->popoverTitle(), help("OnboardingTourSettingsAppearance"));
    // The last step's next leaves the settings and completes the tour.
    o.overlay->findChild<QAbstractButton*>(QStringLiteral("tourNextButton"))->click();
    EXPECT_EQ(o.host.currentViewType(), 0) << "the settings page was left through the history";
    EXPECT_FALSE(tour->isVisible());
    EXPECT_EQ(o.overlay->state().page, 6);
    // Page 6 alone would not tell how the tour ended; the flag records that it was gone through
    // and not closed.
    EXPECT_TRUE(o.overlay->state().tourCompleted);
}

// The tour started from its offer, at the header's chapter, which frames other controls at each
// step; `placements` counts the placements from then on. Null if a placement never came.
ProductTourLayer* tourAtTheHeader(Onboarding& o, int& placements)
{
    ProductTourLayer* tour = o.overlay->tour();
    tour->onPlaced = [&placements] { ++placements; };
    o.part("onboardingNextButton")->click();
    // The first chapter's placement is waited for before the chapter is changed; otherwise it
    // could be taken for the header's.
    if (!o.placed(placements)) return nullptr;
    tour->goToChapter(1);
    return o.placed(placements) ? tour : nullptr;
}

// Where the window as the last step left it differs from the same window drawn whole.
int pixelsAStepLeftBehind(Onboarding& o)
{
    // Taken before the full repaint is asked for, since that repaint would cover up whatever the
    // step had left wrong.
    const QImage stepped = Testing::onScreen(o.window.widget());
    o.overlay->tour()->update();
    // `update` only notes that a repaint is due; delivering the request now makes the second
    // picture show it.
    QCoreApplication::sendPostedEvents(o.window.widget(), QEvent::UpdateRequest);
    return Testing::differingPixels(stepped, Testing::onScreen(o.window.widget()), 2);
}

TEST(OnboardingOverlay, ATourStepShowsTheWindowUnderItAsItIsNow)
{
    // A step repaints from a picture of the window under the tour; the window drawn whole
    // afterwards must look the same, whatever changed under the tour before the step.
    enum class Change { none, controlRecoloured, windowResized };
    struct Case {
        const char* behaviour;
        Change change;
    };
    // The first case is the control: if it fails, the fault lies in the step's own repainting and
    // not in a change it missed.
    const Case cases[] = {
        {"nothing changed under the tour", Change::none},
        {"a control under the dimming took another colour", Change::controlRecoloured},
        {"the window took another size", Change::windowResized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Onboarding o(OnboardingStart::ProductTour);
        auto* shell = qobject_cast<QMainWindow*>(o.window.widget());
        ASSERT_TRUE(shell);
        // A plain control over the whole content, under the tour: whatever part of it a step
        // repaints shows its colour.
        auto* control = new QWidget(shell->centralWidget());
        control->setGeometry(shell->centralWidget()->rect());
        // A plain QWidget does not paint its own background as a child, so without this the colour
        // would not show and the case could not fail.
        control->setAutoFillBackground(true);
        QPalette palette = control->palette();
        palette.setColor(QPalette::Window, QColor(30, 90, 200));
        control->setPalette(palette);
        // A new child is placed above its siblings, so it has to be moved under the overlay, or it
        // would hide the tour.
        control->stackUnder(o.overlay);
        // Children added to a window that is already shown stay hidden until they are shown
        // themselves.
        control->show();
        int placements = 0;
        ProductTourLayer* tour = tourAtTheHeader(o, placements);
        ASSERT_TRUE(tour);
        switch (c.change) {
        case Change::none: break;
        case Change::controlRecoloured:
            palette.setColor(QPalette::Window, QColor(230, 120, 20));
            control->setPalette(palette);
            // Lets the new colour be painted before the step, so the step meets a window that has
            // already changed.
            QCoreApplication::processEvents();
            break;
        case Change::windowResized:
            o.window.widget()->resize(1000, 700);
            // No layout holds the control, so it is fitted to the new size by hand.
            control->setGeometry(shell->centralWidget()->rect());
            // The change of size places the tour again by itself. That placement is used up here,
            // so the wait after the click is for the step's own.
            ASSERT_TRUE(o.placed(placements));
            break;
        }
        o.overlay->findChild<QAbstractButton*>(QStringLiteral("tourNextButton"))->click();
        ASSERT_TRUE(o.placed(placements));
        EXPECT_EQ(pixelsAStepLeftBehind(o), 0);
        if (c.change == Change::controlRecoloured) screenshot(o.window.widget(), "tour-step-over-a-changed-window.png");
    }
}

TEST(OnboardingOverlay, ATourStepShowsItsPopoverAndMenuAsTheyAreNow)
{
    // A step copies the popover's and the menu's parts from pictures of their last looks; the
    // window drawn whole afterwards must look the same, whatever changed in them before.
    enum class Change { backToAStepShown, buttonHeldDown, titleRecoloured, chapterChanged };
    struct Case {
        const char* behaviour;
        Change change;
    };
    const Case cases[] = {
        {"back to a step shown before", Change::backToAStepShown},
        {"a popover button held down before the step", Change::buttonHeldDown},
        {"the popover's title took another colour", Change::titleRecoloured},
        {"the menu shows the next chapter, its line down to it too", Change::chapterChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Onboarding o(OnboardingStart::ProductTour);
        int placements = 0;
        ProductTourLayer* tour = tourAtTheHeader(o, placements);
        ASSERT_TRUE(tour);
        auto* next = o.part<QAbstractButton>("tourNextButton");
        auto* title = o.part<QLabel>("tourPopoverTitle");
        // One step is taken first, so there are pictures of the popover and the menu that the
        // change below can make out of date.
        next->click();
        ASSERT_TRUE(o.placed(placements));
        switch (c.change) {
        case Change::backToAStepShown: o.part<QAbstractButton>("tourPreviousButton")->click(); break;
        case Change::buttonHeldDown:
            QTest::mousePress(next, Qt::LeftButton);
            QCoreApplication::processEvents();
            // The step is shown directly, since a click would release the button; it has to be
            // still down while its picture is taken.
            tour->showStep(1, 3);
            break;
        case Change::titleRecoloured: {
            QPalette palette = title->palette();
            palette.setColor(QPalette::WindowText, QColor(240, 60, 40));
            title->setPalette(palette);
            QCoreApplication::processEvents();
            next->click();
            break;
        }
        case Change::chapterChanged: tour->goToChapter(2); break;
        }
        ASSERT_TRUE(o.placed(placements));
        // Makes sure that the step went by copying. A step that drew everything anew would pass
        // the comparison without testing the pictures.
        EXPECT_TRUE(tour->partPictures().copied(title) && tour->partPictures().copied(next))
            << "the step copied its parts";
        EXPECT_EQ(pixelsAStepLeftBehind(o), 0);
        // Released only after the comparison, so that no held mouse button is carried into the
        // next case.
        if (c.change == Change::buttonHeldDown) QTest::mouseRelease(next, Qt::LeftButton);
    }
}

// Closing differs from completing: it leads to page 5, not 6, and the tour remembers chapter 3,
// step 2, so Previous can take it up there.
TEST(OnboardingOverlay, ClosingTheTourInTheSettingsLeavesThemAndPreviousResumesThere)
{
    Onboarding o(OnboardingStart::ProductTour);
    ProductTourLayer* tour = o.overlay->tour();
    o.part("onboardingNextButton")->click();
    tour->goToChapter(3);
    // Chapter 3 starts only with this call; the two steps after it count from its step 0.
    o.overlay->pageInstalled(o.host.currentViewType());
    tour->next();
    tour->next();
    ASSERT_EQ(tour->step(), 2);
    o.overlay->findChild<QAbstractButton*>(QStringLiteral("tourCloseButton"))->click();
    EXPECT_EQ(o.host.currentViewType(), 0);
    EXPECT_EQ(o.overlay->state().page, 5);
    EXPECT_TRUE(o.shows("onboardingPreviousButton"));
    o.part("onboardingPreviousButton")->click();
    EXPECT_EQ(o.host.currentViewType(), kSettingsPage) << "resuming reopens the settings";
    // Resuming waits for the page in the same way as entering does, and only then are the chapter
    // and the step set again.
    o.overlay->pageInstalled(o.host.currentViewType());
    EXPECT_EQ(tour->chapter(), 3);
    EXPECT_EQ(tour->step(), 2) << "where the tour was left";
}

TEST(OnboardingOverlay, TheAppearanceTabsButtonStartsTheTour)
{
    // No fixture here, so the application has to be made before the first widget.
    application();
    int started = 0;
    auto model = std::make_shared<Controller::GeneralSettingsListModel>(nullptr, Controller::ListModelMode::App, nullptr, 3);
    SettingsPageDialogs dialogs;
    dialogs.alert = [] { return std::make_unique<FakeAlert>(); };
    dialogs.openPanel = [] { return std::make_unique<FakeOpenPanel>(); };
    // The button's whole effect, as far as the page goes, is this callback; the tour itself is not
    // opened.
    dialogs.startProductTour = [&started] { ++started; };
    auto view = makeSettingsPage(*model, std::move(dialogs));
    view->create();
    QAbstractButton* button = nullptr;
    // The page's view offers no widget to search from here, so the button is looked for by name
    // among all widgets of the program.
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == QLatin1String("appearanceProductTourButton"))
            button = qobject_cast<QAbstractButton*>(widget);
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(started, 1);
    // Taken down explicitly while the model, which the page was given by reference, still exists.
    view->destroy();
}

// Checks the geometry twice, as numbers from `shape` and as pixels of the drawn view, because the
// first counts y upwards and the second downwards.
TEST(TourPopoverView, ArrowApexAndSeparatorSitWhereTheEdgeSays)
{
    application();
    const auto s = TourPopoverView::shape(300, 200, 0, 0);
    // With the arrow on the left, 14 points are kept for it and 7 above and below: 300 - 14 = 286
    // wide, 200 - 2 * 7 = 186 high.
    EXPECT_EQ(s.panel, QRectF(14, 7, 286, 186));
    EXPECT_EQ(s.apex, QPointF(0, 100));
    // The panel's top is at 7 + 186 = 193 counted upwards, and the line lies 34 below it: 159.
    EXPECT_EQ(s.separator.y1(), 159);
    // The offset is taken off the middle: 300 / 2 - 20 = 130. The apex is at y 0, the bottom edge
    // in these coordinates.
    EXPECT_EQ(TourPopoverView::shape(300, 200, 3, 20).apex, QPointF(130, 0));
    EXPECT_EQ(TourPopoverView::shape(300, 200, 1, 0).separator.y1(), 152) << "34 below the panel's top";

    // As pixels: the view is y-up, the image y-down.
    struct Probe {
        int edge;
        double offset;
        QPoint apexInside, outside, separator;
    };
    // The separators are turned over by 200 - y, so 159 becomes row 41 of the picture. Edge 3 has
    // its arrow at the bottom, so its probes lie at row 197; edge 1 has it at the top, at row 2.
    // `outside` is at the same depth as the apex but away from the arrow.
    const Probe probes[] = {
        {0, 0, {2, 100}, {2, 30}, {150, 200 - 159}},
        {3, 20, {130, 197}, {170, 197}, {150, 200 - 166}},
        {1, 0, {150, 2}, {30, 2}, {150, 200 - 152}},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.edge);
        TourPopoverView view;
        // Alone on screen it would fill its background; in the tour it sits over the window.
        view.setAttribute(Qt::WA_TranslucentBackground);
        view.resize(300, 200);
        view.setArrowEdge(p.edge);
        view.setArrowOffset(p.offset);
        const QImage image = view.grab().toImage();
        // Two or three pixels from the tip the arrow is narrow and its edge may be only partly
        // covered, so well above nothing is asked for and not full opacity.
        EXPECT_GT(qAlpha(image.pixel(p.apexInside)), 100) << "the arrow reaches its apex";
        EXPECT_EQ(qAlpha(image.pixel(p.outside)), 0) << "beside the arrow, nothing";
        const QColor line = image.pixelColor(p.separator);
        // Six rows further down in the picture is plain panel, which the line has to differ from;
        // no fixed colour is expected of either.
        const QColor panel = image.pixelColor(p.separator + QPoint(0, 6));
        EXPECT_NE(line, panel) << "the separator line is drawn";
    }
}

TEST(SplashWindow, GrowsIntoItsExtendedFormAndStaysCentred)
{
    application();
    SplashWindow splash;
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    EXPECT_EQ(splash.versionText(), QString::fromStdString(Util::appVersionText()));
    EXPECT_FALSE(splash.progressBar()->isVisible());
    const QRect visible = splash.screen()->availableGeometry();
    // The height to grow from, and to come back to exactly at the end.
    const int compact = splash.height();
    // One pixel is allowed, since a window and a screen whose sizes are not both odd or both even
    // cannot share a centre.
    EXPECT_LE(std::abs(splash.geometry().center().x() - visible.center().x()), 1);
    EXPECT_LE(std::abs(splash.geometry().center().y() - visible.center().y()), 1);
    screenshot(&splash, "splash-compact.png");

    splash.setExtended(true);
    splash.setTitle(QStringLiteral("Upgrading the library"));
    splash.setInformativeText(QStringLiteral("The library is brought up to date; this happens once."));
    splash.setProgress(0.4, QStringLiteral("Indexing tracks"));
    EXPECT_TRUE(splash.progressBar()->isVisible());
    // The bar counts in thousandths: 0.4 gives 400.
    EXPECT_EQ(splash.progressBar()->value(), 400);
    EXPECT_GT(splash.height(), compact);
    // Growing downwards only would shift the middle, so the window has to be moved as well as made
    // taller.
    EXPECT_LE(std::abs(splash.geometry().center().y() - visible.center().y()), 1) << "centred again";
    screenshot(&splash, "splash-extended-40.png");
    splash.setProgress(-1, QStringLiteral("Waiting"));
    // A QProgressBar whose minimum and maximum are both 0 shows a moving bar in place of a share,
    // which is what a negative progress asks for.
    EXPECT_EQ(splash.progressBar()->maximum(), 0) << "a step of unknown length runs the bar";

    splash.setExtended(false);
    EXPECT_FALSE(splash.progressBar()->isVisible());
    EXPECT_EQ(splash.height(), compact);
    // The colours are the splash's own in either theme.
    const QImage image = splash.grab().toImage();
    // Read at the middle of the width and four rows down, near the top edge.
    EXPECT_EQ(image.pixelColor(splash.width() / 2, 4), QColor(3, 3, 3));
}

}  // namespace TestFile_ui_OnboardingOverlayTest
