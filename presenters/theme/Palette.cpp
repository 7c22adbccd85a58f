// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/theme/Palette.h"

#include "foundation/defaults/UserDefaults.h"

#include <array>

namespace Corvelane::Theme {

namespace {

// Answers colour and font questions from two constant tables and two process-wide switches. Colour
// lookups index the colour table by enumerator and font lookups index the style table by number;
// the switches then pick the dark or light column and the normal or large size at the moment of
// the call. Nothing is cached here, so a setter changes the next lookup but repaints nothing by
// itself. The switches are plain variables without a lock, so reads and writes belong on one
// thread.
bool g_darkMode = true;
bool g_largeFont = false;

// One line of the colour table. The name points at a string literal, so the pointer colourName
// hands out stays valid for the whole run.
struct ColourRow {
    const char* name;
    Rgba dark;
    Rgba light;
};

// Alpha is fixed at 255 here; a translucent or clear entry has to be written out as kClear is.
constexpr Rgba rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kAccent = rgb(134, 131, 247);
// Used only in the light column of highlightedText; controls and transport bars keep kAccent in
// both themes.
constexpr Rgba kLightAccentText = rgb(90, 86, 214);

// In the order of the Colour enumeration.
constexpr std::array<ColourRow, kColourCount> kColours{{
    {"headerBarBg", rgb(24, 26, 26), rgb(245, 245, 245)},
    {"mainViewBackground", rgb(19, 21, 22), rgb(253, 253, 253)},
    {"sourceListBackgroundTop", rgb(26, 28, 28), rgb(238, 238, 238)},
    {"sourceListBackgroundBtm", rgb(12, 12, 12), rgb(242, 242, 242)},
    {"panelBackground", rgb(24, 26, 26), rgb(238, 238, 238)},
    {"onboardingPanelBackground", rgb(33, 37, 40), rgb(231, 232, 233)},
    {"panelHeaderBackground", rgb(10, 10, 10), rgb(248, 248, 248)},
    {"popupControlBackground", rgb(34, 36, 35), rgb(253, 253, 253)},
    {"settingsBackground", rgb(31, 33, 34), rgb(245, 245, 245)},
    {"settingsControlBg", rgb(42, 44, 45), rgb(245, 245, 245)},
    // Every text colour reads at 4.5:1 or more on every ground a page, a panel or the header
    // draws it on, in both appearances: the dimmer texts keep their order (text, secondary,
    // tertiary) within what that leaves, and the light accent is a darker shade of the same
    // violet, which on a light ground read at 3.1:1.
    {"text", rgb(255, 255, 255), rgb(74, 74, 74)},
    {"secondaryText", rgb(200, 200, 200), rgb(96, 96, 96)},
    {"tertiaryText", rgb(150, 150, 150), rgb(104, 104, 104)},
    {"highlightedText", kAccent, kLightAccentText},
    {"listHeaderText", rgb(200, 200, 200), rgb(96, 96, 96)},
    {"listHeaderSeparator", rgb(110, 110, 110), rgb(238, 238, 238)},
    {"scrollerKnob", rgb(110, 110, 110), rgb(185, 185, 185)},
    {"scrollerBackground", kClear, kClear},
    {"separatorLine", rgb(110, 110, 110), rgb(185, 185, 185)},
    {"control", rgb(200, 200, 200), rgb(74, 74, 74)},
    {"controlDisabled", rgb(110, 110, 110), rgb(185, 185, 185)},
    {"controlHighlighted", kAccent, kAccent},
    {"entryControlBg", rgb(93, 100, 107), rgb(221, 221, 221)},
    {"controlBorder", rgb(200, 200, 200), rgb(118, 118, 118)},
    {"boxBorder", rgb(51, 52, 53), rgb(32, 32, 32)},
    {"onboardingBackground", rgb(2, 2, 2), rgb(255, 255, 255)},
    {"transportBackground", rgb(10, 10, 10), rgb(248, 248, 248)},
    {"transportText", rgb(255, 255, 255), rgb(74, 74, 74)},
    // The transport's lesser texts stay at 4.5:1 or more against its background.
    {"transportSecondaryText", rgb(200, 200, 200), rgb(100, 100, 100)},
    {"transportDisabledText", rgb(128, 128, 128), rgb(110, 110, 110)},
    {"transportPlayPositionText", rgb(200, 200, 200), rgb(100, 100, 100)},
    {"transportPlayPosition", rgb(200, 200, 200), rgb(118, 118, 118)},
    {"transportPlayedBar", kAccent, kAccent},
    {"transportLoadedBar", rgb(110, 110, 110), rgb(118, 118, 118)},
    {"transportPositionBarFrame", rgb(110, 110, 110), rgb(185, 185, 185)},
    {"transportSeparator", rgb(110, 110, 110), rgb(117, 117, 133)},
    {"transportTouchPlayedBar", kAccent, kAccent},
    {"transportTouchLoadedBar", rgb(110, 110, 110), rgb(110, 110, 110)},
    {"transportTouchNotLoadedBar", rgb(110, 110, 110), rgb(110, 110, 110)},
}};

// A weight added here needs its own case in faceOf, or it falls through to the regular faces.
enum class Weight { light, regular, medium };

struct StyleRow {
    Weight weight;
    double normal;
    double large;
};

// The position of a row is its style number, so new rows go at the end: one put in the middle
// renumbers all that follow. Rows that look alike can still differ in one size: styles 6, 23 and
// 24 are all regular 9, but grow to 12, 10 and 11.
constexpr std::array<StyleRow, 26> kStyles{{
    {Weight::light, 10.5, 14},    {Weight::light, 11, 15},      {Weight::light, 12, 16},
    {Weight::light, 12.5, 16.5},  {Weight::light, 28, 28},      {Weight::regular, 8, 10.5},
    {Weight::regular, 9, 12},     {Weight::regular, 9.5, 12.5}, {Weight::regular, 10, 13.5},
    {Weight::regular, 10.5, 14},  {Weight::regular, 11, 15},    {Weight::regular, 11.5, 15.5},
    {Weight::regular, 12, 16},    {Weight::regular, 12.5, 16.5}, {Weight::regular, 13, 17.5},
    {Weight::regular, 14, 18.5},  {Weight::regular, 16, 21},    {Weight::medium, 9, 12},
    {Weight::medium, 11, 15},     {Weight::medium, 11.5, 15.5}, {Weight::medium, 12, 16},
    {Weight::medium, 13, 17.5},   {Weight::medium, 14, 18.5},   {Weight::regular, 9, 10},
    {Weight::regular, 9, 11},     {Weight::regular, 10, 13},
}};

// Regular leaves the switch and shares the last return, which also gives a value outside the
// enumeration a valid face.
const char* faceOf(Weight weight, bool italic)
{
    switch (weight) {
    case Weight::light:
        return italic ? "Rubik-LightItalic" : "Rubik-Light";
    case Weight::medium:
        return italic ? "Rubik-MediumItalic" : "Rubik-Medium";
    case Weight::regular:
        break;
    }
    return italic ? "Rubik-Italic" : "Rubik-Regular";
}

}  // namespace

bool darkModeEnabled() { return g_darkMode; }
void setDarkModeEnabled(bool on) { g_darkMode = on; }
bool largeFontEnabled() { return g_largeFont; }
void setLargeFontEnabled(bool on) { g_largeFont = on; }

void loadThemeSwitches()
{
    g_darkMode = Util::UserDefaults::getInteger("DarkMode") != 0;
    g_largeFont = Util::UserDefaults::getInteger("UseLargeFont") != 0;
}

Rgba colourIn(Colour which, bool dark)
{
    // The index is not checked, so `which` must be a real enumerator. A colour added to the
    // enumeration needs its row at the same position and a higher kColourCount; a row left out
    // still compiles, as a null name and opaque black.
    const ColourRow& row = kColours[static_cast<std::size_t>(which)];
    return dark ? row.dark : row.light;
}

Rgba colour(Colour which)
{
    return colourIn(which, g_darkMode);
}

const char* colourName(Colour which)
{
    return kColours[static_cast<std::size_t>(which)].name;
}

FontChoice rubikFontIn(std::uint32_t style, bool italic, bool large)
{
    // Past the table one regular size serves; the large title keeps its size either way.
    if (style >= kStyles.size()) return {faceOf(Weight::regular, italic), 10};
    // For example, style 20 in italic and large gives "Rubik-MediumItalic" at 16 points, and at 12
    // when not large.
    const StyleRow& row = kStyles[style];
    return {faceOf(row.weight, italic), large ? row.large : row.normal};
}

std::optional<FontChoice> rubikFont(std::uint32_t style, bool italic, bool (*faceExists)(const std::string& face))
{
    FontChoice choice = rubikFontIn(style, italic, g_largeFont);
    // A null `faceExists` skips the check, so the choice comes back whether or not the face is
    // installed.
    if (faceExists && !faceExists(choice.face)) return std::nullopt;
    return choice;
}

}  // namespace Corvelane::Theme
