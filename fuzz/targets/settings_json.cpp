// SPDX-License-Identifier: GPL-3.0-or-later
// A device's settings record from its stored JSON text, written back.

#include <string_view>

#include "audio/output/AudioDeviceSettings.h"
#include "fuzz/support/FuzzTarget.h"

using namespace Corvelane;

CORVELANE_FUZZ_TARGET(settings_json)
{
    const auto settings = Audio::AudioDeviceSettings::fromJson(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)settings.toJson(Audio::AudioDeviceType::local);
    return 0;
}
