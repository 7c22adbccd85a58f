// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small logo a streaming page's header shows beside its title: which service's artwork,
// drawn with which flags. The window layer draws it. Main thread (reads the theme).

#include <cstdint>
#include <optional>

namespace Corvelane::Theme {

enum class ServiceLogoArt { qobuz, hraStreaming, tidal };

struct ServiceLogoDrawing {
    ServiceLogoArt art = ServiceLogoArt::qobuz;
    bool darkMode = false;
    bool enabled = true;
    bool pressed = false;

    bool operator==(const ServiceLogoDrawing&) const = default;
};

// The logo of stored service number `service` (0 Qobuz, 1 HRA, 2 TIDAL) in the theme of the
// moment; none for any other value, negative ones included.
std::optional<ServiceLogoDrawing> serviceSmallLogo(std::int32_t service, bool enabled, bool pressed);

}  // namespace Corvelane::Theme
