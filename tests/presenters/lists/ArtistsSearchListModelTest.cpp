// SPDX-License-Identifier: GPL-3.0-or-later
// The artist search over a small library and scripted catalogues: composers or performers
// by the section's flag, the page size a catalogue imposes, picture sizes, a repeated artist
// shown once, library pictures, and a search over sources that cannot answer.

#include "library/artists/Artist.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ArtistsSearchListModel.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <mutex>

namespace TestFile_presenters_lists_ArtistsSearchListModelTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using Streaming::Service;

namespace {

// Artists by (name, id) answered a slice at a time on the caller's thread; every search is
// recorded as "offset limit".
class ScriptedArtistCatalog final : public Streaming::UnavailableServiceClient {
public:
    ScriptedArtistCatalog(Service service, std::int32_t size) : UnavailableServiceClient(service), size(size) {}
    // Gives the same size whatever the flag, so a test fixes the page size through the constructor
    // alone.
    std::int32_t defaultPageSize(bool) const override { return size; }
    // Answers before returning. The slice stops at the end of the catalogue while the total stays
    // that of the whole: with 60 artists, offset 50 and limit 25 give 10 artists and a total of
    // 60.
    void searchCatalog(const std::string&, std::int64_t offset, std::int64_t limit, std::optional<std::int32_t> kind,
                       bool, SearchCallback callback) override
    {
        SearchResults results;
        {
            std::lock_guard lock(mutex);
            requests.push_back(std::to_string(offset) + " " + std::to_string(limit));
            // -1 records a search that named no kind.
            kinds.push_back(kind.value_or(-1));
            results.artistsTotal = static_cast<std::int64_t>(catalogue.size());
            for (std::int64_t i = offset; i < offset + limit && i < results.artistsTotal; ++i) {
                Data::Artist artist;
                artist.objectSource = Data::ObjectSource::streamingTemp;
                artist.service = serviceId();
                artist.name = catalogue[static_cast<std::size_t>(i)].first;
                artist.streamingId = catalogue[static_cast<std::size_t>(i)].second;
                artist.strmThumbnail = "https://img.example/thumb.jpg";
                artist.strmSmallImage = "https://img.example/small.jpg";
                artist.strmLargeImage = "https://img.example/large.jpg";
                results.artists.push_back(artist);
            }
        }
        callback(true, results);
    }
    std::vector<std::string> takeRequests()
    {
        std::lock_guard lock(mutex);
        return std::exchange(requests, {});
    }

    std::int32_t size;
    // Name and streaming id. Ids may repeat under different names, which is how a test scripts a
    // repeated artist.
    std::vector<std::pair<std::string, std::int64_t>> catalogue;
    std::vector<std::int32_t> kinds;

private:
    std::mutex mutex;
    std::vector<std::string> requests;
};

// Holds the library and the scripted clients for a search. Catalogues must be registered with
// `catalog` before `make`, and each stage of a model goes through `run`, which pumps the main
// queue until the answer comes.
struct ArtistsSearch : ::testing::Test {
    LibraryFile library;
    // Lends the database without owning it: the deleter is empty because `library` frees it.
    std::shared_ptr<Data::LibraryDatabase> database{library.db.get(), [](Data::LibraryDatabase*) {}};
    std::map<Service, std::shared_ptr<Streaming::StreamingServiceClient>> clients;

    ArtistsSearch() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    // The destructor body runs before the members are destroyed, so pending callbacks are dropped
    // while the library and clients still exist.
    ~ArtistsSearch() override { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<ArtistsSearchListModel> make(std::vector<std::uint32_t> keys, bool composers = false)
    {
        ArtistsSearchListModel::Sources sources;
        sources.database = database;
        // A copy, so the model sees the clients as they were at this moment; one registered later
        // is unknown to it. A service without a client gives a null pointer.
        auto known = clients;
        sources.clients = [known](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            auto found = known.find(service);
            return found == known.end() ? nullptr : found->second;
        };
        return std::make_shared<ArtistsSearchListModel>(nullptr, ListModelMode::RemoteRequest, "miles", composers,
                                                        std::move(keys), std::move(sources));
    }
    std::shared_ptr<ScriptedArtistCatalog> catalog(Service service, std::int32_t size,
                                                   std::vector<std::pair<std::string, std::int64_t>> artists)
    {
        auto made = std::make_shared<ScriptedArtistCatalog>(service, size);
        made->catalogue = std::move(artists);
        // Replaces any earlier catalogue of the same service, so a loop can script a new one each
        // round.
        clients[service] = made;
        return made;
    }
    bool run(const std::function<void(std::function<void(bool)>)>& stage)
    {
        // Shared with the callback, so an answer that comes after this function has given up still
        // writes to a live vector.
        auto answers = std::make_shared<std::vector<bool>>();
        stage([answers](bool ok) { answers->push_back(ok); });
        const bool answered =
            Dispatch::MainQueue::instance().runUntil([&] { return !answers->empty(); }, std::chrono::minutes(1));
        // Drains once more after the first answer, so that a stage answering twice is caught by
        // the count below.
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(answers->size(), 1u);
        // Tests `answered` first because front() on an empty vector is undefined. The result is
        // the stage's own answer, not merely that it came.
        return answered && answers->front();
    }
    std::int64_t artist(const std::string& name, bool composer, std::optional<std::int64_t> image = std::nullopt)
    {
        const auto id = insertArtist(*library.db, name);
        // Sets exactly one of the two flags, so each artist belongs to one side of the composer
        // and performer split.
        execSql(*library.db, "UPDATE artists SET is_performer = " + std::string(composer ? "0" : "1") +
                                 ", is_composer = " + std::string(composer ? "1" : "0") +
                                 " WHERE artist_id = " + std::to_string(id));
        if (image) {
            // The picture row exists before the artist points to it. One byte is enough, as the
            // tests look at the address and not at the image.
            execSql(*library.db, "INSERT INTO images (image_id, data) VALUES (" + std::to_string(*image) + ", X'00')");
            execSql(*library.db, "UPDATE artists SET image_id = " + std::to_string(*image) +
                                     " WHERE artist_id = " + std::to_string(id));
        }
        return id;
    }
};

std::vector<std::string> names(const ArtistsSearchListModel& model)
{
    std::vector<std::string> found;
    // "S:" marks an item that has a service, "L:" one without, so a comparison of names also
    // checks where the artist came from.
    for (const auto& item : model.items) found.push_back((item.service ? "S:" : "L:") + item.name);
    return found;
}

}  // namespace

// Both names contain the searched "miles", so only the flag can keep them apart. The performer
// alone has picture 42, which must turn up in the address.
TEST_F(ArtistsSearch, TheSectionFlagChoosesComposersOrPerformersInTheLibrary)
{
    const auto performer = artist("Miles", false, 42);
    artist("Miles Composer", true);
    for (const bool composers : {false, true}) {
        auto model = make({6000}, composers);
        ASSERT_TRUE(run([&](auto done) { model->fetchItems(std::move(done)); }));
        EXPECT_EQ(names(*model), std::vector<std::string>{composers ? "L:Miles Composer" : "L:Miles"}) << composers;
        ASSERT_EQ(model->items.size(), 1u);
        if (composers) {
            // No picture row: no picture address.
            EXPECT_EQ(model->items.front().imageUri, "");
        } else {
            EXPECT_EQ(model->items.front().id, performer);
            EXPECT_EQ(model->items.front().imageUri, "localdb://image/42");
        }
    }
}

TEST_F(ArtistsSearch, ACatalogueSetsThePageSizeAndARepeatedArtistShowsOnce)
{
    const struct {
        const char* why;
        Service service;
        std::int32_t clientPage;
        std::size_t expectedPage;
    } cases[] = {
        {"Qobuz pages by 20", Service::Qobuz, 20, 20},
        {"TIDAL pages by 25", Service::TIDAL, 25, 25},
    };
    for (const auto& c : cases) {
        // Leaves the catalogue of this round as the only one the model can reach.
        clients.clear();
        std::vector<std::pair<std::string, std::int64_t>> artists;
        // Artists 50 to 59 reuse ids 0 to 9 under new names: "Miles 50" has id 0 like "Miles 0".
        // Dropping them therefore has to go by id.
        for (std::int64_t i = 0; i < 60; ++i) artists.emplace_back("Miles " + std::to_string(i), i % 50);
        auto service = catalog(c.service, c.clientPage, artists);
        auto model = make({5000 + static_cast<std::uint32_t>(c.service)});
        ASSERT_TRUE(run([&](auto done) { model->fetchItems(std::move(done)); })) << c.why;
        EXPECT_EQ(model->pageSize(), c.expectedPage) << c.why;
        EXPECT_EQ(model->items.size(), c.expectedPage) << c.why;
        // Ids 0 to 9 come again after the fiftieth artist: each shows once, and the search
        // ends there.
        for (int page = 0; page < 5; ++page) ASSERT_TRUE(run([&](auto done) { model->fetchNextPage(std::move(done)); }));
        EXPECT_EQ(model->items.size(), 50u) << c.why;
        std::set<std::int64_t> ids;
        for (const auto& item : model->items) ids.insert(item.id);
        EXPECT_EQ(ids.size(), 50u) << c.why;
        // The kind sent with the first search, made here without the composers flag; -1 would mean
        // none was sent.
        EXPECT_EQ(service->kinds.front(), 2) << c.why;
    }
}

TEST_F(ArtistsSearch, PicturesAreAskedAtLeast400PixelsSquare)
{
    const struct {
        double itemSize, scale;
        // The item size times the scale, but no less than 400: 190 x 2 is 380 and becomes 400, 250
        // x 2 stays 500, and 100 x 1 becomes 400.
        std::uint64_t pixels;
    } cases[] = {{190.0, 2.0, 400}, {250.0, 2.0, 500}, {100.0, 1.0, 400}};
    for (const auto& c : cases) {
        catalog(Service::Qobuz, 20, {{"Miles", 7}});
        auto model = make({5000});
        // Size and scale are set before the fetch, because the items it creates already carry
        // their picture address.
        model->itemSize = c.itemSize;
        model->backingScaleFactor = c.scale;
        ASSERT_TRUE(run([&](auto done) { model->fetchItems(std::move(done)); }));
        ASSERT_EQ(model->items.size(), 1u);
        // The expected address comes from an artist with the same three pictures, so the test
        // fixes the pixel size asked for and leaves the choice among the pictures to imageUrl.
        Data::Artist same;
        same.service = Service::Qobuz;
        same.streamingId = 7;
        same.strmThumbnail = "https://img.example/thumb.jpg";
        same.strmSmallImage = "https://img.example/small.jpg";
        same.strmLargeImage = "https://img.example/large.jpg";
        EXPECT_EQ(model->items.front().imageUri, same.imageUrl(c.pixels, c.pixels)) << c.itemSize;
    }
}

// No catalogue is registered here, so each client lookup gives null. The search must still answer
// true with no items and a total of 0, whether the key list is empty or names sources that give
// nothing; a failure or no answer at all would stop the test.
TEST_F(ArtistsSearch, SourcesThatCannotAnswerFinishEmpty)
{
    for (const auto& keys : std::vector<std::vector<std::uint32_t>>{{}, {3000, 4000}, {5003}, {5002}}) {
        auto model = make(keys);
        ASSERT_TRUE(run([&](auto done) { model->fetchItems(std::move(done)); }));
        EXPECT_TRUE(model->items.empty());
        EXPECT_EQ(model->totalCount, 0u);
    }
}

}  // namespace TestFile_presenters_lists_ArtistsSearchListModelTest
