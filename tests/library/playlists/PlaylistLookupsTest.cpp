// SPDX-License-Identifier: GPL-3.0-or-later
// Lookups over many playlist rows: search, titles, artists, storage folders, children and
// subtrees.

#include "library/playlists/Playlist.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace TestFile_library_playlists_PlaylistLookupsTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

std::int64_t insertPlaylist(LibraryDatabase& database, const std::string& title, int type,
                            std::optional<std::int64_t> parent = std::nullopt)
{
    return database.runSync([&] {
        Platform::SqliteStatement statement(database.connection(),
                                            "INSERT INTO playlists (title, type, parent_id) VALUES (?, ?, ?)");
        statement.bindText(1, title).bindInt64(2, type).bindOptionalInt64(3, parent);
        statement.run();
        return database.connection().lastInsertRowid();
    });
}

void addTrack(LibraryDatabase& database, std::int64_t playlistId, std::int64_t trackId)
{
    execSql(database, "INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (" +
                          std::to_string(playlistId) + ", (SELECT COUNT(*) FROM playlists_tracks WHERE playlist_id = " +
                          std::to_string(playlistId) + "), " + std::to_string(trackId) + ")");
}

std::string titles(const std::vector<Playlist>& records)
{
    std::string text;
    for (const auto& record : records) text += (text.empty() ? "" : ",") + record.title;
    return text;
}

}  // namespace

TEST(PlaylistLookups, SearchFindsOnePageOfUserPlaylistsAndCountsAll)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    for (int i = 0; i < 12; ++i) insertPlaylist(db, "Road trip " + std::to_string(i), i % 3);
    insertPlaylist(db, "Road history", 18);
    insertPlaylist(db, "Quiet evening", 0);

    std::vector<std::int64_t> ids{99};
    EXPECT_EQ(Playlist::searchFts("", db, 0, 5, ids), 0);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(Playlist::searchFts("road", db, 0, 5, ids), 12);
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(Playlist::searchFts("road", db, 10, 5, ids), 12);
    EXPECT_EQ(ids.size(), 2u);
    // Whatever is typed, it is a search text, never part of the statement.
    EXPECT_EQ(Playlist::searchFts("\"road' OR 1=1 --", db, 0, 50, ids), 0);
}

TEST(PlaylistLookups, TitlesArtistsAndChildren)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    const std::int64_t folder = insertPlaylist(db, "Folder", 2);
    const std::int64_t inner = insertPlaylist(db, "inner", 2, folder);
    insertPlaylist(db, "Mix", 0);
    const std::int64_t smartMix = insertPlaylist(db, "Mix", 1, folder);
    insertPlaylist(db, "Unused kind", 7);
    const std::int64_t history = insertPlaylist(db, "com.corvelane.history", 18);
    const std::int64_t zebra = insertPlaylist(db, "zebra", 0);
    const std::int64_t apple = insertPlaylist(db, "Apple", 0);

    const std::int64_t artist = insertArtist(db, "Ann");
    const std::int64_t other = insertArtist(db, "Bob");
    const std::int64_t t1 = insertTrack(db, "t1");
    const std::int64_t t2 = insertTrack(db, "t2");
    linkTrackArtist(db, t1, artist);
    linkTrackArtist(db, t2, artist);
    linkTrackArtist(db, t2, other);
    addTrack(db, zebra, t1);
    addTrack(db, zebra, t2);
    addTrack(db, apple, t2);
    addTrack(db, history, t1);

    struct Case {
        const char* behaviour;
        std::string found;
        std::string expected;
    };
    auto byTitle = [&](const char* title) {
        const auto found = Playlist::findByTitle(title, db);
        return found ? titles(*found) + "/" + std::to_string(found->size()) : std::string("none");
    };
    std::vector<Playlist> records;
    Playlist::playlistsWithArtist(artist, db, records);
    const std::string withArtist = titles(records);
    Playlist::childrenOf(std::nullopt, db, records);
    const std::string top = titles(records);
    const bool topHasNoParent =
        std::none_of(records.begin(), records.end(), [](const Playlist& p) { return p.parentId.has_value(); });
    const bool unusedReadsNormal = std::any_of(records.begin(), records.end(), [](const Playlist& p) {
        return p.title == "Unused kind" && p.type == PlaylistType::normal;
    });
    Playlist(&db, folder).children(records);
    const std::string below = titles(records);
    Playlist(Streaming::Service::Qobuz, "1").children(records);

    const Case cases[] = {
        {"both playlists of one title", byTitle("Mix"), "Mix,Mix/2"},
        {"a title only a special playlist bears", byTitle("com.corvelane.history"), "none"},
        {"a stored kind without a name is no user playlist", byTitle("Unused kind"), "none"},
        {"no such title", byTitle("nothing"), "none"},
        {"playlists with the artist by title, each once, the history left out", withArtist, "Apple,zebra"},
        {"top level by title without case, special rows too", top,
         "Apple,com.corvelane.history,Folder,Mix,Unused kind,zebra"},
        {"children of a folder", below, "inner,Mix"},
        {"a streaming record has no children: the list stays", titles(records), "inner,Mix"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.found, c.expected) << c.behaviour;
    EXPECT_TRUE(topHasNoParent);
    EXPECT_TRUE(unusedReadsNormal);
    EXPECT_EQ(Playlist(&db, inner).subtreePlaylistIds(), std::set<std::int64_t>{inner});
    EXPECT_EQ(Playlist(&db, folder).subtreePlaylistIds(), (std::set<std::int64_t>{folder, smartMix}));
}

TEST(PlaylistLookups, PlaylistsWithTracksUnderAFolderCutAtItsBoundary)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    const char* paths[] = {"Music/Jazz/a.flac", "Music/Jazz Standards/b.flac", "music/jazz/c.flac",
                           "Music/JazzX/d.flac", "Music/Jazz/Live/e.flac"};
    std::vector<std::int64_t> playlists;
    for (const char* path : paths) {
        const std::int64_t playlist = insertPlaylist(db, path, 0);
        addTrack(db, playlist, insertTrack(db, path, std::nullopt, 0, path));
        playlists.push_back(playlist);
    }
    const std::int64_t streaming = insertPlaylist(db, "streaming", 0);
    addTrack(db, streaming, insertTrack(db, "s", std::nullopt, 1, "Music/Jazz/s.flac"));

    struct Case {
        const char* device;
        const char* folder;
        std::set<std::int64_t> expected;
    };
    const Case cases[] = {
        {"dev", "Music/Jazz", {playlists[0], playlists[4]}},
        {"dev", "Music/Jazz/", {playlists[0], playlists[4]}},
        {"dev", "music/jazz", {playlists[2]}},  // paths keep their case
        {"dev", "Music/Jazz/Live", {playlists[4]}},
        {"dev", "Music/Ja%", {}},               // no character is a pattern
        {"dev", "Music/Jaz_", {}},
        {"dev", "", {playlists.begin(), playlists.end()}},
        {"other", "Music/Jazz", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Playlist::playlistsWithTracksUnder(db, c.device, c.folder), c.expected) << c.folder;
}

}  // namespace TestFile_library_playlists_PlaylistLookupsTest
