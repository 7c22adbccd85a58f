#pragma once
// The HRA record readers: one track, album or playlist object of a reply into the shared
// records. Pure functions of their input apart from the current time; any thread. Each
// throws std::runtime_error("json error") when a member it cannot do without is missing.

#include "foundation/records/JsonTypes.h"
#include "library/albums/Album.h"
#include "library/tracks/Track.h"

namespace Corvelane::Streaming {

// Streaming id: "playlistAdd"; requires it and "title" as strings.
Data::Track hraTrackFromJson(const Data::JsonValue& value);
// Requires "id" (an integer or a string) and "title" (a string); track elements the track
// reader refuses are left out.
Data::Album hraAlbumFromJson(const Data::JsonValue& value);

}  // namespace Corvelane::Streaming
