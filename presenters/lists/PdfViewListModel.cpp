// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/PdfViewListModel.h"

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "foundation/util/Paths.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/ports/BookletViewPort.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/pages/MainStackPresenter.h"
#include "library/preferences/LibraryPreferences.h"
#include "streaming/net/HttpClient.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace Corvelane::Controller {

// Shows one booklet, read from a local path or fetched over the web into a temporary file, and
// keeps its zoom and page layout in step with the page and the stored preference. A location is
// first sorted into file, web or refused. createView hands a file straight to the view, while a
// web address goes through downloadBooklet, whose answers return to the main thread. A token held
// weakly by those answers tells whether the view that asked still stands. destroyView cancels the
// download, saves a changed layout and deletes the downloaded copy.
BookletSource bookletSource(const std::string& location)
{
    const auto startsWith = [&](std::string_view prefix) { return location.rfind(prefix, 0) == 0; };
    if (startsWith("file://")) {
        const std::string path = Util::fileUrlToPath(location);
        // The slash is looked for in the converted path, so a file address that does not lead to
        // an absolute path is refused.
        if (!path.empty() && path.front() == '/') return {BookletSource::Kind::file, path};
        return {};
    }
    if (!location.empty() && location.front() == '/') return {BookletSource::Kind::file, location};
    if (startsWith("http://") || startsWith("https://")) return {BookletSource::Kind::web, location};
    return {};
}

int bookletDisplayMode(const Data::LibraryPreferences& preferences)
{
    try {
        const std::string text = preferences.getValue("AlbumBookletDisplayMode");
        int mode = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mode);
        // The whole text must be the number: "2" gives 2, while "2x" stops at the x, leaves `end`
        // short of the text's end and gives 0. A number too large for int sets `error`.
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
        return mode;
    } catch (const std::exception&) {
        return 0;
    }
}

void storeBookletDisplayMode(const Data::LibraryPreferences& preferences, int mode)
{
    preferences.setAlbumBookletDisplayMode(mode);
}

namespace {

// A temporary file only this process can open; the body is written through its descriptor.
struct BookletFile {
    std::string path;
    int fd = -1;
    std::uint64_t received = 0;
    std::int64_t length = -1;
    // Set when the reply's head was turned away, so that the end handler gives no path however the
    // stream ended.
    bool refused = false;

    // Closes only the descriptor. The file stays on disk, because after a success it belongs to
    // whoever received the path.
    ~BookletFile()
    {
        if (fd >= 0) ::close(fd);
    }
    bool open()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "booklet-XXXXXX.pdf").string();
        // mkstemps fills in the six X in place and keeps the last 4 characters, ".pdf", so
        // `pattern` holds the real name only after the call. `path` is set on success alone, which
        // keeps discard from unlinking the bare pattern.
        fd = ::mkstemps(pattern.data(), 4);
        if (fd < 0) return false;
        path = pattern;
        return true;
    }
    bool write(const std::uint8_t* bytes, std::size_t count)
    {
        // One write may take fewer bytes than asked: if 600 of 1000 are written, the next round
        // starts 600 bytes further with 400 left. An interrupted call is simply repeated.
        while (count > 0) {
            const auto written = ::write(fd, bytes, count);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            bytes += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }
    // May be called in any state, even twice: the descriptor and path are cleared, so nothing is
    // closed or unlinked again.
    void discard()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!path.empty()) ::unlink(path.c_str());
        path.clear();
    }
};

}  // namespace

std::shared_ptr<Net::HttpClient::StreamRequest> downloadBooklet(
    const std::shared_ptr<Net::HttpClient>& client, const std::string& url,
    std::function<void(std::optional<std::string> path)> done, std::function<void(std::optional<double>)> progress,
    std::uint64_t maxBytes)
{
    // In this case `done` runs before the function returns, on the caller's own thread.
    if (!client || bookletSource(url).kind != BookletSource::Kind::web) {
        done(std::nullopt);
        return nullptr;
    }
    // The three handlers share this state, which lives until the last of them is released.
    auto file = std::make_shared<BookletFile>();
    Net::HttpClient::StreamHandlers handlers;
    handlers.head = [file, progress](std::int32_t status, std::int64_t length) {
        // An error page is no booklet: nothing of it reaches the PDF reader.
        if (status < 200 || status > 299 || !file->open()) {
            file->refused = true;
            return false;
        }
        file->length = length;
        if (progress) progress(length > 0 ? std::optional<double>(0.0) : std::nullopt);
        return true;
    };
    handlers.data = [file, progress](const std::uint8_t* bytes, std::size_t count) {
        if (!file->write(bytes, count)) return false;
        file->received += count;
        // 3,000,000 bytes of a stated 12,000,000 give 25.0; a length of 0 or less gives none
        // instead of being divided by.
        if (progress)
            progress(file->length > 0 ? std::optional<double>(double(file->received) * 100.0 / double(file->length))
                                      : std::nullopt);
        return true;
    };
    handlers.done = [file, done = std::move(done)](Net::HttpClient::StreamEnd end) {
        if (end != Net::HttpClient::StreamEnd::complete || file->refused || file->fd < 0) {
            file->discard();
            return done(std::nullopt);
        }
        ::close(file->fd);
        // Keeps the destructor from closing the same number again, which by then could belong to
        // another file. Whoever gets the path now owns the file and must delete it.
        file->fd = -1;
        done(file->path);
    };
    return client->streamGet(url, maxBytes, std::move(handlers));
}

PdfViewListModel::PdfViewListModel(AppController* appController, ListModelMode mode, std::string bookletLocation)
    : ItemlessListModel(appController, mode), bookletLocation(std::move(bookletLocation))
{
}

PdfViewListModel::~PdfViewListModel()
{
    if (m_download) m_download->cancel();
    if (!m_downloadedFile.empty()) std::filesystem::remove(m_downloadedFile);
}

void PdfViewListModel::createView()
{
    if (bookletView || !viewFactory) return;
    bookletView = viewFactory->makeBookletView(*this);
    if (!bookletView) return;
    // Remembered so that destroyView can tell whether the reader changed the layout.
    if (appController && appController->preferences) m_storedDisplayMode = bookletDisplayMode(*appController->preferences);
    bookletView->setDisplayMode(m_storedDisplayMode);
    bookletView->setScale(itemSize > 0 ? itemSize : 1.0);
    const BookletSource source = bookletSource(bookletLocation);
    if (source.kind == BookletSource::Kind::file) bookletView->showDocument(source.location);
    if (source.kind == BookletSource::Kind::web) m_startDownload(source.location);
}

void PdfViewListModel::m_startDownload(const std::string& url)
{
    // A client set beforehand is used as it is; only one made here gets these options.
    if (!webClient) {
        Net::HttpClient::Options options;
        options.httpsOnly = true;
        webClient = std::make_shared<Net::HttpClient>(options);
    }
    bookletView->showProgress(0.0);
    // The number inside means nothing, only the token's lifetime counts. Replacing it expires the
    // weak copies an earlier download holds, and so does the end of the model.
    m_downloadToken = std::make_shared<int>(0);
    const std::weak_ptr<int> token = m_downloadToken;
    // The model lives as long as its token: the token is looked at on the main thread first.
    PdfViewListModel* self = this;
    m_download = downloadBooklet(
        webClient, url,
        [token, self](std::optional<std::string> path) {
            Dispatch::runOnMain([token, self, path = std::move(path)] {
                if (token.expired()) {
                    // No view waits for this file any more, so it is deleted here, where its path
                    // is last known.
                    if (path) std::filesystem::remove(*path);
                    return;
                }
                self->m_download.reset();
                if (!path) return;
                // From here the model owns the file, and destroyView or the destructor deletes it.
                self->m_downloadedFile = *path;
                if (self->bookletView) self->bookletView->showDocument(*path);
            });
        },
        [token, self](std::optional<double> percent) {
            Dispatch::runOnMain([token, self, percent] {
                if (!token.expired() && self->bookletView) self->bookletView->showProgress(percent);
            });
        });
}

void PdfViewListModel::destroyView()
{
    if (m_download) m_download->cancel();
    m_download.reset();
    // Cancelling cannot call back an answer already queued for the main thread. With the token
    // gone, that answer touches no view and deletes its own file.
    m_downloadToken.reset();
    if (!bookletView) return;
    // Has to be read before the view is detached and released below.
    const int mode = bookletView->displayMode();
    // Writing back only a change keeps a stored text this view cannot show as it was.
    if (mode != m_storedDisplayMode && appController && appController->preferences)
        storeBookletDisplayMode(*appController->preferences, mode);
    bookletView->detach();
    bookletView.reset();
    if (!m_downloadedFile.empty()) std::filesystem::remove(m_downloadedFile);
    m_downloadedFile.clear();
}

void PdfViewListModel::setItemSize(bool liveResizing, double size)
{
    ListModel::setItemSize(liveResizing, size);
    if (bookletView && size > 0) bookletView->setScale(size);
}

void PdfViewListModel::scaleChangedInView(double scale)
{
    // Written as a negation so that NaN is refused along with 0 and negative scales.
    if (!(scale > 0) || scale == itemSize) return;
    itemSize = scale;
    // The page's zoom is the document's scale: the header slider reads it back from there.
    const auto stack = appController && appController->navigation
                           ? std::dynamic_pointer_cast<MainStackPresenter>(appController->navigation->presenter())
                           : nullptr;
    const auto page = stack ? stack->page() : nullptr;
    // Another page may be on top by now, and its cell size must not take over the booklet's zoom.
    if (!page || page->viewType() != Data::NavViewType::pdfViewer) return;
    stack->cellSize = scale;
    page->setCellSize(scale);
}

void PdfViewListModel::reload(bool notify)
{
    reloadView(0, false);
    if (notify) onInitialLoadDone(true);
}

void PdfViewListModel::writePageJson(std::size_t, std::size_t, PageReply reply, bool)
{
    reply(std::string());
}

}  // namespace Corvelane::Controller
