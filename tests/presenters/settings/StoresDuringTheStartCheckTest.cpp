// SPDX-License-Identifier: GPL-3.0-or-later
// Every store the window and the remote clients make while the start's check holds the library
// file: each returns while the check still holds it, and its value reaches the file, read by
// the sqlite3 shell, once the check has answered, and after a quit that comes before its
// write's turn.

#include "audio/devices/MfrAudioDevice.h"
#include "audio/devices/UserAudioDevice.h"
#include "controller/app/AppController.h"
#include "controller/playback/CertifiedDeviceFlow.h"
#include "controller/playback/DeviceSettingsSync.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "tests/library/db/HeldStartCheck.h"
#include "tests/presenters/settings/AudioSettingsFakes.h"
#include "tests/remote/routes/LoggedInFixture.h"
#include "tests/support/SqliteShell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_StoresDuringTheStartCheckTest {
namespace {

// A certified record of the test device's maker: its one model's settings, as the service
// sends them.
constexpr const char* kCertifiedRecord =
    R"({"modelId":"whatever","deviceType":"local","manufacturer":"Maker","cloudLastModified":"2026-12-01T00:00:00Z",)"
    R"("selectedModel":0,"deviceModels":[{"modelName":"One","imageUrl":"http://127.0.0.1:9/one.png",)"
    R"("settings":{"bitdepthMaxTo24bit":true}}]})";

class StoresDuringTheStartCheck : public LoggedInFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        host.libraryDatabase = [this] { return database; };
    }
    void SetUp() override
    {
        LoggedInFixture::SetUp();
        if (!Util::isLoggingSetUp()) Util::setUpLogging();
        Util::registerUserDefaults();
    }
    void TearDown() override
    {
        presenter.reset();
        preferences.reset();
        database.reset();
        LoggedInFixture::TearDown();
    }
    // A new library file holding plain playlist 2, opened with its start's check held.
    void openHeld(const std::string& name)
    {
        path = files.file(name + ".sqlite");
        {
            Data::LibraryDatabase made(path);
            made.createSchema();
        }
        ASSERT_EQ(sqliteShell(path, "INSERT INTO playlists (playlist_id, title, type, viewtype) VALUES (2, 'Plain', 0, 1);"
                                    "SELECT 'ok';"),
                  "ok\n");
        database = std::make_shared<Data::LibraryDatabase>(path);
        database->installChangeTracking();
        preferences = std::make_shared<Data::LibraryPreferences>(*database, secrets);
        Settings::AudioSettingsPresenter::Links links;
        links.engine = engine;
        links.libraryDatabase = [this] { return database; };
        presenter = Settings::AudioSettingsPresenter::create(std::move(links));
        Dispatch::MainQueue::instance().runPending();
        check = std::make_unique<HeldStartCheck>(*database, files.file(name + "-check"), std::chrono::seconds(10));
        ASSERT_TRUE(database->writesWaitForStartCheck());
    }
    // Whether the library still holds a value stored and not written (a row, a preference, a
    // list's place).
    bool holdsAny() const
    {
        return database->rowWritesHeld() > 0 || database->preferenceWritesHeld() > 0
               || database->waitingListPlace(2).has_value();
    }
    // What the sqlite3 shell reads of the library's file once the library is gone.
    std::string onDisk(const std::string& sql)
    {
        presenter.reset();
        preferences.reset();
        database.reset();
        return sqliteShell(path, sql);
    }

    TempDir files;
    std::string path;
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<AudioSettingsFakes::FakeEngine> engine = std::make_shared<AudioSettingsFakes::FakeEngine>();
    std::shared_ptr<Settings::AudioSettingsPresenter> presenter;
    std::unique_ptr<HeldStartCheck> check;
};

TEST_F(StoresDuringTheStartCheck, EachReturnsAtOnceAndIsOnDiskAfterTheCheckAndAfterAQuitBeforeItsTurn)
{
    const std::string uid = engine->device->makeUid();
    const std::string deviceRow = "SELECT manufacturer, model_name, settings LIKE '%\"bitdepthMaxTo24bit\":true%' "
                                  "FROM USER_AUDIO_DEVICES WHERE model_id = '" + uid + "';";
    struct Case {
        const char* name;
        std::function<void()> store;
        std::string query;
        std::string row;
        // A device's row: read back through the library before its write.
        bool device = false;
    };
    const std::vector<Case> cases = {
        {"a playlist's view type from a remote client",
         [this] {
             EXPECT_EQ(send("POST", "/playlist/viewtype", "playlist_id=2&viewtype=album").status, 200);
         },
         "SELECT viewtype FROM playlists WHERE playlist_id = 2;", "2\n"},
        {"every TIDAL playlist's view type from a remote client",
         [this] {
             EXPECT_EQ(send("POST", "/playlist/viewtype", "service=tidal&viewtype=album").status, 200);
         },
         "SELECT value FROM preferences WHERE name = 'StreamingPlaylistViewTypetidal';", "2\n"},
        {"every iTunes playlist's view type from a remote client",
         [this] {
             EXPECT_EQ(send("POST", "/playlist/viewtype", "playlist_id=7&viewtype=track&iTunesPlaylist=TRUE").status,
                       200);
         },
         "SELECT value FROM preferences WHERE name = 'ItunesPlaylistViewType';", "1\n"},
        {"a device's settings stored as the player lets it go",
         [this] {
             auto device = *engine->device;
             device.modelName = "Stereo DAC";
             device.settings.bitdepthMaxTo24bit = true;
             int done = 0;
             Controller::syncDeviceSettings(database, nullptr, device, [&done] { ++done; });
             EXPECT_EQ(done, 1);
         },
         deviceRow, "Maker|Stereo DAC|1\n", true},
        {"a certified model applied",
         [this, uid] {
             auto record = Audio::MfrAudioDevice::fromJson(kCertifiedRecord, database.get());
             record.modelId = uid;
             EXPECT_TRUE(presenter->applyCertifiedModel(record, true));
         },
         deviceRow, "Maker|One|1\n", true},
        {"a certified model chosen in the device's popup",
         [this, uid] {
             const auto app = Controller::AppController::create(nullptr, nullptr);
             app->libraryDatabase = database;
             auto record = Audio::MfrAudioDevice::fromJson(kCertifiedRecord, database.get());
             record.modelId = uid;
             Controller::applyChosenModel(app, {}, record, 0, true, nullptr);
             // A controller let go with a library runs the quit's chain, which closes it: this
             // library is the test's.
             app->libraryDatabase.reset();
         },
         deviceRow, "Maker|One|1\n", true},
        {"a device's settings stored twice, the second while the first is on its way",
         [this] {
             auto device = *engine->device;
             device.modelName = "First";
             device.settings.bitdepthMaxTo24bit = false;
             Controller::syncDeviceSettings(database, nullptr, device, nullptr);
             // The row made first keeps its names; the settings are the later ones.
             device.modelName = "Second";
             device.settings.bitdepthMaxTo24bit = true;
             Controller::syncDeviceSettings(database, nullptr, device, nullptr);
         },
         deviceRow, "Maker|First|1\n", true},
    };
    int round = 0;
    for (const auto& c : cases) {
        for (const bool quit : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (quit ? ", a quit before its turn" : ", after the check"));
            openHeld("library-" + std::to_string(++round));
            // Work queued behind the check before the store, running when the quit comes.
            std::mutex mutex;
            std::condition_variable changed;
            bool running = false;
            bool release = !quit;
            bool stored = false;
            database->runBehind([&] {
                std::unique_lock lock(mutex);
                running = true;
                changed.notify_all();
                // A store that waited for the check may still be on its way: it must not wait
                // for this as well, and fails below.
                changed.wait(lock, [&] { return release || !stored; });
            });
            // Its next task, still queued when the close begins: it ends once the library shows
            // closed (bounded).
            if (quit)
                database->runBehind([this] {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                    while (!database->isClosed() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                });
            c.store();
            {
                std::lock_guard lock(mutex);
                stored = true;
            }
            EXPECT_TRUE(check->holds()) << "the store waited for the start's check";
            // Read back before its write: the held value is the one answered.
            if (c.device) {
                Audio::UserAudioDevice read;
                read.database = database.get();
                EXPECT_TRUE(read.loadFromDatabase(uid));
                EXPECT_TRUE(read.settings.bitdepthMaxTo24bit);
            }
            check->letGo();
            {
                std::unique_lock lock(mutex);
                ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return running; }))
                    << "the work queued behind the check never ran";
            }
            if (!quit) {
                // Written behind, by the library's own turn, before any close.
                EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([this] { return !holdsAny(); },
                                                                     std::chrono::minutes(1)))
                    << "the value stored was never written";
                database->runSync([] {});
                EXPECT_EQ(onDisk(c.query), c.row);
                check.reset();
                continue;
            }
            // The quit closes the library on the main thread, as the program does; the work is
            // let go once the close has queued its own task behind it, or has closed the queue.
            const auto queued = database->queuedTaskCount();
            std::thread releasing([&] {
                while (!database->isClosed() && database->queuedTaskCount() <= queued) std::this_thread::yield();
                {
                    std::lock_guard lock(mutex);
                    release = true;
                }
                changed.notify_all();
            });
            database->close();
            releasing.join();
            check.reset();
            EXPECT_EQ(onDisk(c.query), c.row);
        }
    }
}

}  // namespace
}  // namespace TestFile_presenters_settings_StoresDuringTheStartCheckTest
}  // namespace Corvelane::Testing
