// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records of track identification: one library track waiting for it, and one candidate
// (recording, release) pair that an online lookup offered for it.

#include <cstdint>
#include <string>
#include <vector>

namespace Corvelane::Online {

struct FingerprintQueueItem {
    std::int64_t trackId = 0;
    // The track had no MusicBrainz id when it was queued; only such a track is fingerprinted.
    bool fingerprintAllowed = false;
    bool reprocessLoaded = false;
    std::int32_t retryCount = 0;
    // Kept once computed, so a retried lookup does not decode the file again.
    std::string fingerprint;
    std::int32_t durationMs = 0;
};

struct MusicBrainzArtistCredit {
    std::string mbid;
    std::string name;
};

struct MusicBrainzMatch {
    std::string recordingMbid;
    std::string title;
    double duration = 0;  // seconds
    std::int32_t trackNumber = 0;
    std::int32_t trackCount = 0;
    std::int32_t discNumber = 1;
    std::int32_t discCount = 1;
    std::string albumMbid;
    std::string albumTitle;
    std::int64_t releaseDate = 0;  // seconds since 1970 UTC; 0 when unknown
    std::vector<MusicBrainzArtistCredit> artists;
    double score = 0;
};

}  // namespace Corvelane::Online
