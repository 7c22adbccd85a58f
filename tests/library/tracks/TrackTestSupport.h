// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the track tests: records filled in every field, JSON text in and out.

#include "library/tracks/Track.h"

#include <string>

namespace Corvelane::Testing {

// A record of `type` with every field of its layout set to a value other than its default.
Data::Track sampleTrack(Data::TrackType type);
// The JSON text of one track.
std::string trackJson(Data::Track& track, bool asReference = false, bool forRemote = false);
// Reads one track from JSON text (parsed iteratively); throws what the reader throws.
Data::Track trackFromJsonText(const std::string& text, Data::LibraryDatabase* database = nullptr);
// The keys of a JSON object's text in order, joined with ",".
std::string keysOf(const std::string& objectText);

}  // namespace Corvelane::Testing
