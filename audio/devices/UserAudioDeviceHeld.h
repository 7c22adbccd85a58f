// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device rows stored and not yet written (UserAudioDevice::store), of each library.

#include "audio/devices/UserAudioDevice.h"

#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Audio {

// The held row of `modelId` in `database`, if any. Any thread.
std::optional<UserAudioDevice> heldUserAudioDevice(const Data::LibraryDatabase& database, const std::string& modelId);
// Every row held for `database`. Any thread.
std::vector<UserAudioDevice> heldUserAudioDevices(const Data::LibraryDatabase& database);
// Holds `row` for its library and queues its write: false once the library is closed. Main
// thread, or any thread while the start's check holds the file.
bool holdUserAudioDevice(const UserAudioDevice& row);

}  // namespace Corvelane::Audio
