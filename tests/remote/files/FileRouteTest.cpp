// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/files/FileRoute.h"

#include "foundation/util/Paths.h"
#include "foundation/volumes/Volumes.h"
#include "library/albums/AlbumFolder.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/PictureSource.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/remote/core/RemoteFixture.h"
#include "tests/support/LoopbackHttpServer.h"

#include <atomic>
#include <filesystem>
#include <fstream>

namespace TestFile_remote_files_FileRouteTest {

using namespace Corvelane;
using namespace Corvelane::Testing;
namespace fs = std::filesystem;

namespace {

// Web pictures from memory: a known address gives its bytes; "never" keeps the request
// forever, as a service that stops answering does (the callback is dropped uncalled).
class FakePictureSource : public Data::PictureSource {
public:
    std::map<std::string, std::string> pictures;
    void fetch(const std::string& url, Data::ImageDataCallback callback) override
    {
        if (url.find("never") != std::string::npos) return;
        const auto found = pictures.find(url);
        if (found == pictures.end()) {
            // An unknown address fails at once, through the callback, unlike "never", where the
            // callback is not called.
            callback(false, nullptr);
            return;
        }
        // The bytes are copied into a vector of their own, so the receiver may keep them after the
        // map changes.
        callback(true, std::make_shared<const std::vector<std::uint8_t>>(found->second.begin(), found->second.end()));
    }
    std::string streamingImageUrl(int, std::uint32_t, std::uint32_t, Streaming::Service,
                                  const std::string&) const override
    {
        return {};
    }
};

void writeFile(const fs::path& path, const std::string& content)
{
    // An output stream does not create folders, so they must exist first. The stream is a
    // temporary that closes at the end of its statement, so the content is written when this
    // returns.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

class FileRouteTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        // Both lambdas read the members when they are called, so a database created after they are
        // installed is found, and clearing libraryOpen closes the library for the next call.
        host.libraryDatabase = [this] { return libraryOpen ? database : nullptr; };
        host.pictureSource = [this] { return pictures; };
    }
    void SetUp() override
    {
        RemoteFixture::SetUp();
        album = files.path() / "Artist" / "Album";
        // Two names that differ only in case need a file system that tells them apart; elsewhere
        // the second write would replace the first and the cases below would mean nothing.
        writeFile(album / "Booklet.pdf", "%PDF linked");
        writeFile(album / "booklet.pdf", "%PDF another file, same name but for case");
        writeFile(album / "notes.txt", "not linked");
        writeFile(album / "Scan.pdf", "%PDF linked as another kind");
        writeFile(album / "CD 2" / "Booklet.pdf", "%PDF disc two");
        writeFile(files.path() / "Outside" / "Booklet.pdf", "%PDF outside the album");
        // By its name this is one more disc folder of the album, but the link leads to a folder
        // beside the artist's.
        fs::create_directory_symlink(files.path() / "Outside", album / "CD 3");

        database = std::make_shared<Data::LibraryDatabase>(files.file("library.sqlite"));
        database->createSchema();
        const std::string volume = Util::volumeUuidForPath((album / "Booklet.pdf").string(), false);
        ASSERT_FALSE(volume.empty());
        // The album row has to name the same volume and folder as the files on disk. The folder is
        // worked out from the path without its leading slash, as relative_path gives it.
        const std::string folder = Data::albumFolderOfPath((album / "Booklet.pdf").relative_path().string());
        database->runSync([&] {
            auto& c = database->connection();
            c.exec("INSERT INTO albums (album_id, title, title_collated, sort_title, sort_binary_title, "
                   "parent_dev_or_strmid, parent_folder, sample_rate, bitdepth, source) VALUES "
                   "(1, 'T', 't', 'T', 't', '" + volume + "', '" + folder + "', 44100, 16, 0)");
            // Only the type differs between these two rows: the booklet has type 0 and is served,
            // the scan has type 1 and is refused although it is linked too.
            c.exec("INSERT INTO linked_files (album_id, filename, type, modified_date) VALUES "
                   "(1, 'Booklet.pdf', 0, 0), (1, 'Scan.pdf', 1, 0)");
        });
    }
    std::string address(const fs::path& path) const { return Util::pathToFileUrl(path.string()); }

    TempDir files;
    fs::path album;
    std::shared_ptr<Data::LibraryDatabase> database;
    bool libraryOpen = true;
    std::shared_ptr<FakePictureSource> pictures = std::make_shared<FakePictureSource>();
};

}  // namespace

TEST_F(FileRouteTest, OnlyALinkedDocumentOfAnAlbumLeavesAndOnlyForAPairedDevice)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("file-1");
    std::atomic<int> fetched{0};
    // This server would answer any request with 200, so the counter tells an address that was
    // never fetched from one whose fetch failed.
    LoopbackHttpServer web([&](const LoopbackRequest&) {
        ++fetched;
        return LoopbackReply::make(200, "secret intranet page", "text/html");
    });
    struct Case {
        const char* name;
        std::string address;
        bool withToken;
        int status;
        std::string body;
    };
    // In the NUL case curl encodes the percent sign again, so undoing the query's encoding leaves
    // "Booklet.pdf%00.txt", and the NUL appears only when the file address itself is decoded. The
    // dot-dot case leads back to the linked booklet and is refused all the same; its address is
    // put together by hand so that the segments stay in it.
    const std::vector<Case> cases = {
        {"the linked booklet", address(album / "Booklet.pdf"), true, 200, "%PDF linked"},
        {"a disc sub-folder belongs to its album", address(album / "CD 2" / "Booklet.pdf"), true, 200, "%PDF disc two"},
        {"no token, no document", address(album / "Booklet.pdf"), false, 404, ""},
        {"another file whose name differs in case", address(album / "booklet.pdf"), true, 404, ""},
        {"a file the library does not link", address(album / "notes.txt"), true, 404, ""},
        {"a linked file of another kind", address(album / "Scan.pdf"), true, 404, ""},
        {"a linked folder leading out of the album", address(album / "CD 3" / "Booklet.pdf"), true, 404, ""},
        {"a NUL byte cutting the name short", address(album / "Booklet.pdf") + "%00.txt", true, 404, ""},
        {"a name differing in case from the linked one, absent on disk", address(album / "BOOKLET.pdf"), true, 404,
         ""},
        {"dot-dot segments", "file://" + (album / ".." / "Album" / "Booklet.pdf").string(), true, 404, ""},
        {"a folder", address(album), true, 404, ""},
        {"no token, no web fetch", web.url("/page.jpg"), false, 404, ""},
        {"no token, no composed fetch", "composed-http://playlistimage?urls=" + web.url("/a.jpg"), false, 404, ""},
        {"no address", "", true, 404, ""},
    };
    for (const auto& c : cases) {
        // With -G curl sends the encoded data as the query string of a GET request.
        std::vector<std::string> args{"-G", "--data-urlencode", "url=" + c.address, url("/file")};
        if (c.withToken) args.insert(args.begin(), {"-H", "X-App-Auth: " + token});
        const auto reply = curl(args);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reply.status, c.status);
        // A refusal has an empty body whatever its reason, so a forbidden file and an absent one
        // look the same to the client.
        EXPECT_EQ(reply.body, c.body);
        if (c.status == 200) {
            EXPECT_NE(reply.headers.find("Content-Type: application/pdf\r\n"), std::string::npos);
        }
    }
    EXPECT_EQ(fetched.load(), 0);

    // Before the library opens nothing is served, whoever asks.
    libraryOpen = false;
    // The same token and address were served above, so this 404 can only come from the closed
    // library.
    const auto closed = curl({"-H", "X-App-Auth: " + token, "-G", "--data-urlencode",
                              "url=" + address(album / "Booklet.pdf"), url("/file")});
    EXPECT_EQ(closed.status, 404);
    const auto image = curl({"-G", "--data-urlencode", "url=localdb://image/1", url("/file")});
    EXPECT_EQ(image.status, 404);
}

TEST(FileRoute, ContentTypesFollowTheExtension)
{
    // The extension is compared without regard to case and ends before the query, so "c.jpeg?w=1"
    // is a JPEG. An address without an extension gets the general binary type.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file:///a/Booklet.PDF", "application/pdf"}, {"https://x/c.jpeg?w=1", "image/jpeg"},
        {"localdb://image/3", "application/octet-stream"}, {"https://x/c.png", "image/png"},
        {"https://x/c.jpg", "image/jpeg"}};
    for (const auto& [address, type] : cases) EXPECT_EQ(Remote::fileContentType(address), type) << address;
}

TEST_F(FileRouteTest, AnAddressIsRequiredAndLogged)
{
    // Logging belongs to the whole process. If it was set up earlier, its lines may not reach the
    // captured stderr, so the test steps aside before it changes anything.
    if (Util::isLoggingSetUp()) GTEST_SKIP() << "the log already writes elsewhere in this process";
    Util::setUpLogging();
    control->setStartupPhase(3);
    ::testing::internal::CaptureStderr();
    // A width is sent but no url, which makes the request malformed rather than a search for
    // something absent.
    const auto reply = curl({"-G", "--data-urlencode", "width=100", url("/file")});
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply.status, 400);
    EXPECT_NE(reply.headers.find("Content-Length: 0\r\n"), std::string::npos);
    EXPECT_NE(log.find("RemoteServer: received malformed /file/get request"), std::string::npos) << log;
    // The checks above are EXPECTs, which carry on after a failure, so logging is shut down again
    // in either case.
    Util::shutdownLogging();
}

TEST_F(FileRouteTest, PicturesAreNeverDrawnWiderThanTheCapAndAStalledFetchIsStillAnswered)
{
    control->setStartupPhase(3);
    const std::string token = pairAndLogin("file-2");
    // Two small covers the mosaic of a composed address is drawn from.
    const std::string cover = files.file("cover.jpg");
    // Needs ffmpeg, and ffprobe further down, on the machine that runs the tests. Without a cover
    // nothing below could be drawn, so a failure ends the test here.
    ASSERT_EQ(runPeer({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", "-y",
                       cover})
                  .exitStatus,
              0);
    std::ifstream in(cover, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pictures->pictures = {{"http://pictures.test/a.jpg", bytes}, {"http://pictures.test/b.jpg", bytes}};
    // The picture addresses are encoded inside the composed one, so that their own colons and
    // slashes cannot be mixed up with its syntax; a bare comma separates them.
    const std::string composed =
        "composed-http://playlistimage?urls=http%3A%2F%2Fpictures.test%2Fa.jpg,http%3A%2F%2Fpictures.test%2Fb.jpg";
    struct Case {
        const char* name;
        std::string width;
        std::string drawnWidth;
    };
    // Widths above 2048 are drawn at 2048, also when the number does not fit 32 bits, where a
    // careless conversion could wrap round to a small or negative width. Unusable widths are drawn
    // at 600.
    const std::vector<Case> cases = {
        {"a width within the cap", "300", "300"},
        {"a width above the cap", "3000", "2048"},
        {"a width beyond 32 bits", "99999999999999", "2048"},
        {"a negative width: the default", "-5", "600"},
        {"not a number: the default", "abc", "600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = curl({"-H", "X-App-Auth: " + token, "-G", "--data-urlencode", "url=" + composed,
                                 "--data-urlencode", "width=" + c.width, url("/file")});
        ASSERT_EQ(reply.status, 200);
        EXPECT_NE(reply.headers.find("Content-Type: image/jpeg\r\n"), std::string::npos);
        const std::string mosaic = files.file("mosaic.jpg");
        std::ofstream(mosaic, std::ios::binary) << reply.body;
        // The width is read from the picture itself, so the check covers what was drawn and not
        // just what was asked for. ffprobe prints the bare number and a line break.
        const auto probe = runPeer({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=width", "-of", "csv=p=0", mosaic});
        EXPECT_EQ(probe.output, c.drawnWidth + "\n");
    }
    // 0 means that no usable width was given. The whole text must be a number: "12abc" gives 0,
    // not 12.
    EXPECT_EQ(Remote::requestedImageWidth(std::nullopt), 0);
    EXPECT_EQ(Remote::requestedImageWidth(std::string("")), 0);
    EXPECT_EQ(Remote::requestedImageWidth(std::string("12abc")), 0);
    EXPECT_EQ(Remote::requestedImageWidth(std::string("-99999999999999")), 0);

    // A fetch that never completes answers 503 instead of leaving the request open.
    const auto stalled = curl({"-H", "X-App-Auth: " + token, "-G", "--data-urlencode",
                               "url=http://pictures.test/never.jpg", url("/file")});
    // Exit status 0 shows that curl received a complete reply, not a connection that was closed or
    // timed out.
    EXPECT_EQ(stalled.exitStatus, 0);
    EXPECT_EQ(stalled.status, 503);
}

}  // namespace TestFile_remote_files_FileRouteTest
