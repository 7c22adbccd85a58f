// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/theme/ServiceLogo.h"

#include "presenters/theme/Palette.h"

namespace Corvelane::Theme {

std::optional<ServiceLogoDrawing> serviceSmallLogo(std::int32_t service, bool enabled, bool pressed)
{
    // Compared unsigned: a negative number read back is no service either.
    const auto number = static_cast<std::uint32_t>(service);
    if (number > 2) return std::nullopt;
    constexpr ServiceLogoArt kArts[] = {ServiceLogoArt::qobuz, ServiceLogoArt::hraStreaming, ServiceLogoArt::tidal};
    return ServiceLogoDrawing{kArts[number], darkModeEnabled(), enabled, pressed};
}

}  // namespace Corvelane::Theme
