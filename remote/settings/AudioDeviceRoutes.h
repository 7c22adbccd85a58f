// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio routes under "/settings/audio": the audio-devices event "D" and its
// subscription, the choice of output device, local engine and renderer interface, and the
// audio settings pages.

#include "remote/settings/NetworkInterfaces.h"
#include "remote/settings/RemoteAudioSystem.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

class NetworkRemoteControl;
class RemoteServer;

// The options a device request carries; -1 (or any value out of range) leaves one as it is.
struct AudioDeviceOverrides {
    int deviceKind = 0;
    int nativeDsdIndex = -1;
    int mqaOverride = -1;
    int upnpMaxPcmRate = -1;
    int upnpMaxDsdRate = -1;
    int upnpMaxPcmBitdepth = -1;
    int upnpAvoidRawPcm = -1;
    int upnpUniversalGapless = -1;
    int chromecastForceHires = -1;
};

// The step pages of the audio settings, by the identifier a client puts in the path.
// Nothing for a word that names no step (compared with case).
std::optional<int> audioSettingsPageOf(const std::string& identifier);

// Event "D" at a level (1: the selected device; 2 or more: everything), with the renderer
// interfaces and the stored interface choice. Any thread.
std::string audioDevicesEventText(const RemoteAudioDevices& devices, int level,
                                  const std::vector<NetworkInterface>& interfaces,
                                  const std::string& storedInterface);

// Sends event D to every client by its own subscription level, unless the skip flag takes
// this one. Throws "Audio system not started" / "No selected audio device" as the audio
// system does. Main thread.
void sendAudioDevicesEvent(NetworkRemoteControl& control);

// After the audio system changed: the desktop's refresh, then event D. A failure to build
// the event is logged, never thrown: this runs inside main-queue jobs. Main thread.
void notifyAudioSystemChanged(NetworkRemoteControl& control);

// Stores the request's options and writes them into the selected device once the switch
// is over, then sends the event with the new values. Main thread.
void applyAudioDeviceOverrides(NetworkRemoteControl& control, const AudioDeviceOverrides& overrides);

void addAudioDeviceRoutes(RemoteServer& server);

}  // namespace Corvelane::Remote
