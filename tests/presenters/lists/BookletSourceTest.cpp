// SPDX-License-Identifier: GPL-3.0-or-later
// Which booklet locations are ever shown, the stored page layout of the booklet view, and a
// web booklet fetched into a temporary file from a loopback server.

#include "presenters/lists/PdfViewListModel.h"

#include "controller/app/AppController.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ListModelFactory.h"
#include "presenters/lists/ports/BookletViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "tests/streaming/StreamingTestSupport.h"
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
    // Read before anything is stored, so this is the value for a missing setting. It differs from
    // the 0 that an unreadable text gives.
    EXPECT_EQ(bookletDisplayMode(preferences), 1);  // the built-in default
    // The whole text has to be a number: `2 pages` gives 0, not 2. A number is not held to a
    // range, so `-1` comes back as -1.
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
    // Bytes above 0x7F and line feeds are in the body so that any text conversion on the way to
    // the file would show in the comparison below.
    const std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n%%EOF\n";
    Testing::LoopbackHttpServer server([&](const Testing::LoopbackRequest& request) {
        if (request.target == "/b.pdf") return Testing::LoopbackReply::make(200, pdf, "application/pdf");
        return Testing::LoopbackReply::make(404, "missing", "text/plain");
    });
    auto client = std::make_shared<Net::HttpClient>(true);
    // Turns the callback into a blocking call. The callback holds the promise by reference, so
    // this must not return before the answer: a timeout only records a failure, and get() then
    // goes on waiting.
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
    // The finished file belongs to whoever asked for the download, so the test deletes it itself.
    std::filesystem::remove(*path);
    EXPECT_FALSE(fetch(server.url("/gone.pdf")));
    // Only web addresses are fetched: nothing is asked for anything else.
    const auto asked = server.requests().size();
    EXPECT_FALSE(fetch("file:///etc/passwd"));
    EXPECT_FALSE(fetch("ftp://127.0.0.1/b.pdf"));
    EXPECT_EQ(server.requests().size(), asked);
}

namespace {

// A booklet view that records what the model shows in it.
class RecordedBookletView final : public BookletViewPort {
public:
    void showDocument(const std::string& path) override { documents.push_back(path); }
    void showProgress(std::optional<double> percent) override { progress.push_back(percent); }
    void setDisplayMode(int value) override { mode = value; }
    // Gives back whatever `mode` holds, so a test plays the reader changing the layout by writing
    // `mode` directly.
    int displayMode() const override { return mode; }
    void setScale(double value) override { scale = value; }
    void placeIn(std::shared_ptr<SectionWrapperPort>) override {}
    void detach() override { detached = true; }

    std::vector<std::string> documents;
    std::vector<std::optional<double>> progress;
    // The starting values of -1 and 0 are ones the tests never expect, so a 3 or a 1.5 found here
    // must have come from the model.
    int mode = -1;
    double scale = 0;
    bool detached = false;
};

class RecordingFactory final : public ListViewFactory {
public:
    std::shared_ptr<GridViewPort> makeGridView(ListModel&) override { return nullptr; }
    std::shared_ptr<TableViewPort> makeTableView(ListModel&) override { return nullptr; }
    std::shared_ptr<BookletViewPort> makeBookletView(PdfViewListModel&) override
    {
        auto view = std::make_shared<RecordedBookletView>();
        made.push_back(view);
        return view;
    }
    // Views in the order they were made. Holding them here keeps a view readable after its model
    // has closed and let it go.
    std::vector<std::shared_ptr<RecordedBookletView>> made;
};

// What one download left behind: `path` is empty when it failed or was stopped, and an empty entry
// in `progress` is a report made without a known length.
struct Download {
    std::optional<std::string> path;
    std::vector<std::optional<double>> progress;
};

// One download to its end; `onProgress` sees each report and may cancel.
Download download(const std::string& url, std::uint64_t cap = kMaxBookletBytes,
                  std::function<void(Net::HttpClient::StreamRequest&, std::optional<double>)> onProgress = {})
{
    auto client = std::make_shared<Net::HttpClient>(true);
    auto result = std::make_shared<Download>();
    // The outer pointer exists before the download starts, so the progress callback can capture it
    // and find the handle in it once downloadBooklet has returned and the assignment is done.
    auto handle = std::make_shared<std::shared_ptr<Net::HttpClient::StreamRequest>>();
    std::promise<void> handed;
    auto handedFuture = handed.get_future().share();
    std::promise<void> ended;
    *handle = downloadBooklet(
        client, url,
        [&ended, result](std::optional<std::string> path) {
            // Stored before the promise is set, so the thread woken by it reads a finished result.
            result->path = path;
            ended.set_value();
        },
        [result, handle, handedFuture, onProgress](std::optional<double> percent) {
            result->progress.push_back(percent);
            // A report can come from another thread before the handle has been assigned, and it
            // waits here until it has. A report made inside the downloadBooklet call itself would
            // therefore block for good, because `handed` is set only after that call.
            handedFuture.wait();
            if (onProgress && *handle) onProgress(**handle, percent);
        },
        cap);
    handed.set_value();
    auto future = ended.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    return *result;
}

// Makes a text of exactly `size` bytes: the header is padded to size - 6 and the six bytes of the
// ending follow, so 400 gives 394 + 6. A size below 6 would wrap around in the subtraction, and
// one below 15 would cut the header.
std::string pdfOf(std::size_t size)
{
    std::string pdf = "%PDF-1.4\n";
    pdf.resize(size - 6, '%');
    return pdf + "\n%%EOF";
}

}  // namespace

// A streamed booklet reports its share (none without a length), is refused whole above the
// cap or on an error status, leaves no file behind when stopped, and may exceed the 32 MiB
// a plain reply is held to.
TEST(BookletDownload, ProgressCapAndCancel)
{
    // The whole body is 400 bytes; the trickling replies stall after 200 of them, which is where
    // the 50 % comes from.
    const std::string half = pdfOf(400);
    // 40 MiB, or 41,943,040 bytes, which is above the 33,554,432 of a 32 MiB limit.
    const std::string large = pdfOf(40u << 20);
    Testing::LoopbackHttpServer server([&](const Testing::LoopbackRequest& request) {
        if (request.target == "/trickle" || request.target == "/trickle-unannounced") {
            auto reply = Testing::LoopbackReply::make(200, half, "application/pdf");
            // Replacing the head removes the Content-Length, so the client cannot work out a
            // share.
            if (request.target == "/trickle-unannounced") reply.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            reply.stallAfter = 200;
            return reply;
        }
        if (request.target == "/huge") {
            auto reply = Testing::LoopbackReply::make(200, "%PDF", "application/pdf");
            // Announces 300 MiB but sends four bytes, so the case needs no body of that size.
            reply.head = "HTTP/1.1 200 OK\r\nContent-Length: 314572800\r\nConnection: close\r\n";
            return reply;
        }
        if (request.target == "/large") return Testing::LoopbackReply::make(200, large, "application/pdf");
        if (request.target == "/unannounced") {
            Testing::LoopbackReply reply;
            reply.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            reply.body = half;
            return reply;
        }
        return Testing::LoopbackReply::make(404, "missing", "text/plain");
    });
    // Counts instead of expecting none, since the temporary directory is shared and may already
    // hold such files from elsewhere.
    const auto tempFiles = [] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
            if (entry.path().filename().string().rfind("booklet-", 0) == 0) ++count;
        return count;
    };
    const std::size_t filesBefore = tempFiles();

    // Half the announced bytes: 50 %; leaving then stops the download and keeps nothing.
    const auto trickled = download(server.url("/trickle"), kMaxBookletBytes,
                                   [](Net::HttpClient::StreamRequest& handle, std::optional<double> percent) {
                                       // An empty percent is checked first because it cannot be
                                       // read. Cancelling comes from inside the report, so the 50
                                       // % report has to be the last one in the list.
                                       if (percent && *percent >= 50.0) handle.cancel();
                                   });
    EXPECT_FALSE(trickled.path);
    ASSERT_FALSE(trickled.progress.empty());
    EXPECT_EQ(trickled.progress.front(), std::optional<double>(0.0));
    EXPECT_EQ(trickled.progress.back(), std::optional<double>(50.0));

    // With no percentage to wait for, this one cancels at whatever report comes first.
    const auto unannounced = download(server.url("/trickle-unannounced"), kMaxBookletBytes,
                                      [](Net::HttpClient::StreamRequest& handle, std::optional<double>) { handle.cancel(); });
    EXPECT_FALSE(unannounced.path);
    ASSERT_FALSE(unannounced.progress.empty());
    EXPECT_EQ(unannounced.progress.back(), std::nullopt) << "no length: no share to show";

    EXPECT_FALSE(download(server.url("/missing")).path);
    EXPECT_FALSE(download(server.url("/huge")).path);
    // The body is 400 bytes and the cap 300. Nothing announces the size, so the excess can only be
    // noticed while the bytes arrive.
    EXPECT_FALSE(download(server.url("/unannounced"), 300).path) << "over the cap without a length";
    EXPECT_EQ(tempFiles(), filesBefore) << "a refused or stopped booklet leaves no file";

    const auto shown = download(server.url("/large"));
    ASSERT_TRUE(shown.path);
    // The size is compared with the full 40 MiB, so a file cut off at a smaller limit would fail
    // here.
    EXPECT_EQ(std::filesystem::file_size(*shown.path), large.size());
    std::filesystem::remove(*shown.path);
}

// The model shows a file at once, downloads a web booklet over https only, writes the page
// layout back only when the reader changed it, and removes its downloaded copy when it goes.
TEST(BookletModel, ShowsFilesFetchesOnlyHttpsAndStoresAChangedLayout)
{
    Dispatch::MainQueue::instance().bindToCurrentThread();
    Testing::LibraryFile library;
    auto preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
    auto app = AppController::create(nullptr, nullptr);
    app->preferences = preferences;
    preferences->setValue("AlbumBookletDisplayMode", "3");
    auto factory = std::make_shared<RecordingFactory>();

    // The factory and the client must be in place before open(), which makes the view and starts
    // the download. Each call adds one view to `factory->made`, so the latest page's view is at
    // its back.
    const auto open = [&](const std::string& location, std::shared_ptr<Net::HttpClient> client = nullptr) {
        Data::StackSection section;
        section.kind = PdfViewListModel::kContentKind;
        section.stringId = location;
        auto model = makeListModel(app.get(), ListModelMode::App, section);
        setListViewFactory(*model, factory);
        if (client) static_cast<PdfViewListModel&>(*model).webClient = client;
        model->open(1.5);
        return model;
    };

    auto local = open("file:///music/Booklet%20One.pdf");
    ASSERT_EQ(factory->made.size(), 1u);
    auto view = factory->made.back();
    EXPECT_EQ(view->documents, std::vector<std::string>{"/music/Booklet One.pdf"});
    EXPECT_EQ(view->mode, 3);
    EXPECT_EQ(view->scale, 1.5);
    local->setItemSize(false, 2.0);
    EXPECT_EQ(view->scale, 2.0);
    local->close(true);
    EXPECT_TRUE(view->detached);
    EXPECT_EQ(preferences->getValue("AlbumBookletDisplayMode"), "3");

    preferences->setValue("AlbumBookletDisplayMode", "9");
    auto changed = open("/music/b.pdf");
    // Stands for the reader choosing another layout. The value now differs from the one the page
    // opened with, so closing writes 2 over the stored 9.
    factory->made.back()->mode = 2;
    changed->close(true);
    EXPECT_EQ(preferences->getValue("AlbumBookletDisplayMode"), "2");
    preferences->setValue("AlbumBookletDisplayMode", "9");
    auto unchanged = open("/music/b.pdf");
    unchanged->close(true);
    EXPECT_EQ(preferences->getValue("AlbumBookletDisplayMode"), "9") << "a value the view cannot show is kept";

    // Plain http is refused before a connection; https is fetched and shown.
    Testing::TrustedCertificate certificate;
    const std::string pdf = pdfOf(2000);
    Testing::LoopbackHttpServer plain([&](const Testing::LoopbackRequest&) {
        return Testing::LoopbackReply::make(200, pdf, "application/pdf");
    });
    Testing::LoopbackHttpServer secure([&](const Testing::LoopbackRequest&) {
        return Testing::LoopbackReply::make(200, pdf, "application/pdf");
    }, certificate.tls());
    auto refused = open(plain.url("/b.pdf"));
    auto fetched = open(secure.url("/b.pdf"));
    // The refused page was opened just before the fetched one, so its view is the last but one.
    const auto refusedView = factory->made[factory->made.size() - 2];
    const auto fetchedView = factory->made.back();
    // The model's answers arrive through the main queue, which is bound to this thread, so waiting
    // has to run that queue.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !fetchedView->documents.empty(); },
                                                         std::chrono::seconds(120)));
    // The path shown is the temporary copy itself. It is measured before the page closes, because
    // file_size throws for a missing file and closing deletes it.
    const std::string copy = fetchedView->documents.front();
    EXPECT_EQ(std::filesystem::file_size(copy), pdf.size());
    EXPECT_EQ(fetchedView->progress.back(), std::optional<double>(100.0));
    fetched->close(true);
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the downloaded copy goes with the page";
    refused->close(true);
    // Checked after the secure download has run to its end, so a request wrongly started for the
    // plain address has had time to reach its server.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_TRUE(refusedView->documents.empty());

    // Leaving the page halfway through a download closes its connection and shows nothing.
    Testing::LoopbackHttpServer stalling([&](const Testing::LoopbackRequest&) {
        auto reply = Testing::LoopbackReply::make(200, pdf, "application/pdf");
        // 1000 of 2000 bytes, so the last share reported before the stall is 50 %.
        reply.stallAfter = pdf.size() / 2;
        return reply;
    }, certificate.tls());
    // A client that would wait far longer than the test for the stalled bytes: only the
    // leaving can end the transfer.
    Net::HttpClient::Options patient;
    // This client takes the place of the model's own, so it has to carry the https rule as well.
    patient.httpsOnly = true;
    patient.idleTimeout = std::chrono::hours(1);
    auto left = open(stalling.url("/b.pdf"), std::make_shared<Net::HttpClient>(patient));
    const auto leftView = factory->made.back();
    // Closing earlier could stop the transfer before any bytes had come. Waiting for 50 % makes
    // sure the page is left in the middle of it.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return !leftView->progress.empty() && leftView->progress.back() == std::optional<double>(50.0); },
        std::chrono::seconds(120)));
    left->close(true);
    EXPECT_TRUE(stalling.waitForConnectionsEnded(1, std::chrono::seconds(120)));
    // Runs any answer still queued by the stopped download. Without this the empty list below
    // would prove nothing about a late one.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_TRUE(leftView->documents.empty());
}

}  // namespace TestFile_presenters_lists_BookletSourceTest
