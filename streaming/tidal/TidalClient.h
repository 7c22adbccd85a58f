// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The TIDAL client: the web sign-in through the account service, the session it opens at
// the service's TIDAL proxy, the access-token gate every TIDAL API request passes, and the
// catalogue, favourites, playlist and mix calls built on them. What it does not offer it
// answers as the least form does: at once, with the failure values, sending nothing.
//
// The session (ids, country, a generation) is one immutable snapshot replaced whole, so a
// reader on any thread sees one consistent session. The generation moves on at every
// sign-in and sign-out: a reply that belonged to an ended session changes nothing. The
// session header "X-Tidal-SessionId" lives on the HTTP client, which every sign-out and
// every failed sign-in replaces. Token and session id stay in memory and are never logged.
//
// A slot that needs the session and finds none calls back at once with the failure values.

#include "streaming/client/SelectionItem.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/client/WebSignInPolicy.h"
#include "streaming/tidal/TidalEndpoints.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Streaming {

// TIDAL's form of a browse query: a category (0 genres, 1 moods, 2 featured, 3 rising,
// 4 channels) and a sub-path chosen in it, empty for the category's own list.
struct TidalBrowseCategory : BrowseRequest {
    std::int32_t category = 0;
    std::string path;
};

class TidalClient : public UnavailableServiceClient {
public:
    // Seconds since 1970, UTC.
    using Clock = std::function<std::int64_t()>;
    // One failure line, written at the error level.
    using LogLine = std::function<void(const std::string& line)>;
    using WebLoginSheet = Streaming::WebLoginSheet;
    // A request waiting at the gate: called once with the token (empty when none could be had).
    using TokenRequest = std::function<void(const std::string& token)>;

    struct Setup {
        TidalEndpoints endpoints;
        std::shared_ptr<Data::LibraryPreferences> preferences;  // the stored user name and password
        Clock clock;                                            // empty: the system clock
        LogLine log;                                            // empty: the program's log
        WebLoginSheet sheet;                                    // empty: no web sign-in
    };

    struct Session {
        std::string sessionId;
        std::string userId;       // decimal text, or the service's own text id
        std::string countryCode;  // two capitals
        std::uint64_t generation = 0;
    };

    explicit TidalClient(Setup setup);
    // Requests still waiting for a token are dropped unrun: a client that is gone calls
    // nobody back.
    ~TidalClient() override;

    bool usesOAuthLogin() const override { return true; }
    void requestOAuthLoginUrl(LoginUrlCallback callback) override;
    // Takes the redirect's query once, for the login address asked last, and only with a
    // code and a state of URL characters.
    void completeOAuthLogin(const std::string& redirectQuery, MessageCallback callback) override;
    // A stored user name opens the session at once; without one, the web sign-in.
    void login(const std::string& userName, const std::string& password, MessageCallback callback) override;
    // The local session ends before anything is sent; `endSession` then tells the service.
    void logout(bool endSession, ResultCallback callback) override;
    bool isLoggedIn() const override;
    // The account service gives the signed-in session a new access token.
    void renewSession(ResultCallback done) override;

    // Catalogue and favourites. Slots that need the session and find none call back at once
    // with the failure values; ids that are not plain ids fail the same way.
    std::vector<Data::SourceListItem> homeSources() override;
    void getBrowseCategories(BrowseCategoriesCallback callback) override;
    void refreshUserLibrary(ResultCallback albumsDone, ResultCallback playlistsDone) override;
    void getFeaturedAlbums(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t count,
                           AlbumListCallback callback) override;
    void getFavoriteAlbums(std::int32_t sortKey, std::int32_t ascending, std::int64_t offset, std::int64_t count,
                           AlbumListCallback callback) override;
    void getSimilarAlbums(const std::string& albumId, std::int64_t offset, std::int64_t count,
                          AlbumListCallback callback) override;
    void getAlbum(const std::string& albumId, AlbumCallback callback) override;
    bool getAlbumByUpc(const std::string& upc, AlbumCallback callback) override;
    void getAlbumTracks(const std::string& albumId, AlbumTracksCallback callback) override;
    void getAlbumWithTracks(const std::string& albumId, AlbumCallback callback) override;
    // The album's review, its long text and its summary with the service's link markup made
    // links; (false, "", "") when it cannot be read. Any thread; the answer comes on the
    // HTTP layer's queue.
    using DescriptionCallback = std::function<void(bool ok, std::string text, std::string summary)>;
    void getAlbumDescription(const std::string& albumId, DescriptionCallback callback);
    // Fetches the three favourite lists, then replaces the caches and the index in one step;
    // one rebuild at a time.
    void refreshFavoriteAlbumsIndex(ResultCallback callback) override;
    void addFavoriteAlbum(const std::string& albumId, ResultCallback callback) override;
    void removeFavoriteAlbum(const std::string& albumId, ResultCallback callback) override;
    void addFavoriteArtist(std::int64_t artistId, ResultCallback callback) override;
    void removeFavoriteArtist(std::int64_t artistId, ResultCallback callback) override;
    void addFavoriteTrack(const std::string& trackId, ResultCallback callback) override;
    void removeFavoriteTrack(const std::string& trackId, ResultCallback callback) override;
    void getFavoriteArtists(std::int32_t sortKey, std::int32_t ascending, std::int64_t offset, std::int64_t count,
                            ArtistListCallback callback) override;
    void getArtist(std::int64_t artistId, ArtistCallback callback) override;
    void getArtistAlbums(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                         AlbumListCallback callback) override;
    void getArtistAlbumsOfType(std::int64_t artistId, std::int32_t format, std::int64_t offset, std::int64_t count,
                               FormatAlbumsCallback callback) override;
    void getArtistCompilations(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                               AlbumListCallback callback) override;
    void getArtistTopTracks(std::int64_t artistId, std::int64_t offset, std::int64_t limit,
                            TrackListCallback callback) override;
    void getSimilarArtists(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                           ArtistListCallback callback) override;
    void getFeaturedTracks(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t count,
                           TrackListCallback callback) override;
    void getFavoriteTracks(std::int32_t sortKey, std::int32_t ascending, std::int64_t offset, std::int64_t count,
                           TrackListCallback callback) override;
    void getAutoplayTracks(const std::vector<Data::Track>& tracks, TrackListCallback callback) override;

    // Search. A kind outside 0 to 3 fails at once.
    void searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit,
                       std::optional<std::int32_t> kind, bool withMostPopular, SearchCallback callback) override;
    void searchPlaylists(const std::string& text, std::int64_t offset, std::int64_t limit,
                         PlaylistListCallback callback) override;
    // The playlists a search for the artist's name finds.
    void getArtistPlaylists(std::int64_t artistId, std::int64_t offset, std::int64_t limit,
                            PlaylistListCallback callback) override;

    // Explore and mixes.
    using CategoriesCallback = std::function<void(bool ok, std::vector<SelectionItem> items)>;
    using MixDetailsCallback = std::function<void(bool ok, const std::string& title, std::vector<Data::Artist> artists,
                                                  const std::string& pictureUrl)>;
    // The sub-categories of a category (0 to 4); the featured list gains the hi-res entry
    // for hi-res accounts, the rising entry and the listener's mixes.
    void getCategories(std::int32_t categoryIndex, CategoriesCallback callback);
    // The listener's mixes, one playlist each with the mix id as its streaming id.
    void getMyMixes(PlaylistListCallback callback);
    void getMixTracks(const std::string& mixId, std::int64_t maxCount, TrackListCallback callback);
    void getMyMixDetails(const std::string& mixId, MixDetailsCallback callback);

    // Playlists.
    void getUserPlaylists(PlaylistListCallback callback) override;
    // Refreshes the cache of the listener's playlists; a failure keeps the cache as it was.
    void getUserPlaylistsCached(ResultCallback callback) override;
    void getPlaylist(const std::string& playlistId, std::int64_t offset, std::int64_t limit,
                     PlaylistCallback callback) override;
    // The playlist's description with its version tag in `changeToken` (0 when none is known).
    void getPlaylistInfo(const std::string& playlistId, PlaylistCallback callback);
    void createPlaylist(const std::string& name, const std::string& description, bool isPublic, bool collaborative,
                        NewPlaylistCallback callback) override;
    void deletePlaylist(const std::string& playlistId, ResultCallback callback) override;
    void updatePlaylist(const std::string& playlistId, const std::string& name, const std::string& description,
                        bool isPublic, bool collaborative, PlaylistEditCallback callback) override;
    void renamePlaylist(const std::string& playlistId, const std::string& name, PlaylistEditCallback callback) override;
    void setPlaylistDescription(const std::string& playlistId, const std::string& description,
                                PlaylistEditCallback callback) override;
    void getFeaturedPlaylists(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t limit,
                              PlaylistListCallback callback) override;
    void subscribePlaylist(const std::string& playlistId, ResultCallback callback) override;
    void unsubscribePlaylist(const std::string& playlistId, ResultCallback callback) override;
    void addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                             std::optional<std::int64_t> versionTag, bool tagKnown,
                             PlaylistEditCallback callback) override;
    void removeTracksFromPlaylist(const std::string& playlistId, const std::vector<std::string>& playlistTrackIds,
                                  std::optional<std::int64_t> versionTag, PlaylistEditCallback callback) override;
    void moveTracksInPlaylist(const std::string& playlistId, const std::vector<std::string>& playlistTrackIds,
                              std::int64_t destinationIndex, std::int64_t movedAbove,
                              std::optional<std::int64_t> versionTag, PlaylistEditCallback callback) override;

    void getTrack(const std::string& trackId, TrackCallback callback) override;
    void getTrackStreamUrl(const Data::Track& track, StreamAddressCallback callback) override;

    // Runs `request` at once with the token while it is valid for at least 300 more seconds;
    // otherwise queues it behind one token request and runs it, in arrival order, with the
    // new token (empty when none came). Any thread.
    void ensureAccessToken(TokenRequest request);

    // Any thread.
    std::shared_ptr<const Session> session() const { return m_session.load(); }
    std::int32_t maxQuality() const { return m_maxQuality.load(); }
    std::uint8_t allowedQualities() const { return m_allowedQualities.load(); }
    const TidalEndpoints& endpoints() const { return m_endpoints; }
    // Writes one failure line of this client. Any thread.
    void logLine(const std::string& line) const;
    // The same for a reply handler: writes nothing once the client is gone.
    std::function<void(const std::string& line)> replyLog() const;
    // The client's HTTP client, a new one when none is set. Any thread.
    std::shared_ptr<Net::HttpClient> http();
    // The album record alone, as the lookups and the album page read it.
    void m_albumRecord(const std::string& albumId, const char* logName, AlbumCallback callback);

    // The "audioquality" word of a quality code; empty for codes without one.
    static std::string qualityWord(std::int32_t code);
    // The quality limits a subscription's "highestSoundQuality" grants, if it names any.
    struct QualityLimits {
        std::int32_t maxQuality;
        std::uint8_t allowed;
    };
    static std::optional<QualityLimits> qualityLimits(const std::string& highestSoundQuality);

    // "/users/<user id>" of the session, percent-encoded; empty while signed out.
    std::string userPath() const;
    // A playlist edit: the API's items (with the token and "If-None-Match") or the proxy's
    // playlist record; answers the new version tag.
    enum class EditMethod { Post, Delete };
    void m_playlistEdit(bool onApi, EditMethod method, const std::string& url, const std::string& body,
                        std::optional<std::int64_t> versionTag, const std::string& logName,
                        PlaylistEditCallback callback);
    // A favourite edit at the proxy: (true) for 200 or 204 without "userMessage".
    void m_favoriteEdit(bool add, const std::string& url, const std::string& body, const std::string& logName,
                        std::function<void(TidalClient& self, bool ok)> done);

private:
    using Reply = std::function<void(TidalClient& self, bool ok, std::int32_t status, std::size_t length,
                                     const std::uint8_t* data)>;

    std::int64_t m_now() const;
    // A GET on the account service whose reply runs only while the client lives.
    void m_accountGet(const std::string& url, Reply reply);
    void m_requestLoginAddress(LoginUrlCallback callback);
    void m_showSheet(const std::string& address, const std::string& redirect, MessageCallback callback);
    void m_codeReply(std::uint64_t generation, bool ok, std::int32_t status, std::size_t length,
                     const std::uint8_t* data, const MessageCallback& callback);
    void m_fetchSession(std::uint64_t generation, MessageCallback callback);
    void m_sessionReply(std::uint64_t generation, bool ok, std::int32_t status, std::size_t length,
                        const std::uint8_t* data, const MessageCallback& callback);
    void m_subscriptionReply(const Session& pending, bool ok, std::int32_t status, std::size_t length,
                             const std::uint8_t* data, const MessageCallback& callback);
    void m_onAccessToken(std::uint64_t generation, std::string token, std::int64_t expiry);
    // A sign-in step that failed: the stored credentials go only when the service refused
    // them; a sign-in still current leaves the client signed out, without its session header.
    void m_signInFailed(std::uint64_t generation, bool refused, const std::string& message,
                        const MessageCallback& callback);
    // Starts a new generation without a session: token and waiting requests, caches and the
    // HTTP client (with its session header) go. Answers the new generation.
    std::uint64_t m_endSession(std::shared_ptr<const Session> next = nullptr);
    bool m_current(std::uint64_t generation) const;
    void m_forgetCredentials();

    const TidalEndpoints m_endpoints;
    const std::shared_ptr<Data::LibraryPreferences> m_preferences;
    const Clock m_clock;
    const LogLine m_logLine;
    const WebLoginSheet m_sheet;

    std::atomic<std::shared_ptr<const Session>> m_session;
    std::atomic<std::int32_t> m_maxQuality{4};
    std::atomic<std::uint8_t> m_allowedQualities{0};

    mutable std::mutex tokenMutex;
    // Guarded by tokenMutex (tokenExpiry written under it, read without it).
    std::string accessToken;
    std::atomic<std::int64_t> tokenExpiry{0};
    std::deque<TokenRequest> tokenWaiters;
    std::uint64_t m_generation = 0;
    // The "state" of the login address asked last; the redirect must carry it, once.
    std::optional<std::string> m_pendingState;
    // Held by the favourites rebuild for its whole run; shared so that a rebuild outliving
    // the client still holds a live mutex.
    const std::shared_ptr<std::mutex> m_rebuildMutex = std::make_shared<std::mutex>();
};

}  // namespace Corvelane::Streaming
