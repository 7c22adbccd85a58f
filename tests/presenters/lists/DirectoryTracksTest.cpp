// SPDX-License-Identifier: GPL-3.0-or-later
// What a station's or a feed's tile plays: the directory's streams or first episodes for that
// id, asked once and answered once; nothing asked for any other tile or id.

#include "foundation/records/VignetteItem.h"
#include "library/tracks/Track.h"
#include "presenters/lists/DirectoryTracks.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TestFile_presenters_lists_DirectoryTracksTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// The title is set again on the finished record because the cases compare that field.
Data::Track named(const std::string& title)
{
    Data::Track track = Data::Track::makeRadioOrPodcastTrack(0, title);
    track.title = title;
    return track;
}

// Fills in just the source and the id, the two things the cases vary.
VignetteItem tileOf(Data::ObjectSource source, const std::string& id)
{
    VignetteItem tile;
    tile.objectSource = source;
    tile.streamingId = id;
    return tile;
}

}  // namespace

TEST(DirectoryTracks, AStationsTileGetsItsStreamsAndAFeedsTileItsFirstEpisodesOnce)
{
    struct Case {
        const char* why;
        VignetteItem tile;
        bool ok;
        // The directory answers twice (its answer, then a late failure) when set.
        bool twice;
        // A log of all requests in one text: empty means the directory was never asked, and a
        // second request would be appended and break the comparison.
        std::string asked;
        std::vector<std::string> played;
    };
    // The source decides before the id does: `1234` is a good number but is asked for only when
    // the tile is a station's. The id must be a number as a whole, so `12a` is not read as 12.
    const std::vector<Case> cases = {
        {"a station", tileOf(Data::ObjectSource::radio, "1234"), true, false, "radio 1234", {"s1", "s2"}},
        {"a feed, from its first episode", tileOf(Data::ObjectSource::podcast, "42"), true, false, "feed 42 at 0",
         {"e1"}},
        {"a station the directory fails", tileOf(Data::ObjectSource::radio, "1234"), false, false, "radio 1234", {}},
        {"a directory answering twice plays once", tileOf(Data::ObjectSource::radio, "7"), true, true, "radio 7",
         {"s1", "s2"}},
        {"an id that is not the directory's number", tileOf(Data::ObjectSource::radio, "12a"), true, false, "", {}},
        {"no id", tileOf(Data::ObjectSource::podcast, ""), true, false, "", {}},
        {"an album's tile", tileOf(Data::ObjectSource::library, "1234"), true, false, "", {}},
        {"a service's album", tileOf(Data::ObjectSource::streamingTemp, "1234"), true, false, "", {}},
    };
    for (const auto& c : cases) {
        std::string asked;
        DirectoryTracks directory;
        directory.getRadio = [&](std::uint64_t id, std::function<void(bool, std::vector<Data::Track>)> answer) {
            asked += "radio " + std::to_string(id);
            // The tracks are handed over even when `ok` is false, so the failing case shows that
            // they are dropped and not played.
            answer(c.ok, {named("s1"), named("s2")});
            if (c.twice) answer(false, {});
        };
        directory.getFeedEpisodes = [&](std::uint64_t id, std::uint64_t offset,
                                        std::function<void(bool, std::uint64_t, std::vector<Data::Track>)> answer) {
            asked += "feed " + std::to_string(id) + " at " + std::to_string(offset);
            answer(c.ok, 30, {named("e1")});
        };
        // One answer is expected in all cases, including those where nothing is asked: the caller
        // then gets an empty list instead of silence.
        int answers = 0;
        std::vector<std::string> played;
        directory.tileTracks(c.tile, [&](std::vector<Data::Track> tracks) {
            ++answers;
            for (const auto& track : tracks) played.push_back(track.title);
        });
        EXPECT_EQ(answers, 1) << c.why;
        EXPECT_EQ(asked, c.asked) << c.why;
        EXPECT_EQ(played, c.played) << c.why;
    }
}

TEST(DirectoryTracks, WithoutTheDirectoryAStationsTileAnswersNoneAtOnce)
{
    int answers = 0;
    // Both directory functions are empty here, and calling an empty std::function throws, so
    // tileTracks has to check before it asks. The count is read right after the call, so the
    // answer must come before it returns.
    DirectoryTracks().tileTracks(tileOf(Data::ObjectSource::radio, "1234"), [&](std::vector<Data::Track> tracks) {
        ++answers;
        EXPECT_TRUE(tracks.empty());
    });
    EXPECT_EQ(answers, 1);
}

}  // namespace TestFile_presenters_lists_DirectoryTracksTest
