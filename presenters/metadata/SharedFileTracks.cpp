// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/metadata/SharedFileTracks.h"

#include "library/tracks/Track.h"

namespace Corvelane::Controller::Editor {

// True for three exact, case-sensitive file type names or a non-empty cueSheetBookmark; an absent
// or empty bookmark alone gives false.
bool sharesItsFileWithOtherTracks(const Data::Track& track)
{
    if (track.fileType == "SACD ISO" || track.fileType == "Cue Sheet" || track.fileType == "CueSheet") return true;
    return track.cueSheetBookmark && !track.cueSheetBookmark->empty();
}

}  // namespace Corvelane::Controller::Editor
