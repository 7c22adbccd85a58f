// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/stylekit/StyleKit.h"

#include <array>
#include <atomic>

namespace Corvelane::Artwork {

namespace {

// Builds the table of named colours and lists it with its names. A slot's number is the shared
// key: buildPalette stores each colour at its slot, and paletteEntries joins the name and the
// colour found at the same index. A separate counter records how often the table has been built.
enum class Slot {
    // Numbering starts at 0 and follows this order, so white is 0 and settingsText_dark is 32. An
    // entry added in the middle moves all later ones and must be added at the same place in
    // kNames.
    white,
    highlightBlue,
    highlight40,
    controlBackColor,
    transportBg_darkColor,
    headerBarBg_darkColor,
    buttonBack_dark,
    buttonBack_light,
    headerBarBg_lightColor,
    transportBg_lightColor,
    playlists_bgdark,
    playlists_bglight,
    searchCtrlBack_dark,
    settingsSectionBgDark,
    controlColor,
    switchCenter_dis,
    mainViewBg_dark,
    settingsLine_dark,
    headerColor_dark,
    controlBackColor_light,
    whiteTextColor,
    activeColorDark,
    activeColorLight,
    searchBckDark,
    searchBckLight,
    settingsSectionBgLight,
    labelTextDark,
    vignettesGroupRow_dark,
    vignettesGroupRow_light,
    tableHeaderBg_dark,
    albumSubtitle_dark,
    albumSubtitle_light,
    settingsText_dark,
};

// Matched to Slot by position alone. The compiler rejects too many names, but with too few the
// last elements are null pointers, and two swapped names go unnoticed.
constexpr std::array<const char*, kPaletteSize> kNames = {
    "white",
    "highlightBlue",
    "highlight40",
    "controlBackColor",
    "transportBg_darkColor",
    "headerBarBg_darkColor",
    "buttonBack_dark",
    "buttonBack_light",
    "headerBarBg_lightColor",
    "transportBg_lightColor",
    "playlists_bgdark",
    "playlists_bglight",
    "searchCtrlBack_dark",
    "settingsSectionBgDark",
    "controlColor",
    "switchCenter_dis",
    "mainViewBg_dark",
    "settingsLine_dark",
    "headerColor_dark",
    "controlBackColor_light",
    "whiteTextColor",
    "activeColorDark",
    "activeColorLight",
    "searchBckDark",
    "searchBckLight",
    "settingsSectionBgLight",
    "labelTextDark",
    "vignettesGroupRow_dark",
    "vignettesGroupRow_light",
    "tableHeaderBg_dark",
    "albumSubtitle_dark",
    "albumSubtitle_light",
    "settingsText_dark",
};

// Atomic, so builds on different threads are each counted.
std::atomic<int> g_builds{0};

}  // namespace

Detail::PaletteTable Detail::buildPalette()
{
    // Counts every call, whether or not the caller keeps the returned table.
    g_builds.fetch_add(1);
    PaletteTable p;
    p.colours[int(Slot::white)] = Colour{1, 1, 1, 1};
    p.colours[int(Slot::highlightBlue)] = Colour{0.525, 0.514, 0.969, 1};
    // The one translucent entry, with alpha 0.4; the rest of the table has alpha 1. Components run
    // from 0 to 1, alpha last.
    p.colours[int(Slot::highlight40)] = Colour{0.322, 0.435, 0.769, 0.4};
    // Made right after highlight40, as its copy with alpha 1: a colour of its own, not
    // activeColorLight, which has the same components.
    p.colours[int(Slot::headerColor_dark)] = p.colours[int(Slot::highlight40)].withAlpha(1);
    p.colours[int(Slot::controlBackColor)] = Colour{0.144, 0.178, 0.278, 1};
    p.colours[int(Slot::transportBg_darkColor)] = Colour{0.039, 0.039, 0.039, 1};
    p.colours[int(Slot::headerBarBg_darkColor)] = Colour{0.169, 0.184, 0.188, 1};
    p.colours[int(Slot::buttonBack_dark)] = Colour{0.214, 0.253, 0.353, 1};
    p.colours[int(Slot::buttonBack_light)] = Colour{0.906, 0.91, 0.914, 1};
    p.colours[int(Slot::headerBarBg_lightColor)] = Colour{0.933, 0.933, 0.937, 1};
    p.colours[int(Slot::transportBg_lightColor)] = Colour{0.941, 0.949, 0.957, 1};
    p.colours[int(Slot::playlists_bgdark)] = Colour{0.204, 0.204, 0.204, 1};
    // Same components as buttonBack_light, but held in its own slot so that either can change
    // alone. The light header bar, settings section and group row colours repeat one value in the
    // same way.
    p.colours[int(Slot::playlists_bglight)] = Colour{0.906, 0.91, 0.914, 1};
    p.colours[int(Slot::searchCtrlBack_dark)] = Colour{0.376, 0.412, 0.42, 1};
    p.colours[int(Slot::settingsSectionBgDark)] = Colour{0.094, 0.122, 0.2, 1};
    p.colours[int(Slot::controlColor)] = Colour{0.197, 0.263, 0.456, 1};
    p.colours[int(Slot::switchCenter_dis)] = Colour{0.124, 0.158, 0.246, 1};
    p.colours[int(Slot::mainViewBg_dark)] = Colour{0, 0, 0.016, 1};
    p.colours[int(Slot::settingsLine_dark)] = Colour{0.224, 0.275, 0.424, 1};
    p.colours[int(Slot::controlBackColor_light)] = Colour{0.408, 0.408, 0.408, 1};
    // A dark grey despite the name.
    p.colours[int(Slot::whiteTextColor)] = Colour{0.184, 0.184, 0.184, 1};
    p.colours[int(Slot::activeColorDark)] = Colour{0.314, 0.431, 0.784, 1};
    p.colours[int(Slot::activeColorLight)] = Colour{0.322, 0.435, 0.769, 1};
    p.colours[int(Slot::searchBckDark)] = Colour{0.125, 0.157, 0.247, 1};
    p.colours[int(Slot::searchBckLight)] = Colour{0.91, 0.91, 0.91, 1};
    p.colours[int(Slot::settingsSectionBgLight)] = Colour{0.933, 0.933, 0.937, 1};
    p.colours[int(Slot::labelTextDark)] = Colour{0.467, 0.475, 0.494, 1};
    p.colours[int(Slot::vignettesGroupRow_dark)] = Colour{0.042, 0.054, 0.09, 1};
    p.colours[int(Slot::vignettesGroupRow_light)] = Colour{0.933, 0.933, 0.937, 1};
    p.colours[int(Slot::tableHeaderBg_dark)] = Colour{0.097, 0.108, 0.191, 1};
    p.colours[int(Slot::albumSubtitle_dark)] = Colour{0.478, 0.561, 0.765, 1};
    p.colours[int(Slot::albumSubtitle_light)] = Colour{0.667, 0.667, 0.667, 1};
    p.colours[int(Slot::settingsText_dark)] = Colour{0.733, 0.733, 0.733, 1};
    return p;
}

// Starts at 0 before the first build and only grows, as nothing here resets it.
int StyleKit::paletteBuildCount()
{
    return g_builds.load();
}

// Entries point into the table that Detail::palette() returns instead of copying colours, so they
// are valid only as long as that table is.
std::array<NamedColour, kPaletteSize> StyleKit::paletteEntries()
{
    std::array<NamedColour, kPaletteSize> out;
    // The index serves both arrays: entry 2 is "highlight40" with the colour whose alpha is 0.4.
    for (int i = 0; i < kPaletteSize; ++i) out[std::size_t(i)] = {kNames[std::size_t(i)], &Detail::palette().colours[std::size_t(i)]};
    return out;
}

}  // namespace Corvelane::Artwork
