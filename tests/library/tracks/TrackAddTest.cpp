// SPDX-License-Identifier: GPL-3.0-or-later
// Adding file, streaming and radio tracks to a real library file with their artists, album
// and cover; a failure leaves none of the rows the add had written.

#include "library/db/LibraryDatabase.h"
#include "library/tracks/LocationDelivery.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/vips/VipsPicture.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace TestFile_library_tracks_TrackAddTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;

namespace {

// Each test gets a library of its own. The directory is declared before the library because the
// library's path comes from it, and because members are destroyed in reverse: the library goes
// before the directory that holds its file.
class TrackAdd : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<LibraryDatabase> db = makeNewLibrary(dir.file("library.sqlite"));

    // Karl is both artist and conductor, and Zoe both artist and album artist, so a save must
    // reuse rows: six mentions of artists beyond the first need no more than four rows. The file
    // itself is not created. The same name gives the same location, which is how a second call
    // describes the same track.
    Track fileTrack(const std::string& name)
    {
        TrackSourceInfo info;
        info.location = "file://" + dir.file(name);
        info.title = "Title " + name;
        info.sortTitle.reset();
        info.artists = {{"Zoe", {}}, {"Adam", {}}, {"Karl", {}}};
        info.conductor = NamePair{"Karl", {}};
        info.composer = NamePair{"Bach", {}};
        info.album = AlbumTitle{"Suites", {}};
        info.albumArtists = {{"Zoe", {}}};
        info.year = 1999;
        return Track::createFileTrack(info);
    }
    int64_t count(const std::string& table) { return queryInt(*db, "SELECT COUNT(*) FROM " + table); }
};

}  // namespace

TEST_F(TrackAdd, FileTrackBecomesALibraryTrackWithItsArtistsAndAlbum)
{
    Track t = fileTrack("a.flac");
    ASSERT_TRUE(t.save(db.get()));
    // The save changes the object as well as the library: the file track turns into a library
    // track and receives its id.
    EXPECT_EQ(t.type, TrackType::libraryTrack);
    ASSERT_TRUE(t.track_id);
    EXPECT_EQ(t.objectSource, ObjectSource::fileTemp);
    EXPECT_EQ(count("artists"), 4);  // Zoe, Adam, Karl, Bach
    EXPECT_EQ(count("albums"), 1);
    ASSERT_TRUE(t.artists_ids);
    EXPECT_EQ(t.artists_ids->size(), 3u);
    EXPECT_EQ(queryText(*db, "SELECT name FROM artists WHERE artist_id = " + std::to_string(*t.conductor_id)), "Karl");
    EXPECT_EQ(queryText(*db, "SELECT name FROM artists WHERE artist_id = " + std::to_string(*t.composer_id)), "Bach");
    // Only the three performers are linked. Bach is stored through composer_id and gets no link,
    // and Karl's second role adds none.
    EXPECT_EQ(count("tracks_artists"), 3);
    EXPECT_EQ(count("tracks_fts"), 0);  // not a track of the library's own folders
    EXPECT_EQ(queryInt(*db, "SELECT album_id FROM tracks"), *t.album_id);
    EXPECT_EQ(queryText(*db, "SELECT title FROM albums"), "Suites");
    // The source gave only the year 1999, so the album has to note that its release date is not
    // exact to the day.
    EXPECT_EQ(queryInt(*db, "SELECT is_reldate_year_only FROM albums"), 1);

    // The same file again is the stored track, and writes nothing.
    Track again = fileTrack("a.flac");
    ASSERT_TRUE(again.save(db.get()));
    EXPECT_EQ(again.track_id, t.track_id);
    EXPECT_EQ(count("tracks"), 1);
    EXPECT_EQ(count("artists"), 4);

    // A track loaded with false as the last argument is refused by save.
    Track reference = Track::loadById(db.get(), 1, false);
    EXPECT_FALSE(reference.save(db.get()));
}

TEST_F(TrackAdd, AFailedAddLeavesNoOrphanRows)
{
    // The trigger makes SQLite refuse each insert into tracks, so the add fails at that table
    // whatever it has already stored in the others.
    execSql(*db, "CREATE TRIGGER refuse BEFORE INSERT ON tracks BEGIN SELECT RAISE(ABORT, 'refused'); END");
    Track t = fileTrack("b.flac");
    EXPECT_FALSE(t.save(db.get()));
    // The object must be left as it was too. A type or id kept from the failed attempt would stand
    // for a row that does not exist.
    EXPECT_EQ(t.type, TrackType::fileTrack);
    EXPECT_FALSE(t.track_id);
    for (const char* table : {"tracks", "artists", "albums", "tracks_artists", "albums_artists"})
        EXPECT_EQ(count(table), 0) << table;
    execSql(*db, "DROP TRIGGER refuse");
    // The same object is saved again once the trigger is gone, which shows that the failure left
    // nothing in it that blocks a retry.
    EXPECT_TRUE(t.save(db.get()));
}

TEST_F(TrackAdd, StreamingAndRadioItemsAreFoundAgainByTheirIds)
{
    Track streaming = Track::makeStreamingTrack(Corvelane::Streaming::Service::Qobuz, 555);
    streaming.title = "Streamed";
    ASSERT_TRUE(streaming.save(db.get()));
    // The second object knows only the service and the id. Saving it finds the stored row and
    // fills in what that row holds, here the title.
    Track same = Track::makeStreamingTrack(Corvelane::Streaming::Service::Qobuz, 555);
    ASSERT_TRUE(same.save(db.get()));
    EXPECT_EQ(same.track_id, streaming.track_id);
    EXPECT_EQ(same.title, "Streamed");

    Track radio = Track::makeRadioOrPodcastTrack(0, "station-1");
    radio.locationRelPath = "https://radio.example/live";
    Album pseudo(nullptr);
    pseudo.type = AlbumType::radio;
    pseudo.objectSource = ObjectSource::radio;
    pseudo.title = "Station";
    pseudo.parentDeviceOrStreamingId = "station-1";
    pseudo.favoritedDate = 5.0;
    // The album travels with the track in its cache, so that save stores it along with the track.
    radio.albumCache = pseudo;
    ASSERT_TRUE(radio.save(db.get()));
    // The favourite date 5.0 set above must not reach the new album row. SQLite gives the result
    // of IS NULL as 1 or 0, read here as text.
    EXPECT_EQ(queryText(*db, "SELECT favorite_date IS NULL FROM albums"), "1");
    EXPECT_EQ(count("tracks"), 2);
}

TEST_F(TrackAdd, FileLocationRenewsAStaleBookmarkOfAStoredTrack)
{
    const std::string original = dir.file("song.flac");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the track is saved.
    std::ofstream(original) << "audio";
    Track t = fileTrack("song.flac");
    ASSERT_TRUE(t.save(db.get()));
    // Renaming after the save makes the stored path wrong, which leaves only the stored bookmark
    // to lead to the file.
    std::filesystem::rename(original, dir.file("renamed.flac"));
    Track stored = Track::loadById(db.get(), *t.track_id, true);
    const auto url = stored.fileLocation();
    // The skip ends the whole test, so the radio and removed-file checks below run only where the
    // renamed file was found.
    if (!url)
        GTEST_SKIP() << "bookmarks do not follow renames on this file system";
    EXPECT_NE(url->find("renamed.flac"), std::string::npos);
    // Finding the file must also write the new path to the row, not just return it.
    EXPECT_NE(queryText(*db, "SELECT location_rel_path FROM tracks").find("renamed.flac"), std::string::npos);
    EXPECT_EQ(count("tracks"), 1);

    Track radio = Track::makeRadioOrPodcastTrack(0, "r");
    radio.locationRelPath = "https://radio.example/live";
    EXPECT_EQ(radio.fileLocation(), "https://radio.example/live");
    std::filesystem::remove(dir.file("renamed.flac"));
    // With the file gone, neither path nor bookmark leads anywhere, and the answer is an empty
    // optional instead of an old path.
    EXPECT_FALSE(Track::loadById(db.get(), *t.track_id, true).fileLocation());
}

TEST(LocationDelivery, AnswersOnTheThreadTheRequestCameFrom)
{
    struct Answer {
        bool ok = false, sample = false;
        std::string location;
        bool onMain = false;
        int calls = 0;
    };
    Answer answer;
    // The new answer is built in full before it is assigned, so answer.calls + 1 still reads the
    // old count. The thread is noted inside the callback because that is where the delivery
    // happens.
    auto callback = [&](bool ok, bool sample, const std::string& location) {
        answer = {ok, sample, location, Corvelane::Dispatch::isMainThread(), answer.calls + 1};
    };
    TrackSourceInfo preview;
    preview.location = "https://cdn.example/track.flac?token=secret";
    preview.sample = true;

    // With true the answer goes through the main queue: after the worker has been joined nothing
    // has been called yet, and only runPending delivers it. The join also means the test reads
    // answer while no other thread writes it.
    auto handler = streamRecordResultHandler(true, callback);
    std::thread([&] { handler(true, &preview); }).join();
    EXPECT_EQ(answer.calls, 0);
    Corvelane::Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.onMain);
    EXPECT_TRUE(answer.ok && answer.sample);
    EXPECT_EQ(answer.location, preview.location);

    // With false the callback runs directly on the worker, so it is done by the time join returns.
    // The empty URL turns the reported success into a failure.
    auto background = urlResultHandler(false, callback);
    std::thread([&] { background(true, ""); }).join();
    EXPECT_EQ(answer.calls, 2);
    EXPECT_FALSE(answer.onMain);
    EXPECT_FALSE(answer.ok);

    // A success without a record is delivered as a failure with an empty location, and the null
    // pointer must not be followed.
    auto missing = streamRecordResultHandler(false, callback);
    missing(true, nullptr);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.location, "");

    // User, password, query and fragment are cut before a URL is logged, while host and path stay.
    // A file URL has none of these and comes out unchanged.
    EXPECT_EQ(loggableUrl("https://user:pw@cdn.example/a/b.flac?token=secret#x"), "https://cdn.example/a/b.flac");
    EXPECT_EQ(loggableUrl("file:///music/a.flac"), "file:///music/a.flac");
}

// A file's cover is stored only when it is a picture the decoder takes, within its pixel
// limit: documents, other formats and a 100-megapixel PNG leave the album without a cover,
// and the track is still added.
TEST_F(TrackAdd, OnlyDecodablePicturesWithinThePixelLimitBecomeCovers)
{
    // One row takes 10000 / 8 = 1250 bytes plus a filter byte, so the picture unpacks to 10000 ×
    // 1251 bytes of zeros, which compress to very little. The backslashes are doubled twice
    // because both C++ and the shell take one level away before Python sees them.
    const std::string hugePng = dir.file("huge.png");
    // 10000 × 10000 one-bit pixels: a valid PNG of a few kilobytes.
    if (runCommand("/usr/bin/python3 -c \"import struct, zlib, sys\n"
                   "w = h = 10000\n"
                   "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
                   "raw = (b'\\\\0' + bytes(w // 8)) * h\n"
                   "sys.stdout.buffer.write(b'\\\\x89PNG\\\\r\\\\n\\\\x1a\\\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 1, 0, 0, 0, 0))"
                   " + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))\" > '" + hugePng + "'") != 0)
        FAIL() << "no Python to write the large PNG";
    const auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> picture;
        bool stored;
    };
    const auto jpeg = Corvelane::Platform::VipsPicture::canvas(16, 16, 200, 30, 30).encodeJpeg(80);
    const std::string huge = readFile(hugePng);
    // The refused entries are meant to fail for what they are, not for being broken: the PPM, for
    // one, has the full 2 × 2 × 3 = 12 sample bytes its header promises.
    const std::vector<Case> cases = {
        {"a JPEG", jpeg, true},
        {"an SVG", bytes("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
                         "<rect width=\"8\" height=\"8\"/></svg>"), false},
        {"a PDF", bytes("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n"), false},
        {"a PPM", bytes("P6\n2 2\n255\n" + std::string(12, '\x7f')), false},
        {"a 100-megapixel PNG", bytes(huge), false},
    };
    // Each case has its own file and album name, so a cover stored for one cannot be found on the
    // album of another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackSourceInfo info;
        info.location = "file://" + dir.file(std::string(c.name) + ".flac");
        info.title = c.name;
        info.album = AlbumTitle{std::string("Album of ") + c.name, {}};
        info.pictureData = c.picture;
        Track track = Track::createFileTrack(info);
        ASSERT_TRUE(track.save(db.get()));
        const std::string album = "(SELECT album_id FROM tracks WHERE track_id = " + std::to_string(*track.track_id) + ")";
        // A missing cover is NULL, which COALESCE turns into 0, so the comparison gives 0 and not
        // NULL.
        EXPECT_EQ(queryInt(*db, "SELECT COALESCE(frontcover_image_id, 0) > 0 FROM albums WHERE album_id = " + album), c.stored ? 1 : 0);
    }
    // Only the JPEG may have left a row: a refused picture must not be stored without an album
    // pointing to it either.
    EXPECT_EQ(count("images"), 1);
}

}  // namespace TestFile_library_tracks_TrackAddTest
