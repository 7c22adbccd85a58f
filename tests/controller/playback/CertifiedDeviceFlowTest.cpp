// SPDX-License-Identifier: GPL-3.0-or-later
// The certified-device proposal run by the player: shown once for a device with a known
// model and no answer yet, in the window and as event "U", and each kind of answer written
// into the user's record, the live device and the manufacturer's record.

#include "controller/playback/CertifiedDeviceFlow.h"

#include "audio/devices/MfrAudioDevice.h"
#include "audio/devices/OnlineDeviceService.h"
#include "audio/devices/UserAudioDevice.h"
#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/PopupDisplay.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/PlaybackAudioSettingsEngine.h"
#include "remote/core/RecordingRemoteControl.h"
#include "remote/settings/SettingsRoutesTable.h"
#include "tests/controller/playback/PlayerHarness.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>

namespace Corvelane::Controller {
namespace TestFile_controller_playback_CertifiedDeviceFlowTest {
namespace {

using namespace EngineTesting;
using Testing::LoopbackReply;
using Testing::LoopbackRequest;

std::string png(char fill)
{
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(32, fill);
}

class CertifiedDeviceFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        db->createSchema();
        Util::UserDefaults::removeValue("CertifiedDeviceProposalAnswered");
        app->libraryDatabase = db;
        p.controller->appController = app;
        Audio::OnlineDeviceService::Options options;
        options.baseUrl = server.url("/api");
        options.allowLoopbackPicturesForTesting = true;
        pictures = std::make_shared<const Audio::OnlineDeviceService>(options);
        p.controller->deviceService = pictures;
        uid = p.controller->audioOutput->selectedDevice().makeUid();
    }
    void TearDown() override
    {
        app->libraryDatabase.reset();
        Util::UserDefaults::removeValue("CertifiedDeviceProposalAnswered");
    }

    // Two models, the first selected by the service and with processing settings; the second
    // asks for full-level output. `date`: the service's date of the record, seconds since 1970.
    std::string recordJson(bool withSelection, std::optional<std::int64_t> date = std::nullopt) const
    {
        std::string dated;
        if (date) {
            const std::time_t t = static_cast<std::time_t>(*date);
            std::tm parts{};
            gmtime_r(&t, &parts);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
            dated = std::string(R"("cloudLastModified":")") + text + R"(",)";
        }
        return R"({"modelId":")" + uid + R"(","deviceType":"local","manufacturer":"Maker",)" + dated +
            R"("manufacturerPageUrl":"https://maker.example/","brandImageUrl":"https://img.example/b.png",)"
            R"("deviceModels":[{"modelName":"DAC 1","imageUrl":")" + server.url("/pictures/1.png") +
            R"(","settings":{"processing":{"srcModel":"sox"}}},)"
            R"({"modelName":"DAC 2","imageUrl":")" + server.url("/pictures/2.png") +
            R"(","settings":{"bitdepthMaxTo24bit":true,"disableVolumeControl":true}}])" +
            (withSelection ? R"(,"selectedModel":0})" : "}");
    }
    Audio::MfrAudioDevice storeRecord(bool withSelection = true, std::optional<std::int64_t> date = std::nullopt)
    {
        auto record = Audio::MfrAudioDevice::fromJson(recordJson(withSelection, date), db.get());
        EXPECT_TRUE(db->runSync([&] { return record.saveToDatabase(); }));
        return record;
    }
    std::optional<Audio::UserAudioDevice> userRow()
    {
        Audio::UserAudioDevice row;
        row.database = db.get();
        if (!row.loadFromDatabase(uid))
            return std::nullopt;
        return row;
    }
    Audio::MfrAudioDevice storedRecord()
    {
        Audio::MfrAudioDevice record;
        record.database = db.get();
        record.loadFromDatabase(uid);
        return record;
    }
    std::size_t proposals() const
    {
        std::size_t n = 0;
        for (const auto& e : remote->events())
            n += e.kind == "certifiedDevice";
        return n;
    }
    // The requests for pictures and for records of the device service.
    std::size_t requestsUnder(const std::string& prefix) const
    {
        std::size_t n = 0;
        for (const auto& r : server.requests())
            n += r.target.rfind(prefix, 0) == 0;
        return n;
    }
    std::size_t pictureRequests() const { return requestsUnder("/pictures/"); }
    std::size_t recordRequests() const { return requestsUnder("/api/device-models/"); }

    // A settings store of its own: the answered models are kept there, and the cases running
    // beside this one answer for the same model.
    Testing::TempHome home;
    Testing::TempDir dir;
    std::shared_ptr<Data::LibraryDatabase> db = std::make_shared<Data::LibraryDatabase>(dir.file("library.sqlite"));

    // The device service's answer to a record request.
    std::mutex replyMutex;
    std::string recordReply;
    Testing::LoopbackHttpServer server{[this](const LoopbackRequest& request) {
        if (request.target.rfind("/api/device-models/", 0) == 0) {
            std::lock_guard lock(replyMutex);
            return LoopbackReply::make(200, recordReply, "application/json");
        }
        if (request.target == "/pictures/1.png")
            return LoopbackReply::make(200, png('1'), "image/png");
        if (request.target == "/pictures/2.png")
            return LoopbackReply::make(200, png('2'), "image/png");
        return LoopbackReply::make(404, "");
    }};
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<AppController> app = AppController::create(nullptr, remote);
    Player p{{{gen(1, 44100), 1.0}}};
    std::shared_ptr<const Audio::OnlineDeviceService> pictures;
    std::string uid;
};

TEST_F(CertifiedDeviceFlow, ShownOnceForAnUncertifiedDeviceAndNotAgainAfterTheAnswer)
{
    storeRecord();
    p.controller->offerCertifiedModels(storedRecord());
    ASSERT_EQ(proposals(), 1u);
    const auto frame = remote->events().back().frame;
    EXPECT_EQ(frame.rfind(R"(U{"event":"show","popupType":"certifiedDevice","title":"Maker",)", 0), 0u) << frame;
    ASSERT_TRUE(app->currentPopup);
    EXPECT_EQ(app->currentPopup->type, ModalPopupType::certifiedDevice);
    EXPECT_EQ(app->currentPopup->title, "Maker");

    p.controller->offerCertifiedModels(storedRecord());
    EXPECT_EQ(proposals(), 1u) << "once per run";

    // A remote app picks the second model.
    app->answerPopupFromRemote(1, false);
    EXPECT_FALSE(app->currentPopup);
    EXPECT_EQ(remote->events().back().kind, "close");
    const auto user = userRow();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->modelName, "DAC 2");
    ASSERT_TRUE(p.waitFor([&] { return storedRecord().selectedModel == std::optional<std::int64_t>(1); }));
    EXPECT_EQ(storedRecord().cachedImage, png('2'));

    // The next run: the user has answered for this model.
    p.controller->proposedModelIds.clear();
    p.controller->offerCertifiedModels(storedRecord());
    EXPECT_EQ(proposals(), 1u);
}

// Without a model chosen the popup offers "ask me later": that answer names no model, so the
// next run proposes the device again.
TEST_F(CertifiedDeviceFlow, AskMeLaterProposesTheDeviceAgainAtTheNextRun)
{
    storeRecord(false);
    p.controller->offerCertifiedModels(storedRecord());
    ASSERT_EQ(proposals(), 1u);
    ASSERT_TRUE(app->currentPopup && app->currentPopup->viewAnswer);
    EXPECT_EQ(app->currentPopup->buttons, std::vector<std::string>{Util::localizedString("SettingsCertDevAskMeLaterButton")});
    // The window's one button, nothing picked in it.
    const auto [index, value] = app->currentPopup->viewAnswer(0);
    EXPECT_EQ(index, -1);
    const auto answer = app->currentPopup->onButton;
    answer(index, value);
    p.pump();

    p.controller->proposedModelIds.clear();
    p.controller->offerCertifiedModels(storedRecord());
    EXPECT_EQ(proposals(), 2u) << "asked again";
}

// A model picked in the window's menu (the first, whose maker recommends settings): the answer
// follows at once; once the model's picture is in, the popup shows the model's text, its
// picture and its apply button, and every remote app gets "U". The model already picked
// fetches and sends nothing again.
TEST_F(CertifiedDeviceFlow, AModelPickedInTheWindowShowsItsTextAndPictureAndReachesTheRemoteApps)
{
    storeRecord(false);
    p.controller->offerCertifiedModels(storedRecord());
    const auto popup = app->currentPopup;
    ASSERT_TRUE(popup && popup->pickModel && popup->viewAnswer);
    EXPECT_TRUE(popup->modelRequestShown) << "two models and none chosen";
    EXPECT_FALSE(popup->applyShown);
    EXPECT_TRUE(popup->devicePicture.empty());
    const std::string shownText = popup->message;
    const auto eventsBefore = remote->events().size();

    popup->pickModel(0);
    EXPECT_EQ(popup->viewAnswer(0).first, 0);
    ASSERT_TRUE(p.waitFor([&] { return !popup->devicePicture.empty(); })) << "no picture came";
    EXPECT_EQ(std::string(popup->devicePicture.begin(), popup->devicePicture.end()), png('1'));
    EXPECT_EQ(popup->message,
              Util::localizedString("SettingsCertDevText") + "\n" + Util::localizedString("SettingsCertDevApplyText"));
    EXPECT_NE(popup->message, shownText);
    EXPECT_EQ(popup->buttons, std::vector<std::string>{Util::localizedString("OkButton")});
    EXPECT_EQ(popup->selectedModel, 0);
    EXPECT_FALSE(popup->modelRequestShown);
    EXPECT_TRUE(popup->applyShown);
    EXPECT_TRUE(popup->applyEnabled);
    EXPECT_EQ(popup->applyTitle, Util::localizedString("SettingsCertDevSettingsApply"));
    ASSERT_EQ(remote->events().size(), eventsBefore + 1);
    const auto frame = remote->events().back().frame;
    EXPECT_EQ(frame.rfind(R"(U{"event":"updateCertifiedDevice",)", 0), 0u) << frame;
    EXPECT_NE(frame.find(R"("selectedModel":0,"selectedDeviceImageUrl":")" + server.url("/pictures/1.png") + "\""),
              std::string::npos)
        << frame;

    const auto picturesAsked = pictureRequests();
    popup->pickModel(0);
    p.pump();
    EXPECT_EQ(pictureRequests(), picturesAsked);
    EXPECT_EQ(remote->events().size(), eventsBefore + 1);

    // The apply button: the answer applies the settings, the button says so and rests.
    ASSERT_TRUE(popup->applySettings);
    popup->applySettings();
    EXPECT_EQ(popup->viewAnswer(0), (std::pair<int, std::string>(0, "1")));
    EXPECT_FALSE(popup->applyEnabled);
    EXPECT_EQ(popup->applyTitle, Util::localizedString("SettingsCertDevSettingsApplied"));
}

// Once the chosen model's picture is in, the device is selected again with the stored
// settings, as the audio settings show it.
TEST_F(CertifiedDeviceFlow, TheDeviceIsSelectedAgainWhenTheChosenModelsPictureArrives)
{
    const auto record = storeRecord();
    int selections = 0;
    p.controller->audioSystemChangedHandler = [&] { ++selections; };
    applyChosenModel(app, p.controller, record, 1, false, pictures);
    ASSERT_TRUE(p.waitFor([&] { return selections > 0; })) << "no selection followed the picture";
    EXPECT_EQ(storedRecord().cachedImage, png('2'));
    EXPECT_EQ(p.controller->audioOutput->selectedDevice().settings, userRow()->settings);
    p.controller->audioSystemChangedHandler = [] {};
}

// While the device plays, the chosen model's settings wait for the stop: then the device opens
// again with them, though it is the preferred device and already in use.
TEST_F(CertifiedDeviceFlow, WhileTheDevicePlaysItIsSelectedAgainOnceStopped)
{
    const auto record = storeRecord();
    Util::UserDefaults::setString("PreferredAudioDeviceUID", p.controller->audioOutput->selectedDevice().uid);
    p.start();
    ASSERT_EQ(p.controller->playbackState(), 1);
    int selections = 0;
    p.controller->audioSystemChangedHandler = [&] { ++selections; };
    applyChosenModel(app, p.controller, record, 1, false, pictures);
    // The stored settings are put on the device in the job that then asks for the new opening.
    ASSERT_TRUE(p.waitFor([&] { return p.controller->audioOutput->selectedDevice().settings == userRow()->settings; }))
        << "the picture never came";
    EXPECT_EQ(selections, 0) << "not while it plays";
    p.controller->stop();
    EXPECT_TRUE(p.waitFor([&] { return selections > 0; })) << "no selection once stopped";
    p.controller->audioSystemChangedHandler = [] {};
}

// The device the player opens is looked up by the audio settings, the one lookup the program
// runs: a kept record more than 7 days old is asked for again, the newer record is stored,
// applied and offered once; the next opening uses the fresh record without asking.
TEST_F(CertifiedDeviceFlow, EachOpenedDeviceIsLookedUpByTheSettingsAndOfferedOnce)
{
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    storeRecord(true, now - 8 * 86400);
    {
        std::lock_guard lock(replyMutex);
        recordReply = recordJson(true, now);
    }
    Settings::AudioSettingsPresenter::Links links;
    std::weak_ptr<PlaybackController> weakPlayback = p.controller;
    links.engine = Settings::playbackAudioSettingsEngine([weakPlayback] { return weakPlayback.lock(); });
    links.libraryDatabase = [this] { return db; };
    links.deviceService = pictures;
    links.showCertifiedModels = [this](const Audio::MfrAudioDevice& record) {
        showCertifiedDeviceProposal(*app, *p.controller, record);
    };
    links.offerCertifiedModels = [this](const Audio::MfrAudioDevice& record) { p.controller->offerCertifiedModels(record); };
    const auto presenter = Settings::AudioSettingsPresenter::create(std::move(links));
    app->audioSettings = presenter;

    // The remote's device route and the window's chooser pick a device through this.
    const auto device = p.controller->audioOutput->selectedDevice();
    const OutputDeviceChoice choice{0, device.uid, device.modelUid, "Test DAC"};
    bool opened = false;
    ASSERT_TRUE(p.controller->chooseOutputDevice(choice, [&] { opened = true; }));
    ASSERT_TRUE(p.waitFor([&] { return opened && proposals() == 1; }));
    EXPECT_EQ(recordRequests(), 1u);
    EXPECT_EQ(presenter->dacName, "Test DAC") << "the preferred device read again";
    ASSERT_TRUE(p.waitFor([&] { return userRow().has_value(); }));
    EXPECT_EQ(userRow()->modelName, "DAC 1");

    opened = false;
    ASSERT_TRUE(p.controller->chooseOutputDevice(choice, [&] { opened = true; }));
    ASSERT_TRUE(p.waitFor([&] { return opened; }));
    p.pump();
    EXPECT_EQ(recordRequests(), 1u) << "the stored record is fresh";
    EXPECT_EQ(proposals(), 1u) << "offered once per run";
    app->audioSettings.reset();
}

// A remote app's "showPlaysWithCorvelanePopup" action reaches the audio settings as the
// program composes them: the choice shows in the window and as event "U" for the kept record,
// also for a model answered before (the user asked for it); without a kept record nothing shows.
TEST_F(CertifiedDeviceFlow, TheRemoteActionShowsTheChoiceForTheKeptRecord)
{
    Settings::AudioSettingsPresenter::Links links;
    std::weak_ptr<PlaybackController> weakPlayback = p.controller;
    links.engine = Settings::playbackAudioSettingsEngine([weakPlayback] { return weakPlayback.lock(); });
    links.libraryDatabase = [this] { return db; };
    links.showCertifiedModels = [this](const Audio::MfrAudioDevice& record) {
        showCertifiedDeviceProposal(*app, *p.controller, record);
    };
    const auto presenter = Settings::AudioSettingsPresenter::create(std::move(links));
    const auto action = Remote::findSettingsAction("showPlaysWithCorvelanePopup");
    ASSERT_TRUE(action);

    presenter->runAction(*action);
    EXPECT_EQ(proposals(), 0u) << "no kept record";
    EXPECT_FALSE(app->currentPopup);

    storeRecord();
    presenter->runAction(*action);
    ASSERT_EQ(proposals(), 1u);
    EXPECT_EQ(remote->events().back().frame.rfind(R"(U{"event":"show","popupType":"certifiedDevice",)", 0), 0u)
        << remote->events().back().frame;
    ASSERT_TRUE(app->currentPopup);
    EXPECT_EQ(app->currentPopup->type, ModalPopupType::certifiedDevice);
    EXPECT_EQ(app->currentPopup->deviceModels, (std::vector<std::string>{"DAC 1", "DAC 2"}));

    app->answerPopupFromRemote(0, false);
    EXPECT_FALSE(app->currentPopup);
    presenter->runAction(*action);
    EXPECT_EQ(proposals(), 2u) << "asked for again after an answer";
    EXPECT_TRUE(app->currentPopup);
}

TEST_F(CertifiedDeviceFlow, TheWindowAnswersWithTheModelChosenInIt)
{
    storeRecord();
    p.controller->offerCertifiedModels(storedRecord());
    ASSERT_TRUE(app->currentPopup && app->currentPopup->viewAnswer);
    // Nothing picked in the view: the service's model, without applying; nothing changes.
    EXPECT_EQ(app->currentPopup->viewAnswer(0), (std::pair<int, std::string>(0, "")));
}

TEST_F(CertifiedDeviceFlow, EachAnswerChangesWhatItShould)
{
    struct Case {
        const char* name;
        std::int64_t index;
        bool apply;
        bool rowWritten;
        std::string modelName;
        bool pictureFetched;
    };
    const std::vector<Case> cases = {
        {"the selected model without apply changes nothing", 0, false, false, "", false},
        {"the selected model with apply takes its settings, no picture", 0, true, true, "DAC 1", false},
        {"another model writes the row and the live settings and fetches its picture", 1, false, true, "DAC 2", true},
        {"an index past the list stores the preference-backed settings", 7, false, true, "", false},
        {"no model chosen counts as past the list", -1, true, true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db->runSync([&] {
            db->connection().exec("DELETE FROM USER_AUDIO_DEVICES");
            db->connection().exec("DELETE FROM MFR_AUDIO_DEVICES");
        });
        const auto record = storeRecord();
        p.controller->audioOutput->updateSelectedDevice([](Audio::AudioDeviceDescription& d) {
            d.settings = Audio::AudioDeviceSettings();
        });
        const auto picturesBefore = pictureRequests();
        applyChosenModel(app, p.controller, record, c.index, c.apply, pictures);
        const auto user = userRow();
        ASSERT_EQ(user.has_value(), c.rowWritten);
        // The picture's step ends on the main queue, putting the stored settings back on the
        // device.
        if (c.pictureFetched) {
            ASSERT_TRUE(p.waitFor([&] {
                return storedRecord().selectedModel == std::optional<std::int64_t>(c.index) &&
                       p.controller->audioOutput->selectedDevice().settings == user->settings;
            }));
        }
        p.pump();
        EXPECT_EQ(pictureRequests() - picturesBefore, c.pictureFetched ? 1u : 0u);
        const auto live = p.controller->audioOutput->selectedDevice().settings;
        if (!user) {
            EXPECT_FALSE(live.manufacturerCertified) << "the live device is untouched";
            continue;
        }
        EXPECT_EQ(user->modelName, c.modelName);
        // Certified as such without a model; a model brings its own flag (none here).
        EXPECT_EQ(user->settings.manufacturerCertified, !record.isModelIndex(c.index));
        EXPECT_FALSE(user->settings.disableVolumeControl) << "full-level output stays the user's choice";
        EXPECT_EQ(live, user->settings) << "the live device runs the stored settings";
        if (c.index == 1) {
            EXPECT_TRUE(user->settings.bitdepthMaxTo24bit);
        }
        if (c.index == 0) {
            EXPECT_EQ(user->settings.processing.srcModel, Audio::SrcModel::sox);
        }
    }
}

}  // namespace
}  // namespace TestFile_controller_playback_CertifiedDeviceFlowTest
}  // namespace Corvelane::Controller
