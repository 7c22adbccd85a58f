// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's own settings for one output device model, one row of USER_AUDIO_DEVICES,
// with the local and cloud modification dates that drive the settings exchange.

#include "audio/output/AudioDeviceSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Audio {

struct UserAudioDevice {
    using DeviceType = AudioDeviceType;

    std::string modelId;
    DeviceType deviceType = DeviceType::local;
    std::string manufacturer;
    std::string modelName;
    int64_t cloudLastModified = 0;
    int64_t localLastModified = 0;
    AudioDeviceSettings settings;
    Data::LibraryDatabase* database = nullptr;

    // Fills the record from the row of `modelId`; false without a row, without settings,
    // with unreadable settings or an unknown device type. Any thread (blocks on the
    // database thread).
    bool loadFromDatabase(const std::string& modelId);
    // Writes the record as its row (insert or replace). Database thread.
    bool save();
    // Stores the record as its row without waiting where a wait would hold the window: from
    // the main thread, and from any thread while the start's check holds the file (a write
    // made then holds the database thread, and every read behind it, until the check's end).
    // Such a row is held: loadFromDatabase, loadUnsynced and latestCloudModifiedDate answer
    // with it, its write goes behind what keeps the thread busy, and the library's close
    // writes it if it is still held. Written at once elsewhere, inline on the database thread.
    // False once the library is closed, or when a write made at once failed. Any thread.
    bool store() const;
    // The rows whose local changes are newer than their cloud copy, held rows included.
    // Database thread.
    static std::vector<UserAudioDevice> loadUnsynced(Data::LibraryDatabase& database);
    // The latest cloud date as "YYYY-MM-DDThh:mm:ssZ" (UTC), empty without rows; held rows
    // count. Database thread.
    static std::string latestCloudModifiedDate(Data::LibraryDatabase& database);
};

// "YYYY-MM-DDThh:mm:ssZ" (UTC), the form the rows' times travel in. Any thread.
std::string deviceSyncTimeText(std::int64_t seconds);
// Seconds since 1970 when all six numbers read, else 0. Any thread.
std::int64_t deviceSyncTimeFromText(const std::string& text);

}  // namespace Corvelane::Audio
