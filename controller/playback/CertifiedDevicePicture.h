// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The certified-device popup once the picture of the model the user picked has arrived: the
// presenter keeps the picture, its view is brought up to date with the popup's state, and
// every remote app gets the same state as the event "updateCertifiedDevice".

#include "audio/devices/CertifiedDeviceProposal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Remote {
class RemoteControl;
}

namespace Corvelane::Controller {

// What the popup's presenter holds while it is open.
struct CertifiedDevicePopupModel {
    Audio::CertifiedDeviceProposal proposal;
    std::vector<std::string> buttonTitles;
    std::vector<std::uint8_t> picture;
};

// What the popup's view shows for that state.
struct CertifiedDeviceViewUpdate {
    std::vector<std::string> buttons;
    std::string message;
    std::string modelRequest;
    int modelRequestPriority = 999;  // 1: the request to choose a model shows
    std::int64_t menuSelection = -1;  // the models menu's selected index, -1 for none
    bool applyShown = false;
    int noSettingsPriority = 999;
    std::string applyTitle;
    bool applyEnabled = false;
    std::vector<std::uint8_t> picture;
};

CertifiedDeviceViewUpdate certifiedDeviceViewUpdate(const CertifiedDevicePopupModel& popup);
// "U" and {"event":"updateCertifiedDevice","text","buttons":[OK],"selectedModel" (null for
// none),"selectedDeviceImageUrl","deviceHasAlreadyRecommendedSettings"}. Any thread.
std::string updateCertifiedDeviceEvent(const Audio::CertifiedDeviceProposal& proposal);

// The downloaded picture (empty or null when the download failed) of the chosen model: kept
// by the popup, shown through `view`, and sent to remote apps while `isCurrent` says the
// popup is still the one shown. Nothing when the popup is gone. Main thread.
void applyCertifiedModelPicture(const std::weak_ptr<CertifiedDevicePopupModel>& popup,
                                const std::shared_ptr<const std::string>& bytes,
                                const std::function<void(const CertifiedDeviceViewUpdate&)>& view,
                                const std::function<bool(const CertifiedDevicePopupModel&)>& isCurrent,
                                Remote::RemoteControl* remote);

}  // namespace Corvelane::Controller
