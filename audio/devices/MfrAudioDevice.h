// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A manufacturer's record for one device model id, as the online device service publishes
// it: the brand, the manufacturer's page, the models the device can be with their pictures
// and recommended settings, and which model is meant. Kept in MFR_AUDIO_DEVICES (the 20
// most recently saved).

#include "audio/devices/UserAudioDevice.h"
#include "audio/output/AudioDeviceSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Audio {

struct MfrAudioDevice {
    struct DeviceModel {
        std::string modelName;
        std::string imageUrl;
        AudioDeviceSettings settings;
        bool hasProcessingSettings = false;

        // One model of the service's reply. Throws std::runtime_error
        // "MfrAudioDevice::DeviceModel JSON error". Any thread.
        static DeviceModel fromJson(std::string_view jsonObject);
    };

    static constexpr std::size_t kKeptRecords = 20;

    std::string modelId;
    AudioDeviceType deviceType = AudioDeviceType::local;
    std::string manufacturer;
    std::string manufacturerNameOverride;
    std::string manufacturerPageUrl;
    std::int64_t cloudLastModified = 0;
    std::int64_t localAddedDate = 0;
    std::vector<DeviceModel> deviceModels;
    // As the service or the row gives it; it may point past the models, so read it through
    // selectedDeviceModel.
    std::optional<std::int64_t> selectedModel;
    std::string brandImageUrl;
    std::string cachedImage;
    Data::LibraryDatabase* database = nullptr;

    // The selected model, or null when there is no selection or it is out of range.
    const DeviceModel* selectedDeviceModel() const;
    // Whether `index` names one of the models.
    bool isModelIndex(std::int64_t index) const;

    // The user's record after the certified-device popup's answer: model `index` chosen,
    // `apply` to take its recommended settings; `stored` is the user's row when there is one.
    // Nothing when nothing changes (the same model, without apply). The model's settings are
    // taken, its processing only when it has some, but never its volume-control and
    // maximum-volume-alert switches: those mean full-level output and stay the user's.
    // `now` is the local modification time in seconds. Any thread.
    std::optional<UserAudioDevice> userRecordForChoice(std::int64_t index, bool apply,
                                                       const std::optional<UserAudioDevice>& stored,
                                                       std::int64_t now) const;

    // The service's reply for one model id. Throws std::runtime_error "UserAudioDevice JSON
    // error" for a missing or wrong required member, or a model's own error. Any thread.
    static MfrAudioDevice fromJson(std::string_view jsonObject, Data::LibraryDatabase* database);
    // Fills the record from the row of `modelId`; false without a row, with an unknown
    // device type or unreadable models. Any thread but the database thread (blocks on it).
    bool loadFromDatabase(const std::string& modelId);
    // Writes the record as its row, then keeps only the 20 most recently saved rows.
    // Database thread.
    bool saveToDatabase();
};

}  // namespace Corvelane::Audio
