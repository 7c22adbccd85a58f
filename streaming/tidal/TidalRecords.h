// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The only readers of TIDAL's track, album and artist objects. They take a value the caller
// found to be an object, look members up by exact key and treat a member of the wrong type
// as absent. Failures throw std::runtime_error with "json error" (no usable identity) or
// "wrongFormat" (an album offered only in an immersive format, when asked to refuse those);
// nothing is logged. Pure functions: any thread.

#include "foundation/records/JsonTypes.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Streaming {

Data::Track tidalTrackFromJson(const Data::JsonValue& object);
Data::Album tidalAlbumFromJson(const Data::JsonValue& object, bool rejectImmersiveOnly);
Data::Artist tidalArtistFromJson(const Data::JsonValue& object);

// A playlist object: "uuid" and "title" required ("json error" otherwise); the listener's
// own when TIDAL marks it "USER" or its creator is `userId`, shared otherwise.
Data::Playlist tidalPlaylistFromJson(const Data::JsonValue& object, const std::string& userId);

// The number of an ETag value ("\"815\"" or "42"); nothing for a weak or unreadable tag.
std::optional<std::int64_t> tidalETagNumber(const std::string& value);

// Midnight UTC of a catalogue date ("2021-03-04..."): texts of at least 7 bytes, a missing
// day or month counting as 1. Nothing when the text is shorter or not even the year reads.
std::optional<std::int64_t> tidalDateFromText(const std::string& text);

// Seconds since 1970 of a favourite's "created" ("2020-05-17T08:30:12.250+0000", read as
// UTC, the zone ignored, a missing day or month counting as 1). Nothing when shorter than 7
// bytes or not even the year reads.
std::optional<double> tidalFavoriteDate(const std::string& text);

}  // namespace Corvelane::Streaming
