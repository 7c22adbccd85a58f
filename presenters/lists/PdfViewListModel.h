#pragma once
// The section that shows one PDF document (an album booklet) instead of a list: no items, no
// selection, nothing to page through for a remote client. The document view itself belongs
// to the window. Main thread.

#include "controller/lists/ItemlessListModel.h"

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

// Fetches a web booklet through `client` into a new temporary file; `done` gets its path, or
// none when the fetch failed or the reply is no success. Called once, on the client's
// completion queue.
void downloadBooklet(const std::shared_ptr<Net::HttpClient>& client, const std::string& url,
                     std::function<void(std::optional<std::string> path)> done);

class PdfViewListModel final : public ItemlessListModel {
public:
    static constexpr int kContentKind = 1;

    // `bookletLocation` is a file or web address.
    PdfViewListModel(AppController* appController, ListModelMode mode, std::string bookletLocation)
        : ItemlessListModel(appController, mode), bookletLocation(std::move(bookletLocation))
    {
    }

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    // Never "empty": the empty-list message must not cover a booklet.
    bool isEmpty() const override { return false; }
    bool isComplete() const override { return false; }
    // Redraws the document and, when asked, tells the page the load is done (with items).
    void reload(bool notify) override;
    // A booklet has no item page: the reply is the empty text.
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;

    const std::string bookletLocation;
};

}  // namespace Corvelane::Controller
