// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/stylekit/FaceSelectors.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Artwork {

namespace {

// A square of `side` centred in `r`.
Rect centredSquare(const Rect& r, double side)
{
    // Half of the leftover goes on each side, so the centre stays put even when `side` exceeds the
    // rectangle: a side of 20 in a 16 by 16 rectangle at the origin starts at (-2, -2) and spills
    // over evenly.
    return {r.x + (r.width - side) / 2, r.y + (r.height - side) / 2, side, side};
}

}  // namespace

// Icon type 2 fills the whole bounds and passes `selected` on as the active flag. Every other type
// becomes a plus in a centred square, and `selected` has no effect on it.
Face sourceAccessoryFace(const Rect& bounds, int iconType, bool rootItem, bool largeFont, bool darkMode, bool enabled,
                         bool highlighted, bool selected)
{
    if (iconType == 2) return {"drawSourceExplorerButton", bounds, {darkMode, enabled, highlighted, selected}};
    Rect square = centredSquare(bounds, std::min(bounds.width, bounds.height));
    // The fixed side replaces the fitted one instead of limiting it, so a root item keeps its 20
    // or 15 points even in smaller bounds.
    if (rootItem) square = centredSquare(square, largeFont ? 20 : 15);
    return {"drawSourcePlusButton", square, {darkMode, enabled, highlighted, false}};
}

Face sourceDisclosureFace(const Rect& bounds, bool darkMode, bool enabled, int state, bool highlighted, bool whiteButton)
{
    // The inequality acts as an exclusive or: a white button is passed as pressed while at rest
    // and as unpressed while highlighted. Only state 1 counts as active, so a mixed state is drawn
    // like off.
    return {"drawSourceListDisclosure", bounds, {darkMode, enabled, highlighted != whiteButton, state == 1}};
}

Face sourceSearchFace(const Rect& bounds, bool darkMode, int state, bool highlighted)
{
    if (state == 1) return {"drawSourceSearchOn", bounds, {darkMode, true, highlighted, false}};
    // The off face is always passed as disabled, whereas the on face above is always enabled; the
    // caller has no say in either.
    return {"drawSourceSearchOff", bounds, {darkMode, false, highlighted, false}};
}

Face navigationFace(const Rect& bounds, bool isPrevious, bool darkMode, bool enabled, bool highlighted)
{
    return {isPrevious ? "drawNavPrevious" : "drawNavNext", bounds, {darkMode, enabled, highlighted, false}};
}

Face settingsFace(const Rect& bounds, bool darkMode, bool enabled, bool highlighted, int state)
{
    return {"drawSettingsButton", bounds, {darkMode, enabled, highlighted, state == 1}};
}

Face headerFilterFace(const Rect& bounds, bool darkMode, bool enabled, bool highlighted, int activeFilters, int state)
{
    // Any non-zero filter count inverts the pressed flag. With 3 filters the button at rest is
    // passed as pressed, and highlighting it passes unpressed, so a press still changes the
    // picture.
    return {"drawHeaderFilterButton", bounds, {darkMode, enabled, highlighted != (activeFilters != 0), state == 1}};
}

Rect zoomSliderBand(const Rect& bounds)
{
    // The band is 25 points tall about the vertical middle, whatever the height of the bounds: a
    // height of 40 from y 0 gives 7.5 to 32.5, while a height of 15 gives -5 to 20, beyond both
    // edges.
    return {bounds.x, bounds.minY() + bounds.height / 2 - 12.5, bounds.width, 25};
}

Face zoomSliderFace(const Rect& bounds, bool darkMode, bool enabled)
{
    return {"drawHeaderZoomSliderBg", zoomSliderBand(bounds), {darkMode, enabled, false, false}};
}

// Shuffle reads `state` while loop reads `integerState`; the other styles ignore both. Styles
// without a case, 3 among them, give no face, so the result must be tested before use.
std::optional<Face> transportButtonFace(const Rect& bounds, int style, int integerState, int state, bool darkMode,
                                        bool enabled, bool highlighted)
{
    const Flags plain{darkMode, enabled, highlighted, false};
    switch (style) {
    case 1: return Face{"drawTransportPlay", bounds, plain};
    case 2: return Face{"drawTransportPause", bounds, plain};
    case 4: return Face{"drawTransportPrevious", bounds, plain};
    case 5: return Face{"drawTransportNext", bounds, plain};
    case 6: return Face{"drawTransportShuffle", bounds, {darkMode, enabled, highlighted, state == 1}};
    case 7:
        // Value 2 changes the drawing as well as being active. Of the rest, 0 is the inactive loop
        // and any other value, such as 1, the active one.
        if (integerState == 2) return Face{"drawTransportLoopOne", bounds, {darkMode, enabled, highlighted, true}};
        return Face{"drawTransportLoop", bounds, {darkMode, enabled, highlighted, integerState != 0}};
    default: return std::nullopt;
    }
}

Face transportLockFace(const Rect& bounds, int state, bool darkMode, bool enabled, bool highlighted)
{
    if (state == 1) return {"drawTransportLocked", bounds, {darkMode, enabled, highlighted, true}};
    return {"drawTransportUnlocked", bounds, {darkMode, enabled, highlighted, false}};
}

Face transportFavoriteFace(const Rect& bounds, int state, bool darkMode, bool enabled, bool highlighted)
{
    // The choice of drawing alone carries the state, so the active flag stays false, unlike the
    // lock's two faces, which differ in both.
    return {state == 1 ? "drawTransportFavoriteFilled" : "drawTransportFavorite", bounds,
            {darkMode, enabled, highlighted, false}};
}

Face speakerFace(const Rect& bounds, bool soundOn, bool darkMode, bool enabled, bool highlighted)
{
    if (soundOn) return {"drawSpeakerMuteButton", bounds, {darkMode, enabled, highlighted, false}};
    return {"drawSpeakerMutedButton", bounds, {darkMode, enabled, highlighted, true}};
}

Face miniPlayerPlusFace(const Rect& bounds, bool darkMode, bool enabled, bool highlighted)
{
    // The pressed flag is the inverse of `highlighted`: at rest the drawing gets pressed, and
    // under a press it gets unpressed.
    return {"drawVolumePlusButton", bounds, {darkMode, enabled, !highlighted, false}};
}

Face filtersSplitFace(const Rect& divider, [[maybe_unused]] bool flipped, bool darkMode)
{
    // The square is 20 points whatever the divider's thickness, so it normally overhangs: a
    // divider 1 point wide at x 100 gets a button from 90.5 to 110.5.
    return {"drawFiltersSplitButton",
            {divider.minX() + divider.width / 2 - 10, divider.minY() + divider.height / 2 - 10, 20, 20},
            {darkMode, true, false, false}};
}

std::optional<Face> filtersCompoundFace(const Rect& bounds, int compoundType, bool darkMode, bool enabled,
                                        bool highlighted, int state)
{
    static constexpr std::string_view kFaces[] = {"drawFiltersRulesAnd", "drawFiltersRulesOr", "drawFiltersRulesNot"};
    // This check must precede the lookup, since `compoundType` indexes the array directly; the
    // order of the names above is therefore part of the meaning of 0, 1 and 2.
    if (compoundType < 0 || compoundType > 2) return std::nullopt;
    return Face{kFaces[compoundType], bounds, {darkMode, enabled, highlighted, state == 1}};
}

std::vector<Face> levelIndicatorStarFaces(const Rect& bounds, double minValue, double maxValue, double value,
                                          bool darkMode, bool highlighted)
{
    std::vector<Face> stars;
    // Only whole steps get a star: a range of 0 to 5.9 gives five.
    const double span = std::trunc(maxValue - minValue);
    // Written as a negation so that a NaN range also returns empty; `span < 1` would let it
    // through to the integer conversion. It also keeps `n` at 1 or more for the division below.
    if (!(span >= 1)) return stars;
    const int n = int(span);
    const double slot = bounds.width / n;
    // Each star is 2 points narrower than its slot, so a slot of 2 or less would leave it no area.
    if (!(slot > 2)) return stars;
    for (int i = 0; i < n; ++i) {
        // A fraction lights a whole star: from a minimum of 0, the value 2.5 lights the first
        // three, and a value equal to the minimum lights none.
        const bool active = value > minValue + i;
        // The side comes from the width alone, with a 1 point margin left and right. Five stars
        // across 100 points have slots of 20 and sides of 18, starting at 1, 21, 41 and so on.
        // Unlit stars never show the highlight.
        stars.push_back({"drawRatingStarIcon",
                         {bounds.minX() + 1 + i * slot, bounds.minY(), slot - 2, slot - 2},
                         {darkMode, true, highlighted && active, active}});
    }
    return stars;
}

Face moreButtonFace(const Rect& bounds, int state, bool darkMode, bool enabled, bool highlighted)
{
    return {state == 1 ? "drawMoreArrowUp" : "drawMoreArrowDown", bounds, {darkMode, enabled, highlighted, false}};
}

Rect rowButtonSquare(const Rect& slot)
{
    // Centred vertically only; the square keeps the slot's left edge and ignores its width.
    return {slot.x, slot.y + (slot.height - 20) / 2, 20, 20};
}

std::vector<Face> trackRowFaces(const TrackRowSlots& squares, bool hovered, bool favouriteTrack, bool playingRow,
                                bool paused, int pressedButton, bool darkMode)
{
    // Buttons are numbered 0 for more, 1 for favourite and 2 for play; any other `pressedButton`
    // presses none. All of them turn active on the playing row.
    const auto flags = [&](int button) { return Flags{darkMode, true, pressedButton == button, playingRow}; };
    const char* heart = favouriteTrack ? "drawFavoriteTrackOverlayFilled" : "drawFavoriteTrackOverlay";
    // Without the pointer over it, a row shows just the filled heart of a favourite. That heart is
    // then element 0 although its button number is 1, so positions in the result are not button
    // numbers.
    if (!hovered) {
        if (!favouriteTrack) return {};
        return {{heart, rowButtonSquare(squares.favourite), flags(1)}};
    }
    const char* play = playingRow && !paused ? "drawPauseTrackOverlay" : "drawPlayTrackOverlay";
    return {{"drawMoreTrackOverlay", rowButtonSquare(squares.more), flags(0)},
            {heart, rowButtonSquare(squares.favourite), flags(1)},
            {play, rowButtonSquare(squares.play), flags(2)}};
}

Face groupDisclosureFace(const Rect& bounds, bool darkMode, bool enabled, bool highlighted, bool open)
{
    // The 8 point inset on every side turns 32 by 32 into 16 by 16; bounds of 16 points or less
    // leave an empty frame.
    return {"drawDisclosure",
            {bounds.x + 8, bounds.y + 8, bounds.width - 16, bounds.height - 16},
            {darkMode, enabled, highlighted, open}};
}

Face sortIndicatorFace(Point origin, bool descending, bool darkMode)
{
    // Shares the group disclosure's drawing, with descending in the place of open.
    return {"drawDisclosure", {origin.x, origin.y, 16, 16}, {darkMode, true, false, descending}};
}

std::optional<Face> columnHeaderIconFace(std::string_view columnIdentifier, const Rect& column, double inset,
                                         double height, bool darkMode)
{
    const bool hiRes = columnIdentifier == "HiRes";
    if (!hiRes && columnIdentifier != "Source") return std::nullopt;
    // The width follows from the height by the icon's own proportions: a height of 17 gives 19 for
    // HiRes, and 18 gives 13 for Source. The column's width is not consulted, so a narrow column
    // can be overrun.
    const double width = height * (hiRes ? 19.0 / 17.0 : 13.0 / 18.0);
    return Face{hiRes ? "drawHiresColHeader" : "drawSourceColHeader",
                {column.x + inset, column.y + (column.height - height) / 2, width, height},
                {darkMode, true, false, false}};
}

Face folderItemIconFace(const Rect& bounds, bool opened, bool selected, bool isGenre, bool darkMode)
{
    // Genre takes precedence over the folder states, and a selected folder looks open even when it
    // is not opened.
    const char* drawing = isGenre ? "drawGenreBrowse" : opened || selected ? "drawFolderBrowseOpen" : "drawFolderBrowseClosed";
    return {drawing, bounds, {darkMode, true, false, selected}};
}

Face playlistsPaneFace(PlaylistsPaneButton button, const Rect& bounds, bool darkMode, bool enabled, bool highlighted,
                       int state)
{
    // Only the shortcut and remove buttons use this smaller frame.
    const Rect inset{bounds.x + 2, bounds.y + 2, bounds.width - 4, bounds.height - 4};
    const Flags plain{darkMode, enabled, highlighted, false};
    const Flags toggle{darkMode, enabled, highlighted, state == 1};
    switch (button) {
    case PlaylistsPaneButton::openFilter: return {"drawPlaylistsOpenFilter", bounds, plain};
    case PlaylistsPaneButton::close: return {"drawPlaylistsClose", bounds, plain};
    case PlaylistsPaneButton::addFolder: return {"drawPlaylistsFolder", bounds, toggle};
    case PlaylistsPaneButton::addSmart: return {"drawPlaylistsSmart", bounds, toggle};
    case PlaylistsPaneButton::addNormal: return {"drawPlaylistsNormal", bounds, toggle};
    case PlaylistsPaneButton::shortcut: return {"drawPlaylistsShortcut", inset, toggle};
    case PlaylistsPaneButton::remove: return {"drawPlaylistsDelete", inset, plain};
    }
    // Reached only by a value that no case names, as every case returns.
    return {"drawPlaylistsClose", bounds, plain};
}

Face playlistsDockFace(const Rect& bounds, bool docked, bool right, bool darkMode, bool enabled, bool highlighted)
{
    // `docked` is tested first, so `right` matters only while undocked.
    const char* drawing = docked ? "drawPopupDockPopup" : right ? "drawPopupDockRight" : "drawPopupDockLeft";
    return {drawing, bounds, {darkMode, enabled, highlighted, false}};
}

Face playlistTreeIconFace(PlaylistTreeItem item, const Rect& bounds, bool expanded, bool selected, bool darkMode)
{
    const Flags flags{darkMode, true, false, selected};
    switch (item) {
    case PlaylistTreeItem::normal: return {"drawPlaylistsNormalIcon", bounds, flags};
    case PlaylistTreeItem::smart: return {"drawPlaylistsSmartIcon", bounds, flags};
    case PlaylistTreeItem::published: return {"drawPlaylistsPublicIcon", bounds, flags};
    case PlaylistTreeItem::folder:
        return {expanded ? "drawPlaylistsFolderOpenIcon" : "drawPlaylistsFolderClosedIcon", bounds, flags};
    // Ignores the selection: its active flag is always false.
    case PlaylistTreeItem::otherLibrary: return {"drawPlaylistsItunes", bounds, {darkMode, true, false, false}};
    }
    return {"drawPlaylistsNormalIcon", bounds, flags};
}

Face albumPlayButtonFace(const Rect& bounds, bool playing, bool darkMode, bool highlighted)
{
    return {playing ? "drawPauseAlbumOverlay" : "drawPlayAlbumOverlay", bounds, {darkMode, true, highlighted, false}};
}

Face albumFavoriteButtonFace(const Rect& bounds, bool favourite, bool darkMode, bool highlighted)
{
    // One drawing serves both states, with `favourite` as the active flag, where the transport's
    // favourite switches drawings instead.
    return {"drawFavoriteAlbumOverlay", bounds, {darkMode, true, highlighted, favourite}};
}

std::optional<Face> albumPlayingOverlayFace(const Rect& bounds, bool playing, bool mouseOver)
{
    // The overlay gives way while the pointer is over the tile, even during playback.
    if (!playing || mouseOver) return std::nullopt;
    return Face{"drawAlbumPlayingOverlay", bounds, {}};
}

}  // namespace Corvelane::Artwork
