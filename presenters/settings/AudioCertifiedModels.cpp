// SPDX-License-Identifier: GPL-3.0-or-later
// The certified models of the selected output device: the manufacturer's record kept in the
// library or fetched from the device service, the choice shown for it, and its chosen model's
// settings taken by the user's record of the device and by the live device.

#include "presenters/settings/AudioSettingsPresenter.h"

#include "audio/devices/MfrAudioDevice.h"
#include "audio/devices/OnlineDeviceService.h"
#include "audio/devices/UserAudioDevice.h"
#include "audio/output/AudioDeviceDescription.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Corvelane::Settings {

namespace {

// A kept record is used without asking the service while its service date is this recent.
constexpr std::int64_t kCertifiedRecordFreshSeconds = 604800;

std::optional<Audio::AudioDeviceDescription> certifiedModelsDevice(const std::shared_ptr<AudioSettingsEngine>& engine)
{
    if (!engine) return std::nullopt;
    try {
        return engine->selectedDevice();
    } catch (const std::exception&) {
        return std::nullopt;  // no audio system yet
    }
}

std::shared_ptr<const Audio::OnlineDeviceService> certifiedModelsService(
    const std::shared_ptr<const Audio::OnlineDeviceService>& configured)
{
    return configured ? configured
                      : std::make_shared<const Audio::OnlineDeviceService>(Audio::OnlineDeviceService::fromSettings());
}

}  // namespace

void AudioSettingsPresenter::proposeCertifiedDeviceModel()
{
    const auto device = certifiedModelsDevice(m_links.engine);
    const auto database = m_links.libraryDatabase ? m_links.libraryDatabase() : nullptr;
    if (!device || !database || !m_links.showCertifiedModels) return;
    Audio::MfrAudioDevice record;
    record.database = database.get();
    if (record.loadFromDatabase(device->makeUid())) m_links.showCertifiedModels(record);
}

void AudioSettingsPresenter::lookUpCertifiedModels()
{
    const auto device = certifiedModelsDevice(m_links.engine);
    const auto database = m_links.libraryDatabase ? m_links.libraryDatabase() : nullptr;
    if (!device || !database) return;
    const std::string uid = device->makeUid();
    if (uid.empty() || std::find(failedModelLookups.begin(), failedModelLookups.end(), uid) != failedModelLookups.end())
        return;
    std::optional<Audio::MfrAudioDevice> kept(std::in_place);
    kept->database = database.get();
    if (!kept->loadFromDatabase(uid)) kept.reset();
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    if (kept && kept->cloudLastModified + kCertifiedRecordFreshSeconds >= now) {
        Dispatch::runOnMain([weak = weak_from_this(), record = *kept] {
            if (const auto presenter = weak.lock()) presenter->m_offerCertifiedModels(record);
        });
        return;
    }
    const auto keptDate = kept ? std::optional<std::int64_t>(kept->cloudLastModified) : std::nullopt;
    // `database` rides with the completion, which the pool holds until it has run.
    certifiedModelsService(m_links.deviceService)
        ->fetchAndStoreAsync(
            uid, database.get(),
            [weak = weak_from_this(), database, uid, keptDate](std::optional<Audio::MfrAudioDevice> fetched) {
                const auto presenter = weak.lock();
                if (!presenter) return;
                // No record, or one that does not read: not asked again until the next run.
                if (!fetched) {
                    presenter->failedModelLookups.push_back(uid);
                    return;
                }
                const bool unchanged = keptDate && *keptDate == fetched->cloudLastModified;
                if (!unchanged && fetched->selectedDeviceModel()) presenter->applyCertifiedModel(*fetched, true);
                presenter->m_offerCertifiedModels(*fetched);
            },
            std::move(kept));
}

void AudioSettingsPresenter::m_offerCertifiedModels(const Audio::MfrAudioDevice& record)
{
    const auto& offer = m_links.offerCertifiedModels ? m_links.offerCertifiedModels : m_links.showCertifiedModels;
    if (offer) offer(record);
}

bool AudioSettingsPresenter::applyCertifiedModel(const Audio::MfrAudioDevice& record, bool certified)
{
    const auto* model = record.selectedDeviceModel();
    const auto database = m_links.libraryDatabase ? m_links.libraryDatabase() : nullptr;
    if (!model || !database || record.modelId.empty()) return false;
    Audio::UserAudioDevice user;
    user.database = database.get();
    if (!user.loadFromDatabase(record.modelId)) {
        user = Audio::UserAudioDevice{};
        user.database = database.get();
        user.modelId = record.modelId;
        user.settings.fromPreferences(record.deviceType);
    }
    user.deviceType = record.deviceType;
    user.manufacturer = record.manufacturer;
    user.modelName = model->modelName;
    user.cloudLastModified = record.cloudLastModified;
    user.localLastModified = static_cast<std::int64_t>(std::time(nullptr));
    // The maker's values replace the device's, but not how the user converts the stream, nor
    // the two switches that mean full-level output.
    const auto processing = user.settings.processing;
    const bool volumeControlOff = user.settings.disableVolumeControl;
    const bool maxVolumeAlertOff = user.settings.disableMaxVolumeAlert;
    user.settings = model->settings;
    user.settings.processing = processing;
    user.settings.disableVolumeControl = volumeControlOff;
    user.settings.disableMaxVolumeAlert = maxVolumeAlertOff;
    if (certified) user.settings.manufacturerCertified = true;
    // Held, not waited for: made now, the write would hold the window until the start's check
    // had answered.
    if (!user.store()) {
        logMessage("Certified device model: the device's record could not be stored", Util::LogError);
        return false;
    }
    // A device in use takes the stored settings when it is opened next.
    const auto device = certifiedModelsDevice(m_links.engine);
    if (!device || device->makeUid() != user.modelId || m_links.engine->deviceStarted()) return true;
    m_links.engine->changeSelectedDevice([&user](Audio::AudioDeviceSettings& settings) { settings = user.settings; });
    m_reselect();
    return true;
}

// The override switch back off: the manufacturer's settings again, from the kept record or,
// without one, from the service.
void AudioSettingsPresenter::m_reapplyCertifiedModel()
{
    const auto device = certifiedModelsDevice(m_links.engine);
    const auto database = m_links.libraryDatabase ? m_links.libraryDatabase() : nullptr;
    if (!device || !database) return;
    const std::string uid = device->makeUid();
    Audio::MfrAudioDevice record;
    record.database = database.get();
    if (record.loadFromDatabase(uid)) {
        applyCertifiedModel(record, false);
        return;
    }
    certifiedModelsService(m_links.deviceService)
        ->fetchAndStoreAsync(uid, database.get(),
                             [weak = weak_from_this(), database](std::optional<Audio::MfrAudioDevice> fetched) {
                                 const auto presenter = weak.lock();
                                 if (presenter && fetched) presenter->applyCertifiedModel(*fetched, false);
                             });
}

}  // namespace Corvelane::Settings
