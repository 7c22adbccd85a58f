// SPDX-License-Identifier: GPL-3.0-or-later
// The artwork's text: the font chain every interface text takes, fonts in user units whatever the
// device, multi-line measuring, text turned upright in its box, clips that only narrow, and HSB
// colours.

#include "artwork/draw/PainterCanvas.h"
#include "artwork/draw/RecordingCanvas.h"
#include "artwork/draw/Text.h"
#include "artwork/stylekit/ColourRules.h"
#include "tests/artwork/ArtworkTestSupport.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>

#include <algorithm>
#include <functional>

namespace TestFile_artwork_draw_TextTest {

using namespace Corvelane;
using namespace Corvelane::Artwork;

QImage paintText(double w, double h, double scale, const std::function<void(Canvas&)>& draw)
{
    Testing::useOffscreenGui();
    QImage image(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    paintIntoImage(image, [&](Canvas& c, double, double) {
        c.setFill({0, 0, 0, 1});
        draw(c);
    });
    return image;
}

// The ink's bounds in y-down pixels; empty without ink.
QRect inkBounds(const QImage& image)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0) r |= QRect(x, y, 1, 1);
    return r;
}

TEST(InterfaceFont, TheChainsFirstInstalledFamilyIsUsedAndTheToolkitAgrees)
{
    Testing::useOffscreenGui();
    const std::string& family = interfaceFontFamily();
    const auto chain = kInterfaceFontChain;
    ASSERT_NE(std::find(chain.begin(), chain.end(), family), chain.end()) << family;
    for (const std::string_view candidate : chain) {
        if (candidate == family) break;
        EXPECT_FALSE(familyInstalled(candidate)) << candidate << " is installed but " << family << " was chosen";
    }
    // fontconfig stands in silently for an absent family: the font really used must be the chain's.
    QFont font(QString::fromStdString(family));
    EXPECT_EQ(QFontInfo(font).family().toStdString(), family);
    EXPECT_FALSE(familyInstalled("No Such Family Anywhere"));
}

TEST(InterfaceFont, PostScriptNamesMapToFamilyWeightAndSlant)
{
    Testing::useOffscreenGui();
    struct Case {
        const char* name;
        bool known;
        const char* family;
        int weight;
        bool italic;
    };
    const Case cases[] = {
        {"Rubik-Regular", true, "Rubik", 400, false}, {"Rubik-Medium", true, "Rubik", 500, false},
        {"Rubik-LightItalic", true, "Rubik", 300, true}, {"Inter-Bold", true, "Inter", 700, false},
        {"Rubik", true, "Rubik", 400, false},          {"Rubik-Wobbly", false, "", 0, false},
        {"-Regular", false, "", 0, false},
    };
    for (const auto& c : cases) {
        const auto face = faceNamed(c.name);
        ASSERT_EQ(face.has_value(), c.known) << c.name;
        if (!face) continue;
        EXPECT_EQ(face->family, c.family) << c.name;
        EXPECT_EQ(face->weight, c.weight) << c.name;
        EXPECT_EQ(face->italic, c.italic) << c.name;
        // An absent face falls back to the chain's family at the face's weight.
        const Font font = faceFont(c.name, 8);
        EXPECT_EQ(font.family, faceExists(c.name) ? std::string(c.family) : interfaceFontFamily()) << c.name;
        EXPECT_EQ(font.weight, c.weight) << c.name;
        EXPECT_EQ(font.size, 8) << c.name;
    }
    EXPECT_EQ(faceExists("Rubik-Regular"), familyInstalled("Rubik"));
    EXPECT_EQ(faceExists("DejaVu Sans-Bold"), familyInstalled("DejaVu Sans"));
}

TEST(ArtworkText, SizesAreUserUnitsAtEveryScale)
{
    // 14 units is 14 points of the drawing: twice as many pixels at 2x, never the 96/72 of a
    // point size on an image.
    Testing::useOffscreenGui();
    const Font font = systemFont(14);
    const auto height = [&](double scale) {
        const QImage image = paintText(200, 60, scale, [&](Canvas& c) { c.drawText("HHHH", {0, 0, 200, 60}, font); });
        return inkBounds(image).height();
    };
    const int once = height(1), twice = height(2);
    EXPECT_GE(once, 9);
    EXPECT_LE(once, 12);
    EXPECT_NEAR(twice, 2 * once, 2);
    EXPECT_EQ(measureText("", font, 100).height, 0);
    // A line of 14 units measures about 14 to 20 units high, whatever the image's resolution.
    EXPECT_GE(measureText("H", font, 100).height, 14);
    EXPECT_LE(measureText("H", font, 100).height, 20);
}

TEST(ArtworkText, MeasuringWrapsAtTheWidth)
{
    Testing::useOffscreenGui();
    const Font font = systemFont(14);
    const TextSize one = measureText("Library", font, 400);
    const TextSize wrapped = measureText("Library settings and more", font, 60);
    EXPECT_GT(one.height, 0);
    EXPECT_GE(wrapped.height, 2.5 * one.height) << "three or more lines at 60 units";
    EXPECT_LE(measureText("Library settings and more", font, 400).height, one.height);
}

TEST(ArtworkText, TextStandsUprightAndStartsAtTheTopOfItsBox)
{
    // A "T" has its bar on top: more ink in its upper half when drawn in a y-up canvas.
    const QImage image = paintText(40, 40, 2, [](Canvas& c) { c.drawText("T", {0, 0, 40, 40}, systemFont(30)); });
    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    double upper = 0, lower = 0;
    const int mid = ink.center().y();
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x) (y < mid ? upper : lower) += image.pixelColor(x, y).alphaF();
    EXPECT_GT(upper, 1.5 * lower);
    // Its first line starts at the box's top edge (y-down row 0), not at the bottom.
    EXPECT_LT(ink.top(), image.height() / 2);
}

TEST(ArtworkText, ClipsOnlyNarrowAndARestoreWidensAgain)
{
    const QImage image = paintText(20, 20, 1, [](Canvas& c) {
        c.save();
        c.clipToRect({0, 0, 10, 20});
        c.clipToRect({5, 0, 15, 20});  // the part within both: x 5 to 10
        Path all;
        all.addRect({0, 0, 20, 10});
        c.fill(all);
        c.restore();
        Path top;
        top.addRect({0, 10, 20, 10});
        c.fill(top);
    });
    const QRect lowerInk = inkBounds(image.copy(0, 10, 20, 10));
    EXPECT_EQ(lowerInk, QRect(5, 0, 5, 10));
    EXPECT_EQ(inkBounds(image.copy(0, 0, 20, 10)), QRect(0, 0, 20, 10));
}

TEST(ArtworkText, TheRecordingCanvasKeepsClipsAndTexts)
{
    RecordingCanvas r;
    r.setFill({0.1, 0.2, 0.3, 1});
    r.drawText("", {0, 0, 10, 10}, Font{"DejaVu Sans", 400, 8, false});
    r.clipToRect({1, 2, 3, 4});
    r.drawText("Hi", {0, 0, 10, 10}, Font{"DejaVu Sans", 700, 8, false});
    ASSERT_EQ(r.calls().size(), 2u) << "an empty text draws nothing";
    EXPECT_EQ(r.calls()[0].rect, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(r.calls()[1].text, "Hi");
    EXPECT_EQ(r.calls()[1].font.weight, 700);
    EXPECT_EQ(r.calls()[1].colour, (Colour{0.1, 0.2, 0.3, 1}));
}

TEST(ArtworkColour, HsbRoundTripsAndTheCheckMarksDimColour)
{
    struct Case {
        Colour rgb;
        double hue, saturation, brightness;
    };
    const Case cases[] = {
        {{1, 0, 0, 1}, 0, 1, 1},          {{0, 1, 0, 1}, 1.0 / 3, 1, 1}, {{0, 0, 1, 1}, 2.0 / 3, 1, 1},
        {{0.5, 0.5, 0.5, 1}, 0, 0, 0.5},  {{1, 1, 0, 1}, 1.0 / 6, 1, 1}, {{0.459, 0.459, 0.522, 1}, 2.0 / 3, 0.1207, 0.522},
    };
    for (const auto& c : cases) {
        const Colour::Hsb hsb = c.rgb.hsb();
        EXPECT_NEAR(hsb.hue, c.hue, 1e-3);
        EXPECT_NEAR(hsb.saturation, c.saturation, 1e-3);
        EXPECT_NEAR(hsb.brightness, c.brightness, 1e-3);
        const Colour back = Colour::fromHsb(hsb.hue, hsb.saturation, hsb.brightness, c.rgb.alpha);
        EXPECT_NEAR(back.red, c.rgb.red, 1e-9);
        EXPECT_NEAR(back.green, c.rgb.green, 1e-9);
        EXPECT_NEAR(back.blue, c.rgb.blue, 1e-9);
    }
    // The dark check mark at rest: the slate grey at brightness 0.3.
    const Colour dim = ruleColour(Rule::checkMark, {true, true, false, false});
    EXPECT_NEAR(dim.red, 0.2638, 1e-4);
    EXPECT_NEAR(dim.green, 0.2638, 1e-4);
    EXPECT_NEAR(dim.blue, 0.3, 1e-9);
}

}  // namespace TestFile_artwork_draw_TextTest
