// Which booklet locations are ever shown, the stored page layout of the booklet view, and a
// web booklet fetched into a temporary file from a loopback server.

#include "presenters/lists/PdfViewListModel.h"

#include "library/preferences/LibraryPreferences.h"
#include "streaming/net/HttpClient.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace TestFile_presenters_lists_BookletSourceTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Kind = BookletSource::Kind;

TEST(BookletSource, OnlyFilesAndWebAddressesAreShown)
{
    const std::vector<std::tuple<std::string, Kind, std::string>> cases = {
        {"file:///music/My%20Booklet.pdf", Kind::file, "/music/My Booklet.pdf"},
        {"/music/booklet.pdf", Kind::file, "/music/booklet.pdf"},
        {"https://example.org/b.pdf", Kind::web, "https://example.org/b.pdf"},
        {"http://example.org/b.pdf", Kind::web, "http://example.org/b.pdf"},
        {"/x/file://y.pdf", Kind::file, "/x/file://y.pdf"},
        {"see file:///etc/passwd", Kind::refused, ""},
        {"javascript:alert(1)", Kind::refused, ""},
        {"ftp://example.org/b.pdf", Kind::refused, ""},
        {"FILE:///music/b.pdf", Kind::refused, ""},
        {"booklet.pdf", Kind::refused, ""},
        {"", Kind::refused, ""},
        {"file://relative/b.pdf", Kind::refused, ""},
    };
    for (const auto& [location, kind, resolved] : cases) {
        SCOPED_TRACE(location);
        const auto source = bookletSource(location);
        EXPECT_EQ(source.kind, kind);
        EXPECT_EQ(source.location, resolved);
    }
}

TEST(BookletDisplayMode, StoredTextsReadAsALayoutAndUnreadableOnesAsSinglePage)
{
    Testing::LibraryFile library;
    Data::LibraryPreferences preferences(*library.db);
    EXPECT_EQ(bookletDisplayMode(preferences), 1);  // the built-in default
    const std::vector<std::pair<std::string, int>> cases = {
        {"3", 3}, {"0", 0}, {"two", 0}, {"2 pages", 0}, {"-1", -1}};
    for (const auto& [stored, mode] : cases) {
        SCOPED_TRACE(stored);
        preferences.setValue("AlbumBookletDisplayMode", stored);
        EXPECT_EQ(bookletDisplayMode(preferences), mode);
    }
    storeBookletDisplayMode(preferences, 2);
    EXPECT_EQ(preferences.getValue("AlbumBookletDisplayMode"), "2");
}

TEST(BookletDownload, AWebBookletIsFetchedIntoATemporaryFileAndAFailureGivesNone)
{
    const std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n%%EOF\n";
    Testing::LoopbackHttpServer server([&](const Testing::LoopbackRequest& request) {
        if (request.target == "/b.pdf") return Testing::LoopbackReply::make(200, pdf, "application/pdf");
        return Testing::LoopbackReply::make(404, "missing", "text/plain");
    });
    auto client = std::make_shared<Net::HttpClient>(true);
    const auto fetch = [&](const std::string& url) {
        std::promise<std::optional<std::string>> answer;
        downloadBooklet(client, url, [&answer](std::optional<std::string> path) { answer.set_value(path); });
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return future.get();
    };
    const auto path = fetch(server.url("/b.pdf"));
    ASSERT_TRUE(path);
    std::ifstream in(*path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), pdf);
    std::filesystem::remove(*path);
    EXPECT_FALSE(fetch(server.url("/gone.pdf")));
    // Only web addresses are fetched: nothing is asked for anything else.
    const auto asked = server.requests().size();
    EXPECT_FALSE(fetch("file:///etc/passwd"));
    EXPECT_FALSE(fetch("ftp://127.0.0.1/b.pdf"));
    EXPECT_EQ(server.requests().size(), asked);
}

}  // namespace TestFile_presenters_lists_BookletSourceTest
