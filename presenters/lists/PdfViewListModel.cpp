#include "presenters/lists/PdfViewListModel.h"

#include "foundation/util/Paths.h"
#include "library/preferences/LibraryPreferences.h"
#include "streaming/net/HttpClient.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace Corvelane::Controller {

BookletSource bookletSource(const std::string& location)
{
    const auto startsWith = [&](std::string_view prefix) { return location.rfind(prefix, 0) == 0; };
    if (startsWith("file://")) {
        const std::string path = Util::fileUrlToPath(location);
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

void downloadBooklet(const std::shared_ptr<Net::HttpClient>& client, const std::string& url,
                     std::function<void(std::optional<std::string> path)> done)
{
    if (!client || bookletSource(url).kind != BookletSource::Kind::web) return done(std::nullopt);
    client->get(url, [done](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                            const Net::HttpClient::Headers&) {
        if (!ok || status < 200 || status > 299 || !data) return done(std::nullopt);
        static std::atomic<unsigned> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const auto path = std::filesystem::temp_directory_path() /
                          ("booklet-" + std::to_string(stamp) + "-" + std::to_string(++counter) + ".pdf");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
        out.close();
        if (!out) return done(std::nullopt);
        done(path.string());
    });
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
