// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every control of the detailed audio settings page as data: what it is called, what it
// offers, what it writes, what it says to a screen reader, and when it is shown and usable.
// One table serves every host that draws the page; a host looks a control up by name, hands
// it the new value, and shows the value that was kept. Main thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Settings {

class AudioSettingsEngine;
class AudioSettingsPresenter;

enum class AudioRowKind { toggle, menu, slider, sliderWithField, stepper, button };
// The page's sections; a change re-evaluates only the rows of the sections it touches.
enum class AudioRowGroup { computer, loading, processing, upsampling, volume, dacVolume, dacInput };

// What the rules read: the settings mirror and the player's state, taken once per evaluation.
struct AudioRowsContext {
    bool playing = false;
    int deviceKind = 0;
    bool certified = false;
    bool manufacturerOverride = false;
    bool nativeDsdSelectable = true;
    bool hogMode = true;
    bool directModeSupported = false;
    bool directModeOn = false;
    bool integerModeSupported = true;
    bool integerModeOn = true;
    std::uint32_t upsamplingType = 0;
    std::uint32_t algorithm = 2;
    bool deviceHasDsdRates = false;
    std::uint32_t channelCount = 2;
    bool offers24BitLimit = false;
    bool effectsOn = false;
    bool hasEffects = false;
    std::array<bool, 4> slotUsed{};
    bool softwareVolumeAvailable = true;
    bool dacVolumeAvailable = false;
    // The system tuning switch: its options and restore-all answer only while it is on.
    bool hostTuneOn = false;
};

// Shown or hidden, usable or greyed, and the priority of the layout constraint that
// collapses the row (1 open; 999 collapsed, 995 for the upsampling groups).
struct AudioRowState {
    bool visible = true;
    bool enabled = true;
    int collapsePriority = 1;
};

struct AudioSettingsRow {
    std::string_view control;
    std::string_view titleKey;
    AudioRowKind kind = AudioRowKind::toggle;
    AudioRowGroup group = AudioRowGroup::computer;
    // A menu's item keys, in index order; empty for menus the settings fill (effects, targets).
    std::vector<std::string_view> menuKeys;
    // A switch's screen-reader text after a change.
    std::string_view accessibilityOn;
    std::string_view accessibilityOff;
    // The user default the page writes itself; empty when a settings setter stores the value.
    std::string_view userDefault;
    // A slider's or field's range.
    double minimum = 0;
    double maximum = 0;
    AudioRowState (*rule)(const AudioRowsContext&) = nullptr;
};

// The table, in the page's order.
const std::vector<AudioSettingsRow>& audioSettingsRows();
// A row by its control's name; null for none.
const AudioSettingsRow* findAudioSettingsRow(std::string_view control);

// The context of the presenter now. The engine's failures (no audio system, no selected
// device) leave the mirror's values in place.
AudioRowsContext audioRowsContext(const AudioSettingsPresenter& presenter, const AudioSettingsEngine* engine);
// Every row's state, indexed like the table.
std::vector<AudioRowState> evaluateAudioSettingsRows(const AudioRowsContext& context);
// Only the rows of one section, written into `states` (sized like the table); the number
// of rows evaluated.
std::size_t evaluateAudioSettingsRows(const AudioRowsContext& context, AudioRowGroup group,
                                      std::vector<AudioRowState>& states);

// The value a control shows now, in the numbers applyAudioSettingsRow takes: a switch's 0 or
// 1, a menu's index (an effect slot's 0 for no effect), a slider's or field's number, the
// stepper's step in dB. 0 for a control not in the table.
double audioSettingsRowValue(const AudioSettingsPresenter& presenter, std::string_view control);

// A control's new value: a switch's 0 or 1, a menu's index, a slider's or field's number.
struct AudioRowChange {
    bool applied = false;
    // The value both controls of the pair show afterwards: the number clamped to its range.
    double shown = 0;
    // A switch's screen-reader text for its new state.
    std::string accessibility;
};
// Clamps the value to the control's range, hands it to the settings (never as a remote
// change) or writes the page's own user default, and tells the remote clients where the
// settings do not. A value that is not a number changes nothing.
AudioRowChange applyAudioSettingsRow(AudioSettingsPresenter& presenter, std::string_view control, double value);
// The same from a text field's text: a number, else nothing changes.
AudioRowChange applyAudioSettingsText(AudioSettingsPresenter& presenter, std::string_view control,
                                      std::string_view text);

// Which items of a menu may be chosen. The DSD targets: DSD64 always, the others when the
// device takes them. The upsampling types: "to DSD" only for a device that takes DSD (a
// stored "to DSD" stays selected, greyed).
std::vector<bool> audioDsdTargetItemsEnabled(const std::vector<std::uint32_t>& supportedDsdRates);
std::vector<bool> audioUpsamplingTypeItemsEnabled(bool deviceHasDsdRates);

// The text under the buffer slider: "<n> MB".
std::string audioBufferSizeText(std::uint64_t mebibytes);

}  // namespace Corvelane::Settings
