// The face selectors: the drawing, frame and flags each control passes, from the controls'
// edge cases.

#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/FaceSelectors.h"
#include "artwork/stylekit/StyleKit.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_artwork_stylekit_FaceSelectorsTest {

using namespace Corvelane::Artwork;

std::string text(const std::optional<Face>& f)
{
    if (!f) return "nothing";
    return std::string(f->drawing) + " " + std::to_string(f->frame.x) + "," + std::to_string(f->frame.y) + " " +
           std::to_string(f->frame.width) + "x" + std::to_string(f->frame.height) + " e" +
           std::to_string(f->flags.enabled) + " p" + std::to_string(f->flags.pressed) + " a" +
           std::to_string(f->flags.active);
}

TEST(FaceSelectors, EdgeCasesOfTheControls)
{
    const Rect b{0, 0, 30, 20};
    const Rect s{0, 0, 24, 24};
    const struct {
        std::optional<Face> got;
        std::optional<Face> expected;
        const char* why;
    } cases[] = {
        {sourceAccessoryFace(b, 1, false, false, true, true, false, false),
         Face{"drawSourcePlusButton", {5, 0, 20, 20}, {true, true, false, false}}, "plus in the centred square"},
        {sourceAccessoryFace(b, 1, true, false, true, true, false, false),
         Face{"drawSourcePlusButton", {7.5, 2.5, 15, 15}, {true, true, false, false}}, "root item, normal font"},
        {sourceAccessoryFace(b, 1, true, true, true, true, false, false),
         Face{"drawSourcePlusButton", {5, 0, 20, 20}, {true, true, false, false}}, "root item, large font"},
        {sourceAccessoryFace(b, 2, true, true, false, true, true, true),
         Face{"drawSourceExplorerButton", b, {false, true, true, true}}, "explorer over the bounds"},
        {sourceDisclosureFace(s, true, true, 1, false, true),
         Face{"drawSourceListDisclosure", s, {true, true, true, true}}, "white button at rest passes pressed"},
        {sourceDisclosureFace(s, true, true, 0, true, true),
         Face{"drawSourceListDisclosure", s, {true, true, false, false}}, "white button held passes not pressed"},
        {sourceSearchFace(s, false, 0, false), Face{"drawSourceSearchOff", s, {false, false, false, false}},
         "search off: crossed glass, disabled"},
        {sourceSearchFace(s, false, 1, true), Face{"drawSourceSearchOn", s, {false, true, true, false}},
         "search on: plain glass, enabled"},
        {settingsFace(s, true, true, false, -1), Face{"drawSettingsButton", s, {true, true, false, false}},
         "mixed settings state is not active"},
        {headerFilterFace(s, true, true, false, 3, 0), Face{"drawHeaderFilterButton", s, {true, true, true, false}},
         "filters active, not held: pressed"},
        {headerFilterFace(s, true, true, true, 3, 0), Face{"drawHeaderFilterButton", s, {true, true, false, false}},
         "filters active, held: not pressed"},
        {headerFilterFace(s, true, true, true, 0, 1), Face{"drawHeaderFilterButton", s, {true, true, true, true}},
         "no filter, held and on"},
        {zoomSliderFace({0, 10, 120, 40}, true, true),
         Face{"drawHeaderZoomSliderBg", {0, 17.5, 120, 25}, {true, true, false, false}}, "the 25-point band"},
        {transportButtonFace(s, 7, 2, 0, true, true, false), Face{"drawTransportLoopOne", s, {true, true, false, true}},
         "repeat one is always active"},
        {transportButtonFace(s, 7, 1, 0, true, true, false), Face{"drawTransportLoop", s, {true, true, false, true}},
         "repeat all active when integerState is 1"},
        {transportButtonFace(s, 7, 0, 1, true, true, false), Face{"drawTransportLoop", s, {true, true, false, false}},
         "repeat off"},
        {transportButtonFace(s, 6, 0, 1, true, true, false), Face{"drawTransportShuffle", s, {true, true, false, true}},
         "shuffle on"},
        {transportButtonFace(s, 1, 0, 0, true, false, true), Face{"drawTransportPlay", s, {true, false, true, false}},
         "play"},
        {transportButtonFace(s, 2, 0, 0, true, true, false), Face{"drawTransportPause", s, {true, true, false, false}},
         "pause"},
        {transportButtonFace(s, 4, 0, 0, true, true, false), Face{"drawTransportPrevious", s, {true, true, false, false}},
         "previous"},
        {transportButtonFace(s, 5, 0, 0, true, true, false), Face{"drawTransportNext", s, {true, true, false, false}},
         "next"},
        {transportButtonFace(s, 0, 0, 0, true, true, false), std::nullopt, "style 0 draws nothing"},
        {transportButtonFace(s, 3, 0, 0, true, true, false), std::nullopt, "style 3 draws nothing"},
        {transportButtonFace(s, 8, 0, 0, true, true, false), std::nullopt, "style 8 draws nothing"},
        {transportLockFace(s, 1, true, true, false), Face{"drawTransportLocked", s, {true, true, false, true}},
         "locked is active"},
        {transportLockFace(s, 0, true, true, false), Face{"drawTransportUnlocked", s, {true, true, false, false}},
         "unlocked is not"},
        {transportFavoriteFace(s, 1, true, true, false),
         Face{"drawTransportFavoriteFilled", s, {true, true, false, false}}, "favourite on: filled"},
        {speakerFace(s, false, true, true, false), Face{"drawSpeakerMutedButton", s, {true, true, false, true}},
         "muted: crossed speaker, active"},
        {speakerFace(s, true, true, true, false), Face{"drawSpeakerMuteButton", s, {true, true, false, false}},
         "sound on: plain speaker, not active"},
        {miniPlayerPlusFace(s, true, false, false), Face{"drawVolumePlusButton", s, {true, false, true, false}},
         "mini plus at rest passes pressed, also disabled"},
        {miniPlayerPlusFace(s, true, true, true), Face{"drawVolumePlusButton", s, {true, true, false, false}},
         "mini plus held passes not pressed"},
        {navigationFace(s, true, true, true, false), Face{"drawNavPrevious", s, {true, true, false, false}}, "back"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.why << ": " << text(c.got) << " instead of " << text(c.expected);
        if (c.got) {
            EXPECT_NE(findDrawing(c.got->drawing), nullptr) << c.why << ": no such drawing";
        }
    }
}

TEST(FaceSelectors, SpeakerAndPlusColoursFollowTheInversions)
{
    // Muted, enabled, untouched: the crossed speaker in the active blue; the mini plus at rest in
    // its strongest colour even while disabled.
    const Face muted = speakerFace({0, 0, 16, 16}, false, true, true, false);
    EXPECT_EQ(ruleColour(findDrawing(muted.drawing)->rule, muted.flags), StyleKit::highlightBlue());
    const Face plus = miniPlayerPlusFace({0, 0, 17, 13}, false, false, false);
    EXPECT_EQ(ruleColour(findDrawing(plus.drawing)->rule, plus.flags), Colour::grey(0.29));
}

}  // namespace TestFile_artwork_stylekit_FaceSelectorsTest
