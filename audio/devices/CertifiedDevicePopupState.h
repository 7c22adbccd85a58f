// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the certified-device popup shows for a manufacturer record: which parts are shown or
// collapsed (layout priorities 1 and 999), the apply button's title and state, the model the
// user picks, and the answer the popup closes with. The view only mirrors this state.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Corvelane::Audio {

struct CertifiedDevicePopupState {
    static constexpr int kShownPriority = 1;
    static constexpr int kCollapsedPriority = 999;

    // Inputs.
    std::size_t modelCount = 0;
    std::optional<std::size_t> selectedModel;
    bool selectedHasSettings = false;
    bool deviceHasAlreadyRecommendedSettings = false;
    bool applyOn = false;

    // The rules, applied to the inputs above.
    bool modelListHidden() const { return modelCount < 2; }
    int modelListPriority() const { return modelListHidden() ? kCollapsedPriority : kShownPriority; }
    int selectRequestPriority() const
    {
        return modelCount >= 2 && !selectedModel ? kShownPriority : kCollapsedPriority;
    }
    bool applyShown() const { return selectedModel.has_value() && selectedHasSettings; }
    int noSettingsPriority() const { return applyShown() ? kShownPriority : kCollapsedPriority; }
    // Localisation key of the apply button's title.
    const char* applyTitleKey() const
    {
        return deviceHasAlreadyRecommendedSettings ? "SettingsCertDevSettingsApplied" : "SettingsCertDevSettingsApply";
    }
    bool applyEnabled() const { return !deviceHasAlreadyRecommendedSettings; }

    // The user picks model `index`: false, changing nothing, for the current model or an
    // index that names no model.
    bool selectModel(std::int64_t index);
    // The apply button pressed: on and disabled until the popup closes.
    void applyRecommendedSettings();
    // What every button of the bar closes with: the selected index (-1 for none) and "1"
    // when the recommended settings are to be applied.
    std::pair<int, std::string> answer() const;
};

// The manufacturer's page is opened and sent to remote apps only as an https address;
// anything else is refused with a log line. Any thread.
bool isAllowedManufacturerPage(const std::string& address);

}  // namespace Corvelane::Audio
