#pragma once
// The small enumerations a track record carries, shared with albums and artists.

#include <cstdint>
#include <string>

namespace Corvelane::Data {

// What kind of item a track record stands for. Stored only in memory and in JSON.
enum class TrackType : int32_t {
    libraryTrack = 0,
    libraryReference = 1,
    fileTrack = 2,
    streamingTrack = 3,
    radioTrack = 4,
    podcastTrack = 5,
};

// Where an item comes from; the `source` column of tracks, albums and artists.
// Kept open (any 32-bit value) because JSON readers store what they are given.
enum class ObjectSource : int32_t {
    library = 0,
    streamingTemp = 1,
    fileTemp = 2,
    radio = 3,
    podcast = 4,
};

// The JSON name of an object source; empty for values outside the table.
std::string objectSourceName(ObjectSource source);

}  // namespace Corvelane::Data
