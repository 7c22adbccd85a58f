// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the volume settings window shows for its presenter's values: while the audio output runs
// every control is locked and a warning takes its room (the "no warning" room toggle at
// priority 1, else 990); the step shows as "0.5dB" in the user's decimal separator, through the
// translation of "%.1fdB" whose placeholders are filled, never handed to printf. Free of the
// toolkit; any thread.

#include <string>

namespace Corvelane::Ui {

struct VolumeSettingsState {
    // 0 none, 1 by album, 2 by track.
    int levellingMode = 0;
    bool softwareVolumeAvailable = false;
    bool softwareVolumeActive = false;
    double maxLevel = 100;
    double volumeStep = 0.1;
};

struct VolumeSettingsDisplay {
    std::string warningText;
    int noWarningPriority = 990;
    bool levellingEnabled = true;
    int levellingItem = 0;
    std::string stepText;
    bool stepButtonsEnabled = true;
    double maxLevel = 100;
    bool maxLevelEnabled = true;
    bool softwareSwitchOn = false;
    bool softwareSwitchEnabled = false;
};

// The step with one decimal and the given separator, then "dB" as the translation places it.
std::string volumeStepText(double stepDb, const std::string& decimalSeparator);
VolumeSettingsDisplay volumeSettingsDisplay(const VolumeSettingsState& state, bool outputRunning,
                                            const std::string& decimalSeparator);

}  // namespace Corvelane::Ui
