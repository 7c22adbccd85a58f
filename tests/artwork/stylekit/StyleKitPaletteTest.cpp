// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork's palette: its 33 colours, handed out as the same objects, built once even when
// two threads come first together; the colour terms and the rules of both halves.

#include "artwork/stylekit/ColourRules.h"
#include "artwork/stylekit/StyleKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <string>
#include <thread>

namespace TestFile_artwork_stylekit_StyleKitPaletteTest {

using namespace Corvelane::Artwork;

// Checks a colour table from three sides: its printed contents, the addresses its accessors
// return, and what happens when two threads reach it first. Object identity is tested by comparing
// pointers, since several entries hold equal values and a comparison by value would not tell them
// apart. The rule tests then feed flag combinations through ruleColour and compare the result with
// literal greys or palette entries, and look rules up by name. The palette is state shared by the
// whole process, so the build count read at the end of the threading test covers everything that
// ran before it in that process.
std::string dump()
{
    std::string out;
    for (const auto& e : StyleKit::paletteEntries()) {
        // snprintf cuts a longer row to 127 characters and still terminates it, so an overlong
        // name would show up as a mismatch and not as an overrun.
        char line[128];
        // %g drops trailing zeros and rounds to six significant digits, so a component of 1 prints
        // as "1" and 0.4 as "0.4". Differences beyond the sixth digit do not show in the dump.
        std::snprintf(line, sizeof line, "%s %g %g %g %g\n", e.name, e.colour->red, e.colour->green, e.colour->blue,
                      e.colour->alpha);
        out += line;
    }
    return out;
}

// One comparison of the whole text pins the names, the values, the number of rows and their order
// together. Adding, renaming or moving a colour therefore means editing this literal at the same
// position.
TEST(StyleKitPalette, DumpsTheThirtyThreeColoursInTableOrder)
{
    EXPECT_EQ(dump(), "white 1 1 1 1\n"
                      "highlightBlue 0.525 0.514 0.969 1\n"
                      "highlight40 0.322 0.435 0.769 0.4\n"
                      "controlBackColor 0.144 0.178 0.278 1\n"
                      "transportBg_darkColor 0.039 0.039 0.039 1\n"
                      "headerBarBg_darkColor 0.169 0.184 0.188 1\n"
                      "buttonBack_dark 0.214 0.253 0.353 1\n"
                      "buttonBack_light 0.906 0.91 0.914 1\n"
                      "headerBarBg_lightColor 0.933 0.933 0.937 1\n"
                      "transportBg_lightColor 0.941 0.949 0.957 1\n"
                      "playlists_bgdark 0.204 0.204 0.204 1\n"
                      "playlists_bglight 0.906 0.91 0.914 1\n"
                      "searchCtrlBack_dark 0.376 0.412 0.42 1\n"
                      "settingsSectionBgDark 0.094 0.122 0.2 1\n"
                      "controlColor 0.197 0.263 0.456 1\n"
                      "switchCenter_dis 0.124 0.158 0.246 1\n"
                      "mainViewBg_dark 0 0 0.016 1\n"
                      "settingsLine_dark 0.224 0.275 0.424 1\n"
                      "headerColor_dark 0.322 0.435 0.769 1\n"
                      "controlBackColor_light 0.408 0.408 0.408 1\n"
                      "whiteTextColor 0.184 0.184 0.184 1\n"
                      "activeColorDark 0.314 0.431 0.784 1\n"
                      "activeColorLight 0.322 0.435 0.769 1\n"
                      "searchBckDark 0.125 0.157 0.247 1\n"
                      "searchBckLight 0.91 0.91 0.91 1\n"
                      "settingsSectionBgLight 0.933 0.933 0.937 1\n"
                      "labelTextDark 0.467 0.475 0.494 1\n"
                      "vignettesGroupRow_dark 0.042 0.054 0.09 1\n"
                      "vignettesGroupRow_light 0.933 0.933 0.937 1\n"
                      "tableHeaderBg_dark 0.097 0.108 0.191 1\n"
                      "albumSubtitle_dark 0.478 0.561 0.765 1\n"
                      "albumSubtitle_light 0.667 0.667 0.667 1\n"
                      "settingsText_dark 0.733 0.733 0.733 1\n");
}

TEST(StyleKitPalette, AccessorsHandOutTheSameObjectsAndHeaderColourIsItsOwn)
{
    // Compares addresses, not colours: an accessor that built an equal colour on every call would
    // fail here.
    EXPECT_EQ(&StyleKit::white(), &StyleKit::white());
    EXPECT_EQ(&StyleKit::settingsText_dark(), &StyleKit::settingsText_dark());
    // Each accessor hands out its own entry of the table.
    const Colour& (*const accessors[])() = {
        &StyleKit::white,
        &StyleKit::highlightBlue,
        &StyleKit::highlight40,
        &StyleKit::controlBackColor,
        &StyleKit::transportBg_darkColor,
        &StyleKit::headerBarBg_darkColor,
        &StyleKit::buttonBack_dark,
        &StyleKit::buttonBack_light,
        &StyleKit::headerBarBg_lightColor,
        &StyleKit::transportBg_lightColor,
        &StyleKit::playlists_bgdark,
        &StyleKit::playlists_bglight,
        &StyleKit::searchCtrlBack_dark,
        &StyleKit::settingsSectionBgDark,
        &StyleKit::controlColor,
        &StyleKit::switchCenter_dis,
        &StyleKit::mainViewBg_dark,
        &StyleKit::settingsLine_dark,
        &StyleKit::headerColor_dark,
        &StyleKit::controlBackColor_light,
        &StyleKit::whiteTextColor,
        &StyleKit::activeColorDark,
        &StyleKit::activeColorLight,
        &StyleKit::searchBckDark,
        &StyleKit::searchBckLight,
        &StyleKit::settingsSectionBgLight,
        &StyleKit::labelTextDark,
        &StyleKit::vignettesGroupRow_dark,
        &StyleKit::vignettesGroupRow_light,
        &StyleKit::tableHeaderBg_dark,
        &StyleKit::albumSubtitle_dark,
        &StyleKit::albumSubtitle_light,
        &StyleKit::settingsText_dark,
    };
    // The loop runs to the table's size and uses the same index for the accessor list, so the two
    // must stay equally long and in the same order. A new palette colour needs its accessor at the
    // matching position of the list above.
    const auto entries = StyleKit::paletteEntries();
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(&accessors[i](), entries[i].colour) << entries[i].name;
    // highlight40 is 0.322 0.435 0.769 at alpha 0.4; raised to alpha 1 it equals headerColor_dark,
    // and activeColorLight has the same four numbers.
    EXPECT_EQ(StyleKit::headerColor_dark(), StyleKit::highlight40().withAlpha(1));
    EXPECT_EQ(StyleKit::headerColor_dark(), StyleKit::activeColorLight());
    // Equal values, separate entries: merging the two into one object would break code that tells
    // them apart by address, and the accessor loop above as well.
    EXPECT_NE(&StyleKit::headerColor_dark(), &StyleKit::activeColorLight());
}

// Each test runs in a process of its own, so this is the palette's first use.
TEST(StyleKitPalette, FirstUseFromTwoThreadsAtOnceBuildsOnePalette)
{
    // The count of two is one per thread. arrive_and_wait lowers it and blocks until the other
    // thread has arrived too, so neither can finish its first access before the other has started.
    std::latch start(2);
    // Each thread writes its own slot, so the array needs no lock.
    const Colour* seen[2] = {nullptr, nullptr};
    auto use = [&](int i) {
        start.arrive_and_wait();
        seen[i] = &StyleKit::highlightBlue();
    };
    std::thread a(use, 0), b(use, 1);
    // The joins must come before the reads of seen: they make the threads' writes visible here,
    // and they keep the captured locals alive for as long as the threads use them.
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(*seen[0], (Colour{0.525, 0.514, 0.969, 1}));
    // Equal addresses alone would not reveal a palette that was filled twice in the same place, so
    // the number of builds is checked as well.
    EXPECT_EQ(StyleKit::paletteBuildCount(), 1);
}

// The edge cases of the rules: the first condition that holds decides.
TEST(ColourRules, EachRuleInBothModesAndItsEdgeCases)
{
    // blue is a copy of the palette's colour, so the cases below compare values and not identity.
    const Colour white{1, 1, 1, 1}, blue = StyleKit::highlightBlue();
    // The four flags stand in the order dark, enabled, pressed, active. The first case, {true,
    // false, true, false}, is dark, disabled, pressed and not active: highlightOnPress gives white
    // there, while dimOnPress with the same flags gives the disabled grey 0.431. Cases with two
    // flags competing show which condition a rule tests first.
    const struct {
        Rule rule;
        Flags flags;
        Colour expected;
        const char* why;
    } cases[] = {
        {Rule::highlightOnPress, {true, false, true, false}, white, "pressed wins over disabled (dark)"},
        {Rule::highlightOnPress, {false, false, true, false}, Colour::grey(0.29), "pressed wins over disabled (light)"},
        {Rule::highlightOnPress, {false, false, false, false}, Colour::grey(0.725), "disabled at rest (light)"},
        {Rule::highlightOnPress, {true, true, false, false}, Colour::grey(0.784), "at rest (dark)"},
        {Rule::dimOnPress, {true, false, true, false}, Colour::grey(0.431), "disabled stays disabled when pressed"},
        {Rule::dimOnPress, {false, true, false, false}, Colour::grey(0.29), "brightest at rest (light)"},
        {Rule::dimOnPress, {true, true, false, false}, white, "brightest at rest (dark)"},
        {Rule::dimOnPress, {false, true, true, false}, Colour::grey(0.463), "dims when pressed (light)"},
        {Rule::toggleOnPress, {false, false, true, false}, Colour::grey(0), "pressed and disabled: black (light)"},
        {Rule::toggleOnPress, {true, false, true, true}, white, "pressed wins over active (dark)"},
        {Rule::toggleOnPress, {true, false, false, true}, Colour::grey(0.431), "active shows only when enabled"},
        {Rule::toggleOnPress, {false, true, false, true}, blue, "enabled and active"},
        {Rule::blueOnActive, {false, false, false, true}, blue, "active wins over disabled"},
        {Rule::blueOnActive, {true, false, false, false}, Colour::grey(0.431), "disabled (dark)"},
        {Rule::filterButton, {false, true, true, true}, blue, "active wins over pressed"},
        {Rule::filterButton, {false, true, true, false}, Colour::grey(0), "pressed: black (light)"},
        {Rule::iconBase, {false, false, true, false}, Colour::grey(0.725), "no pressed look"},
        {Rule::browse, {true, false, true, false}, Colour::grey(0.784), "pressed dims even when disabled"},
        {Rule::ratingStar, {false, true, true, false}, Colour::grey(0.725), "star pressed but not active: inactive"},
        {Rule::ratingStarOutline, {false, true, true, false}, Colour::grey(0.725), "its outline too"},
        {Rule::ratingStar, {false, true, true, true}, Colour::grey(0.463), "star active and pressed (light): fill"},
        {Rule::ratingStarOutline, {false, true, true, true}, Colour::grey(0.184), "outline whiteTextColor (light)"},
        {Rule::ratingStar, {true, true, false, true}, white, "active star at rest (dark)"},
        {Rule::ratingStar, {true, true, false, false}, Colour::grey(0.431), "inactive star (dark)"},
        {Rule::iconNormal, {false, false, false, false}, Colour::grey(0.463), "iconNormal ignores enabled (light)"},
        {Rule::iconNormal, {true, false, true, false}, Colour::grey(0.784), "and pressed (dark)"},
        {Rule::alert, {true, false, true, true}, Colour{0.985, 0.15, 0, 1}, "alert the same dark"},
        {Rule::alert, {false, true, false, false}, Colour{0.985, 0.15, 0, 1}, "and light"},
        {Rule::borderedView, {true, true, false, false}, Colour{0.214, 0.253, 0.353, 1}, "panel buttonBack_dark"},
        {Rule::borderedView, {false, true, false, false}, Colour{0.906, 0.91, 0.914, 1}, "panel buttonBack_light"},
        {Rule::toggleOnPress, {false, false, false, true}, Colour::grey(0.725), "rule face on and disabled"},
        {Rule::highlightOnPress, {true, false, true, false}, white, "edit figures pressed and disabled: iconStrong"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run lists every case that fails, with
    // its rule and reason.
    for (const auto& c : cases) EXPECT_EQ(ruleColour(c.rule, c.flags), c.expected) << ruleName(c.rule) << ": " << c.why;
}

TEST(ColourRules, TheOtherHalfsNamesMapOntoTheSameRules)
{
    // Two names, "enabled grey" and "playing-track colour", lead to iconBase, so the mapping
    // cannot be turned round to get one name per rule.
    const struct {
        const char* name;
        Rule rule;
    } cases[] = {{"grey state colour", Rule::highlightOnPress}, {"toggle colour", Rule::toggleOnPress},
                 {"enabled grey", Rule::iconBase},              {"badge state colour", Rule::dimOnPress},
                 {"playing-track colour", Rule::iconBase},      {"blueOnActive", Rule::blueOnActive}};
    for (const auto& c : cases) {
        // ruleNamed returns an optional; the assertion ends the test before the next line
        // dereferences an empty one.
        ASSERT_TRUE(ruleNamed(c.name).has_value()) << c.name;
        EXPECT_EQ(*ruleNamed(c.name), c.rule) << c.name;
    }
    // An unknown name gives an empty result and not some default rule, so a caller has to handle
    // the miss.
    EXPECT_FALSE(ruleNamed("no such rule").has_value());
    // Flags a drawing does not take: enabled counts as true, the others as false.
    EXPECT_EQ(Flags{}, (Flags{false, true, false, false}));
}

}  // namespace TestFile_artwork_stylekit_StyleKitPaletteTest
