// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/BestMatch.h"

#include "foundation/text/TextFolding.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Online {

// Adds up weighted points. A value the subject lacks adds nothing for any candidate, so scores
// compare only between candidates of one subject.
double matchScore(const MatchSubject& subject, const MusicBrainzMatch& candidate)
{
    double score = 22 * Util::titleSimilarity(subject.title, candidate.title);
    // Falls evenly from 1 point to 0: a difference of 12 gives 0.6, and 30 or more gives 0.
    score += 1 - std::min(std::fabs(candidate.duration - subject.totalTime), 30.0) / 30;
    if (subject.hasAlbum)
        score += 12 * Util::titleSimilarity(subject.albumTitle, candidate.albumTitle);
    if (subject.trackNumber && *subject.trackNumber == candidate.trackNumber)
        score += 6;
    if (subject.trackCount) {
        const auto own = std::uint32_t(*subject.trackCount), theirs = std::uint32_t(candidate.trackCount);
        if (own == theirs)
            score += 5;
        else if (own < theirs)
            score += 1.5;
    }
    if (subject.discNumber && *subject.discNumber == candidate.discNumber)
        score += 5;
    if (subject.discCount && *subject.discCount == candidate.discCount)
        score += 4;
    if (!subject.artistNames.empty()) {
        double sum = 0;
        // Each of the subject's names takes its best match, and the mean is weighted: bests of 1
        // and 0.5 add 6 * 1.5 / 2 = 4.5. Extra artists of the candidate cost nothing.
        for (const std::string& name : subject.artistNames) {
            double best = 0;
            for (const MusicBrainzArtistCredit& artist : candidate.artists)
                best = std::max(best, Util::titleSimilarity(name, artist.name));
            sum += best;
        }
        score += 6 * sum / double(subject.artistNames.size());
    }
    if (subject.hasAlbum && subject.albumReleaseDate) {
        // Two years of 365 days in seconds; dates one such year apart add 0.5.
        constexpr double TwoYears = 63072000;
        const double apart = std::fabs(double(candidate.releaseDate) - double(*subject.albumReleaseDate));
        score += 1 - std::min(apart, TwoYears) / TwoYears;
    }
    return score;
}

std::size_t chooseBestMatch(const MatchSubject& subject, std::vector<MusicBrainzMatch>& candidates)
{
    // An empty list also gives 0, so the caller must check for that before using the index.
    // `score` is written only when candidates are compared, not on this return or the single-match
    // one below.
    if (candidates.size() <= 1)
        return 0;
    std::vector<std::size_t> considered;
    if (subject.hasAlbum && !subject.albumMbid.empty())
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i].albumMbid == subject.albumMbid)
                considered.push_back(i);
    // When no candidate has the subject's album id, all of them compete.
    if (considered.empty())
        for (std::size_t i = 0; i < candidates.size(); ++i)
            considered.push_back(i);
    if (considered.size() == 1)
        return considered.front();
    std::size_t best = considered.front();
    double bestScore = -1;
    for (std::size_t i : considered) {
        const double score = matchScore(subject, candidates[i]);
        // The strict comparison keeps the earlier candidate on a tie.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    candidates[best].score = bestScore;
    return best;
}

}  // namespace Corvelane::Online
