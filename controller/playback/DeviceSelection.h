// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the choice of the output device reads besides the controller: the preferred output
// type, whether a device can be driven in Direct Mode, and the text of the alert shown when a
// device cannot be opened. The choice itself is the playback controller's (selectAudioDevice
// and its neighbours).

#include "audio/output/AudioDeviceDescription.h"

#include <string>

namespace Corvelane::Controller {

// "PreferredAudioDeviceType" when above 0, else 1 when the older "PreferredAudioDeviceIsNetwork"
// is set, else that value (0 or less: local). 1 network renderer, 2 Chromecast.
int preferredDeviceType();

// False for a device that plays somewhere else than this computer's own output (AirPlay,
// Bluetooth): Direct Mode cannot drive it.
bool isCaptureSourceDevice(const Audio::AudioDeviceDescription& device);

// The alert text: `format`'s placeholder filled with the engine's `message`, cut to 511 bytes
// at a character boundary.
std::string deviceErrorText(const std::string& format, const std::string& message);

}  // namespace Corvelane::Controller
