// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a track's identification writes into the library: the chosen match completes the
// track, its artists and its album, or the track is only marked as looked up. Each of the two
// runs in one write scope. The match's records are saved one after the other and none
// depends on another: one that cannot be saved is logged and the others are still written.

#include <cstddef>
#include <string>
#include <vector>

#include "library/metadata/MusicBrainzMatch.h"

namespace Corvelane::Data {
class LibraryDatabase;
class Track;
}  // namespace Corvelane::Data

namespace Corvelane::Online {

// The change tag of every identification write; its changes are published in batches.
inline constexpr int IdentificationChangeTag = 4;

// Marks a track for which no lookup found a match. With `completion`, a track without a disc
// number on an album whose fullest track says one disc becomes disc 1 of 1. Throws
// std::runtime_error when the write failed (nothing is then written). Any thread but the
// database thread's own callers (blocks on it).
void markWithoutMatch(Data::LibraryDatabase& database, Data::Track& track, bool completion);

// Chooses the best of the (non-empty) candidates and writes it: the recording id and the
// looked-up mark, with `completion` missing numbers and dates, MusicBrainz ids of the
// composer and artists, missing artists, and the album's release id or a new album. Returns
// the index of the candidate written. An artist that cannot be saved is not linked to the
// track. Throws std::runtime_error when the write scope cannot be opened or committed (the
// track record is then left as it was).
std::size_t applyMatch(Data::LibraryDatabase& database, Data::Track& track, std::vector<MusicBrainzMatch> candidates,
                       bool completion);

// Writes the track's recording id into its file when `allowed`, the id differs from
// `previousMbid` and the track is not one of a cue sheet's (its file holds other tracks too).
// True when the file was written.
bool storeRecordingIdInFile(Data::Track& track, const std::string& previousMbid, bool allowed);

}  // namespace Corvelane::Online
