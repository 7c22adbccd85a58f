// SPDX-License-Identifier: GPL-3.0-or-later
// The certified models of the selected device against a loopback device service: the kept
// record while it is recent, the service's otherwise, what a reply changes in the user's
// record and the live device, and the replies that change nothing.

#include "presenters/settings/AudioSettingsPresenter.h"

#include "audio/devices/MfrAudioDevice.h"
#include "audio/devices/OnlineDeviceService.h"
#include "audio/devices/UserAudioDevice.h"
#include "foundation/util/Strings.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/settings/AudioSettingsFakes.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_AudioCertifiedModelsTest {
namespace {

using Settings::AudioSettingsPresenter;

// Runs the audio settings presenter against a loopback HTTP server and a library database, and
// checks what a lookup of certified models leaves behind. A test may store an earlier record with
// keep(), sets the server's reply, starts the lookup and runs the main queue until the result
// shows. It then compares the records handed to the chooser, the user's record, the fake engine's
// device and the requests the server saw. Status and body have to be set before the lookup starts,
// as the server answers from them.
constexpr std::int64_t kDay = 86400;

// Formats seconds since 1970 as UTC text, so 86400 gives "1970-01-02T00:00:00Z". The same count
// gives the same date, which the equal-date test relies on.
std::string serviceDate(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

struct CertifiedModelsFixture {
    CertifiedModelsFixture()
    {
        Util::registerUserDefaults();
        Audio::OnlineDeviceService::Options options;
        options.baseUrl = server.url("/api/");
        options.allowLoopbackPicturesForTesting = true;
        AudioSettingsPresenter::Links links;
        links.engine = engine;
        // The empty owner makes this a non-owning pointer: it is not null, but releasing it
        // deletes nothing, since the fixture's library keeps the database.
        links.libraryDatabase = [this] { return std::shared_ptr<Data::LibraryDatabase>(std::shared_ptr<void>(), library.db.get()); };
        links.deviceService = std::make_shared<const Audio::OnlineDeviceService>(options);
        links.showCertifiedModels = [this](const Audio::MfrAudioDevice& record) { shown.push_back(record); };
        presenter = AudioSettingsPresenter::create(std::move(links));
        Dispatch::MainQueue::instance().runPending();
        uid = engine->device->makeUid();
    }

    // The service's record: models "One" (its picture missing on the server) and "Two".
    std::string reply(std::int64_t date, int selected = 0) const
    {
        // The selected number is an index, 0 for One and 1 for Two. The two models share no
        // setting, so the user's record tells which one was applied.
        return R"({"modelId":"whatever","deviceType":"local","manufacturer":"Maker","cloudLastModified":")" +
               serviceDate(date) + R"(","selectedModel":)" + std::to_string(selected) +
               R"(,"brandImageUrl":")" + server.url("/pictures/brand.png") + R"(","deviceModels":[)" +
               R"({"modelName":"One","imageUrl":")" + server.url("/pictures/one.png") +
               R"(","settings":{"bitdepthMaxTo24bit":true,"disableVolumeControl":true,"disableMaxVolumeAlert":true,)"
               R"("processing":{"srcModel":"sox"}}},)" +
               R"({"modelName":"Two","imageUrl":")" + server.url("/pictures/two.png") +
               R"(","settings":{"muteDuringSampleRateChange":true}}]})";
    }
    // Stores a reply as if an earlier lookup had kept it. The id is replaced because records are
    // looked up by the device's uid. A failed save returns from this method only; the test goes
    // on.
    void keep(std::int64_t date, std::int64_t selected)
    {
        auto record = Audio::MfrAudioDevice::fromJson(reply(date, static_cast<int>(selected)), library.db.get());
        record.modelId = uid;
        ASSERT_TRUE(library.db->runSync([&] { return record.saveToDatabase(); }));
    }
    std::optional<Audio::UserAudioDevice> userRecord()
    {
        Audio::UserAudioDevice user;
        user.database = library.db.get();
        if (!user.loadFromDatabase(uid)) return std::nullopt;
        return user;
    }
    // Lists the lookups only: pictures are requested under /pictures/ and left out, so they can't
    // disturb the expected counts.
    std::vector<std::string> recordRequests() const
    {
        std::vector<std::string> targets;
        for (const auto& request : server.requests())
            if (request.target.rfind("/api/", 0) == 0) targets.push_back(request.target);
        return targets;
    }
    bool waitFor(const std::function<bool()>& done)
    {
        return Dispatch::MainQueue::instance().runUntil(done, std::chrono::seconds(30));
    }

    LibraryFile library;
    std::shared_ptr<AudioSettingsFakes::FakeEngine> engine = std::make_shared<AudioSettingsFakes::FakeEngine>();
    std::shared_ptr<AudioSettingsPresenter> presenter;
    std::vector<Audio::MfrAudioDevice> shown;
    std::string uid;
    std::mutex replyLock;
    int status = 200;
    std::string body;
    // Declared last, so it exists before the constructor's body asks for its address and is
    // destroyed before the lock, status and body that its handler reads.
    LoopbackHttpServer server{[this](const LoopbackRequest& request) {
        if (request.target.rfind("/api/", 0) == 0) {
            std::lock_guard lock(replyLock);
            return LoopbackReply::make(status, body, "application/json");
        }
        return LoopbackReply::make(404, "");  // no picture
    }};
};

TEST(AudioCertifiedModels, ANewRecordIsListedStoredAndAppliedThoughItsPictureFails)
{
    CertifiedModelsFixture f;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    f.body = f.reply(now);
    f.presenter->lookUpCertifiedModels();
    ASSERT_TRUE(f.waitFor([&] { return !f.shown.empty(); }));

    ASSERT_EQ(f.recordRequests(), std::vector<std::string>{"/api/device-models/" + Util::percentEncode(f.uid)});
    // The search starts at 5 to skip the "/api/" prefix; a colon after it would mean the id went
    // out unescaped.
    EXPECT_EQ(f.recordRequests()[0].find(':', 5), std::string::npos) << "the device id is sent encoded";
    const auto& record = f.shown.back();
    ASSERT_EQ(record.deviceModels.size(), 2u);
    EXPECT_EQ(record.deviceModels[1].modelName, "Two");
    EXPECT_EQ(record.modelId, f.uid) << "kept under the id asked for, not the reply's";
    EXPECT_TRUE(record.cachedImage.empty());

    const auto user = f.userRecord();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->modelName, "One");
    EXPECT_TRUE(user->settings.bitdepthMaxTo24bit);
    EXPECT_TRUE(user->settings.manufacturerCertified);
    // Model One's settings name sox, so finding it here would mean the reply had replaced the
    // user's choice.
    EXPECT_NE(user->settings.processing.srcModel, Audio::SrcModel::sox) << "the user's converter stays";
    // A reply must not switch the output to full level behind the user's back.
    EXPECT_FALSE(user->settings.disableVolumeControl);
    EXPECT_FALSE(user->settings.disableMaxVolumeAlert);
    EXPECT_TRUE(f.engine->device->settings.bitdepthMaxTo24bit) << "the live device takes them";
    // The device isn't started, so the new settings go live by selecting the device again, exactly
    // once.
    EXPECT_EQ(f.engine->reselections, 1);
}

TEST(AudioCertifiedModels, AKeptRecordIsUsedWhileItsServiceDateIsRecent)
{
    const struct {
        std::int64_t age;
        bool asks;
    } cases[] = {{6 * kDay, false}, {8 * kDay, true}};
    // At 6 days the kept record is enough, at 8 the service is asked. Its reply is dated now, 8
    // days newer than the kept record, so it is also applied. keep() writes no user record, so one
    // found at the end came from the lookup.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age / kDay);
        CertifiedModelsFixture f;
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        f.keep(now - c.age, 0);
        f.body = f.reply(now);
        f.presenter->lookUpCertifiedModels();
        ASSERT_TRUE(f.waitFor([&] { return !f.shown.empty(); }));
        EXPECT_EQ(f.recordRequests().size(), c.asks ? 1u : 0u);
        EXPECT_EQ(f.userRecord().has_value(), c.asks) << "only a newer record is applied";
    }
}

TEST(AudioCertifiedModels, AReplyOfTheSameDateOnlyShowsTheKeptRecord)
{
    CertifiedModelsFixture f;
    // At 30 days the service is asked, yet its reply carries the same date and so isn't newer. The
    // kept record selects 1 and the reply 0, which shows whose record reached the chooser.
    const auto old = static_cast<std::int64_t>(std::time(nullptr)) - 30 * kDay;
    f.keep(old, 1);
    f.body = f.reply(old, 0);
    f.presenter->lookUpCertifiedModels();
    ASSERT_TRUE(f.waitFor([&] { return !f.shown.empty(); }));
    EXPECT_EQ(f.shown.back().selectedModel, 1) << "the kept record, not the reply";
    EXPECT_FALSE(f.userRecord());
    EXPECT_EQ(f.engine->reselections, 0);
}

TEST(AudioCertifiedModels, ANewerRecordKeepsTheModelTheUserChose)
{
    CertifiedModelsFixture f;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // The reply is newer and selects 0, but the 1 of the kept record carries over. Model Two is
    // therefore applied, and muteDuringSampleRateChange occurs only in its settings.
    f.keep(now - 30 * kDay, 1);
    f.body = f.reply(now, 0);
    f.presenter->lookUpCertifiedModels();
    ASSERT_TRUE(f.waitFor([&] { return !f.shown.empty(); }));
    EXPECT_EQ(f.shown.back().selectedModel, 1);
    const auto user = f.userRecord();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->modelName, "Two");
    EXPECT_TRUE(user->settings.muteDuringSampleRateChange);
}

TEST(AudioCertifiedModels, AFailedLookupIsNotRepeatedInThisRun)
{
    // Each case fails in its own way: by the status although the body is valid JSON, by a body
    // that doesn't parse, and by JSON whose modelId is a number instead of text.
    const struct {
        const char* name;
        int status;
        std::string body;
    } cases[] = {{"no record", 404, "{}"}, {"not JSON", 200, "<html>"}, {"not a record", 200, R"({"modelId":7})"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CertifiedModelsFixture f;
        f.status = c.status;
        f.body = c.body;
        f.presenter->lookUpCertifiedModels();
        // A failed lookup shows nothing, so the wait watches the presenter's list of failures
        // instead.
        ASSERT_TRUE(f.waitFor([&] { return !f.presenter->failedModelLookups.empty(); }));
        f.presenter->lookUpCertifiedModels();
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(f.recordRequests().size(), 1u);
        EXPECT_TRUE(f.shown.empty());
        EXPECT_FALSE(f.userRecord());
        Audio::MfrAudioDevice kept;
        kept.database = f.library.db.get();
        EXPECT_FALSE(kept.loadFromDatabase(f.uid));
    }
}

TEST(AudioCertifiedModels, OverrideOffTakesTheManufacturersSettingsAgain)
{
    // Turning the override off applies the manufacturer's settings even from a recent kept record,
    // which a plain lookup would only show. A kept record dated now needs no request; without one
    // the service is asked once.
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept record" : "from the service");
        CertifiedModelsFixture f;
        const auto now = static_cast<std::int64_t>(std::time(nullptr));
        if (kept) f.keep(now, 0);
        f.body = f.reply(now, 0);
        ASSERT_TRUE(f.presenter->setOverrideManufacturerSettings(true));
        EXPECT_FALSE(f.userRecord());
        ASSERT_TRUE(f.presenter->setOverrideManufacturerSettings(false));
        ASSERT_TRUE(f.waitFor([&] { return f.userRecord().has_value(); }));
        EXPECT_EQ(f.recordRequests().size(), kept ? 0u : 1u);
        EXPECT_TRUE(f.userRecord()->settings.bitdepthMaxTo24bit);
        EXPECT_FALSE(f.engine->device->settings.overrideManufacturerSettings);
    }
}

TEST(AudioCertifiedModels, ADeviceInUseKeepsItsSettingsUntilItOpensAgain)
{
    CertifiedModelsFixture f;
    // Set before the lookup: while the device runs only the stored record may change, and no
    // reselection may interrupt it.
    f.engine->started = true;
    f.body = f.reply(static_cast<std::int64_t>(std::time(nullptr)));
    f.presenter->lookUpCertifiedModels();
    ASSERT_TRUE(f.waitFor([&] { return !f.shown.empty(); }));
    ASSERT_TRUE(f.userRecord());
    EXPECT_TRUE(f.userRecord()->settings.bitdepthMaxTo24bit) << "stored for the next opening";
    EXPECT_FALSE(f.engine->device->settings.bitdepthMaxTo24bit);
    EXPECT_EQ(f.engine->reselections, 0);
}

TEST(AudioCertifiedModels, TheChoiceShowsOnlyForAKeptRecord)
{
    CertifiedModelsFixture f;
    // Both calls are checked without running the main queue, so the choice has to be shown before
    // the call returns.
    f.presenter->proposeCertifiedDeviceModel();
    EXPECT_TRUE(f.shown.empty());
    f.keep(static_cast<std::int64_t>(std::time(nullptr)), 0);
    f.presenter->proposeCertifiedDeviceModel();
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_TRUE(f.server.requests().empty());
}

}  // namespace
}  // namespace TestFile_presenters_settings_AudioCertifiedModelsTest
}  // namespace Corvelane::Testing
