// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One certified audio-device model, as listed on the certified-device page.

#include <string>

namespace Corvelane::Data {

// The audio output subsystem's device-model database fills these.
struct DeviceModelEntry {
    std::string name;
    std::string imageUrl;
    bool hasRecommendedSettings = false;

    bool operator==(const DeviceModelEntry&) const = default;
};

}  // namespace Corvelane::Data
