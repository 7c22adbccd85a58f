// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model behind the output-device chooser: the local devices and the network devices
// (UPnP renderers, then Chromecast receivers) as display entries, and which entry of each
// list is the device in use. It owns no device and stores nothing.

#include "audio/output/AudioDeviceDescription.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Audio {

struct SelectableDevice {
    std::int32_t deviceType = 0;
    std::string uid;
    std::string modelUid;
    std::string name;
    std::string consolidatedModelId;
};

class AudioDeviceSelectionModel {
public:
    // Where the lists come from. Each list function copies its engine's list under that
    // engine's lock; an absent engine is an empty function. `currentDevice` gives the device
    // selected in the engine in use, nothing when no engine runs or none is selected.
    struct Sources {
        std::function<std::vector<AudioDeviceDescription>()> localDevices;
        std::function<std::vector<AudioDeviceDescription>()> upnpDevices;
        std::function<std::vector<AudioDeviceDescription>()> chromecastDevices;
        std::function<std::optional<AudioDeviceDescription>()> currentDevice;
        std::function<std::string()> networkError;
        // No local device is listed yet because the sound system has not answered.
        std::function<bool()> localStillLooked;
    };

    // Rebuilds both lists and both selections and clears the pending picks. Never throws.
    // Main thread.
    void refreshDeviceList(const Sources& sources);

    std::vector<SelectableDevice> localDevices;
    std::optional<std::size_t> selectedLocalIndex;
    std::optional<std::size_t> pendingLocalIndex;
    std::vector<SelectableDevice> networkDevices;
    std::optional<std::size_t> selectedNetworkIndex;
    std::optional<std::size_t> pendingNetworkIndex;
    std::string networkError;
    // The local list is empty because it is still being looked for, not because there is none.
    bool localStillLooked = false;
    bool hideSettingsButtons = false;
};

}  // namespace Corvelane::Audio
