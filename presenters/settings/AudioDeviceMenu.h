// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output-device chooser's content as a record: one row per local device and per network
// device, the network interfaces to search renderers on, the warning while playback holds the
// device, and the network part's visibility. Rebuilt whole from the selection model at each
// change; the interface draws it. Main thread.

#include "audio/devices/AudioDeviceSelectionModel.h"
#include "remote/settings/NetworkInterfaces.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Corvelane::Settings {

struct AudioDeviceMenuRow {
    bool network = false;
    std::size_t index = 0;  // within its group
    std::string title;
    double fontSize = 12;
    // The device in use or the one being switched to: drawn in the text colour.
    bool highlighted = false;
    bool selecting = false;
    bool enabled = true;
    bool on = false;
    Audio::SelectableDevice device;
};

struct AudioDeviceMenuState {
    bool settingsButtonsHidden = false;
    int settingsButtonsConstraint = 1;
    std::vector<AudioDeviceMenuRow> rows;
    std::vector<std::string> interfaceItems;
    int selectedInterface = -1;  // none without interfaces
    std::string warningText;
    int warningConstraint = 990;
    bool separatorHidden = false;
    bool networkLabelHidden = false;
    bool interfacesButtonHidden = false;
    int interfacesConstraint = 1;
    int networkStackConstraint = 1;
    bool alertHidden = true;
    int alertConstraint = 999;
};

// `storedInterface` is the user default "UPnpNetworkInterface"; `largeFont` the large-font
// option.
AudioDeviceMenuState buildAudioDeviceMenu(const Audio::AudioDeviceSelectionModel& model, bool playing,
                                          const std::vector<Remote::NetworkInterface>& interfaces,
                                          const std::string& storedInterface, bool largeFont);

}  // namespace Corvelane::Settings
