// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The kinds of record a track stands for, beside the shared object sources.

#include "foundation/records/ObjectSource.h"

#include <cstdint>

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

}  // namespace Corvelane::Data
