// SPDX-License-Identifier: GPL-3.0-or-later
// The face selectors: the drawing, frame and flags each control passes, from the controls'
// edge cases.

#include "artwork/stylekit/DrawingRegistry.h"
#include "artwork/stylekit/FaceSelectors.h"
#include "artwork/stylekit/StyleKit.h"

#include <gtest/gtest.h>

#include <string>

namespace TestFile_artwork_stylekit_FaceSelectorsTest {

using namespace Corvelane::Artwork;

// Writes a face on one line, both for failure messages and as the form in which a later table
// states its expected faces. Changing the format means changing those strings too.
std::string text(const std::optional<Face>& f)
{
    // An empty optional is a valid answer: the control draws no figure.
    if (!f) return "nothing";
    // std::to_string writes doubles with six decimals and flags as 0 or 1, giving for instance
    // "drawDisclosure 8.000000,8.000000 24.000000x14.000000 e1 p0 a1". The first of the four
    // flags, the dark appearance, is not written.
    return std::string(f->drawing) + " " + std::to_string(f->frame.x) + "," + std::to_string(f->frame.y) + " " +
           std::to_string(f->frame.width) + "x" + std::to_string(f->frame.height) + " e" +
           std::to_string(f->flags.enabled) + " p" + std::to_string(f->flags.pressed) + " a" +
           std::to_string(f->flags.active);
}

// Each selector turns a control's state into a drawing name, a frame and four flags, in the order
// dark, enabled, pressed, active. The rows concentrate on the cases where a flag does not simply
// follow the control, such as a button that passes pressed while at rest.
TEST(FaceSelectors, EdgeCasesOfTheControls)
{
    // Wider than high, so centring shows in the numbers. The plain accessory takes a square of the
    // height, 20, at x (30 - 20) / 2 = 5. The root item in the normal font shrinks to 15, which
    // gives x 7.5 and y 2.5. The explorer button keeps the whole rectangle.
    const Rect b{0, 0, 30, 20};
    // Already square, so a selector that only passes its bounds on returns it unchanged, and an
    // inset shows at once: the playlist pane's shortcut and delete buttons come back at 2,2 with a
    // side of 24 - 4 = 20.
    const Rect s{0, 0, 24, 24};
    // Some rows fix rules that are easy to break. A state of -1 is mixed and never counts as on.
    // With filters active, the header filter is pressed when not held and released when held.
    // Repeat ignores the plain state and reads the integer one: 2 is repeat one, 1 repeat all, 0
    // off. Bands and handles are centred, so a 25-point slider band in bounds from y 10 to 50
    // starts at 30 - 12.5 = 17.5, and a 20-point split handle on a 300-point divider starts at 150
    // - 10 = 140.
    const struct {
        // Optional on both sides, so that "draws nothing" is compared like any other result;
        // transport styles 0, 3 and 8 and compound types outside 0 to 2 give that answer.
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
        {filtersSplitFace({0, 40, 300, 20}, true, true), Face{"drawFiltersSplitButton", {140, 40, 20, 20}, {true, true, false, false}},
         "split handle centred on a flipped divider"},
        {filtersSplitFace({0, 40, 300, 20}, false, true), Face{"drawFiltersSplitButton", {140, 40, 20, 20}, {true, true, false, false}},
         "split handle centred on an unflipped divider too, inside its 20 points"},
        {filtersSplitFace({100, 0, 20, 300}, false, false), Face{"drawFiltersSplitButton", {100, 140, 20, 20}, {false, true, false, false}},
         "split handle on an upright divider"},
        {filtersCompoundFace(s, 0, true, true, false, 1), Face{"drawFiltersRulesAnd", s, {true, true, false, true}}, "AND, on"},
        {filtersCompoundFace(s, 1, true, false, true, 0), Face{"drawFiltersRulesOr", s, {true, false, true, false}}, "OR, held"},
        {filtersCompoundFace(s, 2, false, true, false, -1), Face{"drawFiltersRulesNot", s, {false, true, false, false}}, "NOT, mixed is not on"},
        {filtersCompoundFace(s, 3, true, true, false, 1), std::nullopt, "compound type 3 draws no figure"},
        {filtersCompoundFace(s, -1, true, true, false, 1), std::nullopt, "negative compound type draws no figure"},
        {moreButtonFace(s, 1, true, true, false), Face{"drawMoreArrowUp", s, {true, true, false, false}}, "more, on: up"},
        {moreButtonFace(s, 0, true, false, true), Face{"drawMoreArrowDown", s, {true, false, true, false}}, "more, off: down"},
        {playlistsPaneFace(PlaylistsPaneButton::shortcut, s, true, true, false, 1),
         Face{"drawPlaylistsShortcut", {2, 2, 20, 20}, {true, true, false, true}}, "shortcut inset by 2, on"},
        {playlistsPaneFace(PlaylistsPaneButton::remove, s, false, false, true, 1),
         Face{"drawPlaylistsDelete", {2, 2, 20, 20}, {false, false, true, false}}, "delete inset by 2, never active"},
        {playlistsPaneFace(PlaylistsPaneButton::addNormal, s, true, true, false, -1),
         Face{"drawPlaylistsNormal", s, {true, true, false, false}}, "add normal over the bounds, mixed is not on"},
        {playlistsPaneFace(PlaylistsPaneButton::addFolder, s, true, true, true, 1),
         Face{"drawPlaylistsFolder", s, {true, true, true, true}}, "add folder held and on"},
        {playlistsPaneFace(PlaylistsPaneButton::openFilter, s, true, true, false, 1),
         Face{"drawPlaylistsOpenFilter", s, {true, true, false, false}}, "open filter takes no state"},
        {playlistsDockFace(s, true, true, true, true, false), Face{"drawPopupDockPopup", s, {true, true, false, false}},
         "docked wins over right"},
        {playlistsDockFace(s, false, false, true, true, false), Face{"drawPopupDockLeft", s, {true, true, false, false}},
         "neither: dock left"},
        {playlistsDockFace(s, false, true, false, true, true), Face{"drawPopupDockRight", s, {false, true, true, false}},
         "undocked, right"},
        {playlistTreeIconFace(PlaylistTreeItem::folder, s, true, false, true),
         Face{"drawPlaylistsFolderOpenIcon", s, {true, true, false, false}}, "expanded folder is open"},
        {playlistTreeIconFace(PlaylistTreeItem::folder, s, false, true, true),
         Face{"drawPlaylistsFolderClosedIcon", s, {true, true, false, true}}, "collapsed selected folder"},
        {playlistTreeIconFace(PlaylistTreeItem::smart, s, false, true, false),
         Face{"drawPlaylistsSmartIcon", s, {false, true, false, true}}, "selected smart playlist is active"},
        {albumPlayButtonFace(s, true, true, false), Face{"drawPauseAlbumOverlay", s, {true, true, false, false}},
         "playing album: pause"},
        {albumFavoriteButtonFace(s, true, false, true), Face{"drawFavoriteAlbumOverlay", s, {false, true, true, true}},
         "favourite album held"},
        {albumPlayingOverlayFace(s, true, false), Face{"drawAlbumPlayingOverlay", s, {}}, "playing, pointer away"},
        {albumPlayingOverlayFace(s, true, true), std::nullopt, "pointer over the tile: its own veil"},
        {albumPlayingOverlayFace(s, false, false), std::nullopt, "not playing"},
    };
    for (const auto& c : cases) {
        // Compares the whole face. The two texts in the message leave out the dark flag, so if
        // they read the same, that flag is the one to look at.
        EXPECT_EQ(c.got, c.expected) << c.why << ": " << text(c.got) << " instead of " << text(c.expected);
        // Faces that draw nothing have no name to look up.
        if (c.got) {
            // Names are plain strings, so one misspelt in both the selector and the table would
            // pass the comparison above. The registry lookup catches it.
            EXPECT_NE(findDrawing(c.got->drawing), nullptr) << c.why << ": no such drawing";
        }
    }
}

// The level indicator's stars: count, squares and the derived active and pressed, from no value
// to a full one, and the slots too narrow for a star.
TEST(FaceSelectors, LevelIndicatorStars)
{
    // The span from minimum to maximum, cut to a whole number, gives the star count: 6.9 - 1 = 5.9
    // makes five, and 0.5 makes none. The width is shared out evenly, and a star's side is its
    // slot less 2 points: 100 / 5 - 2 = 18. A slot of 3 points leaves a star of 1, while slots of
    // 2 and 1 leave nothing, and then the list is empty.
    const struct {
        double width, minValue, maxValue, value;
        bool highlighted;
        // A started star counts as active, so 2.5 gives three. The value counts from the minimum:
        // 3 on a scale starting at 1 gives two.
        int stars, active;
        double firstSide;
        const char* why;
    } cases[] = {
        {100, 0, 5, 0, false, 5, 0, 18, "value 0: no star active"},
        {100, 0, 5, 1, false, 5, 1, 18, "value 1"},
        {100, 0, 5, 2, false, 5, 2, 18, "value 2"},
        {100, 0, 5, 2.5, false, 5, 3, 18, "value 2.5: three stars active"},
        {100, 0, 5, 3, true, 5, 3, 18, "value 3, held"},
        {100, 0, 5, 4, false, 5, 4, 18, "value 4"},
        {100, 0, 5, 5, false, 5, 5, 18, "value 5: all five"},
        {100, 0, 0.5, 1, false, 0, 0, 0, "half a star: nothing"},
        {100, 1, 6.9, 3, false, 5, 2, 18, "span 5.9 truncated to five"},
        {5, 0, 5, 5, false, 0, 0, 0, "slot of 1 point: no star"},
        {10, 0, 5, 5, false, 0, 0, 0, "slot of 2 points: no star"},
        {15, 0, 5, 5, false, 5, 5, 1, "slot of 3 points: stars of 1 point"},
    };
    for (const auto& c : cases) {
        // The height is fixed at 20, which less the same 2 points also allows 18, so in these rows
        // the height never makes a star smaller than its slot does.
        const auto stars = levelIndicatorStarFaces({0, 0, c.width, 20}, c.minValue, c.maxValue, c.value, true, c.highlighted);
        // A wrong count ends the test, because the positions below are worked out from the
        // expected count. Where that count is 0 the loop doesn't run, so nothing is divided by it.
        ASSERT_EQ(int(stars.size()), c.stars) << c.why;
        int active = 0;
        for (std::size_t i = 0; i < stars.size(); ++i) {
            const Face& star = stars[i];
            EXPECT_EQ(star.drawing, "drawRatingStarIcon") << c.why;
            // Stars start 1 point into their slots. In the 15-point row the slots are 3 wide,
            // which puts the stars at 1, 4, 7, 10 and 13.
            EXPECT_DOUBLE_EQ(star.frame.x, 1 + double(i) * c.width / c.stars) << c.why;
            EXPECT_DOUBLE_EQ(star.frame.width, c.firstSide) << c.why;
            // Rows without stars expect a side of 0, but such a star must not be returned at all.
            EXPECT_GT(star.frame.width, 0) << c.why;
            EXPECT_DOUBLE_EQ(star.frame.height, star.frame.width) << c.why;
            // Holding the control presses only the active stars: at value 3 the first three are
            // pressed and the last two stay as they are.
            EXPECT_EQ(star.flags.pressed, c.highlighted && star.flags.active) << c.why;
            // The flag adds 1 or 0, which makes this a count.
            active += star.flags.active;
            // Active stars come first.
            if (i > 0 && star.flags.active) {
                // Looking one star back is enough: if no active star follows an inactive one, the
                // active ones form a single run from the left. Together with the count this
                // settles exactly which stars are lit.
                EXPECT_TRUE(stars[i - 1].flags.active) << c.why;
            }
        }
        EXPECT_EQ(active, c.active) << c.why;
    }
    // The same geometry once more with the dark flag off, checked against written-out positions
    // instead of the formula used in the loop.
    const auto five = levelIndicatorStarFaces({0, 0, 100, 20}, 0, 5, 2.5, false, false);
    // The loop below indexes five elements, so a shorter list has to stop the test here.
    ASSERT_EQ(five.size(), 5u);
    // Slots of 100 / 5 = 20 points, each star 1 point in.
    const double xs[] = {1, 21, 41, 61, 81};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(five[std::size_t(i)].frame.x, xs[i]);
}

// Follows a control's state all the way to a colour: the selector picks the drawing and flags, the
// registry gives that drawing's colour rule, and the rule is evaluated with those same flags. A
// selector and a rule that each look right alone but disagree about an inverted flag fail here.
TEST(FaceSelectors, SpeakerAndPlusColoursFollowTheInversions)
{
    // Muted, enabled, untouched: the crossed speaker in the active blue; the mini plus at rest in
    // its strongest colour even while disabled.
    const Face muted = speakerFace({0, 0, 16, 16}, false, true, true, false);
    // Sound off reaches the rule as the active flag, and that is what brings out the blue.
    EXPECT_EQ(ruleColour(findDrawing(muted.drawing)->rule, muted.flags), StyleKit::highlightBlue());
    // Light, disabled and not held. The selector turns "not held" into pressed, so the flags are
    // pressed without enabled.
    const Face plus = miniPlayerPlusFace({0, 0, 17, 13}, false, false, false);
    // The expected grey is the pressed colour, so in this rule pressed has to win over disabled.
    EXPECT_EQ(ruleColour(findDrawing(plus.drawing)->rule, plus.flags), Colour::grey(0.29));
}

TEST(FaceSelectors, RowsHeadersAndBrowserIcons)
{
    // The expected faces are written in the format of text(), so each row fixes name, frame and
    // three flags at once. The group disclosure's 40 by 30 bounds, inset by 8 on each side, leave
    // 24 by 14. A header icon takes its width from its height and its proportions, starts 4 points
    // in and is centred: at height 17 in a 24-point header the level bars are 19 wide, at x 50 + 4
    // = 54 and y (24 - 17) / 2 = 3.5.
    const struct {
        std::optional<Face> got;
        // For the arrow drawing, a1 in these strings means it points down and a0 that it points
        // up, not that a control is switched on.
        std::string want;
        const char* why;
    } cases[] = {
        {groupDisclosureFace({0, 0, 40, 30}, true, true, false, true), "drawDisclosure 8.000000,8.000000 24.000000x14.000000 e1 p0 a1",
         "the group disclosure is inset 8 and points down while open"},
        {sortIndicatorFace({100, 4}, false, false), "drawDisclosure 100.000000,4.000000 16.000000x16.000000 e1 p0 a0",
         "an ascending sort points up in its 16-point square"},
        {sortIndicatorFace({100, 4}, true, false), "drawDisclosure 100.000000,4.000000 16.000000x16.000000 e1 p0 a1",
         "a descending one points down"},
        {columnHeaderIconFace("HiRes", {50, 0, 60, 24}, 4, 17, true),
         "drawHiresColHeader 54.000000,3.500000 19.000000x17.000000 e1 p0 a0", "level bars at 19:17"},
        {columnHeaderIconFace("Source", {50, 0, 60, 24}, 4, 18, true),
         "drawSourceColHeader 54.000000,3.000000 13.000000x18.000000 e1 p0 a0", "map pin at 13:18"},
        {columnHeaderIconFace("Title", {50, 0, 60, 24}, 4, 18, true), "nothing", "other columns have no icon"},
        {folderItemIconFace({0, 0, 20, 20}, true, true, true, false), "drawGenreBrowse 0.000000,0.000000 20.000000x20.000000 e1 p0 a1",
         "a genre wins over opened and selected"},
        {folderItemIconFace({0, 0, 20, 20}, false, true, false, false),
         "drawFolderBrowseOpen 0.000000,0.000000 20.000000x20.000000 e1 p0 a1", "selected shows the open folder"},
        {folderItemIconFace({0, 0, 20, 20}, true, false, false, false),
         "drawFolderBrowseOpen 0.000000,0.000000 20.000000x20.000000 e1 p0 a0", "opened shows it too, not active"},
        {folderItemIconFace({0, 0, 20, 20}, false, false, false, false),
         "drawFolderBrowseClosed 0.000000,0.000000 20.000000x20.000000 e1 p0 a0", "otherwise the closed folder"},
    };
    // An absent icon turns into "nothing" here, so it needs no separate check.
    for (const auto& c : cases) EXPECT_EQ(text(c.got), c.want) << c.why;

    // Three slots of 20 by 30, higher than wide, so that the vertical centring of a square icon
    // can be seen below.
    const TrackRowSlots places{{300, 0, 20, 30}, {330, 0, 20, 30}, {360, 0, 20, 30}};
    // Shortens a list of faces to their names in order, with * for pressed and ! for active. Every
    // name is followed by a space, the last one too, so the expected strings end in one.
    const auto names = [](const std::vector<Face>& faces) {
        std::string out;
        for (const auto& f : faces) out += std::string(f.drawing) + (f.flags.pressed ? "*" : "") + (f.flags.active ? "!" : "") + " ";
        return out;
    };
    // Without the pointer over it, a row shows at most its filled favourite mark. Under the
    // pointer it shows all three faces. The favourite is filled or plain by its own state, and the
    // third is pause only while the track plays unpaused; a paused track gets play again, but its
    // faces stay active.
    const struct {
        bool hovered, favourite, playing, paused;
        // Position of the held button in the list of faces, -1 for none: 2 presses the play face
        // and 0 the more face.
        int pressed;
        std::string want;
    } rows[] = {
        {false, false, false, false, -1, ""},
        {false, true, false, false, -1, "drawFavoriteTrackOverlayFilled "},
        {true, false, false, false, 2, "drawMoreTrackOverlay drawFavoriteTrackOverlay drawPlayTrackOverlay* "},
        {true, true, true, false, 0, "drawMoreTrackOverlay*! drawFavoriteTrackOverlayFilled! drawPauseTrackOverlay! "},
        {true, false, true, true, -1, "drawMoreTrackOverlay! drawFavoriteTrackOverlay! drawPlayTrackOverlay! "},
    };
    for (const auto& r : rows) {
        const auto faces = trackRowFaces(places, r.hovered, r.favourite, r.playing, r.paused, r.pressed, true);
        // Compares the order as well as the names, and an empty string stands for no faces at all.
        EXPECT_EQ(names(faces), r.want);
        // Runs zero times for the row that shows nothing.
        for (const auto& f : faces) {
            EXPECT_EQ(f.frame.width, 20);
            // The icon is a square as wide as its slot, which leaves (30 - 20) / 2 = 5 above it.
            EXPECT_EQ(f.frame.y, 5) << "centred in the 30-point row";
            // The names compared above are only strings; this makes sure each of them can really
            // be drawn.
            EXPECT_NE(findDrawing(f.drawing), nullptr) << f.drawing;
        }
    }
}

}  // namespace TestFile_artwork_stylekit_FaceSelectorsTest
