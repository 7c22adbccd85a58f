// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tracks that are one part of a larger file: the tracks of a disc image or of a cue sheet.
// The file's tags and cover are no single track's, so no editor rewrites them.

namespace Corvelane::Data {
class Track;
}

namespace Corvelane::Controller::Editor {

// A disc image's track ("SACD ISO") or a cue sheet's, whichever spelling of its file type
// the track came with ("Cue Sheet" as the reader names its format, "CueSheet" as the folder
// scan stores it), or any track that keeps the sheet it was read from. Any thread.
bool sharesItsFileWithOtherTracks(const Data::Track& track);

}  // namespace Corvelane::Controller::Editor
