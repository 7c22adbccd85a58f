// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The look of the interface: the Fusion style with a palette made from the theme's colour
// table (presenters/theme/Palette.h), light or dark after the "DarkMode" switch that the drawings
// read too, and the interface font after "UseLargeFont". Rubik is not packaged on Debian, so the
// font falls back to DejaVu Sans.

#include "presenters/theme/Palette.h"

#include <array>

namespace Corvelane::Ui {

enum class Appearance { Light, Dark };

// "CORVELANE_APPEARANCE" ("light" or "dark"), for tests and screenshots: when set, it turns the
// dark-mode switch for this run (nothing is stored). Before the first applyLook().
void applyAppearanceOverride();

// Style, palette and font for the whole application after the two theme switches. Main thread,
// after the application exists.
void applyLook();
// Sets the two switches first (tests and previews).
void applyLook(Appearance appearance, bool largeFont);

// Looks again and asks every widget of the application to reload its theme: a View or Button
// repaints in the new colours and fonts without a new window. Nothing without an application.
void reloadTheme();

// Which colour of the theme fills each role of the Fusion palette (the active and inactive
// groups; the disabled group's texts take controlDisabled).
struct PaletteRole {
    int role;  // a QPalette::ColorRole
    Theme::Colour colour;
};
const std::array<PaletteRole, 14>& paletteRoles();

// The sizes of the design are in device-independent pixels at scale 1; Qt's point sizes
// scale with the logical dots per inch. This converts one into the other for a font.
double pointSizeFor(double designSize);

// The family every interface text takes: the first installed of the font chain (Rubik, Inter,
// DejaVu Sans), logged once.
const char* interfaceFontFamily();

}  // namespace Corvelane::Ui
