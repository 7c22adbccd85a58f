// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the playlists panel's selected-playlist box shows for the selection: the name field,
// the description (a service's HTML read into styled text), the information line, and which
// controls are enabled, editable or shown. Computed as a value; the view only applies it.

#include "foundation/records/SourceListItem.h"
#include "foundation/text/HtmlToStyledText.h"
#include "library/playlists/Playlist.h"
#include "library/playlists/PlaylistRef.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Corvelane::Platform {
struct ITunesLibrary;
}

namespace Corvelane::Controller {
class AppController;
}

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Playlists {

class PlaylistsPanelPresenter;

enum class BoxTextColour { secondaryText, tertiaryText };

// The controls whose state follows the selected playlist's kind.
struct SelectedBoxControls {
    bool filterEditorEnabled = false;
    bool filterEditorShown = false;
    // The layout priority of the space kept for the filter editor button: 1 shows it, 999
    // folds it away.
    int filterButtonHiddenPriority = 999;
    bool pictureEditable = false;
    bool changePictureEnabled = false;
    bool descriptionEditable = false;
    BoxTextColour descriptionColour = BoxTextColour::tertiaryText;
    bool deleteEnabled = false;

    bool operator==(const SelectedBoxControls&) const = default;
};

struct SelectedPlaylistBoxState {
    // No playlist to show: every field empty, every control off.
    bool empty = true;
    std::string name;
    bool nameEnabled = false;
    bool nameEditable = false;
    // The description as plain text, and its styled form when it was read as HTML.
    std::string description;
    std::optional<Util::StyledText> styledDescription;
    std::string infoText;
    bool infoShown = false;
    // Controls of a kind the table does not name are left as they were: none.
    std::optional<SelectedBoxControls> controls;
    bool pictureCleared = false;
    // The playlist's stored picture (encoded bytes); empty for none.
    std::vector<std::uint8_t> picture;
    bool shortcutEnabled = false;
    bool shortcutOn = false;
    // The three add buttons (normal, folder, smart) are off and enabled after each fill.
    bool addButtonsEnabled = true;
    // Which control takes the keyboard afterwards: none, or the outline.
    bool focusOutline = false;
};

// What the box reads besides the presenter.
struct SelectedBoxSources {
    // The iTunes/Music library as opened now; none when it cannot be opened.
    std::shared_ptr<const Platform::ITunesLibrary> iTunes;
    // The sidebar's sections, for the shortcut button.
    std::span<const Data::SourceListItem> sidebar;
    // The stored picture of an image row; none leaves the box without a picture.
    std::function<std::vector<std::uint8_t>(std::int64_t imageId)> picture;
};

// The box for `panel`'s selection; none while a creation is pending (the box keeps the new
// playlist's editor). Main thread (waits for the database thread).
std::optional<SelectedPlaylistBoxState> selectedPlaylistBoxState(const PlaylistsPanelPresenter& panel,
                                                                 const SelectedBoxSources& sources);

// The same with the application's iTunes/Music library (opened now) and sidebar.
std::optional<SelectedPlaylistBoxState> selectedPlaylistBoxState(const PlaylistsPanelPresenter& panel,
                                                                 const Controller::AppController& app);

// The information line of `count` tracks lasting `seconds`: the count, and after it the
// duration in whole seconds when there is any track.
std::string boxTracksAndDurationText(std::int64_t count, double seconds);

// What the box's information lines say of a playlist record from the library: its tracks, their
// length and its first genres. Any thread (waits for the database thread).
struct SelectedBoxFigures {
    Data::PlaylistType type = Data::PlaylistType::normal;
    bool local = true;  // of the library, not of a service
    std::int64_t count = 0;
    double seconds = 0;
    std::vector<std::string> genres;
};
SelectedBoxFigures readSelectedBoxFigures(const Data::Playlist& record);

// What the box reads of the library for one of its own playlists, read ahead on the database
// thread so that a box shown again after a change of the library's playlists waits for
// nothing: the record (none when the playlist is gone or of a kind the box does not show), its
// figures and its stored picture.
struct SelectedBoxReading {
    Controller::PlaylistRef playlist;
    std::optional<Data::Playlist> record;
    SelectedBoxFigures figures;
    std::vector<std::uint8_t> picture;
};
// Database thread.
SelectedBoxReading readSelectedBox(Data::LibraryDatabase& database, const Controller::PlaylistRef& playlist);
// The box's information lines of `figures` of the selected playlist, a folder's count of the
// playlists below its row in the panel's tree among them. Main thread.
std::string selectedBoxInfoText(const PlaylistsPanelPresenter& panel, const SelectedBoxFigures& figures);

// The controls of a playlist of `type` (0 to 4); none for other kinds.
std::optional<SelectedBoxControls> selectedBoxControlsForKind(Data::PlaylistType type);

// How many rows lie below the tree row of `ref`, folders included, at every depth; none when
// the tree has no such row.
std::optional<std::size_t> countOutlineDescendants(const PlaylistsPanelPresenter& panel,
                                                   const Controller::PlaylistRef& ref);

}  // namespace Corvelane::Playlists
