// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The proposal of a certified device: the popup's content built from the manufacturer's
// record and the device in use, and the same content as the remote apps' "U" event.

#include "audio/devices/CertifiedDevicePopupState.h"
#include "audio/devices/MfrAudioDevice.h"
#include "audio/output/AudioDeviceDescription.h"

#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Audio {

struct CertifiedDeviceProposal {
    struct ModelItem {
        std::string name;
        std::string imageUrl;
        bool hasRecommendedSettings = false;
    };

    std::string title;
    std::string text;
    std::string buttonText;
    std::string modelId;
    // Only an https address; anything else from the service is left out.
    std::string manufacturerPageUrl;
    std::string deviceCapabilities;
    std::string deviceModelSelectRequest;
    std::vector<ModelItem> deviceModels;
    std::optional<std::size_t> selectedModel;
    bool deviceHasAlreadyRecommendedSettings = false;
    std::string cachedImage;
    std::string selectedDeviceImageUrl;

    // `stored` is the user's own record of the device, when there is one. Main thread.
    static CertifiedDeviceProposal build(const MfrAudioDevice& record, const AudioDeviceDescription& device,
                                         const std::optional<UserAudioDevice>& stored);
    // Whether the device's stored settings already are the recommended ones of model
    // `index` of `record` (false for a model without them, or no such model). Any thread.
    static bool storedSettingsAreRecommended(const MfrAudioDevice& record, std::int64_t index,
                                             const std::optional<UserAudioDevice>& stored);
    // "PCM: 24/384 kHz - DSD 256 - <renderer text>". Any thread.
    static std::string capabilityLine(const AudioDeviceDescription& device);
    // The popup's rules for this content.
    CertifiedDevicePopupState popupState() const;
    // "U" and the event's JSON text, as sent to every remote app. Any thread.
    std::string remoteEvent() const;
};

}  // namespace Corvelane::Audio
