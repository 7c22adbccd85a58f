// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/devices/CertifiedDevicePopupState.h"

#include "foundation/log/Log.h"
#include "foundation/system/SystemInfo.h"

namespace Corvelane::Audio {

bool CertifiedDevicePopupState::selectModel(std::int64_t index)
{
    if (index < 0 || static_cast<std::uint64_t>(index) >= modelCount)
        return false;
    if (selectedModel && *selectedModel == static_cast<std::size_t>(index))
        return false;
    selectedModel = static_cast<std::size_t>(index);
    return true;
}

void CertifiedDevicePopupState::applyRecommendedSettings()
{
    deviceHasAlreadyRecommendedSettings = true;
    applyOn = true;
}

std::pair<int, std::string> CertifiedDevicePopupState::answer() const
{
    const int index = selectedModel ? static_cast<int>(*selectedModel) : -1;
    return {index, applyOn ? "1" : ""};
}

bool isAllowedManufacturerPage(const std::string& address)
{
    // The address comes from the online service: a file: or custom-scheme address would
    // start a local handler, and plain http can be rewritten on the way.
    const bool https = address.rfind("https://", 0) == 0 && address.size() > 8 && Util::isBrowserUrl(address);
    if (!https && !address.empty())
        logMessage("Manufacturer page refused (https only): " + address.substr(0, 200), 2);
    return https;
}

}  // namespace Corvelane::Audio
