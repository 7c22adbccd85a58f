// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HRA record readers: one track, album or playlist object of a reply into the shared
// records. Pure functions of their input apart from the current time; any thread. Each
// throws std::runtime_error("json error") when a member it cannot do without is missing.

#include "foundation/records/JsonTypes.h"
#include "library/albums/Album.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"

namespace Corvelane::Streaming {

// Streaming id: "playlistAdd"; requires it and "title" as strings.
Data::Track hraTrackFromJson(const Data::JsonValue& value);
// Requires "id" (an integer or a string) and "title" (a string); track elements the track
// reader refuses are left out.
Data::Album hraAlbumFromJson(const Data::JsonValue& value);
// Requires "id" and "title" as strings; the id is kept as the service wrote it (the callers
// mark editors' playlists). Track elements the track reader refuses are left out.
Data::Playlist hraPlaylistFromJson(const Data::JsonValue& value);
// The album a playlist or track reply names beside a track ("album_title" or "album" and
// the album id), with the cover as its one picture; nothing without both texts.
std::optional<Data::Album> hraSideAlbum(const Data::JsonValue& track, std::string_view titleKey,
                                        std::string_view idKey);

}  // namespace Corvelane::Streaming
