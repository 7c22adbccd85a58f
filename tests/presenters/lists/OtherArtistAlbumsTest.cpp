// SPDX-License-Identifier: GPL-3.0-or-later
// The other albums of an album's artist over a temporary library and a scripted service: the
// library albums first without the album shown, then the service's pages without it (no tile
// twice, the total one less), and the library changes that reload the grid.

#include "library/db/DbChangeSet.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumsOthersFromArtistListModel.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/lists/ScriptedArtistClient.h"

#include <gtest/gtest.h>

#include <set>

namespace TestFile_presenters_lists_OtherArtistAlbumsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using Streaming::Service;

namespace {

// Checks the grid of an artist's other albums: which tiles it holds, in what order, with what
// total, and when a library change reloads it. The fixture fills a temporary library with four
// dated albums and builds the model with or without a scripted service client. Tests then ask for
// a page and compare the model's tiles and the JSON reply. Replies may come later through the main
// queue, so the fixture binds that queue to the test's thread and runs it until the answer is
// there. The models borrow the fixture's database and must not be used after it is gone.
struct ArtistLibrary : LibraryFile {
    // The deleter does nothing because db stays the owner: this pointer only lends the database in
    // the form the model takes.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::int64_t artist = insertArtist(*db, "Artist");
    std::int64_t other = insertArtist(*db, "Other");
    // Ids in the order of insertion, so albums[0] is "Library 1" and albums[3] is "Library 4".
    std::vector<std::int64_t> albums;

    ArtistLibrary()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        for (int year = 1; year <= 4; ++year) {
            const std::int64_t album = insertAlbum(*db, "Library " + std::to_string(year));
            // The dates run from 1000 to 4000, against the newest-first order the grid must show,
            // so a list left in insertion order fails the test.
            execSql(*db, "UPDATE albums SET release_date = " + std::to_string(year * 1000) +
                             " WHERE album_id = " + std::to_string(album));
            linkAlbumArtist(*db, album, artist);
            albums.push_back(album);
        }
    }
    // Runs before the base and its database are destroyed, so work still queued by one test cannot
    // reach a database that is gone.
    ~ArtistLibrary() { Dispatch::MainQueue::instance().clear(); }

    // Without a client the source names only the local artist and album, which gives a grid of
    // library albums alone.
    std::shared_ptr<AlbumsOthersFromArtistListModel> model(std::shared_ptr<ScriptedArtistClient> client,
                                                           ListModelMode mode = ListModelMode::RemoteRequest)
    {
        AlbumsOthersFromArtistListModel::Source source;
        source.localArtistId = artist;
        // This is "Library 2", the album whose page is shown, so three of the four library albums
        // are left.
        source.excludedAlbumId = albums[1];
        if (client) {
            source.streamingArtistId = 9;
            // The service has its own id for the album shown; it matches the release numbered 7 in
            // the scripted catalogue.
            source.excludedStreamingAlbumId = "s7";
            source.service = client->serviceId();
        }
        return std::make_shared<AlbumsOthersFromArtistListModel>(nullptr, mode, source, shared,
                                                                 [client] { return client; });
    }
    std::string page(VignettesListModel& model, std::size_t offset, std::size_t limit)
    {
        // Shared with the callback, so a reply that comes after the wait has run out still has
        // somewhere to go.
        auto replies = std::make_shared<std::vector<std::string>>();
        model.writePageJson(offset, limit, [replies](const std::string& text) { replies->push_back(text); }, false);
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !replies->empty(); },
                                                              std::chrono::minutes(1)));
        // A second reply to the same request would be an error too, so the count is checked and
        // not only that something came.
        EXPECT_EQ(replies->size(), 1u);
        // With no reply the test goes on with an empty text, since front() of an empty vector is
        // undefined.
        return replies->empty() ? std::string() : replies->front();
    }
};

std::vector<std::string> titles(const VignettesListModel& model)
{
    std::vector<std::string> found;
    for (const auto& tile : model.items) found.push_back(tile.title);
    return found;
}

// A plain text search, so the expected piece must have the JSON's own key order and spacing.
bool holds(const std::string& page, const std::string& text)
{
    return page.find(text) != std::string::npos;
}

}  // namespace

TEST(OtherArtistAlbums, TheLibraryAlbumsComeNewestFirstWithoutTheAlbumShown)
{
    ArtistLibrary library;
    auto model = library.model(nullptr);
    const std::string first = library.page(*model, 0, 50);
    // The dates left are 4000, 3000 and 1000; 2000 belongs to the album shown.
    EXPECT_EQ(titles(*model), (std::vector<std::string>{"Library 4", "Library 3", "Library 1"}));
    EXPECT_TRUE(holds(first, "\"objectType\":\"album\",\"offset\":0,\"limit\":50,\"totalItems\":3")) << first;
    EXPECT_TRUE(model->isLocalContent());
    EXPECT_EQ(model->localTileCount, 3);
}

TEST(OtherArtistAlbums, TheServicesPagesFollowWithoutTheAlbumShownAndWithoutATileTwice)
{
    ArtistLibrary library;
    auto client = std::make_shared<ScriptedArtistClient>(Service::TIDAL, std::vector<std::int32_t>{0}, 25);
    // Thirty releases, s0 to s29, do not fit in one page of 25, so the second request has to bring
    // the last five.
    for (int i = 0; i < 30; ++i) client->catalogue[-1].push_back(release(Service::TIDAL, "s" + std::to_string(i), 0, i));
    auto model = library.model(client);

    const std::string first = library.page(*model, 0, 10);
    // The caller asked for 10 tiles, but the service is still asked for a whole page of 25.
    EXPECT_EQ(client->takeRequests(), std::vector<std::string>{"all 0 25"});
    // 3 library albums, then 24 of the service's first 25: s7 is the album shown.
    ASSERT_EQ(model->items.size(), 27u);
    EXPECT_EQ(model->items[3].title, "s0");
    EXPECT_EQ(model->items[3].service, Service::TIDAL);
    // 3 library albums and 30 releases, less the album shown, make 32.
    EXPECT_TRUE(holds(first, "\"totalItems\":32")) << first;

    // Offset 27 is the first tile not yet loaded; the five releases that follow bring the grid to
    // 32.
    const std::string next = library.page(*model, 27, 10);
    // Asked from where the service's own count stands, the left-out album included.
    EXPECT_EQ(client->takeRequests(), std::vector<std::string>{"all 25 25"});
    std::set<std::string> ids;
    // insert() reports false for a title already in the set, which is how a tile shown twice is
    // found.
    for (const auto& tile : model->items) EXPECT_TRUE(ids.insert(tile.title).second) << tile.title;
    EXPECT_EQ(model->items.size(), 32u);
    EXPECT_EQ(ids.count("s7"), 0u);
    EXPECT_TRUE(holds(next, "\"totalItems\":32")) << next;
}

TEST(OtherArtistAlbums, AFailedServicePageKeepsTheLibraryAlbums)
{
    ArtistLibrary library;
    auto client = std::make_shared<ScriptedArtistClient>(Service::Qobuz, std::vector<std::int32_t>{0}, 25);
    // The service's request fails, so the page must still be answered, with the three library
    // albums as both tiles and total.
    client->failUndivided = true;
    auto model = library.model(client);
    const std::string first = library.page(*model, 0, 10);
    EXPECT_EQ(titles(*model), (std::vector<std::string>{"Library 4", "Library 3", "Library 1"}));
    EXPECT_TRUE(holds(first, "\"totalItems\":3")) << first;
}

TEST(OtherArtistAlbums, LibraryChangesThatReloadTheGrid)
{
    ArtistLibrary library;
    // Both albums and their artist links are stored before any change names them, so the two
    // differ only in their artist.
    const std::int64_t theirs = insertAlbum(*library.db, "Theirs");
    linkAlbumArtist(*library.db, theirs, library.other);
    const std::int64_t ours = insertAlbum(*library.db, "Ours");
    linkAlbumArtist(*library.db, ours, library.artist);
    struct Case {
        const char* why;
        Data::DbChangeSet changes;
        bool reloads;
    };
    // Each change set lists inserted, updated and deleted rows in that order. The table name comes
    // in both upper and lower case, and albums[1] is the album the grid leaves out.
    const std::vector<Case> cases = {
        {"a new album of the artist", {{{"ALBUMS", ours}}, {}, {}}, true},
        {"a new album of another artist", {{{"ALBUMS", theirs}}, {}, {}}, false},
        {"a new album that cannot be read", {{{"ALBUMS", 999999}}, {}, {}}, false},
        {"a shown album edited", {{}, {{"albums", library.albums[0]}}, {}}, true},
        {"a shown album deleted", {{}, {}, {{"albums", library.albums[3]}}}, true},
        {"the album shown on the page edited", {{}, {{"albums", library.albums[1]}}, {}}, false},
        {"a new playlist", {{{"playlists", 4}}, {}, {}}, false},
    };
    for (const auto& c : cases) {
        // A new model for each case, so a reload begun by one case cannot pass for the next one's.
        auto model = library.model(nullptr, ListModelMode::RemoteClient);
        library.page(*model, 0, 50);
        ASSERT_FALSE(model->loading) << c.why;
        model->libraryChanged(c.changes);
        // Read before the main queue runs again: a reload has to show as loading as soon as
        // libraryChanged() returns.
        EXPECT_EQ(model->loading.load(), c.reloads) << c.why;
        // Lets a reload that has begun finish before the model is closed.
        Dispatch::MainQueue::instance().runUntil([&] { return !model->loading; }, std::chrono::minutes(1));
        model->close(false);
    }
}

}  // namespace TestFile_presenters_lists_OtherArtistAlbumsTest
