// SPDX-License-Identifier: GPL-3.0-or-later
// The album grid of the library and of plain playlists and folders on a 30-track library,
// each tile order checked against the sqlite3 shell running the same grouping and order; the
// high-resolution badge of albums beyond CD quality.

#include "library/albums/LibraryAlbumList.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>

namespace TestFile_library_albums_LibraryAlbumListTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;
using Corvelane::Controller::VignetteItem;
using Corvelane::Streaming::Service;

namespace {

// Six library albums of five tracks each; album 1 mixes two genres; one streaming album.
struct Fixture : LibraryFile {
    // Library albums and tracks in the order they were added: track t of album a is tracks[a * 5 +
    // t], so tracks[9] is the last track of "Blue Train" and tracks[27] the third of "Afro Blue".
    // The streaming album and its track are kept apart below.
    std::vector<int64_t> albums;
    std::vector<int64_t> tracks;

    Fixture()
    {
        // The three arrays run in parallel, one entry for each album. The titles are not in
        // alphabetical order, so tiles listed in the order of their ids fail the order checks.
        const char* titles[] = {"Mingus Ah Um", "Blue Train", "Kind of Blue", "Art Blakey", "Zen", "Afro Blue"};
        const char* genres[] = {"Jazz", "Bop", "Modal", "Bop", "Ambient", "Latin"};
        const char* artists[] = {"Mingus", "Coltrane", "Davis", "Blakey", "Eno", "Santamaria"};
        for (int a = 0; a < 6; ++a) {
            const int64_t album = insertAlbum(*db, titles[a]);
            albums.push_back(album);
            linkAlbumArtist(*db, album, insertArtist(*db, artists[a]));
            // Album 4 stands on the device "offline", which the tests do not pass as available, so
            // its tile is not playable. Album 2 is the one favorite and has no front cover.
            execSql(*db, "UPDATE albums SET sort_binary_album_artists = collated_string('" + std::string(artists[a])
                             + "'), parent_dev_or_strmid = '" + (a == 4 ? "offline" : "dev") + "'"
                             + (a == 2 ? ", favorite_date = 2451544.5, frontcover_image_id = NULL" : "")
                             + " WHERE album_id = " + std::to_string(album));
            for (int t = 0; t < 5; ++t) {
                const int64_t track = insertTrack(*db, std::string(titles[a]) + " " + std::to_string(t), album);
                tracks.push_back(track);
                // The last two tracks of album 0 are "Blues" and its first three "Jazz", so
                // grouping by genre gives this album two tiles.
                const std::string genre = (a == 0 && t >= 3) ? "Blues" : genres[a];
                // Years run from 1955 for album 0 to 1960 for album 5. A rule "from 1957"
                // therefore selects albums 2 to 5, and "from 1959" albums 4 and 5.
                execSql(*db, "UPDATE tracks SET genre = '" + genre + "', year = " + std::to_string(1955 + a)
                                 + ", track_number = " + std::to_string(t + 1) + " WHERE track_id = "
                                 + std::to_string(track));
            }
        }
        // Tiles are ordered by columns of the tracks, so the albums' keys are copied there. This
        // has to follow the loop, which sets the album artists' keys. The streaming track is
        // inserted later and gets no copy from this statement.
        execSql(*db, "UPDATE tracks SET sort_binary_album = (SELECT sort_binary_title FROM albums WHERE "
                     "albums.album_id = tracks.album_id), sort_binary_album_artists = (SELECT "
                     "sort_binary_album_artists FROM albums WHERE albums.album_id = tracks.album_id)");
        // The last argument is the source: 1 here, while the shell queries take library albums as
        // source 0. Service number 2 is read back as Service::TIDAL in the folder test.
        streamingAlbum = insertAlbum(*db, "Streamed", 1);
        execSql(*db, "UPDATE albums SET service_id = 2, parent_dev_or_strmid = 'tidal-77' WHERE album_id = "
                         + std::to_string(streamingAlbum));
        streamingTrack = insertTrack(*db, "Streamed track", streamingAlbum, 1);
    }
    int64_t streamingAlbum = 0;
    int64_t streamingTrack = 0;

    // Adds a playlist and returns its id. Type 0 is a plain playlist, 1 a smart one and 2 a
    // folder. Members get positions from 0 in the order given, and a track given twice gets two
    // rows. The title goes into the SQL text as it stands, so it must hold no single quote.
    int64_t playlist(const std::string& title, int type, std::optional<int64_t> parent,
                     const std::vector<int64_t>& members)
    {
        execSql(*db, "INSERT INTO playlists (title, type, parent_id) VALUES ('" + title + "', " + std::to_string(type)
                         + ", " + (parent ? std::to_string(*parent) : std::string("NULL")) + ")");
        // The new row is taken to be the one with the highest id, so nothing else may add
        // playlists between the two statements.
        const int64_t id = queryInt(*db, "SELECT max(playlist_id) FROM playlists");
        int position = 0;
        for (int64_t track : members)
            execSql(*db, "INSERT INTO playlists_tracks (playlist_id, track_id, position) VALUES (" + std::to_string(id)
                             + ", " + std::to_string(track) + ", " + std::to_string(position++) + ")");
        return id;
    }
};

// Writes the tiles as the sqlite3 shell prints rows in its default list mode, with "|" between
// columns and a line break after each row, so that both texts can be compared directly. An album
// of two genres gives two lines, such as "1|Blues" and "1|Jazz".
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
        // No list and an empty list are separate cases here, and both must give the order of the
        // album key.
        std::optional<std::vector<TrackSortDescriptor>> descriptors;
        bool grouped;
        bool withGroup;
        const char* shellTail;  // GROUP BY and ORDER BY of the same query
    };
    // A descriptor is a sort key's number and whether it ascends; the shell text beside it shows
    // the column meant, so {4, true} is tracks.genre ASC. The first descriptor is also the
    // grouping key when grouping is asked for, except for the title key 0, which keeps one tile
    // per album.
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
        // The list starts with one blank tile, so a query that appended to its result instead of
        // replacing it would print an extra line and fail the comparison.
        std::vector<VignetteItem> items{VignetteItem{}};
        queryLibraryItems(std::nullopt, std::nullopt, c.descriptors, c.grouped, 0, *fixture.db, {"dev"}, {}, items);
        ours.push_back(listed(items, c.withGroup));
        for (const VignetteItem& item : items) {
            // For genre and year the shown group text and the value used to select the group are
            // the same. Grouping by album artist is left out here since its value is the raw sort
            // key, which is checked separately below.
            if (c.withGroup) {
                EXPECT_EQ(item.groupPredValue, item.groupingKeyValue) << c.why;
            }
        }
    }

    std::vector<VignetteItem> items;
    // {"dev"} names the devices available now and the empty list after it the usable streaming
    // services. Together they decide whether a tile is playable, not whether it is listed.
    queryLibraryItems(std::nullopt, std::nullopt, std::nullopt, false, 0, *fixture.db, {"dev"}, {}, items);
    ASSERT_EQ(items.size(), 6u) << "the streaming album is no library album";
    for (const VignetteItem& item : items) {
        EXPECT_EQ(item.playable, item.albumId != fixture.albums[4]) << item.title;
        EXPECT_EQ(item.favorite, item.albumId == fixture.albums[2]) << item.title;
        EXPECT_EQ(item.sortText, item.title);
        EXPECT_FALSE(item.subtitle.empty());
    }
    std::vector<VignetteItem> grouped;
    queryLibraryItems(std::nullopt, std::nullopt, std::vector<TrackSortDescriptor>{{3, true}}, true, 0, *fixture.db, {"dev"}, {},
                      grouped);
    ASSERT_FALSE(grouped.empty());
    // In ascending order "Blakey" comes before the other five artists. The shown group is the
    // artist's name, while the value that selects the group is the key stored with albums[3].
    EXPECT_EQ(grouped[0].groupingKeyValue, "Blakey");
    EXPECT_EQ(grouped[0].groupPredValue, queryText(*fixture.db, "SELECT sort_binary_album_artists FROM albums WHERE "
                                                                "album_id = " + std::to_string(fixture.albums[3])))
        << "the raw key bytes";

    // The shell opens the same file, so the database is closed first. This is why the tiles of all
    // cases were collected in ours beforehand.
    fixture.db->close();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Cases that print the group need its column in the SELECT as well. It is cut out of the
        // GROUP BY text, between the first ", " and " ORDER BY": "GROUP BY album.album_id,
        // tracks.genre ORDER BY ..." gives "tracks.genre". A case with withGroup set must
        // therefore group by exactly two columns.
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
    // The tree is Folder with First, Sub and Smart, and Second inside Sub. First holds tracks of
    // albums 0 and 1, Second of albums 1 and 2 and the streaming album, so album 1 is reached
    // twice and must still give one tile.
    const int64_t folder = fixture.playlist("Folder", 2, std::nullopt, {});
    const int64_t first = fixture.playlist("First", 0, folder, {t[0], t[1], t[5]});
    const int64_t sub = fixture.playlist("Sub", 2, folder, {});
    fixture.playlist("Second", 0, sub, {t[6], t[10], fixture.streamingTrack});
    // This smart playlist has no rule stored, so it adds nothing to the folder's tiles.
    fixture.playlist("Smart", 1, folder, {});
    execSql(*fixture.db, "UPDATE playlists SET parent_id = " + std::to_string(sub) + " WHERE playlist_id = "
                             + std::to_string(folder));  // a parent cycle never loops the walk

    std::vector<VignetteItem> items;
    Playlist folderRecord(fixture.db.get());
    folderRecord.playlistId = folder;
    folderRecord.type = PlaylistType::folder;
    queryLibraryItems(folderRecord, std::nullopt, std::nullopt, false, 0, *fixture.db, {"dev"}, {Service::TIDAL}, items);
    std::vector<int64_t> ids;
    for (const VignetteItem& item : items)
        ids.push_back(item.albumId);
    // Only the set of albums matters here, so the ids are sorted. The expected list is already
    // ascending, as the streaming album was inserted last.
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
    // The same folder is read with no usable service. The streaming album's tile is expected to
    // stay in the grid and only lose its playable state.
    queryLibraryItems(folderRecord, std::nullopt, std::nullopt, false, 0, *fixture.db, {"dev"}, {}, items);
    for (const VignetteItem& item : items) {
        if (item.albumId == fixture.streamingAlbum) {
            EXPECT_FALSE(item.playable) << "its service is not usable now";
        }
    }

    Playlist plain(fixture.db.get());
    plain.playlistId = first;
    queryLibraryItems(plain, std::nullopt, std::vector<TrackSortDescriptor>{{2, false}}, false, 0, *fixture.db, {"dev"}, {}, items);
    const std::string ours = listed(items, false);
    // The list still holds the tiles of the query before, so this also shows that a playlist
    // without an id clears the result instead of leaving it untouched.
    Playlist unsaved(fixture.db.get());
    queryLibraryItems(unsaved, std::nullopt, std::nullopt, false, 0, *fixture.db, {}, {}, items);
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
    // The two composers are set at different levels: Bach on the record of album 0 but not on its
    // tracks, Handel on the tracks of album 1 but not on its record. Each query below can
    // therefore show only one of them.
    const int64_t bach = insertArtist(*fixture.db, "Bach"), handel = insertArtist(*fixture.db, "Handel");
    execSql(*fixture.db, "UPDATE albums SET composer_id = " + std::to_string(bach) + " WHERE album_id = "
                             + std::to_string(fixture.albums[0]));
    execSql(*fixture.db, "UPDATE tracks SET composer_id = " + std::to_string(handel) + " WHERE album_id = "
                             + std::to_string(fixture.albums[1]));

    std::vector<VignetteItem> items;
    // The 1 after the grouping flag makes the tiles show composers; the other tests pass 0.
    // Without grouping the composer comes from the album's record, so album 1 has an empty
    // subtitle in spite of its tracks.
    queryLibraryItems(std::nullopt, std::nullopt, std::vector<TrackSortDescriptor>{{5, true}}, false, 1, *fixture.db, {"dev"}, {},
                      items);
    ASSERT_EQ(items.size(), 6u);
    for (const VignetteItem& item : items) {
        EXPECT_EQ(item.subtitle, item.albumId == fixture.albums[0] ? "Bach" : "") << item.title;
        EXPECT_EQ(item.sortText, item.albumId == fixture.albums[0] ? "Bach" : "") << item.title;
    }

    // Grouped by composer, a tile shows the composer of its tracks, so now Handel appears and Bach
    // does not. There are still six tiles, since the tracks of an album share one composer or have
    // none.
    queryLibraryItems(std::nullopt, std::nullopt, std::vector<TrackSortDescriptor>{{5, true}}, true, 1, *fixture.db, {"dev"}, {},
                      items);
    ASSERT_EQ(items.size(), 6u);
    for (const VignetteItem& item : items) {
        const bool handelAlbum = item.albumId == fixture.albums[1];
        EXPECT_EQ(item.subtitle, handelAlbum ? "Handel" : "") << item.title;
        EXPECT_EQ(item.groupingKeyValue, handelAlbum ? "Handel" : "") << item.title;
        // The group is selected by the composer's artist id written as text, not by the name
        // shown. Albums without a track composer have an empty value.
        EXPECT_EQ(item.groupPredValue, handelAlbum ? std::to_string(handel) : "") << item.title;
    }
}

namespace {

Predicate yearFrom(int64_t year)
{
    return Predicate(PredicateExpression::forKey(PredicateKey::year), PredicateExpression(year),
                     ComparisonType::greaterThanOrEqualTo);
}

Predicate genreIsNot(const std::string& genre)
{
    return Predicate(PredicateExpression::forKey(PredicateKey::genre), PredicateExpression(genre),
                     ComparisonType::notEqualTo);
}

// Stores the rule as JSON text in the playlist's row. The row must already exist, since an UPDATE
// that matches no row changes nothing, and a record loaded earlier has to be loaded again to see
// the rule.
void storeRule(LibraryFile& library, int64_t playlistId, const Predicate& rule)
{
    library.db->runSync([&] {
        auto s = Corvelane::Data::TrackSql::prepare(library.db->connection(),
                                                    "UPDATE playlists SET predicate = ? WHERE playlist_id = ?");
        s->bindText(1, Predicate::toJsonText(rule)).bindInt64(2, playlistId);
        s->stepResult();
    });
}

}  // namespace

// A smart playlist reads its albums through its rule; a folder reads its smart playlists in
// one statement and its plain ones in another, and the merged tiles keep the order one
// statement over both would give.
TEST(LibraryAlbumList, TheHighResolutionBadgeGoesToAlbumsBeyondCdQuality)
{
    Fixture fixture;
    struct Case {
        const char* why;
        int sampleRate;
        int bitdepth;
        bool badge;
    };
    // The badge needs more than 16 bits or a rate above 48000; either one is enough. So 44100 at
    // 24 bits has it and 48000 at 16 bits does not. Unknown values, stored as 0, give no badge.
    const Case cases[] = {
        {"CD quality", 44100, 16, false},
        {"24 bits at the CD's rate", 44100, 24, true},
        {"a rate above 48 kHz at 16 bits", 96000, 16, true},
        {"48 kHz at 16 bits is no more than CD quality", 48000, 16, false},
        {"24 bits at 96 kHz", 96000, 24, true},
        {"nothing known", 0, 0, false},
    };
    // Case i is written to album i, so the table can hold no more cases than the fixture has
    // albums, which is six.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        execSql(*fixture.db, "UPDATE albums SET sample_rate = " + std::to_string(cases[i].sampleRate) + ", bitdepth = "
                                 + std::to_string(cases[i].bitdepth) + " WHERE album_id = "
                                 + std::to_string(fixture.albums[i]));
    std::vector<VignetteItem> items;
    queryLibraryItems(std::nullopt, std::nullopt, std::nullopt, false, 0, *fixture.db, {"dev"}, {}, items);
    ASSERT_EQ(items.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Tiles come in the order of their titles and not of the cases, so each one is looked up
        // by album id. The assertion after it stops the test before a missing tile is
        // dereferenced.
        const auto tile = std::find_if(items.begin(), items.end(),
                                       [&](const VignetteItem& item) { return item.albumId == fixture.albums[i]; });
        ASSERT_NE(tile, items.end()) << cases[i].why;
        EXPECT_EQ(tile->hiRes, cases[i].badge) << cases[i].why;
    }
}

TEST(LibraryAlbumList, SmartPlaylistsAndMixedFoldersInTheShellsOrder)
{
    Fixture fixture;
    const auto& t = fixture.tracks;
    const int64_t smart = fixture.playlist("From 1957", 1, std::nullopt, {});
    storeRule(fixture, smart, yearFrom(1957));
    const int64_t everything = fixture.playlist("Everything", 1, std::nullopt, {});
    // A rule may be a bare constant instead of a comparison. The constant true selects the
    // library's tracks but not the streaming one, as the shell query with source = 0 shows.
    storeRule(fixture, everything, Predicate(true));
    const int64_t folder = fixture.playlist("Folder", 2, std::nullopt, {});
    const int64_t late = fixture.playlist("From 1959", 1, folder, {});
    storeRule(fixture, late, yearFrom(1959));
    const int64_t sub = fixture.playlist("Sub", 2, folder, {});
    // Tracks 0, 1 and 3 are of album 0, two "Jazz" and one "Blues"; track 5 is of album 1 and
    // track 20 of album 4. Album 4 is from 1959, so the smart playlist selects it too, and the
    // folder has to merge the two finds into one tile.
    const int64_t plain = fixture.playlist("Plain", 0, sub, {t[0], t[1], t[3], t[5], t[20], fixture.streamingTrack});

    const std::string smartRows = "FROM albums album JOIN tracks ON tracks.album_id = album.album_id WHERE "
                                  "album.source = 0 AND tracks.year >= 1957";
    // One statement over the folder's tracks: those its rule selects and those its plain
    // playlist holds (of any source).
    const std::string folderRows =
        "FROM albums album JOIN tracks ON tracks.album_id = album.album_id WHERE tracks.track_id IN (SELECT track_id "
        "FROM tracks WHERE source = 0 AND year >= 1959 UNION SELECT track_id FROM playlists_tracks WHERE playlist_id = "
        + std::to_string(plain) + ")";
    struct Case {
        const char* why;
        int64_t playlistId;
        int type;
        // The filter narrows what the playlist gives; it is passed beside the record and is no
        // part of its stored rule.
        std::optional<Predicate> filter;
        std::optional<std::vector<TrackSortDescriptor>> descriptors;
        bool grouped;
        std::string shell;
    };
    // In the filtered smart case, albums 2 to 5 pass the year and "Ambient" drops album 4, which
    // leaves Modal, Latin and Bop in descending order. In the filtered folder case, "Jazz" takes
    // away tracks 0 and 1, but album 0 stays because its track 3 is "Blues".
    const std::vector<Case> cases = {
        {"smart, by album key", smart, 1, std::nullopt, std::nullopt, false,
         "SELECT album.album_id " + smartRows + " GROUP BY album.album_id ORDER BY tracks.sort_binary_album"},
        {"smart with a filter, grouped by genre", smart, 1, genreIsNot("Ambient"),
         std::vector<TrackSortDescriptor>{{4, false}, {2, true}}, true,
         "SELECT album.album_id, tracks.genre " + smartRows
             + " AND " + Predicate::toSqlLiteral(genreIsNot("Ambient"), "tracks") + " GROUP BY album.album_id, tracks.genre ORDER BY tracks.genre DESC, "
               "tracks.sort_binary_album ASC"},
        {"a rule that is the constant true lists the library", everything, 1, std::nullopt, std::nullopt, false,
         "SELECT album.album_id FROM albums album JOIN tracks ON tracks.album_id = album.album_id WHERE album.source "
         "= 0 GROUP BY album.album_id ORDER BY tracks.sort_binary_album"},
        {"folder: an album both parts give is listed once", folder, 2, std::nullopt, std::nullopt, false,
         "SELECT album.album_id " + folderRows + " GROUP BY album.album_id ORDER BY tracks.sort_binary_album"},
        {"folder, descending titles", folder, 2, std::nullopt, std::vector<TrackSortDescriptor>{{2, false}}, false,
         "SELECT album.album_id " + folderRows + " GROUP BY album.album_id ORDER BY tracks.sort_binary_album DESC"},
        {"folder grouped by genre: one tile per album and genre", folder, 2, std::nullopt,
         std::vector<TrackSortDescriptor>{{4, true}, {2, false}}, true,
         "SELECT album.album_id, tracks.genre " + folderRows
             + " GROUP BY album.album_id, tracks.genre ORDER BY tracks.genre ASC, tracks.sort_binary_album DESC"},
        {"folder with a filter: both parts narrowed", folder, 2, genreIsNot("Jazz"), std::nullopt, false,
         "SELECT album.album_id " + folderRows
             + " AND " + Predicate::toSqlLiteral(genreIsNot("Jazz"), "tracks") + " GROUP BY album.album_id ORDER BY tracks.sort_binary_album"},
    };
    std::vector<std::string> ours;
    for (const Case& c : cases) {
        Playlist record(fixture.db.get());
        record.playlistId = c.playlistId;
        record.type = static_cast<PlaylistType>(c.type);
        // The record is read from its row after the rules were stored, so it carries them into the
        // query.
        Playlist::load(record, c.playlistId);
        std::vector<VignetteItem> items;
        queryLibraryItems(record, c.filter, c.descriptors, c.grouped, 0, *fixture.db, {"dev"}, {Service::TIDAL},
                          items);
        ours.push_back(listed(items, c.grouped));
        // An empty listing would equal an empty answer of the shell, so a case that selects
        // nothing could pass without checking the order at all.
        EXPECT_FALSE(items.empty()) << c.why;
    }

    // The playlist has a member row, but as a smart playlist it is read only through its rule. The
    // list starts with one blank tile to show that the result is cleared.
    Playlist noRule(fixture.db.get());
    noRule.playlistId = fixture.playlist("No rule", 1, std::nullopt, {t[0]});
    noRule.type = PlaylistType::smart;
    std::vector<VignetteItem> items{VignetteItem{}};
    queryLibraryItems(noRule, std::nullopt, std::nullopt, false, 0, *fixture.db, {"dev"}, {}, items);
    EXPECT_TRUE(items.empty()) << "a smart playlist without a rule has no tiles";

    fixture.db->close();
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ours[i], sqliteShell(fixture.path, cases[i].shell + ";")) << cases[i].why;
}

// The recently added albums take a library write in only while every kept track is still
// recent: the track added first is asked again, so that one gone out of the last days as time
// passed (here set back unwritten, as the clock would leave it) has the grid read again, as
// does that track written; what is taken in gives the tiles a whole read gives. A rule of the
// user's that reads the clock (time lets tracks in as well) or draws lots never takes writes in.
TEST(LibraryAlbumList, TheRecentlyAddedGridTakesWritesInOnlyWhileItsFirstTrackIsRecent)
{
    using Written = std::vector<std::pair<int, DbChange>>;
    // One journal entry for a changed track: the operation, the table's name and the row's id. The
    // cases that insert or delete build the same kind of entry themselves.
    const auto update = [](int64_t track) { return Written{{Corvelane::Platform::SqliteOperation::Update, {"TRACKS", track}}}; };
    struct Case {
        const char* what;
        // Writes and says what the journal holds; sets unwritten what time changes.
        std::function<Written(Fixture&, int64_t firstAdded)> write;
        // Whether albumTilesChange gives a result. When it gives none, the caller has to read the
        // whole grid again.
        bool takenIn;
    };
    // The window is 15 days, and the first added track stands at about 10 days. Setting track 27
    // to 12 days keeps it inside the window but makes it the new first one. Setting the first
    // track to 20 days puts it outside, and since the returned entry names only track 0, that move
    // has to be noticed by asking for the first track again.
    const std::vector<Case> cases = {
        {"a recent track played", [&](Fixture& f, int64_t) {
             execSql(*f.db, "UPDATE tracks SET play_count = 3 WHERE track_id = " + std::to_string(f.tracks[0]));
             return update(f.tracks[0]);
         }, true},
        {"a track added now to an old album", [&](Fixture& f, int64_t) {
             const int64_t added = insertTrack(*f.db, "Added", f.albums[3]);
             execSql(*f.db, "UPDATE tracks SET added_date = julianday('now') WHERE track_id = " + std::to_string(added));
             return Written{{Corvelane::Platform::SqliteOperation::Insert, {"TRACKS", added}}};
         }, true},
        {"an old track made recent, before the first added", [&](Fixture& f, int64_t) {
             execSql(*f.db, "UPDATE tracks SET added_date = julianday('now') - 12 WHERE track_id = " + std::to_string(f.tracks[27]));
             return update(f.tracks[27]);
         }, true},
        {"a recent track played once the first added left with time", [&](Fixture& f, int64_t first) {
             execSql(*f.db, "UPDATE tracks SET added_date = julianday('now') - 20 WHERE track_id = " + std::to_string(first));
             execSql(*f.db, "UPDATE tracks SET play_count = 3 WHERE track_id = " + std::to_string(f.tracks[0]));
             return update(f.tracks[0]);
         }, false},
        {"the first added deleted", [&](Fixture& f, int64_t first) {
             execSql(*f.db, "DELETE FROM tracks WHERE track_id = " + std::to_string(first));
             return Written{{Corvelane::Platform::SqliteOperation::Delete, {"TRACKS", first}}};
         }, false},
    };
    const std::vector<TrackSortDescriptor> sort{{17, false}, {31, false}};
    const auto ids = [](const std::vector<VignetteItem>& tiles) {
        std::vector<int64_t> read;
        for (const VignetteItem& tile : tiles) read.push_back(tile.albumId);
        return read;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes to the database, so each one gets a fresh library.
        Fixture fixture;
        // The first album's tracks added yesterday, the second's ten days ago (its last track
        // first), the others' long ago.
        execSql(*fixture.db, "UPDATE tracks SET added_date = julianday('now') - CASE album_id WHEN " +
                                 std::to_string(fixture.albums[0]) + " THEN 1 WHEN " + std::to_string(fixture.albums[1]) +
                                 " THEN 10 ELSE 400 END - coalesce(track_number, 0) * 0.01");
        // The dates are set before the grid is read. Albums 0 and 1 lie inside the window, and the
        // others, at 400 days, give no tile until a case moves one of their tracks into it.
        const Playlist recent = Playlist::localSpecialPlaylists(LocalSpecialPlaylistKind::recentlyAdded, *fixture.db);
        ASSERT_TRUE(albumTilesTakeWritesIn(recent, sort, false));
        std::vector<VignetteItem> tiles;
        queryLibraryItems(recent, std::nullopt, sort, false, 0, *fixture.db, {"dev"}, {}, tiles);
        ASSERT_EQ(ids(tiles), (std::vector<int64_t>{fixture.albums[0], fixture.albums[1]}));
        // The state is taken together with the tiles, before the write. It remembers the first
        // added track, which albumTilesChange later checks against the database.
        const auto state = albumTilesState(recent, std::nullopt, sort, false, 0, {"dev"}, {}, tiles, *fixture.db);
        ASSERT_TRUE(state.has_value());
        // tracks[9] has track number 5 on album 1, so it was added 10 + 5 * 0.01 = 10.05 days ago,
        // the earliest date inside the window.
        const int64_t first = fixture.tracks[9];
        ASSERT_EQ(state->firstAdded, first);
        const Written written = c.write(fixture, first);
        bool ownRecord = false;
        // The change is worked out from the old tiles, the old state and the journal entries,
        // after the write itself is already in the database.
        const auto change = albumTilesChange(recent, std::nullopt, sort, false, 0, {"dev"}, {}, tiles, *state, written,
                                             *fixture.db, ownRecord);
        ASSERT_EQ(change.has_value(), c.takenIn);
        if (!change) continue;
        std::vector<VignetteItem> whole;
        queryLibraryItems(recent, std::nullopt, sort, false, 0, *fixture.db, {"dev"}, {}, whole);
        // When tilesChanged is false the old tiles stay valid and are compared instead. Either way
        // the result has to match a whole read made after the write.
        EXPECT_EQ(change->tilesChanged ? ids(change->tiles) : ids(tiles), ids(whole));
        // The new state must name the track that is first now, or the next write would be judged
        // by the wrong one. After track 27 is set to 12 days, it is that track.
        EXPECT_EQ(change->state.firstAdded, queryInt(*fixture.db, "SELECT track_id FROM tracks WHERE added_date >= "
                                                                  "julianday('now') - 15 ORDER BY added_date LIMIT 1"));
    }

    Fixture fixture;
    // Makes a smart playlist's record in the order the steps need: the row is added and loaded,
    // which gives the record its id, the rule is stored under that id, and the second load brings
    // the rule into the record.
    const auto smart = [&](const Predicate& rule) {
        Playlist record(fixture.db.get());
        Playlist::load(record, fixture.playlist("Rule", 1, std::nullopt, {}));
        storeRule(fixture, *record.playlistId, rule);
        Playlist::load(record, *record.playlistId);
        return record;
    };
    using Key = PredicateExpression;
    // This says "added on or after now minus 15 days", much like the window of the recently added
    // playlist. As a user's rule it is refused all the same, because it is not that special
    // playlist with its own check of the first track.
    const Predicate lastDays(Key::forKey(PredicateKey::addedDate),
                             Key::forFunction(PredicateFunction::subtract,
                                              {Key::forFunction(PredicateFunction::now, {}), Key(int64_t{15})}),
                             ComparisonType::greaterThanOrEqualTo);
    // Drawing lots can choose other tracks on each read, so kept tiles could not be brought up to
    // date from the written tracks alone.
    const Predicate lots(Key::forFunction(PredicateFunction::random, {}), Key(int64_t{0}), ComparisonType::greaterThan);
    EXPECT_TRUE(albumTilesTakeWritesIn(smart(yearFrom(1957)), sort, false));
    EXPECT_FALSE(albumTilesTakeWritesIn(smart(lastDays), sort, false));
    // The same rule is tried with a second sort order, so the refusal is shown to come from the
    // rule and not from the descriptors.
    EXPECT_FALSE(albumTilesTakeWritesIn(smart(lastDays), std::vector<TrackSortDescriptor>{{2, true}}, false));
    EXPECT_FALSE(albumTilesTakeWritesIn(smart(lots), std::vector<TrackSortDescriptor>{{2, true}}, false));
}

// A track whose two artists both match a filter counts once, in the library and in a folder's
// smart part; a track standing twice in a manual playlist counts twice.
TEST(LibraryTrackCounts, EachMatchingTrackCountsOnceWhateverItsArtists)
{
    Fixture fixture;
    const auto& t = fixture.tracks;
    // With 100 seconds for each track, the expected duration is the count times 100, and a track
    // counted twice shows in both numbers.
    execSql(*fixture.db, "UPDATE tracks SET total_time_seconds = 100");
    // Track 0 has two artists that match "Ann" and track 7 has one. A join with the artists gives
    // three rows for these two tracks, which must still count as 2.
    linkTrackArtist(*fixture.db, t[0], insertArtist(*fixture.db, "Ann One"));
    linkTrackArtist(*fixture.db, t[0], insertArtist(*fixture.db, "Ann Two"));
    linkTrackArtist(*fixture.db, t[7], insertArtist(*fixture.db, "Ann Three"));
    const Predicate anns(PredicateExpression::forKey(PredicateKey::artistsNames), PredicateExpression(std::string("Ann")),
                         ComparisonType::beginsWith);
    // The rule selects tracks 0 and 7, and the plain playlist holds track 0 twice and track 9
    // once. The folder adds its parts without merging them: 2 + 3 = 5 entries. Under the filter
    // track 9 drops out, which leaves 2 + 2 = 4.
    const int64_t folder = fixture.playlist("Folder", 2, std::nullopt, {});
    const int64_t smart = fixture.playlist("Anns", 1, folder, {});
    storeRule(fixture, smart, anns);
    const int64_t plain = fixture.playlist("Twice", 0, folder, {t[0], t[0], t[9]});
    // These numbers belong to the record alone and match no rows in the database. The last case
    // passes a filter too, and the answer is still 12 tracks and 3000 seconds.
    Playlist streaming(Service::TIDAL, "pl-1");
    streaming.trackCount = 12;
    streaming.totalDuration = 3000.0;

    struct Case {
        const char* why;
        std::optional<int64_t> playlistId;
        bool streamed;
        std::optional<Predicate> filter;
        std::pair<int32_t, double> expected;
    };
    const std::vector<Case> cases = {
        {"the whole library", std::nullopt, false, std::nullopt, {30, 3000.0}},
        {"two matching artists, one track", std::nullopt, false, anns, {2, 200.0}},
        {"a filter every track meets", std::nullopt, false, genreIsNot("x"), {30, 3000.0}},
        {"a manual playlist keeps its repeated entry", plain, false, std::nullopt, {3, 300.0}},
        {"the manual playlist under the filter", plain, false, anns, {2, 200.0}},
        {"the folder: the rule's tracks, then the entries", folder, false, std::nullopt, {5, 500.0}},
        {"the folder under the filter", folder, false, anns, {4, 400.0}},
        {"a streaming playlist answers from its record", std::nullopt, true, anns, {12, 3000.0}},
    };
    for (const Case& c : cases) {
        std::optional<Playlist> playlist;
        if (c.streamed)
            playlist = streaming;
        if (c.playlistId) {
            playlist = Playlist(fixture.db.get());
            Playlist::load(*playlist, *c.playlistId);
        }
        EXPECT_EQ(libraryTracksCountAndDuration(playlist, c.filter, *fixture.db), c.expected) << c.why;
    }
    fixture.db->close();
    // The shell joins the artists as well, so it needs DISTINCT to count track 0 once. LIKE 'Ann%'
    // stands for the rule's "begins with".
    EXPECT_EQ(sqliteShell(fixture.path, "SELECT count(DISTINCT tracks.track_id) FROM tracks JOIN tracks_artists ta ON "
                                        "ta.track_id = tracks.track_id JOIN artists a ON a.artist_id = ta.artist_id "
                                        "WHERE tracks.source = 0 AND a.name LIKE 'Ann%';"),
              "2\n");
}

// A folder's tiles of a few albums, read again as a kept grid takes a write in, are the tiles its
// whole read gives those albums, and the read walks what they hold: no more steps beside 10,000
// albums than beside 1,000, wherever the albums stand in the grid and whichever of the folder's
// parts gives them (its rule's, over a genre the tracks are indexed by; its plain playlist's;
// both), an album of neither giving none.
TEST(LibraryAlbumList, AFoldersTilesOfAFewAlbumsCostWhatTheyHold)
{
    struct Pick {
        const char* what;
        // Of the first thousand albums added, by their place among them.
        std::vector<int> places;
    };
    // Album i is of the rule when i % 4 == 3, of the plain playlist when i < 100.
    const Pick picks[] = {{"an album of its rule alone, at the top", {103}},
                          {"an album of its rule alone, in the middle", {511}},
                          {"an album of its rule alone, at the end", {999}},
                          {"an album of its plain playlist alone", {40}},
                          {"an album both give", {43}},
                          {"an album of neither", {500}},
                          {"three albums of each part and one of neither", {3, 7, 10, 120, 603, 998, 502}}};
    // None of the fixture's own tracks is "Rock", so the folder's smart part finds only albums
    // added below.
    const Predicate rock(PredicateExpression::forKey(PredicateKey::genre), PredicateExpression(std::string("Rock")),
                         ComparisonType::equalTo);
    // Steps by library size, then in the order of the picks, so the same index means the same pick
    // in both lists.
    std::map<int, std::vector<long>> steps;
    for (const int albums : {1000, 10000}) {
        SCOPED_TRACE(std::to_string(albums) + " albums");
        Fixture fixture;
        std::vector<int64_t> added, listedTracks;
        // The larger run inserts 10,000 albums and 20,000 tracks. One transaction spares a commit
        // for each insert.
        inOneTransaction(*fixture.db, [&] {
            for (int i = 0; i < albums; ++i) {
                // The first thousand, which the picks name, spread over the whole grid's length.
                const int title = 100000 + (i % 1000) * (albums / 1000) + i / 1000;
                // The titles keep six digits, so their text order is their number order. With
                // 10,000 albums, number 511 gets 100000 + 511 * 10 = 105110 and number 1511 gets
                // 105111, so later albums fall between the picked ones instead of behind them.
                added.push_back(insertAlbum(*fixture.db, "Added " + std::to_string(title)));
                for (int t = 0; t < 2; ++t) {
                    const int64_t track = insertTrack(*fixture.db, "Track " + std::to_string(t), added.back());
                    if (i < 100) listedTracks.push_back(track);
                }
            }
            // The new ids are expected to run without gaps, so album_id minus the first id is the
            // place i, and i % 4 == 3 gives "Rock". The fixture's own albums have lower ids and
            // keep their genres.
            execSql(*fixture.db, "UPDATE tracks SET genre = CASE WHEN (album_id - " + std::to_string(added.front()) +
                                     ") % 4 = 3 THEN 'Rock' ELSE 'Jazz' END WHERE album_id >= " + std::to_string(added.front()));
            execSql(*fixture.db, "UPDATE tracks SET sort_binary_album = (SELECT sort_binary_title FROM albums WHERE "
                                 "albums.album_id = tracks.album_id)");
        });
        const int64_t folderId = fixture.playlist("Folder", 2, std::nullopt, {});
        storeRule(fixture, fixture.playlist("Rock", 1, folderId, {}), rock);
        fixture.playlist("Plain", 0, folderId, listedTracks);
        Playlist folder(fixture.db.get());
        Playlist::load(folder, folderId);
        // Each tile as a client and the window see it, with the value it is placed by.
        const auto tiles = [&](const std::vector<int64_t>* only) {
            std::vector<VignetteItem> items;
            std::vector<std::vector<AlbumSortValue>> keys;
            // The pointer before the last limits the read to the given albums, and null reads the
            // whole grid. The last argument receives the sort values of the tiles, one list for
            // each tile in the same order.
            queryLibraryItems(folder, std::nullopt, std::vector<TrackSortDescriptor>{{2, true}}, false, 0, *fixture.db,
                              {"dev"}, {}, items, 0, only, &keys);
            EXPECT_EQ(keys.size(), items.size());
            std::vector<std::pair<int64_t, std::string>> rows;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const VignetteItem& tile = items[i];
                // The only descriptor is the album key, so keys[i][0] holds its bytes. The size
                // check is needed because the expectation above reports a mismatch but does not
                // stop the loop.
                rows.emplace_back(tile.albumId, tile.title + "|" + tile.subtitle + "|" + tile.sortText + "|" +
                                                    std::to_string(tile.playable) + std::to_string(int(tile.objectSource)) +
                                                    "|" + (i < keys.size() && !keys[i].empty() ? keys[i][0].bytes : ""));
            }
            return rows;
        };
        const auto whole = tiles(nullptr);
        // The whole read is done before counting begins, so its steps are not part of the numbers.
        // The counter is local to this pass and must outlive the counting, which is taken off the
        // connection at the end of the pass.
        StatementWork counted;
        countStatementWork(*fixture.db, counted);
        for (const Pick& pick : picks) {
            SCOPED_TRACE(pick.what);
            std::vector<int64_t> only;
            for (const int place : pick.places) only.push_back(added[std::size_t(place)]);
            // The counter is set back to zero before each pick and read right after it, so the
            // stored number covers this one partial read.
            fixture.db->runSync([&] { counted = {}; });
            const auto read = tiles(&only);
            steps[albums].push_back(fixture.db->runSync([&] { return counted.steps; }));
            // The same tiles, each as the whole read gives it, in its order.
            std::vector<std::pair<int64_t, std::string>> wanted;
            for (const auto& row : whole)
                if (std::count(only.begin(), only.end(), row.first)) wanted.push_back(row);
            // The wanted rows are the whole read's rows for these albums in their original order.
            // The comparison thus covers the tiles' content, their sort values and their order at
            // once.
            EXPECT_EQ(read, wanted);
            EXPECT_EQ(read.empty(), std::string(pick.what) == "an album of neither");
        }
        // An event mask of 0 with no callback turns tracing off. It has to happen here, since
        // counted is destroyed before the fixture and its connection.
        fixture.db->runSync([&] { sqlite3_trace_v2(fixture.db->connection().handle(), 0, nullptr, nullptr); });
    }
    // A tenth more and 50 steps are allowed as slack: 400 steps beside 1,000 albums may become at
    // most 400 + 40 + 50 = 490 beside 10,000. A read that walked the whole grid would take about
    // ten times as many and fail.
    for (std::size_t i = 0; i < steps[1000].size(); ++i)
        EXPECT_LE(steps[10000][i], steps[1000][i] + steps[1000][i] / 10 + 50)
            << picks[i].what << ": " << steps[1000][i] << " steps beside 1,000 albums, " << steps[10000][i] << " beside 10,000";
}

}  // namespace TestFile_library_albums_LibraryAlbumListTest
