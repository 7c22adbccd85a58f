// SPDX-License-Identifier: GPL-3.0-or-later
// One service's favourite artists from its client's cache: the order by date and by name in
// both directions with ties, the picture size asked for, one completion also for a signed-out
// client, and the remote page's tiles.

#include "foundation/strings/InfoLines.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ArtistsStreamingFavoritesListModel.h"
#include "presenters/lists/ListModelFactory.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <chrono>

namespace TestFile_presenters_lists_StreamingFavoriteArtistsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using Streaming::Service;

namespace {

// A client whose sign-in state the test sets.
class CachedClient final : public Streaming::UnavailableServiceClient {
public:
    // The favourites are the inherited favoriteArtists list, which the tests fill directly; only
    // the sign-in answer is replaced here.
    CachedClient() : UnavailableServiceClient(Service::TIDAL) {}
    bool isLoggedIn() const override { return signedIn; }
    bool signedIn = true;
};

// Each picture path starts with its size, so a tile's imageUri later tells which size was chosen.
// A date of nullopt makes an artist without a favourited date.
Data::Artist cached(const std::string& name, std::optional<double> date, std::int64_t id)
{
    Data::Artist artist;
    artist.name = name;
    artist.sortName = name;
    artist.streamingId = id;
    artist.service = Service::TIDAL;
    artist.objectSource = Data::ObjectSource::streamingTemp;
    artist.favoritedDate = date;
    artist.strmThumbnail = "thumb/" + name;
    artist.strmSmallImage = "small/" + name;
    artist.strmLargeImage = "large/" + name;
    return artist;
}

struct FavoritesLibrary : LibraryFile {
    // The model wants a shared pointer, but the database belongs to the LibraryFile base. The
    // empty deleter lends it out without a second owner. The base is built before these members
    // and destroyed after them, so the pointer stays valid for as long as they exist.
    std::shared_ptr<Data::LibraryDatabase> shared{db.get(), [](Data::LibraryDatabase*) {}};
    std::shared_ptr<Data::LibraryPreferences> preferences = std::make_shared<Data::LibraryPreferences>(*db);
    std::shared_ptr<CachedClient> client = std::make_shared<CachedClient>();

    FavoritesLibrary()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // The cache order is deliberately neither by name nor by date. Bea and Dee tie at 20, and
        // Al and Ed tie by having no date, so both kinds of tie are covered.
        client->favoriteArtists = {cached("Bea", 20, 1), cached("Al", std::nullopt, 2), cached("Cy", 30, 3),
                                   cached("Dee", 20, 4), cached("Ed", std::nullopt, 5)};
    }
    // Without a client, the lookup callback itself still exists but returns null, which is how the
    // model meets a service that has no client.
    std::shared_ptr<ArtistsStreamingFavoritesListModel> model(bool withClient = true)
    {
        auto lookup = withClient ? client : nullptr;
        return std::make_shared<ArtistsStreamingFavoritesListModel>(
            nullptr, ListModelMode::RemoteRequest, Service::TIDAL, shared, preferences,
            [lookup]() -> std::shared_ptr<Streaming::StreamingServiceClient> { return lookup; });
    }
};

std::vector<std::string> names(const ArtistsStreamingFavoritesListModel& model)
{
    std::vector<std::string> found;
    for (const auto& tile : model.items) found.push_back(tile.name);
    return found;
}

// Collects every completion instead of the last one, so comparing with a one-element list checks
// both the result and that it came exactly once. The final runPending gives a second completion
// the chance to show up.
std::vector<bool> fetch(ArtistsStreamingFavoritesListModel& model)
{
    std::vector<bool> answers;
    bool done = false;
    model.fetchItems([&](bool ok) {
        answers.push_back(ok);
        done = true;
    });
    EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done; }, std::chrono::minutes(1)));
    Dispatch::MainQueue::instance().runPending();
    return answers;
}

TEST(StreamingFavoriteArtists, TheStoredOrderByDateOrByNameWithTies)
{
    FavoritesLibrary library;
    struct Case {
        const char* criterion;
        const char* ascending;
        std::vector<std::string> expected;
    };
    // Descending by date gives Cy (30), Bea and Dee (20), then the undated pair; ascending puts
    // the undated pair first. It is not a plain reversal, since Bea stays before Dee and Al before
    // Ed both ways. Criterion 2 is not one the list sorts by, so the cache order comes through
    // unchanged.
    const std::vector<Case> cases = {
        {"0", "0", {"Cy", "Bea", "Dee", "Al", "Ed"}},
        {"0", "1", {"Al", "Ed", "Bea", "Dee", "Cy"}},
        {"1", "1", {"Al", "Bea", "Cy", "Dee", "Ed"}},
        {"1", "0", {"Ed", "Dee", "Cy", "Bea", "Al"}},
        {"2", "1", {"Bea", "Al", "Cy", "Dee", "Ed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.criterion) + "/" + c.ascending);
        // The preferences are written before the model is made, so the stored order is in place
        // whenever the model reads it.
        library.preferences->setValue("LocalFavoriteArtistsSortCriteria", c.criterion);
        library.preferences->setValue("LocalFavoriteArtistsSortAscending", c.ascending);
        auto model = library.model();
        EXPECT_EQ(fetch(*model), std::vector<bool>{true});
        EXPECT_EQ(names(*model), c.expected);
    }
}

TEST(StreamingFavoriteArtists, PicturesAreAskedForAtLeastFourHundredPixels)
{
    FavoritesLibrary library;
    struct Case {
        double tile;
        double scale;
        const char* prefix;
    };
    // 150 at scale 2 is 300 pixels, which alone would pick the small picture.
    const std::vector<Case> cases = {{150, 2, "large/"}, {190, 1, "large/"}, {250, 2, "large/"}};
    // The size asked for is tile size times scale, raised to 400 when it is less: 150 x 2 = 300
    // and 190 x 1 = 190 both become 400, while 250 x 2 = 500 is already above the floor.
    for (const auto& c : cases) {
        auto model = library.model();
        // Size and scale have to be set before the fetch, because the fetch is what fills in the
        // tiles' picture addresses.
        model->itemSize = c.tile;
        model->backingScaleFactor = c.scale;
        fetch(*model);
        ASSERT_FALSE(model->items.empty());
        for (const auto& tile : model->items) EXPECT_EQ(tile.imageUri, c.prefix + tile.name);
    }
    // An artist without pictures yields an empty address, whatever size is asked for here.
    EXPECT_EQ(Data::Artist().imageUrl(400, 400), "");
}

TEST(StreamingFavoriteArtists, ASignedOutClientCompletesOnceWithItsCache)
{
    FavoritesLibrary library;
    library.client->signedIn = false;
    auto model = library.model();
    std::vector<std::string> line;
    model->onBreadcrumbChanged = [&](std::vector<std::string> given) { line = std::move(given); };
    // Being signed out is not a failure: the fetch completes with true and lists the five cached
    // artists, and the info line counts them as usual.
    EXPECT_EQ(fetch(*model), std::vector<bool>{true});
    EXPECT_EQ(model->items.size(), 5u);
    EXPECT_EQ(line, std::vector<std::string>{Util::infoLineArtists(5)});

    // No client at all: an empty grid, as a failure, once.
    auto without = library.model(false);
    EXPECT_EQ(fetch(*without), std::vector<bool>{false});
    EXPECT_TRUE(without->items.empty());
}

TEST(StreamingFavoriteArtists, TheRemotePageCarriesTheServiceOnEveryTileAndNoLetters)
{
    FavoritesLibrary library;
    // Enough artists for letters, were this grid to show any.
    for (int i = 0; i < 60; ++i)
        library.client->favoriteArtists.push_back(cached("N" + std::to_string(i), std::nullopt, 100 + i));
    auto model = library.model();
    std::optional<std::string> page;
    model->writePageJson(0, 100, [&](const std::string& text) { page = text; }, false);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return page.has_value(); }, std::chrono::minutes(1)));
    rapidjson::Document document;
    document.Parse(page->c_str());
    // A fatal check, because RapidJSON's member access requires an object; going on with text that
    // did not parse would stop the whole test program.
    ASSERT_TRUE(document.IsObject()) << *page;
    EXPECT_FALSE(document.HasMember("indexLetters"));
    EXPECT_EQ(document["totalItems"].GetInt(), 65);
    ASSERT_TRUE(document["items"].IsArray());
    for (const auto& item : document["items"].GetArray()) {
        // Accepts a tile that nests its artist under "artist" as well as one that carries the
        // fields directly.
        const auto& artist = item.HasMember("artist") ? item["artist"] : item;
        EXPECT_STREQ(artist["service"].GetString(), "tidal") << *page;
        EXPECT_TRUE(artist.HasMember("streamingId"));
    }
    bool next = false;
    // The result is read without pumping the queue, so the completion has to run before
    // fetchNextPage returns. The whole cache is already listed, and having no next page counts as
    // success.
    model->fetchNextPage([&](bool ok) { next = ok; });
    EXPECT_TRUE(next);

    Data::StackSection section;
    section.kind = 33;
    // A section of this kind names no service yet, so the factory has nothing to build a list for
    // and returns null. Once the service is set, the same section yields a model.
    EXPECT_EQ(makeListModel(nullptr, ListModelMode::RemoteRequest, section), nullptr);
    section.service = Service::HRA;
    EXPECT_EQ(makeListModel(nullptr, ListModelMode::RemoteRequest, section)->contentKind(), 33);
}

}  // namespace

}  // namespace TestFile_presenters_lists_StreamingFavoriteArtistsTest
