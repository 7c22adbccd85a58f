// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/SettingsRoles.h"

namespace Corvelane::Ui {

// Maps each text role to its face, its size for the chosen font setting and its colour, if it has
// one.
SettingsRoleStyle settingsRoleStyle(SettingsRole role, bool largeFont)
{
    // The large size comes first: size(18.5, 14) gives 14 in the normal setting.
    const auto size = [largeFont](double large, double normal) { return largeFont ? large : normal; };
    switch (role) {
    case SettingsRole::title:
        return {"Rubik-Medium", size(18.5, 14), Theme::Colour::text};
    case SettingsRole::subtitle:
        return {"Rubik-Regular", size(17.5, 13), Theme::Colour::tertiaryText};
    case SettingsRole::label:
        return {"Rubik-Regular", size(17.5, 13), Theme::Colour::secondaryText};
    case SettingsRole::button:
        return {"Rubik-Regular", size(17.5, 13), std::nullopt};
    case SettingsRole::popup:
        return {"Rubik-Regular", size(16, 12), std::nullopt};
    }
    // Reached only by a value outside the enum.
    return {};
}

}  // namespace Corvelane::Ui
