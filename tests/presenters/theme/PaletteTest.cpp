// SPDX-License-Identifier: GPL-3.0-or-later
// The interface palette and font table, in both themes and both font sizes.

#include "presenters/theme/Palette.h"

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace TestFile_presenters_theme_PaletteTest {

using namespace Corvelane;
using namespace Corvelane::Theme;

std::string text(Rgba c)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%u,%u,%u,%u", c.red, c.green, c.blue, c.alpha);
    return buffer;
}

TEST(Palette, EveryColourInBothThemes)
{
    // name, dark, light.
    const char* const table[][3] = {
        {"headerBarBg", "24,26,26", "245,245,245"}, {"mainViewBackground", "19,21,22", "253,253,253"},
        {"sourceListBackgroundTop", "26,28,28", "238,238,238"}, {"sourceListBackgroundBtm", "12,12,12", "242,242,242"},
        {"panelBackground", "24,26,26", "238,238,238"}, {"onboardingPanelBackground", "33,37,40", "231,232,233"},
        {"panelHeaderBackground", "10,10,10", "248,248,248"}, {"popupControlBackground", "34,36,35", "253,253,253"},
        {"settingsBackground", "31,33,34", "245,245,245"}, {"settingsControlBg", "42,44,45", "245,245,245"},
        {"text", "255,255,255", "74,74,74"}, {"secondaryText", "200,200,200", "96,96,96"},
        {"tertiaryText", "150,150,150", "104,104,104"}, {"highlightedText", "134,131,247", "90,86,214"},
        {"listHeaderText", "200,200,200", "96,96,96"}, {"listHeaderSeparator", "110,110,110", "238,238,238"},
        {"scrollerKnob", "110,110,110", "185,185,185"}, {"scrollerBackground", "clear", "clear"},
        {"separatorLine", "110,110,110", "185,185,185"}, {"control", "200,200,200", "74,74,74"},
        {"controlDisabled", "110,110,110", "185,185,185"}, {"controlHighlighted", "134,131,247", "134,131,247"},
        {"entryControlBg", "93,100,107", "221,221,221"}, {"controlBorder", "200,200,200", "118,118,118"},
        {"boxBorder", "51,52,53", "32,32,32"}, {"onboardingBackground", "2,2,2", "255,255,255"},
        {"transportBackground", "10,10,10", "248,248,248"}, {"transportText", "255,255,255", "74,74,74"},
        // The transport's texts read at 4.5:1 or more on its background in both appearances.
        {"transportSecondaryText", "200,200,200", "100,100,100"}, {"transportDisabledText", "128,128,128", "110,110,110"},
        {"transportPlayPositionText", "200,200,200", "100,100,100"}, {"transportPlayPosition", "200,200,200", "118,118,118"},
        {"transportPlayedBar", "134,131,247", "134,131,247"}, {"transportLoadedBar", "110,110,110", "118,118,118"},
        {"transportPositionBarFrame", "110,110,110", "185,185,185"}, {"transportSeparator", "110,110,110", "117,117,133"},
        {"transportTouchPlayedBar", "134,131,247", "134,131,247"}, {"transportTouchLoadedBar", "110,110,110", "110,110,110"},
        {"transportTouchNotLoadedBar", "110,110,110", "110,110,110"},
    };
    ASSERT_EQ(std::size(table), static_cast<std::size_t>(kColourCount));
    std::set<std::string> names;
    for (int i = 0; i < kColourCount; ++i) {
        const auto which = static_cast<Colour>(i);
        EXPECT_STREQ(colourName(which), table[i][0]);
        names.insert(colourName(which));
        for (const bool dark : {true, false}) {
            const std::string expected = table[i][dark ? 1 : 2];
            const Rgba c = colourIn(which, dark);
            EXPECT_EQ(expected == "clear" ? (c.alpha == 0 ? "clear" : text(c)) : text(c), expected == "clear" ? "clear" : expected + ",255")
                << table[i][0] << (dark ? " dark" : " light");
        }
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kColourCount));
}

TEST(Palette, TheSwitchesStartDarkAndNormalAndFollowTheSettings)
{
    // The switches as a process starts, before anything reads the settings: other tests of this
    // program turn them, so they are read in a fresh run of it. The "threadsafe" style starts
    // the program again for the check, where a fork would inherit what ran before.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "dark %d large %d box border %s\n", int(darkModeEnabled()), int(largeFontEnabled()),
                         text(colour(Colour::boxBorder)).c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "dark 1 large 0 box border 51,52,53,255\n")
        << "the switches before the settings are read";
    GTEST_FLAG_SET(death_test_style, style);

    // The settings written here go to a folder of this test's own.
    Testing::TempHome home;
    // From the start values, whatever ran before: the settings must turn both switches.
    setDarkModeEnabled(true);
    setLargeFontEnabled(false);
    Util::UserDefaults::setInteger("DarkMode", 0);
    Util::UserDefaults::setInteger("UseLargeFont", 1);
    loadThemeSwitches();
    EXPECT_FALSE(darkModeEnabled());
    EXPECT_TRUE(largeFontEnabled());
    // The light theme's box border is the darker one.
    EXPECT_EQ(colour(Colour::boxBorder), (Rgba{32, 32, 32, 255}));
    setDarkModeEnabled(true);
    EXPECT_EQ(colour(Colour::text), (Rgba{255, 255, 255, 255}));
    // Without a stored choice the registered defaults hold: dark, normal size (both turned
    // back from the light and large ones).
    setDarkModeEnabled(false);
    Util::registerUserDefaults();
    Util::UserDefaults::removeValue("DarkMode");
    Util::UserDefaults::removeValue("UseLargeFont");
    loadThemeSwitches();
    EXPECT_TRUE(darkModeEnabled());
    EXPECT_FALSE(largeFontEnabled());
}

TEST(Palette, FontStyles)
{
    struct Case {
        std::uint32_t style;
        bool italic, large;
        FontChoice expected;
    };
    const Case cases[] = {
        {0, false, false, {"Rubik-Light", 10.5}},      {0, true, true, {"Rubik-LightItalic", 14}},
        {4, false, false, {"Rubik-Light", 28}},        {4, true, true, {"Rubik-LightItalic", 28}},
        {10, false, true, {"Rubik-Regular", 15}},      {14, true, false, {"Rubik-Italic", 13}},
        {17, true, false, {"Rubik-MediumItalic", 9}},  {22, false, true, {"Rubik-Medium", 18.5}},
        {23, false, true, {"Rubik-Regular", 10}},      {25, false, true, {"Rubik-Regular", 13}},
        {26, false, true, {"Rubik-Regular", 10}},      {4000, true, false, {"Rubik-Italic", 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rubikFontIn(c.style, c.italic, c.large), c.expected) << c.style << c.italic << c.large;
    // A face the system lacks gives no font, and nothing stands in for it.
    EXPECT_FALSE(rubikFont(10, false, [](const std::string&) { return false; }).has_value());
    const auto found = rubikFont(10, false, [](const std::string& face) { return face == "Rubik-Regular"; });
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->size, 11);
}

// The relative luminance of a colour of the sRGB space.
double luminance(Rgba c)
{
    const auto linear = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrast(Rgba a, Rgba b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each colour a text is drawn in reads at 4.5:1 or more on each ground a page, the sidebar, a
// panel, the header, a popup's control, the settings or the transport draws it on, in both
// appearances.
TEST(Palette, EveryTextColourReadsOnEveryGround)
{
    const Colour texts[] = {Colour::text, Colour::secondaryText, Colour::tertiaryText, Colour::highlightedText,
                            Colour::listHeaderText, Colour::transportText, Colour::transportSecondaryText,
                            Colour::transportPlayPositionText};
    const Colour grounds[] = {Colour::headerBarBg,        Colour::mainViewBackground,    Colour::sourceListBackgroundTop,
                              Colour::sourceListBackgroundBtm, Colour::panelBackground, Colour::panelHeaderBackground,
                              Colour::popupControlBackground, Colour::settingsBackground, Colour::transportBackground};
    for (const bool dark : {true, false})
        for (const Colour text : texts)
            for (const Colour ground : grounds)
                EXPECT_GE(contrast(colourIn(text, dark), colourIn(ground, dark)), 4.5)
                    << colourName(text) << " on " << colourName(ground) << (dark ? " dark" : " light");
}

}  // namespace TestFile_presenters_theme_PaletteTest
