// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/radio/RadioDirectoryClient.h"

#include "foundation/log/Log.h"
#include "streaming/client/ReplyJson.h"
#include "streaming/client/ServiceAddress.h"
#include "foundation/records/OnlineService.h"
#include "foundation/strings/AppDetails.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/albums/Album.h"
#include "library/albums/RadioInfo.h"
#include "library/favorites/FavoritesIndex.h"
#include "platform/dispatch/Dispatch.h"
#include "streaming/net/ConnectionFaultWords.h"
#include "streaming/net/HttpClient.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <random>
#include <thread>
#include <utility>

namespace Corvelane::Streaming {

namespace {

// Outside text in a log line: enough to tell what came, never a whole page.
constexpr std::size_t kLogTextLimit = 2048;

// At most this many favourites of each kind are read, whatever size the directory reports.
constexpr std::int64_t kFavoritesLimit = 5000;

std::chrono::milliseconds randomRetryDelay()
{
    thread_local std::minstd_rand generator{std::random_device{}()};
    return std::chrono::milliseconds(1000 + std::uniform_int_distribution<int>(0, 1999)(generator));
}

// The directory's refusal that says to come back later: its "error" text holds an object
// with the system error id and the message "Too many requests.".
bool isTooManyRequests(const std::string& errorText)
{
    const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(errorText.data()), errorText.size());
    const Data::JsonValue* error = document.object();
    if (!error) return false;
    const Data::JsonValue* id = Data::jsonMember(*error, "id");
    if (Data::jsonArraySize(id) != 3) return false;
    const char* const expected[] = {"airable", "error", "system"};
    for (std::size_t i = 0; i < 3; ++i)
        if (Data::jsonString(&Data::jsonArrayElement(*id, i)) != std::optional<std::string_view>(expected[i]))
            return false;
    return Data::jsonString(Data::jsonMember(*error, "message")) ==
           std::optional<std::string_view>("Too many requests.");
}

}  // namespace

struct RadioDirectoryClient::FavoritesLoad {
    std::uint64_t generation = 0;
    bool podcasts = false;
    std::uint64_t offset = 0;
    std::int64_t remaining = kFavoritesLimit;
    std::function<void(bool)> completion;
};

RadioDirectoryClient::RadioDirectoryClient()
    : RadioDirectoryClient(Setup{Net::onlineServiceHost().empty()
                                     ? std::string()
                                     : "https://" + Net::onlineServiceHost() + "/api/airable",
                                 Net::onlineServiceHost().empty() ? std::string()
                                                                  : "https://" + Net::onlineServiceHost(),
                                 {}, {}, {}})
{
}

RadioDirectoryClient::RadioDirectoryClient(Setup setup) : m_setup(std::move(setup)) {}

RadioDirectoryClient::~RadioDirectoryClient() = default;

bool RadioDirectoryClient::configured() const
{
    return isHttpsAddress(m_setup.baseAddress);
}

std::string RadioDirectoryClient::address(const std::string& path) const
{
    return m_setup.baseAddress + path;
}

void RadioDirectoryClient::m_log(const std::string& line, int level) const
{
    if (m_setup.log)
        m_setup.log(line, level);
    else
        logMessage(line, level);
}

void RadioDirectoryClient::m_get(
    const std::string& url,
    std::function<void(bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data)> done)
{
    const auto http = httpClient;
    if (!http || !configured() || !isHttpsAddress(url)) {
        done(false, 0, 0, nullptr);
        return;
    }
    http->get(url, [done = std::move(done)](bool ok, std::int32_t status, std::size_t length,
                                            const std::uint8_t* data, const Net::HttpClient::Headers&) {
        done(ok, status, length, data);
    });
}

// --- sign-in ---

void RadioDirectoryClient::request(LinkCallback callback, std::int32_t retriesLeft)
{
    if (m_linked.load()) {
        callback(true, {});
        return;
    }
    const std::string locale = m_setup.locale ? m_setup.locale() : Util::stringTableLanguage();
    const std::string query =
        "?appversion=" + Util::percentEncode(Util::appVersionText()) + "&locale=" + Util::percentEncode(locale);
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    m_get(m_setup.baseAddress + "Login" + query,
          [weak, query, retriesLeft, callback = std::move(callback)](bool ok, std::int32_t status, std::size_t length,
                                                                     const std::uint8_t* data) {
              const auto self = weak.lock();
              if (!self) return;
              self->m_onLinkReply(query, retriesLeft, callback, ok, status,
                                  data ? std::string(reinterpret_cast<const char*>(data), length) : std::string());
          });
}

void RadioDirectoryClient::m_onLinkReply(const std::string& query, std::int32_t retriesLeft,
                                         const LinkCallback& callback, bool ok, std::int32_t status, std::string body)
{
    // A completed 429 is as much "too many requests" as a failed one.
    if (status == 429 && retriesLeft > 0) {
        m_log("Radios Link: the directory answered HTTP 429 to the sign-in, retrying...", Util::LogWarning);
        m_retryLink(callback, retriesLeft);
        return;
    }
    if (!ok) {
        m_log("Radios Link: Login connection error: " + std::to_string(status), Util::LogError);
        m_linked.store(false);
        // No body came: its place carries what happened instead, for the words said.
        const std::string what(Net::failureName(Net::HttpClient::runningFailure()));
        callback(false, "Radios link login error " + std::to_string(status) + " for " + query + " :\n" + what);
        return;
    }
    bool root = false;
    bool success = false;
    std::string errorText;
    {
        const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
        if (const Data::JsonValue* object = document.object()) {
            root = true;
            success = Data::jsonIsTrue(Data::jsonMember(*object, "success"));
            if (const auto error = Data::jsonString(Data::jsonMember(*object, "error"))) errorText.assign(*error);
        }
    }
    if (!root) {
        m_linked.store(false);
        // An error page is the status it answered, not a stranger's reply.
        if (status >= 400)
            callback(false, "Radios link login error " + std::to_string(status) + " for " + query + " :\n");
        else
            callback(false, "Radios Link: Login error");
        return;
    }
    if (success) {
        m_linked.store(true);
        callback(true, {});
        return;
    }
    m_linked.store(false);
    if (retriesLeft > 0 && isTooManyRequests(errorText)) {
        m_log("Radios Link: Too many requests error while logging to service, retrying...", Util::LogWarning);
        m_retryLink(callback, retriesLeft);
        return;
    }
    callback(false, "Radios Link: Login error for " + query + " :\n" + errorText);
}

void RadioDirectoryClient::m_retryLink(LinkCallback callback, std::int32_t retriesLeft)
{
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    Dispatch::runAsync([weak, callback = std::move(callback), retriesLeft]() mutable {
        const auto self = weak.lock();
        if (!self) return;
        const auto delay = self->m_setup.retryDelay ? self->m_setup.retryDelay() : randomRetryDelay();
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        self->request(std::move(callback), retriesLeft - 1);
    });
}

// --- lists ---

void RadioDirectoryClient::fetchCollection(const std::string& url, bool podcasts, DirectoryCollectionCallback callback)
{
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    m_get(url, [weak, podcasts, callback = std::move(callback)](bool ok, std::int32_t status, std::size_t length,
                                                               const std::uint8_t* data) {
        const auto self = weak.lock();
        if (!self) return;
        if (!ok) {
            self->m_log("Radio Link: getStations error: " + std::to_string(status), Util::LogError);
            callback(false, 0, {});
            return;
        }
        std::optional<DirectoryPage> page;
        bool failed = false;
        try {
            page = readDirectoryPage(reinterpret_cast<const char*>(data), data ? length : 0, podcasts);
        } catch (const std::exception&) {
            failed = true;
        }
        if (failed) {
            self->m_log("Radio Link: getStations JSON error: " + std::to_string(status), Util::LogError);
            callback(false, 0, {});
            return;
        }
        if (!page) {
            self->m_log("Radio Link: getStations json error, received string: " +
                            loggableText(std::string_view(reinterpret_cast<const char*>(data), data ? length : 0), kLogTextLimit),
                        Util::LogError);
            callback(false, 0, {});
            return;
        }
        callback(true, page->count, std::move(page->tiles));
    });
}

// --- favourites ---

void RadioDirectoryClient::loadFavorites(std::function<void(bool ok)> completion)
{
    auto load = std::make_shared<FavoritesLoad>();
    // A newer load takes over: the older one's pages are no longer appended.
    load->generation = ++m_loadGeneration;
    load->completion = std::move(completion);
    {
        std::lock_guard lock(m_favoritesMutex);
        m_radioFavorites.clear();
    }
    m_loadPage(std::move(load));
}

void RadioDirectoryClient::m_loadPage(std::shared_ptr<FavoritesLoad> load)
{
    const std::string url = directoryPageUrl(
        address(load->podcasts ? "/airable/feeds/favorites" : "/airable/radios/favorites"), load->offset);
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    fetchCollection(url, load->podcasts,
                    [weak, load](bool ok, std::uint64_t count, std::vector<Controller::VignetteItem> tiles) {
                        const auto self = weak.lock();
                        if (!self) return;
                        if (!ok || load->generation != self->m_loadGeneration.load()) {
                            load->completion(false);
                            return;
                        }
                        load->remaining = std::min<std::int64_t>(
                            load->remaining, static_cast<std::int64_t>(std::min<std::uint64_t>(count, kFavoritesLimit)));
                        self->m_indexFavorites(load->podcasts, tiles);
                        {
                            std::lock_guard lock(self->m_favoritesMutex);
                            if (load->generation == self->m_loadGeneration.load()) {
                                auto& list = load->podcasts ? self->m_podcastFavorites : self->m_radioFavorites;
                                list.reserve(list.size() + tiles.size());
                                std::move(tiles.begin(), tiles.end(), std::back_inserter(list));
                            }
                        }
                        load->offset += kDirectoryPageSize;
                        load->remaining -= static_cast<std::int64_t>(kDirectoryPageSize);
                        if (load->remaining > 0) {
                            self->m_loadPage(load);
                            return;
                        }
                        if (load->podcasts) {
                            load->completion(true);
                            return;
                        }
                        {
                            std::lock_guard lock(self->m_favoritesMutex);
                            self->m_podcastFavorites.clear();
                        }
                        load->podcasts = true;
                        load->offset = 0;
                        load->remaining = kFavoritesLimit;
                        self->m_loadPage(load);
                    });
}

void RadioDirectoryClient::m_indexFavorites(bool podcasts, const std::vector<Controller::VignetteItem>& tiles) const
{
    if (!favoritesIndex) return;
    for (const auto& tile : tiles) {
        const auto id = directoryNumericKey(tile.streamingId);
        if (!id) continue;
        try {
            Data::Album album(podcasts ? 1 : 0, *id, tile.title);
            Data::RadioInfo::toJson(album, Data::RadioInfo{{}, {}, tile.subtitle});
            album.strmLargeImage = tile.imageUri;
            favoritesIndex->addAlbum(album);
        } catch (const std::exception&) {
            // Left out of the index only; the tile is still listed.
        }
    }
}

std::vector<Controller::VignetteItem> RadioDirectoryClient::radioFavorites() const
{
    std::lock_guard lock(m_favoritesMutex);
    return m_radioFavorites;
}

std::vector<Controller::VignetteItem> RadioDirectoryClient::podcastFavorites() const
{
    std::lock_guard lock(m_favoritesMutex);
    return m_podcastFavorites;
}

}  // namespace Corvelane::Streaming
