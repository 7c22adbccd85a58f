// SPDX-License-Identifier: GPL-3.0-or-later
// The album page over a temporary library and scripted catalogues: the header a library album
// shows with and without a match, a streaming album fetched or not, the sections in order,
// the two badge and booklet rules, and the page rebuilt only for its own album row.

#include "presenters/pages/AlbumDetailsPage.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/LocalizedString.h"
#include "library/albums/RadioInfo.h"
#include "library/images/ImageRecord.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/AlbumsLocalListModel.h"
#include "presenters/pages/StackPageFactory.h"
#include "remote/core/RecordingRemoteControl.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/SqliteShell.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "foundation/dispatch/PromisedTask.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "tests/controller/app/NavigationFakes.h"
#include "tests/presenters/metadata/EditorFixtures.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <mutex>
#include <thread>

namespace TestFile_presenters_pages_AlbumDetailsPageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

namespace {

// A catalogue that answers every search with its albums and every album request with `full`,
// from a thread of its own as the real clients do.
class AlbumPageCatalog final : public Streaming::UnavailableServiceClient {
public:
    explicit AlbumPageCatalog(Streaming::Service service) : UnavailableServiceClient(service) {}
    // Guards requests, which the methods below append to in whichever thread calls them. The
    // answer fields have no lock, so a test sets them before it triggers the call that reads them.
    std::mutex mutex;
    std::vector<std::string> requests;
    // Copied into the results of a search whatever its text or service filter, so a test decides
    // what is found by filling this list, not by matching words.
    std::vector<Data::Album> albums;
    // Empty makes an album request fail with failureStatus; filled, it is handed out for whatever
    // identifier is asked, with status 200.
    std::optional<Data::Album> full;

    // The callback runs in another thread but has finished by the time this returns, because the
    // thread is joined at once. Callers therefore meet a foreign thread, yet the test needs no
    // wait for the catalogue itself, just for what the page posts to the main queue.
    void searchCatalog(const std::string& text, std::int64_t, std::int64_t limit, std::optional<std::int32_t>, bool,
                       SearchCallback callback) override
    {
        {
            // The lock ends with this block, before the answering thread starts. Held any longer,
            // a callback that asked this catalogue something else would block on the mutex while
            // this thread sat in join().
            std::lock_guard lock(mutex);
            requests.push_back("search " + text + " " + std::to_string(limit));
        }
        SearchResults results;
        results.albums = albums;
        std::thread([callback, results] { callback(true, results); }).join();
    }
    // Goes through the method with a status, so either kind of request is recorded once, as "album
    // <id>", and both share the same answer.
    void getAlbum(const std::string& id, AlbumCallback callback) override
    {
        getAlbumWithStatus(id, [callback](bool ok, std::optional<Data::Album> album, std::int32_t) {
            callback(ok, std::move(album));
        });
    }
    // Without the album: how the request ended (404, the service's refusal, unless told).
    std::int32_t failureStatus = 404;
    void getAlbumWithStatus(const std::string& id, AlbumStatusCallback callback) override
    {
        {
            std::lock_guard lock(mutex);
            requests.push_back("album " + id);
        }
        auto answer = full;
        // The status is 200 whenever there is an album. A failureStatus of 200 with no album thus
        // stands for a service that replied but gave nothing usable.
        const std::int32_t status = answer ? 200 : failureStatus;
        std::thread([callback, answer, status] { callback(answer.has_value(), answer, status); }).join();
    }
    // The request is recorded before the outcome is chosen, so a refused change still appears in
    // requests. The stored favourite identifiers are not touched here.
    void addFavoriteAlbum(const std::string& id, ResultCallback callback) override
    {
        {
            std::lock_guard lock(mutex);
            requests.push_back("favorite " + id);
        }
        const bool ok = favoriteAnswer;
        std::thread([callback, ok] { callback(ok); }).join();
    }
    void removeFavoriteAlbum(const std::string& id, ResultCallback callback) override
    {
        {
            std::lock_guard lock(mutex);
            requests.push_back("unfavorite " + id);
        }
        const bool ok = favoriteAnswer;
        std::thread([callback, ok] { callback(ok); }).join();
    }
    // The outcome of both adding and removing a favourite. It is read at the moment of the call,
    // so a test may change it between two calls on the same page.
    bool favoriteAnswer = true;
    void getAlbumTracks(const std::string& id, AlbumTracksCallback callback) override
    {
        {
            std::lock_guard lock(mutex);
            requests.push_back("tracks " + id);
        }
        auto answer = albumTracks;
        // An empty track list is reported as a failure, so a test that leaves albumTracks alone
        // gets ok = false along with the empty list.
        std::thread([callback, answer] { callback(!answer.empty(), answer); }).join();
    }
    std::vector<Data::Track> albumTracks;
};

Data::Artist catalogArtist(const std::string& name, std::int64_t id)
{
    Data::Artist artist;
    artist.name = name;
    artist.streamingId = id;
    return artist;
}

// The artist name matches the one libraryAlbum() inserts, and 2 tracks with 600 s equal its two
// tracks of 300 s, so the same subline is expected from either source. Genre, booklet and audio
// format are left unset for a test to fill in.
Data::Album catalogAlbum(Streaming::Service service, const std::string& id, const std::string& title)
{
    Data::Album album(service, id);
    album.title = title;
    album.artistsCache = std::vector<Data::Artist>{catalogArtist("Nina Park", 77)};
    album.totalTracks = 2;
    album.totalDuration = 600;
    album.labelName = "Catalogue Label";
    album.releaseDate = 1234;
    album.abstract = "From the catalogue";
    album.strmLargeImage = "https://img/" + id;
    return album;
}

// Gives each test its own library, controller and one fake catalogue per service. A test prepares
// rows and catalogue answers first, then builds a page with libraryPage() or streamingPage(), and
// afterwards checks the page, the library and the recorded requests.
class AlbumDetailsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes the test's own thread the main one, so that jobs posted to the main queue run when
        // the test calls runUntil() and at no moment in between.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        controller = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
        // The deleter does nothing because the fixture's library member owns the database. The
        // controller holds a plain view of it, and an ordinary shared pointer would delete the
        // database a second time.
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        // The service's numeric value is the array index, here and in catalog(), so a service
        // added to the list needs a larger array.
        for (const auto service : Streaming::allServices)
            catalogs[static_cast<int>(service)] = std::make_shared<AlbumPageCatalog>(service);
        Streaming::StreamingServiceRegistry::Setup setup;
        setup.preferences = controller->preferences;
        // Hands the registry the same catalogue object that the test reaches through catalog(), so
        // answers set and requests read there are those of the page. The lambda keeps a bare this,
        // which is why the registry is let go in TearDown().
        setup.makeClient = [this](Streaming::Service service) { return catalogs[static_cast<int>(service)]; };
        registry = Streaming::StreamingServiceRegistry::create(setup);
        controller->services = std::make_unique<Services>();
        controller->services->streamingRegistry = registry;
    }
    void TearDown() override
    {
        // Jobs still waiting are thrown away first, as they may hold pages or refer to the
        // controller that the next lines take apart. The controller itself goes last, after the
        // services, registry and database that it pointed to.
        Dispatch::MainQueue::instance().clear();
        controller->services.reset();
        registry.reset();
        controller->libraryDatabase.reset();
        controller.reset();
    }

    // A library album "Quiet Rooms" by "Nina Park" with two tracks of 300 s.
    std::int64_t libraryAlbum()
    {
        const auto album = insertAlbum(*library.db, "Quiet Rooms");
        const auto artist = insertArtist(*library.db, "Nina Park");
        linkAlbumArtist(*library.db, album, artist);
        // The helper takes a title and an album but no duration, so the time is written
        // afterwards. The album then counts 2 tracks and 2 x 300 = 600 s.
        for (const char* title : {"One", "Two"}) {
            const auto track = insertTrack(*library.db, title, album);
            execSql(*library.db,
                    "UPDATE tracks SET total_time_seconds = 300 WHERE track_id = " + std::to_string(track));
        }
        return album;
    }

    // Builds the page through the factory, as the application does, and returns it once its
    // sections are complete. The result is null when the item leads to another kind of page, so
    // callers assert it before use.
    std::shared_ptr<AlbumDetailsPage> built(const Data::NavItem& item)
    {
        auto page = std::dynamic_pointer_cast<AlbumDetailsPage>(buildStackPage(controller.get(), item, ListModelMode::App));
        if (!page) return nullptr;
        // Set before the build so that the changes reported while building are counted too. The
        // counter belongs to the fixture and keeps adding up over all pages made here in one test.
        page->contentChanged = [this](bool) { ++headerChanges; };
        bool done = false;
        page->buildSections([&] { done = true; });
        // The build may finish in a later job of the main queue, so the queue is run until done is
        // set. The callback refers to a local variable, which is why this function waits before it
        // returns.
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done; }, std::chrono::minutes(1)));
        return page;
    }
    // The text "in-list" is a marker with no meaning of its own: the tests look for it in the
    // tracks section to see that the item's stringId is carried through.
    static Data::NavItem libraryItem(std::int64_t album)
    {
        Data::NavItem item;
        item.viewType = Data::NavViewType::albumDetails;
        item.otherStringId = "library";
        item.integerId = album;
        item.stringId = "in-list";
        return item;
    }
    std::shared_ptr<AlbumDetailsPage> libraryPage(std::int64_t album) { return built(libraryItem(album)); }
    std::shared_ptr<AlbumDetailsPage> streamingPage(Streaming::Service service, const std::string& id)
    {
        Data::NavItem item;
        item.viewType = Data::NavViewType::albumDetails;
        item.otherStringId = "streamingTemp";
        item.service = service;
        item.stringId = id;
        return built(item);
    }
    AlbumPageCatalog& catalog(Streaming::Service service) { return *catalogs[static_cast<int>(service)]; }

    // Declared first and so destroyed last: the members below may still refer to the database,
    // which they do not own.
    LibraryFile library;
    std::shared_ptr<AppController> controller;
    std::shared_ptr<Streaming::StreamingServiceRegistry> registry;
    std::shared_ptr<AlbumPageCatalog> catalogs[3];
    int headerChanges = 0;
};

// Keeps the order of the sections, so comparing the result checks their number, kinds and sequence
// at once.
std::vector<Data::StackContentKind> kindsOf(const std::vector<Data::StackSection>& sections)
{
    std::vector<Data::StackContentKind> kinds;
    for (const auto& section : sections) kinds.push_back(section.kind);
    return kinds;
}

}  // namespace

TEST(AlbumDetailsPageRules, HiResBadgeAndServiceBookletAddresses)
{
    struct Badge {
        std::uint32_t bits, rate;
        bool hiRes;
    };
    // Either value is enough alone, and the rows sit on both edges: 20 bits and 48000 are still
    // plain, while 21 bits at 44100 or 16 bits at 48001 earn the badge.
    for (const auto& c : {Badge{24, 48000, true}, Badge{16, 48000, false}, Badge{16, 96000, true},
                          Badge{20, 44100, false}, Badge{21, 44100, true}, Badge{16, 48001, true}}) {
        SCOPED_TRACE(std::to_string(c.bits) + "/" + std::to_string(c.rate));
        EXPECT_EQ(albumHeaderIsHiRes(c.bits, c.rate), c.hiRes);
    }
    struct Booklet {
        const char* given;
        const char* kept;
    };
    // An address is kept unchanged if it starts with http or https, in either case, and has
    // something after the slashes. Other schemes, a bare scheme, a relative name and an empty text
    // all become the empty string.
    for (const auto& c : {Booklet{"https://cdn/booklet.pdf", "https://cdn/booklet.pdf"},
                          Booklet{"HTTP://cdn/b.pdf", "HTTP://cdn/b.pdf"}, Booklet{"file:///etc/passwd", ""},
                          Booklet{"javascript://x", ""}, Booklet{"https://", ""}, Booklet{"booklet.pdf", ""},
                          Booklet{"", ""}}) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(serviceBookletAddress(c.given), c.kept);
    }
}

// The page's first build shows the counts read with the album; every later build reads them
// again, so a track added meanwhile shows.
TEST_F(AlbumDetailsPageTest, ALaterBuildCountsTheAlbumsTracksAnew)
{
    const auto album = libraryAlbum();
    const auto page = libraryPage(album);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->headerSubline, Util::infoLineTracks(2) + " - " + Util::formatDuration(600));
    const auto added = insertTrack(*library.db, "Three", album);
    execSql(*library.db, "UPDATE tracks SET total_time_seconds = 120 WHERE track_id = " + std::to_string(added));
    bool done = false;
    // The same page object is built a second time; built() already made the first pass. Only this
    // second pass can see the third track.
    page->buildSections([&] { done = true; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done; }, std::chrono::minutes(1)));
    // The new track adds to both figures: 2 + 1 = 3 tracks and 600 + 120 = 720 s.
    EXPECT_EQ(page->headerSubline, Util::infoLineTracks(3) + " - " + Util::formatDuration(720));
}

// No reference service has been remembered in this test, so there is no match to search for and
// the whole header has to come from the album's row.
TEST_F(AlbumDetailsPageTest, ALibraryAlbumWithoutReferenceServiceShowsItsOwnHeaderAndTwoSections)
{
    const auto album = libraryAlbum();
    // Each column feeds one header field checked below. The 24 bits alone make the album hi-res,
    // as 48000 is not above the limit, and a favourite is a row whose favorite_date is not null.
    execSql(*library.db, "UPDATE albums SET label = 'House', bitdepth = 24, sample_rate = 48000, "
                         "favorite_date = 2460000.5, abstract = 'Liner notes' WHERE album_id = " +
                             std::to_string(album));
    const auto page = libraryPage(album);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->headerTitle, "Quiet Rooms");
    EXPECT_EQ(page->albumLabel, "House");
    EXPECT_TRUE(page->isHiRes);
    EXPECT_TRUE(page->isFavorite);
    EXPECT_EQ(page->headerDetailText, "Liner notes");
    EXPECT_EQ(page->headerSubline, Util::infoLineTracks(2) + " - " + Util::formatDuration(600));
    EXPECT_TRUE(page->streamingButtonTitle.empty());
    // Asserted rather than expected, because the lines below index sections 0 and 1 and would read
    // past the end of a shorter list.
    ASSERT_EQ(kindsOf(page->sections), (std::vector<Data::StackContentKind>{35, 14}));
    const auto& tracks = page->sections[0];
    // The tracks section repeats the three identifiers of the navigation item, so its list can be
    // loaded without the page.
    EXPECT_EQ(tracks.integerId, album);
    EXPECT_EQ(tracks.stringId, "in-list");
    EXPECT_EQ(tracks.otherStringId, "library");
    EXPECT_FALSE(tracks.allowCollapsedDisplay);
    const auto& others = page->sections[1];
    EXPECT_EQ(others.otherIntegerId, album);
    // The service is named even though no search ran.
    EXPECT_EQ(others.service, Streaming::Service::Qobuz);
    EXPECT_EQ(others.title, Util::fillPlaceholders(Util::localizedString("StackAlbumDetailsOthersPrefix"), {"Nina Park"}));
    EXPECT_EQ(page->playAllItem, 0u);
    // First the title alone, then the whole header.
    EXPECT_EQ(headerChanges, 2);
    // Reading all three catalogues shows that nothing was searched or fetched on the way, by any
    // service.
    for (const auto& service : catalogs) EXPECT_TRUE(service->requests.empty());
}

TEST_F(AlbumDetailsPageTest, ALibraryAlbumWithNothingToSearchIsBuiltWithoutWaitingForTheMainQueue)
{
    // A remote client's page is answered once it is built: with no service to search, the
    // build ends in the call, with the same sections and header as after a turn of the queue.
    const auto album = libraryAlbum();
    // The page is made directly instead of through built(), since that helper runs the main queue
    // and would hide a build that ends late. No contentChanged is set either, so the build has to
    // work without a listener.
    const auto page =
        std::dynamic_pointer_cast<AlbumDetailsPage>(buildStackPage(controller.get(), libraryItem(album), ListModelMode::App));
    ASSERT_TRUE(page);
    bool done = false;
    page->buildSections([&] { done = true; });
    // Checked straight after the call with no runUntil() between, which is the point of this test.
    EXPECT_TRUE(done);
    EXPECT_EQ(kindsOf(page->sections), (std::vector<Data::StackContentKind>{35, 14}));
    EXPECT_EQ(page->headerSubline, Util::infoLineTracks(2) + " - " + Util::formatDuration(600));
}

TEST_F(AlbumDetailsPageTest, TheMatchFillsTheGapsAndAddsTheSimilarSectionByTheServicesRule)
{
    struct Case {
        Streaming::Service reference;
        std::optional<std::int64_t> genre;
        std::string booklet;
        std::vector<Data::StackContentKind> kinds;
        std::string bookletShown;
    };
    // The two Qobuz rows differ in genre: without one there is no third section, with 112 there
    // is. HRA and TIDAL get the section with no genre at all. The booklet column also shows that a
    // file address from a catalogue is dropped here, as serviceBookletAddress() does.
    const std::vector<Case> cases = {
        {Streaming::Service::Qobuz, std::nullopt, "https://b/1.pdf", {35, 14}, "https://b/1.pdf"},
        {Streaming::Service::Qobuz, 112, "file:///etc/passwd", {35, 14, 15}, ""},
        {Streaming::Service::HRA, std::nullopt, "", {35, 14, 15}, ""},
        {Streaming::Service::TIDAL, std::nullopt, "http://b/2.pdf", {35, 14, 15}, "http://b/2.pdf"},
    };
    // One library album serves all cases. It has no label, release date or abstract, so whatever
    // the header shows for these must come from the match.
    const auto album = libraryAlbum();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Streaming::serviceDisplayName(c.reference)));
        // Title and artist are the same as the library album's, which makes this search result a
        // match for it.
        auto match = catalogAlbum(c.reference, "m-7", "Quiet Rooms");
        match.genreId = c.genre;
        match.leafletBookmark = c.booklet;
        catalog(c.reference).albums = {match};
        // Selects the service that the next page searches; it must be set before the page is
        // built.
        registry->rememberReferenceService(c.reference);
        const auto page = libraryPage(album);
        ASSERT_TRUE(page);
        EXPECT_EQ(kindsOf(page->sections), c.kinds);
        EXPECT_EQ(page->albumLabel, "Catalogue Label");
        EXPECT_EQ(page->releaseDate, 1234);
        EXPECT_EQ(page->bookletPath, c.bookletShown);
        EXPECT_EQ(page->streamingButtonTitle,
                  Util::fillPlaceholders(Util::localizedString("AlbumHeaderPlayStreaming"),
                                         {std::string(Streaming::serviceDisplayName(c.reference))}));
        // The library's own abstract is empty: the catalogue's is shown.
        EXPECT_EQ(page->headerDetailText, "From the catalogue");
        const auto& others = page->sections[1];
        EXPECT_EQ(others.service, c.reference);
        // The section on the artist's other albums takes its identifiers from the match: the
        // album's m-7 and the 77 given by catalogArtist().
        EXPECT_EQ(others.stringId, "m-7");
        EXPECT_EQ(others.streamingArtistId, 77);
        // Just the cases with three kinds have a section at index 2 to look at.
        if (c.kinds.size() == 3) {
            EXPECT_EQ(page->sections[2].stringId, "m-7");
            // The genre travels in otherIntegerId, with -1 for none: 112 in the Qobuz case, -1 for
            // HRA and TIDAL.
            EXPECT_EQ(page->sections[2].otherIntegerId, c.genre.value_or(-1));
        }
        std::lock_guard lock(catalog(c.reference).mutex);
        // Asserted first because front() on an empty vector is undefined.
        ASSERT_FALSE(catalog(c.reference).requests.empty());
        // The recorded text is artist, title and limit: the search words are "Nina Park Quiet
        // Rooms" and at most 8 albums are asked for.
        EXPECT_EQ(catalog(c.reference).requests.front(), "search Nina Park Quiet Rooms 8");
    }
}

TEST_F(AlbumDetailsPageTest, AStreamingAlbumFetchedOrNot)
{
    // Fetched: its own header; TIDAL's format line is the stereo text whatever the rates.
    auto full = catalogAlbum(Streaming::Service::TIDAL, "t-1", "Night Drive");
    // 24 bits at 96000 would call for the hi-res badge, which is expected, while the format line
    // below must not mention either figure.
    full.bitdepth = 24;
    full.sampleRate = 96000;
    catalog(Streaming::Service::TIDAL).full = full;
    {
        // Whether a streaming album is a favourite is read from the client's list of identifiers,
        // not from the album, so the list is filled before the page is built. It has a mutex of
        // its own, separate from the one for requests.
        std::lock_guard lock(catalog(Streaming::Service::TIDAL).favoritesMutex);
        catalog(Streaming::Service::TIDAL).favoriteAlbumIds = {"t-1"};
    }
    auto page = streamingPage(Streaming::Service::TIDAL, "t-1");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->headerTitle, "Night Drive");
    EXPECT_TRUE(page->isFavorite);
    EXPECT_TRUE(page->isHiRes);
    EXPECT_EQ(page->techInfos, Util::localizedString("TransportChannelsStereo"));
    EXPECT_EQ(page->headerSubline, Util::infoLineTracks(2) + " - " + Util::formatDuration(600));
    EXPECT_EQ(page->headerImageUrl, page->streamingAlbum->imageUrl(400, 400));
    ASSERT_EQ(kindsOf(page->sections), (std::vector<Data::StackContentKind>{35, 14, 15}));
    EXPECT_EQ(page->sections[0].service, Streaming::Service::TIDAL);
    EXPECT_EQ(page->sections[0].stringId, "t-1");
    EXPECT_EQ(page->sections[0].otherStringId, "streamingTemp");
    // The artist's number comes from the fetched album itself; unlike a library album, no search
    // is needed to find it.
    EXPECT_EQ(page->sections[1].streamingArtistId, 77);

    // Not fetched: the not-available title, and still the tracks of the asked identifier.
    page = streamingPage(Streaming::Service::Qobuz, "q-404");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->headerTitle, Util::fillPlaceholders(Util::localizedString("AlbumNotAvailStreaming"), {"Qobuz"}));
    EXPECT_FALSE(page->isFavorite);
    ASSERT_EQ(kindsOf(page->sections), (std::vector<Data::StackContentKind>{35}));
    EXPECT_EQ(page->sections[0].stringId, "q-404");
    // Exactly one request was made: after the 404 the page neither tried again nor searched for
    // the album by name.
    EXPECT_EQ(catalog(Streaming::Service::Qobuz).requests, (std::vector<std::string>{"album q-404"}));

    // Not fetched because the service failed: the page says so and how, never that the
    // service does not offer the album.
    const struct {
        std::int32_t status;
        const char* said;
    } failures[] = {
        {500, "This album could not be loaded: Qobuz did not answer the request (server error 500)"},
        {200, "This album could not be loaded: Qobuz gave an answer that could not be read"},
        {0, "This album could not be loaded: Qobuz did not answer the request"},
    };
    for (const auto& failure : failures) {
        // The catalogue's full album is still empty, so this status is what the next request ends
        // with.
        catalog(Streaming::Service::Qobuz).failureStatus = failure.status;
        page = streamingPage(Streaming::Service::Qobuz, "q-" + std::to_string(failure.status));
        ASSERT_TRUE(page) << failure.status;
        EXPECT_EQ(page->headerTitle, failure.said) << failure.status;
        ASSERT_EQ(kindsOf(page->sections), (std::vector<Data::StackContentKind>{35})) << failure.status;
    }
}

// Rebuilding a page goes through the navigation, which asks its host to load the view again. The
// test therefore counts the loads in the fake host's log instead of watching the page.
TEST_F(AlbumDetailsPageTest, OnlyAnUpdateOfItsOwnAlbumRowRebuildsThePageAndTheListenerGoesWithIt)
{
    const auto album = libraryAlbum();
    const auto other = insertAlbum(*library.db, "Other");
    auto host = std::make_shared<FakeHost>();
    controller->navigation = NavigationHistory::create(host);
    Data::NavItem item;
    item.viewType = Data::NavViewType::albumDetails;
    item.otherStringId = "library";
    item.integerId = album;
    controller->navigation->navigateTo(item, true);
    ASSERT_TRUE(controller->navigation->presenter());
    const auto loads = [&] {
        return std::count(host->log->calls.begin(), host->log->calls.end(), std::string("load albumDetails"));
    };
    // Taken after the navigation's own first load, so the later checks count just the loads caused
    // by a changed row.
    const auto before = loads();

    auto page = libraryPage(album);
    ASSERT_TRUE(page);
    // Another album's row, then a playlist: no rebuild. Each write's change set is published
    // on the main queue; a marker job posted after it shows it has been handled.
    const auto settle = [] {
        bool marker = false;
        Util::postTask(Util::TaskQueue::main, [&] { marker = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return marker; }, std::chrono::minutes(1)));
    };
    execSql(*library.db, "UPDATE albums SET label = 'x' WHERE album_id = " + std::to_string(other));
    settle();
    EXPECT_EQ(loads(), before);
    execSql(*library.db, "UPDATE albums SET title = 'Quiet Rooms II' WHERE album_id = " + std::to_string(album));
    // The load comes in a later job of the main queue, so it is waited for by its count. Compared
    // with before, one change of the row gives one load.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return loads() == before + 1; }, std::chrono::minutes(1)));
    // The page read its row again.
    EXPECT_EQ(page->localAlbum->title, "Quiet Rooms II");

    // Gone with the page: a later change reaches no listener of it.
    page.reset();
    execSql(*library.db, "UPDATE albums SET title = 'Quiet Rooms III' WHERE album_id = " + std::to_string(album));
    settle();
    EXPECT_EQ(loads(), before + 1);
    // TearDown() does not drop the navigation, so it is released here while the database and
    // services it may use still exist.
    controller->navigation.reset();
}

TEST_F(AlbumDetailsPageTest, AChangeOfItsRowThatLeavesTheSameAlbumUpdatesThePageWhereItStandsAnyOtherBuildsItAgain)
{
    // A change either leaves the page standing with new header values or sends it through a full
    // load; builtAgain says which one is expected.
    struct Case {
        const char* change;
        // The SQL run in one database task, with "%" standing for the album's id.
        std::string sql;
        bool builtAgain;
    };
    // The artist and track cases also write the album's label, so that the album's own row is
    // among the changes and the page looks at it. That same label change alone, in the second
    // case, does not rebuild. The last case wraps its statements in a transaction, so the update
    // and the deletion arrive together.
    const std::vector<Case> cases = {
        {"its rating, as a rating written into its files leaves it", "UPDATE albums SET rating = 60 WHERE album_id = %",
         false},
        {"a tag, its label", "UPDATE albums SET label = 'Harbour' WHERE album_id = %", false},
        {"its title, which its match is searched by", "UPDATE albums SET title = 'Quiet Rooms II' WHERE album_id = %",
         true},
        {"its artist, whose other albums the page shows",
         "UPDATE artists SET name = 'Nina Park Trio' WHERE artist_id IN (SELECT artist_id FROM albums_artists WHERE "
         "album_id = %); UPDATE albums SET label = 'Harbour' WHERE album_id = %",
         true},
        {"a track joining it, as another album merged into it",
         "UPDATE tracks SET album_id = % WHERE title = 'Elsewhere'; UPDATE albums SET label = 'Harbour' WHERE "
         "album_id = %",
         true},
        {"its row gone", "BEGIN; UPDATE albums SET label = 'Harbour' WHERE album_id = %; DELETE FROM albums WHERE "
                         "album_id = %; COMMIT",
         true},
    };
    auto host = std::make_shared<FakeHost>();
    controller->navigation = NavigationHistory::create(host);
    const auto loads = [&] {
        return std::count(host->log->calls.begin(), host->log->calls.end(), std::string("load albumDetails"));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const auto album = libraryAlbum();
        // A track in a second album, there for the merging case to move. The other cases leave it
        // where it is.
        insertTrack(*library.db, "Elsewhere", insertAlbum(*library.db, "Elsewhere"));
        controller->navigation->navigateTo(libraryItem(album), true);
        auto page = libraryPage(album);
        ASSERT_TRUE(page);
        // Both figures are taken after the page is built, since building it already raises
        // headerChanges and the navigation has already loaded once.
        const auto loadsBefore = loads();
        const auto headersBefore = headerChanges;
        std::string sql;
        // Every "%" becomes the album's number, so for album 7 the text "WHERE album_id = %" turns
        // into "WHERE album_id = 7". A statement that needs a real percent sign cannot be written
        // this way.
        for (const char ch : c.sql) sql += ch == '%' ? std::to_string(album) : std::string(1, ch);
        execSql(*library.db, sql);
        // Waits for whichever reaction comes first, so a wrong one fails at the next check at once
        // instead of after a minute's wait.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return loads() > loadsBefore || headerChanges > headersBefore; }, std::chrono::minutes(1)));
        EXPECT_EQ(loads() > loadsBefore, c.builtAgain);
        if (!c.builtAgain) {
            // The header shows the row as it is now.
            EXPECT_EQ(page->rating, page->localAlbum->rating);
            EXPECT_EQ(page->albumLabel, page->localAlbum->labelName);
            // The two checks above compare the page with its own album object and would pass if
            // both were stale. This one needs one of the new values, the rating 60 or the label
            // "Harbour".
            EXPECT_TRUE(page->rating == std::optional<std::int32_t>(60) || page->albumLabel == "Harbour");
        }
        // The page goes before the tables are emptied, or it would react to its own row being
        // deleted. Emptying them keeps titles unique for the next case, whose SQL finds a track by
        // the name "Elsewhere".
        page.reset();
        execSql(*library.db, "DELETE FROM tracks; DELETE FROM albums_artists; DELETE FROM albums; DELETE FROM artists");
    }
    controller->navigation.reset();
}

namespace {

// The remote events of a favourite change, as "favorites <frame>" and "reload <kind>".
std::vector<std::string> favoriteEvents(const Remote::RecordingRemoteControl& remote)
{
    std::vector<std::string> seen;
    // Events of other kinds are skipped and the order of the rest is kept, so a test can compare
    // the list exactly.
    for (const auto& event : remote.events()) {
        if (event.kind == "favorites") seen.push_back("favorites");
        if (event.kind == "reload") seen.push_back("reload " + std::to_string(event.viewKind));
    }
    return seen;
}

}  // namespace

TEST_F(AlbumDetailsPageTest, ALibraryAlbumsFavouriteIsStoredAndToldToRemoteClients)
{
    const auto album = libraryAlbum();
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    controller->remoteControl = remote;
    auto page = libraryPage(album);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isFavorite);
    // The comparison in SQL yields 1 or 0, so the test reads a plain flag and does not depend on
    // the date that was stored.
    const std::string stored = "SELECT favorite_date IS NOT NULL FROM albums WHERE album_id = " + std::to_string(album);
    std::optional<bool> outcome;
    page->setFavorite(true, [&](bool ok) { outcome = ok; });
    // A library album's favourite is settled within the call, so the outcome is checked without
    // running the main queue. A streaming album, in the next test, has to wait for the service.
    EXPECT_EQ(outcome, true);
    EXPECT_TRUE(page->isFavorite);
    EXPECT_EQ(queryInt(*library.db, stored), 1);
    EXPECT_EQ(favoriteEvents(*remote), (std::vector<std::string>{"favorites", "reload 9", "reload 16"}));

    outcome.reset();
    page->setFavorite(false, [&](bool ok) { outcome = ok; });
    EXPECT_EQ(outcome, true);
    EXPECT_FALSE(page->isFavorite);
    EXPECT_EQ(queryInt(*library.db, stored), 0);
    // An empty callback is allowed. The album is left as a favourite so that the shell finds a 1
    // at the end.
    page->setFavorite(true, {});
    controller->remoteControl.reset();
    page.reset();
    // The file itself, read by the sqlite3 shell once the library lets it go.
    controller->libraryDatabase->close();
    EXPECT_EQ(sqliteShell(library.path, stored + ";"), "1\n");
}

TEST_F(AlbumDetailsPageTest, AStreamingAlbumsFavouriteFollowsTheServicesAnswer)
{
    catalog(Streaming::Service::HRA).full = catalogAlbum(Streaming::Service::HRA, "h-3", "Tide");
    auto remote = std::make_shared<Remote::RecordingRemoteControl>();
    controller->remoteControl = remote;
    auto page = streamingPage(Streaming::Service::HRA, "h-3");
    ASSERT_TRUE(page);
    struct Case {
        bool answer;
        bool favorite;
        bool shownAfter;
        std::vector<std::string> events;
    };
    // The cases build on one another because they share a page: it starts off, is switched on,
    // stays on when the removal is refused, and goes off when the same removal is accepted. Their
    // order must not change.
    const std::vector<Case> cases = {
        {true, true, true, {"favorites", "reload 9", "reload 16"}},
        {false, false, true, {}},  // refused: the switch stays on, nothing is told
        {true, false, false, {"favorites", "reload 9", "reload 16"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + " " + std::to_string(c.favorite));
        catalog(Streaming::Service::HRA).favoriteAnswer = c.answer;
        // The recorder keeps every event since the start, so the number seen before the call tells
        // which ones belong to this case.
        const auto earlier = favoriteEvents(*remote).size();
        std::optional<bool> outcome;
        page->setFavorite(c.favorite, [&](bool ok) { outcome = ok; });
        // The answer passes through the main queue, so the outcome is empty until the queue has
        // run.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return outcome.has_value(); },
                                                             std::chrono::minutes(1)));
        EXPECT_EQ(*outcome, c.answer);
        EXPECT_EQ(page->isFavorite, c.shownAfter);
        std::vector<std::string> fresh = favoriteEvents(*remote);
        fresh.erase(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(earlier));
        EXPECT_EQ(fresh, c.events);
    }
    // The refused removal was still sent, hence two entries for it, and the album itself was
    // fetched once for all three changes.
    EXPECT_EQ(catalog(Streaming::Service::HRA).requests,
              (std::vector<std::string>{"album h-3", "favorite h-3", "unfavorite h-3", "unfavorite h-3"}));

    // A file album's page and a page without a client change nothing.
    controller->services->streamingRegistry.reset();
    std::optional<bool> outcome;
    page->setFavorite(false, [&](bool ok) { outcome = ok; });
    // With no registry there is no client to ask, and the refusal comes within the call, without a
    // turn of the queue.
    EXPECT_EQ(outcome, false);
    controller->remoteControl.reset();
}

TEST(AlbumDetailsPageRules, TheRadioLabelLine)
{
    struct Case {
        const char* location;
        const char* language;
        const char* line;
    };
    // The dash appears only between two texts that are both filled. With one of them empty the
    // other stands alone, and with neither the line is empty.
    for (const auto& c : {Case{"Paris", "French", "Paris - French"}, Case{"Paris", "", "Paris"},
                          Case{"", "French", "French"}, Case{"", "", ""}}) {
        SCOPED_TRACE(std::string(c.location) + "|" + c.language);
        EXPECT_EQ(radioLabelLine(c.location, c.language), c.line);
    }
}

TEST_F(AlbumDetailsPageTest, RadioAndPodcastPagesFromTheDirectorysRecord)
{
    struct Case {
        Data::ObjectSource source;
        bool ok, related, podcasts;
        std::vector<Data::StackContentKind> kinds;
    };
    // The two flags decide the extra sections: podcasts adds 25, related adds 26, and 25 comes
    // first when both are set. With neither flag the page has the one section 35.
    const std::vector<Case> cases = {
        {Data::ObjectSource::radio, true, false, false, {35}},
        {Data::ObjectSource::radio, true, true, true, {35, 25, 26}},
        {Data::ObjectSource::radio, true, false, true, {35, 25}},
        // A failed answer still builds the page from the record the directory gave.
        {Data::ObjectSource::radio, false, true, false, {35, 26}},
        {Data::ObjectSource::podcast, true, false, false, {35}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Data::objectSourceName(c.source) + " " + std::to_string(c.related) + std::to_string(c.podcasts));
        // The identifier is 2 to the power of 32, one more than 32 bits can hold. Cut down to 32
        // bits anywhere on its way it would become 0, and the checks on asked and on the sections
        // would fail.
        auto page = std::make_shared<AlbumDetailsPage>(c.source, 4294967296u);
        // The page is made without the factory, so the controller has to be set by hand before the
        // build.
        page->appController = controller.get();
        Data::Album record(4, 4294967296u, "Late Jazz FM");
        record.abstract = "All night";
        record.favoritedDate = 1.0;
        // Language and place are stored with the record in this order, while the line shown puts
        // the place first: "Paris - French".
        Data::RadioInfo::toJson(record, Data::RadioInfo{"French", "Paris", ""});
        std::vector<std::uint64_t> asked;
        // Stands in for the radio directory and answers from another thread. The inner lambda
        // copies what it uses, and the thread is joined before the request returns, so asked is
        // complete once the build is done.
        page->directory.radio = [&](std::uint64_t id, std::function<void(bool, Data::Album, bool, bool)> answer) {
            asked.push_back(id);
            std::thread([=] { answer(c.ok, record, c.related, c.podcasts); }).join();
        };
        page->directory.podcast = [&](std::uint64_t id, std::function<void(bool, Data::Album)> answer) {
            asked.push_back(id);
            std::thread([=] { answer(c.ok, record); }).join();
        };
        int changes = 0;
        page->contentChanged = [&](bool) { ++changes; };
        bool done = false;
        page->buildSections([&] { done = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done; }, std::chrono::minutes(1)));
        EXPECT_EQ(asked, (std::vector<std::uint64_t>{4294967296u}));
        EXPECT_EQ(page->headerTitle, "Late Jazz FM");
        EXPECT_EQ(page->headerDetailText, "All night");
        EXPECT_EQ(page->albumLabel, "Paris - French");
        EXPECT_TRUE(page->isFavorite);
        EXPECT_EQ(page->canShuffle, c.source == Data::ObjectSource::podcast);
        // One report of a changed header, against two for a library album, which shows its title
        // first.
        EXPECT_EQ(changes, 1);
        ASSERT_EQ(kindsOf(page->sections), c.kinds);
        for (const auto& section : page->sections) EXPECT_EQ(section.integerId, 4294967296);
        EXPECT_EQ(page->sections[0].otherStringId, Data::objectSourceName(c.source));
        EXPECT_FALSE(page->sections[0].allowCollapsedDisplay);
        EXPECT_EQ(page->playAllItem, 0u);
    }

    // Without a directory the page completes with no sections.
    auto page = std::make_shared<AlbumDetailsPage>(Data::ObjectSource::podcast, 7u);
    page->appController = controller.get();
    // No directory functions are set on this page, and removing the registry takes away the other
    // place it could turn to. The build must then still call back, and does so within the call.
    controller->services->streamingRegistry.reset();
    bool done = false;
    page->buildSections([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(page->sections.empty());
}

TEST_F(AlbumDetailsPageTest, PlayStreamingReplacesTheQueueOnlyWithTracks)
{
    auto& qobuz = catalog(Streaming::Service::Qobuz);
    qobuz.full = catalogAlbum(Streaming::Service::Qobuz, "q-1", "Bright");
    auto page = streamingPage(Streaming::Service::Qobuz, "q-1");
    ASSERT_TRUE(page);
    // The queue shares the controller's undo stack, so the entry made by replacing the tracks can
    // be looked up there.
    auto queue = LocalPlayQueue::create(library.db.get(), controller->undoStack.get(), nullptr);
    page->playQueue = [queue] { return queue; };
    const auto settle = [] {
        bool marker = false;
        Util::postTask(Util::TaskQueue::main, [&] { marker = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return marker; }, std::chrono::minutes(1)));
    };

    // An empty answer leaves the queue and the undo stack alone.
    page->playStreaming();
    // The catalogue's thread has been joined by the time playStreaming() returns, so the marker is
    // queued behind anything the answer posted. Once it has run, an unchanged queue is a result
    // and not merely an early look.
    settle();
    EXPECT_EQ(queue->count(), 0u);
    EXPECT_FALSE(controller->undoStack->canUndo());

    for (const char* title : {"First", "Second"}) {
        Data::Track track;
        track.title = title;
        qobuz.albumTracks.push_back(track);
    }
    page->playStreaming();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return queue->count() == 2; }, std::chrono::minutes(1)));
    EXPECT_EQ(queue->trackAt(0).title, "First");
    EXPECT_EQ(controller->undoStack->undoName(), Util::localizedString("PlayQueueUndoSetTracks"));
    std::lock_guard lock(qobuz.mutex);
    // Both attempts asked for the tracks, including the one with the empty answer, while the album
    // was fetched once, for the page.
    EXPECT_EQ(qobuz.requests, (std::vector<std::string>{"album q-1", "tracks q-1", "tracks q-1"}));
}

namespace {

// The Vorbis comments of a FLAC file as metaflac lists them.
std::string albumPageComments(const std::string& path)
{
    std::string output;
    // The command has to succeed, so this may be called just for files that metaflac can read; the
    // test below uses it on the third file before cutting it short.
    EXPECT_EQ(runCommand("metaflac --export-tags-to=- '" + path + "'", &output), 0);
    return output;
}

}  // namespace

TEST_F(AlbumDetailsPageTest, TheRatingGoesIntoTheFilesThatTakeItAndItsUndoPutsThemBack)
{
    const auto album = insertAlbum(*library.db, "Rated");
    std::vector<std::string> paths;
    for (const char* name : {"one", "two", "damaged"}) {
        paths.push_back(makeSeededFile(library.dir, "flac", name));
        insertTrackOfFile(*library.db, name, album, paths.back());
    }
    // Read while all three files are still whole, to have something to compare with after the
    // undo.
    std::vector<std::string> before;
    for (const auto& path : paths) before.push_back(albumPageComments(path));
    // Cut short, the third file no longer reads as FLAC: it is left out.
    std::filesystem::resize_file(paths[2], 10);
    const auto damagedSize = std::filesystem::file_size(paths[2]);

    auto page = libraryPage(album);
    ASSERT_TRUE(page);
    // True although one of the three files could not take the rating: it is enough that some did.
    EXPECT_TRUE(page->setRating(80));
    EXPECT_EQ(page->rating, 80);
    EXPECT_EQ(queryInt(*library.db, "SELECT rating FROM albums WHERE album_id = " + std::to_string(album)), 80);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_NE(albumPageComments(paths[i]), before[i]) << paths[i];
    EXPECT_EQ(std::filesystem::file_size(paths[2]), damagedSize) << "the damaged file is left alone";
    EXPECT_EQ(controller->undoStack->undoName(), Util::localizedString("AlbumCtrlUndoAlbumRating"));
    // Kept so that the redo can be compared with the exact comments of the first run.
    const auto rated = albumPageComments(paths[0]);

    ASSERT_EQ(controller->undoStack->undoWithOutcome(), UndoStack::Outcome::done);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(albumPageComments(paths[i]), before[i]) << paths[i];
    // The album had no rating before, so the undo must bring back NULL, which ifnull turns into
    // "-", and not a rating of 0.
    EXPECT_EQ(queryText(*library.db, "SELECT ifnull(rating, '-') FROM albums WHERE album_id = " + std::to_string(album)),
              "-");
    ASSERT_EQ(controller->undoStack->redoWithOutcome(), UndoStack::Outcome::done);
    EXPECT_EQ(albumPageComments(paths[0]), rated);
    EXPECT_EQ(queryInt(*library.db, "SELECT rating FROM albums WHERE album_id = " + std::to_string(album)), 80);

    // No file takes it: nothing is recorded.
    for (const auto& path : paths) std::filesystem::resize_file(path, 10);
    const auto entries = controller->undoStack->undoCount();
    EXPECT_FALSE(page->setRating(20));
    EXPECT_EQ(controller->undoStack->undoCount(), entries);
    page.reset();
    // The file itself, read by the sqlite3 shell once the library lets it go.
    controller->libraryDatabase->close();
    EXPECT_EQ(sqliteShell(library.path, "SELECT rating FROM albums WHERE album_id = " + std::to_string(album) + ";"),
              "80\n");
}

// The album's row refusing the change (a trigger stands for a full or locked library): the
// rating or the cover the files took goes out of them again, every file as it was.
TEST_F(AlbumDetailsPageTest, ARowThatRefusesTheRatingOrTheCoverLeavesEveryFileAsItWas)
{
    struct Case {
        const char* behaviour;
        std::function<bool(AlbumDetailsPage&)> change;
    };
    // Each change is wrapped in a function with the same shape, so the rating and the cover go
    // through identical checks.
    const std::vector<Case> cases = {
        {"the rating", [](AlbumDetailsPage& page) { return page.setRating(60); }},
        {"a new cover", [this](AlbumDetailsPage& page) { return page.setNewCoverArt(ffmpegPicture(library.dir, "300x300")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const auto album = insertAlbum(*library.db, c.behaviour);
        std::vector<std::string> paths;
        for (const char* name : {"first", "second"}) {
            // The album's number is part of the file name, as both cases write into the same
            // directory and would otherwise use the same names.
            paths.push_back(makeSeededFile(library.dir, "flac", std::string(name) + std::to_string(album)));
            insertTrackOfFile(*library.db, name, album, paths.back());
        }
        std::vector<std::string> before;
        // The whole dump is kept, pictures included, so that a cover left behind in a file would
        // show as well as a rating.
        for (const auto& path : paths) before.push_back(tagDump(path));
        // Makes every update of an album row fail, while reading still works, so the page can be
        // built. It is created after the rows are in place.
        execSql(*library.db, "CREATE TRIGGER refuse AFTER UPDATE ON albums BEGIN SELECT RAISE(ABORT, 'refused'); END");
        auto page = libraryPage(album);
        ASSERT_TRUE(page);
        EXPECT_FALSE(c.change(*page));
        // Dropped before the next case, which creates a trigger of the same name.
        execSql(*library.db, "DROP TRIGGER refuse");
        for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(tagDump(paths[i]), before[i]) << paths[i];
        // A change that was taken back leaves nothing to undo.
        EXPECT_FALSE(controller->undoStack->canUndo());
    }
}

TEST_F(AlbumDetailsPageTest, ANewCoverReplacesTheFilesPicturesAndItsUndoBringsTheFormerOneBack)
{
    const auto album = insertAlbum(*library.db, "Covered");
    std::vector<std::string> paths;
    for (const char* name : {"one", "two"}) {
        paths.push_back(makeSeededFile(library.dir, "flac", name));
        insertTrackOfFile(*library.db, name, album, paths.back());
    }
    const auto oldPicture = ffmpegPicture(library.dir, "300x300");
    Data::ImageRecord old(*library.db);
    old.data = oldPicture;
    // Saving gives the record its image_id, which the next statement needs to link the picture to
    // the album.
    ASSERT_TRUE(old.save());
    execSql(*library.db, "UPDATE albums SET frontcover_image_id = " + std::to_string(*old.image_id) +
                             " WHERE album_id = " + std::to_string(album));
    // Joins the dumps of both files into one text, so a single comparison covers them all; the
    // dashes mark where one file ends.
    const auto tags = [&] {
        std::string all;
        for (const auto& path : paths) all += tagDump(path) + "--\n";
        return all;
    };
    // Gives the cover's bytes as hex digits, or "-" when the album has none, so one query can tell
    // apart a former cover, a new one and no cover.
    const std::string coverSql = "SELECT ifnull((SELECT hex(data) FROM images i JOIN albums a ON "
                                 "a.frontcover_image_id = i.image_id WHERE a.album_id = " +
                                 std::to_string(album) + "), '-')";
    const auto tagsBefore = tags();
    const auto coverBefore = queryText(*library.db, coverSql);

    auto page = libraryPage(album);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->setNewCoverArt(ffmpegPicture(library.dir, "900x500")));
    const auto tagsAfter = tags();
    EXPECT_NE(tagsAfter, tagsBefore);
    // The files hold the picture as PNG, whereas the library keeps a JPEG, as the next check
    // shows.
    EXPECT_NE(tagsAfter.find("PICTURE 3 image/png"), std::string::npos) << tagsAfter;
    // The album's picture is the new one at 600 px (JPEG); the former row is gone.
    EXPECT_EQ(queryText(*library.db, coverSql).substr(0, 6), "FFD8FF");
    // One row for the new picture and none for the old, so replaced covers do not pile up in the
    // table.
    EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM images"), 1);
    EXPECT_EQ(controller->undoStack->undoName(), Util::localizedString("AlbumCtrlUndoNewCoverArt"));

    // The undo has the former bytes although their row was deleted.
    ASSERT_EQ(controller->undoStack->undoWithOutcome(), UndoStack::Outcome::done);
    EXPECT_EQ(tags(), tagsBefore);
    // The comparison covers the full bytes, so the undo has to restore the former picture itself
    // and not a newly scaled copy.
    EXPECT_EQ(queryText(*library.db, coverSql), coverBefore);
    ASSERT_EQ(controller->undoStack->redoWithOutcome(), UndoStack::Outcome::done);
    EXPECT_EQ(tags(), tagsAfter);

    // Empty bytes: no picture in the files, none for the album, its row cleaned up.
    EXPECT_TRUE(page->setNewCoverArt({}));
    // The word must be missing from the joined dumps, so neither file may keep a picture.
    EXPECT_EQ(tags().find("PICTURE"), std::string::npos) << tags();
    EXPECT_EQ(queryText(*library.db, coverSql), "-");
    EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM images"), 0);
}

}  // namespace TestFile_presenters_pages_AlbumDetailsPageTest

namespace TestFile_presenters_pages_AlbumDetailsPageTest {

TEST_F(AlbumDetailsPageTest, TheMoreMenuIsBuiltWithThePageAndFollowsThePlaylists)
{
    const auto album = libraryAlbum();
    const auto other = insertAlbum(*library.db, "Somebody Else");
    int rebuilds = 0;
    std::shared_ptr<AlbumDetailsPage> page;
    {
        // The page is built by hand here because moreMenuChanged must be set between making the
        // page and building it, which built() does not allow.
        Data::NavItem item;
        item.viewType = Data::NavViewType::albumDetails;
        item.otherStringId = "library";
        item.integerId = album;
        page = std::dynamic_pointer_cast<AlbumDetailsPage>(buildStackPage(controller.get(), item, ListModelMode::App));
        ASSERT_TRUE(page);
        page->moreMenuChanged = [&] { ++rebuilds; };
        bool done = false;
        page->buildSections([&] { done = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done; }, std::chrono::minutes(1)));
    }
    // The menu is made once during the build, and this figure is the base for the counts below.
    EXPECT_EQ(rebuilds, 1);
    // Without a playlists panel only the two play entries, each acting on the track list.
    ASSERT_EQ(page->moreMenu.size(), 2u);
    EXPECT_EQ(page->moreMenu[0].title, Util::localizedString("MoreMenuPlayNext"));
    EXPECT_EQ(page->moreMenu[1].title, Util::localizedString("MoreMenuAddToPlayQueue"));
    EXPECT_TRUE(page->moreMenu[0].action && page->moreMenu[1].action);

    const auto settle = [] {
        bool marker = false;
        Util::postTask(Util::TaskQueue::main, [&] { marker = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return marker; }, std::chrono::minutes(1)));
    };
    // Another album's row changes nothing; a playlist row rebuilds the menu, not the page. A
    // change set is handled on the main queue, and its rebuild is posted from there: two
    // markers in turn show both have run.
    execSql(*library.db, "UPDATE albums SET label = 'x' WHERE album_id = " + std::to_string(other));
    settle();
    settle();
    EXPECT_EQ(rebuilds, 1);
    execSql(*library.db, "INSERT INTO playlists (title, type) VALUES ('Plain', 0)");
    // The rebuild is posted, so it is waited for by its count: 1 from the build plus 1 for the new
    // playlist.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return rebuilds == 2; }, std::chrono::minutes(1)));
    EXPECT_EQ(headerChanges, 0);
}

TEST_F(AlbumDetailsPageTest, RadioAndPodcastPagesHaveNoMoreMenu)
{
    auto page = std::make_shared<AlbumDetailsPage>(Data::ObjectSource::radio, 7u);
    page->appController = controller.get();
    int rebuilds = 0;
    page->moreMenuChanged = [&] { ++rebuilds; };
    // Called directly, with a listener set and a controller present, so the kind of page is what
    // keeps the menu empty. The listener is not told either.
    page->rebuildMoreMenu();
    EXPECT_EQ(rebuilds, 0);
    EXPECT_TRUE(page->moreMenu.empty());
}

TEST_F(AlbumDetailsPageTest, APictureDroppedOnTheLibraryGridsTileBecomesTheAlbumsJpegCoverInOneUndoStep)
{
    const auto album = insertAlbum(*library.db, "Dropped On");
    for (const char* name : {"one", "two"}) insertTrackOfFile(*library.db, name, album, makeSeededFile(library.dir, "flac", name));
    auto grid = std::make_shared<AlbumsLocalListModel>(controller.get(), ListModelMode::App,
                                                       Data::Playlist::localLibrary(*library.db, 2),
                                                       controller->libraryDatabase, controller->preferences);
    bool fetched = false;
    // The tiles are loaded through the main queue, and tile 0 exists only after the callback has
    // run.
    grid->fetchItems([&](bool) { fetched = true; });
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return fetched; }, std::chrono::minutes(1)));
    ASSERT_EQ(grid->items.size(), 1u);
    // The album is the one tile, so index 0 can take a cover and index 1 lies just past the end.
    ASSERT_TRUE(grid->canTakeCover(0));
    EXPECT_FALSE(grid->canTakeCover(1)) << "no such tile";
    const auto before = controller->undoStack->undoCount();

    // A 4000 x 3000 picture, as the grid hands it over once decoded (JPEG).
    const auto picture = ffmpegPicture(library.dir, "4000x3000");
    // The tile's index stands for the album. Both of its files and its row change in this call,
    // yet the undo count may rise by just one.
    ASSERT_TRUE(grid->setCoverArt(picture, 0));
    EXPECT_EQ(controller->undoStack->undoCount(), before + 1);
    EXPECT_EQ(controller->undoStack->undoName(), Util::localizedString("AlbumCtrlUndoNewCoverArt"));
    // The library keeps it as a JPEG of at most 600 pixels (its row written out, read with
    // vipsheader).
    Data::ImageRecord row(*library.db);
    ASSERT_TRUE(row.load(queryInt(*library.db, "SELECT frontcover_image_id FROM albums WHERE album_id = " +
                                                   std::to_string(album))));
    const std::string stored = library.dir.file("stored.jpg");
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before the commands below read the file.
    std::ofstream(stored, std::ios::binary).write(reinterpret_cast<const char*>(row.data.data()),
                                                  static_cast<std::streamsize>(row.data.size()));
    std::string header;
    // The commands are chained with &&, so a result of 0 means all three worked, and their outputs
    // follow one another as three lines.
    ASSERT_EQ(runCommand("vipsheader -f width " + shellQuote(stored) + " && vipsheader -f height " + shellQuote(stored) +
                             " && file -b --mime-type " + shellQuote(stored),
                         &header),
              0);
    // The longer side goes down to 600 and the other follows in proportion: 3000 x 600 / 4000 =
    // 450.
    EXPECT_EQ(header, "600\n450\nimage/jpeg\n");
    ASSERT_EQ(controller->undoStack->undoWithOutcome(), UndoStack::Outcome::done);
    // The album had no cover at first, so the undo has to clear the column again.
    EXPECT_EQ(queryText(*library.db, "SELECT ifnull(frontcover_image_id, '-') FROM albums WHERE album_id = " +
                                         std::to_string(album)),
              "-");
    // A tile of a streaming album takes no cover.
    grid->items.edit()[0].service = Streaming::Service::Qobuz;
    EXPECT_FALSE(grid->canTakeCover(0));
    // The call refuses by itself, so a caller that did not ask canTakeCover() first gets false as
    // well.
    EXPECT_FALSE(grid->setCoverArt(picture, 0));
}

}  // namespace TestFile_presenters_pages_AlbumDetailsPageTest
