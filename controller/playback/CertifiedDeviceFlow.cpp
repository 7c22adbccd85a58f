// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/CertifiedDeviceFlow.h"

#include "audio/devices/CertifiedDeviceProposal.h"
#include "audio/devices/MfrAudioDevice.h"
#include "audio/devices/OnlineDeviceService.h"
#include "audio/devices/UserAudioDevice.h"
#include "audio/output/AudioOutput.h"
#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/playback/CertifiedDevicePicture.h"
#include "controller/playback/CertifiedModelChoice.h"
#include "controller/playback/DeviceSettingsSync.h"
#include "controller/playback/PlaybackController.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RemoteControl.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <stdexcept>

namespace Corvelane::Controller {

namespace {

std::shared_ptr<const Audio::OnlineDeviceService> serviceOf(const PlaybackController& playback)
{
    if (playback.deviceService)
        return playback.deviceService;
    return std::make_shared<const Audio::OnlineDeviceService>(Audio::OnlineDeviceService::fromSettings());
}

std::optional<Audio::UserAudioDevice> loadUserRecord(Data::LibraryDatabase* database, const std::string& modelId)
{
    Audio::UserAudioDevice user;
    user.database = database;
    if (!database || !user.loadFromDatabase(modelId))
        return std::nullopt;
    return user;
}

// The models whose proposal the user answered, in any way: never proposed again.
constexpr const char* kAnsweredSetting = "CertifiedDeviceProposalAnswered";

bool wasAnswered(const std::string& modelId)
{
    const auto answered = Util::UserDefaults::getStringList(kAnsweredSetting);
    return std::find(answered.begin(), answered.end(), modelId) != answered.end();
}

void rememberAnswer(const std::string& modelId)
{
    if (modelId.empty() || wasAnswered(modelId))
        return;
    auto answered = Util::UserDefaults::getStringList(kAnsweredSetting);
    answered.push_back(modelId);
    Util::UserDefaults::setStringList(kAnsweredSetting, answered);
}

// The stored settings put back on the selected device; false without an engine or device.
bool reapplyStoredSettings(PlaybackController& playback, Data::LibraryDatabase& database)
{
    if (!playback.audioOutput)
        return false;
    return playback.audioOutput->updateSelectedDevice(
        [&database](Audio::AudioDeviceDescription& device) { applyStoredDeviceSettings(database, device); });
}

// The picture of the chosen model arrived (or did not): the manufacturer's record remembers
// the choice and the picture, then the device takes its stored settings again. Any thread
// but the main and database threads.
void onModelImageLoaded(const std::shared_ptr<Data::LibraryDatabase>& database,
                        const std::weak_ptr<PlaybackController>& weakPlayback, const std::string& modelId,
                        std::int64_t index, const std::string& bytes)
{
    if (bytes.empty())
        logMessage("AudioDevice selection: error loading device model image for model " + modelId, Util::LogError);
    Audio::MfrAudioDevice record;
    record.database = database.get();
    if (!record.loadFromDatabase(modelId))
        return;
    record.selectedModel = index;
    record.cachedImage = bytes;
    if (!record.modelId.empty())
        database->runSync([&] { return record.saveToDatabase(); });
    // The device is then selected again, so it opens with the chosen model's settings; while
    // it plays, once playback has stopped.
    Dispatch::runOnMain([database, weakPlayback] {
        const auto playback = weakPlayback.lock();
        if (!playback || !reapplyStoredSettings(*playback, *database))
            return;
        if (playback->audioOutput->isRunning())
            playback->deviceReopenPending = true;
        else
            playback->selectAudioDevice(true, nullptr);
    });
}

// The choice as the popup's view shows it: the presenter keeps it and the view reads it.
void showChoiceOnPopup(ModalPopupPresenter& popup, const CertifiedDeviceViewUpdate& update)
{
    popup.selectedModel = update.menuSelection;
    popup.modelRequest = update.modelRequest;
    popup.modelRequestShown = update.modelRequestPriority == Audio::CertifiedDevicePopupState::kShownPriority;
    popup.applyShown = update.applyShown;
    popup.applyTitle = update.applyTitle;
    popup.applyEnabled = update.applyEnabled;
    popup.devicePicture = update.picture;
}

// What a model picked in the window reaches: the record's models and the user's stored
// record of the device, the picture service, the popup's presenter and the remote apps.
CertifiedModelChoiceLinks choiceLinks(AppController& app, const Audio::MfrAudioDevice& record,
                                      std::shared_ptr<const Audio::OnlineDeviceService> pictures,
                                      const std::weak_ptr<ModalPopupPresenter>& presenter)
{
    CertifiedModelChoiceLinks links;
    std::weak_ptr<Data::LibraryDatabase> database = app.libraryDatabase;
    links.storedDevice = [database, modelId = record.modelId] { return loadUserRecord(database.lock().get(), modelId); };
    links.makerRecord = [record] { return std::optional<Audio::MfrAudioDevice>(record); };
    links.fetchPicture = [pictures](const std::string& url,
                                    std::function<void(std::shared_ptr<const std::string>)> done) {
        // The service blocks on the network: never on the main thread.
        Dispatch::runAsync([pictures, url, done = std::move(done)] {
            std::string bytes = pictures ? pictures->fetchPicture(url) : std::string();
            done(bytes.empty() ? nullptr : std::make_shared<const std::string>(std::move(bytes)));
        });
    };
    links.view = [presenter](const CertifiedDeviceViewUpdate& update) {
        const auto popup = presenter.lock();
        if (!popup) return;
        showChoiceOnPopup(*popup, update);
        popup->setButtons(update.buttons);
        popup->setMessage(update.message);
        popup->refreshCertifiedDevice();
        logMessage("Certified device popup shows model " + std::to_string(update.menuSelection) + " with a picture of " +
                       std::to_string(update.picture.size()) + " bytes",
                   Util::LogInfo);
    };
    std::weak_ptr<AppController> weakApp = app.weakSelf();
    links.isCurrent = [weakApp, presenter](const CertifiedDevicePopupModel&) {
        const auto owner = weakApp.lock();
        const auto popup = presenter.lock();
        return owner && popup && owner->currentPopup == popup;
    };
    links.remote = app.remoteControl;
    return links;
}

}  // namespace

void showCertifiedDeviceProposal(AppController& app, PlaybackController& playback, const Audio::MfrAudioDevice& record)
{
    std::optional<Audio::UserAudioDevice> stored;
    if (const auto* selected = record.selectedDeviceModel(); selected && selected->hasProcessingSettings)
        stored = loadUserRecord(app.libraryDatabase.get(), record.modelId);
    if (!playback.audioOutput)
        throw std::runtime_error("Audio system not started");
    const auto device = playback.audioOutput->selectedDevice();
    const auto proposal = Audio::CertifiedDeviceProposal::build(record, device, stored);

    // The window's own choices (the model picked, the apply button) live in this state; its
    // button answers with them.
    auto state = std::make_shared<Audio::CertifiedDevicePopupState>(proposal.popupState());
    std::weak_ptr<AppController> weakApp = app.weakSelf();
    std::weak_ptr<PlaybackController> weakPlayback = playback.weak_from_this();
    auto pictures = serviceOf(playback);
    // What the choice changes while the popup is open: its texts, picture and remote mirror.
    auto choice = std::make_shared<CertifiedDevicePopupModel>();
    choice->proposal = proposal;
    choice->buttonTitles = {proposal.buttonText};
    choice->picture.assign(proposal.cachedImage.begin(), proposal.cachedImage.end());
    AppController* owner = &app;
    app.showFilledPopup(
        ModalPopupType::certifiedDevice,
        [&proposal, state, choice, owner, record, pictures](ModalPopupPresenter& popup) {
            popup.title = proposal.title;
            popup.message = proposal.text;
            popup.buttons = {proposal.buttonText};
            popup.value.clear();
            popup.viewAnswer = [state](int) { return state->answer(); };
            for (const auto& model : proposal.deviceModels) popup.deviceModels.push_back(model.name);
            showChoiceOnPopup(popup, certifiedDeviceViewUpdate(*choice));
            const std::weak_ptr<ModalPopupPresenter> presenter = popup.weak_from_this();
            popup.pickModel = [state, choice, links = choiceLinks(*owner, record, pictures, presenter)](std::int64_t index) {
                // The answer follows the menu at once; the texts and the picture follow once
                // the picture is in.
                state->selectModel(index);
                selectCertifiedModel(choice, index, links);
            };
            popup.applySettings = [state, presenter] {
                state->applyRecommendedSettings();
                const auto shown = presenter.lock();
                if (!shown) return;
                shown->applyEnabled = state->applyEnabled();
                shown->applyTitle = Util::localizedString(state->applyTitleKey());
                shown->refreshCertifiedDevice();
            };
        },
        [weakApp, weakPlayback, record, pictures](int index, const std::string& value) {
            // "Ask me later" names no model: the next run proposes the device again.
            if (record.isModelIndex(index))
                rememberAnswer(record.modelId);
            applyChosenModel(weakApp, weakPlayback, record, index, value == "1" || value == "true", pictures);
        },
        // Remote apps are shown the proposal when the window shows it: it may wait behind a
        // question asked before it.
        [weakApp, event = proposal.remoteEvent()] {
            const auto owner = weakApp.lock();
            if (owner && owner->remoteControl) owner->remoteControl->sendCertifiedDevicePopup(event);
        });
}

void applyChosenModel(const std::weak_ptr<AppController>& weakApp, const std::weak_ptr<PlaybackController>& weakPlayback,
                      const Audio::MfrAudioDevice& record, std::int64_t index, bool apply,
                      std::shared_ptr<const Audio::OnlineDeviceService> pictures)
{
    const auto app = weakApp.lock();
    if (!app || !app->libraryDatabase)
        return;
    const auto database = app->libraryDatabase;
    const bool sameModel = record.selectedModel && *record.selectedModel == index;
    auto user = record.userRecordForChoice(index, apply, loadUserRecord(database.get(), record.modelId),
                                           static_cast<std::int64_t>(std::time(nullptr)));
    if (!user)
        return;
    user->database = database.get();
    // Held, not waited for: made now, the write would hold the window until the start's check
    // had answered.
    if (!user->modelId.empty())
        user->store();

    const auto playback = weakPlayback.lock();
    // The live device takes the new settings when it is the device of this record.
    if (playback && playback->audioOutput)
        playback->audioOutput->updateSelectedDevice([&](Audio::AudioDeviceDescription& device) {
            if (device.makeUid() == user->modelId)
                device.settings = user->settings;
        });

    if (!record.isModelIndex(index) || sameModel) {
        if (!playback || !reapplyStoredSettings(*playback, *database))
            logMessage("AudioDevice selection: Audio system not started", Util::LogError);
        return;
    }
    const std::string url = record.deviceModels[static_cast<std::size_t>(index)].imageUrl;
    Dispatch::runAsync([database, weakPlayback, modelId = record.modelId, index, url, pictures] {
        const std::string bytes = pictures ? pictures->fetchPicture(url) : std::string();
        onModelImageLoaded(database, weakPlayback, modelId, index, bytes);
    });
}

// --- PlaybackController's part ----------------------------------------------------------------

void PlaybackController::offerCertifiedModels(const Audio::MfrAudioDevice& record)
{
    const auto app = appController.lock();
    if (!app || !audioOutput || !audioOutput->hasSelectedDevice())
        return;
    const std::string modelId = audioOutput->selectedDevice().makeUid();
    // A record found for a device no longer selected is not offered.
    if (modelId.empty() || modelId != record.modelId ||
        std::find(proposedModelIds.begin(), proposedModelIds.end(), modelId) != proposedModelIds.end())
        return;
    if (wasAnswered(modelId))
        return;
    proposedModelIds.push_back(modelId);
    try {
        showCertifiedDeviceProposal(*app, *this, record);
    } catch (const std::exception& error) {
        logMessage(std::string("Certified device proposal: ") + error.what(), Util::LogError);
    }
}

}  // namespace Corvelane::Controller
