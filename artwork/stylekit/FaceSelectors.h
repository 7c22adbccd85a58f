// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Face selectors: what a control of the interface shows, as a pure function of its own state.
// Each answers the registry name of the drawing to call, the frame to pass (usually the bounds,
// a part of them for a few) and the flags, so that the drawn controls only call
// drawRow(*findDrawing(face.drawing), canvas, face.frame, face.flags). `darkMode` is the
// application's appearance, `enabled` the control's, `highlighted` whether it is held down, and
// `state` its toggle state (1 on, 0 off, -1 mixed).

#include "artwork/draw/Geometry.h"
#include "artwork/stylekit/ColourRules.h"

#include <optional>
#include <string_view>
#include <vector>

namespace Corvelane::Artwork {

struct Face {
    std::string_view drawing;  // a name of the registry
    Rect frame;
    Flags flags;
    bool operator==(const Face&) const = default;
};

// A sidebar row's accessory button: icon type 2 is the explorer button over the bounds
// (active = selected); any other draws the plus in the bounds cut to a square of the shorter
// side, centred along the longer, and for a root item cut again to a centred square of 20
// points with the large font and 15 without.
Face sourceAccessoryFace(const Rect& bounds, int iconType, bool rootItem, bool largeFont, bool darkMode, bool enabled,
                         bool highlighted, bool selected);
// A sidebar group's disclosure: active while on; a white button inverts `highlighted`.
Face sourceDisclosureFace(const Rect& bounds, bool darkMode, bool enabled, int state, bool highlighted,
                          bool whiteButton);
// The sidebar's search switch: the plain glass enabled while on, the crossed glass disabled while
// off, whatever the button's own enabled state.
Face sourceSearchFace(const Rect& bounds, bool darkMode, int state, bool highlighted);
// The header's back or forward button.
Face navigationFace(const Rect& bounds, bool isPrevious, bool darkMode, bool enabled, bool highlighted);
// The settings button: active only in the on state (mixed is not on).
Face settingsFace(const Rect& bounds, bool darkMode, bool enabled, bool highlighted, int state);
// The header's filter button: pressed is `highlighted` exclusive-or any active filter.
Face headerFilterFace(const Rect& bounds, bool darkMode, bool enabled, bool highlighted, int activeFilters, int state);
// The zoom slider's track: a 25-point band centred vertically in the bounds, never pressed.
Rect zoomSliderBand(const Rect& bounds);
Face zoomSliderFace(const Rect& bounds, bool darkMode, bool enabled);
// A transport button by its style: 1 play, 2 pause, 4 previous, 5 next, 6 shuffle (active when
// on), 7 repeat (repeat one, always active, when integerState is 2; otherwise repeat all, active
// when integerState is not 0). Style 3 and anything outside 1 to 7 draw nothing.
std::optional<Face> transportButtonFace(const Rect& bounds, int style, int integerState, int state, bool darkMode,
                                        bool enabled, bool highlighted);
// The transport lock: locked and active while on, unlocked and not active otherwise.
Face transportLockFace(const Rect& bounds, int state, bool darkMode, bool enabled, bool highlighted);
// The transport favourite: filled while on.
Face transportFavoriteFace(const Rect& bounds, int state, bool darkMode, bool enabled, bool highlighted);
// The mute button: `soundOn` shows the speaker with active false; muted shows the crossed
// speaker with active true.
Face speakerFace(const Rect& bounds, bool soundOn, bool darkMode, bool enabled, bool highlighted);
// The mini player's volume plus: `pressed` is the opposite of `highlighted`, so the plus is at
// its strongest at rest, even when disabled.
Face miniPlayerPlusFace(const Rect& bounds, bool darkMode, bool enabled, bool highlighted);

// The filters editor's split-view handle: a 20-point square centred on the divider rectangle,
// in flipped and unflipped views alike (an unflipped view placing it 10 points above the
// centre would leave a 20-point divider).
Face filtersSplitFace(const Rect& divider, bool flipped, bool darkMode);
// A filter rule's compound button: type 0 AND, 1 OR, 2 NOT, active while on; any other type
// draws no figure (the button's border stays).
std::optional<Face> filtersCompoundFace(const Rect& bounds, int compoundType, bool darkMode, bool enabled,
                                        bool highlighted, int state);
// The level indicator's stars: maxValue - minValue truncated to whole stars, each slot the
// bounds' width over their count, star i the square (1 + i * slot, 0, slot - 2, slot - 2) from
// the bounds' corner, active while the value exceeds minValue + i, pressed when the cell is
// highlighted and the star active. No star under one whole star, nor when a slot is 2 points or
// narrower (its square would have no size or a negative one).
std::vector<Face> levelIndicatorStarFaces(const Rect& bounds, double minValue, double maxValue, double value,
                                          bool darkMode, bool highlighted);
// The more button: the up arrow while on, the down arrow otherwise.
Face moreButtonFace(const Rect& bounds, int state, bool darkMode, bool enabled, bool highlighted);

// A track row's buttons. Each sits in a 20-point square centred vertically in its slot. While the
// pointer is over the row: More, the heart (filled for a favourite) and Play, or Pause for the
// playing row while it plays; otherwise only the filled heart of a favourite. Always enabled;
// active for the playing row; `pressedButton` is the button held down (0 More, 1 heart, 2 Play
// or Pause; -1 none). Light row buttons show no press (their pressed grey is their idle one).
struct TrackRowSlots {
    Rect more, favourite, play;
};
Rect rowButtonSquare(const Rect& slot);
std::vector<Face> trackRowFaces(const TrackRowSlots& squares, bool hovered, bool favouriteTrack, bool playingRow,
                                bool paused, int pressedButton, bool darkMode);
// An album group's disclosure: the list disclosure in the bounds inset by 8 on every side, active
// (pointing down) while open.
Face groupDisclosureFace(const Rect& bounds, bool darkMode, bool enabled, bool highlighted, bool open);
// The sorted column's indicator: the list disclosure in the 16-point square whose lower left
// corner is `origin`, active (pointing down) for a descending sort.
Face sortIndicatorFace(Point origin, bool descending, bool darkMode);
// The tracks header's icon columns: "HiRes" gets the level bars in a rectangle 19/17 as wide as
// it is high, "Source" the map pin at 13/18; both at the column's left edge (plus `inset`) and
// centred vertically in it, `height` high. Any other column has no icon.
std::optional<Face> columnHeaderIconFace(std::string_view columnIdentifier, const Rect& column, double inset,
                                         double height, bool darkMode);
// A folder browser row's icon over the bounds: the genre for a genre, else the open folder when
// opened or selected, else the closed one; never pressed, active while selected.
Face folderItemIconFace(const Rect& bounds, bool opened, bool selected, bool isGenre, bool darkMode);
// The playlists panel's buttons. The shortcut and delete buttons draw in their bounds inset by
// 2 points on every side, the others over their bounds; the three add buttons and the shortcut
// are active while on.
enum class PlaylistsPaneButton { openFilter, close, addFolder, addSmart, addNormal, shortcut, remove };
Face playlistsPaneFace(PlaylistsPaneButton button, const Rect& bounds, bool darkMode, bool enabled, bool highlighted,
                       int state);
// The panel's docking button: the pop-out figure while docked (whatever side), otherwise the
// arrow to the side it would dock on.
Face playlistsDockFace(const Rect& bounds, bool docked, bool right, bool darkMode, bool enabled, bool highlighted);
// A playlists tree row's icon over the bounds, enabled and never pressed, active on the selected
// row; a folder shows itself open while its row is expanded.
enum class PlaylistTreeItem { normal, smart, published, folder, otherLibrary };
Face playlistTreeIconFace(PlaylistTreeItem item, const Rect& bounds, bool expanded, bool selected, bool darkMode);
// An album tile's play button: pause while the album plays, play otherwise.
Face albumPlayButtonFace(const Rect& bounds, bool playing, bool darkMode, bool highlighted);
// An album tile's heart, active for a favourite.
Face albumFavoriteButtonFace(const Rect& bounds, bool favourite, bool darkMode, bool highlighted);
// The veil over the playing album's tile: only while it plays and the pointer is elsewhere (the
// tile paints its own hover veil then).
std::optional<Face> albumPlayingOverlayFace(const Rect& bounds, bool playing, bool mouseOver);

// The switch's dot moves a fixed 20.8 points: it is drawn for a 30 x 10 frame and callers pass
// that frame (the dot leaves a narrower track).
inline constexpr double kSettingsSwitchWidth = 30;
inline constexpr double kSettingsSwitchHeight = 10;

}  // namespace Corvelane::Artwork
