// SPDX-License-Identifier: GPL-3.0-or-later
// The local library settings on a real library and real folders: what adding and removing
// watched folders answer and leave behind, the background line, the trash actions and the
// page document.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Trash.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/BackgroundActivity.h"
#include "library/trash/TrashedTrack.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/sync/SyncFixtures.h"

#include <gtest/gtest.h>

#include <thread>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_LocalLibrarySettingsPresenterTest {
namespace {

namespace fs = std::filesystem;
using Settings::LocalLibrarySettingsPresenter;
using Outcome = LocalLibrarySettingsPresenter::AddOutcome;

// Joins a presenter to the sync fixture's library, folders and sync object. The controller stays
// null until a test sets it, so tests that need popups set it and then build the presenter again
// through make.
struct PresenterFixture {
    explicit PresenterFixture(bool editable = true)
    {
        preferences = std::make_shared<Data::LibraryPreferences>(*f.database);
        presenter = make(editable);
    }
    ~PresenterFixture()
    {
        // Running passes end first and the observers stop next, while the presenter and the
        // library still exist. Members are destroyed only after this body.
        f.settle();
        f.media->stopObservers();
    }
    // Builds a further presenter on the same library, preferences and sync object, and with
    // whatever controller is set at that moment. A controller set later does not reach a presenter
    // already made.
    std::shared_ptr<LocalLibrarySettingsPresenter> make(bool editable)
    {
        LocalLibrarySettingsPresenter::Links links;
        links.database = f.database.get();
        links.preferences = preferences;
        links.folderSync = f.media;
        links.appController = controller;
        return LocalLibrarySettingsPresenter::create(links, editable);
    }
    // Runs the main queue until every pass has ended and the page shows the folders read since.
    void shown()
    {
        // Two waits are needed: the end of a pass only starts the page's reading of its folders,
        // and syncFolders is up to date once that reading is over too.
        f.settle();
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !presenter->followsAFolderChange(); },
                                                            std::chrono::minutes(1)));
    }
    // A trashed track of an existing file, as the trash keeps it.
    std::int64_t trash(const std::string& file, std::optional<std::int64_t> iTunesId = std::nullopt)
    {
        Data::TrashedTrack record(*f.database);
        record.title = fs::path(file).filename().string();
        record.iTunesPersistentId = iTunesId;
        // A record with an iTunes id gets no bookmark, so it can be found again only by its device
        // and relative path.
        if (!iTunesId)
            record.locationBookmark = Util::bookmarkForPath(file);
        record.locationDevUuid = f.deviceId;
        // The path is stored relative to the mount point. A file that does not lie under it keeps
        // its full path.
        record.locationRelPath = Util::relativePathUnder(file, f.mountPoint, false).value_or(file);
        EXPECT_TRUE(record.save()) << file;
        return record.trackId;
    }
    std::int64_t tracksNamed(const std::string& name)
    {
        // Compared as bytes: LIKE would take "_" for any letter.
        const std::string tail = "/" + name;
        // A negative start makes substr take the end of the text: for "02.flac" the last 8
        // characters are compared with "/02.flac". The leading slash keeps "b.flac" from matching
        // "a_b.flac".
        return f.count("SELECT COUNT(*) FROM tracks WHERE substr(location_rel_path, -" + std::to_string(tail.size())
                       + ") = '" + tail + "'");
    }
    // The page document, asked from another thread as the remote asks it, while the main queue
    // turns; empty when it did not come.
    std::string pageJson()
    {
        std::string json;
        // The worker writes into json by reference. json is declared before the future, and a
        // future from std::async waits for its job when destroyed, so the string outlives the
        // writing.
        auto job = std::async(std::launch::async, [&] { json = presenter->pageJson(); });
        // Asking with a wait of zero never blocks this thread, which has to go on turning the
        // queue for the worker to get its answer.
        const bool came = Dispatch::MainQueue::instance().runUntil(
            [&] { return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(20));
        // Without an answer json is not touched, since the worker may still be writing to it.
        return came ? json : std::string();
    }

    // Destruction runs from the last member to the first: presenter, controller and preferences go
    // before the sync fixture whose library they use.
    TempHome home;
    SyncFixture f;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<Controller::AppController> controller;
    std::shared_ptr<LocalLibrarySettingsPresenter> presenter;
};

// Each row gives what addFolder answers, what a second request answers, and how many watched
// folders and tracks the library holds afterwards.
TEST(LocalLibrarySettings, AddingAFolderAnswersWhatBecameOfIt)
{
    struct Case {
        const char* behaviour;
        std::string folder;  // below the fixture's folder; "/..." is taken as it is
        bool editable;
        Outcome outcome;
        std::int64_t watchedAfter;
        std::int64_t tracksAfter;
    };
    const std::vector<Case> cases = {
        {"a new folder is watched and scanned at once", "", true, Outcome::added, 1, 2},
        {"the root is never watched", "/", true, Outcome::refused, 0, 0},
        {"a folder that is not there", "missing", true, Outcome::refused, 0, 0},
        {"the kernel's process folder is no music folder", "/proc/self", true, Outcome::refused, 0, 0},
        {"folders fixed by the administrator cannot change", "", false, Outcome::refused, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        PresenterFixture p(c.editable);
        // Both files are there in each case, so zero tracks means that nothing was scanned, not
        // that there was nothing to find.
        makeTaggedFlac(p.f.root + "/Album/01.flac", {{"TITLE", "One"}});
        makeTaggedFlac(p.f.root + "/Album/02.flac", {{"TITLE", "Two"}});
        // rfind with position 0 tells whether the text starts with a slash. "/" and "/proc/self"
        // are taken as they stand, the empty text gives the fixture's folder, and "missing" gives
        // a path below it that does not exist.
        const std::string folder = c.folder.rfind('/', 0) == 0 ? c.folder
            : c.folder.empty()                                ? p.f.root
                                                              : p.f.root + "/" + c.folder;
        EXPECT_EQ(p.presenter->addFolder(folder), c.outcome);
        // Asked again, a watched folder is covered (an answer of success), a refused one
        // is refused again.
        EXPECT_EQ(p.presenter->addSyncFolder(folder), c.outcome == Outcome::added);
        p.f.settle();
        EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM watched_folders"), c.watchedAfter);
        EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM tracks"), c.tracksAfter);
    }
}

// The listener turns two counts and a file name into one line, empty when there is nothing to
// show.
TEST(LocalLibrarySettings, TheFingerprintingRunsReportsBecomeThePagesLine)
{
    PresenterFixture p;
    std::vector<std::string> shown;
    p.presenter->onFingerprintingUpdate = [&](const std::string& progress, const std::string&) { shown.push_back(progress); };
    const auto listener = p.presenter->fingerprintingListener();
    struct Case {
        std::uint64_t done, total;
        std::string file;
        std::string line;
    };
    // The line names the track being worked on, one more than those done: 2 of 40 reads "track 3
    // of 40". When done equals total the line is empty, which covers 0 of 0 too. The whole line is
    // cut at 511 characters: "Identifying track 6 of 10: " takes 27 of them, leaving 484 of the
    // 600 x.
    const std::vector<Case> cases = {
        {0, 40, "", "Identifying track 1 of 40"},
        {2, 40, "Song.flac", "Identifying track 3 of 40: Song.flac"},
        {40, 40, "Song.flac", ""},  // the run ended
        {0, 0, "", ""},             // nothing to identify
        {5, 10, std::string(600, 'x'), "Identifying track 6 of 10: " + std::string(511 - 27, 'x')},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the first entry below was reported by this case and not by the
        // one before.
        shown.clear();
        // Reported from a worker, as the fingerprinter does; shown on the main queue.
        std::thread([&] { listener(c.done, c.total, c.file); }).join();
        // The text is already right when the listener returns, before the main queue has turned.
        // Only the callback waits for the queue.
        EXPECT_EQ(p.presenter->fingerprintingProgressText(), c.line);
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !shown.empty(); }, std::chrono::seconds(30)));
        EXPECT_EQ(shown.front(), c.line);
    }
}

// A folder below a watched one answers alreadyCovered and adds neither a row nor a scan.
TEST(LocalLibrarySettings, AFolderInsideAWatchedOneIsCoveredWithoutAScan)
{
    PresenterFixture p;
    makeTaggedFlac(p.f.root + "/Rock/01.flac", {{"TITLE", "One"}});
    ASSERT_EQ(p.presenter->addFolder(p.f.root), Outcome::added);
    p.f.settle();
    // With the rows gone, a scan of the inner folder would bring its track back. The count of 0
    // below therefore shows that none ran.
    p.f.exec("DELETE FROM tracks");
    EXPECT_EQ(p.presenter->addFolder(p.f.root + "/Rock"), Outcome::alreadyCovered);
    EXPECT_TRUE(p.f.media->isIdle());  // nothing was queued for it
    p.f.settle();
    EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM tracks"), 0);
    EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM watched_folders"), 1);
}

// Two separate folders with one track each are watched, and one is removed. The counts show that
// something went, and the name of the remaining track shows that it was the right one.
TEST(LocalLibrarySettings, RemovingAFolderForgetsItAndItsTracks)
{
    PresenterFixture p;
    makeTaggedFlac(p.f.root + "/A/01.flac", {{"TITLE", "One"}});
    const std::string other = p.f.dir.file("Other");
    makeTaggedFlac(other + "/02.flac", {{"TITLE", "Two"}});
    ASSERT_EQ(p.presenter->addFolder(p.f.root), Outcome::added);
    ASSERT_EQ(p.presenter->addFolder(other), Outcome::added);
    p.f.settle();
    ASSERT_EQ(p.f.count("SELECT COUNT(*) FROM tracks"), 2);
    // The page's folders are read here at once, so the size below is a known start for the change
    // that the removal has to bring.
    p.presenter->refresh();
    ASSERT_EQ(p.presenter->syncFolders.size(), 2u);

    // Device and mount point may be empty: the path alone finds the watched folder.
    EXPECT_TRUE(p.presenter->removeSyncFolder(p.f.root, "", ""));
    p.shown();
    EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM watched_folders"), 1);
    EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM tracks"), 1);
    EXPECT_EQ(p.tracksNamed("02.flac"), 1);
    // The removal told the page: its folders were read again.
    ASSERT_EQ(p.presenter->syncFolders.size(), 1u);
    EXPECT_EQ(p.presenter->syncFolders[0].path, other);

    // A folder that is not watched is not reported as removed, whatever the page stored.
    EXPECT_FALSE(p.presenter->removeSyncFolder(p.f.root, p.f.deviceId, p.f.mountPoint));
    // A path that does not exist is answered in the same way as one no longer watched, even with a
    // valid device and mount point.
    EXPECT_FALSE(p.presenter->removeSyncFolder(p.f.dir.file("Gone/Away"), p.f.deviceId, p.f.mountPoint));
}

// A removal the library cannot write, asked by the page and by a remote client: the page
// keeps the folder's row and the user reads why in a popup, the client hears why instead of
// a success, and once the file can be written the same removal goes through.
TEST(LocalLibrarySettings, ARemovalTheLibraryRefusesIsSaidAndTheFolderStays)
{
    // Both ways of asking run through the same steps: one refused removal, then one that succeeds.
    // They differ only in where the reason is told.
    for (const bool fromRemote : {false, true}) {
        SCOPED_TRACE(fromRemote ? "asked by a remote client" : "asked on the page");
        auto recording = std::make_unique<RecordingPopupDisplay>();
        // Kept before the recorder is moved into the controller, to read its calls and texts
        // later.
        auto* display = recording.get();
        PresenterFixture p;
        p.controller = Controller::AppController::create(std::move(recording), std::make_shared<Remote::RecordingRemoteControl>());
        // The first presenter gives the sync object's callback back as it goes: it goes first.
        p.presenter.reset();
        p.presenter = p.make(true);
        makeTaggedFlac(p.f.root + "/A/01.flac", {{"TITLE", "One"}});
        ASSERT_EQ(p.presenter->addFolder(p.f.root), Outcome::added);
        p.shown();
        // The trigger aborts every delete on the tracks table with its own message. Removing the
        // folder has to delete its one track, so the removal fails at the database, and the text
        // "disk is full" can be followed to the user or the client.
        p.f.exec("CREATE TRIGGER refused BEFORE DELETE ON tracks BEGIN SELECT RAISE(ABORT, 'disk is full'); END");

        // One pair for each answer, so a callback that came twice would show as well as one that
        // never came.
        std::vector<std::pair<bool, std::string>> answers;
        const auto remove = [&] {
            if (fromRemote) {
                p.presenter->removeSyncFolderThen(p.f.root, "", "", [&](bool removed, const std::string& why) {
                    answers.emplace_back(removed, why);
                });
            } else {
                // True means only that the removal was taken on. It is true here even while the
                // trigger stands; the failure comes later and is told by the popup.
                EXPECT_TRUE(p.presenter->removeSyncFolder(p.f.root, "", ""));
            }
        };
        remove();
        p.shown();
        // Neither the folder's row nor the track is gone: a failed removal leaves no half-done
        // state behind.
        EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM watched_folders"), 1);
        EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM tracks"), 1);
        ASSERT_EQ(p.presenter->syncFolders.size(), 1u);
        // The row must leave its deleting state, or the page would go on showing a removal that
        // has ended.
        EXPECT_FALSE(p.presenter->syncFolders[0].deleting);
        const std::string popup = "modal:" + Util::localizedString("SettingsLibRemoveFolderFailedTitle") + ":1";
        if (fromRemote) {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_FALSE(answers[0].first);
            EXPECT_NE(answers[0].second.find("stay in the library"), std::string::npos) << answers[0].second;
            EXPECT_NE(answers[0].second.find("disk is full"), std::string::npos) << answers[0].second;
            // The client already has the reason in its answer, so no popup opens in the window for
            // it.
            EXPECT_EQ(std::count(display->calls.begin(), display->calls.end(), popup), 0);
        } else {
            EXPECT_EQ(std::count(display->calls.begin(), display->calls.end(), popup), 1);
            // The user reads which folder stayed, and why.
            ASSERT_FALSE(display->modalTexts.empty());
            EXPECT_NE(display->modalTexts.back().find(p.f.root), std::string::npos) << display->modalTexts.back();
            EXPECT_NE(display->modalTexts.back().find("disk is full"), std::string::npos) << display->modalTexts.back();
        }

        p.f.exec("DROP TRIGGER refused");
        // Only the second attempt's answer is left to compare below.
        answers.clear();
        remove();
        p.shown();
        EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM watched_folders"), 0);
        EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM tracks"), 0);
        EXPECT_TRUE(p.presenter->syncFolders.empty());
        if (fromRemote) {
            EXPECT_EQ(answers, (std::vector<std::pair<bool, std::string>>{{true, ""}}));
        }
        // The count is still that of the first attempt: one for the page, none for the client. The
        // successful removal adds no popup.
        EXPECT_EQ(std::count(display->calls.begin(), display->calls.end(), popup), fromRemote ? 0 : 1);
    }
}

// Follows the entries from their ids through the shown line to the bar. The newest entry still
// open is the one shown.
TEST(LocalLibrarySettings, BackgroundEntriesGetTheirIdsAndDriveTheLine)
{
    PresenterFixture p;
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    p.presenter->remoteControl = remote;
    std::vector<std::string> line;
    // The flag is kept as a word in front of the text, so one string tells both whether the line
    // is visible and what it says.
    p.presenter->onBackgroundStatusLine = [&](const std::string& text, bool shown) {
        line.push_back((shown ? "show " : "hide ") + text);
    };
    std::vector<double> bar;
    p.presenter->onBackgroundProgress = [&](double fraction) { bar.push_back(fraction); };
    auto& lp = *p.presenter;

    // The first argument picks the wording, 0 for "Scanning" and 1 for "Syncing", and the last one
    // is the announced total, 0 when it is unknown. The returned value is the entry's id, counted
    // from 0.
    EXPECT_EQ(lp.backgroundStatusText(0, "/music/A", nullptr, 0), 0);
    EXPECT_EQ(lp.backgroundStatusText(1, "B", nullptr, 10), 1);
    EXPECT_EQ(line.back(), "show Syncing B");
    // 4 done of the 10 announced gives a bar of 0.4.
    lp.updateBackgroundStatus(1, 4);
    EXPECT_DOUBLE_EQ(bar.back(), 0.4);
    lp.updateBackgroundStatus(1, 25);  // more done than announced shows a full bar
    EXPECT_DOUBLE_EQ(bar.back(), 1.0);
    EXPECT_EQ(lp.backgroundLine().text, "Syncing B");
    // 25 of 10 is 2.5. The cut to 1.0 belongs to the callback that drives the bar; a reader of
    // backgroundLine has to limit the value itself.
    EXPECT_DOUBLE_EQ(lp.backgroundLine().fraction, 2.5);  // the page's value is not limited

    // Ending the shown entry shows the older one; without a total its bar stays.
    const std::size_t barsBefore = bar.size();
    // The entry with id 0 has no total, so showing it again sends no fraction, and the number of
    // bar calls must not grow.
    lp.clearBackgroundStatus(1);
    EXPECT_EQ(line.back(), "show Scanning /music/A");
    EXPECT_EQ(bar.size(), barsBefore);
    lp.clearBackgroundStatus(7);  // unknown: nothing happens
    EXPECT_EQ(line.back(), "show Scanning /music/A");
    // With the last entry gone the line is hidden and its text emptied.
    lp.clearBackgroundStatus(0);
    EXPECT_EQ(line.back(), "hide ");
    EXPECT_EQ(lp.backgroundLine().text, "");
    // Ids are never given twice: the late end of a finished job leaves the new one alone.
    EXPECT_EQ(lp.backgroundStatusText(0, "again", nullptr, 0), 2);
    // Id 0 belonged to the first job, which has ended; the running one has id 2. Were ids reused,
    // this late call would end it.
    lp.clearBackgroundStatus(0);
    EXPECT_EQ(lp.backgroundLine().text, "Scanning again");

    // These five take the ids 3 to 7, after the entry with id 2 that is still open.
    for (int i = 1; i <= 5; ++i)
        lp.backgroundStatusText(0, std::to_string(i), nullptr, 0);
    for (int id : {4, 5, 6})
        lp.clearBackgroundStatus(id);
    // Open are now 2, 3 and 7. The next id is 8 and not the number of open entries, 3, which is
    // already in use. With this one four entries are open.
    EXPECT_EQ(lp.backgroundStatusText(0, "next", nullptr, 0), 8);

    // The pass writes into the same list the presenter shows.
    EXPECT_EQ(p.f.media->backgroundMonitor->entries().size(), 4u);
}

// Restores a mixed list and shows by the counts that single files are read, not whole folders.
TEST(LocalLibrarySettings, RestoringTrashedTracksReadsOnlyTheirFilesFolderByFolder)
{
    PresenterFixture p;
    // kept-out.flac lies beside the restored files but is never put into the trash, so a scan of
    // the whole folder A would bring it in as a fifth track.
    for (const char* name : {"A/1.flac", "A/2.flac", "A/3.flac", "A/kept-out.flac", "B/1.flac"})
        makeTaggedFlac(p.f.root + "/" + name, {{"TITLE", name}});
    const std::int64_t a1 = p.trash(p.f.root + "/A/1.flac");
    const std::int64_t a2 = p.trash(p.f.root + "/A/2.flac");
    const std::int64_t a3 = p.trash(p.f.root + "/A/3.flac");
    const std::int64_t b1 = p.trash(p.f.root + "/B/1.flac");
    // A second record for the file of b1, with an iTunes id and thus no bookmark. Both records are
    // restored, yet the file gives only one track.
    const std::int64_t fromItunes = p.trash(p.f.root + "/B/1.flac", 77);
    makeTaggedFlac(p.f.root + "/C/gone.flac", {{"TITLE", "gone"}});
    const std::int64_t gone = p.trash(p.f.root + "/C/gone.flac");
    // The file goes after its record was made, so the trash knows a place where nothing lies.
    fs::remove(p.f.root + "/C/gone.flac");

    // Neither a record whose file is gone nor an unknown id can be restored, so the answer is
    // false and the record stays.
    EXPECT_FALSE(p.presenter->restoreTrashedTracks({gone, 99999}));
    // One restorable track is enough for true, though gone is in the list as well. The ids of
    // folder A are split by one of folder B, so the grouping cannot lean on the order of the list.
    EXPECT_TRUE(p.presenter->restoreTrashedTracks({a1, b1, a2, a3, fromItunes, gone}));
    p.f.settle();
    // Each folder read only its restored files: the file that never was in the trash stays
    // out, and the track whose file is gone stays in the trash.
    EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM tracks"), 4);
    EXPECT_EQ(p.tracksNamed("kept-out.flac"), 0);
    EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM trashed_tracks"), 1);
    // One row is left, so the number this query returns is that row's track id: the record that
    // stayed is the right one.
    EXPECT_EQ(p.f.count("SELECT track_id FROM trashed_tracks"), gone);
}

// Follows the question from the request through the user's answer to the files, the library rows
// and the trash rows.
TEST(LocalLibrarySettings, DeletingTrashedFilesAsksThenMovesThemAndPurgesTheirPlaceOnly)
{
    struct Case {
        const char* behaviour;
        int answer;
        bool restoredMeanwhile;
        bool moved;
    };
    // In this popup button 1 confirms and button 0 cancels. In the last case the user confirms
    // too, but the record has left the trash by then, so its file must not be moved.
    const std::vector<Case> cases = {
        {"confirmed: the file goes to the Trash, the rows at its place go", 1, false, true},
        {"cancelled: nothing changes", 0, false, false},
        {"put back while the question was open: its file stays", 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        auto recording = std::make_unique<RecordingPopupDisplay>();
        auto* display = recording.get();
        PresenterFixture p;
        p.controller = Controller::AppController::create(std::move(recording), std::make_shared<Remote::RecordingRemoteControl>());
        // Built again because the presenter made by the fixture was given no controller and so
        // could not ask.
        p.presenter = p.make(true);
        const std::string file = p.f.root + "/a_b.flac";
        makeTaggedFlac(file, {{"TITLE", "ab"}});
        // In a LIKE pattern "_" stands for any one character, so a match by pattern on "a_b.flac"
        // would take this track too.
        makeTaggedFlac(p.f.root + "/aXb.flac", {{"TITLE", "aXb"}});
        // This folder's name begins with the file's whole name, so a match on the beginning of the
        // path alone would purge the track inside it.
        makeTaggedFlac(p.f.root + "/a_b.flac.bak/x.flac", {{"TITLE", "x"}});
        p.f.sync(p.f.root);
        ASSERT_EQ(p.f.count("SELECT COUNT(*) FROM tracks"), 3);
        // The same file is now both a library track and a trash record. That is why a confirmed
        // deletion has rows to purge in both tables.
        const std::int64_t id = p.trash(file);

        ASSERT_TRUE(p.presenter->deleteTrashedTracks({id}));
        EXPECT_TRUE(display->calls.empty());  // asked later, never inside the call
        Dispatch::MainQueue::instance().runPending();
        ASSERT_EQ(display->calls, std::vector<std::string>{"modal:Delete the files?:2"});
        // One other library track lies at exactly that place; "_" is no wildcard there.
        EXPECT_NE(p.controller->currentPopup, nullptr);
        if (c.restoredMeanwhile) {
            ASSERT_TRUE(p.presenter->restoreTrashedTracks({id}));
        }
        // The restored track has to be out of the trash before the answer is given, otherwise the
        // last case would depend on timing.
        p.f.settle();
        display->click(c.answer);
        p.f.settle();
        EXPECT_EQ(fs::exists(file), !c.moved);
        EXPECT_EQ(p.tracksNamed("a_b.flac"), c.moved ? 0 : 1);
        EXPECT_EQ(p.tracksNamed("aXb.flac"), 1);
        EXPECT_EQ(p.tracksNamed("x.flac"), 1);
        // Only the cancelled case keeps its trash record: the other two lose it, by deletion or by
        // restoring.
        EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM trashed_tracks"), c.moved || c.restoredMeanwhile ? 0 : 1);
        if (c.moved) {
            // The file is moved, not erased: it keeps its name in the "files" folder of the home
            // Trash.
            EXPECT_TRUE(fs::exists(Util::homeTrashFolder() + "/files/a_b.flac"));
        }
    }
}

// The message has to name two numbers, the trashed tracks and the library tracks that go with
// them, and both are compared within the full text.
TEST(LocalLibrarySettings, DeleteConfirmationCountsTheOtherTracksAtTheSamePlace)
{
    auto recording = std::make_unique<RecordingPopupDisplay>();
    std::string shown;
    PresenterFixture p;
    p.controller = Controller::AppController::create(std::move(recording), std::make_shared<Remote::RecordingRemoteControl>());
    p.presenter = p.make(true);
    makeTaggedFlac(p.f.root + "/a_b.flac", {{"TITLE", "ab"}});
    makeTaggedFlac(p.f.root + "/aXb.flac", {{"TITLE", "aXb"}});
    // Differs from the first name only in letter case. The places are compared without regard to
    // case, so it counts as a second library track.
    makeTaggedFlac(p.f.root + "/A_B.FLAC", {{"TITLE", "upper"}});
    p.f.sync(p.f.root);
    const std::int64_t id = p.trash(p.f.root + "/a_b.flac");
    // The unknown id is passed over: the message speaks of 1 track, not 2.
    ASSERT_TRUE(p.presenter->deleteTrashedTracks({id, 4242}));
    Dispatch::MainQueue::instance().runPending();
    ASSERT_NE(p.controller->currentPopup, nullptr);
    // The row of the file itself and the one differing only in letter case; not "aXb".
    EXPECT_EQ(p.controller->currentPopup->message,
              "The files of 1 tracks will be moved to the Trash and forgotten by the library, with 2 other library "
              "tracks that use the same files.");
    // An empty list is answered with false.
    EXPECT_FALSE(p.presenter->deleteTrashedTracks({}));
}

// Reads the page document twice: once for folders, trash and progress as they were set up, and
// once after direct changes to the presenter.
TEST(LocalLibrarySettings, ThePageShowsTheFoldersTheTrashAndTheLatestJob)
{
    struct Case {
        const char* behaviour;
        bool editable;
        int trashed;
        // A row has 8 members while the folders can be edited and 5 when they are fixed.
        std::size_t folderKeys;
        bool addAction;
        std::string trashLine;
        bool openTrash;
    };
    const std::vector<Case> cases = {
        {"editable folders, empty trash", true, 0, 8, true, "The library's trash is empty", false},
        {"fixed folders, one trashed track", false, 1, 5, false, "1 track in the library's trash", true},
        {"three trashed tracks", true, 3, 8, true, "3 tracks in the library's trash", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        PresenterFixture p(c.editable);
        makeTaggedFlac(p.f.root + "/01.flac", {{"TITLE", "One"}});
        // The presenter with fixed folders must refuse, so that case still has no watched folder
        // after this line.
        ASSERT_EQ(p.presenter->addFolder(p.f.root), c.editable ? Outcome::added : Outcome::refused);
        p.f.settle();
        if (!c.editable) {
            // An editable presenter that lives only for this statement adds the folder instead, so
            // the fixed page has a row to show too.
            ASSERT_EQ(p.make(true)->addFolder(p.f.root), Outcome::added);
        }
        p.f.settle();
        // Not followed live any more: the page gives the day of its last scan.
        p.f.media->stopObservers();
        // The records all name the same file but carry iTunes ids from 100 upwards, which keeps
        // them apart.
        for (int i = 0; i < c.trashed; ++i)
            p.trash(p.f.root + "/01.flac", 100 + i);
        p.presenter->refresh();
        // Two jobs are open and the page shows the newer one: "Syncing new" with 1 of 4 done,
        // hence 0.25.
        p.presenter->backgroundStatusText(0, "old", nullptr, 0);
        const auto latest = p.presenter->backgroundStatusText(1, "new", nullptr, 4);
        p.presenter->updateBackgroundStatus(latest, 1);

        const std::string json = p.pageJson();
        rapidjson::Document page;
        ASSERT_FALSE(page.Parse(json.c_str()).HasParseError()) << json;
        ASSERT_TRUE(page.IsArray());
        EXPECT_STREQ(page[0]["type"].GetString(), "pageTitle");
        // Searches for an item of the given type whose member of that name is a string equal to
        // the value. Presence and type are tested first, because GetString on another kind of
        // value is an error in rapidjson.
        const auto find = [&](const std::string& type, const std::string& key, const std::string& value) {
            for (const auto& item : page.GetArray())
                if (item["type"].GetString() == type && item.HasMember(key.c_str()) && item[key.c_str()].IsString()
                    && item[key.c_str()].GetString() == value)
                    return true;
            return false;
        };
        // Both pointers lead into the parsed page and stay valid as long as that document is
        // neither changed nor destroyed.
        const rapidjson::Value* table = nullptr;
        const rapidjson::Value* progress = nullptr;
        for (const auto& item : page.GetArray()) {
            if (std::string(item["type"].GetString()) == "folderTable") table = &item;
            if (std::string(item["type"].GetString()) == "backgroundProgress") progress = &item;
        }
        ASSERT_TRUE(table && progress);
        EXPECT_STREQ((*progress)["name"].GetString(), "Syncing new");
        EXPECT_DOUBLE_EQ((*progress)["percent"].GetDouble(), 0.25);
        const auto& folders = (*table)["localFolders"];
        ASSERT_EQ(folders.Size(), 1u);
        EXPECT_EQ(folders[0].MemberCount(), c.folderKeys);
        EXPECT_EQ(folders[0]["path"].GetString(), p.f.root);
        const std::string status = folders[0]["status"].GetString();
        // The day itself depends on when the test runs, so only the beginning is compared, and
        // "N/A" is ruled out separately.
        EXPECT_EQ(status.rfind("Last synchronised: ", 0), 0u) << status;
        EXPECT_NE(status, "Last synchronised: N/A");
        EXPECT_EQ(find("action", "actionId", "addfolder"), c.addAction);
        EXPECT_TRUE(find("info", "name", c.trashLine));
        EXPECT_EQ(find("action", "actionId", "show:localRecycleBin"), c.openTrash);
        EXPECT_TRUE(find("boolean", "settingId", "syncFoldersAtStartup"));

        // Returns the selected index of the sort order, or -1 when the page has no such item,
        // which would then differ from the presenter's index.
        const auto sortOrderChoice = [](const rapidjson::Document& items) {
            for (const auto& item : items.GetArray())
                if (item.HasMember("settingId") && std::string(item["settingId"].GetString()) == "localCollationLocaleIndex")
                    return item["selectedValueIndex"].GetInt();
            return -1;
        };
        // The test moves to another choice further down, between 0 and 1, so at least two must
        // exist.
        ASSERT_GT(p.presenter->collationLocales().size(), 1u);
        const int firstChoice = sortOrderChoice(page);
        EXPECT_EQ(firstChoice, p.presenter->collationLocaleIndex());

        // The rows and the sort order follow any change at once.
        p.presenter->setCollationLocale(firstChoice == 1 ? 0u : 1u);
        // The rows are changed in place and nothing is refreshed, so the next document shows
        // whether the page is built from the current rows. The copy added below is offline as
        // well.
        p.presenter->syncFolders[0].offline = true;
        p.presenter->syncFolders.push_back(p.presenter->syncFolders[0]);
        // The quotation marks have to be escaped in the document; otherwise it would not parse, or
        // the path would come back changed.
        p.presenter->syncFolders[1].path = p.f.root + "/other \"quoted\"";
        const std::string changed = p.pageJson();
        rapidjson::Document next;
        ASSERT_FALSE(next.Parse(changed.c_str()).HasParseError()) << changed;
        const rapidjson::Value* rows = nullptr;
        for (const auto& item : next.GetArray())
            if (std::string(item["type"].GetString()) == "folderTable") rows = &item["localFolders"];
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->Size(), 2u);
        EXPECT_EQ((*rows)[0]["status"].GetString(), Util::localizedString("SettingsLibFolderOffline"));
        EXPECT_EQ((*rows)[1]["path"].GetString(), p.f.root + "/other \"quoted\"");
        EXPECT_EQ(sortOrderChoice(next), p.presenter->collationLocaleIndex());
    }
}

// A folder whose volume is there but which is not (removed, or hidden by another mount) is
// offline on the page, as a folder of an absent volume is: the window and the remote's folder
// table say it, not only the log.
TEST(LocalLibrarySettings, AFolderMissingFromItsVolumeIsShownOffline)
{
    // The two cases differ only in whether the folder still exists when the page is refreshed.
    struct Case {
        const char* behaviour;
        bool removed;
        bool offline;
    };
    const std::vector<Case> cases = {
        {"a folder that is there", false, false},
        {"a folder removed from its volume", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        PresenterFixture p;
        // A folder below the fixture's own, so removing it leaves the volume and the folder above
        // in place.
        const std::string folder = p.f.root + "/Music";
        makeTaggedFlac(folder + "/01.flac", {{"TITLE", "One"}});
        ASSERT_EQ(p.presenter->addFolder(folder), Outcome::added);
        p.f.settle();
        // The observers stop before the folder goes, so the offline state comes from the refresh
        // below and not from a watcher's report.
        p.f.media->stopObservers();
        if (c.removed)
            fs::remove_all(folder);
        p.presenter->refresh();
        ASSERT_EQ(p.presenter->syncFolders.size(), 1u);
        EXPECT_EQ(p.presenter->syncFolders[0].offline, c.offline);
        EXPECT_EQ(p.presenter->syncFolders[0].path, folder) << "shown where it was";

        const std::string json = p.pageJson();
        rapidjson::Document page;
        ASSERT_FALSE(page.Parse(json.c_str()).HasParseError()) << json;
        std::string status;
        for (const auto& item : page.GetArray())
            if (std::string(item["type"].GetString()) == "folderTable")
                status = item["localFolders"][0]["status"].GetString();
        // Compares two truths: the status must be the offline text when the folder was removed and
        // must not be when it is there.
        EXPECT_EQ(status == Util::localizedString("SettingsLibFolderOffline"), c.offline) << status;
        EXPECT_EQ(p.f.count("SELECT COUNT(*) FROM watched_folders"), 1) << "the row stays";
    }
}

// The presenter sets the sync object's callback when made and puts back one that does nothing when
// destroyed. The calls before and after its end show both.
TEST(LocalLibrarySettings, TheSyncCallbackIsOursOnlyWhileThePresenterLives)
{
    PresenterFixture p;
    int refreshed = 0;
    p.presenter->onSettingsViewUpdate = [&] { ++refreshed; };
    // Called by hand with no pass running, so exactly one refresh must follow.
    p.f.media->onSyncStateChanged();
    p.shown();
    EXPECT_EQ(refreshed, 1);
    makeTaggedFlac(p.f.root + "/01.flac", {{"TITLE", "One"}});
    p.f.sync(p.f.root);
    p.shown();
    // The pass's start and end: a read each, or one for both when the end came while the
    // start's was out.
    EXPECT_GE(refreshed, 2);
    // The first refresh counts 1 and the pass adds one or two, hence 2 or 3.
    EXPECT_LE(refreshed, 3);
    const int before = refreshed;
    // From here on the callback must not reach the destroyed presenter, yet it must still be
    // callable, since the sync object goes on working.
    p.presenter.reset();
    p.f.media->onSyncStateChanged();  // the do-nothing one again
    p.f.sync(p.f.root);
    EXPECT_EQ(refreshed, before);
}

TEST(LocalLibrarySettings, SwitchesAreStoredAsLibraryPreferences)
{
    PresenterFixture p;
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    p.presenter->remoteControl = remote;
    // The first argument is the value that is stored: two switches go in as true and read "1", the
    // third as false and reads "0". The second argument varies between the calls and leaves the
    // stored value as it is.
    p.presenter->setSyncFoldersAtStartup(true, false);
    p.presenter->setMetadataCompletionUponSync(true, true);
    p.presenter->setStoreFingerprintedMbid(false, false);
    EXPECT_EQ(p.preferences->getValue("LibrarySyncFoldersAtStartup"), "1");
    EXPECT_EQ(p.preferences->getValue("MetadataCompletionUponSync"), "1");
    EXPECT_EQ(p.preferences->getValue("StoreFingerprintedMbid"), "0");
    // A presenter made afterwards takes the switch from the stored preference, so the choice
    // outlasts the presenter that set it.
    EXPECT_TRUE(p.make(true)->syncFoldersAtStartup);
}

}  // namespace
}  // namespace TestFile_presenters_settings_LocalLibrarySettingsPresenterTest
}  // namespace Corvelane::Testing
