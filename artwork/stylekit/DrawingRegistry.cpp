// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/stylekit/DrawingRegistry.h"

#include "artwork/stylekit/Resizing.h"
#include "artwork/stylekit/StyleKit.h"

namespace Corvelane::Artwork {

namespace {

// Lists the StyleKit drawings in one table and lets a caller draw any of them through one call
// shape, although the drawing functions take different parameters. A caller gets a row from the
// whole table or by name and hands it to drawRow, which resets the flags the row does not take and
// calls the row's lambda; the lambda unpacks Flags into the arguments of its StyleKit function.
// The small colour functions at the top are stored in some rows as backgrounds, and neither they
// nor the row's rule are consulted by drawRow. The table is the only state, built on first use and
// constant afterwards.
Colour searchFieldBackground(bool darkMode)
{
    // Both colours are literals and not palette entries, so a change to the StyleKit palette does
    // not reach them. The dark one leans slightly to blue (0.075 red against 0.086 blue); the
    // light one is a grey just below white.
    return darkMode ? Colour{0.075, 0.082, 0.086, 1} : Colour::grey(0.992);
}

// Shared by the rows drawAlbumMissingCover, drawArtistMissingImage and drawPlaylistMissingCover,
// so a change here shows behind all three. Those rows also share Rule::missingCover, whose colour
// is near black in dark mode and white in light mode; a new background has to stay distinct from
// both.
Colour missingCoverBackground(bool darkMode)
{
    // Taken from the palette's transport background pair, so changing that pair changes these
    // backgrounds too.
    return darkMode ? StyleKit::transportBg_darkColor() : StyleKit::transportBg_lightColor();
}

// Stored by the drawMiniPlayerButton row alone. It gives the same colours as buttonBackground but
// is a function of its own, so this one button can get another background without touching the
// push buttons.
Colour miniPlayerButtonBackground(bool darkMode)
{
    // This is the pair that Term::buttonBack resolves to. A figure painted by a rule ending in
    // buttonBack, such as deviceButton, would therefore vanish on this background.
    return darkMode ? StyleKit::buttonBack_dark() : StyleKit::buttonBack_light();
}

// Background of the rows drawPushButton, drawPushButtonSmall and drawSettingsDisclosure.
// drawFilterButton also takes a title but stores no background, so a change here leaves it as it
// is.
Colour buttonBackground(bool darkMode)
{
    // Depends on darkMode alone: a disabled or pressed button keeps the same background, and its
    // state has to show in the drawing itself.
    return darkMode ? StyleKit::buttonBack_dark() : StyleKit::buttonBack_light();
}

}  // namespace

// The table lives in a function-local static, so it is built on the first call, once even when
// several threads arrive together, and it can be used from the initialisers of other static
// objects. Later calls just hand back the reference. Rows keep the order written here, which is
// the order a caller sees when walking the whole table. To add a drawing, add a row with a name
// not yet used: findDrawing stops at the first match, so a second row with the same name could be
// reached only by walking.
const std::vector<DrawingInfo>& drawingRegistry()
{
    // The initialisers are positional, so a value put in the wrong place can still compile if the
    // types agree. The flag mask must name the Flags fields that the lambda reads, because drawRow
    // resets enabled, pressed and active when their bits are absent. A row holds one rule even
    // where a drawing has several colours: drawRatingStarIcon names ratingStar, while the star's
    // outline has a rule of its own. Rows without a second lambda leave drawTitled empty. The
    // lambdas capture nothing, so they depend on their arguments alone. Some logo widths come from
    // a ratio: 150 * 515 / 416 is about 185.7.
    static const std::vector<DrawingInfo> rows = {
        {"drawSourceMyMusic", Family::sourceList, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceMyMusic(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSourceFavorite", Family::sourceList, kDarkMode | kEnabled | kActive, {20, 20}, Rule::blueOnActive, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceFavorite(c, r, f.darkMode, f.enabled, f.active); }},
        {"drawSourcePlusButton", Family::sourceList, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourcePlusButton(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSourceExplorerButton", Family::sourceList, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceExplorerButton(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawSourceTidal", Family::sourceList, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceTidal(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSourceQobuz", Family::sourceList, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceQobuz(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSourceHraStreaming", Family::sourceList, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceHraStreaming(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSourceListDisclosure", Family::sourceList, kDarkMode | kEnabled | kPressed | kActive, {16, 16}, Rule::highlightOnPress, true, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceListDisclosure(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawSourceLocalLibrary", Family::sourceList, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceLocalLibrary(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawSourceRadios", Family::sourceList, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceRadios(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSourcePodcasts", Family::sourceList, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourcePodcasts(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSourcePlaylist", Family::sourceList, kDarkMode | kEnabled | kActive, {20, 20}, Rule::blueOnActive, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourcePlaylist(c, r, f.darkMode, f.enabled, f.active); }},
        {"drawSourcePlayqueue", Family::sourceList, kDarkMode | kEnabled | kActive, {20, 20}, Rule::blueOnActive, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourcePlayqueue(c, r, f.darkMode, f.enabled, f.active); }},
        {"drawSourceHistory", Family::sourceList, kDarkMode | kEnabled | kActive, {20, 20}, Rule::blueOnActive, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceHistory(c, r, f.darkMode, f.enabled, f.active); }},
        {"drawSourceRemoveShortcut", Family::sourceList, kDarkMode | kEnabled | kPressed, {16, 16}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceRemoveShortcut(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSourceShortcut", Family::sourceList, kDarkMode | kEnabled | kActive, {20, 20}, Rule::blueOnActive, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceShortcut(c, r, f.darkMode, f.enabled, f.active); }},
        {"drawSourceRootPlusButton", Family::sourceList, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceRootPlusButton(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSourceSearchOff", Family::sourceList, kDarkMode | kEnabled | kPressed, {16, 16}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceSearchOff(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSourceSearchOn", Family::sourceList, kDarkMode | kEnabled | kPressed, {16, 16}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceSearchOn(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawNavNext", Family::navigation, kDarkMode | kEnabled | kPressed, {30, 30}, Rule::highlightOnPress, true, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawNavNext(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawNavPrevious", Family::navigation, kDarkMode | kEnabled | kPressed, {30, 30}, Rule::highlightOnPress, true, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawNavPrevious(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSettingsButton", Family::navigation, kDarkMode | kEnabled | kPressed | kActive, {30, 30}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsButton(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawMiniPlayerButton", Family::navigation, kDarkMode | kEnabled | kPressed, {30, 30}, Rule::highlightOnPress, false, Paint::fill, miniPlayerButtonBackground,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawMiniPlayerButton(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSearchField", Family::header, kDarkMode | kEnabled | kActive, {120, 28}, Rule::blueOnActive, false, Paint::fillAndStroke, searchFieldBackground,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSearchField(c, r, f.darkMode, f.enabled, f.active); }},
        {"drawMetadataIcon", Family::header, kDarkMode | kEnabled | kPressed | kActive, {30, 30}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawMetadataIcon(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawHeaderSortButton", Family::header, kDarkMode | kEnabled | kPressed | kActive, {30, 24}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawHeaderSortButton(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawHeaderFilterButton", Family::header, kDarkMode | kEnabled | kPressed | kActive, {30, 30}, Rule::filterButton, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawHeaderFilterButton(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawHeaderPlaylistButton", Family::header, kDarkMode | kEnabled | kPressed | kActive, {30, 30}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawHeaderPlaylistButton(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawHeaderVignettesButton", Family::header, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawHeaderVignettesButton(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawHeaderListButton", Family::header, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawHeaderListButton(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawHeaderZoomSliderBg", Family::header, kDarkMode | kEnabled | kPressed, {120, 25}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawHeaderZoomSliderBg(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawHeaderSliderKnob", Family::header, kDarkMode | kEnabled | kPressed, {15, 15}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawHeaderSliderKnob(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSearchHistory", Family::header, kDarkMode | kEnabled | kPressed, {16, 16}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSearchHistory(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawTransportPlay", Family::transport, kDarkMode | kEnabled | kPressed, {24, 24}, Rule::dimOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportPlay(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawTransportPause", Family::transport, kDarkMode | kEnabled | kPressed, {24, 24}, Rule::dimOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportPause(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawTransportPrevious", Family::transport, kDarkMode | kEnabled | kPressed, {24, 24}, Rule::dimOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportPrevious(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawTransportNext", Family::transport, kDarkMode | kEnabled | kPressed, {24, 24}, Rule::dimOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportNext(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawTransportShuffle", Family::transport, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportShuffle(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawTransportLoop", Family::transport, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportLoop(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawTransportLoopOne", Family::transport, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportLoopOne(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawTransportLocked", Family::transport, kDarkMode | kEnabled | kPressed | kActive, {14, 22}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportLocked(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawTransportUnlocked", Family::transport, kDarkMode | kEnabled | kPressed | kActive, {14, 22}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportUnlocked(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawTransportHistory", Family::transport, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportHistory(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlayQueueIcon", Family::transport, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, true, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlayQueueIcon(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawToggleWaveform", Family::transport, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawToggleWaveform(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawTransportFavorite", Family::transport, kDarkMode | kEnabled | kPressed, {24, 24}, Rule::dimOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportFavorite(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawTransportFavoriteFilled", Family::transport, kDarkMode | kEnabled | kPressed, {24, 24}, Rule::dimOnPress, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportFavoriteFilled(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSpeakerMuteButton", Family::output, kDarkMode | kEnabled | kPressed | kActive, {16, 16}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSpeakerMuteButton(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawSpeakerMutedButton", Family::output, kDarkMode | kEnabled | kPressed | kActive, {16, 16}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSpeakerMutedButton(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawAudioOutputSelection", Family::output, kDarkMode | kEnabled | kPressed, {20, 30}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawAudioOutputSelection(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawAudioVolumeSettings", Family::output, kDarkMode | kEnabled | kPressed, {40, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawAudioVolumeSettings(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawVolumeMinusButton", Family::output, kDarkMode | kEnabled | kPressed, {17, 13}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawVolumeMinusButton(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawVolumePlusButton", Family::output, kDarkMode | kEnabled | kPressed, {17, 13}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawVolumePlusButton(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawUsbDevice", Family::output, kDarkMode | kEnabled | kPressed, {15, 30}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawUsbDevice(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawWifiSpeaker", Family::output, kDarkMode | kEnabled | kPressed, {15, 30}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawWifiSpeaker(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawTransportMiniPlayer", Family::miniPlayer, kDarkMode | kEnabled | kPressed, {24, 24}, Rule::highlightOnPress, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTransportMiniPlayer(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawMiniPlayerMaximize", Family::miniPlayer, kDarkMode | kEnabled | kPressed | kActive, {16, 16}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawMiniPlayerMaximize(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawMiniPlayerSplit", Family::miniPlayer, kResizing | kDarkMode | kEnabled, {1, 10}, Rule::iconBase, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawMiniPlayerSplit(c, r, aspectFit, f.darkMode, f.enabled); }},
        {"drawMiniPlayerSplitDesign", Family::miniPlayer, kDarkMode | kEnabled, {1, 10}, Rule::iconBase, true, Paint::stroke, nullptr,
         [](Canvas& c, const Rect&, const Flags& f) { StyleKit::drawMiniPlayerSplitDesign(c, f.darkMode, f.enabled); }},
        {"drawCroche", Family::miniPlayer, kDarkMode | kEnabled, {12, 16}, Rule::iconBase, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawCroche(c, r, f.darkMode, f.enabled); }},
        {"drawFiltersSplitButton", Family::filters, kDarkMode, {20, 20}, Rule::iconNormal, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFiltersSplitButton(c, r, f.darkMode); }},
        {"drawFiltersRulesAnd", Family::filters, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFiltersRulesAnd(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawFiltersRulesOr", Family::filters, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFiltersRulesOr(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawFiltersRulesNot", Family::filters, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFiltersRulesNot(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawFilterValues", Family::filters, kDarkMode, {16, 16}, Rule::iconNormal, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFilterValues(c, r, f.darkMode); }},
        {"drawRatingStarIcon", Family::filters, kDarkMode | kPressed | kActive, {18, 18}, Rule::ratingStar, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawRatingStarIcon(c, r, f.darkMode, f.pressed, f.active); }},
        {"drawEditPlusIcon", Family::filters, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawEditPlusIcon(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawEditPenIcon", Family::filters, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawEditPenIcon(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawMoreArrowDown", Family::filters, kDarkMode | kEnabled | kPressed, {14, 8}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawMoreArrowDown(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawMoreArrowUp", Family::filters, kDarkMode | kEnabled | kPressed, {14, 8}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawMoreArrowUp(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawAlertIcon", Family::filters, 0, {20, 20}, Rule::alert, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags&) { StyleKit::drawAlertIcon(c, r); }},
        {"drawBorderedView", Family::filters, kDarkMode, {100, 40}, Rule::borderedView, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawBorderedView(c, r, f.darkMode); }},
        {"drawFolderOpen", Family::arrowsAndCovers, kDarkMode | kEnabled | kPressed, {26, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFolderOpen(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPrevArrow", Family::arrowsAndCovers, kDarkMode | kEnabled | kPressed, {32, 32}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPrevArrow(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawNextArrow", Family::arrowsAndCovers, kDarkMode | kEnabled | kPressed, {32, 32}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawNextArrow(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawAlbumNext", Family::arrowsAndCovers, kDarkMode | kEnabled | kPressed, {20, 40}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawAlbumNext(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawAlbumPrevious", Family::arrowsAndCovers, kDarkMode | kEnabled | kPressed, {20, 40}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawAlbumPrevious(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawAlbumLoading", Family::arrowsAndCovers, kDarkMode, {120, 120}, Rule::iconNormal, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawAlbumLoading(c, r, f.darkMode); }},
        {"drawAlbumMissingCover", Family::arrowsAndCovers, kDarkMode, {100, 100}, Rule::missingCover, false, Paint::stroke, missingCoverBackground,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawAlbumMissingCover(c, r, f.darkMode); }},
        {"drawCorvelanePicto", Family::marks, kDarkMode | kEnabled | kPressed | kActive, {100, 100}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawCorvelanePicto(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawCorvelaneLogo", Family::marks, 0, {162, 20}, Rule::blue, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags&) { StyleKit::drawCorvelaneLogo(c, r); }},
        {"drawBetaLogo", Family::marks, 0, {126, 20}, Rule::blue, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags&) { StyleKit::drawBetaLogo(c, r); }},
        {"drawSignalAuditLogo", Family::marks, kDarkMode | kEnabled | kPressed, {67, 14}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSignalAuditLogo(c, r, f.darkMode, f.enabled, f.pressed); }},
        // The registry's active flag is the studio form's light.
        {"drawMqaLogo", Family::marks, kDarkMode | kActive, {65, 18}, Rule::iconNormal, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawMqaLogo(c, r, f.darkMode, f.active); }},
        {"drawMqaSmallLogoBlack", Family::marks, kDarkMode | kEnabled | kPressed, {18, 18}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawMqaSmallLogoBlack(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPlaysWithCorvelane", Family::marks, kDarkMode | kEnabled | kPressed, {136, 41}, Rule::badgeDark, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaysWithCorvelane(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPlaysWithCorvelaneSmall", Family::marks, kDarkMode | kEnabled | kPressed, {35, 35}, Rule::blue, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaysWithCorvelaneSmall(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawCertifiedTick", Family::marks, 0, {20, 20}, Rule::blue, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags&) { StyleKit::drawCertifiedTick(c, r); }},
        {"drawOnboarding10", Family::marks, 0, {186, 112}, Rule::blue, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags&) { StyleKit::drawOnboarding10(c, r); }},
        {"drawOnboarding01", Family::onboarding, 0, {70, 70}, Rule::blue, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& ) { StyleKit::drawOnboarding01(c, r); }},
        {"drawOnboardingIcon", Family::onboarding, 0, {32, 30}, Rule::blue, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& ) { StyleKit::drawOnboardingIcon(c, r); }},
        {"drawOnboarding02", Family::onboarding, 0, {61, 61}, Rule::blue, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& ) { StyleKit::drawOnboarding02(c, r); }},
        {"drawOnboarding03", Family::onboarding, 0, {61, 61}, Rule::tileLight, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& ) { StyleKit::drawOnboarding03(c, r); }},
        {"drawOnboarding04", Family::onboarding, 0, {61, 61}, Rule::tileLight, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& ) { StyleKit::drawOnboarding04(c, r); }},
        {"drawOnboarding05", Family::onboarding, 0, {61, 61}, Rule::tileLight, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& ) { StyleKit::drawOnboarding05(c, r); }},
        {"drawOnboarding06", Family::onboarding, 0, {130, 61}, Rule::tileLight, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& ) { StyleKit::drawOnboarding06(c, r); }},
        {"drawOnboarding07", Family::onboarding, 0, {62, 61}, Rule::tileLight, true, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& ) { StyleKit::drawOnboarding07(c, r); }},
        {"drawOnboarding08", Family::onboarding, 0, {61, 61}, Rule::tileLight, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& ) { StyleKit::drawOnboarding08(c, r); }},
        {"drawOnboardingNext", Family::onboarding, kDarkMode | kEnabled | kPressed | kActive, {30, 30}, Rule::toggleOnPress, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawOnboardingNext(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawOnboardingPrev", Family::onboarding, kDarkMode | kEnabled | kPressed | kActive, {30, 30}, Rule::toggleOnPress, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawOnboardingPrev(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawOnboardingStreaming", Family::onboarding, 0, {187, 50}, Rule::white, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& ) { StyleKit::drawOnboardingStreaming(c, r); }},
        {"drawQobuzLogoTall", Family::serviceLogos, kDarkMode, {150 * 515.0 / 416.0, 150}, Rule::qobuzWords, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawQobuzLogoTall(c, r, f.darkMode); }},
        {"drawQobuzLogoWide", Family::serviceLogos, kDarkMode, {549, 150}, Rule::qobuzWords, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawQobuzLogoWide(c, r, f.darkMode); }},
        {"drawTidalLogoTall", Family::serviceLogos, kDarkMode, {150 * 293.0 / 177.0, 150}, Rule::tidalLogo, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTidalLogoTall(c, r, f.darkMode); }},
        {"drawHighResAudio", Family::serviceLogos, kDarkMode, {1500.0 / 7.0, 150}, Rule::hraMark, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawHighResAudio(c, r, f.darkMode); }},
        {"drawLastfmLogo", Family::serviceLogos, kDarkMode | kEnabled | kPressed, {100, 34}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawLastfmLogo(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawMoreTrackOverlay", Family::trackRows, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::rowButton, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawMoreTrackOverlay(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawFavoriteTrackOverlay", Family::trackRows, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::rowButton, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFavoriteTrackOverlay(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawFavoriteTrackOverlayFilled", Family::trackRows, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::rowButton, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFavoriteTrackOverlayFilled(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlayTrackOverlay", Family::trackRows, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::rowButton, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlayTrackOverlay(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPauseTrackOverlay", Family::trackRows, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::rowButton, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPauseTrackOverlay(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlayingTrack", Family::trackRows, kDarkMode | kEnabled, {24, 24}, Rule::iconBase, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlayingTrack(c, r, f.darkMode, f.enabled); }},
        {"drawAlbumSelectedOverlay", Family::trackRows, kDarkMode | kEnabled, {100, 100}, Rule::albumVeil, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawAlbumSelectedOverlay(c, r, f.darkMode, f.enabled); }},
        {"drawPlayAllItems", Family::pageHeader, kDarkMode | kEnabled | kPressed, {52, 52}, Rule::highlightOnPress, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlayAllItems(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawStackShuffle", Family::pageHeader, kDarkMode | kEnabled | kPressed, {26, 26}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawStackShuffle(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawStackFavorite", Family::pageHeader, kDarkMode | kEnabled | kPressed | kActive, {26, 26}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawStackFavorite(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawStackMore", Family::pageHeader, kDarkMode | kEnabled | kPressed, {26, 26}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawStackMore(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawCreditsButton", Family::pageHeader, kDarkMode | kEnabled | kPressed, {26, 26}, Rule::highlightOnPress, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawCreditsButton(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPushButton", Family::textButtons, kDarkMode | kEnabled | kPressed, {360, 40}, Rule::blue, false, Paint::fillAndStroke, buttonBackground,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPushButton(c, r, f.darkMode, f.enabled, f.pressed, nullptr); },
         [](Canvas& c, const Rect& r, const Flags& f, const char* title) { StyleKit::drawPushButton(c, r, f.darkMode, f.enabled, f.pressed, title); }},
        {"drawPushButtonSmall", Family::textButtons, kDarkMode | kEnabled | kPressed, {180, 36}, Rule::blue, false, Paint::fillAndStroke, buttonBackground,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPushButtonSmall(c, r, f.darkMode, f.enabled, f.pressed, nullptr); },
         [](Canvas& c, const Rect& r, const Flags& f, const char* title) { StyleKit::drawPushButtonSmall(c, r, f.darkMode, f.enabled, f.pressed, title); }},
        {"drawFilterButton", Family::textButtons, kDarkMode | kEnabled | kPressed, {144, 40}, Rule::blue, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFilterButton(c, r, f.darkMode, f.enabled, f.pressed, nullptr); },
         [](Canvas& c, const Rect& r, const Flags& f, const char* title) { StyleKit::drawFilterButton(c, r, f.darkMode, f.enabled, f.pressed, title); }},
        {"drawReloadButton", Family::listControls, kDarkMode | kEnabled | kPressed, {16, 16}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawReloadButton(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawDisclosure", Family::listControls, kDarkMode | kEnabled | kPressed | kActive, {12, 7}, Rule::highlightOnPress, true, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawDisclosure(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlayQueuePrune", Family::listControls, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlayQueuePrune(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawRemoveRow", Family::listControls, kDarkMode | kEnabled | kPressed, {18, 18}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawRemoveRow(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawCheckMark", Family::listControls, kDarkMode | kEnabled | kActive, {12, 12}, Rule::checkMark, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawCheckMark(c, r, f.darkMode, f.enabled, f.active); }},
        {"drawBoxDisclosure", Family::listControls, kDarkMode | kEnabled | kPressed | kActive, {16, 16}, Rule::highlightOnPress, true, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawBoxDisclosure(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawHiResLogo", Family::badges, kDarkMode | kEnabled, {17, 17}, Rule::iconBase, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawHiResLogo(c, r, f.darkMode, f.enabled); }},
        {"drawHiResLogoCentered", Family::badges, kDarkMode | kEnabled | kPressed, {18, 18}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawHiResLogoCentered(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawHiresColHeader", Family::badges, kDarkMode, {19, 17}, Rule::iconNormal, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawHiresColHeader(c, r, f.darkMode); }},
        {"drawSourceColHeader", Family::badges, kDarkMode, {13, 18}, Rule::iconNormal, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSourceColHeader(c, r, f.darkMode); }},
        {"drawLibraryFileIcon", Family::badges, kDarkMode | kEnabled | kPressed, {16, 16}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawLibraryFileIcon(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawTempFileIcon", Family::badges, kDarkMode | kEnabled | kPressed, {21, 21}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawTempFileIcon(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawFolderBrowseClosed", Family::browse, kDarkMode | kPressed | kActive, {30, 30}, Rule::browse, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFolderBrowseClosed(c, r, f.darkMode, f.pressed, f.active); }},
        {"drawFolderBrowseOpen", Family::browse, kDarkMode | kPressed | kActive, {30, 30}, Rule::browse, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFolderBrowseOpen(c, r, f.darkMode, f.pressed, f.active); }},
        {"drawGenreBrowse", Family::browse, kDarkMode | kPressed | kActive, {30, 30}, Rule::browse, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawGenreBrowse(c, r, f.darkMode, f.pressed, f.active); }},
        {"drawSettingsDisclosure", Family::settings, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::highlightOnPress, true, Paint::fillAndStroke, buttonBackground,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsDisclosure(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawSettingsSwitch", Family::settings, kDarkMode | kEnabled | kPressed | kActive, {30, 10}, Rule::toggleOnPress, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsSwitch(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawSettingsPopUpButton", Family::settings, kDarkMode | kEnabled | kPressed, {150, 20}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsPopUpButton(c, r, f.darkMode, f.enabled, f.pressed, nullptr); },
         [](Canvas& c, const Rect& r, const Flags& f, const char* title) { StyleKit::drawSettingsPopUpButton(c, r, f.darkMode, f.enabled, f.pressed, title); }},
        {"drawSettingsDeviceButton", Family::settings, kDarkMode | kPressed | kActive, {20, 20}, Rule::deviceButton, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsDeviceButton(c, r, f.darkMode, f.pressed, f.active); }},
        {"drawSettingsDetails", Family::settings, kDarkMode | kEnabled | kPressed, {30, 30}, Rule::highlightOnPress, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsDetails(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSettingsSliderKnob", Family::settings, kDarkMode | kEnabled, {20, 20}, Rule::blue, true, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsSliderKnob(c, r, f.darkMode, f.enabled); }},
        {"drawSettingsTriangle", Family::settings, kDarkMode | kEnabled | kActive, {12, 12}, Rule::iconBase, true, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsTriangle(c, r, f.darkMode, f.enabled, f.active); }},
        {"drawSettingsPlusButton", Family::settings, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::plusMinus, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsPlusButton(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSettingsMinusButton", Family::settings, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::plusMinus, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsMinusButton(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawAlertButton", Family::settings, kPressed, {16, 16}, Rule::alertButton, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawAlertButton(c, r, f.pressed); }},
        {"drawSettingsLock", Family::settings, kDarkMode | kEnabled | kPressed | kActive, {32, 32}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsLock(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawSettingsUnlock", Family::settings, kDarkMode | kEnabled | kPressed | kActive, {32, 32}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsUnlock(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawSettingsOpen", Family::settings, kDarkMode | kEnabled | kPressed | kActive, {32, 32}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsOpen(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawSettingsClose", Family::settings, kDarkMode | kEnabled | kPressed, {16, 16}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsClose(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSettingsHelp", Family::settings, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsHelp(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawSettingsCheckUpdates", Family::settings, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSettingsCheckUpdates(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPlaylistsOpenFilter", Family::playlistsPane, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsOpenFilter(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPlaylistsClose", Family::playlistsPane, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsClose(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPlaylistsFolder", Family::playlistsPane, kDarkMode | kEnabled | kPressed | kActive, {28, 18}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsFolder(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlaylistsSmart", Family::playlistsPane, kDarkMode | kEnabled | kPressed | kActive, {28, 18}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsSmart(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlaylistsNormal", Family::playlistsPane, kDarkMode | kEnabled | kPressed | kActive, {28, 18}, Rule::toggleOnPress, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsNormal(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPopupDockLeft", Family::playlistsPane, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPopupDockLeft(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPopupDockRight", Family::playlistsPane, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPopupDockRight(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPlaylistsShortcut", Family::playlistsPane, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsShortcut(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlaylistsDelete", Family::playlistsPane, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsDelete(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPopupDockPopup", Family::playlistsPane, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPopupDockPopup(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPlaylistsNormalIcon", Family::playlistTree, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsNormalIcon(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlaylistsFolderOpenIcon", Family::playlistTree, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsFolderOpenIcon(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlaylistsSmartIcon", Family::playlistTree, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsSmartIcon(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlaylistsPublicIcon", Family::playlistTree, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsPublicIcon(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlaylistsMore", Family::playlistTree, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsMore(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPlaylistDisclosure", Family::playlistTree, kDarkMode | kEnabled | kPressed | kActive, {16, 16}, Rule::playlistDisclosure, true, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistDisclosure(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlaylistsFolderClosedIcon", Family::playlistTree, kDarkMode | kEnabled | kPressed | kActive, {20, 20}, Rule::toggleOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsFolderClosedIcon(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawPlaylistsItunes", Family::playlistTree, kDarkMode | kEnabled | kPressed, {20, 20}, Rule::highlightOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsItunes(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawPlaylistsAddImage", Family::playlistTree, kDarkMode, {100, 100}, Rule::iconNormal, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistsAddImage(c, r, f.darkMode); }},
        {"drawFavoriteAlbumOverlay", Family::albumTiles, kDarkMode | kPressed | kActive, {30, 30}, Rule::favoriteOverlay, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFavoriteAlbumOverlay(c, r, f.darkMode, f.pressed, f.active); }},
        {"drawPlayAlbumOverlay", Family::albumTiles, kDarkMode | kPressed, {40, 40}, Rule::dimOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlayAlbumOverlay(c, r, f.darkMode, f.pressed); }},
        {"drawAlbumOverlay", Family::albumTiles, 0, {100, 100}, Rule::tileVeil, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags&) { StyleKit::drawAlbumOverlay(c, r); }},
        {"drawPauseAlbumOverlay", Family::albumTiles, kDarkMode | kPressed, {40, 40}, Rule::dimOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPauseAlbumOverlay(c, r, f.darkMode, f.pressed); }},
        {"drawMoreAlbumOverlay", Family::albumTiles, kDarkMode | kPressed, {40, 40}, Rule::dimOnPress, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawMoreAlbumOverlay(c, r, f.darkMode, f.pressed); }},
        {"drawPlayingAlbumOverlay", Family::albumTiles, 0, {40, 40}, Rule::white, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags&) { StyleKit::drawPlayingAlbumOverlay(c, r); }},
        {"drawAlbumPlayingOverlay", Family::albumTiles, 0, {100, 100}, Rule::albumVeil, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags&) { StyleKit::drawAlbumPlayingOverlay(c, r); }},
        {"drawSimilarArtistsButton", Family::albumTiles, kDarkMode | kEnabled | kPressed, {30, 30}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawSimilarArtistsButton(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawBookButton", Family::albumTiles, kDarkMode | kEnabled | kPressed, {30, 30}, Rule::highlightOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawBookButton(c, r, f.darkMode, f.enabled, f.pressed); }},
        {"drawFavoriteButton", Family::albumTiles, kDarkMode | kEnabled | kPressed | kActive, {24, 24}, Rule::toggleOnPress, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawFavoriteButton(c, r, f.darkMode, f.enabled, f.pressed, f.active); }},
        {"drawArtistMissingImage", Family::placeholders, kDarkMode, {100, 100}, Rule::missingCover, false, Paint::stroke, missingCoverBackground,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawArtistMissingImage(c, r, f.darkMode); }},
        {"drawArtistLoading", Family::placeholders, kDarkMode, {100, 100}, Rule::iconNormal, false, Paint::fillAndStroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawArtistLoading(c, r, f.darkMode); }},
        {"drawPlaylistMissingCover", Family::placeholders, kDarkMode, {150, 100}, Rule::missingCover, false, Paint::fill, missingCoverBackground,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistMissingCover(c, r, f.darkMode); }},
        {"drawPlaylistFolderIcon", Family::placeholders, kDarkMode | kEnabled, {20, 20}, Rule::playlistFolderMark, false, Paint::fill, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawPlaylistFolderIcon(c, r, f.darkMode, f.enabled); }},
        {"drawRadioLocation", Family::placeholders, kDarkMode, {100, 100}, Rule::iconNormal, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawRadioLocation(c, r, f.darkMode); }},
        {"drawRadioLanguage", Family::placeholders, kDarkMode, {100, 100}, Rule::iconNormal, false, Paint::stroke, nullptr,
         [](Canvas& c, const Rect& r, const Flags& f) { StyleKit::drawRadioLanguage(c, r, f.darkMode); }},
    };
    // Returned by reference on purpose. Callers should bind it to a const reference: a copy of the
    // vector would have rows of its own, and pointers to those would die with the copy, unlike the
    // pointers findDrawing gives out.
    return rows;
}

// Looks a drawing up by the exact text of its name, case included, and returns null when there is
// no such row, so the result must be tested before it goes to drawRow, which takes a reference.
// The pointer leads into the static table; the caller does not own it and may keep it while the
// program runs.
const DrawingInfo* findDrawing(std::string_view name)
{
    // The row has to be bound by reference, since its address is returned; with a copy, the
    // pointer would dangle as soon as the loop moved on. The search is linear over the table, so
    // code that draws the same picture often does better to keep the pointer than to look the name
    // up for each paint.
    for (const auto& row : drawingRegistry())
        if (name == row.name) return &row;
    // An unknown name is an ordinary result here, not an error; an empty name ends here too, as no
    // row has one.
    return nullptr;
}

// Gives the enumerator's own spelling as text. The strings are literals, so the pointer stays
// valid and must not be freed. The family groups rows and does not affect drawing: drawRow never
// reads it, so moving a row to another family changes how it is listed and not how it looks.
const char* familyName(Family family)
{
    // There is no default case, so a compiler that checks enum switches can point out a family
    // added to the enum but not named here. The cases need not follow the order of the table.
    switch (family) {
    // Most of these are 20 by 20; the disclosure, the remove-shortcut mark and the two search
    // marks are 16 by 16. The rows with blueOnActive, such as drawSourceFavorite, do not take
    // pressed, so drawRow clears it and a press leaves them unchanged.
    case Family::sourceList: return "sourceList";
    // Holds two drawings whose names suggest other families: drawSettingsButton is not under
    // settings, and drawMiniPlayerButton is not under miniPlayer. Code that collects drawings by
    // family has to look for them here.
    case Family::navigation: return "navigation";
    // The filter button differs from its toggleOnPress neighbours when flags combine. Active and
    // pressed together give highlightBlue for drawHeaderFilterButton but iconStrongBlack for
    // drawHeaderPlaylistButton; active but disabled gives highlightBlue for the first and the
    // disabled grey for the second.
    case Family::header: return "header";
    // Two rules meet here. Play, pause, previous, next and the two favourite hearts use
    // dimOnPress, where disabled wins over pressed; the others use toggleOnPress, where pressed
    // wins. A disabled button with pressed still set is thus iconDisabled in the first group and
    // iconStrongBlack in the second, so callers should clear pressed when they disable a toggle.
    case Family::transport: return "transport";
    // The mute button has two rows, drawSpeakerMuteButton and drawSpeakerMutedButton, with the
    // same flags, size and rule. The caller therefore chooses between the two pictures by name,
    // and the active flag does not switch from one row to the other.
    case Family::output: return "output";
    // Two rows treat the frame in their own way. drawMiniPlayerSplit can take a resizing mode, but
    // drawRow has no parameter for one, so its lambda always passes aspectFit.
    // drawMiniPlayerSplitDesign takes no rectangle, so the frame given to drawRow never reaches
    // it; a caller who wants it elsewhere has to use the other row or move the canvas.
    case Family::miniPlayer: return "miniPlayer";
    // drawFiltersSplitButton and drawFilterValues take darkMode alone, so passing enabled as false
    // does not grey them; their rule, iconNormal, ignores enabled as well. drawRatingStarIcon has
    // no enabled flag either and shows its dim state when active is false.
    case Family::filters: return "filters";
    // The folder and the four arrows react to enabled and pressed through highlightOnPress. The
    // loading and missing-cover pictures take darkMode alone, so they look the same whatever state
    // the caller passes.
    case Family::arrowsAndCovers: return "arrowsAndCovers";
    // In drawMqaLogo the active flag does not mean a selected control: it switches the light of
    // the studio form, and the row's rule, iconNormal, does not depend on it. drawOnboarding10 is
    // listed here and not under onboarding, so a walk over that family does not meet it.
    case Family::marks: return "marks";
    // The five 20 by 20 buttons share rowButton, which gives a disabled idle button slate and not
    // the iconDisabled grey used by other buttons. drawAlbumSelectedOverlay is much larger, 100 by
    // 100, and its rule gives black in both appearances.
    case Family::trackRows: return "trackRows";
    // Of these, drawStackFavorite alone takes active and can turn highlightBlue, when it is
    // enabled and not pressed; for the other four drawRow clears active before the drawing is
    // called.
    case Family::pageHeader: return "pageHeader";
    // These rows set drawTitled, so the title overload of drawRow reaches them;
    // drawSettingsPopUpButton, under settings, does too. Their rule, blue, gives the same colour
    // in every state although the rows take enabled and pressed, so the rule alone does not tell
    // how the states look.
    case Family::textButtons: return "textButtons";
    // drawCheckMark does not take pressed; its colour comes from enabled and active together.
    // Active and enabled gives ratingStar, active but disabled gives slate, and not active gives
    // checkRest whether enabled or not.
    case Family::listControls: return "listControls";
    // The two column headers, drawHiresColHeader and drawSourceColHeader, take darkMode alone.
    // drawHiResLogo adds enabled but not pressed, so of the two logos it is drawHiResLogoCentered
    // that can show a press.
    case Family::badges: return "badges";
    // The three rows use Rule::browse and leave out enabled, which that rule does not test either.
    // A caller who passes enabled as false still gets the normal look, with active winning over
    // pressed.
    case Family::browse: return "browse";
    // drawAlertButton takes pressed alone: its rule gives highlightBlue or alertRed in either
    // appearance. drawSettingsDeviceButton takes active, but deviceButton has no step for it, so
    // the rule gives the same colour with active set or not.
    case Family::settings: return "settings";
    // Folder, smart and normal playlists have drawings here at 28 by 18 and others in playlistTree
    // at 20 by 20 with names ending in Icon. Choosing the wrong family gives a picture of another
    // shape, not merely of another scale.
    case Family::playlistsPane: return "playlistsPane";
    // drawPlaylistDisclosure has a rule of its own: pressed gives highlightBlue, where the
    // disclosures in other families turn iconStrong. drawPlaylistsAddImage stands apart at 100 by
    // 100 and takes darkMode alone.
    case Family::playlistTree: return "playlistTree";
    // Two names differ just in word order and are easy to swap: drawPlayingAlbumOverlay is a 40 by
    // 40 white mark, drawAlbumPlayingOverlay a 100 by 100 black veil. The play, pause and more
    // overlays use dimOnPress without taking enabled, so through drawRow the disabled step of that
    // rule never applies to them.
    case Family::albumTiles: return "albumTiles";
    // These pictures take darkMode alone, except drawPlaylistFolderIcon, which also takes enabled
    // and turns slate when disabled. It is also far smaller, 20 by 20 against heights of 100.
    case Family::placeholders: return "placeholders";
    // Except for drawLastfmLogo, the logos are entered at height 150 with a width that keeps their
    // proportions, such as 1500 / 7, about 214.3, for drawHighResAudio. Callers can scale that
    // size down evenly; rounding the width would distort the ratio slightly.
    case Family::serviceLogos: return "serviceLogos";
    // The numbered tiles take no flags and look the same in both appearances. The next and
    // previous arrows are ordinary toggleOnPress buttons and do follow darkMode and the state.
    case Family::onboarding: return "onboarding";
    }
    // Reached just for a value outside the enumerators, so callers get an empty string to print
    // and never a null pointer.
    return "";
}

// Draws a row after putting the flags it does not take back to their neutral values, which are the
// defaults of Flags: enabled true, pressed and active false. A caller can thus pass the full state
// of a control to any row. darkMode is passed on as it is, even to rows without kDarkMode; their
// lambdas do not read it. The frame is handed on unchanged and is not checked against the row's
// size.
void drawRow(const DrawingInfo& row, Canvas& c, const Rect& frame, const Flags& flags)
{
    // Works on a copy, so the caller's flags stay whole and can be used for the next row, which
    // may take other ones.
    Flags taken = flags;
    // The neutral value here is true, unlike the other two. drawPlayAlbumOverlay has no kEnabled:
    // with enabled false its rule, dimOnPress, would give iconDisabled, while with the value reset
    // it gives iconStrong, the colour of an idle button.
    if (!(row.flags & kEnabled)) taken.enabled = true;
    // For drawCheckMark, which lacks kPressed, flags of pressed and active arrive as active alone.
    if (!(row.flags & kPressed)) taken.pressed = false;
    // For drawNavNext, which lacks kActive, an active flag left over from the caller's control is
    // dropped here, so it cannot matter even if the lambda is later changed to read it.
    if (!(row.flags & kActive)) taken.active = false;
    // The lambda picks the fields its StyleKit function needs. A row must have this function set,
    // as it is called without a test; drawTitled is the optional one.
    row.draw(c, frame, taken);
}

// Draws a row with a title where the row can show one and falls back to the plain drawing where it
// cannot, so a caller may use this form for any row. The fallback is silent: the title is dropped
// and nothing is returned, so a caller who has to know should look at drawTitled first.
void drawRow(const DrawingInfo& row, Canvas& c, const Rect& frame, const Flags& flags, const char* title)
{
    // Most rows give no titled function, which leaves this member empty. It must be tested before
    // the call at the end, since calling an empty function is undefined or throws, depending on
    // its type.
    if (!row.drawTitled) {
        // Without the title argument this picks the other overload, so it is not a recursion. The
        // caller's flags go in as they came, because that overload resets them itself.
        drawRow(row, c, frame, flags);
        // Needed so that a row without a titled function does not go on to the call below.
        return;
    }
    // The same reset as in the plain overload, written out again. A change to one has to be made
    // in the other as well, or a button would react to different flags with and without a title.
    Flags taken = flags;
    // The four titled rows all take enabled, so for them a false value passes through and the
    // disabled look is kept; the reset matters for a titled row added without kEnabled.
    if (!(row.flags & kEnabled)) taken.enabled = true;
    // Likewise pressed passes through for the present titled rows, so a titled button gets the
    // same pressed state as the plain one.
    if (!(row.flags & kPressed)) taken.pressed = false;
    // None of the four titled rows has kActive, so active is cleared for each of them:
    // drawPushButton with enabled, pressed and active set arrives with enabled and pressed.
    if (!(row.flags & kActive)) taken.active = false;
    // The title pointer is passed on as it is, neither copied nor tested here, so it has to stay
    // valid for the length of the call. A null title leads to the same StyleKit call as the plain
    // overload, whose lambdas pass nullptr for the title in these rows.
    row.drawTitled(c, frame, taken, title);
}

}  // namespace Corvelane::Artwork
