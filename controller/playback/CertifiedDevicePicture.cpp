// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/CertifiedDevicePicture.h"

#include "foundation/strings/LocalizedString.h"
#include "remote/core/RemoteControl.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

// Turns the popup's state into what the window draws and what the remote apps are sent. The flow
// starts in applyCertifiedModelPicture, which stores the fetched bytes in the popup and only then
// builds the window's update and the remote event, so both describe the same state. The two
// builders only read what they are given.
CertifiedDeviceViewUpdate certifiedDeviceViewUpdate(const CertifiedDevicePopupModel& popup)
{
    const auto& p = popup.proposal;
    const Audio::CertifiedDevicePopupState state = p.popupState();
    CertifiedDeviceViewUpdate view;
    view.buttons = popup.buttonTitles;
    view.message = p.text;
    view.modelRequest = p.deviceModelSelectRequest;
    view.modelRequestPriority = state.selectRequestPriority();
    // The menu has no null, so no choice becomes -1; index 0 is a real model.
    view.menuSelection = p.selectedModel ? std::int64_t(*p.selectedModel) : -1;
    view.applyShown = state.applyShown();
    view.noSettingsPriority = state.noSettingsPriority();
    view.applyTitle = Util::localizedString(state.applyTitleKey());
    view.applyEnabled = state.applyEnabled();
    view.picture = popup.picture;
    return view;
}

std::string updateCertifiedDeviceEvent(const Audio::CertifiedDeviceProposal& p)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // The length is passed along, so a text is not cut at a zero byte. The writer escapes quotes
    // and line breaks, such as the break selectCertifiedModel puts before the apply text.
    const auto str = [&w](const std::string& s) { w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size())); };
    w.StartObject();
    w.Key("event");
    w.String("updateCertifiedDevice");
    w.Key("text");
    str(p.text);
    w.Key("buttons");
    w.StartArray();
    str(Util::localizedString("OkButton"));
    w.EndArray();
    w.Key("selectedModel");
    if (p.selectedModel)
        w.Uint64(*p.selectedModel);
    else
        w.Null();
    w.Key("selectedDeviceImageUrl");
    str(p.selectedDeviceImageUrl);
    w.Key("deviceHasAlreadyRecommendedSettings");
    w.Bool(p.deviceHasAlreadyRecommendedSettings);
    w.EndObject();
    // The "U" stands before the JSON, so the returned string as a whole does not parse as JSON.
    return "U" + std::string(buffer.GetString(), buffer.GetSize());
}

void applyCertifiedModelPicture(const std::weak_ptr<CertifiedDevicePopupModel>& weak,
                                const std::shared_ptr<const std::string>& bytes,
                                const std::function<void(const CertifiedDeviceViewUpdate&)>& view,
                                const std::function<bool(const CertifiedDevicePopupModel&)>& isCurrent,
                                Remote::RemoteControl* remote)
{
    // The lock keeps the popup alive until both receivers have been served.
    const auto popup = weak.lock();
    if (!popup) return;
    // Null bytes empty both copies of the picture, and the updates below still go out.
    popup->picture = bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
    popup->proposal.cachedImage = bytes ? *bytes : std::string();
    if (view) view(certifiedDeviceViewUpdate(*popup));
    // An empty `isCurrent` counts as not current: nothing is sent. The view above is updated
    // without this test.
    if (remote && isCurrent && isCurrent(*popup)) remote->sendCertifiedDevicePopup(updateCertifiedDeviceEvent(popup->proposal));
}

}  // namespace Corvelane::Controller
