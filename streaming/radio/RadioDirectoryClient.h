// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one client of the internet radio and podcast directory, a JSON web service under the
// account service's host ("/api/airable"). It signs the application in, reads the lists of
// radios and podcasts page by page into grid tiles, and keeps the user's favourite radios and
// podcasts, in step with the favourites index. Replies are read on the HTTP client's
// completion queue; callers that touch the interface post to the main queue themselves.
// Every reply handler holds the client weakly and does nothing once it is gone.

#include "foundation/records/VignetteItem.h"
#include "library/albums/Album.h"
#include "library/tracks/Track.h"
#include "streaming/radio/DirectoryFilters.h"
#include "streaming/radio/DirectoryReading.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvelane::Data {
class FavoritesIndex;
}

namespace Corvelane::Net {
class HttpClient;
}

namespace Corvelane::Streaming {

using DirectoryCollectionCallback =
    std::function<void(bool ok, std::uint64_t count, std::vector<Controller::VignetteItem> items)>;
// (ok, the radio item, its stream tracks best first, related radios listed, podcasts listed).
using RadioCallback = std::function<void(bool ok, Data::Album item, std::vector<Data::Track> streams,
                                         bool hasRelatedRadios, bool hasPodcasts)>;
// (ok, the play track with its radio as album, valid during the call; null on failure).
using RadioPlayCallback = std::function<void(bool ok, const Data::Track* track)>;
// (ok, the stream address, empty on failure; `refusedStatus`: the status the directory refused
// it with, 400 and above, else 0).
using StreamAddressCallback = std::function<void(bool ok, const std::string& address, std::int32_t refusedStatus)>;
using FavoriteCallback = std::function<void(bool ok)>;
// (ok, the feed album, the feed's number of episodes, the page's episode tracks in reply order).
using FeedEpisodesCallback =
    std::function<void(bool ok, Data::Album feed, std::uint64_t total, std::vector<Data::Track> episodes)>;
// (ok, the count, the values of the page in reply order).
using FilterValuesCallback = std::function<void(bool ok, std::uint64_t count, std::vector<DirectoryFilterValue> values)>;

class RadioDirectoryClient : public std::enable_shared_from_this<RadioDirectoryClient> {
public:
    using LinkCallback = std::function<void(bool ok, const std::string& message)>;
    // How long a sign-in waits before it tries again after "too many requests".
    using RetryDelay = std::function<std::chrono::milliseconds()>;
    using LogLine = std::function<void(const std::string& line, int level)>;

    struct Setup {
        // "https://<host>/api/airable"; empty or not https: nothing is sent, every call fails
        // at once.
        std::string baseAddress;
        std::string pictureBase;  // "https://<host>" of the filter values' pictures
        std::function<std::string()> locale;  // empty: the interface language
        RetryDelay retryDelay;                // empty: 1 to 3 seconds, at random
        LogLine log;                          // empty: the program's log
    };

    // The base address from the account service's host.
    RadioDirectoryClient();
    explicit RadioDirectoryClient(Setup setup);
    ~RadioDirectoryClient();
    RadioDirectoryClient(const RadioDirectoryClient&) = delete;
    RadioDirectoryClient& operator=(const RadioDirectoryClient&) = delete;

    // Set once, before the client is shared.
    std::shared_ptr<Net::HttpClient> httpClient;
    std::shared_ptr<Data::FavoritesIndex> favoritesIndex;
    void* applicationContext = nullptr;
    std::string region = "World";
    std::string regionDetail;

    // Whether a directory address is set up at all.
    bool configured() const;
    bool isLinked() const { return m_linked.load(); }

    // Signs in ("links"); answers at once while linked. "Too many requests" is tried again,
    // at most `retriesLeft` more times. Any thread.
    void request(LinkCallback callback, std::int32_t retriesLeft);
    // One page of radios (podcasts false) or podcasts as tiles; the URL is sent unchanged.
    // Any thread; the callback runs once on the completion queue unless the client is gone.
    void fetchCollection(const std::string& url, bool podcasts, DirectoryCollectionCallback callback);
    // Every page of the favourite radios, then of the favourite podcasts, into the two lists
    // and the favourites index, one request at a time. The completion runs once: true when
    // both kinds were read, false at the first failed page or when a newer load took over;
    // never once the client is gone. Any thread.
    void loadFavorites(std::function<void(bool ok)> completion);

    // Radios related to a radio, podcasts of a radio, and the radio lists, by page (the offset
    // of the first entry wanted). A filter is "o=", "g=" or "l=" and a number, or "/" and a
    // number; any other text fails at once. Any thread, as everything below.
    void getRadios(std::uint64_t radioId, std::uint64_t offset, DirectoryCollectionCallback callback);
    void getFeeds(std::uint64_t radioId, std::uint64_t offset, DirectoryCollectionCallback callback);
    void getRadiosByFilter(RadioSelectionKind kind, const std::string& filter, std::uint64_t offset,
                           DirectoryCollectionCallback callback);
    void searchRadios(const std::string& words, std::uint64_t offset, DirectoryCollectionCallback callback);
    // One radio with its streams.
    void getRadio(std::uint64_t radioId, RadioCallback callback);
    // The play record and the stream address of a stream key ("<radio id>/<stream key>"); a
    // key of other bytes than letters, digits, ".", "_" and "-" fails at once.
    void getRadioStream(const std::string& streamKey, RadioPlayCallback callback);
    void resolveRadioStream(const std::string& streamKey, StreamAddressCallback callback);
    // Marks a radio as a favourite at the directory (or removes the mark) and keeps the list
    // and the favourites index in step.
    void addRadioFavorite(std::uint64_t radioId, FavoriteCallback callback);
    void removeRadioFavorite(std::uint64_t radioId, FavoriteCallback callback);

    // Podcasts: feed lists (local, or of a filter; no high-quality list), search, one feed with
    // a page of its episodes, an episode's play record and address ("<episode>/<stream>"
    // keys), and the favourite marks.
    void getFeedsByFilter(RadioSelectionKind kind, const std::string& filter, std::uint64_t offset,
                          DirectoryCollectionCallback callback);
    void searchFeeds(const std::string& words, std::uint64_t offset, DirectoryCollectionCallback callback);
    void getFeedEpisodes(std::uint64_t feedId, std::uint64_t offset, FeedEpisodesCallback callback);
    void getEpisodeStream(const std::string& episodeKey, RadioPlayCallback callback);
    void resolveEpisodeStream(const std::string& episodeKey, StreamAddressCallback callback);
    void addFeedFavorite(std::uint64_t feedId, FavoriteCallback callback);
    void removeFeedFavorite(std::uint64_t feedId, FavoriteCallback callback);

    // One page of the values of a place, language or genre filter at `selection` (empty, a
    // value's path "/<n>" or its query "g=<n>"); other kinds and selections fail at once.
    void getFilterValues(bool podcasts, RadioSelectionKind kind, const std::string& selection, std::uint64_t offset,
                         FilterValuesCallback callback);

    // "o=", "g=" or "l=" and digits, or "/" and digits.
    static bool isFilterText(const std::string& filter);
    // The search words as the directory takes them: percent-encoded, blanks as "+".
    static std::string encodeSearchWords(const std::string& words);

    // Copies of the favourite lists. Any thread.
    std::vector<Controller::VignetteItem> radioFavorites() const;
    std::vector<Controller::VignetteItem> podcastFavorites() const;

    // The directory's address with `path` appended ("/airable/radios/favorites").
    std::string address(const std::string& path) const;

private:
    struct FavoritesLoad;

    void m_log(const std::string& line, int level) const;
    // GET through the HTTP client, or an answer at once (failed, status 0) without an
    // address set up.
    void m_get(const std::string& url,
               std::function<void(bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data)> done);
    void m_onLinkReply(const std::string& query, std::int32_t retriesLeft, const LinkCallback& callback, bool ok,
                       std::int32_t status, std::string body);
    void m_retryLink(LinkCallback callback, std::int32_t retriesLeft);
    void m_loadPage(std::shared_ptr<FavoritesLoad> load);
    void m_indexFavorites(bool podcasts, const std::vector<Controller::VignetteItem>& tiles) const;
    // GET of an action whose confirmation is the message `expected`: (confirmed, status).
    void m_sendAction(const std::string& path, const std::string& expected, const std::string& logName,
                      std::function<void(bool confirmed)> done);
    // The "url" of a redirect reply, when it is an address the stream input may open.
    void m_resolveAddress(const std::string& url, const std::string& logName, StreamAddressCallback callback);
    // The list `kind` of filter texts shared by radios and podcasts; empty when refused.
    std::string m_filterListUrl(const char* filterPath, const std::string& filter, std::uint64_t offset) const;
    // The favourite mark of a radio or feed: the directory's confirmation, then (insert) the
    // item fetched by `fetchItem` listed with its index row unless already listed, or (remove)
    // its tile and index row gone.
    using ItemFetch = std::function<void(std::function<void(bool ok, const Data::Album& item)>)>;
    void m_markFavorite(bool podcasts, bool insert, std::uint64_t id, ItemFetch fetchItem, FavoriteCallback callback);
    void m_listFavorite(bool podcasts, std::uint64_t id, const Data::Album& item);
    void m_unlistFavorite(bool podcasts, std::uint64_t id);

    const Setup m_setup;
    std::atomic<bool> m_linked{false};
    std::atomic<std::uint64_t> m_loadGeneration{0};
    mutable std::mutex m_favoritesMutex;
    std::vector<Controller::VignetteItem> m_radioFavorites;
    std::vector<Controller::VignetteItem> m_podcastFavorites;
};

}  // namespace Corvelane::Streaming
