// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fields of a library album that its recomputation derives from its tracks, taken apart
// from the record: a batch that makes a new album can write it with its first track's
// values and write it again only when the recomputation after the batch arrives at others.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace Corvelane::Data {

class Album;
class Track;

struct AlbumDerivedFields {
    std::optional<int32_t> rating;
    bool isRatingComputed = false;
    std::optional<int64_t> composerId;
    int32_t mqa = 0;
    uint32_t sampleRate = 0;
    uint32_t bitdepth = 0;
    uint32_t audioChannels = 0;
    std::optional<int64_t> releaseDate;
    bool isReleaseDateYearOnly = false;
    std::optional<std::set<int64_t>> artistIds;
    std::optional<std::string> sortBinaryAlbumArtists;
    bool isAlbumArtistComputed = false;
    bool operator==(const AlbumDerivedFields&) const = default;
};

AlbumDerivedFields derivedFieldsOf(const Album& album);
void setDerivedFields(Album& album, const AlbumDerivedFields& fields);
// Sets the derived fields, the album artists aside, as the recomputation would for an album
// holding `track` alone. Any thread.
void deriveAlbumFromTrack(Album& album, const Track& track);
// Album::recomputeFromTracks; with `stored`, the derived fields the stored row already
// holds, a recomputation that arrives at exactly those writes nothing (and answers true):
// the row is as the save would leave it. Any thread (blocks on the database thread).
bool recomputeAlbumFromTracks(Album& album, const std::optional<AlbumDerivedFields>& stored);

}  // namespace Corvelane::Data
