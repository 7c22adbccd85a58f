// SPDX-License-Identifier: GPL-3.0-or-later
// The remote navigation over the application's own pages and list models, on a generated
// library: a client stacks the genres page, reads its header, switches its view, pages
// through the albums of a genre and stores its scroll position, all through curl.

#include "presenters/navigation/RemoteNavigationAdapter.h"

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "foundation/records/StackContentKind.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "foundation/records/NavItem.h"
#include "library/preferences/LibraryPreferences.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"

#include <rapidjson/document.h>

#include <set>
#include <thread>
#include <sstream>

namespace TestFile_presenters_navigation_RemoteNavigationAdapterTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

constexpr int kJazzAlbums = 25;

class RemoteNavigationAdapterTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // 25 albums of "Jazz" and 3 of "Bop", one track each, written in one transaction: a
        // commit of the library file each cost more than most of the tests.
        execSql(*library.db, "BEGIN");
        std::ostringstream sql;
        for (int n = 0; n < kJazzAlbums + 3; ++n) {
            const std::int64_t album = insertAlbum(*library.db, "Album " + std::to_string(100 + n));
            const std::int64_t track = insertTrack(*library.db, "Track " + std::to_string(n), album);
            sql << "UPDATE albums SET parent_dev_or_strmid = 'dev' WHERE album_id = " << album << ";"
                << "UPDATE tracks SET genre = '" << (n < kJazzAlbums ? "Jazz" : "Bop")
                << "', total_time_seconds = 60 WHERE track_id = " << track << ";";
        }
        sql << "COMMIT;";
        execSql(*library.db, sql.str());
        controller = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false),
                                                       nullptr);
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        host.navigation = Controller::remoteNavigationHost([this] { return controller; });
    }
    void TearDown() override
    {
        RemoteFixture::TearDown();
        // Without its library the controller goes at once: with it, its release would start
        // the quit sequence on the main queue, whose steps would then run in a later test
        // against this test's library, long closed.
        controller->libraryDatabase.reset();
        controller.reset();
    }

    CurlReply ask(const std::string& path, const std::optional<std::string>& body = std::nullopt)
    {
        std::vector<std::string> args{"-H", "X-App-Auth: " + token};
        if (body) args.insert(args.end(), {"--data", *body});
        args.push_back(url(path));
        return curl(args);
    }

    LibraryFile library;
    std::shared_ptr<Controller::AppController> controller;
    std::string token;
};

std::vector<std::string> memberNames(const rapidjson::Value& object)
{
    std::vector<std::string> names;
    for (const auto& member : object.GetObject()) names.emplace_back(member.name.GetString());
    return names;
}

}  // namespace

// The window shows the library views' rows before their header's figures; a remote client's
// answer is written once the page is built, and carries them.
TEST_F(RemoteNavigationAdapterTest, TheLibraryViewsAnswerWithTheirHeadersFigures)
{
    control->setStartupPhase(3);
    token = pairAndLogin("adapter-figures");
    const std::string tracks = Util::infoLineTracks(kJazzAlbums + 3) + " - " + Util::formatDuration(60 * (kJazzAlbums + 3));
    const struct {
        Data::NavViewType view;
        std::string line;
    } cases[] = {
        {Data::NavViewType::tracksList, tracks},
        {Data::NavViewType::albumsList, Util::infoLineAlbums(kJazzAlbums + 3) + " - " + tracks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Data::navViewTypeName(c.view));
        const auto stack = ask("/view/stack", "viewType=" + std::string(Data::navViewTypeName(c.view)));
        ASSERT_EQ(stack.status, 200) << stack.body;
        EXPECT_NE(stack.body.find("\"secondaryInfoLine\":\"" + c.line + "\""), std::string::npos) << stack.body;
    }
}

TEST_F(RemoteNavigationAdapterTest, TheGenresPageItsHeaderAndTheSlicesOfAGenreComeFromTheLibrary)
{
    control->setStartupPhase(3);
    token = pairAndLogin("adapter-1");
    const std::string header =
        "{\"id\":0,\"isComplete\":true,\"type\":\"none\",\"objectSource\":\"library\",\"vignettesViewType\":\"%s\","
        "\"title\":\"\",\"secondaryInfoLine\":\"\",\"image\":\"\",\"imageShallAspectFill\":true,"
        "\"text\":\"\",\"canSortView\":true,\"canFilterView\":false,\"nbActiveFilters\":0}";
    const auto headerIn = [&](const std::string& viewType) {
        std::string text = header;
        return text.replace(text.find("%s"), 2, viewType);
    };

    const auto stack = ask("/view/stack", "viewType=localGenresBrowse");
    ASSERT_EQ(stack.status, 200);
    rapidjson::Document document;
    document.Parse(stack.body.c_str());
    ASSERT_TRUE(document.IsObject()) << stack.body;
    EXPECT_EQ(memberNames(document), (std::vector<std::string>{"navigationItem", "header", "views"}));
    EXPECT_NE(stack.body.find("\"header\":" + headerIn("rows") + ",\"views\":[{\"title\":\"\",\"viewType\":"
                                                                  "\"localGenresBrowse\","),
              std::string::npos)
        << stack.body;

    struct Case {
        std::string path;
        std::optional<std::string> body;
        int status;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"/view/header/0", std::nullopt, 200, headerIn("rows")},
        {"/view/vignettesViewType/0", "vignettesViewType=Vignettes", 200, headerIn("vignettes")},
        {"/view/header/0", std::nullopt, 200, headerIn("vignettes")},
        {"/view/header/1", std::nullopt, 404, ""},
        {"/view/filters/0", std::nullopt, 200, "{\"hasRules\":false,\"hasFilters\":false}"},
        {"/view/filters/1", std::nullopt, 404, ""},
        // The genres browser's page: every genre of the library, whatever the slice asked.
        {"/view/item", "viewType=localGenresBrowse&offset=5&limit=1", 200,
         "{\"objectType\":\"genre\",\"offset\":0,\"limit\":2,\"totalItems\":2,\"items\":["
         "{\"name\":\"Bop\",\"folderId\":{\"deviceUuid\":\"Bop\",\"relPath\":\"\"},\"children\":[]},"
         "{\"name\":\"Jazz\",\"folderId\":{\"deviceUuid\":\"Jazz\",\"relPath\":\"\"},\"children\":[]}]}"},
        {"/view/item/scrollposition", "viewType=localGenreAlbums&stringId=Jazz&firstVisibleItemIndex=7", 204, ""},
        {"/view/stack", "viewType=albumDetails&otherStringId=Library", 400, ""},  // no page for that item
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body.value_or(""));
        const auto reply = ask(c.path, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.reply);
    }
    EXPECT_EQ(controller->preferences->getValue("GenresBrowseViewType"), "2");
    EXPECT_EQ(controller->preferences->getValue("GenreAlbumsFirstVisibleAlbum"), "{\"genre\":\"Jazz\",\"albumIndex\":7}");

    // Three slices cover the genre's albums once each.
    std::vector<std::int64_t> seen;
    for (const auto& [offset, count] : std::vector<std::pair<int, std::size_t>>{{0, 10}, {10, 10}, {20, 5}}) {
        const auto slice =
            ask("/view/item", "viewType=localGenreAlbums&stringId=Jazz&offset=" + std::to_string(offset));
        ASSERT_EQ(slice.status, 200);
        rapidjson::Document page;
        page.Parse(slice.body.c_str());
        ASSERT_TRUE(page.IsObject()) << slice.body;
        EXPECT_EQ(memberNames(page),
                  (std::vector<std::string>{"objectType", "offset", "limit", "totalItems", "items", "imageAspectRatio",
                                            "initialFirstVisibleItemIndex", "totalTracks", "totalDuration"}))
            << slice.body;
        EXPECT_EQ(page["offset"].GetUint64(), static_cast<std::uint64_t>(offset));
        EXPECT_EQ(page["limit"].GetUint64(), 10u);
        EXPECT_EQ(page["totalItems"].GetUint64(), static_cast<std::uint64_t>(kJazzAlbums));
        ASSERT_EQ(page["items"].Size(), count);
        for (const auto& item : page["items"].GetArray()) seen.push_back(item["album_id"].GetInt64());
    }
    EXPECT_EQ(std::set<std::int64_t>(seen.begin(), seen.end()).size(), seen.size());

    // The library file itself, read by the sqlite3 shell, names the same albums.
    controller->libraryDatabase->close();
    const std::string expected = sqliteShell(
        library.path, "SELECT DISTINCT album_id FROM tracks WHERE genre = 'Jazz' ORDER BY album_id;");
    std::string listed;
    std::vector<std::int64_t> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    for (const auto id : sorted) listed += std::to_string(id) + "\n";
    EXPECT_EQ(listed, expected);
}

TEST_F(RemoteNavigationAdapterTest, EveryPageKindTheStartCanShowAndTheBuilderRulesAnswerOverCurl)
{
    control->setStartupPhase(3);
    token = pairAndLogin("adapter-2");
    struct Case {
        std::string body;
        int status;
        // Parts of the header that must stand in it.
        std::vector<std::string> header;
        // The content kinds of the "views", in order.
        std::vector<Data::StackContentKind> views;
    };
    const std::vector<Case> cases = {
        {"viewType=albumsList", 200, {"\"type\":\"none\"", "\"vignettesViewType\":\"vignettes\""}, {10}},
        {"viewType=tracksList", 200, {"\"vignettesViewType\":\"rows\""}, {38}},
        {"viewType=artistsList", 200, {"\"canFilterView\":true"}, {30}},
        {"viewType=albumsFavorites", 200, {"\"vignettesViewType\":\"vignettes\""}, {9}},
        {"viewType=playlistsBrowse&otherStringId=root", 200,
         {"\"imageShallAspectFill\":false", "\"otherStringId\":\"root\""}, {23}},
        {"viewType=playlistsBrowse&service=tidal&stringId=f1", 200, {"\"service\":\"tidal\",\"stringId\":\"f1\""}, {23}},
        {"viewType=dynamicsBatchAnalyzer", 200, {}, {4}},
        {"viewType=pdfViewer&stringId=booklet.pdf", 200, {"\"stringId\":\"booklet.pdf\""}, {1}},
        {"viewType=searchArtists&stringId=blue&option=true", 200, {"\"stringId\":\"blue\""}, {32}},
        {"viewType=searchTracks&stringId=blue", 200, {"\"stringId\":\"blue\""}, {36}},
        {"viewType=searchTracks", 200, {}, {36}},
        {"viewType=streamingBrowseSelection", 200, {"\"service\":\"qobuz\""}, {5}},
        {"viewType=streamingGenresSelection", 200, {"\"service\":\"tidal\""}, {6}},
        {"viewType=streamingGenresSelection&service=qobuz&integerId=3", 200, {"\"service\":\"qobuz\""}, {6}},
        {"viewType=searchRadios&stringId=late%20jazz", 200, {"\"stringId\":\"late jazz\""}, {27}},
        {"viewType=tracksFavorites", 200, {"\"vignettesViewType\":\"rows\""}, {37}},
        {"viewType=tracksFavorites&service=tidal", 200, {"\"vignettesViewType\":\"rows\""}, {44}},
        {"viewType=tracksPlayQueue", 200, {"\"vignettesViewType\":\"rows\""}, {41}},
        {"viewType=tracksHistory", 200, {"\"vignettesViewType\":\"rows\""}, {42}},
        {"viewType=localTrash", 200, {"\"vignettesViewType\":\"rows\""}, {39}},
        {"viewType=tidalMyMix&service=tidal&stringId=m1", 200,
         {"\"type\":\"playlist\"", "\"objectSource\":\"streamingTemp\""}, {}},
        {"viewType=albumDetails&otherStringId=radio&stringId=4294967296", 200,
         {"\"type\":\"album\"", "\"objectSource\":\"radio\""}, {}},
        {"viewType=tidalMyMix&stringId=m1", 400, {}, {}},
        {"viewType=albumDetails&otherStringId=Library&integerId=1", 400, {}, {}},
        {"viewType=albumDetails&otherStringId=radio&stringId=12a", 400, {}, {}},
        {"viewType=albumDetails&otherStringId=radio&stringId=-1", 400, {}, {}},
        {"viewType=albumDetails&otherStringId=library&integerId=999999", 400, {}, {}},
        // A streaming playlist whose service has no client still answers, with its tiles section.
        {"viewType=playlistDetails&service=tidal&stringId=p1", 200,
         {"\"type\":\"playlist\"", "\"objectSource\":\"streamingTemp\"", "\"vignettesViewType\":\"vignettes\""},
         {21}},
        {"viewType=playlistDetails&integerId=77&option=true", 200, {"\"vignettesViewType\":\"rows\""}, {40}},
        {"viewType=artistDetails&integerId=999999", 400, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto reply = ask("/view/stack", c.body);
        ASSERT_EQ(reply.status, c.status) << reply.body;
        if (c.status != 200) continue;
        rapidjson::Document document;
        document.Parse(reply.body.c_str());
        ASSERT_TRUE(document.IsObject() && document.HasMember("views")) << reply.body;
        for (const auto& part : c.header) EXPECT_NE(reply.body.find(part), std::string::npos) << part;
        std::vector<std::string> kinds;
        for (const auto& view : document["views"].GetArray()) kinds.emplace_back(view["viewType"].GetString());
        std::vector<std::string> expected;
        for (const auto kind : c.views) expected.emplace_back(Data::stackContentKindName(kind));
        EXPECT_EQ(kinds, expected);
    }
}

// A request for a library album's page wakes the sleeping database thread, which the page
// reads as it is made; a request for a page that reads nothing there does not, nor one that
// comes before any page has shown which library is open.
TEST_F(RemoteNavigationAdapterTest, ALibraryAlbumsRequestWakesTheSleepingDatabaseThread)
{
    const auto& navigation = control->host().navigation;
    ASSERT_TRUE(navigation.pageRequested);
    const auto asleep = [&] {
        while (!library.db->isWaitingForTasks()) std::this_thread::yield();
    };
    Data::NavItem album;
    album.viewType = Data::NavViewType::albumDetails;
    album.integerId = queryInt(*library.db, "SELECT min(album_id) FROM albums");
    album.otherStringId = "library";
    Data::NavItem browse;
    browse.viewType = Data::NavViewType::streamingBrowse;
    browse.service = Streaming::Service::Qobuz;

    asleep();
    navigation.pageRequested(album);
    EXPECT_EQ(library.db->announcedWakeUps(), 0u);

    ASSERT_TRUE(navigation.buildStackPage(album, 2));
    asleep();
    navigation.pageRequested(browse);
    EXPECT_EQ(library.db->announcedWakeUps(), 0u);
    // Another task may wake the thread between its sleep and the request, and an awake thread
    // is not woken: the request is made again once it sleeps, a bounded number of times.
    for (int tries = 0; tries < 100 && library.db->announcedWakeUps() == 0; ++tries) {
        asleep();
        navigation.pageRequested(album);
    }
    EXPECT_EQ(library.db->announcedWakeUps(), 1u);
}

TEST_F(RemoteNavigationAdapterTest, TheFavouriteTracksSortDocumentAndItsStoredSort)
{
    control->setStartupPhase(3);
    token = pairAndLogin("adapter-3");
    controller->preferences->setValue("LocalFavoriteTracksSortCriteria", "3");
    controller->preferences->setValue("LocalFavoriteTracksSortAscending", "1");
    const auto stack = ask("/view/stack", "viewType=tracksFavorites");
    ASSERT_EQ(stack.status, 200) << stack.body;
    rapidjson::Document document;
    document.Parse(stack.body.c_str());
    ASSERT_TRUE(document.IsObject() && document.HasMember("header")) << stack.body;
    const auto id = std::to_string(document["header"]["id"].GetInt64());
    EXPECT_NE(stack.body.find("\"canSortView\":true"), std::string::npos) << stack.body;

    const auto sort = ask("/view/sort/" + id);
    ASSERT_EQ(sort.status, 200);
    rapidjson::Document options;
    options.Parse(sort.body.c_str());
    ASSERT_TRUE(options.IsObject()) << sort.body;
    EXPECT_NE(sort.body.find("\"sortSingleCriteriaOnly\":true"), std::string::npos) << sort.body;
    EXPECT_NE(sort.body.find("\"criteriaIndex\":3,\"ascending\":true"), std::string::npos) << sort.body;
    EXPECT_NE(sort.body.find("\"canRevertCriterias\":false"), std::string::npos) << sort.body;

    // A new sort for every view is stored; one the page does not offer changes nothing.
    const auto set = ask("/view/sort/" + id, "sortCriterias=[{\"criteriaIndex\":1,\"ascending\":false}]&setCriteriasForAllViews=true");
    EXPECT_EQ(set.status, 200) << set.body;
    EXPECT_EQ(controller->preferences->getValue("LocalFavoriteTracksSortCriteria"), "1");
    EXPECT_EQ(controller->preferences->getValue("LocalFavoriteTracksSortAscending"), "0");
    ask("/view/sort/" + id, "sortCriterias=[{\"criteriaIndex\":9,\"ascending\":true}]&setCriteriasForAllViews=true");
    EXPECT_EQ(controller->preferences->getValue("LocalFavoriteTracksSortCriteria"), "1");
}

// A client that is told of no change keeps its list views for the slices it asks next; each
// slice asked after the library changed is read from the library as it is then, whatever the
// list and whatever the change: an import's new artist, album or track is listed, a renamed
// one under its new name, a removed one no more. A companion that asked for the artists while
// the first import ran was shown the library before it for good.
TEST_F(RemoteNavigationAdapterTest, AClientToldOfNoChangeIsAnsweredFromTheLibraryAsItIsAfterEveryChange)
{
    control->setStartupPhase(3);
    token = pairAndLogin("adapter-told-nothing");
    // The form of a page's first section, as a client sends it back.
    const auto sectionOf = [&](const std::string& page) {
        const auto stack = ask("/view/stack", "viewType=" + page);
        rapidjson::Document document;
        document.Parse(stack.body.c_str());
        std::string form;
        if (!document.IsObject() || !document.HasMember("views") || !document["views"].IsArray() ||
            document["views"].Empty())
            return form;
        for (const auto& member : document["views"][0].GetObject()) {
            const std::string name = member.name.GetString();
            if (name != "viewType" && name != "integerId" && name != "stringId") continue;
            form += (form.empty() ? "" : "&") + name + "=" +
                    (member.value.IsString() ? std::string(member.value.GetString())
                                             : member.value.IsInt64() ? std::to_string(member.value.GetInt64()) : "");
        }
        return form;
    };
    struct Case {
        const char* what;
        const char* page;
        const char* sql;   // the change: its SQL, or the rows this test adds, named
        const char* name;  // looked for in the slice after the change
        bool listed;
    };
    const Case cases[] = {
        {"an artist added", "artistsList", "artist added", "Newcomer", true},
        {"an artist renamed", "artistsList", "UPDATE artists SET name = 'Renamed Artist', sort_name = 'Renamed Artist' "
                                             "WHERE name = 'Old Artist'", "Renamed Artist", true},
        {"an artist removed", "artistsList", "DELETE FROM artists WHERE name = 'Leaving Artist'", "Leaving Artist",
         false},
        {"an album added", "albumsList", "album added", "Album New", true},
        {"an album renamed", "albumsList", "UPDATE albums SET title = 'Album Renamed' WHERE title = 'Album 100'",
         "Album Renamed", true},
        {"a track added", "tracksList", "track added", "Track New", true},
        {"a track renamed", "tracksList", "UPDATE tracks SET title = 'Track Renamed' WHERE title = 'Track 0'",
         "Track Renamed", true},
    };
    const std::int64_t old = insertArtist(*library.db, "Old Artist");
    linkAlbumArtist(*library.db, 1, old);
    linkTrackArtist(*library.db, 1, old);
    const std::int64_t leaving = insertArtist(*library.db, "Leaving Artist");
    linkAlbumArtist(*library.db, 3, leaving);
    linkTrackArtist(*library.db, 3, leaving);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string form = sectionOf(c.page);
        ASSERT_FALSE(form.empty()) << c.page;
        const auto before = ask("/view/item", form + "&offset=0&limit=100");
        ASSERT_EQ(before.status, 200) << before.body;
        const std::string quoted = std::string("\"") + c.name + "\"";
        ASSERT_NE(before.body.find(quoted) != std::string::npos, c.listed) << "the slice before the change";
        const std::string change = c.sql;
        if (change == "artist added") {
            const std::int64_t artist = insertArtist(*library.db, "Newcomer");
            linkAlbumArtist(*library.db, 2, artist);
            linkTrackArtist(*library.db, 2, artist);
        } else if (change == "album added") {
            insertTrack(*library.db, "Track of the new album", insertAlbum(*library.db, "Album New"));
        } else if (change == "track added") {
            insertTrack(*library.db, "Track New", 1);
        } else {
            execSql(*library.db, change);
        }
        const auto after = ask("/view/item", form + "&offset=0&limit=100");
        ASSERT_EQ(after.status, 200) << after.body;
        const bool shown = after.body.find(quoted) != std::string::npos;
        EXPECT_EQ(shown, c.listed) << (c.listed ? "not listed after the change" : "still listed after the change");
    }
}

}  // namespace TestFile_presenters_navigation_RemoteNavigationAdapterTest
