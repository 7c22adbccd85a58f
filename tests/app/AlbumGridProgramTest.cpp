// SPDX-License-Identifier: GPL-3.0-or-later
// The albums grid of the window, grouped by year over a library of three albums of one year
// each: a file of one album retagged by another program redraws only its year's section of
// the grid, as the grid's debug log says. Over two albums with red and blue covers, the tile
// of the album that plays shows the playing veil and its button pauses, read from the
// window's pixels and the desktop's media player interface. A backup of the user's data
// restored from a companion app brings a lost favourite back onto the open favourites page.
// Grouped by album artist from the sort editor, the grid's headings read on the accessibility
// bus are the artists' names while the page stays open, and go when the box is unticked.

#include "tests/app/WindowSession.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestFile_app_AlbumGridProgramTest {

using namespace Corvelane;

namespace {

// The library of two albums of one track each, "first" on "First Record" and "second" on
// "Second Record", long enough to be still playing when paused; each file carries its front
// cover: red for the first, blue for the second. Empty when made, else what went wrong.
std::string makeRedAndBlueAlbums(const Testing::TempHome& home)
{
    const std::vector<std::string> colours = {"red", "blue"};
    const auto cover = [&](const std::string& path, std::size_t index) -> std::string {
        const std::string picture = home.dir().file(colours[index] + ".png");
        if (Testing::runCommand("convert -size 300x300 xc:" + colours[index] + " " + Testing::shellQuote(picture)) != 0)
            return "convert failed";
        if (Testing::runCommand("metaflac " + Testing::shellQuote("--import-picture-from=3||||" + picture) + " " +
                                Testing::shellQuote(path)) != 0)
            return "metaflac failed";
        return {};
    };
    return Testing::makeProgramFlacLibrary(home, home.dir().file("music"), {"first", "second"}, 120,
                                           {"First Record", "Second Record"}, {}, cover);
}

// What a session prints as the first tile's button pauses the player and plays again.
std::vector<std::string> pausedAndPlayedAgain()
{
    return {"pause button shown", "player Paused", "paused tile tile0 play", "paused tile mark kept", "player Playing",
            "resumed tile tile0 pause"};
}

std::vector<std::string> linesInOrder(const std::vector<std::vector<std::string>>& parts)
{
    std::vector<std::string> lines;
    for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

}  // namespace

TEST(AlbumGridProgram, AnAlbumRetaggedOutsideRedrawsOnlyItsYearsSection)
{
    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1,
                                                             {"Alpha", "Beta", "Gamma"}, {"2001", "2002", "2003"});
    ASSERT_TRUE(made.empty()) << made;
    // Sorted by year, then by title, and grouped by the year.
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                  "('SourceListStartupView', 'localAlbums'), "
                                  "('LibraryAlbumCollectionIsGrouping', '1'), "
                                  "('LibraryAlbumCollectionSortDescriptors', '[{\"key\":16,\"asc\":true},{\"key\":2,\"asc\":true}]')");
    Testing::WindowSession window(home);
    const int status = window.run("album_grid_reload_session.sh", {music});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    // Section 0 carries the page header; sections 1 to 3 hold the years in order. The first fill
    // inserts them into the grid on show, or, where the library answered before the page was
    // shown, fills the grid whole.
    const bool inserted =
        window.missingInOrder({"first fill: Grid reloaded sections none; deleted none; inserted 0,1,2,3; of 4"})
            .empty();
    const bool filledWhole = window.missingInOrder({"first fill: Grid reloaded every section of 4"}).empty();
    EXPECT_TRUE(inserted || filledWhole) << window.output << window.programLog();
    const std::string missing = window.missingInOrder(
        {"after the retag: Grid reloaded sections 1; deleted none; inserted none; of 4", "exit 0"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
}

TEST(AlbumGridProgram, GroupedByAlbumArtistFromTheSortEditorItsHeadingsAreTheArtistsNamesAtOnce)
{
    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::vector<std::string> artists = {"Ann Arbor", "Bo Diddley", "Cy Coleman"};
    const auto albumArtist = [&](const std::string& path, std::size_t index) -> std::string {
        return Testing::runCommand("metaflac " + Testing::shellQuote("--set-tag=ALBUMARTIST=" + artists[index]) + " " +
                                   Testing::shellQuote(path)) == 0
                   ? std::string()
                   : "metaflac failed";
    };
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second", "third"}, 1,
                                                             {"Gamma", "Alpha", "Beta"}, {}, albumArtist);
    ASSERT_TRUE(made.empty()) << made;
    // Sorted by album artist, the grid's own first order, and not grouped yet.
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                  "('SourceListStartupView', 'localAlbums'), "
                                  "('LibraryAlbumCollectionIsGrouping', '0'), "
                                  "('LibraryAlbumCollectionSortDescriptors', '[{\"key\":3,\"asc\":true}]')");
    Testing::WindowSession window(home);
    const int status = window.run("album_grouping_session.py", {window.shots.string()});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    // The headings are the names of the library's album artists, each over its album.
    std::string names = Testing::sqliteShell(
        library, "SELECT group_concat(name, '|') FROM (SELECT DISTINCT artist.name FROM albums_artists link "
                 "JOIN artists artist ON artist.artist_id = link.artist_id ORDER BY artist.sort_name)");
    names.erase(names.find_last_not_of('\n') + 1);
    EXPECT_EQ(names, "Ann Arbor|Bo Diddley|Cy Coleman");
    const std::string missing = window.missingInOrder({"window mapped", "tiles shown", "headings before none",
                                                       "sort editor shown", "headings after the save " + names,
                                                       "headings after unticking none"});
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
}

TEST(AlbumGridProgram, TheTileOfTheAlbumThatPlaysShowsThePlayingVeilAndItsButtonPauses)
{
    Testing::TempHome home;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string made = makeRedAndBlueAlbums(home);
    ASSERT_TRUE(made.empty()) << made;
    Testing::sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                                  "('SourceListStartupView', 'localAlbums'), ('AlbumCollectionViewCellSize', '200')");
    Testing::WindowSession window(home);
    const int status = window.run("tile_playing_session.py", {window.shots.string()});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder({
        "window mapped",
        "covers shown tile0 tile1",
        "before play bare",
        "first veil shown",
        "first playing tile0 pause",
        "player Playing",
        "first tile marked",
        "second tile bare",
        "pause button shown",
        "player Paused",
        "paused tile tile0 play",
        "play button shown",
        "paused tile mark kept",
        "second playing tile1 pause",
        "mark moved yes",
    });
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
}

TEST(AlbumGridProgram, ARestoredFavouriteAlbumShowsOnTheOpenFavouritesPageAndTheCompanionAppIsTold)
{
    Testing::TempHome home;
    const std::string music = home.dir().file("music");
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string made = Testing::makeProgramFlacLibrary(home, music, {"first", "second"}, 1,
                                                             {"First Record", "Second Record"});
    ASSERT_TRUE(made.empty()) << made;
    Testing::WindowSession window(home);
    const int status =
        window.run("restore_favorites_session.py", {library, window.shots.string(), home.dir().file("backup.json")});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder({
        "favourite 200",
        "backup 204",
        "backed-up albums ['First Record']",
        "favourite taken away 200",
        "favourites left 0",
        "before the restore no album",
        "import 204",
        "restore confirmed yes",
        "album shown again yes",
    });
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
    // The favourites-changed event of each kind, for the companion app's favourites pages.
    EXPECT_TRUE(window.printed("kinds ['album', 'artist', 'track']\n")) << window.output;
    EXPECT_TRUE(window.printed("album albumsFavorites")) << window.output;
}

TEST(AlbumGridProgram, ThePlaylistsTileThatPlaysShowsThePlayingVeilItsButtonPausesAndAnAlbumTakesTheMark)
{
    Testing::TempHome home;
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const std::string made = makeRedAndBlueAlbums(home);
    ASSERT_TRUE(made.empty()) << made;
    Testing::sqliteShell(library,
                         "INSERT INTO playlists (title, type) VALUES ('Mix', 0), ('Other', 0); "
                         "INSERT INTO playlists_tracks (playlist_id, position, track_id) "
                         "SELECT p.playlist_id, 0, t.track_id FROM playlists p JOIN tracks t "
                         "ON (p.title = 'Mix' AND t.title = 'first') OR (p.title = 'Other' AND t.title = 'second'); "
                         "INSERT OR REPLACE INTO preferences (name, value) VALUES "
                         "('SourceListStartupView', 'myPlaylists'), ('AlbumCollectionViewCellSize', '200')");
    Testing::WindowSession window(home);
    const int status = window.run("playlist_tile_playing_session.py", {window.shots.string()});
    EXPECT_EQ(status, 0) << window.output << window.programLog();
    const std::string missing = window.missingInOrder(
        linesInOrder({{"window mapped", "playlist tiles 3", "before play bare", "mix playing tile0 pause", "player Playing",
                       "mix tile marked", "other tiles bare"},
                      pausedAndPlayedAgain(),
                      {"other playing tile1 pause", "mark moved yes", "album playing tile0 pause",
                       "player Playing first", "after the album bare"}}));
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << window.programLog();
}

// The radio directory's two stations, a red picture for the first and a blue one for the
// second, each with one stream of two minutes of sound (long enough to be still playing when
// paused), on a TLS stub whose address the program's settings name. `streams` serves the
// streams' files in the directory's stead when it is set.
class StationDirectory {
public:
    struct Station {
        const char* id;
        const char* stream;
        const char* title;
        const char* colour;
    };
    static constexpr Station stations[] = {{"1234", "56", "Morning Wave", "red"}, {"5678", "57", "Evening Tide", "blue"}};

    // Empty when made, else what went wrong.
    std::string make(const Testing::TempHome& home, const std::string& streams = "")
    {
        const auto tls = Testing::makeLoopbackCertificate(home.dir().file(""));
        for (const Station& station : stations) {
            const std::string picture = home.dir().file(std::string(station.colour) + ".png");
            const std::string sound = home.dir().file(std::string(station.id) + ".flac");
            if (Testing::runCommand(std::string("convert -size 300x300 xc:") + station.colour + " " +
                                    Testing::shellQuote(picture)) != 0)
                return "convert failed";
            if (Testing::makeFixtureFile(sound, Testing::steadyToneRecipe("-r 44100 -b 16 -c 2", 120, 440, "0.5")) != 0)
                return "sox failed";
            files["/files/" + std::string(station.colour) + ".png"] = Testing::readFile(picture);
            files["/files/" + std::string(station.id) + ".flac"] = Testing::readFile(sound);
        }
        // Its high-quality list of the two stations, each station's record with its one
        // stream, and the stream's address.
        directory = std::make_unique<Testing::LoopbackHttpServer>(
            [this, streams](const Testing::LoopbackRequest& request) {
                const std::string path = request.target.substr(0, request.target.find('?'));
                if (path == "/api/airableLogin")
                    return Testing::LoopbackReply::make(200, R"({"success":true})", "application/json");
                if (path == "/api/airable/airable/radios/hq")
                    return Testing::LoopbackReply::make(200,
                                                        R"({"content":{"collection":{"size":2},"entries":[)" +
                                                            record(stations[0], true) + "," +
                                                            record(stations[1], true) + "]}}",
                                                        "application/json");
                for (const Station& station : stations) {
                    if (path == std::string("/api/airable/id/airable/radio/") + station.id)
                        return Testing::LoopbackReply::make(200, record(station, false), "application/json");
                    if (path == std::string("/api/airable/airable/play/radio/") + station.id + "/" + station.stream)
                        return Testing::LoopbackReply::make(200,
                                                            R"({"id":["airable","redirect","x"],"url":")" +
                                                                (streams.empty() ? m_base : streams) + "/files/" +
                                                                station.id + R"(.flac","content":)" +
                                                                record(station, false) + "}",
                                                            "application/json");
                }
                if (const auto file = files.find(path); file != files.end())
                    return Testing::LoopbackReply::make(200, file->second, fileType(path));
                return Testing::LoopbackReply::make(404, "{}", "application/json");
            },
            tls);
        m_base = directory->url("");
        std::filesystem::create_directories(home.configHome() + "/corvelane");
        std::ofstream(home.configHome() + "/corvelane/defaults.json")
            << "{\"OnlineServiceBaseUrl\":\"" << m_base << "\",\"TrustedCertificateFile\":\"" << tls.certificateFile
            << "\"}";
        return "";
    }

    static std::string fileType(const std::string& path)
    {
        return path.size() > 5 && path.substr(path.size() - 5) == ".flac" ? "audio/flac" : "image/png";
    }

    // Path to content: the pictures and the streams' files.
    std::map<std::string, std::string> files;
    std::unique_ptr<Testing::LoopbackHttpServer> directory;

private:
    std::string record(const Station& station, bool withPicture) const
    {
        const std::string picture = withPicture ? ",\"images\":[{\"url\":\"" + m_base + "/files/" + station.colour +
                                                      ".png\",\"width\":600}]"
                                                : "";
        return std::string("{\"id\":[\"airable\",\"radio\",") + station.id + "],\"title\":\"" + station.title +
               "\"" + picture + ",\"streams\":[{\"id\":[\"airable\",\"radio.stream\"," + station.stream +
               "],\"title\":\"" + station.title + ", 44100, stereo, x\"}]}";
    }

    std::string m_base;
};

TEST(AlbumGridProgram, AStationsTilePlaysItsStreamShowsThePlayingVeilPausesAndTheNextStationTakesTheMark)
{
    Testing::TempHome home;
    StationDirectory stations;
    ASSERT_EQ(stations.make(home), "");
    Testing::LoopbackHttpServer& directory = *stations.directory;
    // After the settings file: the session's own settings go into it beside them.
    Testing::WindowSession window(home);
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    const int status = window.run("station_tile_playing_session.py", {window.shots.string(), library});
    // What the program asked of the directory and its streams, in order, beside the session's
    // steps and the program's log: a failed run shows whether a stream was asked for again.
    std::vector<std::string> asked;
    std::string askedText = "the directory was asked:";
    for (const auto& request : directory.requests()) {
        asked.push_back(request.target);
        askedText += " " + request.target;
    }
    EXPECT_EQ(status, 0) << window.output << askedText << "\n" << window.programLog();
    const std::string missing = window.missingInOrder(
        linesInOrder({{"window mapped", "station tiles 2", "before play bare", "first playing tile0 pause",
                       "player Playing", "first tile marked", "second tile bare"},
                      pausedAndPlayedAgain(),
                      {"second playing tile1 pause", "mark moved yes"}}));
    EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << askedText << "\n"
                                 << (status == 0 ? window.programLog() : "(the program's log is above)");
    // The stations' streams, as the directory gave them.
    EXPECT_NE(std::find(asked.begin(), asked.end(), "/files/1234.flac"), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "/files/5678.flac"), asked.end());
}

// A station whose host holds its answer until the session lets it go. While it waits the
// window answers the pointer and the player does not say it plays; let go, the station
// plays; a station the user chose meanwhile plays instead, and the held one's late answer
// does not take its place.
TEST(AlbumGridProgram, AStationWhoseHostHoldsItsAnswerLeavesTheWindowAnsweringAndALaterChoiceWins)
{
    // The streams' own plain host, which holds the first station's answer, head and all.
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;
        bool released = false;
        void release()
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            changed.notify_all();
        }
    } hold;
    const std::map<std::string, std::string>* files = nullptr;
    Testing::LoopbackHttpServer streams([&](const Testing::LoopbackRequest& request) {
        const std::string path = request.target.substr(0, request.target.find('?'));
        std::unique_lock<std::mutex> lock(hold.mutex);
        if (path == "/held")
            return Testing::LoopbackReply::make(200, hold.asked && !hold.released ? "yes" : "no", "text/plain");
        if (path == "/release") {
            hold.released = true;
            hold.changed.notify_all();
            return Testing::LoopbackReply::make(200, "released", "text/plain");
        }
        if (path == "/files/1234.flac") {
            hold.asked = true;
            hold.changed.wait(lock, [&] { return hold.released; });
        }
        if (const auto file = files->find(path); file != files->end())
            return Testing::LoopbackReply::make(200, file->second, StationDirectory::fileType(path));
        return Testing::LoopbackReply::make(404, "", "text/plain");
    });
    // Its connections' threads end with it: nothing may be left waiting for a release.
    struct ReleaseAtEnd {
        Hold& hold;
        ~ReleaseAtEnd() { hold.release(); }
    } releaseAtEnd{hold};
    const struct {
        const char* mode;
        std::vector<std::string> lines;
    } rows[] = {
        {"released", {"after release Playing Morning Wave"}},
        {"superseded", {"second playing tile1 pause", "player Playing Evening Tide", "held answer dropped",
                        "after release Playing Evening Tide"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        {
            std::lock_guard<std::mutex> lock(hold.mutex);
            hold.asked = hold.released = false;
        }
        Testing::TempHome home;
        StationDirectory stations;
        ASSERT_EQ(stations.make(home, streams.url("")), "");
        files = &stations.files;
        Testing::WindowSession window(home);
        const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
        const int status =
            window.run("station_held_session.py", {window.shots.string(), library, streams.url(""), row.mode});
        hold.release();
        EXPECT_EQ(status, 0) << window.output << window.programLog();
        std::vector<std::string> expected = {"window mapped", "station tiles 2", "first asked held",
                                             "window answers yes", "while held not playing"};
        expected.insert(expected.end(), row.lines.begin(), row.lines.end());
        const std::string missing = window.missingInOrder(expected);
        EXPECT_TRUE(missing.empty()) << missing << "\n" << window.output << "\n"
                                     << (status == 0 ? window.programLog() : "(the program's log is above)");
    }
}

}  // namespace TestFile_app_AlbumGridProgramTest
