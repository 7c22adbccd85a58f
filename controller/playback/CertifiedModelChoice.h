// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user, or a remote app, picks one of the models the certified-device popup proposes:
// the popup's text, its button and whether the device already has the model's recommended
// settings change at once in the popup's state; the window and every remote app are brought
// up to date once the model's picture has arrived (an empty one when it could not be
// fetched).

#include "audio/devices/MfrAudioDevice.h"
#include "audio/devices/UserAudioDevice.h"
#include "controller/playback/CertifiedDevicePicture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Controller {

struct CertifiedModelChoiceLinks {
    // The user's stored record of the device and the maker's record, read at each choice.
    std::function<std::optional<Audio::UserAudioDevice>()> storedDevice;
    std::function<std::optional<Audio::MfrAudioDevice>()> makerRecord;
    // Fetches a picture and calls `done` once with its bytes (null when it failed), on any
    // thread.
    std::function<void(const std::string& url, std::function<void(std::shared_ptr<const std::string>)> done)> fetchPicture;
    std::function<void(const CertifiedDeviceViewUpdate&)> view;
    // Whether the popup is still the one shown (the remote apps hear only of that one).
    std::function<bool(const CertifiedDevicePopupModel&)> isCurrent;
    std::shared_ptr<Remote::RemoteControl> remote;
};

// Makes model `index` the chosen one. False, changing nothing and fetching nothing, for the
// model already chosen and for an index that names none (a negative one included: a menu
// without selection, or a stale remote request). Main thread.
bool selectCertifiedModel(const std::shared_ptr<CertifiedDevicePopupModel>& popup, std::int64_t index,
                          const CertifiedModelChoiceLinks& links);

}  // namespace Corvelane::Controller
