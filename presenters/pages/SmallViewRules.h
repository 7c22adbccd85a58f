// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of small views that a window toolkit draws, kept apart from the drawing so that
// every toolkit applies the same ones: the rows of the album credits popover, the text colour
// of an index-letter button, and the header state of the artist editor. Any thread.

#include "foundation/records/Credit.h"
#include "foundation/records/LinkItem.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

// One row of the credits popover: a contributor of a credit. A credit without contributors
// has no row, so its role is not shown.
struct CreditRow {
    std::size_t credit = 0;
    std::size_t contributor = 0;
    bool operator==(const CreditRow&) const = default;
};
// The rows of credits that have `contributorCounts[i]` contributors each, in order.
std::vector<CreditRow> creditRows(const std::vector<std::size_t>& contributorCounts);
// Whether row `row` ends with a separator: not the last row, and the next row starts another
// credit. False for a row beyond the list.
bool creditRowDrawsSeparator(const std::vector<CreditRow>& rows, std::size_t row);
// Whether row `row` shows its credit's role (only the first row of a credit does).
bool creditRowShowsRole(const std::vector<CreditRow>& rows, std::size_t row);

// The link a credits row shows for a contributor: an artist named as the contributor, opening
// the linked artist (of the library, or streamed from the link's service); links are enabled
// only for a contributor with a link (id 0 without). A composer's link opens the artist as a
// composer, as a track's composer link does.
Data::LinkItem creditLinkItem(const Streaming::CreditContributor& contributor, const std::string& role);
// The people one track of an album credits, by role, with their library artist ids when known.
struct TrackCredits {
    std::optional<std::string> composer, soloist, conductor, ensemble;
    std::optional<std::int64_t> composerId, soloistId, conductorId, ensembleId;
};
// An album's credits from its tracks: the roles composer, soloist, conductor and ensemble in
// that order, each named by its track-list column header key ("tracksListColHeader_Composer"),
// with its people in the order they first appear, each once, linked to the first library
// artist id a track gives them; an empty name is no one, and a role no track fills is left out.
std::vector<Streaming::Credit> albumCredits(const std::vector<TrackCredits>& tracks);

// The palette colour of an index letter's text: pressed, under the pointer, or at rest.
enum class IndexLetterTextColor { highlightedText, text, tertiaryText };
IndexLetterTextColor indexLetterTextColor(bool pressed, bool pointerInside);

// What the artist editor's header shows, from the editor's state.
struct ArtistEditorHeaderInput {
    bool editable = false;
    bool streamingArtist = false;
    bool modified = false;
    bool storedPicture = false;
    int editKind = 0;
    bool artistFromStreaming = false;  // the artist record's object source
    std::string imageAddress;          // the artist's picture address at 400 x 400 pixels
    std::string editedName;
    std::string editedSortName;
    bool hasPictureBytes = false;
};
struct ArtistEditorHeaderState {
    // The background: the picture bytes, the missing-picture image, or left as it is.
    enum class Background { picture, missingPicture, unchanged };
    Background background = Background::unchanged;
    bool blurShown = false;
    std::string headerName;
    std::string name;
    bool nameEnabled = false;
    std::string sortName;
    bool sortNameEnabled = false;
    bool pictureEditable = false;
    bool pictureChangeEnabled = false;
    bool pictureChangeHidden = false;
    bool saveHidden = true;
    bool revertHidden = true;
    // The priority of the constraint that collapses the save row.
    float noSaveConstraintPriority = 995.0f;
};
ArtistEditorHeaderState artistEditorHeaderState(const ArtistEditorHeaderInput& input);
// Only the save and revert part of it (the state after an edit).
void applyArtistEditorButtons(bool modified, ArtistEditorHeaderState& state);
// The collapse priority once a save has finished: the save row stays collapsed.
inline constexpr float kArtistEditorSavedPriority = 999.0f;

}  // namespace Corvelane::Controller
