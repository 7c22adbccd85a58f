// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/AudioDeviceMenu.h"

#include "foundation/strings/LocalizedString.h"

namespace Corvelane::Settings {

// Computes the chooser's whole state in one pass from its arguments and keeps nothing between
// calls. Local rows come first, then network ones, both through one lambda so that they follow the
// same rules. The interface names and their preselection follow, then the playback warning. Last
// come the hidden flags and constraints of the network part, derived from three facts: whether
// there is an error, how many interfaces exist and whether there are network rows.
AudioDeviceMenuState buildAudioDeviceMenu(const Audio::AudioDeviceSelectionModel& model, bool playing,
                                          const std::vector<Remote::NetworkInterface>& interfaces,
                                          const std::string& storedInterface, bool largeFont)
{
    AudioDeviceMenuState state;
    state.settingsButtonsHidden = model.hideSettingsButtons;
    state.settingsButtonsConstraint = model.hideSettingsButtons ? 999 : 1;
    const auto addGroup = [&](const std::vector<Audio::SelectableDevice>& devices, bool network,
                              const std::optional<std::size_t>& selected, const std::optional<std::size_t>& selecting) {
        for (std::size_t index = 0; index < devices.size(); ++index) {
            AudioDeviceMenuRow row;
            row.network = network;
            row.index = index;
            row.title = devices[index].name;
            row.fontSize = largeFont ? 16 : 12;
            // An index beyond the list marks no row.
            row.on = selected == index;
            // An empty optional equals no index, so without a pending switch no row is marked as
            // selecting.
            row.selecting = selecting == index;
            row.highlighted = row.on || row.selecting;
            row.enabled = !playing;
            row.device = devices[index];
            state.rows.push_back(std::move(row));
        }
    };
    addGroup(model.localDevices, false, model.selectedLocalIndex, model.pendingLocalIndex);
    addGroup(model.networkDevices, true, model.selectedNetworkIndex, model.pendingNetworkIndex);

    for (const auto& entry : interfaces)
        state.interfaceItems.push_back(entry.name);
    if (!interfaces.empty()) {
        // The first interface stands in when nothing is stored or the stored id is not in the
        // list.
        state.selectedInterface = 0;
        for (std::size_t n = 0; n < interfaces.size() && !storedInterface.empty(); ++n)
            if (interfaces[n].id == storedInterface) {
                state.selectedInterface = static_cast<int>(n);
                break;
            }
    }

    if (playing) {
        state.warningText = Util::localizedString("SettingsAudioDisabledOnPlayback");
        state.warningConstraint = 1;
    }

    const bool noError = model.networkError.empty();
    const std::size_t interfaceCount = interfaces.size();
    const bool networkRows = !model.networkDevices.empty();
    // A single interface offers no choice: without devices or an error it hides separator and
    // button but keeps the label.
    state.separatorHidden = !networkRows && interfaceCount <= 1 && noError;
    state.networkLabelHidden = interfaceCount == 0 && noError;
    state.interfacesButtonHidden = interfaceCount <= 1 && noError;
    state.interfacesConstraint = interfaceCount == 0 && noError ? 999 : 1;
    // The value 999 needs all three to be absent: rows, interfaces and an error.
    state.networkStackConstraint = networkRows || interfaceCount > 0 ? 1 : (noError ? 999 : 1);
    state.alertHidden = noError;
    state.alertConstraint = noError ? 999 : 1;
    return state;
}

}  // namespace Corvelane::Settings
