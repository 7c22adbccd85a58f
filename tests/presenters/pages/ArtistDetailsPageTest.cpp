// SPDX-License-Identifier: GPL-3.0-or-later
// The artist page over a small library, a scripted catalogue and a TLS loopback server
// standing in for the metadata service and Wikidata: sections by form and match, the
// catalogue requests, the header text with dates and biography, and the requests the
// biography makes and does not make.

#include "presenters/pages/ArtistDetailsPage.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/metadata/ArtistMetadata.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"
#include "presenters/pages/StackPageFactory.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/net/HttpClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/presenters/pages/AnswerThreads.h"
#include "tests/streaming/StreamingTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace TestFile_presenters_pages_ArtistDetailsPageTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;
using Data::NavViewType;
using Streaming::Service;

namespace {

// Loads artist pages on the test thread against a temporary library and checks their sections,
// header, menu and favourite button. The fixture puts a scripted client into a streaming registry;
// its answers start on other threads, and the tests run the main queue until the result they wait
// for is there. A finished load means that the sections stand, while similar artists and header
// parts may come later and are waited for separately. What a page finds depends on state set
// before its load: the artist's row, the reference service, the scripted answers and the
// addresses.
Data::Artist catalogueArtist(std::int64_t id, const std::string& name, const std::string& biography = "")
{
    Data::Artist artist;
    artist.objectSource = Data::ObjectSource::streamingTemp;
    artist.service = Service::TIDAL;
    artist.streamingId = id;
    artist.name = name;
    artist.biography = biography;
    return artist;
}

// A catalogue the test writes; every answer comes from another thread.
class ScriptedCatalogue final : public Streaming::UnavailableServiceClient {
public:
    // Calls that are not overridden here keep the behaviour of the base client for an unavailable
    // service.
    ScriptedCatalogue() : UnavailableServiceClient(Service::TIDAL) {}
    bool isLoggedIn() const override { return true; }
    void searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit, std::optional<std::int32_t> kind,
                       bool, SearchCallback callback) override
    {
        {
            // Held just for the recording and released before the answer's thread is started. An
            // entry reads text, offset, limit and kind, with -1 for no kind, as in "Nina
            // Park|0|5|2".
            std::lock_guard<std::mutex> lock(mutex);
            searches.push_back(text + "|" + std::to_string(offset) + "|" + std::to_string(limit) + "|" +
                               std::to_string(kind.value_or(-1)));
        }
        SearchResults results;
        // The script is copied on the calling thread, so a test may change found for its next load
        // without touching an answer under way. The search text has no influence on the result.
        results.artists = found;
        m_answer([callback, results] { callback(true, results); });
    }
    // Records the id asked for but answers with the same artist, full, whatever the id; a refusal
    // carries no artist.
    void getArtist(std::int64_t id, ArtistCallback callback) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            fetched.push_back(id);
        }
        const bool ok = artistOk;
        auto artist = full;
        m_answer([callback, ok, artist] { callback(ok, ok ? std::optional<Data::Artist>(artist) : std::nullopt); });
    }
    // Gives one artist for any id, so a page whose similarArtists is no longer empty has received
    // this answer.
    void getSimilarArtists(std::int64_t, std::int64_t, std::int64_t, ArtistListCallback callback) override
    {
        auto similar = std::vector<Data::Artist>{catalogueArtist(9, "Someone Else")};
        m_answer([callback, similar] { callback(true, 1, similar); });
    }

    void addFavoriteArtist(std::int64_t, ResultCallback callback) override
    {
        // Counted before the outcome is known, so a refused request counts too: "streaming
        // refused" expects one add.
        ++adds;
        const bool ok = favoriteOk;
        m_answer([callback, ok] { callback(ok); });
    }
    void removeFavoriteArtist(std::int64_t, ResultCallback callback) override
    {
        ++removes;
        const bool ok = favoriteOk;
        m_answer([callback, ok] { callback(ok); });
    }

    std::atomic<int> adds{0};
    std::atomic<int> removes{0};
    bool favoriteOk = true;
    // Taken when searches and fetched are appended to. The scripted answers are plain fields,
    // which a test sets before it starts the load that reads them.
    std::mutex mutex;
    std::vector<std::string> searches;
    std::vector<std::int64_t> fetched;
    std::vector<Data::Artist> found;
    // The biography mixes markup that is to survive with a script element that is to vanish; the
    // header is expected to show "Bio <i>from</i> the service".
    Data::Artist full = catalogueArtist(5, "Nina Park", "Bio <i>from</i> the service<script>x()</script>");
    bool artistOk = true;

private:
    template <typename F>
    void m_answer(F f)
    {
        m_threads.run(std::move(f));
    }
    // Declared last and therefore destroyed first: the answers are joined while the other fields
    // still exist.
    AnswerThreads m_threads;
};

class ArtistDetailsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        controller = AppController::create(std::make_unique<TerminalPopupDisplay>(false), nullptr);
        // The library file owns the database, so this pointer gets a deleter that does nothing; a
        // real one would delete it twice.
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        // Has to exist before the registry, whose makeClient hands out this pointer.
        catalogue = std::make_shared<ScriptedCatalogue>();
        makeRegistry();
        artist = insertArtist(*library.db, "Nina Park");
    }
    // A web client made after a test certificate was installed trusts it.
    void makeRegistry()
    {
        Streaming::StreamingServiceRegistry::Setup setup;
        setup.preferences = controller->preferences;
        setup.generalClient = std::make_shared<Net::HttpClient>(true);
        // Reads the catalogue at the time of the call, so a registry made later in a test gets the
        // same scripted client for TIDAL; the other services get an unavailable one.
        setup.makeClient = [this](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            if (service == Service::TIDAL) return catalogue;
            return std::make_shared<Streaming::UnavailableServiceClient>(service);
        };
        registry = Streaming::StreamingServiceRegistry::create(setup);
        // Replaces the whole Services object and what a test has put into it, so call makeRegistry
        // before adding anything such as a playlists panel.
        controller->services = std::make_unique<Services>();
        controller->services->streamingRegistry = registry;
    }
    void TearDown() override
    {
        // Queued work goes first, since it may refer to the objects released below. The database
        // pointer and the controller go after the clients, and the library file itself last, as a
        // member of the fixture.
        Dispatch::MainQueue::instance().clear();
        controller->services.reset();
        registry.reset();
        catalogue.reset();
        controller->libraryDatabase.reset();
        controller.reset();
    }

    // The page comes back unloaded, so a test can still set addresses or the offline flag before
    // calling load.
    std::shared_ptr<ArtistDetailsPage> libraryPage(bool asComposer = false)
    {
        auto page = std::make_shared<ArtistDetailsPage>(library.db.get(), artist, asComposer);
        page->appController = controller.get();
        page->contentChanged = [this](bool full) { notices.push_back(full); };
        return page;
    }

    // Runs the main queue until the sections are complete, for a minute at most. A failed
    // assertion here leaves this helper but not the calling test.
    void load(ArtistDetailsPage& page)
    {
        bool done = false;
        page.buildSections([&done] { done = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return done; }, std::chrono::minutes(1)));
    }

    // Writes the sections as short strings in page order, with a plus sign where option is set:
    // the two sections of kind 12 become "12" and "12+".
    static std::vector<std::string> kinds(const StackPage& page)
    {
        std::vector<std::string> out;
        for (const auto& section : page.sections)
            out.push_back(std::to_string(section.kind) + (section.option ? "+" : ""));
        return out;
    }

    // Declared first, so the database is destroyed after the objects that use it.
    Testing::LibraryFile library;
    std::shared_ptr<AppController> controller;
    std::shared_ptr<ScriptedCatalogue> catalogue;
    std::shared_ptr<Streaming::StreamingServiceRegistry> registry;
    std::int64_t artist = 0;
    std::vector<bool> notices;
};

}  // namespace

// Case and the amount of white space do not count, and a tab separates words like a space. An
// extra word on either side prevents a match: "Nina Park" fits neither "Nina Park Trio" nor
// "Nina".
TEST(ArtistNameMatch, TheSameWordsInAnyOrderMatch)
{
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"Nina Park", "Nina Park", true},   {"Nina Park", "park  nina", true}, {"Nina Park", "Nina Park Trio", false},
        {"Nina Park", "Nina", false},       {"", "", true},
        // Repetitions are not compared: both query words are among the name's.
        {"Nina Nina", "Nina Park", true},
        {"Bo\tAnn", "Ann Bo", true},
    };
    for (const auto& [query, name, expected] : cases) {
        SCOPED_TRACE(query + " / " + name);
        EXPECT_EQ(artistNameMatches(nullptr, query, name), expected);
    }
}

TEST_F(ArtistDetailsPageTest, TheSectionsFollowTheFormTheCompositionChoiceAndTheMatch)
{
    // No reference service: the library sections and the playlists, no search.
    auto page = libraryPage();
    load(*page);
    // The option marks the albums as composer: "12" carries the plain title, and "12+" stands
    // first on the composer page below, under the composer title.
    EXPECT_EQ(kinds(*page), (std::vector<std::string>{"12", "12+", "20"}));
    EXPECT_EQ(page->sections[0].title, Util::localizedString("StackArtistDetailsLocalAlbums"));
    EXPECT_EQ(page->sections[0].integerId, artist);
    EXPECT_EQ(page->sections[2].integerId, artist);
    EXPECT_EQ(page->sections[2].service, Service::Qobuz);
    EXPECT_EQ(page->headerTitle, "Nina Park");
    // The search depends on a remembered reference service, so this has to be checked before one
    // is set further down.
    EXPECT_TRUE(catalogue->searches.empty());
    EXPECT_TRUE(page->listensToLibrary());

    auto composer = libraryPage(true);
    load(*composer);
    EXPECT_EQ(kinds(*composer), (std::vector<std::string>{"12+", "12", "20"}));
    EXPECT_EQ(composer->sections[0].title, Util::localizedString("StackArtistDetailsLocalAlbumsAsComposer"));

    // One catalogue artist of the same words: all six sections, top tracks first.
    registry->rememberReferenceService(Service::TIDAL);
    // The first has the same two words in another order and the second has one too many, which
    // leaves artist 5 as the single match.
    catalogue->found = {catalogueArtist(5, "Park Nina"), catalogueArtist(6, "Nina Park Quartet")};
    auto matched = libraryPage();
    load(*matched);
    EXPECT_EQ(kinds(*matched), (std::vector<std::string>{"43", "12", "12+", "19", "20", "19+"}));
    EXPECT_EQ(catalogue->searches, std::vector<std::string>{"Nina Park|0|5|2"});
    // The search result is not enough: the matched artist is fetched by id for the full record,
    // from which the biography below comes.
    EXPECT_EQ(catalogue->fetched, std::vector<std::int64_t>{5});
    EXPECT_EQ(matched->sections[0].streamingArtistId, 5);
    EXPECT_EQ(matched->sections[3].title,
              Util::fillPlaceholders(Util::localizedString("StackArtistDetailsAlbumsFrom"), {"TIDAL"}));
    EXPECT_EQ(matched->sections[4].otherStringId, "Nina Park");
    EXPECT_EQ(matched->sections[4].service, Service::TIDAL);
    // The stored biography (none) falls back to the service's, made safe as HTML.
    EXPECT_EQ(matched->headerDetailText, "Bio <i>from</i> the service");
    // Similar artists are not part of what load waits for, so they get a wait of their own.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !matched->similarArtists.empty(); },
                                                         std::chrono::minutes(1)));

    // Two artists of the same words: no match, and a name without characters to replace is
    // searched once.
    catalogue->searches.clear();
    // Each of the two would match alone; together they are ambiguous, and the page falls back to
    // the library sections.
    catalogue->found = {catalogueArtist(5, "Nina Park"), catalogueArtist(6, "Park Nina")};
    auto twice = libraryPage();
    load(*twice);
    EXPECT_EQ(kinds(*twice), (std::vector<std::string>{"12", "12+", "20"}));
    EXPECT_EQ(catalogue->searches.size(), 1u);

    // A name with an apostrophe and no match is searched again with it replaced.
    execSql(*library.db, "UPDATE artists SET name = 'Nina''s Park' WHERE artist_id = " + std::to_string(artist));
    catalogue->searches.clear();
    catalogue->found = {};
    auto retried = libraryPage();
    load(*retried);
    // The apostrophe becomes a space, not nothing, and the second search keeps the offset, limit
    // and kind of the first.
    EXPECT_EQ(catalogue->searches, (std::vector<std::string>{"Nina's Park|0|5|2", "Nina s Park|0|5|2"}));

    // A streaming page: top tracks, albums, playlists, appearances; a failed fetch names the service.
    catalogue->artistOk = false;
    auto streaming = std::make_shared<ArtistDetailsPage>(Service::TIDAL, 5);
    streaming->appController = controller.get();
    load(*streaming);
    EXPECT_EQ(kinds(*streaming), (std::vector<std::string>{"43", "19", "20", "19+"}));
    // A streaming page has no library artist, so the playlists section carries -1 for the id, and
    // here a substitute for the name that the failed fetch did not bring.
    EXPECT_EQ(streaming->sections[2].integerId, -1);
    EXPECT_EQ(streaming->sections[2].otherStringId, "The Artist");
    EXPECT_EQ(streaming->headerTitle,
              Util::fillPlaceholders(Util::localizedString("AlbumNotAvailStreaming"), {"TIDAL"}));

    // A service without client takes the same failure path instead of never completing.
    auto orphan = std::make_shared<ArtistDetailsPage>(Service::HRA, 5);
    orphan->appController = controller.get();
    // Takes the registry away from the page while the fixture keeps its own reference, which is
    // put back after the check. If the load never completed, the wait in load would fail after a
    // minute.
    controller->services->streamingRegistry.reset();
    load(*orphan);
    EXPECT_EQ(orphan->headerTitle,
              Util::fillPlaceholders(Util::localizedString("AlbumNotAvailStreaming"), {"HRA-Streaming"}));
    controller->services->streamingRegistry = registry;

    // The builder: a library id the library does not have builds no page.
    Data::NavItem gone;
    gone.viewType = NavViewType::artistDetails;
    gone.integerId = 999999;
    EXPECT_EQ(buildStackPage(controller.get(), gone, ListModelMode::RemoteClient), nullptr);
}

// The biography asks the one metadata service setting the track identification uses; the
// library preference of another name that the page once read is not consulted.
TEST_F(ArtistDetailsPageTest, TheBiographyAsksTheMetadataServiceSettingTheIdentificationUses)
{
    // A decoy: if the page read this preference, its address would turn up in onlineAddresses
    // below.
    controller->preferences->setValue("MetadataServiceAddress", "http://127.0.0.1:9/elsewhere");
    Data::NavItem item;
    item.viewType = NavViewType::artistDetails;
    item.integerId = artist;
    struct Case {
        const char* name;
        std::optional<std::string> setting;
        std::string asked;
    };
    // The order matters little, because "unset" removes the value that "set" stored. An absent
    // setting is expected to give an empty address.
    const std::vector<Case> cases = {
        {"set", "http://127.0.0.1:8", "http://127.0.0.1:8"},
        {"unset", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setting) Util::UserDefaults::setString("OnlineMetadataServiceUrl", *c.setting);
        else Util::UserDefaults::removeValue("OnlineMetadataServiceUrl");
        // Built by the factory and not by libraryPage, because the addresses are filled in on that
        // way. The page is not loaded, so nothing is requested from them.
        const auto page =
            std::dynamic_pointer_cast<ArtistDetailsPage>(buildStackPage(controller.get(), item, ListModelMode::App));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->onlineAddresses.metadataService, c.asked);
    }
    // The defaults outlast the fixture; left in place, the address would reach later tests of the
    // same process.
    Util::UserDefaults::removeValue("OnlineMetadataServiceUrl");
}

TEST_F(ArtistDetailsPageTest, TheMoreMenuOffersTheServicesPlaylistsOnAStreamingPageOnly)
{
    auto panel = Playlists::PlaylistsPanelPresenter::create(*controller);
    // Set on the Services object that SetUp made; the pages find the playlists there when their
    // menu is built.
    controller->services->playlistsPanel = panel;
    Playlists::PlaylistTreeNode mine;
    mine.ref = PlaylistRef{3, "", Service::Qobuz, false, false};
    mine.name = "Mine";
    Playlists::PlaylistTreeNode local;
    // The group of local playlists: its own id is -1, and the playlist inside it has a real one,
    // 3.
    local.ref = PlaylistRef{-1, "", Service::Qobuz, false, false};
    local.type = Data::PlaylistType::sourceGroup;
    local.children = {mine};
    Playlists::PlaylistTreeNode theirs;
    theirs.ref = makeStreamingPlaylistRef(Service::TIDAL, "t1");
    theirs.name = "Theirs";
    theirs.type = Data::PlaylistType::streamingNormal;
    Playlists::PlaylistTreeNode tidal;
    tidal.ref = makeStreamingPlaylistRef(Service::TIDAL, "");
    tidal.type = Data::PlaylistType::sourceGroup;
    tidal.children = {theirs};
    // The tree is written straight into the panel, so no playlists have to be loaded.
    panel->roots = {local, tidal};

    const auto titles = [](const std::vector<MenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.title);
        return out;
    };
    auto libraryArtist = libraryPage();
    load(*libraryArtist);
    // Compared with an optional holding 0, because position 0 is a valid answer and differs from
    // having no such item.
    EXPECT_EQ(libraryArtist->playAllItem, std::optional<std::uint64_t>(0));
    ASSERT_EQ(libraryArtist->moreMenu.size(), 3u);
    // The third entry holds the playlists. The library page leaves out the TIDAL group although
    // the panel has it.
    EXPECT_EQ(titles(libraryArtist->moreMenu[2].children), std::vector<std::string>{"Mine"});

    auto streaming = std::make_shared<ArtistDetailsPage>(Service::TIDAL, 5);
    streaming->appController = controller.get();
    load(*streaming);
    EXPECT_EQ(streaming->playAllItem, std::optional<std::uint64_t>(0));
    ASSERT_EQ(streaming->moreMenu.size(), 3u);
    // Local playlists stand directly in the menu without their group, while the service's
    // playlists sit one level deeper under the service's name.
    EXPECT_EQ(titles(streaming->moreMenu[2].children), (std::vector<std::string>{"Mine", "TIDAL"}));
    EXPECT_EQ(titles(streaming->moreMenu[2].children[1].children), std::vector<std::string>{"Theirs"});
}

TEST_F(ArtistDetailsPageTest, TheBiographyAsksTheConfiguredHostsOnceAndShowsOutsideTextAsText)
{
    // The handler runs outside the test thread, so both sides lock before touching seen. Mutex and
    // list are declared before the server and so outlive it.
    std::mutex mutex;
    std::vector<std::string> seen;
    TrustedCertificate certificate;
    LoopbackHttpServer server(
        [&](const LoopbackRequest& request) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back(request.target);
            }
            // A match at position 0 means that the target starts with this path. Any other target
            // gets the Wikidata entity, so one server can play both services.
            if (request.target.rfind("/api/metadata/artist/", 0) == 0)
                return LoopbackReply::make(
                    200,
                    R"({"name": "Nina Park", "type": "Person", "beginDate": "1961", "beginArea": "<script>a()</script>",)"
                    R"( "ended": true, "endDate": "2001", "endArea": "Oslo & Bergen",)"
                    R"( "wikiDataUrl": "https://elsewhere.test/wiki/Q42"})",
                    "application/json");
            // The entity names an article on a host that is not Wikipedia: never asked.
            return LoopbackReply::make(
                200, R"({"entities": {"Q42": {"sitelinks": {"enwiki": {"url": "https://evil.test/wiki/Nina"}}}}})",
                "application/json");
        },
        certificate.tls());
    // Has to follow the certificate: the web client made in SetUp is older than it and would not
    // trust the server.
    makeRegistry();
    // The id contains a slash and a space to show that it is encoded as one path segment: "ab/c d"
    // is requested as "ab%2Fc%20d".
    execSql(*library.db, "UPDATE artists SET mbid = 'ab/c d' WHERE artist_id = " + std::to_string(artist));

    auto page = libraryPage();
    page->onlineAddresses.metadataService = server.url("");
    page->onlineAddresses.wikidata = server.url("");
    load(*page);
    // The biography is the one header part without a streaming artist.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return page->headerPartsDone.load() >= 1; },
                                                         std::chrono::minutes(1)));
    // Years and places form one line, each place in brackets. Text from outside is escaped, so the
    // script element appears as text and "&" as "&amp;"; the two line breaks belong to the page
    // and stay markup.
    const std::string dates = "1961 (&lt;script&gt;a()&lt;/script&gt;) - 2001 (Oslo &amp; Bergen)<br/><br/>";
    EXPECT_EQ(page->headerDetailText, dates);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // From the Wikidata link just the id Q42 is used; its host, elsewhere.test, is replaced by
        // the configured address.
        EXPECT_EQ(seen, (std::vector<std::string>{"/api/metadata/artist/ab%2Fc%20d",
                                                  "/wiki/Special:EntityData/Q42.json"}));
    }

    // Two loads in a row: the first chain's answers are dropped, the text is there once.
    notices.clear();
    // The second load starts before the queue has run, so the first is out of date by the time its
    // answers are handled.
    page->buildSections({});
    page->buildSections({});
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return page->headerPartsDone.load() >= 1; },
                                                         std::chrono::minutes(1)));
    {
        // Both chains asked the metadata service; only the current one goes on to Wikidata.
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                // Two requests from the first load, two metadata requests from the double load and
                // one Wikidata request make five.
                return seen.size() >= 5;
            },
            std::chrono::minutes(1)));
    }
    // Each round queues a marker and runs the queue until it is reached, which also runs what was
    // queued before it. The rounds give late answers of the superseded load time to show up before
    // the totals are checked.
    for (int i = 0; i < 50; ++i) {
        bool marker = false;
        Dispatch::runOnMain([&marker] { marker = true; });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return marker; }, std::chrono::minutes(1)));
    }
    EXPECT_EQ(page->headerDetailText, dates);
    EXPECT_EQ(page->headerPartsDone.load(), 1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Still five: a superseded load that went on to Wikidata would have made a sixth request.
        EXPECT_EQ(seen.size(), 5u);
    }

    // The answer of an earlier lookup arriving after a newer load writes nothing.
    const auto stale = page->onlineInfo();
    ASSERT_TRUE(stale);
    page->buildSections({});
    // Each load makes a new info object, and a step is taken as current by comparing that object,
    // so the test keeps the old one to play a late answer.
    ASSERT_NE(page->onlineInfo(), stale);
    // Text and count are taken after the new load has started, and the queue is not run again
    // before they are compared, so no real answer can change them in between.
    const std::string current = page->headerDetailText;
    const int parts = page->headerPartsDone.load();
    // The old object is given a date, so that a step wrongly accepted would have something to
    // write into the header.
    stale->beginDatePrecision = 1;
    stale->beginDate = 0;
    stale->wikiDataUrl.clear();
    page->onBiographyStep(stale, 0, true);
    page->onBiographyStep(stale, 1, true);
    page->onBiographyStep(stale, 2, true);
    EXPECT_EQ(page->headerDetailText, current);
    EXPECT_EQ(page->headerPartsDone.load(), parts);

    // Offline: nothing is asked, the stored biography is shown at once, escaped. The page
    // is given a server of its own, so the chains still running above cannot be mistaken
    // for its requests.
    execSql(*library.db, "UPDATE artists SET biography = 'Born <b>' WHERE artist_id = " + std::to_string(artist));
    // Counted on the server's side and read by the test, hence atomic.
    std::atomic<int> offlineRequests{0};
    LoopbackHttpServer quiet(
        [&](const LoopbackRequest&) {
            ++offlineRequests;
            return LoopbackReply::make(404, "", "text/plain");
        },
        certificate.tls());
    auto offline = libraryPage();
    offline->offline = true;
    // Working addresses are set on purpose: that no request comes is then due to the offline flag
    // and not to a missing address.
    offline->onlineAddresses.metadataService = quiet.url("");
    offline->onlineAddresses.wikidata = quiet.url("");
    load(*offline);
    // The library's biography is plain text, so its "<b>" is escaped, whereas the service's
    // biography above kept its italics.
    EXPECT_EQ(offline->headerDetailText, "Born &lt;b&gt;");
    EXPECT_EQ(offlineRequests.load(), 0);
}

TEST_F(ArtistDetailsPageTest, TheFavouriteButtonAnswersOnceAndTellsRemoteClientsOnlyOfAChange)
{
    std::shared_ptr<Remote::RecordingRemoteControl> remote;
    struct Case {
        const char* name;
        bool streaming;
        bool inStep;        // library: the record is the library's own
        bool already;       // streaming: a favourite on the service
        bool serviceOk;
        bool value;
        bool done;
        bool favorite;
        int adds;
        int removes;
        bool infoLine;
    };
    // The library cases share one row and build on each other: the first marks the artist, the
    // second removes that mark, and the third therefore starts from an unmarked artist.
    const std::vector<Case> cases = {
        {"library marked", false, true, false, true, true, true, true, 0, 0, false},
        {"library unmarked", false, true, false, true, false, true, false, 0, 0, false},
        {"library record out of step: nothing stored", false, false, false, true, true, false, false, 0, 0, false},
        {"streaming added", true, true, false, true, true, true, true, 1, 0, false},
        {"streaming already a favourite: removed whatever asked", true, true, true, true, true, true, false, 0, 1,
         false},
        {"streaming refused", true, true, false, false, true, false, false, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        remote = std::make_shared<Remote::RecordingRemoteControl>();
        controller->remoteControl = remote;
        // The line is emptied while a throwaway recorder is in place; the new one set right after
        // it sees none of the events this may cause.
        controller->showInfoLine("", 0);
        remote = std::make_shared<Remote::RecordingRemoteControl>();
        controller->remoteControl = remote;
        catalogue->adds = 0;
        catalogue->removes = 0;
        catalogue->favoriteOk = c.serviceOk;
        {
            // The service's favourites are reset for each case under their own lock; 5 is the id
            // of the streaming page made below.
            std::lock_guard<std::mutex> lock(catalogue->favoritesMutex);
            catalogue->favoriteArtistIds.clear();
            if (c.already) catalogue->favoriteArtistIds.insert(5);
        }
        std::shared_ptr<ArtistDetailsPage> page;
        if (c.streaming) {
            page = std::make_shared<ArtistDetailsPage>(Service::TIDAL, 5);
            page->appController = controller.get();
        } else {
            page = libraryPage();
            // Changes the type in the page's copy alone, so it no longer agrees with the library's
            // row, and the button is expected to answer false.
            if (!c.inStep) page->localArtist->type = Data::ArtistType::file;
        }
        std::vector<bool> answers;
        // Answers are collected in a list and not in a flag, so a second one given by the time of
        // the check would be noticed.
        page->setFavorite(c.value, [&answers](bool ok) { answers.push_back(ok); });
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !answers.empty(); }, std::chrono::minutes(1)));
        EXPECT_EQ(answers, std::vector<bool>{c.done});
        // Shows the resulting state, not the wish: "already a favourite" asks for true and ends at
        // false, since the artist was removed.
        EXPECT_EQ(page->isFavorite, c.favorite);
        EXPECT_EQ(catalogue->adds.load(), c.adds);
        EXPECT_EQ(catalogue->removes.load(), c.removes);
        // The message is expected for a refusal by the service, but not for the library record out
        // of step, which fails silently.
        EXPECT_EQ(controller->infoLine(), c.infoLine ? Util::localizedString("ErrorSettingArtistFavorite") : "");
        std::vector<std::string> events;
        for (const auto& event : remote->events())
            if (event.kind == "favorites" || event.kind == "reload")
                events.push_back(event.kind + (event.kind == "reload" ? std::to_string(event.viewKind) : ""));
        // A change gives one favourites event followed by reloads of view kinds 31 and 33, in that
        // order; a failure gives none of them. Events of other kinds were filtered out above.
        EXPECT_EQ(events, c.done ? (std::vector<std::string>{"favorites", "reload31", "reload33"})
                                 : std::vector<std::string>{});
        if (!c.streaming && c.inStep) {
            // Reads the row itself: a set favorite_date gives 1 and a null one 0, so the mark has
            // reached the database and not just the page.
            EXPECT_EQ(queryInt(*library.db, "SELECT favorite_date IS NOT NULL FROM artists WHERE artist_id = " +
                                                std::to_string(artist)),
                      c.value ? 1 : 0);
        }
    }
    controller->remoteControl.reset();
}

}  // namespace TestFile_presenters_pages_ArtistDetailsPageTest
