// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The choice among the candidate matches of one library track: the one that best fits what
// the library already knows about the track, its album and its artists.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/metadata/MusicBrainzMatch.h"

namespace Corvelane::Online {

// What the library knows of the track, as far as the choice looks at it.
struct MatchSubject {
    std::string title;
    double totalTime = 0;  // seconds
    std::optional<std::int32_t> trackNumber, trackCount, discNumber, discCount;
    bool hasAlbum = false;
    std::string albumTitle;
    std::string albumMbid;
    std::optional<std::int64_t> albumReleaseDate;
    // The track's artists' names; empty when it has none or they could not be loaded.
    std::vector<std::string> artistNames;
};

// The score of one candidate for the subject (higher is better). Titles and names compare
// with Util::titleSimilarity, as they are written: a difference of letter case counts.
double matchScore(const MatchSubject& subject, const MusicBrainzMatch& candidate);

// The index of the best of the (non-empty) candidates, with its score stored in its `score`:
// a single candidate is taken as it is; otherwise only candidates of the album's own release
// are considered when there are any, and among several the first with the highest score wins.
std::size_t chooseBestMatch(const MatchSubject& subject, std::vector<MusicBrainzMatch>& candidates);

}  // namespace Corvelane::Online
