// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text roles of the settings pages and the face, size and colour each takes in the
// normal and the large font size. Pure: tested without a widget.

#include "presenters/theme/Palette.h"

#include <optional>
#include <string>

namespace Corvelane::Ui {

enum class SettingsRole { title, subtitle, label, button, popup };

struct SettingsRoleStyle {
    std::string face;
    double size = 13;
    // None: the control draws its text in its own colour.
    std::optional<Theme::Colour> colour;
};

SettingsRoleStyle settingsRoleStyle(SettingsRole role, bool largeFont);

// The widest a page's top separator may grow.
inline double settingsTopLineMaxWidth(bool largeFont)
{
    return largeFont ? 1040 : 800;
}

}  // namespace Corvelane::Ui
