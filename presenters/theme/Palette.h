// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interface's colours and fonts, without a toolkit: every drawn control asks here, and
// both follow the two switches of the general settings, read at every call, so whatever is
// drawn after a switch shows the new theme. Main thread.

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Theme {

// The dark theme and the large interface font. Until the start reads the settings the theme
// is dark and the font normal.
bool darkModeEnabled();
void setDarkModeEnabled(bool on);
bool largeFontEnabled();
void setLargeFontEnabled(bool on);
// Both from the user settings "DarkMode" and "UseLargeFont" (on when not 0). At the start,
// before the first window.
void loadThemeSwitches();

enum class Colour {
    headerBarBg, mainViewBackground, sourceListBackgroundTop, sourceListBackgroundBtm, panelBackground,
    onboardingPanelBackground, panelHeaderBackground, popupControlBackground, settingsBackground,
    settingsControlBg, text, secondaryText, tertiaryText, highlightedText, listHeaderText, listHeaderSeparator,
    scrollerKnob, scrollerBackground, separatorLine, control, controlDisabled, controlHighlighted, entryControlBg,
    controlBorder, boxBorder, onboardingBackground, transportBackground, transportText, transportSecondaryText,
    transportDisabledText, transportPlayPositionText, transportPlayPosition, transportPlayedBar,
    transportLoadedBar, transportPositionBarFrame, transportSeparator, transportTouchPlayedBar,
    transportTouchLoadedBar, transportTouchNotLoadedBar,
};
inline constexpr int kColourCount = 39;

// 8-bit sRGB with alpha; alpha 0 is the clear colour.
struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Rgba&) const = default;
};

// The colour in the current theme.
Rgba colour(Colour which);
// The colour in a given theme, whatever the switch says.
Rgba colourIn(Colour which, bool dark);
// The colour's name as the table gives it ("headerBarBg").
const char* colourName(Colour which);

// A face of the interface family by its PostScript name ("Rubik-Medium") and a size in points.
struct FontChoice {
    std::string face;
    double size = 0;
    bool operator==(const FontChoice&) const = default;
};
// The face and size of a text style (0 to 25; any other is the regular face at 10 points)
// in the current font size, italic or upright; none when `faceExists` says the system has no
// such face. Nothing is substituted: the caller picks its own fallback.
std::optional<FontChoice> rubikFont(std::uint32_t style, bool italic, bool (*faceExists)(const std::string& face));
// The same for a given font size, for tests and previews.
FontChoice rubikFontIn(std::uint32_t style, bool italic, bool large);

}  // namespace Corvelane::Theme
