#pragma once
// The picture shown for a library artist.

#include <cstdint>
#include <optional>

namespace Corvelane::Data {

class LibraryDatabase;

// The first image id found among: the artist's own picture, a front cover of an album
// linked to the artist, the cover of the album of a track linked to the artist, a cover of
// an album the artist composed, the cover of an album holding a track the artist composed.
// Nothing when none is found. Any thread (one database-thread lookup after another).
std::optional<std::int64_t> artistImageId(std::int64_t artistId, LibraryDatabase& database);

}  // namespace Corvelane::Data
