// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tables a track query may have to join for the keys its predicate uses.

namespace Corvelane::Data {

enum class TrackJoin : int {
    Album = 0,
    Composer = 1,
    Conductor = 2,
    Ensemble = 3,
    Soloist = 4,
    AnyArtist = 5,
    AnyAlbumArtist = 6,
};

}  // namespace Corvelane::Data
