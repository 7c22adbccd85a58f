// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageAddress.h"
#include "library/images/ImageRecord.h"
#include "library/images/WebPictureSource.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/support/FixtureCache.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace TestFile_library_images_ImageAddressTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;
using Corvelane::Dispatch::MainQueue;
using namespace std::chrono_literals;

namespace {

// Resolves picture addresses of each supported form against a library database and a loopback web
// server, and checks the picture, its size and the thread on which the answer arrives. ffmpeg
// makes the source pictures, and ffprobe or vipsheader reads the results, so sizes are judged by
// outside tools. The fixture fills the database in one transaction; resolve() then starts a
// request, runs the main queue until the callback has come and returns what it recorded. The table
// of cases pairs each address with the place its answer must come from.
std::vector<std::uint8_t> asBytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// A picture of the given size made by ffmpeg, once for every test process of the build.
std::string makePicture(const TempDir& dir, const std::string& name, int width, int height, const char* colour)
{
    const std::string path = dir.file(name);
    // ffmpeg picks the format from the file's extension, so the name decides whether a JPEG or a
    // PNG is made.
    EXPECT_EQ(makeFixtureFile(path, "ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colour) + ":s=" +
                                        std::to_string(width) + "x" + std::to_string(height) + " -frames:v 1 {out}"),
              0);
    return readFile(path);
}

// The same pictures serve every test of the program.
const std::string& picture(const std::string& name, int width, int height, const char* colour)
{
    // Both statics last until the program ends. The map is keyed by name only: asking for a known
    // name with another size or colour returns the picture made first.
    static TempDir dir;
    static std::map<std::string, std::string> made;
    auto found = made.find(name);
    if (found == made.end()) found = made.emplace(name, makePicture(dir, name, width, height, colour)).first;
    return found->second;
}

// Width and height of encoded picture bytes, read by ffprobe; bytes it read before, in any
// test process, get the answer it gave them.
std::string dimensions(const TempDir& dir, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = dir.file("probe.bin");
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before ffprobe opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    // The output options leave just the two numbers joined by an x, such as 300x200, which is
    // compared as text after the line end is cut off.
    const std::string probe = "ffprobe -v error -show_entries stream=width,height -of csv=p=0:s=x";
    std::string output = keptAnswer(path, probe, [&] {
        std::string said;
        runCommand(probe + " '" + path + "'", &said);
        return said;
    });
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

// Where an answer must arrive: before resolveImageUrl returns, later on the main queue, or on a
// thread that is not the main one.
enum class Where { callingThread, mainQueue, webThread };

// What the callback saw. It may run on another thread, so calls is atomic and is raised after the
// other fields are written: whoever sees it above zero can read the rest.
struct Answer {
    std::atomic<int> calls{0};
    bool success = false;
    ImageBytes bytes;
    // True if the callback ran before resolveImageUrl had returned.
    bool beforeReturn = false;
    bool onMain = false;
};

class ImageAddressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The queue is shared by the whole process, so work left by an earlier test is dropped
        // before this one starts.
        MainQueue::instance().clear();
        // A ratio of 3 to 2, so limiting it to 300 must give 300 by 200. It also differs from the
        // square second picture.
        m_cover = picture("cover.jpg", 900, 600, "red");
        m_other = picture("other.png", 60, 60, "blue");
        // The handler reads the two pictures from the fixture, which is why they are made before
        // the server starts. An unknown path gets an HTML page with status 404.
        m_server = std::make_unique<LoopbackHttpServer>([this](const LoopbackRequest& request) {
            if (request.target == "/other.png") return LoopbackReply::make(200, m_other, "image/png");
            if (request.target == "/cover.jpg") return LoopbackReply::make(200, m_cover, "image/jpeg");
            return LoopbackReply::make(404, "<html>missing</html>", "text/html");
        });
        m_database = std::make_unique<LibraryDatabase>(m_dir.file("library.sqlite"));
        m_database->createSchema();
        exec("BEGIN");

        // This record holds the picture's bytes; the next two hold only a web address, one that
        // loads and one that does not.
        m_storedCover = insertImage([&](ImageRecord& r) { r.data = asBytes(m_cover); });
        m_webOther = insertImage([&](ImageRecord& r) { r.setData(m_server->url("/other.png")); });
        m_webMissing = insertImage([&](ImageRecord& r) { r.setData(m_server->url("/missing.jpg")); });

        // An artist without a picture whose album has the stored cover; one with nothing.
        exec("INSERT INTO artists (artist_id, name, name_collated, sort_name, sort_binary_name, source) VALUES "
             "(1, 'A', 'a', 'A', 'a', 0), (2, 'B', 'b', 'B', 'b', 0)");
        // Album 1 has the stored cover and albums 2 to 8 the web one. Each track has the id of its
        // album, so the playlists below can name either by the same number.
        for (int album = 1; album <= 8; ++album) insertAlbumWithTrack(album, album == 1 ? m_storedCover : m_webOther);
        exec("INSERT INTO albums_artists (album_id, artist_id) VALUES (1, 1)");
        // Playlists: eight albums; one album only; its own failing picture; the library (never a
        // picture, not even one of its own); empty.
        exec("INSERT INTO playlists (playlist_id, title, type, image_id) VALUES (1, 'eight', 0, NULL), "
             "(2, 'one', 0, NULL), (3, 'own', 0, " + std::to_string(m_webMissing) + "), (4, 'library', 15, " + std::to_string(m_storedCover) + "), "
             "(5, 'empty', 0, NULL)");
        for (int position = 1; position <= 8; ++position)
            exec("INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (1, " +
                 std::to_string(position) + ", " + std::to_string(position) + ")");
        // Playlist 3 gets a track whose album has a good cover, so its expected failure shows that
        // a failing picture of its own is not replaced by a mosaic.
        exec("INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (2, 1, 1), (3, 1, 1)");
        exec("COMMIT");
    }

    // Runs before the members are destroyed, so no queued work is left that could still refer to
    // them.
    void TearDown() override { MainQueue::instance().clear(); }

    // Album `id` with that cover and one track of the same id.
    void insertAlbumWithTrack(int id, std::int64_t coverId)
    {
        exec("INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, "
             "parent_dev_or_strmid, parent_folder, sample_rate, bitdepth, source, frontcover_image_id) VALUES (" +
             std::to_string(id) + ", 'T', 't', 'T', 't', 'dev', 'f', 44100, 16, 0, " + std::to_string(coverId) + ")");
        exec("INSERT INTO tracks (track_id, title, title_collated, sort_title, sort_binary_title, album_id, "
             "last_frame, length_frames, total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, "
             "location_dev_or_strmid, location_rel_path, parent_folder, source, file_type) VALUES (" +
             std::to_string(id) + ", 't', 't', 't', 't', " + std::to_string(id) +
             ", 1, 1, 1.0, 0, 1, 44100, 16, 'dev', 'p" + std::to_string(id) + "', 'f', 0, 'flac')");
    }

    void exec(const std::string& sql)
    {
        m_database->runSync([&] { m_database->connection().exec(sql); });
    }

    // The record is filled by the caller and then saved; the id is read after the save, which is
    // what sets it.
    std::int64_t insertImage(const std::function<void(ImageRecord&)>& fill)
    {
        ImageRecord record(*m_database);
        fill(record);
        EXPECT_TRUE(record.save());
        return *record.image_id;
    }

    // Starts one request and waits for its answer. Without the registry a null pointer is passed
    // for the web source.
    std::shared_ptr<Answer> resolve(const std::string& address, std::int32_t size, bool withRegistry = true)
    {
        // The callback keeps its own share of the answer and of the flag, so one that arrives
        // after the wait has given up still writes to live memory.
        auto answer = std::make_shared<Answer>();
        auto returned = std::make_shared<std::atomic<bool>>(false);
        resolveImageUrl(address, size, *m_database, withRegistry ? &m_web : nullptr,
                        [answer, returned](bool success, ImageBytes bytes) {
                            answer->success = success;
                            answer->bytes = std::move(bytes);
                            // The flag is raised right after the call below, so it is still false
                            // while the callback runs inside that call.
                            answer->beforeReturn = !*returned;
                            answer->onMain = Corvelane::Dispatch::isMainThread();
                            ++answer->calls;
                        });
        *returned = true;
        // The main queue has to be run here, because answers meant for it would otherwise not be
        // delivered; the wait ends after ten seconds.
        EXPECT_TRUE(MainQueue::instance().runUntil([&] { return answer->calls.load() > 0; }, 10s)) << address;
        // Gives a wrongly repeated callback on the main queue the chance to run, so that a count
        // of 1 has meaning.
        MainQueue::instance().runPending();
        return answer;
    }

    TempDir m_dir;
    std::string m_cover, m_other;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<LibraryDatabase> m_database;
    // Declared after the database and the server, and so destroyed before both of them.
    WebPictureSource m_web;
    std::int64_t m_storedCover = 0, m_webOther = 0, m_webMissing = 0;
};

}  // namespace

TEST_F(ImageAddressTest, ResolvesEveryAddressFormOnItsThread)
{
    // The address sits inside another address's query, where commas separate the entries, so its
    // colons and slashes are percent-encoded.
    const std::string encodedOther = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(m_server->port()) + "%2Fother.png";
    const std::string encodedMissing = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(m_server->port()) + "%2Fmissing";
    // Size 0 asks for no scaling. storedBytes demands the very bytes of the cover, which a picture
    // encoded anew would not have.
    struct Case {
        std::string address;
        std::int32_t size;
        bool picture;
        Where where;
        std::string dimensions = {};  // empty: not checked
        bool storedBytes = false;
    };
    // A number followed by a letter still resolves, while 999 and abc find no record. Artist 1
    // gets the cover of its album unchanged. Playlist 1 has eight albums but fills a mosaic of
    // six, 600 by 400, or 300 by 200 at size 300. In the last composed address the trailing comma
    // adds no picture, and 450 by 300 shows a mosaic, as the square source alone would not have
    // that shape.
    const std::vector<Case> cases = {
        {"localdb://image/" + std::to_string(m_storedCover), 0, true, Where::callingThread, "", true},
        {"localdb://image/" + std::to_string(m_storedCover) + "x", 0, true, Where::callingThread, "", true},
        {"localdb://image/" + std::to_string(m_storedCover), 300, true, Where::callingThread, "300x200"},
        {"localdb://image/" + std::to_string(m_webOther), 0, true, Where::webThread},
        {"localdb://image/" + std::to_string(m_webMissing), 0, false, Where::webThread},  // an error page
        {"localdb://image/999", 0, false, Where::callingThread},
        {"localdb://image/abc", 0, false, Where::callingThread},
        {"localdb://artistimage/1", 0, true, Where::callingThread, "", true},
        {"localdb://artistimage/2", 0, false, Where::callingThread},
        {"localdb://playlistimage/1", 0, true, Where::mainQueue, "600x400"},   // six covers
        {"localdb://playlistimage/1", 300, true, Where::mainQueue, "300x200"},
        {"localdb://playlistimage/2", 0, true, Where::mainQueue},   // one cover, six times
        {"localdb://playlistimage/3", 0, false, Where::mainQueue},             // own picture fails: no mosaic
        {"localdb://playlistimage/4", 0, false, Where::callingThread},
        {"localdb://playlistimage/5", 0, false, Where::callingThread},
        {"localdb://playlistimage/99", 0, false, Where::callingThread},
        {"strmImage://tidal/abc", 0, false, Where::callingThread},
        {"composed-http://playlistimage?urls=", 0, false, Where::callingThread},
        {"composed-http://playlistimage?urls=" + encodedOther, 0, true, Where::webThread},
        {"composed-http://playlistimage?urls=" + encodedOther + "," + encodedMissing, 0, true, Where::webThread},  // one of two failed: the other alone, not a mosaic
        {"composed-http://playlistimage?urls=" + encodedOther + "," + encodedOther + ",", 450, true, Where::webThread,
         "450x300"},
        {"localdb://iTunesplaylist/12345", 0, false, Where::callingThread},
        {m_server->url("/cover.jpg"), 0, true, Where::webThread, "", true},
        {m_server->url("/missing.jpg"), 0, false, Where::webThread},
        {"file:///etc/passwd", 0, false, Where::callingThread},
        {"localdb://album/1", 0, false, Where::callingThread},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " size " + std::to_string(c.size));
        const auto answer = resolve(c.address, c.size);
        EXPECT_EQ(answer->calls.load(), 1);
        // A 404 still delivers bytes, those of an HTML page, so having bytes is not enough to
        // count as a picture.
        EXPECT_EQ(isPicture(answer->success, answer->bytes), c.picture);
        switch (c.where) {
        case Where::callingThread:
            EXPECT_TRUE(answer->beforeReturn);
            break;
        case Where::mainQueue:
            // Both parts are needed: the test itself runs on the main thread, so a direct call
            // would satisfy the thread check alone.
            EXPECT_TRUE(!answer->beforeReturn && answer->onMain);
            break;
        case Where::webThread:
            // Only the thread is checked. A fast fetch may run the callback before the flag in
            // resolve() is raised, so its timing proves nothing.
            EXPECT_FALSE(answer->onMain);
            break;
        }
        if (c.picture && !c.dimensions.empty()) {
            EXPECT_EQ(dimensions(m_dir, *answer->bytes), c.dimensions);
        }
        if (c.storedBytes) {
            EXPECT_EQ(*answer->bytes, asBytes(m_cover));
        }
    }
}

// One address of each kind that would need the web: a direct one, a stored record that holds only
// an address, and a composed one. Each must fail at once.
TEST_F(ImageAddressTest, FetchesNothingWithoutARegistry)
{
    for (const std::string& address : {m_server->url("/cover.jpg"), "localdb://image/" + std::to_string(m_webOther),
                                      std::string("composed-http://playlistimage?urls=x")}) {
        SCOPED_TRACE(address);
        const auto answer = resolve(address, 0, false);
        EXPECT_FALSE(answer->success);
        EXPECT_TRUE(answer->beforeReturn);
    }
    // A false answer could also follow a fetch that failed, so the server's own list shows that no
    // request was made.
    EXPECT_TRUE(m_server->requests().empty());
}

// The mosaic of a playlist without a picture of its own: six covers of which two fail to
// load still give one 600 × 400 JPEG, handed over once, on the main queue. A rule-based view
// without a rule takes the covers of the whole library; the library itself has no picture.
TEST_F(ImageAddressTest, PlaylistMosaicWhenSomeCoversFail)
{
    exec("BEGIN");
    // Both new albums point at the missing picture, which makes their tracks 9 and 10 the two
    // failing covers.
    for (int album = 9; album <= 10; ++album) insertAlbumWithTrack(album, m_webMissing);
    exec("INSERT INTO playlists (playlist_id, title, type) VALUES (6, 'two fail', 0), (7, 'hires', 20)");
    int position = 0;
    // The failing tracks come first, so the mosaic must go on past a failure and not merely stop
    // at one after enough covers have loaded.
    for (int track : {9, 10, 2, 3, 4, 5})
        exec("INSERT INTO playlists_tracks (playlist_id, position, track_id) VALUES (6, " + std::to_string(position++) +
             ", " + std::to_string(track) + ")");
    exec("COMMIT");

    // Playlist 7 has no rows in playlists_tracks, so its picture can come only from the covers of
    // the library.
    for (const char* address : {"localdb://playlistimage/6", "localdb://playlistimage/7"}) {
        SCOPED_TRACE(address);
        const auto answer = resolve(address, 0);
        EXPECT_EQ(answer->calls.load(), 1);
        EXPECT_TRUE(!answer->beforeReturn && answer->onMain);
        ASSERT_TRUE(isPicture(answer->success, answer->bytes));
        // vipsheader reads a file, so the answer is written out first; the second address
        // overwrites the first one's file.
        const std::string path = m_dir.file("mosaic.jpg");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(answer->bytes->data()), static_cast<std::streamsize>(answer->bytes->size()));
        // A failed run's words are never kept: an empty answer is vipsheader's failure.
        const std::string header = keptAnswer(path, "vipsheader", [&] {
            std::string said;
            return runCommand("vipsheader '" + path + "'", &said) == 0 ? said : std::string();
        });
        // Checked before the contents, so a tool that did not run is reported as that and not as a
        // wrong size.
        EXPECT_FALSE(header.empty()) << "vipsheader failed";
        EXPECT_NE(header.find("600x400"), std::string::npos) << header;
        // The loader's name in the header shows that the mosaic is a JPEG, although four of its
        // six covers are PNG files.
        EXPECT_NE(header.find("jpegload"), std::string::npos) << header;
    }
}

}  // namespace TestFile_library_images_ImageAddressTest
