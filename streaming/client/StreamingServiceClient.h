// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one contract every streaming-service client fulfils. Pages, list models, the playback
// controller, the settings model and the remote routes ask the registry for the client of a
// service and call these operations without knowing which service answers.
//
// Decisions where two descriptions of this contract differ:
// - Member names: `loginInProgress` (atomic: a sign-in sets it on a completion queue while
//   pages read it) and `subscriptionName`.
// - The featured and browse queries are one polymorphic `BrowseRequest`, held by shared
//   pointer; `FeaturedPlaylistsQuery` names the same type. Each service derives its own form
//   (Qobuz: kind, key, genre ids).
// - `homeSources` gives sidebar entries (`Data::SourceListItem`).
// - `getBrowseCategories` gives the tree of `BrowseCategory`.
// - `getAlbumByUpc` answers whether the lookup was sent; a client that cannot look albums up by
//   UPC answers false and never calls back.
// - `setStreamingQuality` takes an unsigned index (a negative number from outside selects the
//   service's highest quality, as any other out-of-range index does).
// - Playlist edits answer with the playlist's new version tag when the service keeps one
//   (`std::optional<int64_t>`); services without versions answer none.
// - The stream address arrives as a `Data::TrackSourceInfo` valid only during the call.
//
// Callbacks: taken by value, called at most once, later, on the client's HTTP completion queue
// or on a background task, never on the main thread by themselves. An early refusal (not signed
// in, an operation the service does not offer, an empty id list) calls back at once on the
// calling thread with the failure values (false, 0, empty lists, none). Request closures hold
// the client through `weakSelf` and do nothing once it is gone.

#include "foundation/records/SearchResultItem.h"
#include "foundation/records/SourceListItem.h"
#include "foundation/records/StreamingService.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Net {
class HttpClient;
}

namespace Corvelane::Data {
class FavoritesIndex;
struct TrackSourceInfo;
}

namespace Corvelane::Streaming {

// A query of the featured and browse lists. Each service derives its own form; callers create
// it with std::make_shared and pass it back to the client that made it.
struct BrowseRequest {
    virtual ~BrowseRequest() = default;
};
using FeaturedPlaylistsQuery = BrowseRequest;

// The Qobuz form of a browse query.
struct QobuzBrowseRequest : BrowseRequest {
    enum Kind : std::int32_t { NewReleases = 0, PlaylistTag = 1, Taste = 2 };
    std::int32_t kind = NewReleases;
    std::string key;  // the category or tag
    std::vector<std::string> genreIds;
};

enum class BrowseCategoryKind : std::int32_t { Group = 0, Purchases = 1, Favorites = 2 };

// Content kinds of a browse node, as a mask.
enum ContentKind : std::uint32_t { ContentTracks = 1, ContentAlbums = 2, ContentArtists = 4, ContentPlaylists = 8 };

// One node of a service's browse tree.
struct BrowseCategory {
    BrowseCategoryKind kind = BrowseCategoryKind::Group;
    std::string title;
    std::shared_ptr<BrowseRequest> request;  // empty for purchases and favourites
    std::optional<std::uint32_t> contentKinds;
    std::vector<BrowseCategory> children;
};

// Kinds of purchased lists a service offers, as a mask.
enum PurchaseKind : std::uint32_t { PurchasedTracks = 1, PurchasedAlbums = 2 };

class StreamingServiceClient {
public:
    // The five outcomes of a web request: ok, HTTP status, body length, body bytes (valid during
    // the call), response headers.
    using RawReply = std::function<void(bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                                        const std::map<std::string, std::string>& headers)>;
    using ResultCallback = std::function<void(bool ok)>;
    using MessageCallback = std::function<void(bool ok, const std::string& message)>;
    // (ok, the sign-in address or the error text, the redirect address)
    using LoginUrlCallback = std::function<void(bool ok, const std::string& url, const std::string& redirectUrl)>;
    using AlbumListCallback = std::function<void(bool ok, std::int64_t total, std::vector<Data::Album> albums)>;
    using PurchasedAlbumsCallback = std::function<void(bool ok, std::int64_t albumsTotal, std::vector<Data::Album> albums,
                                                       std::int64_t tracksTotal)>;
    using AlbumCallback = std::function<void(bool ok, std::optional<Data::Album> album)>;
    using AlbumTracksCallback = std::function<void(bool ok, std::vector<Data::Track> tracks)>;
    using TrackListCallback = std::function<void(bool ok, std::int64_t total, std::vector<Data::Track> tracks)>;
    using PurchasedTracksCallback = std::function<void(bool ok, std::int64_t tracksTotal, std::vector<Data::Track> tracks,
                                                       std::int64_t albumsTotal)>;
    using ArtistListCallback = std::function<void(bool ok, std::int64_t total, std::vector<Data::Artist> artists)>;
    using ArtistCallback = std::function<void(bool ok, std::optional<Data::Artist> artist)>;
    using FormatAlbumsCallback = std::function<void(bool ok, bool hasMore, std::vector<Data::Album> albums)>;
    using PlaylistListCallback = std::function<void(bool ok, std::int64_t total, std::vector<Data::Playlist> playlists)>;
    using PlaylistCallback = std::function<void(bool ok, const Data::Playlist* playlist)>;
    using NewPlaylistCallback = std::function<void(bool ok, const std::string& playlistId)>;
    using PlaylistEditCallback = std::function<void(bool ok, std::optional<std::int64_t> versionTag)>;
    struct SearchResults {
        std::int64_t tracksTotal = 0;
        std::vector<Data::Track> tracks;
        std::int64_t albumsTotal = 0;
        std::vector<Data::Album> albums;
        std::int64_t artistsTotal = 0;
        std::vector<Data::Artist> artists;
        std::int64_t playlistsTotal = 0;
        std::vector<Data::Playlist> playlists;
        std::optional<Data::Album> mostPopularAlbum;
        std::optional<Data::Artist> mostPopularArtist;
        std::optional<Data::Track> mostPopularTrack;
        // The most popular match as the search shows it.
        std::optional<Data::SearchResultItem> mostPopular;
    };
    using SearchCallback = std::function<void(bool ok, SearchResults results)>;
    // `refusedStatus`: on failure, the HTTP status the service refused the track with (400
    // and above), so that the caller can say why; 0 for every other outcome.
    using TrackCallback = std::function<void(bool ok, const Data::Track* track, std::int32_t refusedStatus)>;
    using StreamAddressCallback = std::function<void(bool ok, const Data::TrackSourceInfo* source)>;
    using BrowseCategoriesCallback = std::function<void(bool ok, std::vector<BrowseCategory> categories)>;

    // Sign-in and session.
    virtual bool usesOAuthLogin() const = 0;
    virtual void requestOAuthLoginUrl(LoginUrlCallback callback) = 0;
    virtual void completeOAuthLogin(const std::string& redirectQuery, MessageCallback callback) = 0;
    virtual void login(const std::string& userName, const std::string& password, MessageCallback callback) = 0;
    virtual void logout(bool revoke, ResultCallback callback) = 0;
    virtual bool isLoggedIn() const = 0;
    // After the service refused a request of the session (401): renews the session where the
    // service has a way to (a new access token for a web session), and calls `done` with
    // whether a renewed session now stands; false at once where there is none. Any thread.
    virtual void renewSession(ResultCallback done) { done(false); }
    virtual ~StreamingServiceClient() = default;

    // Constants by which callers adapt paging, layout and menus.
    virtual Service serviceId() const = 0;
    virtual std::int32_t defaultPageSize(bool large) const = 0;
    virtual std::int32_t pageSize() const = 0;
    virtual std::int32_t maxItemCount() const = 0;
    virtual double playlistImageAspectRatio() const = 0;
    // The service's logo: a 50 x 50 RGBA PNG as base64 text in lines of 76 characters.
    virtual std::string logoPngBase64(bool darkMode) const = 0;
    virtual bool hasSession() const { return true; }
    virtual bool hasCachedUserPlaylists() const { return m_hasCachedUserPlaylists.load(); }
    virtual std::vector<std::string> qualityNames() const = 0;
    virtual std::int32_t streamingQuality() const = 0;
    virtual void setStreamingQuality(std::uint32_t index) = 0;
    virtual std::uint32_t purchaseKinds() const = 0;

    // Browsing and the user's library.
    virtual void getBrowseCategories(BrowseCategoriesCallback callback) = 0;
    virtual std::vector<Data::SourceListItem> homeSources() = 0;
    virtual void refreshUserLibrary(ResultCallback favoritesDone, ResultCallback playlistsDone) = 0;
    virtual void getFeaturedAlbums(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t count,
                                   AlbumListCallback callback) = 0;
    virtual void getFavoriteAlbums(std::int32_t sortKey, std::int32_t order, std::int64_t offset, std::int64_t count,
                                   AlbumListCallback callback) = 0;
    virtual void getPurchasedAlbums(std::int64_t offset, std::int64_t count, PurchasedAlbumsCallback callback) = 0;
    virtual void getSimilarAlbums(const std::string& albumId, std::int64_t offset, std::int64_t count,
                                  AlbumListCallback callback) = 0;
    virtual void getAlbum(const std::string& albumId, AlbumCallback callback) = 0;
    // As getAlbum, with the status the request ended with on failure: 0 for no answer, a
    // success status for an answer that could not be read, any other the service's; a client
    // that cannot tell gives 404, the service's refusal.
    using AlbumStatusCallback = std::function<void(bool ok, std::optional<Data::Album> album, std::int32_t status)>;
    virtual void getAlbumWithStatus(const std::string& albumId, AlbumStatusCallback callback)
    {
        getAlbum(albumId, [callback = std::move(callback)](bool ok, std::optional<Data::Album> album) {
            callback(ok, std::move(album), ok ? 200 : 404);
        });
    }
    virtual bool getAlbumByUpc(const std::string& upc, AlbumCallback callback) = 0;
    virtual void getAlbumTracks(const std::string& albumId, AlbumTracksCallback callback) = 0;
    virtual void getAlbumWithTracks(const std::string& albumId, AlbumCallback callback) = 0;
    // Fixed per service; nothing reads it.
    virtual std::int32_t capabilityBits() const = 0;

    // Favourites.
    virtual void refreshFavoriteAlbumsIndex(ResultCallback callback) = 0;
    virtual void addFavoriteAlbum(const std::string& albumId, ResultCallback callback) = 0;
    virtual void removeFavoriteAlbum(const std::string& albumId, ResultCallback callback) = 0;
    virtual void addFavoriteArtist(std::int64_t artistId, ResultCallback callback) = 0;
    virtual void removeFavoriteArtist(std::int64_t artistId, ResultCallback callback) = 0;
    virtual void addFavoriteTrack(const std::string& trackId, ResultCallback callback) = 0;
    virtual void removeFavoriteTrack(const std::string& trackId, ResultCallback callback) = 0;
    virtual std::vector<std::int32_t> favoriteAlbumSortKeys() const = 0;
    virtual std::vector<std::int32_t> favoriteTrackSortKeys() const = 0;
    virtual std::vector<std::int32_t> favoriteArtistSortKeys() const = 0;

    // Catalogue.
    virtual void searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit,
                               std::optional<std::int32_t> kind, bool withMostPopular, SearchCallback callback) = 0;
    virtual void getFavoriteArtists(std::int32_t sortKey, std::int32_t order, std::int64_t offset, std::int64_t count,
                                    ArtistListCallback callback) = 0;
    virtual void getArtist(std::int64_t artistId, ArtistCallback callback) = 0;
    virtual void getArtistAlbums(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                                 AlbumListCallback callback) = 0;
    // `Data` album formats: 0 album, 1 EP, 2 single, 3 live, 4 compilation, 5 other.
    virtual std::vector<std::int32_t> artistAlbumTypes() const = 0;
    virtual void getArtistAlbumsOfType(std::int64_t artistId, std::int32_t format, std::int64_t offset,
                                       std::int64_t count, FormatAlbumsCallback callback) = 0;
    virtual void getArtistCompilations(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                                       AlbumListCallback callback) = 0;
    virtual void getArtistPlaylists(std::int64_t artistId, std::int64_t offset, std::int64_t limit,
                                    PlaylistListCallback callback) = 0;
    virtual void searchPlaylists(const std::string& text, std::int64_t offset, std::int64_t limit,
                                 PlaylistListCallback callback) = 0;
    virtual void getArtistTopTracks(std::int64_t artistId, std::int64_t offset, std::int64_t limit,
                                    TrackListCallback callback) = 0;
    virtual void getSimilarArtists(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                                   ArtistListCallback callback) = 0;

    // Playlists.
    virtual void getUserPlaylists(PlaylistListCallback callback) = 0;
    virtual void getUserPlaylistsCached(ResultCallback callback) = 0;
    virtual void getPlaylist(const std::string& playlistId, std::int64_t offset, std::int64_t limit,
                             PlaylistCallback callback) = 0;
    virtual void createPlaylist(const std::string& name, const std::string& description, bool isPublic,
                                bool collaborative, NewPlaylistCallback callback) = 0;
    virtual void deletePlaylist(const std::string& playlistId, ResultCallback callback) = 0;
    virtual void updatePlaylist(const std::string& playlistId, const std::string& name, const std::string& description,
                                bool isPublic, bool collaborative, PlaylistEditCallback callback) = 0;
    virtual void renamePlaylist(const std::string& playlistId, const std::string& name,
                                PlaylistEditCallback callback) = 0;
    virtual void setPlaylistDescription(const std::string& playlistId, const std::string& description,
                                        PlaylistEditCallback callback) = 0;
    virtual void getFeaturedPlaylists(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t limit,
                                      PlaylistListCallback callback) = 0;
    virtual void subscribePlaylist(const std::string& playlistId, ResultCallback callback) = 0;
    virtual void unsubscribePlaylist(const std::string& playlistId, ResultCallback callback) = 0;
    virtual void reorderUserPlaylists(const std::vector<std::string>& playlistIds, ResultCallback callback) = 0;
    virtual void addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                                     std::optional<std::int64_t> versionTag, bool tagKnown,
                                     PlaylistEditCallback callback) = 0;
    virtual void removeTracksFromPlaylist(const std::string& playlistId,
                                          const std::vector<std::string>& playlistTrackIds,
                                          std::optional<std::int64_t> versionTag, PlaylistEditCallback callback) = 0;
    virtual void moveTracksInPlaylist(const std::string& playlistId, const std::vector<std::string>& playlistTrackIds,
                                      std::int64_t destinationIndex, std::int64_t movedAbove,
                                      std::optional<std::int64_t> versionTag, PlaylistEditCallback callback) = 0;

    // Tracks and playback.
    virtual void getFeaturedTracks(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t count,
                                   TrackListCallback callback) = 0;
    virtual void getPurchasedTracks(std::uint64_t offset, std::int64_t count, PurchasedTracksCallback callback) = 0;
    virtual void getFavoriteTracks(std::int32_t sortKey, std::int32_t order, std::int64_t offset, std::int64_t count,
                                   TrackListCallback callback) = 0;
    virtual bool supportsAutoplay() const { return false; }
    virtual void getAutoplayTracks(const std::vector<Data::Track>& tracks, TrackListCallback callback) = 0;
    virtual void getTrack(const std::string& trackId, TrackCallback callback) = 0;
    virtual void getTrackStreamUrl(const Data::Track& track, StreamAddressCallback callback) = 0;
    virtual bool reportsStreamingEvents() const { return false; }
    virtual void reportStreamingStart(const std::string& trackId, std::uint32_t sampleRate, std::uint32_t bitsPerSample,
                                      bool lossy, bool sample, std::int64_t playedSeconds, RawReply callback) = 0;

    // Base fields, shared by every client.
    std::atomic<bool> loginInProgress{false};
    std::weak_ptr<StreamingServiceClient> weakSelf;  // set by the registry right after creation
    // Read and replaced only through httpClientSnapshot() and replaceHttpClient().
    std::shared_ptr<Net::HttpClient> httpClientSnapshot() const;
    void replaceHttpClient(std::shared_ptr<Net::HttpClient> client);
    // The client's HTTP client; a new account session (https only, nothing kept on disk) when
    // none is set yet, made once however many threads ask at the same time.
    std::shared_ptr<Net::HttpClient> httpClientOrAccountSession();
    std::string subscriptionName() const;
    void setSubscriptionName(std::string name);
    void* registryContext = nullptr;  // the application context the registry hands down; not owned

    std::shared_ptr<Data::FavoritesIndex> favoritesIndex;
    mutable std::mutex favoritesMutex;  // guards the three id sets and the three lists
    std::set<std::string> favoriteAlbumIds;
    std::set<std::string> favoriteTrackIds;
    std::set<std::int64_t> favoriteArtistIds;
    std::vector<Data::Album> favoriteAlbums;
    std::vector<Data::Track> favoriteTracks;
    std::vector<Data::Artist> favoriteArtists;

    // The user's playlists as last fetched; readers copy under the lock, or share the list
    // itself, which a refresh replaces rather than changes.
    std::vector<Data::Playlist> cachedUserPlaylistsCopy() const;
    std::shared_ptr<const std::vector<Data::Playlist>> cachedUserPlaylists() const;
    void replaceCachedUserPlaylists(std::vector<Data::Playlist> playlists);
    // Sign-out: the cache empties and the flag clears until the next refresh completes.
    void forgetCachedUserPlaylists();
    // A library refresh has asked for the playlists, whatever it got: the flag alone is set.
    void markUserPlaylistsCached() { m_hasCachedUserPlaylists = true; }

protected:
    StreamingServiceClient() = default;
    // Tells `callback` that the service refused the stream address with `status` (a server
    // error, an ended session): the caller says so in the service's words, not as a stream
    // the service withheld.
    static void refuseStreamAddress(const StreamAddressCallback& callback, std::int32_t status);

private:
    mutable std::mutex m_sessionMutex;  // guards the HTTP client and the subscription name
    std::shared_ptr<Net::HttpClient> m_httpClient;
    std::string m_subscriptionName;
    mutable std::mutex m_playlistsMutex;
    std::shared_ptr<const std::vector<Data::Playlist>> m_cachedUserPlaylists =
        std::make_shared<const std::vector<Data::Playlist>>();
    std::atomic<bool> m_hasCachedUserPlaylists{false};
};

// Seconds since 1970 from `clock`, or from the system clock when none is set (tests set one).
std::int64_t serviceNowSeconds(const std::function<std::int64_t()>& clock = {});
// `line` to `sink` when one is set (tests set one), else to the program log as an error.
void logServiceLine(const std::function<void(const std::string&)>& sink, const std::string& line);

}  // namespace Corvelane::Streaming
