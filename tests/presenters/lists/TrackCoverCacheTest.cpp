// SPDX-License-Identifier: GPL-3.0-or-later
// The cover thumbnails of track rows: one fetch per album however many rows show it, covers
// only for rows still showing that album, the size bound, and albums that cannot be had.

#include "controller/app/AppController.h"
#include "library/albums/Album.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TrackCoverCache.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace TestFile_presenters_lists_TrackCoverCacheTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

class CoveredTracks final : public TracksListModel {
public:
    explicit CoveredTracks(Data::LibraryDatabase* database = nullptr, AppController* app = nullptr, int kind = 38)
        : TracksListModel(app, ListModelMode::App, database), kind(kind)
    {
    }
    int contentKind() const override { return kind; }
    const int kind;
    bool isLocalContent() const override { return false; }
    void updatePlayingItem(std::optional<bool>) override {}
    void fetchTracks(std::function<void(bool)> done) override { done(true); }
};

struct CoverTable final : TableViewPort {
    void detach() override {}
    void reloadAll() override {}
    void reloadRow(std::size_t) override {}
    std::optional<std::size_t> firstVisibleRow() const override { return 0; }
    void scrollTo(std::size_t, bool) override {}
    double backingScaleFactor() const override { return 1.0; }
    void setRowImage(std::size_t row, std::shared_ptr<const std::vector<std::uint8_t>> image) override
    {
        shown[row] = image ? std::string(image->begin(), image->end()) : std::string("<none>");
        ++deliveries;
    }
    std::map<std::size_t, std::string> shown;
    int deliveries = 0;
};

struct CoverTables final : ListViewFactory {
    std::shared_ptr<GridViewPort> makeGridView(ListModel&) override { return nullptr; }
    std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return table; }
    std::shared_ptr<CoverTable> table = std::make_shared<CoverTable>();
};

Data::Track onAlbum(const std::string& albumId, Streaming::Service service = Streaming::Service::Qobuz)
{
    Data::Track track;
    track.type = Data::TrackType::streamingTrack;
    track.service = service;
    track.locationDevOrStreamingId = "t-" + albumId;
    track.albumCache = Data::Album(service, albumId);
    return track;
}

Data::ImageBytes bytes(const std::string& text)
{
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

struct TrackCovers : ::testing::Test {
    TrackCovers() { Dispatch::MainQueue::instance().bindToCurrentThread(); }
    ~TrackCovers() override { Dispatch::MainQueue::instance().clear(); }

    std::shared_ptr<CoveredTracks> shown(std::vector<Data::Track> tracks, Data::LibraryDatabase* database = nullptr)
    {
        auto model = std::make_shared<CoveredTracks>(database);
        for (auto& track : tracks) model->rows.push_back(std::make_shared<const Data::Track>(std::move(track)));
        model->viewFactory = factory;
        model->open(190.0);
        model->coverFetch = [this](const Data::Album& album, std::uint32_t pixels, Data::ImageDataCallback done) {
            fetched.push_back(album.parentDeviceOrStreamingId);
            asked = pixels;
            waiting[album.parentDeviceOrStreamingId] = std::move(done);
        };
        return model;
    }

    std::shared_ptr<CoverTables> factory = std::make_shared<CoverTables>();
    std::vector<std::string> fetched;
    std::map<std::string, Data::ImageDataCallback> waiting;
    std::uint32_t asked = 0;
};

}  // namespace

TEST_F(TrackCovers, EachAlbumIsFetchedOnceForAllItsRows)
{
    std::vector<Data::Track> tracks;
    for (int i = 0; i < 5000; ++i) tracks.push_back(onAlbum("al" + std::to_string(i % 500)));
    auto model = shown(std::move(tracks));
    for (std::size_t i = 0; i < 5000; ++i) EXPECT_TRUE(model->loadCoverImage(i));
    EXPECT_EQ(fetched.size(), 500u);
    EXPECT_EQ(asked, 400u);
    // Rows 7 and 507 wait for album 7; both get its cover, and nobody else does.
    waiting["al7"](true, bytes("seven"));
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(factory->table->deliveries, 10);
    EXPECT_EQ(factory->table->shown[507], "seven");
    // A later row of that album is served from the cache, without a fetch.
    factory->table->shown.clear();
    EXPECT_TRUE(model->loadCoverImage(1007));
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(factory->table->shown[1007], "seven");
    EXPECT_EQ(fetched.size(), 500u);
    // On a sharper screen covers are asked larger.
    model->backingScaleFactor = 12.0;
    EXPECT_EQ(model->coverPixels(), 420u);
}

TEST_F(TrackCovers, ARowShowingAnotherAlbumGetsNothingStale)
{
    auto model = shown({onAlbum("a"), onAlbum("b")});
    EXPECT_TRUE(model->loadCoverImage(0));
    // The list was sorted meanwhile: row 0 shows album b now.
    std::swap(model->rows[0], model->rows[1]);
    waiting["a"](true, bytes("A"));
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(factory->table->deliveries, 0);
    // A cover that cannot be downloaded is kept as none: rows of that album show none and ask
    // nothing more.
    EXPECT_TRUE(model->loadCoverImage(0));
    waiting["b"](false, nullptr);
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(factory->table->shown[0], "");
    EXPECT_TRUE(model->loadCoverImage(0));
    EXPECT_EQ(fetched.size(), 2u);
    // Without covers shown, and for tracks that carry no album, nothing is asked.
    model->showTrackImages = false;
    EXPECT_FALSE(model->loadCoverImage(1));
    model->showTrackImages = true;
    Data::Track bare;
    bare.type = Data::TrackType::streamingTrack;
    bare.service = Streaming::Service::TIDAL;
    model->rows.push_back(std::make_shared<const Data::Track>(bare));
    EXPECT_FALSE(model->loadCoverImage(2));
    EXPECT_EQ(fetched.size(), 2u);
}

// A cover that could not be had (none answered, or no bytes) shows none on its rows, which ask
// nothing more until its back-off has passed, then once, the back-off doubling while it still
// fails; a picture the library stores meanwhile has the next row ask at once.
TEST_F(TrackCovers, ACoverThatCouldNotBeHadIsAskedAgainOnceItMayHaveCome)
{
    struct Case {
        const char* answer;
        bool ok;
        Data::ImageBytes bytes;
        bool libraryTells;
    };
    const std::vector<Case> cases = {
        {"no cover, the back-off waited out", false, nullptr, false},
        {"no bytes, the back-off waited out", true, bytes(""), false},
        {"no cover, then a picture stored", false, nullptr, true},
    };
    Testing::LibraryFile library;
    const std::shared_ptr<Data::LibraryDatabase> database(library.db.get(), [](auto*) {});
    auto controller = AppController::create(nullptr, nullptr);
    controller->libraryDatabase = database;
    std::int64_t picture = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        auto model = std::make_shared<CoveredTracks>(nullptr, controller.get());
        model->rows.push_back(std::make_shared<const Data::Track>(onAlbum("a")));
        model->rows.push_back(std::make_shared<const Data::Track>(onAlbum("a")));
        model->viewFactory = factory;
        model->open(190.0);
        model->coverFetch = [this](const Data::Album& album, std::uint32_t, Data::ImageDataCallback done) {
            fetched.push_back(album.parentDeviceOrStreamingId);
            waiting[album.parentDeviceOrStreamingId] = std::move(done);
        };
        auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        model->coverCache().clock = [&now] { return now; };
        fetched.clear();
        const auto answer = [&](bool ok, Data::ImageBytes given) {
            auto done = std::move(waiting["a"]);
            done(ok, std::move(given));
            Dispatch::MainQueue::instance().runPending();
        };

        EXPECT_TRUE(model->loadCoverImage(0));
        answer(c.ok, c.bytes);
        EXPECT_EQ(factory->table->shown[0], "");
        now += TrackCoverCache::kFirstRetry - std::chrono::milliseconds(1);
        for (int paint = 0; paint < 3; ++paint) EXPECT_TRUE(model->loadCoverImage(paint % 2));
        EXPECT_EQ(fetched.size(), 1u);
        now += std::chrono::milliseconds(1);
        EXPECT_TRUE(model->loadCoverImage(1));
        EXPECT_TRUE(model->loadCoverImage(0));
        ASSERT_EQ(fetched.size(), 2u) << "one fetch serves both rows";
        answer(c.ok, c.bytes);
        now += TrackCoverCache::kFirstRetry;
        EXPECT_TRUE(model->loadCoverImage(0));
        EXPECT_EQ(fetched.size(), 2u) << "the back-off doubled";

        if (c.libraryTells) {
            bool changed = false;
            const auto listener = database->addChangeListener([&](const Data::DbChangeSet&) { changed = true; });
            Testing::execSql(*database, "INSERT INTO images (image_id, data) VALUES (" + std::to_string(++picture)
                                            + ", X'FFD8FF00')");
            ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return changed; }, std::chrono::seconds(30)));
            database->removeChangeListener(listener);
        } else {
            now += TrackCoverCache::kFirstRetry;
        }
        factory->table->shown.clear();
        EXPECT_TRUE(model->loadCoverImage(1));
        ASSERT_EQ(fetched.size(), 3u);
        answer(true, bytes("cover"));
        EXPECT_EQ(factory->table->shown[1], "cover");
        model->close(true);
    }
    // The library is the test's own: the controller does not close it.
    controller->libraryDatabase.reset();
}

TEST_F(TrackCovers, AnAlbumThatCannotBeHadLeavesNobodyWaiting)
{
    Testing::LibraryFile library;
    Data::Track gone(library.db.get());
    gone.type = Data::TrackType::libraryTrack;
    gone.track_id = 1;
    gone.album_id = 424242;
    auto model = shown({gone, gone}, library.db.get());
    EXPECT_FALSE(model->loadCoverImage(0));
    EXPECT_FALSE(model->coverCache().isWaiting("localdb://424242"));
    // The next row of that album asks again rather than waiting for nothing.
    EXPECT_FALSE(model->loadCoverImage(1));
    EXPECT_TRUE(fetched.empty());
}

TEST_F(TrackCovers, RowsShowCoversAsTheLibraryChoosesExceptOnAnAlbumsOwnTracks)
{
    Testing::LibraryFile library;
    auto app = AppController::create(nullptr, nullptr);
    app->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    auto opened = [&](int kind) {
        auto model = std::make_shared<CoveredTracks>(library.db.get(), app.get(), kind);
        model->viewFactory = factory;
        model->open(190.0);
        return model->showTrackImages;
    };
    EXPECT_TRUE(opened(38));
    EXPECT_FALSE(opened(35));
    app->preferences->setValue("TrackListShowAlbumCovers", "0");
    EXPECT_FALSE(opened(38));
    app.reset();
}

TEST(TrackCoverCacheStore, TheSmallestKeysGoFirstOnceTheLimitIsReached)
{
    TrackCoverCache cache;
    const std::size_t mib = 1u << 20;
    auto sized = [](std::size_t size) { return std::make_shared<const std::vector<std::uint8_t>>(size); };
    // The cache counts each key's bytes: one picture of 10 MiB stored under every key counts
    // as twelve, without twelve buffers made and cleared.
    const auto tenMib = sized(10 * mib);
    for (int i = 0; i < 12; ++i) cache.store("k" + std::string(1, static_cast<char>('a' + i)), tenMib);
    EXPECT_EQ(cache.sizeBytes(), 120 * mib);
    // 120 MiB and 10 more reach the limit: the smallest key makes room.
    cache.store("kz", tenMib);
    EXPECT_FALSE(cache.cached("ka"));
    EXPECT_TRUE(cache.cached("kb"));
    EXPECT_EQ(cache.sizeBytes(), 120 * mib);
    // One cover above the limit empties the cache and is kept.
    cache.store("big", sized(TrackCoverCache::kLimitBytes + 1));
    EXPECT_EQ(cache.sizeBytes(), TrackCoverCache::kLimitBytes + 1);
    EXPECT_TRUE(cache.cached("big"));
    EXPECT_FALSE(cache.cached("kz"));
    // Keys of the three services and of the library.
    Data::Track library;
    library.album_id = 7;
    EXPECT_EQ(trackCoverKey(library), "localdb://7");
    EXPECT_EQ(trackCoverKey(onAlbum("x", Streaming::Service::HRA)), "hrastreaming://x");
    EXPECT_EQ(trackCoverKey(onAlbum("y", Streaming::Service::TIDAL)), "tidal://y");
    EXPECT_FALSE(trackCoverKey(Data::Track()));
}

}  // namespace TestFile_presenters_lists_TrackCoverCacheTest
