// SPDX-License-Identifier: GPL-3.0-or-later
// The track lists of library playlists behind a running remote server: curl asks /view/item
// for a plain playlist (its own order, a track twice), a smart playlist and a folder, and
// each page lists, in order, the tracks the sqlite3 shell selects from the same file; a client
// that opens the Tracks page again reads only the slice it asks for.

#include "foundation/records/StackContentKind.h"
#include "library/playlists/Playlist.h"
#include "presenters/lists/LocalGenreAlbumsListModel.h"
#include "tests/presenters/lists/LocalPlaylistRows.h"
#include "tests/presenters/navigation/NavigationServerFixture.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"

#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <map>

namespace TestFile_presenters_lists_LocalPlaylistTracksOverCurlTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

class LocalPlaylistTracksOverCurl : public NavigationServerFixture {
protected:
    void fillLibrary() override
    {
        std::vector<std::int64_t> ids;
        for (const auto& [title, genre] : std::vector<std::pair<const char*, const char*>>{
                 {"Delta", "Jazz"}, {"Alpha", "Rock"}, {"Charlie", "Jazz"}, {"Bravo", "Pop"}}) {
            const auto id = insertTrack(*library.db, title);
            execSql(*library.db, std::string("UPDATE tracks SET total_time_seconds = 60, genre = '") + genre +
                                     "' WHERE track_id = " + std::to_string(id));
            ids.push_back(id);
        }
        Data::LibraryPreferences(*library.db).setLibraryTrackListSortDescriptors({{0, true}});
        plain = save("Mixed", Data::PlaylistType::normal);
        Data::Playlist(library.db.get(), plain).appendTracks({ids[2], ids[0], ids[3], ids[0]});
        folder = save("Shelf", Data::PlaylistType::folder);
        const auto inner = save("Inner", Data::PlaylistType::normal, folder);
        Data::Playlist(library.db.get(), inner).appendTracks({ids[1]});
        smart = save("Jazz", Data::PlaylistType::smart, folder,
                     Data::Predicate::toJsonText(Controller::LocalGenreAlbumsListModel::genrePredicate("Jazz")));
        innerId = inner;
        spare = ids[3];
    }
    std::int64_t save(const std::string& title, Data::PlaylistType type, std::optional<std::int64_t> parent = {},
                      std::optional<std::string> predicate = {})
    {
        return saveLocalPlaylist(*library.db, title, type, parent, std::move(predicate));
    }
    // The titles of one playlist's page, one a line.
    std::string titles(std::int64_t playlist, std::uint64_t& total)
    {
        const auto reply = ask(token, "viewType=" + std::string(Data::stackContentKindName(38)) +
                                          "&integerId=" + std::to_string(playlist) + "&offset=0&limit=50");
        EXPECT_EQ(reply.status, 200) << reply.body;
        rapidjson::Document page;
        page.Parse(reply.body.c_str());
        EXPECT_TRUE(page.IsObject()) << reply.body;
        if (!page.IsObject() || !page.HasMember("items")) return {};
        EXPECT_STREQ(page["objectType"].GetString(), "track");
        total = page["totalItems"].GetUint64();
        std::string text;
        for (const auto& item : page["items"].GetArray()) text += std::string(item["title"].GetString()) + "\n";
        return text;
    }

    std::string token;
    std::int64_t plain = 0, folder = 0, smart = 0, innerId = 0, spare = 0;
};

}  // namespace

TEST_F(LocalPlaylistTracksOverCurl, EachPlaylistPageListsWhatTheShellSelects)
{
    control->setStartupPhase(3);
    token = pairAndLogin("playlist-tracks");
    struct Case {
        const char* what;
        std::int64_t playlist;
        std::string sql;
    };
    const std::vector<Case> cases = {
        {"a plain playlist in its own order", plain,
         "SELECT t.title FROM playlists_tracks p JOIN tracks t ON t.track_id = p.track_id WHERE p.playlist_id = " +
             std::to_string(plain) + " ORDER BY p.position"},
        {"a smart playlist by title", smart, "SELECT title FROM tracks WHERE genre = 'Jazz' ORDER BY title"},
        {"a folder by title", folder,
         "SELECT title FROM tracks WHERE genre = 'Jazz' OR track_id IN (SELECT track_id FROM playlists_tracks WHERE "
         "playlist_id = " + std::to_string(innerId) + ") ORDER BY title"},
    };
    std::vector<std::pair<std::string, std::uint64_t>> pages;
    for (const auto& c : cases) {
        std::uint64_t total = 0;
        const std::string listed = titles(c.playlist, total);
        pages.emplace_back(listed, total);
    }
    // A playlist the library does not hold has no list.
    const auto missing = ask(token, "viewType=tracksLocal&integerId=9999&offset=0&limit=5");
    EXPECT_NE(missing.status, 200) << missing.body;

    // The shell opens the file once the library has let it go.
    library.db->close();
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(cases[n].what);
        const std::string expected = sqliteShell(library.path, cases[n].sql);
        EXPECT_EQ(pages[n].first, expected);
        EXPECT_EQ(pages[n].second, static_cast<std::uint64_t>(std::count(expected.begin(), expected.end(), '\n')));
    }
}

TEST_F(LocalPlaylistTracksOverCurl, AClientHoldingAFolderIsToldWhenAPlaylistInItGainsATrack)
{
    control->setStartupPhase(3);
    controller->remoteControl = control;
    token = pairAndLogin("playlist-events", true);
    const auto first = ask(token, "viewType=tracksLocal&integerId=" + std::to_string(folder) + "&offset=0&limit=50");
    ASSERT_EQ(first.status, 200) << first.body;
    rapidjson::Document page;
    page.Parse(first.body.c_str());
    ASSERT_TRUE(page.IsObject()) << first.body;
    const std::int64_t view = page["viewId"].GetInt64();
    const auto before = page["totalItems"].GetUint64();

    const std::string script = sourceDir() + "/tests/remote/event_client.py";
    const std::string address = "ws://127.0.0.1:" + std::to_string(port) + "/playbackevents";
    auto client = std::async(std::launch::async, [&] {
        return runPeer({"/usr/bin/python3", script, address, token,
                        R"([{"untilContains":"\"type\":\"view\"","count":1}])"});
    });
    ASSERT_TRUE(pumpUntil([&] { return control->currentServer()->connectionCount() == 1; }));
    // Bravo joins the plain playlist inside the folder: its row is traced to a covered playlist.
    ASSERT_TRUE(Data::Playlist(library.db.get(), innerId).appendTracks({spare}));
    ASSERT_TRUE(pumpUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto result = client.get();
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const std::string expected = "\"R{\\\"type\\\":\\\"view\\\",\\n\\\"id\\\":" + std::to_string(view) + "}\"";
    EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;

    const auto after = ask(token, "viewType=tracksLocal&integerId=" + std::to_string(folder) + "&offset=0&limit=50");
    rapidjson::Document again;
    again.Parse(after.body.c_str());
    ASSERT_TRUE(again.IsObject()) << after.body;
    EXPECT_EQ(again["totalItems"].GetUint64(), before + 1);
}

// A companion app reading the library pass after pass opens the Tracks page again for each
// pass: the first slice of each later pass reads what it holds (the rows the library steps
// through, counted on the program's own connection), the same at 1,000 and 10,000 tracks, at
// the top, the middle and the end, and answers the same bytes as the first pass's slice there.
TEST_F(LocalPlaylistTracksOverCurl, AClientOpeningTheTracksPageAgainReadsOnlyItsSlice)
{
    control->setStartupPhase(3);
    token = pairAndLogin("listing-again");
    std::atomic<long> rows{0};
    library.db->runSync([&] {
        sqlite3_trace_v2(
            library.db->connection().handle(), SQLITE_TRACE_ROW,
            [](unsigned, void* context, void*, void*) {
                ++*static_cast<std::atomic<long>*>(context);
                return 0;
            },
            &rows);
    });
    // The first view of the page, as the stack document names it.
    const auto openPage = [&] {
        const auto stack = curl({"-H", "X-App-Auth: " + token, "--data", "viewType=tracksList", url("/view/stack")});
        EXPECT_EQ(stack.status, 200) << stack.body;
        rapidjson::Document document;
        document.Parse(stack.body.c_str());
        std::string form;
        if (!document.IsObject() || !document.HasMember("views") || document["views"].Empty()) {
            ADD_FAILURE() << stack.body;
            return form;
        }
        const auto& view = document["views"][0];
        form = "viewType=" + std::string(view["viewType"].GetString());
        if (view.HasMember("integerId")) form += "&integerId=" + std::to_string(view["integerId"].GetInt64());
        return form;
    };
    constexpr std::size_t kLimit = 100;
    std::map<int, std::vector<long>> stepped;
    int held = 4;
    for (const int tracks : {1000, 10000}) {
        SCOPED_TRACE(std::to_string(tracks) + " tracks");
        inOneTransaction(*library.db, [&] {
            for (; held < tracks; ++held) insertTrack(*library.db, "Track " + std::to_string(100000 + held));
        });
        const std::size_t places[] = {0, std::size_t(tracks) / 2, std::size_t(tracks) - kLimit};
        // The first pass reads the list whole for its first slice.
        std::vector<std::string> first;
        const std::string view = openPage();
        for (const std::size_t offset : places) {
            const auto reply = ask(token, view + "&offset=" + std::to_string(offset) + "&limit=" + std::to_string(kLimit));
            ASSERT_EQ(reply.status, 200) << reply.body;
            first.push_back(reply.body);
        }
        for (std::size_t n = 0; n < std::size(places); ++n) {
            SCOPED_TRACE("slice at " + std::to_string(places[n]));
            const std::string again = openPage();
            library.db->runSync([&] { rows = 0; });
            const auto reply = ask(token, again + "&offset=" + std::to_string(places[n]) + "&limit=" + std::to_string(kLimit));
            stepped[tracks].push_back(library.db->runSync([&] { return rows.load(); }));
            ASSERT_EQ(reply.status, 200) << reply.body;
            EXPECT_EQ(reply.body, first[n]);
            rapidjson::Document page;
            page.Parse(reply.body.c_str());
            ASSERT_TRUE(page.IsObject() && page.HasMember("items")) << reply.body;
            EXPECT_EQ(page["totalItems"].GetUint64(), std::uint64_t(tracks));
            EXPECT_EQ(page["items"].Size(), kLimit);
            // The slice's records and the list's margins around them, a few rows each.
            EXPECT_LE(stepped[tracks].back(), long(4 * (kLimit + 99) + 20));
        }
    }
    library.db->runSync([&] { sqlite3_trace_v2(library.db->connection().handle(), 0, nullptr, nullptr); });
    for (std::size_t n = 0; n < stepped[1000].size(); ++n) EXPECT_LE(stepped[10000][n], stepped[1000][n] + 20) << n;
}

}  // namespace TestFile_presenters_lists_LocalPlaylistTracksOverCurlTest
