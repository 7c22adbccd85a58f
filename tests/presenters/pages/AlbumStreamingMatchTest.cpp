// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue match of a library album: the choice among candidates (artist words, title,
// counts and durations, resolution) and the requests a scripted client receives.

#include "presenters/pages/AlbumStreamingMatch.h"

#include "platform/dispatch/Dispatch.h"
#include "streaming/client/UnavailableServiceClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace TestFile_presenters_pages_AlbumStreamingMatchTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

// Checks album matching at two levels, using hand-built albums and no database or network. The
// first test builds a search from a local album and runs the selection directly on a candidate
// list, so only the choice is examined. The second runs the whole asynchronous lookup against a
// scripted client that records each request, with the result delivered while the test runs the
// main queue. Both use the same album builders, and candidates are told apart by their streaming
// id.
Data::Artist artistNamed(const std::string& name, std::int64_t id = 0)
{
    Data::Artist artist;
    // An id of 0 leaves the record's own default in place, which is how the streaming candidates
    // get artists without a library id.
    if (id) artist.artist_id = id;
    artist.name = name;
    return artist;
}

// A library album by `artists` titled `title`, its artists at hand (no database).
Data::Album localAlbum(const std::vector<std::string>& artists, const std::string& title)
{
    Data::Album album;
    album.albumId = 1;
    album.title = title;
    std::vector<Data::Artist> records;
    std::set<std::int64_t> ids;
    std::int64_t id = 0;
    for (const std::string& name : artists) {
        // Ids count up from 1, because 0 would be taken as no id. The same number goes into the
        // record and the id set, so the two stay in step.
        records.push_back(artistNamed(name, ++id));
        ids.insert(id);
    }
    album.artistIds = ids;
    album.artistsCache = records;
    return album;
}

// The artist credit becomes a single artist record even when it holds several words, and the
// default 44100 Hz and 16 bits let a case spell out resolution only where it matters.
Data::Album candidate(const std::string& id, const std::string& artists, const std::string& title, std::int32_t count,
                      double seconds, std::uint32_t rate = 44100, std::uint32_t depth = 16)
{
    Data::Album album(Streaming::Service::Qobuz, id);
    album.title = title;
    album.artistsCache = std::vector<Data::Artist>{artistNamed(artists)};
    album.totalTracks = count;
    album.totalDuration = seconds;
    album.sampleRate = rate;
    album.bitdepth = depth;
    // A filled description matters to the lookup test, where clearing it is what triggers the
    // request for the full album.
    album.abstract = "about " + id;
    album.strmLargeImage = "https://img/" + id;
    return album;
}

// Folds the outcomes into one string: "no search" when no search could be built, "none" when no
// candidate was accepted, otherwise the id of the candidate at the returned index.
std::string chosen(const std::vector<std::string>& artists, const std::string& title, std::int32_t count, double seconds,
                   std::vector<Data::Album> candidates)
{
    Data::Album local = localAlbum(artists, title);
    const auto search = streamingMatchSearch(local, true);
    if (!search) return "no search";
    const auto index = selectStreamingMatch(*search, count, seconds, candidates, nullptr);
    return index ? candidates[*index].parentDeviceOrStreamingId : "none";
}

// Stands in for a streaming service: albums is what a search can find, full is the answer to an
// album request, and requests logs the calls in order. A test fills the first two before starting
// a lookup.
class ScriptedCatalog final : public Streaming::UnavailableServiceClient {
public:
    ScriptedCatalog() : UnavailableServiceClient(Streaming::Service::Qobuz) {}
    std::mutex mutex;
    std::vector<std::string> requests;
    std::vector<Data::Album> albums;
    std::optional<Data::Album> full;

    void searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit, std::optional<std::int32_t> kind,
                       bool, SearchCallback callback) override
    {
        {
            // The lock covers only the log entry. It has to be released before the callback runs,
            // since the callback may lead to another request, and this mutex can't be locked twice
            // by one thread.
            std::lock_guard lock(mutex);
            requests.push_back("search " + text + " " + std::to_string(offset) + "/" + std::to_string(limit) + " kind " +
                               std::to_string(kind.value_or(-1)));
        }
        // An album is found when the query contains its title, spaces included: "Joni Mitchell
        // Blue" finds "Blue" but not "Blue ". A title starting with an asterisk is found by every
        // query.
        SearchResults results;
        for (const auto& album : albums)
            if (text.find(album.title) != std::string::npos || album.title.find("*") == 0) results.albums.push_back(album);
        // The callback runs on a thread other than the caller's, yet the join means it has
        // finished before this function returns.
        std::thread([callback, results] { callback(true, results); }).join();
    }
    void getAlbum(const std::string& id, AlbumCallback callback) override
    {
        {
            std::lock_guard lock(mutex);
            requests.push_back("album " + id);
        }
        // Answers on the calling thread, and reports failure when no full album was set.
        callback(full.has_value(), full);
    }
};

}  // namespace

TEST(AlbumStreamingMatch, TheCandidateChosenForEachCase)
{
    struct Case {
        const char* behaviour;
        std::vector<std::string> artists;
        std::string title;
        std::int32_t count;
        double seconds;
        // Order matters here, because a full tie goes to the earlier candidate.
        std::vector<Data::Album> candidates;
        std::string expected;
    };
    // Losing candidates often have the higher rate, so they would win if the filter under test let
    // them through. Against 3000 local seconds, 3150 is off by 150, or 5 percent, and is dropped
    // despite its 96000 Hz; 3140 is off by 4.67 percent, counts as 4 and wins. Likewise 3280 is
    // off by 9.33 percent, counted as 9, and with 11 tracks against 10 it passes the loose filter,
    // while 13 tracks does not.
    const std::vector<Case> cases = {
        {"no artists: nothing is searched", {}, "Blue", 10, 3000, {}, "no search"},
        {"no candidates", {"Joni Mitchell"}, "Blue", 10, 3000, {}, "none"},
        {"the same two words pass the first rule; three words then stay out",
         {"Joni Mitchell"},
         "Blue",
         10,
         3000,
         {candidate("a", "Joni Mitchell Trio", "Blue", 10, 3000), candidate("b", "Mitchell Joni", "Blue", 10, 3000)},
         "b"},
        {"alone, the three-word credit passes the second rule",
         {"Joni Mitchell"},
         "Blue",
         10,
         3000,
         {candidate("a", "Joni Mitchell Trio", "Blue", 10, 3000)},
         "a"},
        {"another artist never passes", {"Joni Mitchell"}, "Blue", 10, 3000,
         {candidate("a", "Miles Davis", "Blue", 10, 3000)}, "none"},
        {"a title too far away", {"Joni Mitchell"}, "Blue", 10, 3000,
         {candidate("a", "Joni Mitchell", "Court and Spark", 10, 3000)}, "none"},
        {"deviation 4 passes the strict filter, 5 does not",
         {"Joni Mitchell"},
         "Blue",
         10,
         3000,
         {candidate("five", "Joni Mitchell", "Blue", 10, 3150, 96000), candidate("four", "Joni Mitchell", "Blue", 10, 3140)},
         "four"},
        {"one more track and deviation 9: only the loose filter",
         {"Joni Mitchell"},
         "Blue",
         10,
         3000,
         {candidate("far", "Joni Mitchell", "Blue", 13, 3000, 96000), candidate("loose", "Joni Mitchell", "Blue", 11, 3280)},
         "loose"},
        {"neither filter: all stay, the highest rate wins",
         {"Joni Mitchell"},
         "Blue",
         10,
         3000,
         {candidate("cd", "Joni Mitchell", "Blue", 20, 100), candidate("hires", "Joni Mitchell", "Blue", 20, 100, 96000)},
         "hires"},
        {"equal rates: more bits; a full tie: the first found",
         {"Joni Mitchell"},
         "Blue",
         10,
         3000,
         {candidate("first", "Joni Mitchell", "Blue", 10, 3000, 96000, 24),
          candidate("second", "Joni Mitchell", "Blue", 10, 3000, 96000, 24),
          candidate("less", "Joni Mitchell", "Blue", 10, 3000, 96000, 16)},
         "first"},
        {"local seconds 0: no filter keeps any, resolution decides",
         {"Joni Mitchell"},
         "Blue",
         0,
         0,
         {candidate("x", "Joni Mitchell", "Blue", 10, 3000), candidate("y", "Joni Mitchell", "Blue", 10, 3000, 48000)},
         "y"},
    };
    for (const Case& c : cases) EXPECT_EQ(chosen(c.artists, c.title, c.count, c.seconds, c.candidates), c.expected) << c.behaviour;
}

TEST(AlbumStreamingMatch, RequestsSentForTheRetryAndTheFullAlbum)
{
    // The lookup's result is awaited by running the main queue on this thread, so the queue has to
    // be bound here first.
    Dispatch::MainQueue::instance().bindToCurrentThread();
    struct Case {
        const char* behaviour;
        std::string title;
        bool abstract;
        // The exact requests in order, so an extra or a missing one fails the case.
        std::vector<std::string> requests;
        std::string match;
    };
    // Each search entry reads as query, offset/limit and kind. In the last case "Blue!" doesn't
    // contain the stored title "Blue ", so the first search is empty; sanitising turns the mark
    // into a space, and the retry finds it. The double space in that entry is this trailing space
    // plus the log's own separator.
    const std::vector<Case> cases = {
        {"found at once, with its description: one search", "Blue", true, {"search Joni Mitchell Blue 0/8 kind 0"}, "m"},
        {"found without description: the full album is asked for", "Blue", false,
         {"search Joni Mitchell Blue 0/8 kind 0", "album m"}, "m"},
        {"nothing found, nothing to sanitise: no retry", "Court", true, {"search Joni Mitchell Court 0/8 kind 0"}, ""},
        {"nothing found, sanitising changes the title: one retry", "Blue!", true,
         {"search Joni Mitchell Blue! 0/8 kind 0", "search Joni Mitchell Blue  0/8 kind 0"}, "m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        auto client = std::make_shared<ScriptedCatalog>();
        Data::Album match = candidate("m", "Joni Mitchell", "Blue ", 10, 3000);
        if (!c.abstract) match.abstract.clear();
        // Only the sanitised query ("Blue ") or the plain one ("Blue") finds it.
        client->albums = {match};
        // The plain query ends without a space, so the stored title has to lose its own for the
        // first search to succeed.
        if (c.title == "Blue") client->albums.front().title = "Blue";
        // The full album has the same id as the search hit, so the id can't show which was
        // returned; the request log shows whether it was asked for.
        client->full = candidate("m", "Joni Mitchell", "Blue", 10, 3000);
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // a match. With a single level, "no match" would look like "still waiting".
        std::optional<std::optional<Data::Album>> result;
        findStreamingMatch(localAlbum({"Joni Mitchell"}, c.title), 10, 3000, client, nullptr,
                           [&](std::optional<Data::Album> found) { result = std::move(found); });
        // Runs queued work until the callback has fired, and fails after a minute so that a lost
        // callback can't hang the test.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return result.has_value(); }, std::chrono::minutes(1)));
        EXPECT_EQ(client->requests, c.requests);
        // No match is turned into an empty string, the value the table uses for it.
        EXPECT_EQ(*result ? (*result)->parentDeviceOrStreamingId : std::string(), c.match);
    }
    // The queue is one shared instance, so it is cleared before another test uses it.
    Dispatch::MainQueue::instance().clear();
}

}  // namespace TestFile_presenters_pages_AlbumStreamingMatchTest
