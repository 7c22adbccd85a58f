#pragma once
// The look of the interface: the Fusion style with our palette, light or dark after the
// desktop's colour scheme, and the interface font. Rubik is not packaged on Debian, so the
// font falls back to DejaVu Sans.

namespace Corvelane::Ui {

enum class Appearance { Light, Dark };

// The desktop's colour scheme: "CORVELANE_APPEARANCE" ("light" or "dark") when set, else
// the lightness of the palette the platform gave the application.
Appearance desktopAppearance();

// Style, palette and font for the whole application. Main thread, after the application exists.
void applyLook(Appearance appearance, bool largeFont);

// The sizes of the design are in device-independent pixels at scale 1; Qt's point sizes
// scale with the logical dots per inch. This converts one into the other for a font.
double pointSizeFor(double designSize);

// The family every interface text uses.
const char* interfaceFontFamily();

}  // namespace Corvelane::Ui
