// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/artists/Artist.h"
#include "library/db/LibraryDatabase.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_library_artists_ArtistImageTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

TEST(ArtistImageTest, TakesTheFirstPictureInOrderOfCloseness)
{
    TempDir dir;
    auto database = makeNewLibrary(dir.file("library.sqlite"));
    // No artist or album is given image 16, so it must not turn up as a result.
    execSql(*database, "INSERT INTO images (image_id, data) VALUES (11, x'01'), (12, x'02'), (13, x'03'), (14, x'04'), "
                       "(15, x'05'), (16, x'06')");
    // Artists 1 to 5 each reach a picture one way; artist 6 only through the farthest way
    // although a nearer album exists without a cover; artist 7 has nothing.
    for (int artist = 1; artist <= 7; ++artist) insertArtist(*database, "Artist " + std::to_string(artist));
    // The literal ids 1 to 7 used from here on rely on the new library numbering its artists in
    // insertion order.
    execSql(*database, "UPDATE artists SET image_id = 11 WHERE artist_id = 1");
    const auto linked = insertAlbum(*database, "Linked");
    const auto ofTrack = insertAlbum(*database, "Of a track");
    const auto composed = insertAlbum(*database, "Composed");
    const auto ofComposedTrack = insertAlbum(*database, "Of a composed track");
    const auto bare = insertAlbum(*database, "Without cover");
    execSql(*database, "UPDATE albums SET frontcover_image_id = 12 WHERE album_id = " + std::to_string(linked));
    execSql(*database, "UPDATE albums SET frontcover_image_id = 13 WHERE album_id = " + std::to_string(ofTrack));
    // Artist 4 is tied to this album by composer_id alone, with no album artist or track artist
    // link, so image 14 can only be found through the composer.
    execSql(*database, "UPDATE albums SET frontcover_image_id = 14, composer_id = 4 WHERE album_id = " +
                           std::to_string(composed));
    execSql(*database, "UPDATE albums SET frontcover_image_id = 15 WHERE album_id = " + std::to_string(ofComposedTrack));
    linkAlbumArtist(*database, linked, 2);
    // insertTrack returns the new track's id, which is linked to artist 3. The cover belongs to
    // the track's album, so the lookup goes from artist to track to album.
    linkTrackArtist(*database, insertTrack(*database, "t3", ofTrack), 3);
    execSql(*database, "UPDATE tracks SET composer_id = 5 WHERE track_id = " +
                           std::to_string(insertTrack(*database, "t5", ofComposedTrack)));
    // A lookup that stopped at the nearest album without checking for a cover would return nothing
    // for artist 6. It has to go on to the composed track "t6", whose album carries image 15, the
    // same picture artist 5 gets.
    linkAlbumArtist(*database, bare, 6);
    execSql(*database, "UPDATE tracks SET composer_id = 6 WHERE track_id = " +
                           std::to_string(insertTrack(*database, "t6", ofComposedTrack)));

    // Artist 99 does not exist and gives the same empty result as artist 7, who has no picture.
    const std::vector<std::pair<int, std::optional<std::int64_t>>> cases = {
        {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}, {6, 15}, {7, std::nullopt}, {99, std::nullopt}};
    for (const auto& [artist, image] : cases) {
        // Adds the artist's id to a failure message, since the loop runs on after a failed
        // EXPECT_EQ.
        SCOPED_TRACE(artist);
        EXPECT_EQ(Artist::imageId(artist, *database), image);
    }
}

}  // namespace TestFile_library_artists_ArtistImageTest
