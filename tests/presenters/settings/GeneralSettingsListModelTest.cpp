// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page's list model: the hooks it gives the local-library presenter while the
// page is open (and takes back when it closes), the lifecycle it hands to the embedded
// model, the folder-removal answer, and the relocation of the library database as popups
// and the user defaults they leave for the next start, from the place the user chose.

#include "presenters/settings/GeneralSettingsListModel.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/pages/StackSection.h"
#include "presenters/settings/DetailedAudioSettingsPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "foundation/defaults/UserDefaults.h"
#include "library/db/LibraryDatabase.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/DatabaseLocationChoice.h"
#include "presenters/settings/GeneralSettingsPresenter.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_GeneralSettingsListModelTest {
namespace {

using Controller::GeneralSettingsListModel;
using Controller::ListModelMode;

// Each override adds one string to calls, so a test can compare the whole sequence, order
// included, in a single expectation. The two flags of reload become digits, keepScroll first:
// reload(true, true, 2) is recorded as "reload 11 2".
struct RecordingSettingsView : Controller::GeneralSettingsView {
    std::vector<std::string> calls;
    void create() override { calls.push_back("create"); }
    void destroy() override { calls.push_back("destroy"); }
    void reload(bool keepScroll, bool animate, std::int64_t tab) override
    {
        calls.push_back(std::string("reload ") + (keepScroll ? "1" : "0") + (animate ? "1" : "0") + " " +
                        std::to_string(tab));
    }
    void updateFingerprintingControls(const std::string& progress, const std::string& noMbid) override
    {
        // The bar keeps the two texts apart, so a call with two empty texts still leaves the entry
        // "fingerprint |".
        calls.push_back("fingerprint " + progress + "|" + noMbid);
    }
    void showPromotionText(std::size_t index, const std::string& label) override
    {
        calls.push_back("promotion " + std::to_string(index) + " " + label);
    }
};

// An embedded model that records the calls it is handed.
struct RecordingChildModel : Controller::ListModel {
    // The list is borrowed, not copied. The fixture passes the view's own list, so the calls of
    // child and view fall into one sequence; the view therefore has to outlive this model.
    explicit RecordingChildModel(std::vector<std::string>& calls)
        : ListModel(nullptr, ListModelMode::App), calls(calls)
    {
    }
    std::vector<std::string>& calls;
    void open(double width) override { calls.push_back("child open " + std::to_string(int(width))); }
    void close(bool save) override { calls.push_back(std::string("child close ") + (save ? "1" : "0")); }
    // Differs from the 2 that the first test expects of the page, so a page that merely passed on
    // its child's kind would fail there.
    int contentKind() const override { return 3; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return false; }
    void reload(bool) override { calls.push_back("child reload"); }
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void setPlaybackState(int state) override { calls.push_back("child state " + std::to_string(state)); }
    void refreshHeader(bool playing) override { calls.push_back(std::string("child header ") + (playing ? "1" : "0")); }
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
};

// Joins a page model to an application controller with a recording popup display and to a local
// library presenter over the sync fixture's database. The model gets the controller as a plain
// pointer, so the controller must live longer than the model.
struct ModelFixture {
    ModelFixture()
    {
        app = Controller::AppController::create(std::make_unique<RecordingPopupDisplay>(), remote);
        Settings::LocalLibrarySettingsPresenter::Links links;
        links.database = sync.database.get();
        links.folderSync = sync.media;
        links.appController = app;
        local = Settings::LocalLibrarySettingsPresenter::create(links, true);
        // The model is handed the controller but not this presenter, so the controller is its way
        // to it. The assignment has to be in place before a test opens the page.
        app->localLibrarySettings = local;
        auto child = std::make_shared<RecordingChildModel>(view->calls);
        model = std::make_shared<GeneralSettingsListModel>(app.get(), ListModelMode::App, child, 2);
        model->settingsView = view;
    }
    // The model goes first because it points to the controller. The presenter has two owners set
    // here, the controller and the fixture, and both let go before the controller does. The sync
    // fixture is settled and its observers stopped last, while its members still exist: they are
    // destroyed only after this body.
    ~ModelFixture()
    {
        model.reset();
        app->localLibrarySettings.reset();
        local.reset();
        app.reset();
        sync.settle();
        sync.media->stopObservers();
    }
    // Answers the popup shown with button `index` and runs what it posted.
    void answer(int index)
    {
        // A failed ASSERT returns from answer only. The test is then marked as failed but goes on
        // with its next line.
        ASSERT_TRUE(app->currentPopup);
        app->currentPopup->onButton(index, std::string());
        // The effects of a button are posted to the main queue, so a test could not see them
        // before it has run.
        Dispatch::MainQueue::instance().runPending();
    }

    // Declared first, so it is set up before the other members and destroyed after them.
    TempHome home;
    SyncFixture sync;
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<Controller::AppController> app;
    std::shared_ptr<Settings::LocalLibrarySettingsPresenter> local;
    std::shared_ptr<RecordingSettingsView> view = std::make_shared<RecordingSettingsView>();
    std::shared_ptr<GeneralSettingsListModel> model;
};

}  // namespace

TEST(GeneralSettingsListModel, ThePageHooksTheLocalLibraryPresenterOnlyWhileOpen)
{
    ModelFixture f;
    EXPECT_EQ(f.model->contentKind(), 2);
    EXPECT_EQ(f.model->viewHeight(), 400.0);
    EXPECT_FALSE(f.model->isComplete());
    f.model->backingScaleFactor = 2.0;
    f.model->open(300.0);
    EXPECT_EQ(f.model->itemSize, 375.0);
    // Called directly in place of a report from the presenter. The page hands both texts to the
    // view unchanged, as "fingerprint 12 of 40|3 without id".
    f.local->onFingerprintingUpdate("12 of 40", "3 without id");
    // One reload makes three entries, in this order: "child reload", "fingerprint |" and "reload
    // 00 2". The two zeros say that the scroll position is not kept and nothing is animated.
    f.model->reload(false);
    f.model->setPlaybackState(2);
    f.model->refreshHeader(true);
    // The state and the header call also go on to the child, as "child state 2" and "child header
    // 1".
    EXPECT_TRUE(f.model->paused);
    // A refresh of the presenter now reloads the page.
    f.local->refresh();
    // The page is closed with save false, yet the child is closed with save true: the list below
    // has "child close 1".
    f.model->close(false);
    // Closed: the presenter's reports reach no view any more.
    f.local->refresh();
    // The hook must still be callable after the page has closed; the call has to return and leave
    // no entry.
    f.local->onFingerprintingUpdate("13 of 40", "");
    // Comparing the whole list proves absence as well as order. The child opens before the view is
    // created and closes before the view is destroyed. "reload 11 2" comes from the refresh while
    // the page was open; the second refresh, after closing, adds nothing behind "destroy".
    EXPECT_EQ(f.view->calls,
              (std::vector<std::string>{"child open 300", "create", "fingerprint 12 of 40|3 without id", "child reload",
                                        "fingerprint |", "reload 00 2", "child state 2", "child header 1",
                                        "reload 11 2", "child close 1", "destroy"}));
}

TEST(GeneralSettingsListModel, ThePageHasNoItemsAndNeedsASharedModel)
{
    ModelFixture f;
    std::vector<std::string> pages;
    // The reply has to be called exactly once and before writePageJson returns, since the list is
    // compared without running the main queue in between.
    f.model->writePageJson(0, 10, [&](const std::string& page) { pages.push_back(page); }, false);
    EXPECT_EQ(pages, std::vector<std::string>{""});
    // The reply is called even though there is nothing to list, so an empty function ends in
    // std::bad_function_call.
    EXPECT_THROW(f.model->writePageJson(0, 10, {}, false), std::bad_function_call);
    // This object lives on the stack and no shared_ptr owns it. reload and confirmDatabaseMove
    // need a shared handle to the model itself, which the standard library refuses here with
    // std::bad_weak_ptr.
    GeneralSettingsListModel unshared(f.app.get(), ListModelMode::RemoteRequest, nullptr, 0);
    EXPECT_THROW(unshared.reload(false), std::bad_weak_ptr);
    EXPECT_THROW(unshared.confirmDatabaseMove(), std::bad_weak_ptr);
}

// The settings page the builder makes holds the detailed audio settings (kind 3) as its child.
TEST(GeneralSettingsListModel, TheBuiltPageHoldsTheDetailedAudioSettings)
{
    ModelFixture f;
    Data::StackSection section;
    section.kind = static_cast<Data::StackContentKind>(GeneralSettingsListModel::kContentKind);
    // The factory returns a base pointer. If it picked another class for this kind, the cast would
    // give null and the ASSERT below would stop the test before the pointer is used.
    const auto built = std::dynamic_pointer_cast<GeneralSettingsListModel>(
        makeListModel(f.app.get(), ListModelMode::RemoteRequest, section));
    ASSERT_TRUE(built);
    ASSERT_TRUE(built->detailedAudioSettings);
    EXPECT_EQ(built->detailedAudioSettings->contentKind(), Controller::DetailedAudioSettingsPresenter::kContentKind);
}

TEST(GeneralSettingsListModel, CancellingTheFolderRemovalReloadsTheFolderList)
{
    ModelFixture f;
    f.model->reload(false);
    // Drops the entries of the reload above, so that the list holds only what the answer causes.
    f.view->calls.clear();
    // Gives back the popup's handler, which is called here without showing a popup. Answer 1 is
    // the cancel: it makes the view reload once, keeping the scroll position, and does not reload
    // the child.
    auto answer = GeneralSettingsListModel::removeFolderAnswer(f.model, "/music/a", "VOL", "/music");
    answer(1);
    EXPECT_EQ(f.view->calls, std::vector<std::string>{"reload 11 2"});
    // A model that is gone answers nothing.
    auto late = GeneralSettingsListModel::removeFolderAnswer(std::weak_ptr<GeneralSettingsListModel>(), "/m", "", "");
    late(1);
    EXPECT_EQ(f.view->calls.size(), 1u);
}

TEST(GeneralSettingsListModel, TheRelocationRecordsTheChoiceForTheNextStartThenRestarts)
{
    struct Case {
        int choice;
        // The answer to the warning that follows the choice: 0 is Cancel, 1 is OK, and -1 means
        // that no warning may appear.
        int warningAnswer;
        const char* location;
        const char* newLocation;
        std::int64_t move;
        std::int64_t createNew;
        bool restarts;
    };
    // Choice 1 stores the path as the location itself and sets the create flag. Choices 2 and 3
    // leave the location alone and store the path as the new location, and only the move flag
    // tells them apart: 0 for choice 2, 1 for choice 3. Choice 0, and Cancel at the warning, store
    // nothing.
    const Case cases[] = {
        {0, -1, "", "", 0, 0, false},
        {3, 0, "", "", 0, 0, false},
        {1, 1, "/new/CorvelaneDatabase.sqlite", "", 0, 1, true},
        {2, 1, "", "/new/CorvelaneDatabase.sqlite", 0, 0, true},
        {3, 1, "", "/new/CorvelaneDatabase.sqlite", 1, 0, true},
    };
    for (const auto& c : cases) {
        // Choice and answer in one number: choice 3 with answer 1 shows as 31, choice 0 without a
        // warning as -1.
        SCOPED_TRACE(c.choice * 10 + c.warningAnswer);
        ModelFixture f;
        // The defaults are reached through static calls and not through the fixture, so each case
        // writes its own starting values.
        Util::UserDefaults::setString("DatabaseV4Location", "");
        Util::UserDefaults::setString("NewDatabaseLocation", "");
        Util::UserDefaults::setInteger("DatabaseMoveToNewLocation", 0);
        Util::UserDefaults::setInteger("DatabaseCreateNew", 0);
        std::vector<std::string> steps;
        // Both callbacks write to one list, which lets the end of the case check that the window
        // is saved before the restart.
        f.model->saveWindowPreferences = [&] { steps.push_back("save window"); };
        f.model->onRestart = [&] { steps.push_back("restart"); };
        // The handler of the first question is called directly. The warning it leads to appears
        // only once the main queue has run.
        GeneralSettingsListModel::databaseMoveAnswer(f.model, "/new/CorvelaneDatabase.sqlite")(c.choice);
        Dispatch::MainQueue::instance().runPending();
        if (c.warningAnswer >= 0) {
            ASSERT_TRUE(f.app->currentPopup);
            EXPECT_EQ(f.app->currentPopup->buttons, (std::vector<std::string>{"Cancel", "OK"}));
            f.answer(c.warningAnswer);
        } else {
            EXPECT_FALSE(f.app->currentPopup);
        }
        // Read before the restart question is answered: the choice must already be stored by then.
        EXPECT_EQ(Util::UserDefaults::getString("DatabaseV4Location"), c.location);
        EXPECT_EQ(Util::UserDefaults::getString("NewDatabaseLocation"), c.newLocation);
        EXPECT_EQ(Util::UserDefaults::getInteger("DatabaseMoveToNewLocation"), c.move);
        EXPECT_EQ(Util::UserDefaults::getInteger("DatabaseCreateNew"), c.createNew);
        if (c.restarts) {
            // The restart question has one button, and any answer restarts.
            ASSERT_TRUE(f.app->currentPopup);
            EXPECT_EQ(f.app->currentPopup->buttons.size(), 1u);
            f.answer(0);
            EXPECT_EQ(steps, (std::vector<std::string>{"save window", "restart"}));
        } else {
            EXPECT_TRUE(steps.empty());
        }
    }
}

TEST(GeneralSettingsListModel, ARelocationRestartsAsTheGeneralSettingsDo)
{
    ModelFixture f;
    auto general = Settings::GeneralSettingsPresenter::create({});
    int restarts = 0;
    // The model's own onRestart stays unset in this test, so the restart has to come through the
    // general settings held by the controller.
    general->onRestart = [&] { ++restarts; };
    f.app->generalSettings = general;
    // A target that already holds a library: only the restart question.
    f.model->confirmDatabaseMove();
    f.answer(0);
    EXPECT_EQ(restarts, 1);
    // The callback refers to restarts, which is destroyed before the fixture, so the controller
    // gives up the general settings first.
    f.app->generalSettings.reset();
}

TEST(GeneralSettingsListModel, TheChosenPlaceNamesTheLibraryFile)
{
    struct Case {
        const char* chosen;
        // True appends the library's file name to the chosen path; false replaces the last part of
        // the path with it.
        bool folder;
        const char* target;
    };
    // "/x/other.sqlite" as a file keeps the folder /x and becomes "/x/CorvelaneDatabase.sqlite". A
    // trailing slash, or the root itself, must not lead to a double slash.
    const Case cases[] = {
        {"/Volumes/Disk/Music", true, "/Volumes/Disk/Music/CorvelaneDatabase.sqlite"},
        {"/Volumes/Disk/Music/", true, "/Volumes/Disk/Music/CorvelaneDatabase.sqlite"},
        {"/", true, "/CorvelaneDatabase.sqlite"},
        {"/x/other.sqlite", false, "/x/CorvelaneDatabase.sqlite"},
        {"/x/CorvelaneDatabase.sqlite", false, "/x/CorvelaneDatabase.sqlite"},
    };
    for (const auto& c : cases) EXPECT_EQ(Settings::databaseTargetFor(c.chosen, c.folder), c.target) << c.chosen;
}

TEST(GeneralSettingsListModel, WhatIsAtTheChosenPlaceDecidesTheQuestionTheDefaultsAndTheRestart)
{
    enum class There { nothing, library, textFile, folder, current };
    struct Case {
        const char* name;
        There there;
        std::size_t buttons;  // of the popup shown; 0: none
        bool adopted;         // "DatabaseV4Location" names the target
        bool restarts;        // answering the popup restarts
    };
    const Case cases[] = {
        {"nothing there: new, copy or move", There::nothing, 4, false, false},
        {"a library there (made by sqlite3): adopted, then the restart", There::library, 1, true, true},
        {"a text file there: refused", There::textFile, 1, false, false},
        {"a folder of that name: refused", There::folder, 1, false, false},
        {"the library in use: nothing", There::current, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture f;
        TempDir place;
        // Has to be the same path that the model derives from the folder passed below, or the
        // prepared file would not be found.
        const std::string target = place.file("CorvelaneDatabase.sqlite");
        switch (c.there) {
        case There::nothing: break;
        // A database with nothing but a table t is enough to be adopted.
        case There::library: sqliteShell(target, "CREATE TABLE t (x); INSERT INTO t VALUES (1);"); break;
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the model looks. It begins much like a real SQLite header, so a comparison of the
        // first word alone would not refuse it.
        case There::textFile: std::ofstream(target) << "SQLite format 2 is not this\n"; break;
        case There::folder: std::filesystem::create_directory(target); break;
        case There::current: Util::UserDefaults::setString("DatabaseV4Location", target); break;
        }
        // Leaves out the current case, whose location was set in the switch just above and must
        // stay.
        if (c.there != There::current) Util::UserDefaults::setString("DatabaseV4Location", "");
        std::vector<std::string> steps;
        f.model->saveWindowPreferences = [&] { steps.push_back("save window"); };
        f.model->onRestart = [&] { steps.push_back("restart"); };
        f.model->changeDatabaseLocation(place.path().string(), true);
        Dispatch::MainQueue::instance().runPending();
        if (c.buttons == 0) {
            EXPECT_FALSE(f.app->currentPopup);
        } else {
            ASSERT_TRUE(f.app->currentPopup);
            EXPECT_EQ(f.app->currentPopup->buttons.size(), c.buttons);
        }
        // In the current case the location named the target before the call and still has to name
        // it afterwards.
        EXPECT_EQ(Util::UserDefaults::getString("DatabaseV4Location") == target, c.adopted || c.there == There::current);
        // The refusals have one button as well and are answered too, which shows that answering
        // them does not restart. The question with four buttons stays open.
        if (c.buttons == 1) f.answer(0);
        EXPECT_EQ(!steps.empty(), c.restarts);
        EXPECT_EQ(Util::UserDefaults::getString("NewDatabaseLocation"), "") << "nothing is moved or copied unasked";
        // Otherwise the stored path would point into a temporary folder that is gone when the case
        // ends.
        Util::UserDefaults::removeValue("DatabaseV4Location");
    }
}

}  // namespace TestFile_presenters_settings_GeneralSettingsListModelTest
}  // namespace Corvelane::Testing
