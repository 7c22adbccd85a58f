// SPDX-License-Identifier: GPL-3.0-or-later
// The local library settings behind the remote routes, through curl and a WebSocket client:
// the folder routes on real folders, the background-task event, and the routes whose work
// does not exist yet answering as they do without a presenter, the backup routes taken.

#include "presenters/settings/LocalLibrarySettingsPresenter.h"

#include "library/preferences/LibraryPreferences.h"
#include "remote/settings/LocalLibraryRoutes.h"
#include "tests/library/sync/SyncFixtures.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <sstream>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_LocalLibrarySettingsRoutesTest {
namespace {

using Settings::LocalLibrarySettingsPresenter;

// Each test gets a fresh library and a presenter that the remote host reaches through a callback.
// Requests go in through send, the folder sync does the work, and f.settle() stands between a
// request and any row count that depends on it.
class LocalLibrarySettingsRoutes : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // The callback reads the member each time it is called, so it can be installed before the
        // presenter exists. Until then it hands out null.
        host.localLibrarySettings = [this]() -> std::shared_ptr<Remote::LocalLibrarySettings> { return presenter; };
    }
    void SetUp() override
    {
        LoggedInFixture::SetUp();
        LocalLibrarySettingsPresenter::Links links;
        // This is a bare pointer whose ownership stays with f, so the database has to outlive the
        // presenter.
        links.database = f.database.get();
        links.preferences = std::make_shared<Data::LibraryPreferences>(*f.database);
        links.folderSync = f.media;
        presenter = LocalLibrarySettingsPresenter::create(links, true);
        presenter->remoteControl = control;
    }
    void TearDown() override
    {
        // Outstanding library work ends and the observers stop while the presenter and the server
        // still exist. Releasing either of them first would leave that work running against
        // objects that are gone.
        f.settle();
        f.media->stopObservers();
        presenter.reset();
        LoggedInFixture::TearDown();
    }
    int post(const std::string& path, const std::string& folder)
    {
        // The folder goes into the form body unencoded, so callers need paths without characters
        // that mean something in a form, such as '&', '+' or '%'.
        return send("POST", path, "folder=" + folder).status;
    }

    // Declared before the presenter so that it is destroyed after it, which the bare database
    // pointer needs.
    SyncFixture f;
    std::shared_ptr<LocalLibrarySettingsPresenter> presenter;
};

// The rows share one database and run in order, so each row's counts are the state left by all the
// rows up to it. Moving the removal forward, for example, would change every later count.
TEST_F(LocalLibrarySettingsRoutes, FolderRoutesWatchScanAndForgetRealFolders)
{
    makeTaggedFlac(f.root + "/A/01.flac", {{"TITLE", "One"}});
    makeTaggedFlac(f.root + "/A/02.flac", {{"TITLE", "Two"}});
    struct Case {
        const char* behaviour;
        std::string method;
        std::string route;
        std::string folder;
        int status;
        std::int64_t watched;
        std::int64_t tracks;
    };
    // The second row answers 204 although the watched count stays 1: success means that the folder
    // is covered, not that a row was added. The refused rows check that a 409 leaves both counts
    // as they were.
    const std::vector<Case> cases = {
        {"a new folder is watched and scanned", "POST", "/settings/local/addfolder", f.root, 204, 1, 2},
        {"a folder inside it is already covered", "POST", "/settings/local/addfolder", f.root + "/A", 204, 1, 2},
        {"a folder that is not there", "POST", "/settings/local/addfolder", f.root + "/none", 409, 1, 2},
        {"the kernel's process folder", "POST", "/settings/local/addfolder", "/proc/self", 409, 1, 2},
        {"removing forgets the folder and its tracks", "DELETE", "/settings/local/folder", f.root, 204, 0, 0},
        {"a folder no longer watched is not removed", "DELETE", "/settings/local/folder", f.root, 409, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(send(c.method, c.route, "folder=" + c.folder).status, c.status);
        f.settle();
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM watched_folders"), c.watched);
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), c.tracks);
    }
}

TEST_F(LocalLibrarySettingsRoutes, ARescanReadsOnlyWatchedFolders)
{
    makeTaggedFlac(f.root + "/01.flac", {{"TITLE", "One"}});
    ASSERT_EQ(post("/settings/local/addfolder", f.root), 204);
    f.settle();
    f.media->stopObservers();  // the new files below arrive unseen
    makeTaggedFlac(f.root + "/02.flac", {{"TITLE", "Two"}});
    const std::string elsewhere = f.dir.file("Elsewhere");
    makeTaggedFlac(elsewhere + "/03.flac", {{"TITLE", "Three"}});

    // The status is the same for a folder that is not watched, so the count has to tell the
    // difference. It stays 1, which also shows that nobody noticed 02.flac yet.
    EXPECT_EQ(post("/settings/local/resyncfolder", elsewhere), 204);
    f.settle();
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 1);
    EXPECT_EQ(post("/settings/local/resyncfolder", f.root), 204);
    f.settle();
    // Two, not three: 02.flac is added, 01.flac is not counted twice, and 03.flac stays out.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM tracks"), 2);
}

TEST_F(LocalLibrarySettingsRoutes, BackgroundJobsReachAConnectedClient)
{
    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    const std::string address = "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents";
    // Escaped once for C++ and once for JSON. The client receives the text of the closing event,
    // with an empty name and a null percent, as the message to stop at.
    const std::string steps = "[{\"until\":\"" + std::string("M{\\\"type\\\":\\\"backgroundTask\\\",\\\"name\\\":\\\"\\\",\\\"percent\\\":null}")
        + "\",\"count\":1}]";
    // The client blocks while it reads, so it runs on its own thread and leaves this one free to
    // pump. The captured strings are declared earlier and so outlive the future, whose destructor
    // waits for the thread.
    auto client = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, address, token, steps});
    });
    // Events sent before the client is connected would be missed, and the exact list below would
    // fail.
    ASSERT_TRUE(pumpUntil([&] { return control->currentServer()->connectionCount() == 1; }));

    // The total of 0 gives this job no fraction, while the next one has a total of 8, so its
    // update to 2 is sent as 2 / 8 = 0.25.
    const auto first = presenter->backgroundStatusText(0, "Music", nullptr, 0);
    const auto second = presenter->backgroundStatusText(1, "Jazz", nullptr, 8);
    presenter->updateBackgroundStatus(second, 2);
    presenter->clearBackgroundStatus(second);  // the older one has no fraction: nothing sent
    presenter->clearBackgroundStatus(first);

    // A zero wait only asks whether the client has ended, so pumping goes on between the
    // questions.
    pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto result = client.get();
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    std::vector<std::string> events;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("\"M", 0) == 0)
            events.push_back(line);
    const std::vector<std::string> expected = {
        R"("M{\"type\":\"backgroundTask\",\"name\":\"Scanning Music\",\"percent\":0.0}")",
        R"("M{\"type\":\"backgroundTask\",\"name\":\"Syncing Jazz\",\"percent\":0.0}")",
        R"("M{\"type\":\"backgroundTask\",\"name\":\"Syncing Jazz\",\"percent\":0.25}")",
        R"("M{\"type\":\"backgroundTask\",\"name\":\"\",\"percent\":null}")",
    };
    EXPECT_EQ(events, expected) << result.output;
}

TEST_F(LocalLibrarySettingsRoutes, WorkThatDoesNotExistYetAnswersAsWithoutAPresenter)
{
    // The map keeps pointers into the route table, not copies, so the table has to stay alive for
    // the whole test.
    std::map<std::string, const Remote::LocalLibraryRoute*> rows;
    for (const auto& row : Remote::localLibraryRouteTable())
        rows[row.pattern] = &row;
    struct Case {
        const char* pattern;
        std::string method;
        std::string path;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"^/settings/local/albumsRgAnalysis$", "POST", "/settings/local/albumsRgAnalysis", "albumIds=1,2"},
        {"^/settings/local/fingerprintingProgress$", "GET", "/settings/local/fingerprintingProgress", ""},
    };
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // requests below name it.
    std::ofstream(Remote::backupsFolder() + "/mine.json") << R"({"artistsPictures":[],"favorites":{},"playlists":[]})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // at() throws for a pattern the table lacks, so a renamed route fails the test instead of
        // passing unnoticed.
        const auto* row = rows.at(c.pattern);
        const auto reply = send(c.method, c.path, c.body);
        EXPECT_EQ(reply.status, row->absentStatus);
        EXPECT_EQ(reply.body, row->absentBody);
    }
    // The backup is the presenter's: it is taken, not refused. A restore needs the user's
    // confirmation, which no popup asks here: it is refused, and says why.
    const auto backup = send("POST", "/settings/local/backup", "file=mine.json");
    EXPECT_EQ(backup.status, 204) << backup.body;
    const auto restore = send("POST", "/settings/local/import", "file=mine.json");
    EXPECT_EQ(restore.status, 409);
    EXPECT_EQ(restore.body, "{\"error\":\"The restore must be confirmed at the computer, and nobody can answer there: "
                            "nothing was restored.\"}");
    // The page is ours, though: a document with the folder table.
    const auto page = send("GET", "/settings/local");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("{\"type\":\"folderTable\",\"localFolders\":[]}"), std::string::npos) << page.body;
}

TEST_F(LocalLibrarySettingsRoutes, AlbumsGoToTheBatchAnalysisOnTheMainThread)
{
    // The optional tells "not called yet" from "called with an empty list".
    std::optional<std::vector<std::int64_t>> handed;
    bool onMain = false;
    presenter->albumAnalysis = [&](std::vector<std::int64_t> ids) {
        onMain = Dispatch::isMainThread();
        handed = std::move(ids);
    };
    const auto reply = send("POST", "/settings/local/albumsRgAnalysis", "albumIds=12,7");
    EXPECT_EQ(reply.status, 204);
    // The reply alone does not show that the ids were handed over, so the main queue runs until
    // they arrive, for 20 seconds at most. The assertion also guards the dereference below.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return handed.has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(*handed, (std::vector<std::int64_t>{12, 7}));
    EXPECT_TRUE(onMain);
}

}  // namespace
}  // namespace TestFile_presenters_settings_LocalLibrarySettingsRoutesTest
}  // namespace Corvelane::Testing
