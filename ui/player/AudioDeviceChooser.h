// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output device chooser of the transport bar's output button: the local devices, then the
// network players, the interface the players are searched on, and a link to the audio
// settings; a click on a row makes that device the one in use. It is the controller's device
// selection while it is open and asks to be let go when it closes. Main thread.

#include "audio/devices/AudioDeviceSelectionModel.h"
#include "remote/settings/NetworkInterfaces.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Corvelane::Controller {
class AudioDeviceSelectionModel;
}

namespace Corvelane::Ui {

struct AudioDeviceChooserLinks {
    // The lists the chooser reads, looked up at each refresh.
    std::function<Audio::AudioDeviceSelectionModel::Sources()> sources;
    // While the output plays its device cannot change: the rows are greyed.
    std::function<bool()> playing = [] { return false; };
    // The pick, stored as the preferred device and opened: false when refused, else `done` on
    // the main queue once the switch is over.
    std::function<bool(const Audio::SelectableDevice&, std::function<void()> done)> choose;
    // The interfaces the players may be searched on, and the one chosen: stored, then the
    // search starts again there.
    std::function<std::vector<Remote::NetworkInterface>()> interfaces = [] { return std::vector<Remote::NetworkInterface>(); };
    std::function<void(const std::string& interfaceId)> chooseInterface = [](const std::string&) {};
    std::function<void()> rescan = [] {};
    // A popup over the main window: a title, its text, one button.
    std::function<void(const std::string& title, const std::string& text)> showError = [](const std::string&, const std::string&) {};
    std::function<void()> openSettings = [] {};
    // The chooser closed: whoever holds it lets it go, and its button comes back.
    std::function<void()> closed = [] {};
    // The button it opens beside: above the transport bar's output button, or below the
    // settings page's device button.
    std::function<QWidget*(bool fromSettingsPage)> button = [](bool) { return static_cast<QWidget*>(nullptr); };
};

std::shared_ptr<Controller::AudioDeviceSelectionModel> makeAudioDeviceChooser(AudioDeviceChooserLinks links);

// A visible widget of the program by its object name (the transport bar's buttons); null
// without one.
QWidget* findShownWidget(const char* objectName);

}  // namespace Corvelane::Ui
