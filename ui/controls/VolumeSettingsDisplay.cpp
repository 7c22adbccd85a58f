// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/VolumeSettingsDisplay.h"

#include "foundation/strings/LocalizedString.h"

#include <charconv>
#include <cmath>

namespace Corvelane::Ui {

// Builds what the volume settings show from plain values, keeping nothing between calls: the step
// becomes a number, takes the user's separator and goes into the translated pattern, while the
// enabled flags follow from whether the output runs.
std::string volumeStepText(double stepDb, const std::string& decimalSeparator)
{
    char digits[64];
    // An infinite or NaN step would otherwise be spelled out as a word, so it shows as zero.
    const double value = std::isfinite(stepDb) ? stepDb : 0.0;
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1).ptr;
    std::string number(digits, end);
    // std::to_chars ignores the locale and writes a point: 0.5 with a comma as separator gives
    // "0,5".
    if (const auto point = number.find('.'); point != std::string::npos) number.replace(point, 1, decimalSeparator);
    return Util::fillPlaceholders(Util::localizedString("%.1fdB"), {number});
}

VolumeSettingsDisplay volumeSettingsDisplay(const VolumeSettingsState& state, bool outputRunning,
                                            const std::string& decimalSeparator)
{
    VolumeSettingsDisplay d;
    const bool locked = outputRunning;
    d.warningText = locked ? Util::localizedString("SettingsAudioDisabledOnPlayback") : std::string();
    d.noWarningPriority = locked ? 1 : 990;
    d.levellingEnabled = !locked;
    d.levellingItem = state.levellingMode;
    d.stepText = volumeStepText(state.volumeStep, decimalSeparator);
    d.stepButtonsEnabled = !locked;
    d.maxLevel = state.maxLevel;
    d.maxLevelEnabled = !locked;
    d.softwareSwitchOn = state.softwareVolumeActive;
    // The one control with a second condition: stopping the output doesn't unlock it unless
    // software volume is available.
    d.softwareSwitchEnabled = !locked && state.softwareVolumeAvailable;
    return d;
}

}  // namespace Corvelane::Ui
