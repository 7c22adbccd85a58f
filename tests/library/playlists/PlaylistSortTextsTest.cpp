// SPDX-License-Identifier: GPL-3.0-or-later
// A playlist's track list sorted by artist, album or composer carries, beside each track, the
// readable text the order follows (the sort name or sort title), never the collation key the
// column stores.

#include "library/playlists/Playlist.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_library_playlists_PlaylistSortTextsTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

TEST(PlaylistSortTexts, ArtistAlbumAndComposerOrdersCarryTheirReadableSortTexts)
{
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    struct Row {
        const char* title;
        const char* artist;
        const char* artistSort;
        const char* album;
        const char* composer;
        const char* composerSort;
    };
    // Stored in an order none of the three sorts keeps; sort forms that differ from the names.
    const std::vector<Row> rows = {{"One", "The Band", "Band, The", "Zeta", "J. S. Bach", "Bach, Johann Sebastian"},
                                   {"Two", "Ana", "Ana", "Alpha", "W. A. Mozart", "Mozart, Wolfgang Amadeus"},
                                   {"Three", "Cleo", "Cleo", "Mid", "J. Haydn", "Haydn, Joseph"}};
    execSql(db, "INSERT INTO playlists (title, type) VALUES ('Mixed', 0)");
    const std::int64_t playlistId = queryInt(db, "SELECT MAX(playlist_id) FROM playlists");
    int position = 0;
    for (const Row& row : rows) {
        const std::int64_t track = insertTrack(db, row.title, insertAlbum(db, row.album));
        linkTrackArtist(db, track, insertArtist(db, row.artist, 0, std::string(row.artistSort)));
        const std::int64_t composer = insertArtist(db, row.composer, 0, std::string(row.composerSort));
        execSql(db, "UPDATE tracks SET composer_id = " + std::to_string(composer) +
                        ", sort_binary_artists = collated_string(" + quoted(row.artistSort) +
                        "), sort_binary_album = collated_string(" + quoted(row.album) +
                        "), sort_binary_composer = collated_string(" + quoted(row.composerSort) +
                        ") WHERE track_id = " + std::to_string(track));
        execSql(db, "INSERT INTO playlists_tracks VALUES (" + std::to_string(playlistId) + ", " +
                        std::to_string(position++) + ", " + std::to_string(track) + ")");
    }
    // In the library only: a track without an album, and one whose album was deleted while
    // its key stayed (as before the sort-key pass), each read as no text.
    insertTrack(db, "Loose");
    const std::int64_t orphan = insertTrack(db, "Orphan", insertAlbum(db, "Gone"));
    execSql(db, "DELETE FROM albums WHERE title = 'Gone'");
    execSql(db, "UPDATE tracks SET sort_binary_album = collated_string('Gone') WHERE track_id = " + std::to_string(orphan));
    const std::int64_t libraryId = *Playlist::localLibrary(db, 1).playlistId;
    struct Case {
        const char* name;
        std::int64_t list;
        int key;
        std::string texts;
    };
    for (const Case& c : std::vector<Case>{{"artist", playlistId, 1, "Ana|Band, The|Cleo"},
                                           {"album", playlistId, 2, "Alpha|Mid|Zeta"},
                                           {"composer", playlistId, 5, "Bach, Johann Sebastian|Haydn, Joseph|Mozart, Wolfgang Amadeus"},
                                           {"the library by album", libraryId, 2, "|Alpha||Mid|Zeta"}}) {
        SCOPED_TRACE(c.name);
        Playlist playlist(&db, c.list);
        std::vector<TrackListEntry> entries;
        std::optional<std::vector<std::int64_t>> positions;
        playlist.trackEntries(true, std::nullopt, std::vector<TrackSortDescriptor>{{c.key, true}}, entries, &positions);
        std::string texts;
        for (std::size_t i = 0; i < entries.size(); ++i)
            texts += (i ? "|" : "") + entries[i].sortValue;
        EXPECT_EQ(texts, c.texts);
    }
}

}  // namespace

}  // namespace TestFile_library_playlists_PlaylistSortTextsTest
