// SPDX-License-Identifier: GPL-3.0-or-later
// The album covers a playlist's mosaic is made of, by kind of playlist.

#include "library/playlists/Playlist.h"
#include "library/predicates/Predicate.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_library_playlists_PlaylistCoversTest {

using namespace Corvelane;
using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Eight local albums "A1" … "A8" with covers 101 … 108 and one track each ("Jazz" on the even
// ones), a ninth album without a cover, and a streaming album with one.
struct Covers {
    // Declared before db, which is bound to the database inside it: members are initialised in the
    // order they stand here.
    LibraryFile file;
    LibraryDatabase& db = *file.db;
    std::vector<std::int64_t> tracks;

    Covers()
    {
        for (int i = 1; i <= 10; ++i) {
            const std::int64_t album = insertAlbum(db, "A" + std::to_string(i), i == 10 ? 1 : 0);
            if (i != 9) {
                // The image id is 100 plus the loop number, so the streaming album gets 110, a
                // number that stands in no expected list.
                execSql(db, "INSERT INTO images (image_id) VALUES (" + std::to_string(100 + i) + ")");
                execSql(db, "UPDATE albums SET frontcover_image_id = " + std::to_string(100 + i) +
                                " WHERE album_id = " + std::to_string(album));
            }
            const std::int64_t track = insertTrack(db, "t" + std::to_string(i), album, i == 10 ? 1 : 0);
            // The tenth track is Jazz as well, so its streaming source is what has to keep cover
            // 110 out of the Jazz rule's answer: that list has four covers, with room for two more
            // under the limit of six.
            execSql(db, "UPDATE tracks SET sort_binary_album = 'A" + std::to_string(i) + "', genre = '" +
                            (i % 2 == 0 ? "Jazz" : "Rock") + "' WHERE track_id = " + std::to_string(track));
            // Loop number i lands at index i - 1, so tracks[6] is the track on A7.
            tracks.push_back(track);
        }
    }

    // Builds the playlist in memory and lets save() write it; the object returned then carries the
    // id that a child needs as its parent. Without a rule, predicateText stays as the constructor
    // left it.
    Playlist make(PlaylistType type, std::optional<Predicate> rule = std::nullopt,
                  std::optional<std::int64_t> parent = std::nullopt)
    {
        Playlist playlist(&db);
        playlist.type = type;
        playlist.parentId = parent;
        if (rule) playlist.predicateText = Predicate::toJsonText(*rule);
        EXPECT_TRUE(playlist.save());
        return playlist;
    }
};

Predicate jazz()
{
    return Predicate(PredicateExpression::forKey(PredicateKey::genre), PredicateExpression(std::string("Jazz")),
                     ComparisonType::equalTo);
}

}  // namespace

TEST(PlaylistCovers, ByKindOfPlaylist)
{
    Covers c;
    Playlist plain = c.make(PlaylistType::normal);
    ASSERT_TRUE(plain.appendTracks(c.tracks));
    Playlist all = c.make(PlaylistType::smart, Predicate(true));
    Playlist jazzOnly = c.make(PlaylistType::smart, jazz());
    Playlist hires = c.make(PlaylistType::localHires);
    Playlist folder = c.make(PlaylistType::folder);
    Playlist folderJazz = c.make(PlaylistType::smart, jazz(), folder.playlistId);
    Playlist folderPlain = c.make(PlaylistType::normal, std::nullopt, folder.playlistId);
    // The tracks of A1, A3 and A7, none of them Jazz, so the folder's two children share no album.
    ASSERT_TRUE(folderPlain.appendTracks({c.tracks[0], c.tracks[2], c.tracks[6]}));
    Playlist emptyFolder = c.make(PlaylistType::folder);
    Playlist favourites = c.make(PlaylistType::localFavorites);

    using Ids = std::vector<std::int64_t>;
    const struct {
        const char* behaviour;
        const Playlist& playlist;
        Ids covers;
    } cases[] = {
        {"plain: six of its albums with covers", plain, Ids{101, 102, 103, 104, 105, 106}},
        {"the constant rule: the first local albums by sort key", all, Ids{101, 102, 103, 104, 105, 106}},
        {"a rule: the albums of its tracks", jazzOnly, Ids{102, 104, 106, 108}},
        {"a rule-based view without a rule: the whole library", hires, Ids{101, 102, 103, 104, 105, 106}},
        // Rule A2 A4 A6 A8 and plain A1 A3 A7, merged by key and cut to six.
        {"a folder: both parts merged by sort key", folder, Ids{101, 102, 103, 104, 106, 107}},
        {"a folder without playlists", emptyFolder, Ids{}},
        {"favourites", favourites, Ids{}},
    };
    // Vectors compare element by element, so the order counts too. For the folder, 102 104 106 108
    // and 101 103 107 merge to seven covers; the cut to six drops 108, and 105 is absent because
    // A5 is in neither child.
    for (const auto& k : cases) EXPECT_EQ(k.playlist.coverImageIds(), k.covers) << k.behaviour;
}

}  // namespace TestFile_library_playlists_PlaylistCoversTest
