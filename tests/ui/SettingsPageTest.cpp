// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page under Qt's offscreen platform: the text roles in both font sizes, the tab
// the page opens on, a burst of presenter changes folded into one refill, and what the local
// library's tab says of its folders.

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/volumes/Volumes.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/sync/SynchronizedFolders.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"
#include "presenters/settings/GeneralSettingsListModel.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/kit/Alert.h"
#include "ui/kit/Look.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/SettingsRoles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>

#include <QWidget>

#include <cstdlib>
#include <filesystem>

namespace TestFile_ui_SettingsPageTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

QWidget* pageRoot()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == QLatin1String("settingsPage")) return widget;
    return nullptr;
}

// A page over a model without a controller: nothing to read, and nothing asked on screen.
struct Page {
    explicit Page(std::int64_t tab)
        : model(std::make_shared<Controller::GeneralSettingsListModel>(nullptr, Controller::ListModelMode::App, nullptr, tab))
    {
        view = makeSettingsPage(*model, {[] { return std::make_unique<FakeAlert>(); },
                                         [] { return std::make_unique<FakeOpenPanel>(); }, {}});
        view->create();
    }
    ~Page() { view->destroy(); }
    std::shared_ptr<Controller::GeneralSettingsListModel> model;
    std::shared_ptr<Controller::GeneralSettingsView> view;
};

qulonglong fills()
{
    QWidget* root = pageRoot();
    return root ? root->property("fills").toULongLong() : 0;
}

// The page on the local library's tab, over an application controller whose local library
// presenter works on `library` and the folder synchronisation of it made here.
struct LocalTab {
    explicit LocalTab(Testing::LibraryFile& library)
        : app(Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr))
    {
        links.database = library.db.get();
        links.folderSync = Data::LocalLibraryMediaSync::create(library.db.get(), false);
        links.appController = app;
    }
    // Makes the presenter and opens the page: the folders are read then.
    void open()
    {
        local = Settings::LocalLibrarySettingsPresenter::create(links, true);
        app->localLibrarySettings = local;
        model = std::make_shared<Controller::GeneralSettingsListModel>(app.get(), Controller::ListModelMode::App, nullptr, 1);
        view = makeSettingsPage(*model, {[] { return std::make_unique<FakeAlert>(); },
                                         [] { return std::make_unique<FakeOpenPanel>(); }, {}});
        view->create();
        view->reload(false, false, 1);
    }
    ~LocalTab()
    {
        if (view) view->destroy();
        app->localLibrarySettings.reset();
    }
    std::shared_ptr<Controller::AppController> app;
    Settings::LocalLibrarySettingsPresenter::Links links;
    std::shared_ptr<Settings::LocalLibrarySettingsPresenter> local;
    std::shared_ptr<Controller::GeneralSettingsListModel> model;
    std::shared_ptr<Controller::GeneralSettingsView> view;
};

}  // namespace

TEST(SettingsRoles, EachRoleTakesItsFaceSizeAndColourInBothFontSizes)
{
    struct Case {
        SettingsRole role;
        const char* face;
        double large, normal;
        std::optional<Theme::Colour> colour;
    };
    const Case cases[] = {
        {SettingsRole::title, "Rubik-Medium", 18.5, 14, Theme::Colour::text},
        {SettingsRole::subtitle, "Rubik-Regular", 17.5, 13, Theme::Colour::tertiaryText},
        {SettingsRole::label, "Rubik-Regular", 17.5, 13, Theme::Colour::secondaryText},
        {SettingsRole::button, "Rubik-Regular", 17.5, 13, std::nullopt},
        {SettingsRole::popup, "Rubik-Regular", 16, 12, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face + std::to_string(int(c.role)));
        for (const bool large : {true, false}) {
            const auto style = settingsRoleStyle(c.role, large);
            EXPECT_EQ(style.face, c.face);
            EXPECT_DOUBLE_EQ(style.size, large ? c.large : c.normal);
            EXPECT_EQ(style.colour, c.colour);
        }
    }
    EXPECT_DOUBLE_EQ(settingsTopLineMaxWidth(true), 1040);
    EXPECT_DOUBLE_EQ(settingsTopLineMaxWidth(false), 800);
}

TEST(SettingsPage, OpensOnTheTabItWasAskedForAndStaysWhereTheUserWentOnRefills)
{
    application();
    struct Case {
        std::int64_t asked;
        int shown;
    };
    for (const auto& c : {Case{0, 0}, Case{3, 3}, Case{4, 4}, Case{5, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.asked);
        Page page(c.asked);
        page.view->reload(false, false, c.asked);
        auto* tabs = pageRoot()->findChild<Ui::SegmentedControl*>(QStringLiteral("settingsTabBar"));
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->segmentCount(), 5);
        EXPECT_EQ(tabs->label(1), QStringLiteral("LOCAL LIBRARY"));
        EXPECT_EQ(tabs->selectedSegment(), c.shown);
        tabs->selectSegment(2);
        page.view->reload(false, false, c.asked);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([] { return fills() == 2; }, std::chrono::seconds(30)));
        EXPECT_EQ(tabs->selectedSegment(), 2) << "a refill does not take the user back";
    }
}

TEST(SettingsPage, APageClosedAndOpenedAgainIsBuiltAndFilledAnew)
{
    application();
    Page page(0);
    page.view->reload(false, false, 0);
    page.view->destroy();
    EXPECT_EQ(pageRoot(), nullptr);
    page.view->create();
    page.view->reload(false, false, 3);
    ASSERT_NE(pageRoot(), nullptr);
    EXPECT_EQ(fills(), 1u) << "the new page is filled at once";
    // A theme reload styles only the widgets of the page that exists now.
    Ui::reloadTheme();
    EXPECT_EQ(pageRoot()->findChild<Ui::SegmentedControl*>(QStringLiteral("settingsTabBar"))->selectedSegment(), 3);
}

TEST(SettingsPage, ABurstOfChangesCostsOneRefill)
{
    application();
    Page page(0);
    page.view->reload(false, false, 0);
    EXPECT_EQ(fills(), 1u) << "the first fill comes at once";
    for (int i = 0; i < 100; ++i) page.view->reload(true, false, 0);
    EXPECT_EQ(fills(), 1u);
    // A marker queued behind the burst with a longer delay runs after anything the burst queued.
    bool marker = false;
    Dispatch::runOnMainAfter(std::chrono::milliseconds(300), [&marker] { marker = true; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&marker] { return marker; }, std::chrono::seconds(30)));
    EXPECT_EQ(fills(), 2u);
}

// While the folders' synchronisation reads a folder (one just added), the local library's tab
// shows its line and, once it counts the files, how far it is; the line goes when it ends.
TEST(SettingsPage, TheLocalLibraryShowsTheImportAsItRuns)
{
    application();
    Testing::LibraryFile library;
    LocalTab tab(library);
    tab.open();
    const auto& local = tab.local;
    auto* line = pageRoot()->findChild<QLabel*>(QStringLiteral("backgroundProgressLabel"));
    auto* bar = pageRoot()->findChild<QProgressBar*>(QStringLiteral("backgroundProgressBar"));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(line->isHidden());
    const auto id = local->backgroundStatusText(1, "Music", nullptr, 4);
    EXPECT_FALSE(line->isHidden());
    EXPECT_TRUE(line->text().contains(QStringLiteral("Music"))) << line->text().toStdString();
    local->updateBackgroundStatus(id, 2);
    EXPECT_EQ(bar->value(), 500);
    local->clearBackgroundStatus(id);
    EXPECT_TRUE(line->isHidden());
}

// A watched folder that is not on its volume any more (removed, or hidden by another mount)
// reads "Offline" in the local library's folder table, not only in the log.
TEST(SettingsPage, TheLocalLibrarySaysAFolderMissingFromItsVolumeIsOffline)
{
    application();
    const QString offline = QString::fromStdString(Util::localizedString("SettingsLibFolderOffline"));
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "there");
        Testing::LibraryFile library;
        Testing::TempDir dir;
        const std::string folder = dir.file("Music");
        std::filesystem::create_directories(folder);
        LocalTab tab(library);
        const auto volume = Util::volumeInfoForPath(folder);
        ASSERT_TRUE(volume);
        ASSERT_EQ(Data::SynchronizedFolders::add(tab.links.folderSync, folder, Util::volumeIdentifier(*volume),
                                                 volume->source, volume->mountPoint),
                  0);
        tab.links.folderSync->stopObservers();
        if (removed)
            std::filesystem::remove_all(folder);
        tab.open();
        auto* table = pageRoot()->findChild<QTableWidget*>(QStringLiteral("folderTable"));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rowCount(), 1);
        EXPECT_EQ(table->item(0, 0)->text().toStdString(), folder);
        EXPECT_EQ(table->item(0, 1)->text() == offline, removed) << table->item(0, 1)->text().toStdString();
    }
}

}  // namespace TestFile_ui_SettingsPageTest
