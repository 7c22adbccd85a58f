// SPDX-License-Identifier: GPL-3.0-or-later
// The maintenance actions of the local library page on a real library file: the popups the
// window and the remote clients see, what the check answers for a sound and for a damaged
// file, and what the requests for the next start leave in the preferences.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "controller/app/AppController.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/process/Spawn.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_LibraryMaintenanceActionsTest {
namespace {

using Settings::LocalLibrarySettingsPresenter;

// Wires a presenter to a real library, a controller with a recording popup display and a recording
// remote. The tests act through the presenter and read the result from the remote's events, the
// preferences or the restart count.
struct MaintenanceFixture {
    // Takes over an already opened library, which is how the damaged one comes in; with null it
    // creates a new one in its own folder.
    explicit MaintenanceFixture(std::unique_ptr<Data::LibraryDatabase> opened = nullptr)
    {
        database = opened ? std::move(opened) : makeNewLibrary(dir.file("library.sqlite"));
        preferences = std::make_shared<Data::LibraryPreferences>(*database);
        auto recording = std::make_unique<RecordingPopupDisplay>();
        // The plain pointer is taken before the recorder is moved into the controller, because the
        // unique_ptr is empty afterwards. It owns nothing and may be used only while the recorder
        // lives.
        popups = recording.get();
        app = Controller::AppController::create(std::move(recording), remote);
        LocalLibrarySettingsPresenter::Links links;
        links.database = database.get();
        links.preferences = preferences;
        links.appController = app;
        presenter = LocalLibrarySettingsPresenter::create(links, true);
        // A restart is only counted here, so a test can tell that one was asked for without the
        // process ending.
        presenter->onRestart = [this] { ++restarts; };
    }
    ~MaintenanceFixture()
    {
        // The users of the library go before the library. The presenter was given a plain database
        // pointer and the preferences were built on the same object, so closing the database first
        // would leave them holding a closed one.
        presenter.reset();
        app.reset();
        preferences.reset();
        database->close();
    }
    // The popup's remote mirror: "show <buttons>", "updateText <text>", "setButtons <first>".
    std::vector<std::string> popupSteps() const
    {
        // Only three kinds of event become steps and others are dropped, so tests may compare the
        // number of steps. The order is that in which the remote received them.
        std::vector<std::string> steps;
        for (const auto& event : remote->events()) {
            if (event.kind == "show") steps.push_back("show " + event.title + " " + std::to_string(event.buttons.size()));
            if (event.kind == "updateText") steps.push_back("text " + event.text);
            // Only the first caption is kept; a popup whose buttons are taken away gives "buttons
            // " with nothing after it.
            if (event.kind == "setButtons") steps.push_back("buttons " + (event.buttons.empty() ? "" : event.buttons[0]));
        }
        return steps;
    }
    bool waitForButtons()
    {
        // Turns the main queue until the newest step is a change of buttons, which is how a
        // finished check shows itself. After 30 seconds it gives up, and the tests assert on the
        // returned value.
        return Dispatch::MainQueue::instance().runUntil(
            [&] {
                const auto steps = popupSteps();
                // Emptiness is tested first because back() on an empty vector is undefined. rfind
                // with position 0 can match only at the start, so this asks whether the step
                // begins with "buttons".
                return !steps.empty() && steps.back().rfind("buttons", 0) == 0;
            },
            std::chrono::seconds(30));
    }

    // Members are destroyed in reverse order, so the two temporary folders declared first outlast
    // the database and all that uses it.
    TempHome home;
    TempDir dir;
    std::unique_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    // Created by its initialiser, hence ready before the constructor body hands it to the
    // controller.
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    RecordingPopupDisplay* popups = nullptr;
    std::shared_ptr<Controller::AppController> app;
    std::shared_ptr<LocalLibrarySettingsPresenter> presenter;
    int restarts = 0;
};

// A library whose index no longer matches its table: what an interrupted write or a faulty
// disk can leave behind, made with the sqlite3 tool on a closed file.
std::unique_ptr<Data::LibraryDatabase> damagedIndexLibrary(const TempDir& dir)
{
    const std::string path = dir.file("library.sqlite");
    // Creates the file with the library's own tables and closes it at once, so the tool below
    // works on a file that no connection of this process holds open.
    makeNewLibrary(path)->close();
    // The index is built on column a and holds the keys 1 and 2. Then its definition in the schema
    // table is rewritten to say column b, whose values are 20 and 10, so the stored entries no
    // longer fit the rows. writable_schema is what lets the statement change sqlite_master. A
    // rebuild follows the new definition and makes index and table agree again.
    const int status = Platform::waitForProgram(Platform::spawnProgram(
        {"sqlite3", path,
         "CREATE TABLE scratch(a, b); INSERT INTO scratch VALUES (1, 20), (2, 10); CREATE INDEX scratch_a ON scratch(a);"
         "PRAGMA writable_schema = ON;"
         "UPDATE sqlite_master SET sql = 'CREATE INDEX scratch_a ON scratch(b)' WHERE name = 'scratch_a';"}));
    // A fatal assertion cannot be used in a function that returns a value, so a failing tool is
    // recorded here and the function goes on.
    EXPECT_EQ(status, 0);
    auto database = std::make_unique<Data::LibraryDatabase>(path);
    database->registerSqlFunctions();
    database->ensureSqlFunctions();
    return database;
}

}  // namespace

// Runs the check and the rebuild on a sound and on a damaged file. Both go through the same three
// popup steps, so one table covers them and only title and answer differ.
TEST(LibraryMaintenanceActions, TheChecksShowTheDatabaseAnswerAfterAWaitWithoutButtons)
{
    struct Case {
        const char* what;
        bool damaged;
        bool reindex;
        const char* title;
        bool sound;
    };
    const Case cases[] = {
        {"a sound file", false, false, "Library check", true},
        {"a sound file, indexes rebuilt", false, true, "Library indexes", true},
        {"a damaged index, only checked", true, false, "Library check", false},
        // The rebuild mends what the check alone only reports.
        {"a damaged index, rebuilt", true, true, "Library indexes", true},
    };
    for (const auto& c : cases) {
        // Declared before the fixture so that it is destroyed after it: the damaged library lies
        // in this folder and must still be there when the fixture closes it.
        TempDir damagedDir;
        MaintenanceFixture f(c.damaged ? damagedIndexLibrary(damagedDir) : nullptr);
        if (c.reindex)
            f.presenter->reindexDatabase();
        else
            f.presenter->checkDatabaseIntegrity();
        ASSERT_TRUE(f.waitForButtons()) << c.what;
        const auto steps = f.popupSteps();
        // Exactly three steps: the popup opens with no button, the answer replaces its text, and
        // OK appears. An extra update or a button offered during the wait would fail here.
        ASSERT_EQ(steps.size(), 3u) << c.what;
        EXPECT_EQ(steps[0], std::string("show ") + c.title + " 0") << c.what;
        // A sound file answers just "ok". For a damaged one the wording belongs to SQLite, so only
        // the name of the broken index is looked for.
        if (c.sound)
            EXPECT_EQ(steps[1], "text ok") << c.what;
        else
            EXPECT_NE(steps[1].find("scratch_a"), std::string::npos) << c.what << ": " << steps[1];
        EXPECT_EQ(steps[2], "buttons OK") << c.what;
    }
}

TEST(LibraryMaintenanceActions, TheNextStartRequestsAreStoredOnlyAfterOk)
{
    struct Case {
        const char* preference;
        int button;
        std::string stored;
        int restarts;
    };
    // Button 0 is OK: it stores "1" and asks for one restart. Button 1 leaves the preference unset
    // or "0" and asks for none.
    const Case cases[] = {
        {"VacuumAtNextStart", 0, "1", 1},
        {"VacuumAtNextStart", 1, "0", 0},
        {"RecomputeSortKeysAtNextStart", 0, "1", 1},
        {"RecomputeSortKeysAtNextStart", 1, "0", 0},
    };
    for (const auto& c : cases) {
        MaintenanceFixture f;
        const bool vacuum = std::string(c.preference) == "VacuumAtNextStart";
        if (vacuum)
            f.presenter->defragmentDatabase();
        else
            f.presenter->recomputeSortKeys();
        // The question is opened from the main queue, not inside the call, so the queue has to run
        // before there is anything to click.
        Dispatch::MainQueue::instance().runPending();
        // Fatal, because the handler is called a few lines below and calling an unset one would
        // end the test run.
        ASSERT_TRUE(f.popups->click) << c.preference;
        const auto steps = f.popupSteps();
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0], std::string("show ") + (vacuum ? "Compact the library" : "Sort order") + " 2");
        f.popups->click(c.button);
        // Whatever the answer put on the main queue is done before the preference and the restart
        // count are read.
        Dispatch::MainQueue::instance().runPending();
        const std::string stored = f.preferences->getValue(c.preference);
        // A preference that was never written reads as an empty string and counts as "0", so a
        // cancelled request may leave either.
        EXPECT_EQ(stored.empty() ? "0" : stored, c.stored) << c.preference << " " << c.button;
        EXPECT_EQ(f.restarts, c.restarts) << c.preference << " " << c.button;
    }
}

TEST(LibraryMaintenanceActions, TheRemoteReachesTheSwitchesAndActionsByIdentifier)
{
    MaintenanceFixture f;
    Remote::SettingChange change;
    // The lookup result is dereferenced unchecked, so the identifier must be one the remote's
    // table knows. It begins with a small letter, while the preference read below begins with a
    // capital.
    change.id = *Remote::findSetting("metadataCompletionUponSync");
    change.value = true;
    f.presenter->applySetting(change);
    EXPECT_EQ(f.preferences->getValue("MetadataCompletionUponSync"), "1");
    // Reads the switch back by the same identifier, so writing and reading are shown to meet at
    // one setting.
    EXPECT_EQ(Remote::formatSettingValue(change.id, f.presenter->settingValue(change.id)), "1");
    const auto sortOrder = *Remote::findSetting("localCollationLocaleIndex");
    EXPECT_EQ(Remote::formatSettingValue(sortOrder, f.presenter->settingValue(sortOrder)),
              std::to_string(f.presenter->collationLocaleIndex()));
    // The identifier is found in the remote's table, yet this presenter does not carry out that
    // action: it throws instead of silently doing nothing.
    EXPECT_THROW(f.presenter->runAction(*Remote::findSettingsAction("syncItunes")), std::runtime_error);
    // Reaches the same check as the direct call in the test above. waitForButtons has to succeed
    // before step 1 is read, since only then is the answer there.
    f.presenter->runAction(*Remote::findSettingsAction("localMaintenanceCheckIntegrity"));
    ASSERT_TRUE(f.waitForButtons());
    EXPECT_EQ(f.popupSteps()[1], "text ok");
}

}  // namespace TestFile_presenters_settings_LibraryMaintenanceActionsTest
}  // namespace Corvelane::Testing
