// SPDX-License-Identifier: GPL-3.0-or-later
// Per-device settings against a loopback account service: the upload's body and when rows
// count as uploaded, the start-up fetch, the offline and library-less ways out, and a quit
// that waits for the upload.

#include "controller/playback/DeviceSettingsSync.h"

#include "audio/devices/UserAudioDevice.h"
#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <condition_variable>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_DeviceSettingsSyncTest {
namespace {

using Audio::AudioDeviceType;
using Audio::UserAudioDevice;
using Audio::deviceSyncTimeFromText;
using Audio::deviceSyncTimeText;
using Testing::LoopbackReply;
using Testing::LoopbackRequest;

// Exercises the upload and fetch of device settings against a temporary library and an HTTP server
// run by the test itself. A test stores rows with given local and cloud times, makes the call,
// then compares the requests the server recorded with the rows left in the library. Completions
// that come back later go through the main queue, which belongs to the test's thread, so they run
// only while the test turns that queue. The last two tests reach the same code through a player's
// controller, at start-up and at a stop.
class DeviceSettingsSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        db->createSchema();
        connection->serviceUrl = server.url("");
        // Ends at the equals sign because the start-up fetch puts the newest cloud time,
        // percent-encoded, straight after it.
        connection->retrievalUrl = server.url("/api/online/device/updated?since=");
    }
    // The main queue outlives the fixture, and queued completions hold references to a test's
    // locals, so what is left is dropped before the next test.
    void TearDown() override { Dispatch::MainQueue::instance().clear(); }

    // Times are seconds since 1970. A row waits for upload while its local time is later than its
    // cloud time: 1000 against 0 is waiting, 500 against 600 is in step. A failed save returns
    // from this helper only; the test is marked failed but carries on.
    void saveRow(const std::string& id, std::int64_t local, std::int64_t cloud, const std::string& name = "DAC")
    {
        UserAudioDevice row;
        row.database = db.get();
        row.modelId = id;
        row.deviceType = AudioDeviceType::local;
        row.manufacturer = "Maker";
        row.modelName = name;
        row.localLastModified = local;
        row.cloudLastModified = cloud;
        ASSERT_TRUE(db->runSync([&] { return row.save(); }));
    }
    // Gives nullopt when no row has this id, which the tests use to show that something was not
    // stored. The row returned points at the fixture's library without owning it.
    std::optional<UserAudioDevice> row(const std::string& id)
    {
        UserAudioDevice r;
        r.database = db.get();
        if (!r.loadFromDatabase(id))
            return std::nullopt;
        return r;
    }
    std::size_t unsynced() { return db->runSync([&] { return UserAudioDevice::loadUnsynced(*db).size(); }); }
    // The model name differs from the "DAC" that saveRow uses by default, so a "New DAC" in an
    // upload can only have come from this description.
    Audio::AudioDeviceDescription device()
    {
        auto d = Audio::Testing::makeDeviceDescription({{32, 24, false}}, {44100, 96000});
        d.manufacturer = "Maker";
        d.modelName = "New DAC";
        return d;
    }
    // Runs the sync and the main queue until `done` ran; how often it ran.
    int syncAndWait(const Audio::AudioDeviceDescription& d)
    {
        int runs = 0;
        syncDeviceSettings(db, connection, d, [&runs] { ++runs; });
        Dispatch::MainQueue::instance().runUntil([&] { return runs > 0; }, std::chrono::seconds(30));
        // One more turn after the first completion, so a second one already queued is counted too
        // and a caller expecting 1 fails. If the 30 seconds pass without a completion, the result
        // is 0.
        Dispatch::MainQueue::instance().runPending();
        return runs;
    }

    // Declared ahead of the library so that it is destroyed after it: the database file's
    // directory outlasts the fixture's own hold on the database.
    Testing::TempDir dir;
    std::shared_ptr<Data::LibraryDatabase> db = std::make_shared<Data::LibraryDatabase>(dir.file("library.sqlite"));
    std::shared_ptr<OnlineServiceConnection> connection = std::make_shared<OnlineServiceConnection>();
    // The handler reads this and fetchBody afresh at each request, without a lock, so a test sets
    // them before the call that sends one.
    int replyStatus = 200;
    std::string fetchBody = "[]";
    // Last member, hence the first destroyed: the fields its handler reads through `this` are
    // still there while the server goes down.
    Testing::LoopbackHttpServer server{[this](const LoopbackRequest& request) {
        if (request.method == "POST")
            return LoopbackReply::make(replyStatus, "", "application/json");
        return LoopbackReply::make(200, fetchBody, "application/json");
    }};
};

TEST_F(DeviceSettingsSync, TimesTravelAsUtcTextAndOnlyTheFullFormReads)
{
    EXPECT_EQ(deviceSyncTimeText(1600000000), "2020-09-13T12:26:40Z");
    EXPECT_EQ(deviceSyncTimeFromText("2020-09-13T12:26:40Z"), 1600000000);
    // A space for the T and no closing Z is refused. The refusal is 0, the same value as a row
    // that was never uploaded, so callers cannot tell the two apart.
    EXPECT_EQ(deviceSyncTimeFromText("2020-09-13 12:26:40"), 0);
    EXPECT_EQ(deviceSyncTimeFromText(""), 0);
}

TEST_F(DeviceSettingsSync, UploadSendsEveryChangedRowWithItsKeysInOrder)
{
    // Of the two rows only this one is waiting. The device itself has no row yet; the sync stores
    // it first, which makes it the second element of the upload.
    saveRow("changed", 1000, 0);
    saveRow("in-step", 500, 600);
    const auto d = device();
    ASSERT_EQ(syncAndWait(d), 1);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/online/device/saveUpdated");
    rapidjson::Document body;
    body.Parse(requests[0].body.c_str());
    ASSERT_TRUE(body.IsArray()) << requests[0].body;
    ASSERT_EQ(body.Size(), 2u) << "the device seen first and the changed row, not the one in step";
    // Points into `body`, so it is valid only while that document lives and is not changed.
    std::map<std::string, const rapidjson::Value*> byId;
    for (const auto& element : body.GetArray()) {
        std::vector<std::string> keys;
        for (const auto& member : element.GetObject())
            keys.emplace_back(member.name.GetString());
        // RapidJSON keeps members in the order of the text, so comparing the vectors checks the
        // order of the keys as well as their names.
        EXPECT_EQ(keys, (std::vector<std::string>{"modelId", "deviceType", "manufacturer", "modelName",
                                                  "cloudLastModified", "localLastModified", "settings"}));
        byId[element["modelId"].GetString()] = &element;
    }
    // Has to come before the lookups below: operator[] on an absent id would insert a null
    // pointer, which is then dereferenced.
    ASSERT_TRUE(byId.count("changed") && byId.count(d.makeUid()));
    const auto& changed = *byId["changed"];
    EXPECT_STREQ(changed["deviceType"].GetString(), "local");
    // 1000 seconds are 16 minutes 40 seconds after the epoch.
    EXPECT_STREQ(changed["localLastModified"].GetString(), "1970-01-01T00:16:40Z");
    // The row was saved with cloud time 0, so the later time sent here was set for the upload. The
    // same time must end up in the stored row, as the last check of this test shows.
    EXPECT_GT(deviceSyncTimeFromText(changed["cloudLastModified"].GetString()), 1000);
    EXPECT_TRUE(changed["settings"].IsObject());
    EXPECT_STREQ((*byId[d.makeUid()])["modelName"].GetString(), "New DAC");

    EXPECT_EQ(unsynced(), 0u) << "a 2xx reply marks the rows uploaded";
    EXPECT_EQ(row("changed")->cloudLastModified, deviceSyncTimeFromText(changed["cloudLastModified"].GetString()));
}

TEST_F(DeviceSettingsSync, RowsCountAsUploadedOnlyOnA2xxReply)
{
    struct Case {
        const char* name;
        int status;
        bool reachable;
        std::size_t leftToSend;
    };
    const std::vector<Case> cases = {
        {"accepted", 200, true, 0},
        {"no content", 204, true, 0},
        {"server error", 500, true, 1},
        {"refused", 401, true, 1},
        {"nobody listening", 0, false, 1},
    };
    const auto d = device();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused upload leaves its row waiting, which would add to the next case's count.
        db->runSync([&] { db->connection().exec("DELETE FROM USER_AUDIO_DEVICES"); });
        // Stored under the device's own id, so the sync finds this row instead of adding another,
        // and the number left to send is 0 or 1.
        saveRow(d.makeUid(), 1000, 0);
        auto stored = row(d.makeUid());
        ASSERT_TRUE(stored);
        auto same = d;
        same.settings = stored->settings;  // nothing to store: only the upload matters
        replyStatus = c.status;
        connection->serviceUrl = c.reachable ? server.url("") : "http://127.0.0.1:9";
        EXPECT_EQ(syncAndWait(same), 1) << "done runs whatever the reply";
        EXPECT_EQ(unsynced(), c.leftToSend);
    }
}

TEST_F(DeviceSettingsSync, OfflineOrWithoutTheLibraryDoneRunsBeforeReturning)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool withDatabase;
        bool storesTheDevice;
        // The device's row is stored already, uploaded and unchanged.
        bool deviceRowInStep = false;
    };
    const std::vector<Case> cases = {
        {"service address unset", [this] { connection->serviceUrl.clear(); }, true, true},
        {"offline", [this] { connection->offline = true; }, true, true},
        {"nothing to send", [this] { saveRow("x", 0, 5); }, true, true, true},
        {"the application is gone", [] {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->runSync([&] { db->connection().exec("DELETE FROM USER_AUDIO_DEVICES"); });
        // Undoes the previous case's arrangement, so it must run before this case's own.
        connection->serviceUrl = server.url("");
        connection->offline = false;
        c.arrange();
        auto d = device();
        if (c.deviceRowInStep) {
            saveRow(d.makeUid(), 1, 2);
            // With settings equal to the stored ones the device does not count as changed;
            // otherwise its row would be waiting again and there would be something to send.
            d.settings = row(d.makeUid())->settings;
        }
        int runs = 0;
        syncDeviceSettings(c.withDatabase ? db : nullptr, connection, d, [&runs] { ++runs; });
        // The main queue is not turned between the call and this check, so a completion that was
        // merely queued would leave 0 here.
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(row(d.makeUid()).has_value(), c.storesTheDevice);
    }
    // The server's record spans the whole loop, so this one check covers every case.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(DeviceSettingsSync, FetchedRowsAreStoredUnlessTheLocalOneIsNewer)
{
    // Local time 2000000000 is later than the fetched 2020-09-13T12:26:40Z, which is 1600000000,
    // so this row stays. The next one, at 1000, is earlier and gets replaced.
    saveRow("newer-here", 2000000000, 0, "Local name");
    saveRow("older-here", 1000, 1000, "Old name");
    const std::string body = R"([
        {"modelId":"fresh","deviceType":"upnp","manufacturer":"M","modelName":"R",
         "cloudLastModified":"2020-09-13T12:26:40Z","localLastModified":"2020-09-13T12:26:40Z",
         "settings":{"bitdepthMaxTo24bit":true}},
        {"modelId":"newer-here","deviceType":"local","modelName":"Remote name",
         "localLastModified":"2020-09-13T12:26:40Z","settings":{}},
        {"modelId":"older-here","deviceType":"local","modelName":"New name",
         "localLastModified":"2020-09-13T12:26:40Z","settings":{}},
        {"modelId":"bad-time","deviceType":"local","cloudLastModified":"yesterday",
         "localLastModified":"2020-09-13T12:26:40Z","settings":{}},
        {"modelId":"usb-kind","deviceType":"usb","settings":{}},
        {"modelId":"","deviceType":"local","settings":{}},
        {"deviceType":"local","settings":{}},
        {"modelId":"no-settings","deviceType":"local"},
        {"modelId":"settings-text","deviceType":"local","settings":"{}"},
        17
    ])";
    // Of the ten elements "fresh", "older-here" and "bad-time" are stored. The newer local row,
    // the unknown type, the empty and the absent id, the two without a settings object and the
    // bare number are passed over without stopping the rest.
    EXPECT_EQ(storeFetchedDeviceSettings(*db, body), 3u);
    const auto fresh = row("fresh");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->deviceType, AudioDeviceType::upnp);
    EXPECT_EQ(fresh->cloudLastModified, 1600000000);
    EXPECT_TRUE(fresh->settings.bitdepthMaxTo24bit);
    EXPECT_EQ(row("newer-here")->modelName, "Local name") << "a later local change is kept";
    EXPECT_EQ(row("older-here")->modelName, "New name");
    EXPECT_EQ(row("bad-time")->cloudLastModified, 0) << "an unreadable time stays 0";
    for (const char* skipped : {"usb-kind", "no-settings", "settings-text"})
        EXPECT_FALSE(row(skipped)) << skipped;
    // Valid JSON that is not an array, and text that is no JSON at all, both store nothing and
    // report 0.
    EXPECT_EQ(storeFetchedDeviceSettings(*db, "{}"), 0u);
    EXPECT_EQ(storeFetchedDeviceSettings(*db, "not json"), 0u);
}

TEST_F(DeviceSettingsSync, StartupFetchAsksSinceTheNewestCloudTimeThenStarts)
{
    struct Case {
        const char* name;
        bool emptyTable;
        bool offline;
        std::string target;
    };
    const std::vector<Case> cases = {
        {"empty table asks with an empty date", true, false, "/api/online/device/updated?since="},
        {"the newest cloud time, percent-encoded", false, false,
         "/api/online/device/updated?since=2020-09-13T12%3A26%3A40Z"},
        {"offline at start-up starts at once", false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->runSync([&] { db->connection().exec("DELETE FROM USER_AUDIO_DEVICES"); });
        if (!c.emptyTable)
            saveRow("known", 5, 1600000000);
        // A separate flag from the `offline` that holds back the upload.
        connection->startupOffline = c.offline;
        fetchBody = R"([{"modelId":"fetched","deviceType":"local","settings":{}}])";
        // Requests add up over the cases, so each is judged by how many it added.
        const auto before = server.requests().size();
        int started = 0;
        fetchDeviceSettingsAtStartup(db, connection, [&started] { ++started; });
        Dispatch::MainQueue::instance().runUntil([&] { return started > 0; }, std::chrono::seconds(30));
        EXPECT_EQ(started, 1);
        const auto requests = server.requests();
        // An empty target stands for no request at all.
        if (c.target.empty()) {
            EXPECT_EQ(requests.size(), before);
            continue;
        }
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().target, c.target);
        // The wait ends once the start callback has run, so a row found now did not need a further
        // turn of the queue.
        EXPECT_TRUE(row("fetched")) << "stored before the start";
    }
}

// The device opens at start-up while the fetch is still out: the rows fetched for its model
// reach it as they arrive, not at its next opening.
TEST_F(DeviceSettingsSync, RowsFetchedAfterTheDeviceOpenedReachIt)
{
    EngineTesting::Player p({{EngineTesting::gen(1, 44100), 1.0}});
    auto app = AppController::create(nullptr, nullptr);
    app->libraryDatabase = db;
    p.controller->appController = app;
    p.controller->onlineConnection = connection;
    // Taken from the device the player really opened, because the fetched row reaches it only
    // under the same model id.
    const auto uid = p.controller->audioOutput->selectedDevice().makeUid();
    // The setting has to be off beforehand, or finding it on at the end would prove nothing about
    // the fetch.
    ASSERT_FALSE(p.controller->audioOutput->selectedDevice().settings.bitdepthMaxTo24bit);
    fetchBody = R"([{"modelId":")" + uid + R"(","deviceType":"local","modelName":"DAC",)"
                R"("localLastModified":"2020-09-13T12:26:40Z","settings":{"bitdepthMaxTo24bit":true}}])";
    bool continued = false;
    p.controller->fetchOnlineDeviceSettings([&continued] { continued = true; });
    ASSERT_TRUE(p.waitFor([&] { return continued; }));
    EXPECT_TRUE(row(uid)) << "stored";
    EXPECT_TRUE(p.controller->audioOutput->selectedDevice().settings.bitdepthMaxTo24bit) << "and on the open device";
    // The controller holds `app` until the player is destroyed, so the library is taken out first
    // and the player's teardown cannot reach it through there.
    app->libraryDatabase.reset();
}

TEST(DeviceSettingsAtQuit, TheQuitGoesOnOnlyOnceTheUploadAnswered)
{
    using namespace EngineTesting;
    Testing::TempDir dir;
    auto db = std::make_shared<Data::LibraryDatabase>(dir.file("library.sqlite"));
    db->createSchema();
    // These three are declared before the server because its handler uses them: they are destroyed
    // after it.
    std::mutex mutex;
    std::condition_variable released;
    bool answer = false;
    Testing::LoopbackHttpServer server{[&](const LoopbackRequest&) {
        std::unique_lock lock(mutex);
        // Holds the reply back. The wait gives up the mutex, so the test can set `answer`, and the
        // predicate covers an answer set before the wait began.
        released.wait(lock, [&] { return answer; });
        return LoopbackReply::make(200, "");
    }};
    Player p({{gen(1, 44100 * 3), 3.0}});
    auto app = AppController::create(nullptr, nullptr);
    app->libraryDatabase = db;
    p.controller->appController = app;
    auto connection = std::make_shared<OnlineServiceConnection>();
    connection->serviceUrl = server.url("");
    p.controller->onlineConnection = connection;
    p.start();

    int quitSteps = 0;
    // Stands in for a quit under way: with this set, the stop has to run stopCompletion, but only
    // after the device's upload is done.
    p.controller->stopCompletionPending = true;
    p.controller->stopCompletion = [&] { ++quitSteps; };
    p.controller->stop();
    p.pump();
    EXPECT_EQ(quitSteps, 0) << "the upload is still out";
    // The request is on record while its reply is still held, which shows that the stop above was
    // waiting for an upload really sent.
    ASSERT_TRUE(p.waitFor([&] { return server.requests().size() == 1; }));
    {
        std::lock_guard lock(mutex);
        // Changed under the mutex, so the handler cannot miss it between testing the predicate and
        // going to sleep.
        answer = true;
    }
    released.notify_all();
    ASSERT_TRUE(p.waitFor([&] { return quitSteps > 0; }));
    EXPECT_EQ(quitSteps, 1);
    const auto uid = p.controller->audioOutput->selectedDevice().makeUid();
    EXPECT_NE(server.requests()[0].body.find(uid), std::string::npos) << "the device's own row went out";
    app->libraryDatabase.reset();
}

}  // namespace
}  // namespace TestFile_controller_playback_DeviceSettingsSyncTest
}  // namespace Corvelane::Controller
