// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HRA client. HRA has no access token: a user name and a password open a session whose
// user data travels in the form body of every request, and a keep-alive every 25 minutes
// keeps it open on the server. Every call is a POST with a form body to the HRA API base on
// the account service's host; while that base is not set, nothing is sent and calls fail at
// once.
//
// The session fields live under `sessionMutex`; readers copy them. A session generation,
// moved on at every accepted sign-in and every sign-out, keeps a late keep-alive or logout
// reply off a newer session. The password comes with each sign-in and is kept nowhere: its
// request body is wiped once handed to the HTTP layer, and no request body is ever logged.
//
// Callbacks run once, outside any `try`, on the HTTP layer's completion queue, on a list
// worker, or at once on the calling thread for answers that need no request.

#include "streaming/client/SelectionItem.h"
#include "streaming/client/UnavailableServiceClient.h"

#include "foundation/records/JsonTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Streaming {

// The HRA form of a browse query: a category kind (0 genres, 1 playlist moods, 2 playlist
// genres, 3 labels, 4 the dashboard) and the category's value.
struct HraBrowseRequest : BrowseRequest {
    std::uint32_t kind = 0;
    std::string value;
};

class HraClient : public UnavailableServiceClient {
public:
    // One failure line, written at the error level.
    using LogLine = std::function<void(const std::string& line)>;
    // Arms a repeating call every `intervalMs`; the call stops once the returned handle is
    // released. Main thread runs for the real timer.
    using RepeatingTimer = std::function<std::shared_ptr<void>(std::uint64_t intervalMs, std::function<void()> run)>;
    // (ok, status, the reply's root object or nullptr) on the completion queue, while the
    // client lives.
    using ReplyStep = std::function<void(bool ok, std::int32_t status, const Data::JsonValue* root)>;
    using CategoriesCallback = std::function<void(bool ok, std::vector<SelectionItem> items)>;

    static constexpr std::uint64_t kKeepAliveMs = 25 * 60 * 1000;
    static constexpr std::int64_t kListPageSize = 25;

    struct Setup {
        // "https://<account service host>/api/hra"; empty: every call fails at once.
        std::string apiBase;
        LogLine log;           // empty: the program's log
        RepeatingTimer timer;  // empty: a repeating DelayedCall on the main queue
    };

    // The session values a request or a test may copy out in one go.
    struct Session {
        std::string userId;
        std::string sessionId;
        std::string userData;
        std::string country;
        std::string language;
        bool subscribed = false;
        std::uint64_t generation = 0;
    };

    explicit HraClient(Setup setup);
    ~HraClient() override;

    // "https://" + the account service's host + "/api/hra"; empty without a host.
    static std::string apiBaseFromSettings();

    bool usesOAuthLogin() const override { return false; }
    void requestOAuthLoginUrl(LoginUrlCallback callback) override { callback(false, {}, {}); }
    void completeOAuthLogin(const std::string&, MessageCallback callback) override { callback(false, "N/A"); }
    void login(const std::string& userName, const std::string& password, MessageCallback callback) override;
    // With `revoke` and a session: the server's "OK" ends it. Otherwise ends it here at once.
    void logout(bool revoke, ResultCallback callback) override;
    bool isLoggedIn() const override;
    bool hasSession() const override { return isLoggedIn(); }

    // Tracks.
    void getTrack(const std::string& trackId, TrackCallback callback) override;
    // Only an absolute http(s) address reaches the loader.
    void getTrackStreamUrl(const Data::Track& track, StreamAddressCallback callback) override;
    void getFavoriteTracks(std::int32_t sortKey, std::int32_t ascending, std::int64_t offset, std::int64_t count,
                           TrackListCallback callback) override;
    void addFavoriteTrack(const std::string& trackId, ResultCallback callback) override;
    void removeFavoriteTrack(const std::string& trackId, ResultCallback callback) override;

    // Albums.
    void getAlbum(const std::string& albumId, AlbumCallback callback) override;
    void getAlbumWithTracks(const std::string& albumId, AlbumCallback callback) override;
    void getAlbumTracks(const std::string& albumId, AlbumTracksCallback callback) override;
    void addFavoriteAlbum(const std::string& albumId, ResultCallback callback) override;
    void removeFavoriteAlbum(const std::string& albumId, ResultCallback callback) override;
    void getFeaturedAlbums(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t count,
                           AlbumListCallback callback) override;
    void getFavoriteAlbums(std::int32_t sortKey, std::int32_t ascending, std::int64_t offset, std::int64_t count,
                           AlbumListCallback callback) override;
    void getPurchasedAlbums(std::int64_t offset, std::int64_t count, PurchasedAlbumsCallback callback) override;
    // Replaces service 1's favourites (sets, lists and index rows) in one step once both lists
    // are read; a refresh asked for while one runs shares its result.
    void refreshFavoriteAlbumsIndex(ResultCallback callback) override;

    // Playlists. Editors' playlists carry "Editorial_" + their catalogue id.
    void getUserPlaylists(PlaylistListCallback callback) override;
    void getUserPlaylistsCached(ResultCallback callback) override;
    void getPlaylist(const std::string& playlistId, std::int64_t offset, std::int64_t limit,
                     PlaylistCallback callback) override;
    void getFeaturedPlaylists(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t limit,
                              PlaylistListCallback callback) override;

    // Edits of the user's own playlists; versions are not kept (none in the answers).
    void createPlaylist(const std::string& name, const std::string& description, bool isPublic, bool collaborative,
                        NewPlaylistCallback callback) override;
    void deletePlaylist(const std::string& playlistId, ResultCallback callback) override;
    void updatePlaylist(const std::string& playlistId, const std::string& name, const std::string& description,
                        bool isPublic, bool collaborative, PlaylistEditCallback callback) override;
    void renamePlaylist(const std::string& playlistId, const std::string& name, PlaylistEditCallback callback) override;
    void setPlaylistDescription(const std::string& playlistId, const std::string& description,
                                PlaylistEditCallback callback) override;
    void addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                             std::optional<std::int64_t> versionTag, bool tagKnown,
                             PlaylistEditCallback callback) override;
    void removeTracksFromPlaylist(const std::string& playlistId, const std::vector<std::string>& playlistTrackIds,
                                  std::optional<std::int64_t> versionTag, PlaylistEditCallback callback) override;

    // Catalogue: albums only, the other kinds always empty.
    void searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit,
                       std::optional<std::int32_t> kind, bool withMostPopular, SearchCallback callback) override;
    // The category grids by kind (0 genres, or with `playlistGenres` the editors' playlist
    // genres; 1 playlist moods; 2 playlist genres; 3 labels; 4 the dashboard and playlist
    // categories); (false, empty) at once above 4.
    void getDashboardCategories(std::uint32_t kind, bool playlistGenres, CategoriesCallback callback);

    // Browsing.
    void getBrowseCategories(BrowseCategoriesCallback callback) override;
    std::vector<Data::SourceListItem> homeSources() override;
    void refreshUserLibrary(ResultCallback favoritesDone, ResultCallback playlistsDone) override;

    // Any thread.
    Session session() const;
    bool subscribed() const;
    std::string language() const;
    // Writes one failure line of this client. Any thread.
    void logLine(const std::string& line) const;
    // The same as a function that does not hold the client. Any thread.
    LogLine logger() const;
    const std::string& apiBase() const { return m_apiBase; }
    // How long the last favourites refresh held favoritesMutex to store its lists, in
    // nanoseconds (benchmarks). Any thread.
    std::int64_t lastRefreshLockNanoseconds() const { return m_refreshLockNanoseconds.load(); }

    // "userData=" + the user data, then "&lang=" + the language when asked; nothing while
    // signed out. Any thread.
    std::optional<std::string> sessionBody(bool withLanguage) const;
    // POSTs `body` to the API base + `path`; `step` runs on the completion queue while the
    // client lives. Fails at once (step with ok false, status 0) when the base is not set.
    // The body is wiped once the HTTP layer has it. Throws std::bad_weak_ptr when the client
    // is not owned by a shared pointer.
    void post(const std::string& path, std::string body, ReplyStep step);

private:
    // The favourites refresh's own journal: edits that land while a refresh reads its lists
    // are replayed onto what it stores. Guarded by favoritesMutex.
    struct FavoriteEdit {
        bool album = false;
        bool added = false;
        std::string id;
        std::optional<Data::Album> albumRecord;
        std::optional<Data::Track> trackRecord;
    };

    using RawStep = std::function<void(bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data)>;
    // The request core under `post` and the sign-in: the reply's bytes while the client lives.
    // `limit`: how long the request may take (0: the client's usual time-outs).
    void m_send(const std::string& path, std::string body, RawStep step,
                std::chrono::milliseconds limit = std::chrono::milliseconds(0));
    void m_loginReply(bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                      const MessageCallback& callback);
    void m_keepAlive();
    void m_keepAliveReply(std::uint64_t generation, bool ok, std::int32_t status, const Data::JsonValue* root);
    void m_logoutReply(std::uint64_t generation, bool ok, std::int32_t status, const Data::JsonValue* root,
                       const ResultCallback& callback);
    // Ends the session here: timer, session fields, favourites (sets, lists, index rows of
    // service 1) and cached playlists.
    void m_clearSession();
    std::shared_ptr<void> m_startTimer();
    void m_recordEdit(FavoriteEdit edit);  // favoritesMutex held
    // One favourite edit at the service ("&id=" + the id, exactly "OK" accepts it); then
    // `confirmed` runs with the client and answers the caller; a refusal answers false.
    void m_favoriteEdit(const std::string& name, const std::string& path, const std::string& id,
                        ResultCallback callback, std::function<void(HraClient& client, ResultCallback)> confirmed);
    // A confirmed edit applied to the id sets, the cached lists and the index.
    void m_trackAdded(Data::Track track);
    void m_trackRemoved(const std::string& trackId);
    void m_albumAdded(Data::Album album);
    void m_albumRemoved(const std::string& albumId);
    void m_finishRefresh(std::uint64_t generation, bool ok, std::vector<Data::Album> albums,
                         std::vector<Data::Track> tracks);

    const std::string m_apiBase;
    const LogLine m_logLine;
    const RepeatingTimer m_timer;

    mutable std::mutex sessionMutex;
    // Guarded by sessionMutex.
    Session m_session;
    std::shared_ptr<void> keepAliveTimer;

    // Guarded by favoritesMutex.
    bool m_refreshing = false;
    std::vector<ResultCallback> m_refreshWaiters;
    std::vector<FavoriteEdit> m_editsDuringRefresh;
    std::atomic<std::int64_t> m_refreshLockNanoseconds{0};
};

}  // namespace Corvelane::Streaming
