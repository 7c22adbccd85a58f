// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of the candidate match that best fits a library track.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/TextFolding.h"
#include "library/metadata/BestMatch.h"

namespace TestFile_library_metadata_BestMatchTest {

using namespace Corvelane::Online;
using Corvelane::Util::titleSimilarity;

namespace {

// The default duration equals the subject's total time and the album title is the same for each
// candidate, so by default candidates differ only in title and release.
MusicBrainzMatch candidate(const std::string& title, const std::string& release, double duration = 200)
{
    MusicBrainzMatch m;
    m.recordingMbid = "rec-" + release;
    m.title = title;
    m.albumMbid = release;
    m.albumTitle = "Album";
    m.duration = duration;
    return m;
}

// Sets no album fields. Tests that need the album's terms or its release filter set hasAlbum
// themselves.
MatchSubject subject()
{
    MatchSubject s;
    s.title = "Song";
    s.totalTime = 200;
    return s;
}

}  // namespace

// Neither the title nor the release fits, yet index 0 is returned and the score stays 0. A score
// of 0 therefore can't be read as a rejected match.
TEST(BestMatchTest, ASingleCandidateIsTakenUnscored)
{
    MatchSubject s = subject();
    s.hasAlbum = true;
    s.albumMbid = "other";
    std::vector<MusicBrainzMatch> one = {candidate("Unrelated", "Y")};
    EXPECT_EQ(chooseBestMatch(s, one), 0u);
    EXPECT_EQ(one[0].score, 0);
}

TEST(BestMatchTest, TheAlbumsOwnReleaseNarrowsTheChoice)
{
    MatchSubject s = subject();
    s.hasAlbum = true;
    s.albumTitle = "Album";
    s.albumMbid = "X";
    // The "Y" candidate fits the title best but is not of the album's release.
    std::vector<MusicBrainzMatch> list = {candidate("Sang", "X"), candidate("Song", "Y"), candidate("Song live", "X")};
    // Only the two "X" candidates compete here. chooseBestMatch writes scores into the list, so
    // the 0 left on the "Y" entry shows that it was never scored.
    const std::size_t best = chooseBestMatch(s, list);
    EXPECT_EQ(list[best].albumMbid, "X");
    EXPECT_GT(list[best].score, 0);
    EXPECT_EQ(list[1].score, 0);
    // With no candidate of that release, all of them are scored.
    s.albumMbid = "Z";
    // Scores from the previous call would otherwise remain in the list, and the checks for 0
    // further down would say nothing about the new call.
    for (auto& m : list)
        m.score = 0;
    EXPECT_EQ(chooseBestMatch(s, list), 1u);
    // A single candidate of the release is taken without scores.
    s.albumMbid = "Y";
    for (auto& m : list)
        m.score = 0;
    // The index refers to the full list and not to the narrowed one: the single "Y" candidate sits
    // at position 1, so the result is 1 and not 0.
    EXPECT_EQ(chooseBestMatch(s, list), 1u);
    EXPECT_EQ(list[1].score, 0);
}

// Titles compare as they are written: of two candidates that differ only in letter case, the
// one written like the track wins, wherever it stands in the reply.
TEST(BestMatchTest, LetterCaseCountsInTheComparison)
{
    struct Case {
        const char* what;
        std::vector<const char*> titles;
        // Index into titles. The exact spelling stands last in the first two rows and first in the
        // third, so neither "first wins" nor "last wins" could pass all of them.
        std::size_t best;
    };
    const std::vector<Case> cases = {
        {"lower case first", {"hello world", "Hello World"}, 1},
        {"upper case first", {"HELLO WORLD", "hello world", "Hello World"}, 2},
        {"the same spelling first", {"Hello World", "hello world"}, 0},
    };
    for (const Case& c : cases) {
        MatchSubject s = subject();
        s.title = "Hello World";
        std::vector<MusicBrainzMatch> list;
        for (const char* title : c.titles)
            list.push_back(candidate(title, "R" + std::to_string(list.size())));
        EXPECT_EQ(chooseBestMatch(s, list), c.best) << c.what;
    }
}

// On a tie a later candidate must not replace an earlier one. The durations are then set 1, 2 and
// 0.5 seconds away from the subject's 200, and the closest wins from the last place, so fractions
// of a second count.
TEST(BestMatchTest, EqualScoresKeepTheFirstInReplyOrder)
{
    std::vector<MusicBrainzMatch> list = {candidate("Song", "A"), candidate("Song", "B"), candidate("Song", "C")};
    EXPECT_EQ(chooseBestMatch(subject(), list), 0u);
    list[2].duration = 200.5;
    list[0].duration = 201;
    list[1].duration = 202;
    EXPECT_EQ(chooseBestMatch(subject(), list), 2u);
}

// Each term of the score on its own: the difference a field makes against the same candidate
// without it.
TEST(BestMatchTest, ScoreTermsWeighAsTheyShould)
{
    // The title shares little with the subject's "Song", and the score of this pair is the
    // baseline from which the rows measure their gain.
    const MusicBrainzMatch base = candidate("Other words entirely", "R");
    const double plain = matchScore(subject(), base);
    struct Case {
        const char* name;
        // Plain function pointers, so the lambdas in the table must not capture anything.
        void (*fillSubject)(MatchSubject&);
        void (*fillCandidate)(MusicBrainzMatch&);
        // The change against the baseline, used as it stands unless the loop computes the expected
        // value for that row. A duration 15 seconds off costs 0.5 and one 45 seconds off costs
        // 1.0, so the cost doesn't keep growing in proportion. A candidate with more tracks than
        // the subject still earns 1.5, one with fewer earns nothing.
        double gain;
    };
    const std::vector<Case> cases = {
        {"duration_45s_apart", [](MatchSubject&) {}, [](MusicBrainzMatch& m) { m.duration = 245; }, -1.0},
        {"duration_15s_apart", [](MatchSubject&) {}, [](MusicBrainzMatch& m) { m.duration = 185; }, -0.5},
        {"track_count_equal", [](MatchSubject& s) { s.trackCount = 10; }, [](MusicBrainzMatch& m) { m.trackCount = 10; }, 5},
        {"track_count_larger", [](MatchSubject& s) { s.trackCount = 10; }, [](MusicBrainzMatch& m) { m.trackCount = 12; }, 1.5},
        {"track_count_smaller", [](MatchSubject& s) { s.trackCount = 10; }, [](MusicBrainzMatch& m) { m.trackCount = 8; }, 0},
        {"track_number", [](MatchSubject& s) { s.trackNumber = 4; }, [](MusicBrainzMatch& m) { m.trackNumber = 4; }, 6},
        {"disc_number", [](MatchSubject& s) { s.discNumber = 1; }, [](MusicBrainzMatch&) {}, 5},
        {"disc_count", [](MatchSubject& s) { s.discCount = 2; }, [](MusicBrainzMatch& m) { m.discCount = 2; }, 4},
        {"disc_count_differs", [](MatchSubject& s) { s.discCount = 2; }, [](MusicBrainzMatch&) {}, 0},
        {"title_case_differs", [](MatchSubject& s) { s.title = "OTHER Words ENTIRELY"; }, [](MusicBrainzMatch&) {}, 0},
        {"title_same", [](MatchSubject& s) { s.title = "Other words entirely"; }, [](MusicBrainzMatch&) {}, 0},
        {"album_title",
         [](MatchSubject& s) {
             s.hasAlbum = true;
             s.albumTitle = "Album";
         },
         [](MusicBrainzMatch&) {}, 12},
        {"album_date_one_year_apart",
         [](MatchSubject& s) {
             s.hasAlbum = true;
             s.albumTitle = "zzzz qqqq";
             s.albumReleaseDate = 31536000;
         },
         [](MusicBrainzMatch& m) { m.releaseDate = 63072000; }, 0.5},
        {"artists_half_matched",
         [](MatchSubject& s) { s.artistNames = {"Ann Lee", "Xyzzy Plugh"}; },
         [](MusicBrainzMatch& m) { m.artists = {{"a1", "Ann Lee"}}; }, 3},
    };
    for (const Case& c : cases) {
        MatchSubject s = subject();
        c.fillSubject(s);
        MusicBrainzMatch m = base;
        c.fillCandidate(m);
        double expected = plain + c.gain;
        // Rows are picked by the start of their name, so renaming one can change how it is judged.
        // The title term weighs 22 times the similarity, and the baseline already contains the
        // share for "Song", which has to be taken off. "album_title" doesn't start with "title_"
        // and keeps its fixed gain of 12.
        if (std::string(c.name).rfind("title_", 0) == 0)
            expected = plain + 22 * (titleSimilarity(s.title, base.title) - titleSimilarity("Song", base.title));
        // The artist term is 6 times the mean over the subject's names. "Ann Lee" matches fully
        // and counts 1, while the other name adds its similarity to the only artist there is. The
        // result would be the 3 of the table only if that similarity were 0.
        if (std::string(c.name) == "artists_half_matched")
            expected = plain + 6 * (1 + titleSimilarity("Xyzzy Plugh", "Ann Lee")) / 2;
        // The row also changes the candidate, so the baseline is scored anew with its release date
        // set. The album title adds 12 times its similarity, and the dates, 1 January 1971 and 1
        // January 1972, add 0.5.
        if (std::string(c.name) == "album_date_one_year_apart")
            expected = matchScore(subject(), m) + 12 * titleSimilarity("zzzz qqqq", "Album") + 0.5;
        EXPECT_NEAR(matchScore(s, m), expected, 1e-9) << c.name;
    }
    // The row "title_case_differs" takes its expected value from titleSimilarity and would pass
    // even if that function ignored case. This check requires the differently cased title to score
    // less than a full similarity of 1 would give.
    MatchSubject shouting = subject();
    shouting.title = "OTHER Words ENTIRELY";
    EXPECT_LT(matchScore(shouting, base), plain + 22 * (1 - titleSimilarity("Song", base.title)));
}

}  // namespace TestFile_library_metadata_BestMatchTest
