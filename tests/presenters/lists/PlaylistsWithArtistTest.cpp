// SPDX-License-Identifier: GPL-3.0-or-later
// The playlists section of an artist's page: the library playlists holding a track of the
// artist (by title), then the playlists a scripted service finds for the artist's name, a page
// at a time; a failed search empties the grid; tiles open their playlist's page; the factory
// builds the section from what an artist page puts in it, and it answers remote pages.

#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/PlaylistsWithArtistListModel.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/LocalPlaylistRows.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>
#include <optional>

namespace TestFile_presenters_lists_PlaylistsWithArtistTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using Streaming::Service;

namespace {

// Finds `total` playlists named "Found n"; answers on the calling thread, or fails.
class SearchingClient final : public Streaming::UnavailableServiceClient {
public:
    SearchingClient() : UnavailableServiceClient(Service::TIDAL) {}
    std::int32_t defaultPageSize(bool) const override { return 2; }
    double playlistImageAspectRatio() const override { return 1.5; }
    // Only indices below the total are made, while a successful answer reports the total in full:
    // offset 2 with limit 2 and a total of 3 gives just "p2" and the number 3. A failure reports a
    // total of 0 and no playlists.
    void searchPlaylists(const std::string& text, std::int64_t offset, std::int64_t limit,
                         PlaylistListCallback callback) override
    {
        asked.push_back(text + "@" + std::to_string(offset) + "+" + std::to_string(limit));
        if (!ok) return callback(false, 0, {});
        std::vector<Data::Playlist> found;
        for (std::int64_t i = offset; i < std::min(offset + limit, total); ++i) {
            Data::Playlist playlist(nullptr, Service::TIDAL, "p" + std::to_string(i));
            playlist.title = "Found " + std::to_string(i);
            found.push_back(std::move(playlist));
        }
        callback(true, total, std::move(found));
    }
    std::vector<std::string> asked;
    bool ok = true;
    std::int64_t total = 3;
};

struct ArtistLibrary : LibraryFile {
    // The empty deleter is needed because the fixture's own db pointer owns the database; an
    // ordinary shared pointer would delete it a second time. Whatever holds this pointer must
    // therefore not outlive the fixture.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::shared_ptr<SearchingClient> client = std::make_shared<SearchingClient>();
    std::int64_t artist = insertArtist(*db, "Nina Park");
    std::int64_t zeta = 0;
    std::int64_t alpha = 0;

    ArtistLibrary()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        const auto hers = insertTrack(*db, "Hers");
        const auto other = insertTrack(*db, "Other");
        linkTrackArtist(*db, hers, artist);
        // Zeta is saved before Alpha, so creation order would not give the expected Alpha, Zeta.
        // The playlist None holds no track of the artist and must stay out of the results.
        zeta = saveLocalPlaylist(*db, "Zeta", Data::PlaylistType::normal);
        alpha = saveLocalPlaylist(*db, "Alpha", Data::PlaylistType::normal);
        const auto none = saveLocalPlaylist(*db, "None", Data::PlaylistType::normal);
        Data::Playlist(db.get(), zeta).appendTracks({hers});
        Data::Playlist(db.get(), alpha).appendTracks({other, hers});
        Data::Playlist(db.get(), none).appendTracks({other});
    }
    // Leaving out the id switches off the library half, leaving out the name switches off the
    // service search. The lookup returns the same client whatever service it is asked for, so the
    // models of one fixture write to one request log.
    std::shared_ptr<PlaylistsWithArtistListModel> model(std::optional<std::int64_t> id, std::optional<std::string> name)
    {
        return std::make_shared<PlaylistsWithArtistListModel>(
            nullptr, ListModelMode::RemoteRequest, id, std::move(name), Service::TIDAL, shared, preferences,
            [client = client](Service) { return client; });
    }
};

// Runs the main queue until the callback has set the answer. After a minute without one it returns
// an empty optional, which equals neither true nor false, so a lost callback fails the comparison
// instead of hanging the test.
std::optional<bool> fetch(PlaylistsWithArtistListModel& model, bool nextPage = false)
{
    std::optional<bool> answer;
    auto done = [&](bool ok) { answer = ok; };
    if (nextPage) model.fetchNextPage(done);
    else model.fetchItems(done);
    Dispatch::MainQueue::instance().runUntil([&] { return answer.has_value(); }, std::chrono::minutes(1));
    return answer;
}

std::vector<std::string> titles(const PlaylistsWithArtistListModel& model)
{
    std::vector<std::string> found;
    for (const auto& tile : model.items) found.push_back(tile.title);
    return found;
}

}  // namespace

TEST(PlaylistsWithArtist, LibraryPlaylistsThenTheServicesPagesAndAFailureEmptiesTheGrid)
{
    ArtistLibrary library;
    struct Case {
        const char* behaviour;
        std::optional<std::int64_t> artist;
        std::optional<std::string> name;
        std::vector<std::string> titles;
        std::int64_t total;
        bool logos;
    };
    // The total covers what the service reports, not only what is loaded: "service only" shows two
    // tiles of 3, and "both" shows four tiles of 2 + 3 = 5. Source logos appear only when the two
    // kinds are mixed.
    const std::vector<Case> cases = {
        {"library only", library.artist, std::nullopt, {"Alpha", "Zeta"}, 2, false},
        {"service only", std::nullopt, "Nina Park", {"Found 0", "Found 1"}, 3, false},
        {"both", library.artist, "Nina Park", {"Alpha", "Zeta", "Found 0", "Found 1"}, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        auto model = library.model(c.artist, c.name);
        EXPECT_EQ(fetch(*model), std::optional<bool>(true));
        EXPECT_EQ(titles(*model), c.titles);
        EXPECT_EQ(model->totalItems, c.total);
        EXPECT_EQ(model->showsSourceLogos, c.logos);
        EXPECT_FALSE(model->isComplete());
    }
    auto model = library.model(library.artist, "Nina Park");
    EXPECT_DOUBLE_EQ(model->imageAspectRatio, 1.5);
    // The cases above already searched through this client, so its log is emptied to leave only
    // the two requests checked below.
    library.client->asked.clear();
    ASSERT_EQ(fetch(*model), std::optional<bool>(true));
    // The second page is asked at offset 2, not 4: the offset counts the service's playlists and
    // leaves out the two library tiles shown before them.
    ASSERT_EQ(fetch(*model, true), std::optional<bool>(true));
    EXPECT_EQ(titles(*model), (std::vector<std::string>{"Alpha", "Zeta", "Found 0", "Found 1", "Found 2"}));
    EXPECT_EQ(library.client->asked, (std::vector<std::string>{"Nina Park@0+2", "Nina Park@2+2"}));
    EXPECT_EQ(model->totalItems, 5);
    // The library part alone has no further page.
    EXPECT_EQ(fetch(*library.model(library.artist, std::nullopt), true), std::optional<bool>(false));

    // The model still shows five tiles here. A failed search drops all of them, the library
    // playlists included, and sets the total back to 0.
    library.client->ok = false;
    EXPECT_EQ(fetch(*model), std::optional<bool>(false));
    EXPECT_TRUE(model->items.empty());
    EXPECT_EQ(model->totalItems, 0);
}

TEST(PlaylistsWithArtist, TilesOpenTheirPlaylistAndGiveItsTracks)
{
    ArtistLibrary library;
    auto model = library.model(library.artist, "Nina Park");
    ASSERT_EQ(fetch(*model), std::optional<bool>(true));
    std::vector<Data::NavItem> opened;
    model->navigate = [&](const Data::NavItem& item) { opened.push_back(item); };
    model->openItem(0);
    // Index 2 is the first service tile, after the two library playlists; index 9 has no tile and
    // must open nothing.
    model->openItem(2);
    model->openItem(9);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].viewType, Data::NavViewType::playlistDetails);
    // A library playlist is opened by its integer id with no service set; a service playlist
    // carries -1 there and is identified by service and string id.
    EXPECT_EQ(opened[0].integerId, library.alpha);
    EXPECT_FALSE(opened[0].service.has_value());
    EXPECT_EQ(opened[1].integerId, -1);
    EXPECT_EQ(opened[1].service, Service::TIDAL);
    EXPECT_EQ(opened[1].stringId, "p0");
    // Without a stored track-list sort, the playlist's own order.
    library.preferences->setValue("LibraryTrackListSortDescriptors", "[]");
    std::optional<std::vector<Data::Track>> tracks;
    model->fetchItemTracks(0, [&](std::vector<Data::Track> given) { tracks = std::move(given); });
    // No queue is run in between, so this also requires the tracks of a library playlist to arrive
    // before fetchItemTracks returns.
    ASSERT_TRUE(tracks.has_value());
    ASSERT_EQ(tracks->size(), 2u);
    EXPECT_EQ(tracks->at(0).title, "Other");
}

TEST(PlaylistsWithArtist, TheFactoryBuildsTheArtistPagesSectionAndItAnswersAPage)
{
    ArtistLibrary library;
    Data::StackSection section;
    section.kind = 20;
    section.integerId = -1;
    // The cast gives null if the factory picks another model for kind 20, hence the assertion
    // before the fields are read.
    const auto none = std::dynamic_pointer_cast<PlaylistsWithArtistListModel>(
        makeListModel(nullptr, ListModelMode::RemoteRequest, section));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->artistId.has_value()) << "a negative id is no artist";
    EXPECT_FALSE(none->artistName.has_value());
    section.integerId = 7;
    section.otherStringId = "Nina Park";
    section.service = Service::TIDAL;
    const auto both = std::dynamic_pointer_cast<PlaylistsWithArtistListModel>(
        makeListModel(nullptr, ListModelMode::RemoteRequest, section));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->artistId, std::optional<std::int64_t>(7));
    EXPECT_EQ(both->artistName, std::optional<std::string>("Nina Park"));
    EXPECT_EQ(both->service, Service::TIDAL);

    auto model = library.model(library.artist, std::nullopt);
    std::optional<std::string> page;
    // This model has fetched nothing yet, so asking for the page has to load the playlists first.
    // The limit of 10 is larger than the two that exist, and the page holds just those.
    model->writePageJson(0, 10, [&](const std::string& text) { page = text; }, false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return page.has_value(); }, std::chrono::minutes(1)));
    rapidjson::Document document;
    document.Parse(page->c_str());
    // Checked first because rapidjson's member lookup by name is only valid on an object.
    ASSERT_TRUE(document.IsObject()) << *page;
    EXPECT_EQ(document["totalItems"].GetInt64(), 2);
    ASSERT_EQ(document["items"].Size(), 2u);
}

}  // namespace TestFile_presenters_lists_PlaylistsWithArtistTest
