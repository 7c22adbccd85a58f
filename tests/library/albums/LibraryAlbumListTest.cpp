// The album grid of the library and of plain playlists and folders on a 30-track library,
// each tile order checked against the sqlite3 shell running the same grouping and order.

#include "library/albums/LibraryAlbumList.h"
#include "library/db/LibraryDatabase.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

using namespace Corvelane::Data;
using namespace Corvelane::Testing;
using Corvelane::Controller::VignetteItem;
using Corvelane::Streaming::Service;

namespace {

// Six library albums of five tracks each; album 1 mixes two genres; one streaming album.
struct Fixture : LibraryFile {
    std::vector<int64_t> albums;
    std::vector<int64_t> tracks;

    Fixture()
    {
        const char* titles[] = {"Mingus Ah Um", "Blue Train", "Kind of Blue", "Art Blakey", "Zen", "Afro Blue"};
        const char* genres[] = {"Jazz", "Bop", "Modal", "Bop", "Ambient", "Latin"};
        const char* artists[] = {"Mingus", "Coltrane", "Davis", "Blakey", "Eno", "Santamaria"};
        for (int a = 0; a < 6; ++a) {
            const int64_t album = insertAlbum(*db, titles[a]);
            albums.push_back(album);
            linkAlbumArtist(*db, album, insertArtist(*db, artists[a]));
            execSql(*db, "UPDATE albums SET sort_binary_album_artists = collated_string('" + std::string(artists[a])
                             + "'), parent_dev_or_strmid = '" + (a == 4 ? "offline" : "dev") + "'"
                             + (a == 2 ? ", favorite_date = 2451544.5, frontcover_image_id = NULL" : "")
                             + " WHERE album_id = " + std::to_string(album));
            for (int t = 0; t < 5; ++t) {
                const int64_t track = insertTrack(*db, std::string(titles[a]) + " " + std::to_string(t), album);
                tracks.push_back(track);
                const std::string genre = (a == 0 && t >= 3) ? "Blues" : genres[a];
                execSql(*db, "UPDATE tracks SET genre = '" + genre + "', year = " + std::to_string(1955 + a)
                                 + ", track_number = " + std::to_string(t + 1) + " WHERE track_id = "
                                 + std::to_string(track));
            }
        }
        execSql(*db, "UPDATE tracks SET sort_binary_album = (SELECT sort_binary_title FROM albums WHERE "
                     "albums.album_id = tracks.album_id), sort_binary_album_artists = (SELECT "
                     "sort_binary_album_artists FROM albums WHERE albums.album_id = tracks.album_id)");
        streamingAlbum = insertAlbum(*db, "Streamed", 1);
        execSql(*db, "UPDATE albums SET service_id = 2, parent_dev_or_strmid = 'tidal-77' WHERE album_id = "
                         + std::to_string(streamingAlbum));
        streamingTrack = insertTrack(*db, "Streamed track", streamingAlbum, 1);
    }
    int64_t streamingAlbum = 0;
    int64_t streamingTrack = 0;

    int64_t playlist(const std::string& title, int type, std::optional<int64_t> parent,
                     const std::vector<int64_t>& members)
    {
        execSql(*db, "INSERT INTO playlists (title, type, parent_id) VALUES ('" + title + "', " + std::to_string(type)
                         + ", " + (parent ? std::to_string(*parent) : std::string("NULL")) + ")");
        const int64_t id = queryInt(*db, "SELECT max(playlist_id) FROM playlists");
        int position = 0;
        for (int64_t track : members)
            execSql(*db, "INSERT INTO playlists_tracks (playlist_id, track_id, position) VALUES (" + std::to_string(id)
                             + ", " + std::to_string(track) + ", " + std::to_string(position++) + ")");
        return id;
    }
};

std::string listed(const std::vector<VignetteItem>& items, bool withGroup)
{
    std::string text;
    for (const VignetteItem& item : items)
        text += std::to_string(item.albumId) + (withGroup ? "|" + item.groupingKeyValue : std::string()) + "\n";
    return text;
}

}  // namespace

TEST(LibraryAlbumList, LibraryTilesInTheShellsOrder)
{
    Fixture fixture;
    struct Case {
        const char* why;
        std::optional<std::vector<TrackSortDescriptor>> descriptors;
        bool grouped;
        bool withGroup;
        const char* shellTail;  // GROUP BY and ORDER BY of the same query
    };
    const std::vector<Case> cases = {
        {"no descriptors: by the album key of the tracks", std::nullopt, false, false,
         "GROUP BY album.album_id ORDER BY tracks.sort_binary_album"},
        {"an empty list orders like none", std::vector<TrackSortDescriptor>{}, true, false,
         "GROUP BY album.album_id ORDER BY tracks.sort_binary_album"},
        {"grouped by genre: an album of two genres gives two tiles", std::vector<TrackSortDescriptor>{{4, true}}, true,
         true, "GROUP BY album.album_id, tracks.genre ORDER BY tracks.genre ASC"},
        {"grouped by album artist, descending",
         std::vector<TrackSortDescriptor>{{3, false}, {2, true}}, true, false,
         "GROUP BY album.album_id, tracks.sort_binary_album_artists ORDER BY tracks.sort_binary_album_artists DESC, "
         "tracks.sort_binary_album ASC"},
        {"grouped by year", std::vector<TrackSortDescriptor>{{16, false}}, true, true,
         "GROUP BY album.album_id, tracks.year ORDER BY tracks.year DESC"},
        {"grouped asked with a title key: one tile per album", std::vector<TrackSortDescriptor>{{0, true}}, true,
         false, "GROUP BY album.album_id ORDER BY tracks.sort_binary_title ASC"},
    };
    std::vector<std::string> ours;
    for (const Case& c : cases) {
        std::vector<VignetteItem> items{VignetteItem{}};
        queryLibraryItems(std::nullopt, c.descriptors, c.grouped, 0, *fixture.db, {"dev"}, {}, items);
        ours.push_back(listed(items, c.withGroup));
        for (const VignetteItem& item : items) {
            if (c.withGroup) {
                EXPECT_EQ(item.groupPredValue, item.groupingKeyValue) << c.why;
            }
        }
    }

    std::vector<VignetteItem> items;
    queryLibraryItems(std::nullopt, std::nullopt, false, 0, *fixture.db, {"dev"}, {}, items);
    ASSERT_EQ(items.size(), 6u) << "the streaming album is no library album";
    for (const VignetteItem& item : items) {
        EXPECT_EQ(item.playable, item.albumId != fixture.albums[4]) << item.title;
        EXPECT_EQ(item.favorite, item.albumId == fixture.albums[2]) << item.title;
        EXPECT_EQ(item.sortText, item.title);
        EXPECT_FALSE(item.subtitle.empty());
    }
    std::vector<VignetteItem> grouped;
    queryLibraryItems(std::nullopt, std::vector<TrackSortDescriptor>{{3, true}}, true, 0, *fixture.db, {"dev"}, {},
                      grouped);
    ASSERT_FALSE(grouped.empty());
    EXPECT_EQ(grouped[0].groupingKeyValue, "Blakey");
    EXPECT_EQ(grouped[0].groupPredValue, queryText(*fixture.db, "SELECT sort_binary_album_artists FROM albums WHERE "
                                                                "album_id = " + std::to_string(fixture.albums[3])))
        << "the raw key bytes";

    fixture.db->close();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string select = cases[i].withGroup ? "SELECT album.album_id, " + std::string(cases[i].shellTail).substr(
                                                            std::string(cases[i].shellTail).find(", ") + 2,
                                                            std::string(cases[i].shellTail).find(" ORDER BY")
                                                                - std::string(cases[i].shellTail).find(", ") - 2)
                                                      : std::string("SELECT album.album_id");
        EXPECT_EQ(ours[i], sqliteShell(fixture.path, select + " FROM albums AS album JOIN tracks ON tracks.album_id = "
                                                              "album.album_id WHERE album.source = 0 "
                                                       + cases[i].shellTail + ";"))
            << cases[i].why;
    }
}

TEST(LibraryAlbumList, PlainPlaylistsAndFoldersListEachAlbumOnce)
{
    Fixture fixture;
    const auto& t = fixture.tracks;
    const int64_t folder = fixture.playlist("Folder", 2, std::nullopt, {});
    const int64_t first = fixture.playlist("First", 0, folder, {t[0], t[1], t[5]});
    const int64_t sub = fixture.playlist("Sub", 2, folder, {});
    fixture.playlist("Second", 0, sub, {t[6], t[10], fixture.streamingTrack});
    fixture.playlist("Smart", 1, folder, {});
    execSql(*fixture.db, "UPDATE playlists SET parent_id = " + std::to_string(sub) + " WHERE playlist_id = "
                             + std::to_string(folder));  // a parent cycle never loops the walk

    std::vector<VignetteItem> items;
    Playlist folderRecord(fixture.db.get());
    folderRecord.playlistId = folder;
    folderRecord.type = PlaylistType::folder;
    queryLibraryItems(folderRecord, std::nullopt, false, 0, *fixture.db, {"dev"}, {Service::TIDAL}, items);
    std::vector<int64_t> ids;
    for (const VignetteItem& item : items)
        ids.push_back(item.albumId);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int64_t>{fixture.albums[0], fixture.albums[1], fixture.albums[2],
                                         fixture.streamingAlbum}));
    for (const VignetteItem& item : items) {
        if (item.albumId != fixture.streamingAlbum)
            continue;
        EXPECT_EQ(item.service, Service::TIDAL);
        EXPECT_EQ(item.streamingId, "tidal-77");
        EXPECT_EQ(item.objectSource, ObjectSource::streamingTemp);
        EXPECT_TRUE(item.playable);
    }
    queryLibraryItems(folderRecord, std::nullopt, false, 0, *fixture.db, {"dev"}, {}, items);
    for (const VignetteItem& item : items) {
        if (item.albumId == fixture.streamingAlbum) {
            EXPECT_FALSE(item.playable) << "its service is not usable now";
        }
    }

    Playlist plain(fixture.db.get());
    plain.playlistId = first;
    queryLibraryItems(plain, std::vector<TrackSortDescriptor>{{2, false}}, false, 0, *fixture.db, {"dev"}, {}, items);
    const std::string ours = listed(items, false);
    Playlist unsaved(fixture.db.get());
    queryLibraryItems(unsaved, std::nullopt, false, 0, *fixture.db, {}, {}, items);
    EXPECT_TRUE(items.empty()) << "a playlist without id has no tiles";

    fixture.db->close();
    EXPECT_EQ(ours, sqliteShell(fixture.path, "SELECT album.album_id FROM tracks JOIN albums album ON tracks.album_id "
                                              "= album.album_id JOIN playlists_tracks plTr ON tracks.track_id = "
                                              "plTr.track_id WHERE plTr.playlist_id IN (" + std::to_string(first)
                                                  + ") GROUP BY album.album_id ORDER BY tracks.sort_binary_album DESC;"));
}

TEST(LibraryAlbumList, ComposerTilesShowTheAlbumOrTheGroupedTrackComposer)
{
    Fixture fixture;
    const int64_t bach = insertArtist(*fixture.db, "Bach"), handel = insertArtist(*fixture.db, "Handel");
    execSql(*fixture.db, "UPDATE albums SET composer_id = " + std::to_string(bach) + " WHERE album_id = "
                             + std::to_string(fixture.albums[0]));
    execSql(*fixture.db, "UPDATE tracks SET composer_id = " + std::to_string(handel) + " WHERE album_id = "
                             + std::to_string(fixture.albums[1]));

    std::vector<VignetteItem> items;
    queryLibraryItems(std::nullopt, std::vector<TrackSortDescriptor>{{5, true}}, false, 1, *fixture.db, {"dev"}, {},
                      items);
    ASSERT_EQ(items.size(), 6u);
    for (const VignetteItem& item : items) {
        EXPECT_EQ(item.subtitle, item.albumId == fixture.albums[0] ? "Bach" : "") << item.title;
        EXPECT_EQ(item.sortText, item.albumId == fixture.albums[0] ? "Bach" : "") << item.title;
    }

    queryLibraryItems(std::nullopt, std::vector<TrackSortDescriptor>{{5, true}}, true, 1, *fixture.db, {"dev"}, {},
                      items);
    ASSERT_EQ(items.size(), 6u);
    for (const VignetteItem& item : items) {
        const bool handelAlbum = item.albumId == fixture.albums[1];
        EXPECT_EQ(item.subtitle, handelAlbum ? "Handel" : "") << item.title;
        EXPECT_EQ(item.groupingKeyValue, handelAlbum ? "Handel" : "") << item.title;
        EXPECT_EQ(item.groupPredValue, handelAlbum ? std::to_string(handel) : "") << item.title;
    }
}
