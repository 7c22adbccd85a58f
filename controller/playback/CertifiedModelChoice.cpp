// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/CertifiedModelChoice.h"

#include "audio/devices/CertifiedDeviceProposal.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RemoteControl.h"

namespace Corvelane::Controller {

// Switches the popup's proposal to another model in two stages. The choice, its texts and the
// recommended-settings flag are written before the return; the picture follows through a callback
// that hands over to applyCertifiedModelPicture, which tells the window and the remote apps.
bool selectCertifiedModel(const std::shared_ptr<CertifiedDevicePopupModel>& popup, std::int64_t index,
                          const CertifiedModelChoiceLinks& links)
{
    if (!popup) return false;
    auto& proposal = popup->proposal;
    // With three models 0 to 2 pass, while 3 and -1 are refused; an empty list refuses every
    // index.
    if (index < 0 || static_cast<std::uint64_t>(index) >= proposal.deviceModels.size()) return false;
    const auto chosen = static_cast<std::size_t>(index);
    if (proposal.selectedModel && *proposal.selectedModel == chosen) return false;

    // A reference into the list: deviceModels must not be changed before the fetch below has read
    // the address.
    const auto& model = proposal.deviceModels[chosen];
    proposal.selectedModel = chosen;
    proposal.selectedDeviceImageUrl = model.imageUrl;
    const auto record = links.makerRecord ? links.makerRecord() : std::nullopt;
    // The order matters: `record` is tested before it is dereferenced, and the stored device is
    // read only for a model that has recommended settings.
    proposal.deviceHasAlreadyRecommendedSettings =
        model.hasRecommendedSettings && record &&
        Audio::CertifiedDeviceProposal::storedSettingsAreRecommended(*record, index,
                                                                     links.storedDevice ? links.storedDevice() : std::nullopt);
    // Assigned afresh, so repeated choices do not pile up apply lines.
    proposal.text = Util::localizedString("SettingsCertDevText");
    if (model.hasRecommendedSettings) proposal.text += "\n" + Util::localizedString("SettingsCertDevApplyText");
    popup->buttonTitles = {Util::localizedString("OkButton")};
    // The previous model's picture is not this one's.
    popup->picture.clear();
    proposal.cachedImage.clear();

    // The window and the remote apps see the new choice once its picture is there (or its
    // download failed): texts and picture arrive together, never a text over a stale picture.
    const std::weak_ptr<CertifiedDevicePopupModel> weak = popup;
    // The links are copied because the callback can outlive the caller's object; the popup is held
    // weakly, so a pending download does not keep a closed one alive.
    auto arrived = [weak, view = links.view, isCurrent = links.isCurrent,
                    remote = links.remote](std::shared_ptr<const std::string> bytes) {
        // The fetch may answer on any thread, but the popup is changed on the main one.
        Dispatch::runOnMain([weak, view, isCurrent, remote, bytes] {
            applyCertifiedModelPicture(weak, bytes, view, isCurrent, remote.get());
        });
    };
    // Without a fetcher the same path runs with null bytes, so the new texts still reach the view.
    if (links.fetchPicture)
        links.fetchPicture(model.imageUrl, std::move(arrived));
    else
        arrived(nullptr);
    return true;
}

}  // namespace Corvelane::Controller
