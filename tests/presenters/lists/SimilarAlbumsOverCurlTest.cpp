// SPDX-License-Identifier: GPL-3.0-or-later
// The similar-albums section of a streaming album page and the albums of an iTunes playlist,
// as a remote client asks for them with curl: pages of the TIDAL similar albums, answered on
// the client's own thread, fetched on as the client pages past them; the Qobuz section asking
// for its genre's best sellers; a page too long for one slice; and an iTunes playlist's albums
// before and after its library file exists, with the totals sqlite3 counts.

#include "controller/app/Services.h"
#include "foundation/records/StackContentKind.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "tests/presenters/lists/ItunesExportFile.h"
#include "tests/presenters/lists/ScriptedGridClient.h"
#include "tests/presenters/navigation/NavigationServerFixture.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace TestFile_presenters_lists_SimilarAlbumsOverCurlTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
using Streaming::Service;

namespace {

class SimilarAlbumsOverCurl : public NavigationServerFixture {
protected:
    // Two albums of the iTunes playlist's tracks (12, 13 and 14) and one outside it.
    void fillLibrary() override
    {
        struct Row {
            const char* album;
            std::int64_t itunesId;
            int seconds;
        };
        std::map<std::string, std::int64_t> albums;
        for (const Row& row : {Row{"Alpha", 12, 100}, Row{"Alpha", 13, 50}, Row{"Beta", 14, 30}, Row{"Gamma", 99, 7}}) {
            if (!albums.count(row.album)) albums[row.album] = insertAlbum(*library.db, row.album);
            const auto track = insertTrack(*library.db, std::string(row.album) + std::to_string(row.itunesId),
                                           albums[row.album]);
            execSql(*library.db, "UPDATE tracks SET itunes_persistent_id = " + std::to_string(row.itunesId) +
                                     ", total_time_seconds = " + std::to_string(row.seconds) +
                                     " WHERE track_id = " + std::to_string(track));
        }
    }
    void configureHost(Remote::RemoteHost& host) override
    {
        NavigationServerFixture::configureHost(host);
        tidal->pageSize = 25;
        tidal->otherThread = true;
        qobuz->otherThread = true;
        Streaming::StreamingServiceRegistry::Setup setup;
        setup.preferences = controller->preferences;
        setup.makeClient = [this](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            if (service == Service::TIDAL) return tidal;
            if (service == Service::Qobuz) return qobuz;
            return std::make_shared<Streaming::UnavailableServiceClient>(service);
        };
        controller->services = std::make_unique<Controller::Services>();
        controller->services->streamingRegistry = Streaming::StreamingServiceRegistry::create(setup);
        controller->services->iTunesLibrary = Platform::xmlITunesLibrary([this] { return exportFile; }, nullptr);
    }
    CurlReply itunesAlbums(std::int64_t playlist)
    {
        return ask(token, "viewType=" + std::string(Data::stackContentKindName(11)) + "&integerId=" +
                              std::to_string(playlist) + "&offset=0&limit=10");
    }
    // What sqlite3 counts for those persistent ids, read from a copy of the library file.
    std::string sqliteTotals(const std::string& ids)
    {
        const std::string copy = library.path + ".peer";
        std::filesystem::copy_file(library.path, copy, std::filesystem::copy_options::overwrite_existing);
        return sqliteShell(copy, "SELECT count(*) || ' ' || sum(total_time_seconds) FROM tracks WHERE "
                                 "itunes_persistent_id IN (" + ids + ");");
    }
    CurlReply similar(const std::string& service, const std::string& more, std::size_t offset, std::size_t limit)
    {
        return ask(token, "viewType=" + std::string(Data::stackContentKindName(15)) + "&service=" + service +
                              "&stringId=al1" + more + "&offset=" + std::to_string(offset) +
                              "&limit=" + std::to_string(limit));
    }
    static rapidjson::Document parsed(const CurlReply& reply)
    {
        rapidjson::Document document;
        EXPECT_EQ(reply.status, 200) << reply.body;
        document.Parse(reply.body.c_str());
        EXPECT_TRUE(document.IsObject()) << reply.body;
        return document;
    }
    static std::vector<std::string> titles(const rapidjson::Document& page)
    {
        std::vector<std::string> found;
        if (!page.IsObject() || !page.HasMember("items")) return found;
        for (const auto& item : page["items"].GetArray()) found.emplace_back(item["title"].GetString());
        return found;
    }

    std::shared_ptr<ScriptedGridClient> tidal = std::make_shared<ScriptedGridClient>(Service::TIDAL, 60);
    std::shared_ptr<ScriptedGridClient> qobuz = std::make_shared<ScriptedGridClient>(Service::Qobuz, 5);
    TempDir exports;
    std::string exportFile = exports.file("Library.xml");
    std::string token;
};

std::vector<std::string> named(const char* prefix, int from, int to)
{
    std::vector<std::string> out;
    for (int n = from; n < to; ++n) out.push_back(prefix + std::to_string(n));
    return out;
}

}  // namespace

TEST_F(SimilarAlbumsOverCurl, TidalPagesComeFromTheServiceAndFollowTheClientPastTheFirstPage)
{
    control->setStartupPhase(3);
    token = pairAndLogin("similar-albums");

    const auto first = parsed(similar("tidal", "", 0, 10));
    EXPECT_STREQ(first["objectType"].GetString(), "album");
    EXPECT_EQ(first["totalItems"].GetUint64(), 60u);
    EXPECT_EQ(titles(first), named("A", 0, 10));
    ASSERT_FALSE(first["items"].GetArray().Empty());
    const auto& tile = first["items"][0];
    EXPECT_STREQ(tile["service"].GetString(), "tidal");
    EXPECT_STREQ(tile["streamingId"].GetString(), "a0");
    EXPECT_STREQ(tile["subtitle"].GetString(), "Artist 0");

    // Beyond the 25 tiles held: the next page of the service first.
    const auto later = parsed(similar("tidal", "", 30, 10));
    EXPECT_EQ(titles(later), named("A", 30, 40));
    EXPECT_EQ(later["totalItems"].GetUint64(), 60u);
    EXPECT_EQ(tidal->requestLog(), (std::vector<std::string>{"similar al1 0 25", "similar al1 25 25"}));

    // One slice is at most a thousand tiles.
    EXPECT_EQ(similar("tidal", "", 0, 5000).status, 400);
}

TEST_F(SimilarAlbumsOverCurl, QobuzAsksForItsGenresBestSellers)
{
    control->setStartupPhase(3);
    token = pairAndLogin("similar-qobuz");

    const auto page = parsed(similar("qobuz", "&otherIntegerId=112", 0, 10));
    EXPECT_EQ(titles(page), named("A", 0, 5));
    EXPECT_EQ(page["totalItems"].GetUint64(), 5u);
    EXPECT_EQ(qobuz->requestLog(), (std::vector<std::string>{"albums best-sellers,112 0 20"}));
}

TEST_F(SimilarAlbumsOverCurl, AnItunesPlaylistsAlbumsComeOnceItsLibraryFileExists)
{
    control->setStartupPhase(3);
    token = pairAndLogin("itunes-albums");

    // No library file yet: the grid answers, empty.
    const auto missing = parsed(itunesAlbums(500));
    EXPECT_EQ(missing["totalItems"].GetUint64(), 0u);
    EXPECT_TRUE(missing["items"].GetArray().Empty());

    // Playlist 501 holds 13, 14 and 12, and an item the library does not hold.
    writeItunesExport(exportFile, {{1, 12}, {2, 13}, {3, 14}, {4, 77}}, 501, {2, 3, 1, 4});
    const auto page = parsed(itunesAlbums(501));
    auto found = titles(page);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(page["totalItems"].GetUint64(), 2u);
    // The totals the page sends are those the shell counts.
    EXPECT_EQ(sqliteTotals("13,14,12,77"), "3 180.0\n");
    EXPECT_EQ(page["totalTracks"].GetInt64(), 3);
    EXPECT_DOUBLE_EQ(page["totalDuration"].GetDouble(), 180.0);
}

}  // namespace TestFile_presenters_lists_SimilarAlbumsOverCurlTest
