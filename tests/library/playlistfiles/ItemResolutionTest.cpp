// SPDX-License-Identifier: GPL-3.0-or-later
// Remote entries of an imported playlist: the wait per lookup, what follows a lookup that
// never answers, and an answer that comes after its wait ran out.

#include "library/playlistfiles/PlaylistItemResolution.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_library_playlistfiles_ItemResolutionTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;
using Corvelane::Streaming::Service;

namespace {

class FakeClients : public PlaylistItemClients {
public:
    bool hasServiceClient(Service service) const override { return service != Service::HRA; }
    void getTrack(Service, const std::string& id, TrackCompletion completion) override
    {
        requests.push_back(id);
        if (id.rfind("silent", 0) == 0) {
            late.push_back(std::move(completion));  // never answered in time
            return;
        }
        completion(true, Track::makeStreamingTrack(Service::Qobuz, std::stoll(id)), 0);
    }
    bool hasRadioDirectory() const override { return true; }
    void getRadioStream(const std::string& id, TrackCompletion completion) override
    {
        requests.push_back(id);
        Track radio = Track::makeRadioOrPodcastTrack(0, id);
        radio.title = "Radio " + id;
        completion(true, radio, 0);
    }
    void getEpisodeStream(const std::string& id, TrackCompletion completion) override
    {
        requests.push_back(id);
        completion(false, std::nullopt, 0);
    }

    std::vector<std::string> requests;
    std::vector<TrackCompletion> late;
};

PlaylistItem streaming(const std::string& id, std::optional<Service> service = Service::Qobuz)
{
    PlaylistItem item;
    item.source = ObjectSource::streamingTemp;
    item.service = service;
    item.streamingId = id;
    return item;
}

PlaylistItem remote(ObjectSource source, const std::string& id, const std::string& address = "")
{
    PlaylistItem item;
    item.source = source;
    item.streamingId = id;
    item.localPath = address;
    return item;
}

}  // namespace

TEST(ItemResolution, RemoteEntriesInOrderAndLateAnswersDropped)
{
    TempDir dir;
    auto db = makeNewLibrary(dir.file("library.sqlite"));
    FakeClients clients;
    std::vector<PlaylistItem> items = {
        streaming("11"),
        streaming("silent-1"),
        streaming("12"),                         // after a wait that ran out: given up unasked
        streaming("13", std::nullopt),           // no service: neither resolved nor given up
        streaming("14", Service::HRA),           // no client for the service
        remote(ObjectSource::radio, "r1"),       // answered: clears the time-out
        streaming("15"),
        remote(ObjectSource::podcast, "p1"),     // refused by the directory
        remote(ObjectSource::radio, "", "ftp://stream.example/a.flac"),   // not a web address
        remote(ObjectSource::radio, "", "https://stream.example/a.flac?x=1"),
    };
    std::vector<std::int64_t> ids;
    std::vector<PlaylistItem> missing;
    ResolveOptions options;
    options.remoteWait = std::chrono::milliseconds(20);
    resolvePlaylistItems(ids, items, missing, *db, &clients, nullptr, [](auto, auto, auto) {}, options);

    EXPECT_EQ(clients.requests, (std::vector<std::string>{"11", "silent-1", "r1", "15", "p1"}));
    ASSERT_EQ(ids.size(), 4u);
    std::vector<std::string> missingIds;
    for (const auto& item : missing) missingIds.push_back(item.streamingId + item.localPath);
    EXPECT_EQ(missingIds, (std::vector<std::string>{"12", "14", "p1", "ftp://stream.example/a.flac"}));
    EXPECT_EQ(queryText(*db, "SELECT file_type FROM tracks WHERE track_id = " + std::to_string(ids[3])), "FLAC");
    EXPECT_EQ(queryInt(*db, "SELECT mqa FROM tracks WHERE track_id = " + std::to_string(ids[3])), 0);
    // Titled with the string table's text, never its key.
    EXPECT_EQ(queryText(*db, "SELECT title FROM tracks WHERE track_id = " + std::to_string(ids[3])),
              "Internet radio: https://stream.example/a.flac?x=1");

    // The silent service answers after the call returned: nothing is saved or recorded.
    const auto tracksBefore = queryInt(*db, "SELECT COUNT(*) FROM tracks");
    ASSERT_EQ(clients.late.size(), 1u);
    clients.late.front()(true, Track::makeStreamingTrack(Service::Qobuz, 99), 0);
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM tracks"), tracksBefore);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(missing.size(), 4u);

    // A cancel leaves both lists as they were.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    std::vector<std::int64_t> noIds;
    std::vector<PlaylistItem> noMissing;
    resolvePlaylistItems(noIds, items, noMissing, *db, &clients, cancel, [](auto, auto, auto) {}, options);
    EXPECT_TRUE(noIds.empty());
    EXPECT_TRUE(noMissing.empty());
}

}  // namespace TestFile_library_playlistfiles_ItemResolutionTest
