// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The interface's vector artwork: the palette of 33 named colours and the drawings of the
// icons and button faces. A class of class-level operations only, with no state but the
// palette: each drawing paints into the canvas within `frame` (points, y up, (x, y) the
// bottom-left corner), chooses its colours from its flags by its rule (ColourRules.h), builds
// its paths anew from the frame on every call and keeps nothing. Flags come in the order
// darkMode, enabled, pressed, active; a drawing takes only those it names. A drawing that
// transforms saves and restores around it; the others leave the last colour they set current.
// Drawings work on the calling thread's canvas only; the palette may be read from any thread.
// Controls pick their drawing, frame and flags with FaceSelectors.h and call it through the
// registry (DrawingRegistry.h: drawRow); widgets show a drawing as an icon with
// ui/kit/ArtworkIcon.h. A new drawing is a member here and one row of the registry.

#include "artwork/draw/Canvas.h"
#include "artwork/draw/Colour.h"
#include "artwork/draw/Geometry.h"

#include <array>
#include <cstdint>

namespace Corvelane::Artwork {

inline constexpr int kPaletteSize = 33;

namespace Detail {

struct PaletteTable {
    std::array<Colour, kPaletteSize> colours;
};
PaletteTable buildPalette();
// Built on first use from whichever thread comes first, the others waiting for it (a
// function-local static, one for the whole program), read-only afterwards. Inline, so that an
// accessor costs what reading a static costs.
inline const PaletteTable& palette()
{
    static const PaletteTable table = buildPalette();
    return table;
}

}  // namespace Detail

struct NamedColour {
    const char* name = "";
    const Colour* colour = nullptr;
};

class StyleKit {
public:
    StyleKit() = delete;

    // --- The palette. Each accessor returns the same shared colour on every call; the palette
    // is built once, on first use, even when two threads come first together. headerColor_dark
    // is highlight40 with alpha 1, a colour apart from activeColorLight (same components).
    static const Colour& white() { return Detail::palette().colours[0]; }
    static const Colour& highlightBlue() { return Detail::palette().colours[1]; }
    static const Colour& highlight40() { return Detail::palette().colours[2]; }
    static const Colour& controlBackColor() { return Detail::palette().colours[3]; }
    static const Colour& transportBg_darkColor() { return Detail::palette().colours[4]; }
    static const Colour& headerBarBg_darkColor() { return Detail::palette().colours[5]; }
    static const Colour& buttonBack_dark() { return Detail::palette().colours[6]; }
    static const Colour& buttonBack_light() { return Detail::palette().colours[7]; }
    static const Colour& headerBarBg_lightColor() { return Detail::palette().colours[8]; }
    static const Colour& transportBg_lightColor() { return Detail::palette().colours[9]; }
    static const Colour& playlists_bgdark() { return Detail::palette().colours[10]; }
    static const Colour& playlists_bglight() { return Detail::palette().colours[11]; }
    static const Colour& searchCtrlBack_dark() { return Detail::palette().colours[12]; }
    static const Colour& settingsSectionBgDark() { return Detail::palette().colours[13]; }
    static const Colour& controlColor() { return Detail::palette().colours[14]; }
    static const Colour& switchCenter_dis() { return Detail::palette().colours[15]; }
    static const Colour& mainViewBg_dark() { return Detail::palette().colours[16]; }
    static const Colour& settingsLine_dark() { return Detail::palette().colours[17]; }
    static const Colour& headerColor_dark() { return Detail::palette().colours[18]; }
    static const Colour& controlBackColor_light() { return Detail::palette().colours[19]; }
    static const Colour& whiteTextColor() { return Detail::palette().colours[20]; }
    static const Colour& activeColorDark() { return Detail::palette().colours[21]; }
    static const Colour& activeColorLight() { return Detail::palette().colours[22]; }
    static const Colour& searchBckDark() { return Detail::palette().colours[23]; }
    static const Colour& searchBckLight() { return Detail::palette().colours[24]; }
    static const Colour& settingsSectionBgLight() { return Detail::palette().colours[25]; }
    static const Colour& labelTextDark() { return Detail::palette().colours[26]; }
    static const Colour& vignettesGroupRow_dark() { return Detail::palette().colours[27]; }
    static const Colour& vignettesGroupRow_light() { return Detail::palette().colours[28]; }
    static const Colour& tableHeaderBg_dark() { return Detail::palette().colours[29]; }
    static const Colour& albumSubtitle_dark() { return Detail::palette().colours[30]; }
    static const Colour& albumSubtitle_light() { return Detail::palette().colours[31]; }
    static const Colour& settingsText_dark() { return Detail::palette().colours[32]; }
    // The 33 in table order, with their names (dumps and tests).
    static std::array<NamedColour, kPaletteSize> paletteEntries();
    // How many times the palette was built in this process: 1 once anything used it.
    static int paletteBuildCount();

    // --- Snapped rectangles the drawings compute from their frame (floor acts on the scaled
    // term only; minX and minY are added after it), for the controls and the tests.
    // The frame's corner with its size rounded to whole points (search field, knob, switch).
    static Rect wholePointSize(const Rect& frame);
    static Rect sourceHistoryGroup(const Rect& frame);
    static Rect sortGroup(const Rect& frame);
    static Rect loopGroup(const Rect& frame);
    static Rect loopOneGroup(const Rect& frame);
    // The digit's circle inside loopOneGroup's rectangle.
    static Rect loopOneCircle(const Rect& group);
    static Rect mutedSpeakerGroup(const Rect& frame);
    static Rect volumePlusRect(const Rect& frame);
    static Rect miniPlayerOutline(const Rect& frame);
    // The OR face's circle: whole points of the frame plus half a point.
    static Rect filtersOrCircle(const Rect& frame);
    // The bordered panel's rounded rectangle.
    static Rect borderedViewRect(const Rect& frame);
    // The loading placeholder's group, snapped to whole points plus 0.6.
    static Rect albumLoadingGroup(const Rect& frame);

    // --- Source list (sidebar): library and streaming sources, accessory buttons, disclosure.
    // Globe, filled; highlightOnPress.
    static void drawSourceMyMusic(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Heart, filled; blueOnActive.
    static void drawSourceFavorite(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool active);
    // Plus inside a ring, filled; highlightOnPress.
    static void drawSourcePlusButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Folder outline with an eye, filled; toggleOnPress.
    static void drawSourceExplorerButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Four diamonds, filled; highlightOnPress.
    static void drawSourceTidal(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Ringed disc with a tail, filled; highlightOnPress.
    static void drawSourceQobuz(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Five capsules, filled; highlightOnPress.
    static void drawSourceHraStreaming(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // 6 x 5 point triangle at (minX + 8, maxY - 8), right or, when active, down; highlightOnPress.
    static void drawSourceListDisclosure(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // House outline, stroked 1 point; toggleOnPress.
    static void drawSourceLocalLibrary(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);

    // --- Source list: radios, podcasts, lists, shortcuts and search.
    // Radio set, filled; highlightOnPress.
    static void drawSourceRadios(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Ring inside two arcs, filled; highlightOnPress.
    static void drawSourcePodcasts(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Lines and a note, stroked 1.25; blueOnActive.
    static void drawSourcePlaylist(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool active);
    // Triangle and three bars, filled; blueOnActive.
    static void drawSourcePlayqueue(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool active);
    // Clock with an arrow, snapped group, filled; blueOnActive.
    static void drawSourceHistory(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool active);
    // Cross, stroked 1; highlightOnPress.
    static void drawSourceRemoveShortcut(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Curved arrow outline, filled; blueOnActive.
    static void drawSourceShortcut(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool active);
    // Plus inside a ring, filled; highlightOnPress.
    static void drawSourceRootPlusButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Crossed magnifying glass, filled; highlightOnPress.
    static void drawSourceSearchOff(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Magnifying glass, filled; highlightOnPress.
    static void drawSourceSearchOn(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);

    // --- Navigation, settings and mini-player switch buttons.
    // Chevron right of fixed size from the top-left corner; highlightOnPress.
    static void drawNavNext(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // The forward chevron mirrored about minX + 15; highlightOnPress.
    static void drawNavPrevious(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Three slider lines with knobs, stroked 1.28; toggleOnPress.
    static void drawSettingsButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Background (buttonBack_dark or _light) and two squares; highlightOnPress.
    static void drawMiniPlayerButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);

    // --- Header bar buttons.
    // Rounded background and a glass at fixed x offsets; glass blueOnActive.
    static void drawSearchField(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool active);
    // Open square with a pencil, filled; toggleOnPress.
    static void drawMetadataIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Down and up chevrons in a snapped group, stroked 1.2; toggleOnPress.
    static void drawHeaderSortButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Funnel outline, filled; active, then pressed, then iconBase.
    static void drawHeaderFilterButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Sheet, bars and a note, filled; toggleOnPress.
    static void drawHeaderPlaylistButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // 2 x 2 rounded squares, stroked 1.2; toggleOnPress.
    static void drawHeaderVignettesButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Four lines, stroked 1.2; toggleOnPress.
    static void drawHeaderListButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // One line, stroked 1.2; highlightOnPress.
    static void drawHeaderZoomSliderBg(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Circle outline in the snapped frame, stroked 1.2; highlightOnPress.
    static void drawHeaderSliderKnob(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Down chevron, stroked 1.05; highlightOnPress.
    static void drawSearchHistory(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);

    // --- Transport buttons.
    // Triangle, filled; dimOnPress.
    static void drawTransportPlay(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Two bars, stroked 2.5 with square caps; dimOnPress.
    static void drawTransportPause(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Bar and triangle, filled; dimOnPress.
    static void drawTransportPrevious(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Triangle and bar, filled; dimOnPress.
    static void drawTransportNext(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Crossing arrows, stroked 1.23; toggleOnPress.
    static void drawTransportShuffle(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Two bent arrows in a snapped group, stroked 1.2; toggleOnPress.
    static void drawTransportLoop(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Loop with a circled one, stroked 1.21; toggleOnPress.
    static void drawTransportLoopOne(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Closed padlock with a keyhole ring, filled; toggleOnPress.
    static void drawTransportLocked(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Open padlock, the same ring and body, filled; toggleOnPress.
    static void drawTransportUnlocked(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Clock hands in a circular arrow, filled; toggleOnPress.
    static void drawTransportHistory(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Triangle and three lines of fixed size at the top-left corner; toggleOnPress.
    static void drawPlayQueueIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Rounded frame around four bars, filled; toggleOnPress.
    static void drawToggleWaveform(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Heart outline, stroked 1.2; dimOnPress.
    static void drawTransportFavorite(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // The same heart filled and stroked 1.5; dimOnPress.
    static void drawTransportFavoriteFilled(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);

    // --- Output device and volume icons.
    // Loudspeaker outline, stroked 1.35; toggleOnPress.
    static void drawSpeakerMuteButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Crossed loudspeaker in a snapped group, stroked 1.33; toggleOnPress.
    static void drawSpeakerMutedButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Cabinet with woofer and tweeter rings, filled; highlightOnPress.
    static void drawAudioOutputSelection(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Speaker, marks, slider and chevron, filled; highlightOnPress.
    static void drawAudioVolumeSettings(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Minus, stroked 1.8; highlightOnPress.
    static void drawVolumeMinusButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Plus snapped to whole points, stroked 1.8; highlightOnPress.
    static void drawVolumePlusButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Cabinet with three ovals, stroked 1; highlightOnPress.
    static void drawUsbDevice(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Cabinet under three arcs, stroked 1; highlightOnPress.
    static void drawWifiSpeaker(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);

    // --- Mini-player icons.
    // Play triangle in a rounded square; highlightOnPress.
    static void drawTransportMiniPlayer(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Arrow in a window frame, its head turned by pi when active; highlightOnPress.
    static void drawMiniPlayerMaximize(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Divider on the 1 x 10 canvas, resized into frame; iconBase.
    static void drawMiniPlayerSplit(Canvas& c, const Rect& frame, std::int64_t resizing, bool darkMode, bool enabled);
    // The divider at its design size; iconBase.
    static void drawMiniPlayerSplitDesign(Canvas& c, bool darkMode, bool enabled);
    // Eighth note, filled; iconBase.
    static void drawCroche(Canvas& c, const Rect& frame, bool darkMode, bool enabled);

    // --- Filters editor, rating, more button and the edit figures.
    // Hollow rounded frame around an up and a down triangle, filled; iconNormal.
    static void drawFiltersSplitButton(Canvas& c, const Rect& frame, bool darkMode);
    // Ampersand with two counters, filled; toggleOnPress.
    static void drawFiltersRulesAnd(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Circle in the snapped filtersOrCircle, stroked 1; toggleOnPress.
    static void drawFiltersRulesOr(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Cross of two open polylines, stroked 1 with round caps; toggleOnPress.
    static void drawFiltersRulesNot(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Magnifying glass, stroked 1.17; iconNormal.
    static void drawFilterValues(Canvas& c, const Rect& frame, bool darkMode);
    // Rounded five-pointed star, filled by ratingStar and stroked 1 by ratingStarOutline.
    static void drawRatingStarIcon(Canvas& c, const Rect& frame, bool darkMode, bool pressed, bool active);
    // Plus inside a ring, filled; highlightOnPress.
    static void drawEditPlusIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Outlined pen, point at the lower left, filled; highlightOnPress.
    static void drawEditPenIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // V band filling the frame, point at the bottom, filled; highlightOnPress.
    static void drawMoreArrowDown(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // The down arrow with every fy turned into 1 - fy; highlightOnPress.
    static void drawMoreArrowUp(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Orange-red disc with the exclamation mark cut out; alert.
    static void drawAlertIcon(Canvas& c, const Rect& frame);
    // Rounded rectangle of radius 20 in borderedViewRect, filled; borderedView.
    static void drawBorderedView(Canvas& c, const Rect& frame, bool darkMode);

    // --- Arrows and cover placeholders.
    // Open folder outline filling the frame, filled; highlightOnPress.
    static void drawFolderOpen(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Slim left chevron, filled; highlightOnPress.
    static void drawPrevArrow(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // The previous arrow mirrored about x 0.484375 (fx becomes 0.96875 - fx); highlightOnPress.
    static void drawNextArrow(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Bold right chevron reaching all four sides, filled; highlightOnPress.
    static void drawAlbumNext(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // The paging next arrow mirrored about the frame's centre; highlightOnPress.
    static void drawAlbumPrevious(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Track (iconDisabled), two-thirds progress (highlightBlue) and border (iconNormal) in
    // albumLoadingGroup.
    static void drawAlbumLoading(Canvas& c, const Rect& frame, bool darkMode);
    // Background of whole points (transportBg) and two circles stroked 2; missingCover.
    static void drawAlbumMissingCover(Canvas& c, const Rect& frame, bool darkMode);

    // --- Playlists panel buttons (one colour each; only the colour follows the flags).
    // Outlined funnel with a rim slot, filled; highlightOnPress.
    static void drawPlaylistsOpenFilter(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Two diagonals stroked 1 with round caps; highlightOnPress.
    static void drawPlaylistsClose(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Plus and an outlined open folder, filled; toggleOnPress.
    static void drawPlaylistsFolder(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Plus, three list bars and an outlined bolt, filled; toggleOnPress.
    static void drawPlaylistsSmart(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Plus, bars and a note in playlistsNormalGroup, the head and stem stroked 0.8; toggleOnPress.
    static void drawPlaylistsNormal(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    static Rect playlistsNormalGroup(const Rect& frame);
    // The note head's rectangle inside that group.
    static Rect playlistsNormalNoteHead(const Rect& group);
    // Bar and a chevron pointing to it, filled; highlightOnPress.
    static void drawPopupDockLeft(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // The dock-left figure mirrored about the frame's centre line; highlightOnPress.
    static void drawPopupDockRight(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Arrow pointing left with a tail sweeping down, stroked 1, round; toggleOnPress.
    static void drawPlaylistsShortcut(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Outlined bin with lid, handle and three solid slots, filled; highlightOnPress.
    static void drawPlaylistsDelete(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // A solid square before the open outline of another, filled; highlightOnPress.
    static void drawPopupDockPopup(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);

    // --- Playlists tree icons; toggleOnPress unless said.
    // Three list bars and a note with a hollow head, filled.
    static void drawPlaylistsNormalIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Outlined open folder, filled.
    static void drawPlaylistsFolderOpenIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed,
                                            bool active);
    // Three list bars and an outlined bolt, filled.
    static void drawPlaylistsSmartIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Three list bars and a dot under two arcs, filled.
    static void drawPlaylistsPublicIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed,
                                        bool active);
    // Three dots, filled; highlightOnPress.
    static void drawPlaylistsMore(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // A 10 x 10 point triangle about (minX + 8, maxY - 8), right or, when active, down;
    // playlistDisclosure.
    static void drawPlaylistDisclosure(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Outlined closed folder with a tab, filled.
    static void drawPlaylistsFolderClosedIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed,
                                              bool active);
    // Two beamed notes inside a rounded square's band, filled; highlightOnPress.
    static void drawPlaylistsItunes(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Thin add sign, filled; iconNormal.
    static void drawPlaylistsAddImage(Canvas& c, const Rect& frame, bool darkMode);

    // --- Album tiles' overlays and the album page's buttons.
    // Heart stroked 2, its inside filled black at alpha 0 (blue when active); favoriteOverlay.
    static void drawFavoriteAlbumOverlay(Canvas& c, const Rect& frame, bool darkMode, bool pressed, bool active);
    // Play triangle, filled; dimOnPress.
    static void drawPlayAlbumOverlay(Canvas& c, const Rect& frame, bool darkMode, bool pressed);
    // Veil over the whole frame at alpha 0.8; tileVeil.
    static void drawAlbumOverlay(Canvas& c, const Rect& frame);
    // Two rounded bars, filled; dimOnPress.
    static void drawPauseAlbumOverlay(Canvas& c, const Rect& frame, bool darkMode, bool pressed);
    // Three dots, filled; dimOnPress.
    static void drawMoreAlbumOverlay(Canvas& c, const Rect& frame, bool darkMode, bool pressed);
    // Loudspeaker outline and three level bars, filled; white.
    static void drawPlayingAlbumOverlay(Canvas& c, const Rect& frame);
    // Black veil at alpha 0.8 and the loudspeaker at a quarter of its size in the middle.
    static void drawAlbumPlayingOverlay(Canvas& c, const Rect& frame);
    // Five people's heads and shoulders in similarArtistsGroup, stroked 1; highlightOnPress.
    static void drawSimilarArtistsButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    static Rect similarArtistsGroup(const Rect& frame);
    // Booklet with spine and three text lines, stroked 0.6, round; highlightOnPress.
    static void drawBookButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Heart of six curves stroked 2 with round caps; toggleOnPress.
    static void drawFavoriteButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);

    // --- The product's marks.
    // Capsule bar above an open loop band, designed for a square frame, filled; toggleOnPress
    // (the program's icon passes active, so it shows highlightBlue).
    static void drawCorvelanePicto(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // The product's name in glyph outlines with a bar above the seventh, made for a frame 8.1
    // times as wide as high, filled; highlightBlue always.
    static void drawCorvelaneLogo(Canvas& c, const Rect& frame);
    // BETA 2.0 in heavy capitals, eleven outlines, made for 6.3 : 1, filled; lavender always.
    static void drawBetaLogo(Canvas& c, const Rect& frame);
    // Seven level bars (signalAuditBars) and the analysis's two-word name (highlightOnPress),
    // made for 67 x 14.
    static void drawSignalAuditLogo(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Light (green, or blue for the studio form) in mqaLightRect, then the emblem and the
    // letters M Q A, made for 65 x 18; iconNormal.
    static void drawMqaLogo(Canvas& c, const Rect& frame, bool darkMode, bool mqaStudio);
    static Rect mqaLightRect(const Rect& frame);
    // The MQA emblem alone over the frame; highlightOnPress.
    static void drawMqaSmallLogoBlack(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Dark pill, the words "plays with" (dimOnPress) and the emblem on a blue disc at its right.
    static void drawPlaysWithCorvelane(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    static Rect playsWithDisc(const Rect& frame);
    // The emblem's bar on that disc.
    static Rect playsWithBar(const Rect& frame);
    // A thin ring (dimOnPress) round the emblem on a blue disc.
    static void drawPlaysWithCorvelaneSmall(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    static Rect playsWithSmallDisc(const Rect& frame);
    // A tick stroked 1.17 with round caps, its corner bevelled by the miter limit; highlightBlue.
    static void drawCertifiedTick(Canvas& c, const Rect& frame);
    // The closing onboarding logo: the edition word, the emblem on a violet disc (its top 0.25
    // above a 112-point frame), the product name; made for 186 x 112.
    static void drawOnboarding10(Canvas& c, const Rect& frame);
    static Rect onboardingLogoDisc(const Rect& frame);
    static Rect onboardingLogoBar(const Rect& frame);
    // --- The first-run pages' pictures (onboarding violet, emblem dark, tile light).
    // The emblem on a violet disc inscribed in the frame rounded to whole points from its
    // lower-left corner; made for 70 x 70.
    static void drawOnboarding01(Canvas& c, const Rect& frame);
    static Rect onboardingDiscGroup(const Rect& frame);
    static Rect onboardingDiscBar(const Rect& frame);
    // The emblem alone in violet; made for 32 x 30 (its bar's top 0.03 above the frame).
    static void drawOnboardingIcon(Canvas& c, const Rect& frame);
    static Rect onboardingIconBar(const Rect& frame);
    // Tiles of 61 x 61: a closed violet padlock, an open padlock, a page with a note, a globe,
    // three sliders (08); 06 is two 50-point tiles side by side (sliders and a house), 130 x 61.
    static void drawOnboarding02(Canvas& c, const Rect& frame);
    static void drawOnboarding03(Canvas& c, const Rect& frame);
    static void drawOnboarding04(Canvas& c, const Rect& frame);
    static Rect onboardingNoteHead(const Rect& frame);
    static void drawOnboarding05(Canvas& c, const Rect& frame);
    static void drawOnboarding06(Canvas& c, const Rect& frame);
    static Rect onboardingHouseTile(const Rect& frame);
    // The upper, lower and middle knobs.
    static std::array<Rect, 3> onboardingKnobs(const Rect& frame);
    // Two circular arrows of fixed size from the frame's top-left corner.
    static void drawOnboarding07(Canvas& c, const Rect& frame);
    static void drawOnboarding08(Canvas& c, const Rect& frame);
    // A disc in the toggle colour with a dark chevron pointing right or left.
    static void drawOnboardingNext(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    static void drawOnboardingPrev(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // The three services' marks in white on a transparent ground, HRA's middle letters black on
    // its filled square; made for 187 x 50. Rows 0 to 2 of the squares run top to bottom.
    static void drawOnboardingStreaming(Canvas& c, const Rect& frame);
    static Rect bannerSquare(const Rect& frame, int row);
    static Rect bannerQobuzDot(const Rect& frame);
    // --- The outside services' logos.
    // Qobuz's emblem (the record with its sheen and gleam, the same in both appearances) above
    // its lower-case wordmark (logo white dark, logo black light); 150 x 515/416 by 150 shows it.
    static void drawQobuzLogoTall(Canvas& c, const Rect& frame, bool darkMode);
    // The logo rectangle the tall logo is laid out in, and its label and spindle hole in it.
    static Rect qobuzTallRect(const Rect& frame);
    static Rect qobuzTallLabel(const Rect& logoRect);
    static Rect qobuzTallSpindle(const Rect& logoRect);
    // The emblem left of the wordmark; about 3.66 times as wide as high.
    static void drawQobuzLogoWide(Canvas& c, const Rect& frame, bool darkMode);
    static Rect qobuzWideRect(const Rect& frame);
    // Four diamonds above the capitals TIDAL, white dark and slate light.
    static void drawTidalLogoTall(Canvas& c, const Rect& frame, bool darkMode);
    // HRA's three words across a column of three squares, res inside the middle one in the
    // colour contrasting with its box; made for 1500/7 x 150.
    static void drawHighResAudio(Canvas& c, const Rect& frame, bool darkMode);
    static Rect highResAudioRect(const Rect& frame);
    static Rect highResAudioBox(const Rect& logoRect);
    static Rect highResAudioSquare(const Rect& logoRect);
    // The lower-case wordmark last.fm in six contours, in the grey state colour.
    static void drawLastfmLogo(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // --- Placeholder pictures and the playlist-folder mark (nothing in an empty frame).
    // Background of whole points (transportBg) and a head-and-shoulders outline stroked 2;
    // missingCover.
    static void drawArtistMissingImage(Canvas& c, const Rect& frame, bool darkMode);
    // The album loading picture's box and bar in a circle stroked 1.2; iconNormal.
    static void drawArtistLoading(Canvas& c, const Rect& frame, bool darkMode);
    // Background 1.00358 W wide, a ring and a play triangle band (even-odd); missingCover.
    static void drawPlaylistMissingCover(Canvas& c, const Rect& frame, bool darkMode);
    // A folder band open at its upper right holding three list lines, filled; playlistFolderMark.
    static void drawPlaylistFolderIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled);
    // radioPictureBox stroked 1 and two crossed flags stroked 1.2; iconNormal.
    static void drawRadioLocation(Canvas& c, const Rect& frame, bool darkMode);
    // radioPictureBox stroked 1 and an open book stroked 1.2 with round caps; iconNormal.
    static void drawRadioLanguage(Canvas& c, const Rect& frame, bool darkMode);
    // The frame snapped to half points, its far edges at floor(0.9975 W) and floor(0.9975 H).
    static Rect radioPictureBox(const Rect& frame);

    // --- Track rows and album tiles. The row buttons take rowButton.
    // Three dots in a row (ellipses in a frame not square), filled.
    static void drawMoreTrackOverlay(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Heart outline, stroked 1 with round caps and miter limit 1.
    static void drawFavoriteTrackOverlay(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // The same heart, filled and stroked 1.
    static void drawFavoriteTrackOverlayFilled(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed,
                                               bool active);
    // Play triangle pointing right, filled.
    static void drawPlayTrackOverlay(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Two bars with half-elliptic ends, centred left of the frame's middle, filled.
    static void drawPauseTrackOverlay(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Loudspeaker with two waves in the snapped playingTrackBox, filled; iconBase.
    static void drawPlayingTrack(Canvas& c, const Rect& frame, bool darkMode, bool enabled);
    static Rect playingTrackBox(const Rect& frame);
    // Black veil at alpha 0.8 inset by 0.5 %, bordered 2 points (white, whiteTextColor or slate).
    static void drawAlbumSelectedOverlay(Canvas& c, const Rect& frame, bool darkMode, bool enabled);

    // --- Page header buttons.
    // Rounded box (radius 3.8) in the snapped playAllBox, stroked 1, and a play triangle;
    // highlightOnPress.
    static void drawPlayAllItems(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    static Rect playAllBox(const Rect& frame);
    // Two crossing arrows, filled; highlightOnPress.
    static void drawStackShuffle(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Rounded square with a heart-shaped hole, filled; toggleOnPress.
    static void drawStackFavorite(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Three dots in a row, filled; highlightOnPress.
    static void drawStackMore(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Information sign filled, in a circle stroked 2 pressed and 1 at rest; highlightOnPress.
    static void drawCreditsButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);

    // --- Button faces with a title (null: the face alone), measured, centred and clipped to
    // their text rectangle.
    // Filled rounded face (radius 19.5) outlined in highlightBlue, title at 14; highlightOnPress.
    static void drawPushButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, const char* title);
    // The same with radius 8.5 and the small size, its title not moved up.
    static void drawPushButtonSmall(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed,
                                    const char* title);
    // Capsule outline (radius 18) 2 points wide, 4 pressed, bold title at 14; filterTitle.
    static void drawFilterButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, const char* title);

    // --- List and editor controls; highlightOnPress unless said.
    // Two arrowed arcs round the centre, filled.
    static void drawReloadButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // A chevron of fixed size at (0.49999 W, 0.5 H), pointing down when active, filled.
    static void drawDisclosure(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // A tilted eraser with a hollow tip on a base line, filled.
    static void drawPlayQueuePrune(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // A trash can with a hollow body and solid ribs, filled.
    static void drawRemoveRow(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // A tick stroked 2 points; checkMark.
    static void drawCheckMark(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool active);
    // A rounded triangle of fixed size at the centre, pointing down when active, filled.
    static void drawBoxDisclosure(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);

    // --- Quality badges and column headers.
    // The letters H D on the bottom edge, filled; iconBase.
    static void drawHiResLogo(Canvas& c, const Rect& frame, bool darkMode, bool enabled);
    // The same raised by 0.22222 H; highlightOnPress.
    static void drawHiResLogoCentered(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Six level bars, filled; iconNormal.
    static void drawHiresColHeader(Canvas& c, const Rect& frame, bool darkMode);
    // A map pin with a ring, filled; iconNormal.
    static void drawSourceColHeader(Canvas& c, const Rect& frame, bool darkMode);
    // A house with an arched door, stroked 1 with round joins.
    static void drawLibraryFileIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // A floppy disk in bands, filled.
    static void drawTempFileIcon(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);

    // --- The folder browser's icons; browse.
    // Closed folder, stroked 1 with round caps and joins.
    static void drawFolderBrowseClosed(Canvas& c, const Rect& frame, bool darkMode, bool pressed, bool active);
    // Open folder: the back and the front flap, two open strokes with round caps.
    static void drawFolderBrowseOpen(Canvas& c, const Rect& frame, bool darkMode, bool pressed, bool active);
    // A folder band holding an eighth note, filled.
    static void drawGenreBrowse(Canvas& c, const Rect& frame, bool darkMode, bool pressed, bool active);

    // --- Settings controls.
    // Background of whole points and a chevron of fixed size, filled and outlined (a hairline
    // at rest, 1 pressed), pointing down when active; highlightOnPress.
    static void drawSettingsDisclosure(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Track following the frame, stroked, and a 4.2-point dot moved 20.8 points right when on
    // (made for 30 x 10); toggleOnPress.
    static void drawSettingsSwitch(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Box ending 21.5 left of the right edge, the title at 8 in "Rubik-Regular", the arrow at
    // fixed offsets from the right edge; highlightOnPress.
    static void drawSettingsPopUpButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed,
                                        const char* title);
    // Rounded square (highlightBlue pressed, else buttonBack) and an inner one, blue when active.
    static void drawSettingsDeviceButton(Canvas& c, const Rect& frame, bool darkMode, bool pressed, bool active);
    // Chevron pointing right, filled and outlined; highlightOnPress.
    static void drawSettingsDetails(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // 14-point blue knob ringed 2 points in iconBase.
    static void drawSettingsSliderKnob(Canvas& c, const Rect& frame, bool darkMode, bool enabled);
    // 7 x 8 triangle at the centre pointing right, down when active; iconBase.
    static void drawSettingsTriangle(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool active);

    // --- Settings action buttons.
    // Plus, filled; plusMinus.
    static void drawSettingsPlusButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Minus bar, filled; plusMinus.
    static void drawSettingsMinusButton(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Disc with the exclamation mark cut out; alertButton.
    static void drawAlertButton(Canvas& c, const Rect& frame, bool pressed);
    // Closed padlock with its opening and keyhole open, filled; toggleOnPress.
    static void drawSettingsLock(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Open padlock, keyhole open, filled; toggleOnPress.
    static void drawSettingsUnlock(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Eight-toothed gear with its hole open, filled; toggleOnPress.
    static void drawSettingsOpen(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed, bool active);
    // Thin X stroked 1 with round caps; highlightOnPress.
    static void drawSettingsClose(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Ring with an information sign, filled; highlightOnPress.
    static void drawSettingsHelp(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
    // Two arcs with arrowheads stroked 1.5 with round caps; highlightOnPress.
    static void drawSettingsCheckUpdates(Canvas& c, const Rect& frame, bool darkMode, bool enabled, bool pressed);
};

}  // namespace Corvelane::Artwork
