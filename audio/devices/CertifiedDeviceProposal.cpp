// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/devices/CertifiedDeviceProposal.h"

#include "foundation/strings/LocalizedString.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>

namespace Corvelane::Audio {

// Builds the content of the certified-device popup and renders it for the two places that show it.
// build combines the manufacturer's record, the device and the user's stored settings into plain
// fields; popupState and remoteEvent then only read those fields. The selected index is copied
// only when it names a model, and the model items keep the record's order, so popupState can index
// them directly. The remote event takes its apply title from popupState, which keeps both displays
// on the same rules.
std::string CertifiedDeviceProposal::capabilityLine(const AudioDeviceDescription& device)
{
    // 16 bits stands when the device lists no stream; otherwise only the first stream counts.
    std::uint32_t bits = 16;
    if (!device.streams.empty()) {
        const auto& stream = device.streams.front();
        const auto& formats = stream.virtualFormats;
        const auto has = [&](std::uint32_t valid) {
            return std::any_of(formats.begin(), formats.end(), [&](const StreamFormat& f) { return f.validBits == valid; });
        };
        bits = 0;
        // A stream that offers both 32 and 24 valid bits but does not allow 32 is shown as 24.
        // Otherwise the widest format wins, with a float format counted as 24: 16-bit integer plus
        // float gives 24.
        if (!formats.empty() && has(32) && has(24) && !stream.allow32Bit) {
            bits = 24;
        } else {
            for (const auto& f : formats)
                bits = std::max<std::uint32_t>(bits, f.isFloat() ? 24 : f.validBits);
        }
    }
    // Whole kilohertz are printed without decimals, others with one: 384000 gives "384", 44100
    // gives "44.1".
    const std::uint32_t rate = device.maxSupportedSampleRate();
    char buffer[256];
    if (rate % 1000 == 0)
        std::snprintf(buffer, sizeof buffer, "PCM: %u/%u kHz", bits, rate / 1000);
    else
        std::snprintf(buffer, sizeof buffer, "PCM: %u/%.1f kHz", bits, rate * 0.001);
    std::string line = buffer;
    // Runs from the highest multiple down and stops at the first supported one, so a device that
    // takes 64, 128 and 256 shows only "DSD 256". With none supported, the part is left out.
    for (std::uint32_t multiple : {1024u, 512u, 256u, 128u, 64u})
        if (device.supportsDsdRate(multiple)) {
            line += " - DSD " + std::to_string(multiple);
            break;
        }
    // Roles other than 0 and 1 add nothing to the line.
    const int role = device.mqaRole();
    if (role == 0)
        line += " - " + Util::localizedString("SettingsAudioMqaRenderer");
    else if (role == 1)
        line += " - " + Util::localizedString("SettingsAudioMqaDecoder");
    return line;
}

CertifiedDeviceProposal CertifiedDeviceProposal::build(const MfrAudioDevice& record, const AudioDeviceDescription& device,
                                                       const std::optional<UserAudioDevice>& stored)
{
    CertifiedDeviceProposal p;
    p.title = record.manufacturerNameOverride.empty() ? record.manufacturer : record.manufacturerNameOverride;
    // Only a sole model is named in the title. With two or more, the title stays the
    // manufacturer's name, which is also what the selection request below inserts.
    if (record.deviceModels.size() == 1) {
        const auto& only = record.deviceModels.front();
        p.title += " - " + (only.settings.modelNameOverride.empty() ? only.modelName : only.settings.modelNameOverride);
    }
    // Null when nothing is selected or the index names no model; every later use of the selection
    // depends on this pointer, not on the raw index.
    const auto* selected = record.selectedDeviceModel();
    if (selected)
        p.selectedModel = static_cast<std::size_t>(*record.selectedModel);
    p.text = Util::localizedString("SettingsCertDevText");
    if (selected && selected->hasProcessingSettings)
        p.text += "\n" + Util::localizedString("SettingsCertDevApplyText");
    p.buttonText = Util::localizedString(selected ? "OkButton" : "SettingsCertDevAskMeLaterButton");
    p.modelId = record.modelId;
    if (isAllowedManufacturerPage(record.manufacturerPageUrl))
        p.manufacturerPageUrl = record.manufacturerPageUrl;
    p.deviceCapabilities = capabilityLine(device);
    if (record.deviceModels.size() >= 2) {
        // The localised text is a format with one string argument: substitute it ourselves
        // rather than hand outside text to printf.
        std::string request = Util::localizedString("SettingsCertDevSelectModel");
        if (const auto at = request.find("%s"); at != std::string::npos)
            request.replace(at, 2, p.title);
        if (request.size() > 255)
            request.resize(255);
        p.deviceModelSelectRequest = request;
    }
    for (const auto& model : record.deviceModels)
        p.deviceModels.push_back({model.modelName, model.imageUrl, model.hasProcessingSettings});
    // The pointer is tested first because the selected index may be dereferenced only when there
    // is one.
    p.deviceHasAlreadyRecommendedSettings = selected && storedSettingsAreRecommended(record, *record.selectedModel, stored);
    p.cachedImage = record.cachedImage;
    p.selectedDeviceImageUrl = selected ? selected->imageUrl : record.brandImageUrl;
    return p;
}

// Only the processing part of the settings is compared, so a user's differences in other settings
// do not make the recommendation count as unapplied.
bool CertifiedDeviceProposal::storedSettingsAreRecommended(const MfrAudioDevice& record, std::int64_t index,
                                                           const std::optional<UserAudioDevice>& stored)
{
    if (!stored || !record.isModelIndex(index)) return false;
    const auto& model = record.deviceModels[static_cast<std::size_t>(index)];
    return model.hasProcessingSettings && stored->settings.processing == model.settings.processing;
}

// Each call returns a new state with applyOn still false; what the user then does in the popup
// does not flow back into the proposal.
CertifiedDevicePopupState CertifiedDeviceProposal::popupState() const
{
    CertifiedDevicePopupState state;
    state.modelCount = deviceModels.size();
    state.selectedModel = selectedModel;
    state.selectedHasSettings = selectedModel && deviceModels[*selectedModel].hasRecommendedSettings;
    state.deviceHasAlreadyRecommendedSettings = deviceHasAlreadyRecommendedSettings;
    return state;
}

std::string CertifiedDeviceProposal::remoteEvent() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // The length is passed along, so the text does not end at an embedded zero byte; the writer
    // does the JSON escaping.
    const auto str = [&w](const std::string& s) { w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size())); };
    w.StartObject();
    w.Key("event");
    w.String("show");
    w.Key("popupType");
    w.String("certifiedDevice");
    w.Key("title");
    str(title);
    w.Key("text");
    str(text);
    w.Key("buttons");
    w.StartArray();
    str(buttonText);
    w.EndArray();
    w.Key("deviceCertifiedLabel");
    str(Util::localizedString("SettingsCertDevTitle"));
    w.Key("manufacturerPageUrl");
    str(manufacturerPageUrl);
    w.Key("deviceCapabilities");
    str(deviceCapabilities);
    w.Key("deviceModels");
    w.StartArray();
    for (const auto& m : deviceModels) {
        w.StartObject();
        w.Key("name");
        str(m.name);
        w.Key("imageUrl");
        str(m.imageUrl);
        w.Key("hasRecommendedSettings");
        w.Bool(m.hasRecommendedSettings);
        w.EndObject();
    }
    w.EndArray();
    // This key is missing altogether when there is no request, while selectedModel below is always
    // present and null when nothing is selected.
    if (!deviceModelSelectRequest.empty()) {
        w.Key("deviceModelSelectRequest");
        str(deviceModelSelectRequest);
    }
    w.Key("selectedModel");
    if (selectedModel)
        w.Int64(static_cast<std::int64_t>(*selectedModel));
    else
        w.Null();
    w.Key("selectedDeviceImageUrl");
    str(selectedDeviceImageUrl);
    w.Key("deviceHasAlreadyRecommendedSettings");
    w.Bool(deviceHasAlreadyRecommendedSettings);
    w.Key("deviceApplyRecommendedSettingsButton");
    str(Util::localizedString(popupState().applyTitleKey()));
    w.Key("deviceRecommendedSettingsAppliedButton");
    str(Util::localizedString("SettingsCertDevSettingsApplied"));
    w.EndObject();
    // The "U" stands before the JSON text, not inside it, so a reader has to strip one character
    // before parsing.
    return "U" + std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace Corvelane::Audio
