// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The section that shows one PDF document (an album booklet) instead of a list: no items, no
// selection, nothing to page through for a remote client. The document view itself belongs
// to the window. Main thread.

#include "controller/lists/ItemlessListModel.h"
#include "streaming/net/HttpClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Data {
class LibraryPreferences;
}
namespace Corvelane::Net {
class HttpClient;
}
namespace Corvelane::Controller {
class BookletViewPort;
class ListViewFactory;
}

namespace Corvelane::Controller {

// What a booklet location names. Only a local file and a web address on http or https are
// ever shown; any other text (another scheme, a relative name) is refused.
struct BookletSource {
    enum class Kind { refused, file, web };
    Kind kind = Kind::refused;
    // The file's path, or the web address to fetch.
    std::string location;

    bool operator==(const BookletSource&) const = default;
};

// A "file://" address (at the very start, percent-decoded) or an absolute path gives a file;
// "http://" and "https://" a web address; anything else is refused. Any thread.
BookletSource bookletSource(const std::string& location);

// The page layout of the booklet view (0 single page, 1 continuous, 2 two pages, 3 two pages
// continuous) from the stored "AlbumBookletDisplayMode": a text that is no whole number, or
// a failed read, gives 0. Any thread (waits for the library).
int bookletDisplayMode(const Data::LibraryPreferences& preferences);
void storeBookletDisplayMode(const Data::LibraryPreferences& preferences, int mode);

// More than this is no booklet: the download stops.
constexpr std::uint64_t kMaxBookletBytes = 200ull << 20;

// Fetches a web booklet through `client`, streamed into a new temporary file; `done` gets its
// path, or none when the fetch failed, was cancelled, the reply is no success or its body
// exceeds `maxBytes`. `done` is called once, on the client's completion queue; `progress`
// after each block, on the receiving thread, with the share received in percent, none while
// the reply gave no length. The handle cancels (nothing of the body is kept then); none for an
// address that is no web address.
std::shared_ptr<Net::HttpClient::StreamRequest> downloadBooklet(
    const std::shared_ptr<Net::HttpClient>& client, const std::string& url,
    std::function<void(std::optional<std::string> path)> done,
    std::function<void(std::optional<double> percent)> progress = {}, std::uint64_t maxBytes = kMaxBookletBytes);

class PdfViewListModel final : public ItemlessListModel {
public:
    static constexpr int kContentKind = 1;

    // `bookletLocation` is a file or web address.
    PdfViewListModel(AppController* appController, ListModelMode mode, std::string bookletLocation);
    ~PdfViewListModel() override;

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    // Never "empty": the empty-list message must not cover a booklet.
    bool isEmpty() const override { return false; }
    bool isComplete() const override { return false; }
    // Redraws the document and, when asked, tells the page the load is done (with items).
    void reload(bool notify) override;
    // A booklet has no item page: the reply is the empty text.
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    // The view shows the document at this scale.
    void setItemSize(bool liveResizing, double size) override;
    // Makes the view, gives it the stored page layout and starts showing the booklet: a file
    // at once, a web booklet once downloaded. Main thread.
    void createView() override;
    // Stops a download, stores the page layout when the reader changed it, and removes a
    // downloaded copy. Main thread.
    void destroyView() override;
    // The reader zoomed inside the document. Main thread.
    void scaleChangedInView(double scale);

    const std::string bookletLocation;
    std::shared_ptr<ListViewFactory> viewFactory;
    std::shared_ptr<BookletViewPort> bookletView;
    // Web booklets come from service replies: only https, whatever the address says. Tests
    // and private deployments trust their own authority through the trusted-certificate
    // setting.
    std::shared_ptr<Net::HttpClient> webClient;

private:
    void m_startDownload(const std::string& url);

    std::shared_ptr<Net::HttpClient::StreamRequest> m_download;
    std::string m_downloadedFile;
    int m_storedDisplayMode = 0;
    // Replaced at each view: answers of an earlier download land nowhere.
    std::shared_ptr<int> m_downloadToken;
};

}  // namespace Corvelane::Controller
