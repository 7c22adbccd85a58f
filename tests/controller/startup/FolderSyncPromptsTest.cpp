// SPDX-License-Identifier: GPL-3.0-or-later
// The disk-changed question as the listener meets it: through the controller's popup, on a
// watched folder whose recorded disk is away while another disk holds the same folder at
// the same mount point (the recorded identity is rewritten to one no mount has).

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/startup/FolderSyncPrompts.h"
#include "controller/startup/PopupState.h"
#include "library/sync/SynchronizedFolders.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/sync/SyncFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

namespace Corvelane::Testing {
namespace TestFile_controller_startup_FolderSyncPromptsTest {
namespace {

// The same value goes into the track rows and the watched folder row, so one comparison with it
// tells whether either table was moved to the mounted disk.
constexpr const char* kAwayDisk = "5e0c2a4f-0000-4000-8000-away-disk";

// A synchronised folder whose rows now name a disk that is not mounted.
void recordOnAwayDisk(SyncFixture& f)
{
    makeTaggedFlac(f.root + "/01.flac", {{"TITLE", "One"}});
    ASSERT_EQ(Data::SynchronizedFolders::add(f.media, f.root, f.deviceId, f.deviceId, f.mountPoint), 0);
    f.sync(f.root);
    // The observers stop before the rows are rewritten, so that the start in each test is the
    // first to meet the away disk.
    f.media->stopObservers();
    ASSERT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    f.exec(std::string("UPDATE tracks SET location_dev_or_strmid = '") + kAwayDisk + "'");
    // Only the disk's identity changes; the mount point and the relative path still lead to the
    // real folder, and this makes another disk appear to hold it.
    f.exec(std::string("UPDATE watched_folders SET device_uuid = '") + kAwayDisk + "'");
}

// Gives up after 20 seconds and hands back what the queue's wait returned, so callers must assert
// the result.
bool pumpUntil(const std::function<bool()>& condition)
{
    return Dispatch::MainQueue::instance().runUntil(condition, std::chrono::seconds(20));
}

// The condition is never true, so the queue runs for the full 300 milliseconds. It is for checks
// that nothing more happens, where there is no event to wait for.
void pumpBriefly()
{
    Dispatch::MainQueue::instance().runUntil([] { return false; }, std::chrono::milliseconds(300));
}

TEST(FolderSyncPrompts, DiskChangedQuestionAnswers)
{
    enum class Act { headless, confirm, refuse, replaced };
    struct Case {
        const char* name;
        Act act;
        bool adopted;
        // The count includes the question of the first start but not the popup that replaces it.
        // The headless case is not counted, as it has no recording display.
        int questionsAfterRestart;  // modals shown once the observers start a second time
    };
    const std::vector<Case> cases = {
        {"without a terminal the first, harmless button is taken", Act::headless, false, 0},
        {"confirmed: the folder and its tracks move to the new disk", Act::confirm, true, 1},
        {"refused: nothing moves and the disk is not asked about again", Act::refuse, false, 1},
        {"replaced by another popup: nothing moves, asked again later", Act::replaced, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncFixture f;
        recordOnAwayDisk(f);
        RecordingPopupDisplay* recording = nullptr;
        std::ostringstream terminalOutput;
        std::unique_ptr<Controller::PopupDisplay> display;
        if (c.act == Act::headless) {
            // Here `recording` stays null, so each later use of it is kept to the other cases.
            // What the terminal display says is read from the stream instead.
            display = std::make_unique<Controller::TerminalPopupDisplay>(false, 0, &terminalOutput);
        } else {
            auto owned = std::make_unique<RecordingPopupDisplay>();
            // The pointer is taken before the ownership moves on, as the calls are still read
            // after the controller has the display.
            recording = owned.get();
            display = std::move(owned);
        }
        auto remote = std::make_shared<Remote::RecordingRemoteControl>();
        auto controller = Controller::AppController::create(std::move(display), remote);
        Controller::installFolderSyncPrompts(*controller, *f.media);

        f.media->startObservers();
        if (c.act == Act::headless) {
            // The question and its automatic answer leave only text behind, so the word in the
            // output is the sign that the answer was given.
            ASSERT_TRUE(pumpUntil([&] { return terminalOutput.str().find("answering") != std::string::npos; }));
            EXPECT_NE(terminalOutput.str().find(f.root), std::string::npos) << terminalOutput.str();
        } else {
            // Nothing is pumped between the start and this check: the question must already be up
            // when startObservers returns.
            ASSERT_EQ(recording->calls.size(), 1u);
            ASSERT_TRUE(controller->popup);
            EXPECT_NE(controller->popup->text.find(f.root), std::string::npos);
            // The three ways a question can end: pushed out by another popup without an answer,
            // confirmed with button 1, or refused with button 0.
            if (c.act == Act::replaced)
                Data::showHtmlPopup(*controller, true, "Other", "text", false, {"OK"}, false, [](int) {});
            else
                controller->closePopup(c.act == Act::confirm ? 1 : 0);
        }
        // The answer may set work going on the main queue and behind it; both are given time
        // before the rows are read.
        pumpBriefly();
        f.settle();
        const std::string expected = c.adopted ? f.deviceId : kAwayDisk;
        EXPECT_EQ(f.text("SELECT device_uuid FROM watched_folders"), expected);
        // DISTINCT gives a single value only when all tracks name the same disk; a partial move
        // would show two values joined by a comma.
        EXPECT_EQ(f.text("SELECT group_concat(DISTINCT location_dev_or_strmid) FROM tracks"), expected);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
        // The mounted disk's folder is watched only after its adoption; declining or replacing the
        // question must not start the watching either.
        EXPECT_EQ(f.media->isMonitored(f.deviceId, f.relRoot), c.adopted);

        // The observers start again in the same session, which shows whether the answer was
        // remembered.
        f.media->startObservers();
        pumpBriefly();
        if (c.act != Act::headless) {
            const auto modals = std::count_if(recording->calls.begin(), recording->calls.end(),
                                              [](const std::string& call) { return call.rfind("modal:", 0) == 0; });
            // Replaced: the first question, the popup "Other" and the repeated question make 2 + 1
            // = 3. Confirmed or refused: only the first question, so 1.
            EXPECT_EQ(modals, c.questionsAfterRestart + (c.act == Act::replaced ? 1 : 0));
        }
        f.media->stopObservers();
        f.settle();
    }
}

TEST(FolderSyncPrompts, NoDiskAtTheRecordedMountPointAsksNothing)
{
    // Volumes are never mounted on request, so the start goes on to what is mounted at the
    // recorded place; a plain folder there is no disk, whatever it holds.
    SyncFixture f;
    recordOnAwayDisk(f);
    // The recorded place becomes the fixture's own directory, an ordinary folder and no mount
    // point, while the disk's identity stays the away one.
    f.exec("UPDATE watched_folders SET mount_point = '" + f.dir.path().string() + "', relative_path = 'Music'");
    // The controller takes ownership through the unique_ptr below; this pointer only reads the
    // recorded calls and must not be deleted.
    auto* recording = new RecordingPopupDisplay;
    auto controller = Controller::AppController::create(std::unique_ptr<Controller::PopupDisplay>(recording),
                                                        std::make_shared<Remote::RecordingRemoteControl>());
    Controller::installFolderSyncPrompts(*controller, *f.media);
    f.media->startObservers();
    pumpBriefly();
    f.settle();
    EXPECT_TRUE(recording->calls.empty());
    // The folder must be neither watched nor counted as available under the missing disk, and its
    // rows must stay untouched for the disk's return.
    EXPECT_FALSE(f.media->isMonitored(kAwayDisk, "Music"));
    EXPECT_FALSE(f.media->availableDeviceIds().count(kAwayDisk));
    EXPECT_EQ(f.text("SELECT device_uuid FROM watched_folders"), kAwayDisk);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    f.media->stopObservers();
}

TEST(FolderSyncPrompts, ScanProgressReachesRemoteClients)
{
    SyncFixture f;
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    auto controller = Controller::AppController::create(std::make_unique<RecordingPopupDisplay>(), remote);
    Controller::installFolderSyncPrompts(*controller, *f.media);
    // The local library settings show the scans' background line, to remote clients too.
    Settings::LocalLibrarySettingsPresenter::Links links;
    // This is a plain pointer into the fixture, which is declared first and therefore outlives the
    // settings.
    links.database = f.database.get();
    links.folderSync = f.media;
    auto settings = Settings::LocalLibrarySettingsPresenter::create(links, true);
    // The settings report to the same recorder as the controller, so all frames are found in one
    // list in the order sent.
    settings->remoteControl = remote;
    makeTaggedFlac(f.root + "/01.flac", {{"TITLE", "One"}});
    f.sync(f.root);
    std::vector<std::string> frames;
    for (const auto& e : remote->events())
        if (e.kind == "backgroundTask")
            frames.push_back(e.frame);
    ASSERT_FALSE(frames.empty());
    // A job starts with an empty bar.
    EXPECT_EQ(frames.front(), "M{\"type\":\"backgroundTask\",\"name\":\"Scanning Music\",\"percent\":0.0}");
    // The end of the work is told as an empty name with a null percent, not as a bar at its full
    // length.
    EXPECT_EQ(frames.back(), "M{\"type\":\"backgroundTask\",\"name\":\"\",\"percent\":null}");
}

// Every kind of failure a walk meets reads as what happened and what to do, beside the folder's
// path, never as the system's bare error; past the first eight the folders are counted.
TEST(FolderSyncPrompts, AnUnreadFolderIsNamedWithWhatHappenedAndWhatToDo)
{
    // Codes with the same meaning for the user share their words, as EACCES and EPERM do. ELOOP
    // stands for the codes without words of their own, where the system's message is quoted.
    const struct {
        int error;
        const char* words;
    } cases[] = {
        {EACCES, "/m/a: you have no permission to open it."},
        {EPERM, "/m/a: you have no permission to open it."},
        {EIO, "/m/a: its disk reported an input/output error."},
        {ENOTDIR, "/m/a: it is no longer a folder."},
        {ENOENT, "/m/a: it is no longer there."},
        {ENODEV, "/m/a: it is no longer there."},
        {ELOOP, "/m/a: the system reported \u201cToo many levels of symbolic links\u201d."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string text = Controller::unreadFoldersText({{"/m/a", c.error}});
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        EXPECT_NE(text.find("the tracks already in it stay as they were"), std::string::npos) << text;
        EXPECT_NE(text.find("choose Synchronise beside it in the library settings"), std::string::npos) << text;
    }
    std::vector<Data::UnreadFolder> many;
    // Eleven folders, /m/0 to /m/10: the first eight, up to /m/7, are named, and 11 - 8 = 3 are
    // left to be counted.
    for (int i = 0; i < 11; ++i) many.push_back({"/m/" + std::to_string(i), EACCES});
    const std::string text = Controller::unreadFoldersText(many);
    EXPECT_NE(text.find("/m/7: "), std::string::npos) << text;
    EXPECT_EQ(text.find("/m/8: "), std::string::npos) << text;
    EXPECT_NE(text.find("and 3 more folders."), std::string::npos) << text;
}

}  // namespace
}  // namespace TestFile_controller_startup_FolderSyncPromptsTest
}  // namespace Corvelane::Testing
