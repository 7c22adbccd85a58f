#pragma once
// Qobuz track and album objects turned into the shared streaming records. Each reads only
// the members it knows, through checked accessors, and throws std::runtime_error("json
// error") when an object lacks its identity; every other member that is missing or of
// another kind leaves its field at the record's default.

#include "foundation/records/JsonTypes.h"
#include "library/albums/Album.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"

#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Streaming {

// A track of a list, playlist, search, album or single-track reply. Any thread.
Data::Track qobuzTrackFromJson(const Data::JsonValue& value);
// An album object, with its tracks when the reply carries them; one bad track ends the
// whole album. Any thread.
Data::Album qobuzAlbumFromJson(const Data::JsonValue& value);

// A playlist object (a pick, a user's own or followed playlist, a search or artist result, a
// playlist with its tracks). `userId` is the signed-in user's: a playlist they own is
// streamingNormal, any other streamingShared. Tracks the track reader refuses are left out.
// Any thread.
// With `tracks` given, the tracks go there instead of into the record (a page joining a list
// it assembles itself).
Data::Playlist qobuzPlaylistFromJson(const Data::JsonValue& value, const std::string& userId,
                                     std::vector<Data::Track>* tracks = nullptr);
// A tracklist the service makes for the listener; its id is "_dynamic-tracks/" + its kind.
// Any thread.
Data::Playlist qobuzDynamicTracklistFromJson(const Data::JsonValue& value, std::vector<Data::Track>* tracks = nullptr);
// The prefix of a dynamic tracklist's streaming id.
inline constexpr std::string_view kDynamicTracklistPrefix = "_dynamic-tracks/";

// Bounds on what a reply may claim of its audio: outside them the record keeps its default.
inline constexpr double kMaxSampleRateHz = 24576000.0;  // 24.576 MHz, DSD 512 at its highest
inline constexpr std::int32_t kMaxBitDepth = 64;
inline constexpr std::int32_t kMaxChannels = 64;

}  // namespace Corvelane::Streaming
