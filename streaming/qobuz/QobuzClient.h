// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Qobuz client: the session (password, stored-account and web sign-in), the access-token
// gate every request passes, and the requests built so far. What it cannot do yet it answers
// as the least form does: at once, with the failure values, sending nothing.
//
// Sessions:
// - password: the service's user token travels in the session header "X-User-Auth-Token"
//   beside "X-App-Id"; requests carry no Bearer and never wait for a token;
// - account (stored name or web sign-in): the account service's access token travels as
//   Bearer and is fetched again when a request finds it less than 300 s from its expiry.
//
// Every session field lives under `tokenMutex`; readers take a copy. A session generation,
// moved on at every sign-in and sign-out, lets a reply that arrives after the session it
// belonged to has ended change nothing. Requests waiting for a token when their session ends
// or the token cannot be had end with their own failure result, never silently.

#include "foundation/records/JsonTypes.h"
#include "streaming/client/SelectionItem.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/client/WebSignInPolicy.h"
#include "streaming/qobuz/QobuzEndpoints.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Streaming {

class QobuzClient : public UnavailableServiceClient {
public:
    // Seconds since 1970, UTC.
    using Clock = std::function<std::int64_t()>;
    // One failure line, written at the error level.
    using LogLine = std::function<void(const std::string& line)>;
    using WebLoginSheet = Streaming::WebLoginSheet;
    // A request step: called once with the access token (empty in a password session).
    using RequestStep = std::function<void(const std::string& token)>;
    // Called instead of the step when it can no longer be sent (its session ended, the token
    // could not be had).
    using StepFailure = std::function<void()>;

    struct Setup {
        QobuzEndpoints endpoints;
        std::shared_ptr<Data::LibraryPreferences> preferences;  // the stored user name and password
        Clock clock;                                            // empty: the system clock
        LogLine log;                                            // empty: the program's log
        WebLoginSheet sheet;                                    // empty: no web sign-in
    };

    // The values a caller may copy out of the session in one go.
    struct Session {
        std::string userAuthToken;
        std::string userId;
        std::string credentialId;
        std::string languageCode = "en";
        std::string accessToken;
        std::int64_t accessTokenExpiry = 0;
        std::int32_t maxFormatId = 27;
        std::int32_t rightsMask = 0;
        // The ids of the tracks the user bought, in the service's order; replaced whole, so a
        // reader keeps the list it took however the cache changes (none until fetched).
        std::shared_ptr<const std::vector<std::int64_t>> purchasedTrackIds;
    };

    // 2099-01-01 00:00:00 UTC: the expiry of a session without an expiring token.
    static constexpr std::int64_t kNoExpiry = 4070908800;
    // The first refresh after a failed one waits this long, doubling up to the cap.
    static constexpr std::int64_t kFirstBackOffSeconds = 1;
    static constexpr std::int64_t kMaxBackOffSeconds = 60;

    explicit QobuzClient(Setup setup);
    ~QobuzClient() override;

    bool usesOAuthLogin() const override { return true; }
    // Refused with "Already logged in" while a session exists or a sign-in runs.
    void requestOAuthLoginUrl(LoginUrlCallback callback) override;
    void completeOAuthLogin(const std::string& redirectQuery, MessageCallback callback) override;
    // Password sign-in with a password, stored-account sign-in with a user name alone, web
    // sign-in with neither. Refused with "Already logged in" while a session exists or a
    // sign-in runs, and with a text naming the setting while one is missing.
    void login(const std::string& userName, const std::string& password, MessageCallback callback) override;
    // Nothing while signed out and no sign-in runs. A sign-in still running ends with failure.
    void logout(bool revoke, ResultCallback callback) override;
    bool isLoggedIn() const override;
    // A web session asks the account service for a new access token; a password session has
    // no token to renew.
    void renewSession(ResultCallback done) override;
    // GET "/track/get?track_id=" + the id; (false, none) at once while signed out.
    void getTrack(const std::string& trackId, TrackCallback callback) override;
    // The signer's GET on the account service, then the signed address with the Bearer, but
    // only when it is an https address on the API's own host.
    void getTrackStreamUrl(const Data::Track& track, StreamAddressCallback callback) override;
    // The start report, then, after a "success", the end report, whose raw reply the callback
    // receives. Nothing, and no callback, while signed out or for an id that is not digits.
    void reportStreamingStart(const std::string& trackId, std::uint32_t sampleRate, std::uint32_t bitsPerSample,
                              bool lossy, bool sample, std::int64_t playedSeconds, RawReply callback) override;
    // POST "/dynamic/suggest" with the given tracks' ids and the first five with their first
    // artist; (false, 0, none) at once while signed out.
    void getAutoplayTracks(const std::vector<Data::Track>& tracks, TrackListCallback callback) override;
    // The user's favourite tracks in pages of 100, with the service's total; (false, 0,
    // none) at once while signed out.
    void getFavoriteTracks(std::int32_t sortKey, std::int32_t order, std::int64_t offset, std::int64_t count,
                           TrackListCallback callback) override;
    // Fetches the ids of the user's purchased tracks into the session for the start report:
    // (true) once replaced, (false) at once while signed out and on any failure, which
    // keeps the ids held. Ids of a session that has ended are not kept.
    void retrieveInCachePurchasedTracks(ResultCallback callback);
    // The chosen format id: 5, 6, 7 or 27.
    std::int32_t formatId() const;
    // What a report says of a stream: its own format, at most the chosen one.
    std::int32_t reportedFormatId(std::uint32_t sampleRate, std::uint32_t bitsPerSample, bool lossy) const;
    // The five sidebar entries: featured, playlists and taste browse pages, favourites and
    // purchases; signed in or not.
    std::vector<Data::SourceListItem> homeSources() override;
    // Album lists in pages of 20. Featured: a page shorter than 20 ends the list, the total
    // comes from the reply (digits only when written as text). Purchased: (false, 0, none, 0)
    // at once while signed out, with the number of bought tracks beside the albums.
    void getFeaturedAlbums(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t count,
                           AlbumListCallback callback) override;
    void getFavoriteAlbums(std::int32_t sortKey, std::int32_t order, std::int64_t offset, std::int64_t count,
                           AlbumListCallback callback) override;
    void getPurchasedAlbums(std::int64_t offset, std::int64_t count, PurchasedAlbumsCallback callback) override;
    // The album alone ("&offset=0&limit=0"), or with its tracks in pages of 100: the
    // service's track count bounds the pages to `maxItemCount` tracks, and a short page ends
    // them. An album whose first page carries no tracks is a failure.
    void getAlbum(const std::string& albumId, AlbumCallback callback) override;
    void getAlbumWithStatus(const std::string& albumId, AlbumStatusCallback callback) override;
    void getAlbumWithTracks(const std::string& albumId, AlbumCallback callback) override;
    void getAlbumTracks(const std::string& albumId, AlbumTracksCallback callback) override;
    void getFeaturedTracks(std::shared_ptr<BrowseRequest>, std::int64_t, std::int64_t,
                           TrackListCallback callback) override
    {
        callback(false, 0, {});
    }

    // Purchased tracks in pages of 100 from the offset, with the service's tracks total and
    // the albums total it reports beside them; (false, 0, none, 0) at once while signed out.
    void getPurchasedTracks(std::uint64_t offset, std::int64_t count, PurchasedTracksCallback callback) override;

    // Browse. The sections of one category: new releases (0) and taste (2) from fixed tables,
    // answered at once; playlists (1) the service's playlist tags in the user's language,
    // answered from the reply; any other category (false, none) at once.
    using SelectionCallback = std::function<void(bool ok, std::vector<SelectionItem> items)>;
    void getHomeSections(std::int32_t category, SelectionCallback callback);
    // The tree: new releases, playlists, taste (each only with sections), favourites and
    // purchases. Tags that cannot be had leave their node out.
    void getBrowseCategories(BrowseCategoriesCallback callback) override;
    // The genres, or the sub-genres of `parentId`, each a tile listing `contentKinds`, after
    // the all-genres tile.
    void getGenres(const std::optional<std::string>& parentId, std::int32_t contentKinds, SelectionCallback callback);

    // Favourites. The refresh replaces the favourite albums, then tracks, then artists, each
    // kind's list, id set and index rows once its list arrived (one transaction per kind); a
    // failed kind keeps its old rows and the later kinds are not asked for. (false) at once
    // while signed out.
    void refreshFavoriteAlbumsIndex(ResultCallback callback) override;
    // The favourites refresh, then the purchased ids, answered by `favoritesDone`; beside it
    // the cached playlists, answered by `playlistsDone` (the flag set whatever they gave, while
    // signed in). Both (false) at once while signed out.
    void refreshUserLibrary(ResultCallback favoritesDone, ResultCallback playlistsDone) override;
    // One GET each, accepted when the reply's "status" is "success". An accepted add fetches
    // the item again and stores it with the time of the add, once; when the item cannot be
    // fetched the id is still marked (the service holds it) and the record waits for the next
    // refresh. A remove drops the id, the first record with it and its index row. (false) at
    // once while signed out.
    void addFavoriteAlbum(const std::string& albumId, ResultCallback callback) override;
    void removeFavoriteAlbum(const std::string& albumId, ResultCallback callback) override;
    void addFavoriteArtist(std::int64_t artistId, ResultCallback callback) override;
    void removeFavoriteArtist(std::int64_t artistId, ResultCallback callback) override;
    void addFavoriteTrack(const std::string& trackId, ResultCallback callback) override;
    void removeFavoriteTrack(const std::string& trackId, ResultCallback callback) override;

    // The user's playlists, all pages of 200 (at most 500 until the service gives a total),
    // by title byte for byte. (false, 0, none) at once while signed out. Pages are asked for
    // on a worker of the global queue.
    void getUserPlaylists(PlaylistListCallback callback) override;
    // The same into the cache. A failed fetch keeps what the cache held; a fetch that ends
    // after a later one changes nothing, nor does one of a session that has ended. (false)
    // at once while signed out.
    void getUserPlaylistsCached(ResultCallback callback) override;
    // One playlist or dynamic tracklist with its tracks, in pages of 100. A limit below 1
    // still asks for the first page, which gives the playlist's own fields.
    void getPlaylist(const std::string& playlistId, std::int64_t offset, std::int64_t limit,
                     PlaylistCallback callback) override;
    // Editor picks in pages of 20, or, for the key "dynamic_trackslists", the dynamic
    // tracklists in one request; any failure answers (false, 0, none).
    void getFeaturedPlaylists(std::shared_ptr<BrowseRequest> query, std::int64_t offset, std::int64_t limit,
                              PlaylistListCallback callback) override;

    // Artists. Lists of artists come in pages of 20 with the service's total; a status of
    // 400 and above fails them. (false, 0, none) for the favourite artists while signed out.
    void getSimilarArtists(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                           ArtistListCallback callback) override;
    void getFavoriteArtists(std::int32_t sortKey, std::int32_t order, std::int64_t offset, std::int64_t count,
                            ArtistListCallback callback) override;
    // The artist page's top tracks cut to the range; the count is all the page lists.
    void getArtistTopTracks(std::int64_t artistId, std::int64_t offset, std::int64_t limit,
                            TrackListCallback callback) override;
    // Four sections of at most 20 from the offset, each with the service's total; with
    // `withMostPopular` the answer waits for the most popular match, whose failure only
    // leaves it out. A status of 400 and above fails the search.
    void searchCatalog(const std::string& text, std::int64_t offset, std::int64_t limit,
                       std::optional<std::int32_t> kind, bool withMostPopular, SearchCallback callback) override;
    // At most 20 playlists from the offset, with the service's total.
    void searchPlaylists(const std::string& text, std::int64_t offset, std::int64_t limit,
                         PlaylistListCallback callback) override;
    void getArtist(std::int64_t artistId, ArtistCallback callback) override;
    // The three below answer from a task of the global queue, never inside the completion.
    // The whole list of releases by group (the range is not the service's), streamable only.
    void getArtistAlbums(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                         AlbumListCallback callback) override;
    // The albums of the tracks the artist appears on, each once.
    void getArtistCompilations(std::int64_t artistId, std::int64_t offset, std::int64_t count,
                               AlbumListCallback callback) override;
    // One page of the caller's range; the count is this page's.
    void getArtistPlaylists(std::int64_t artistId, std::int64_t offset, std::int64_t limit,
                            PlaylistListCallback callback) override;
    // Albums, singles and EPs as one, live, compilations, other.
    std::vector<std::int32_t> artistAlbumTypes() const override;
    // Pages of 20 of one release type while the service says more follow; answers on the
    // fetch's worker with (ok, more, albums).
    void getArtistAlbumsOfType(std::int64_t artistId, std::int32_t format, std::int64_t offset, std::int64_t count,
                               FormatAlbumsCallback callback) override;

    // Playlist edits: one GET each, judged by the reply's body whatever its status. Refused
    // at once while signed out, for an empty id list and for a negative position. This
    // service keeps no versions: edits answer none.
    void createPlaylist(const std::string& name, const std::string& description, bool isPublic, bool collaborative,
                        NewPlaylistCallback callback) override;
    void deletePlaylist(const std::string& playlistId, ResultCallback callback) override;
    void updatePlaylist(const std::string& playlistId, const std::string& name, const std::string& description,
                        bool isPublic, bool collaborative, PlaylistEditCallback callback) override;
    void renamePlaylist(const std::string& playlistId, const std::string& name, PlaylistEditCallback callback) override;
    void setPlaylistDescription(const std::string& playlistId, const std::string& description,
                                PlaylistEditCallback callback) override;
    void subscribePlaylist(const std::string& playlistId, ResultCallback callback) override;
    void unsubscribePlaylist(const std::string& playlistId, ResultCallback callback) override;
    void reorderUserPlaylists(const std::vector<std::string>& playlistIds, ResultCallback callback) override;
    void addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                             std::optional<std::int64_t> versionTag, bool tagKnown,
                             PlaylistEditCallback callback) override;
    void removeTracksFromPlaylist(const std::string& playlistId, const std::vector<std::string>& playlistTrackIds,
                                  std::optional<std::int64_t> versionTag, PlaylistEditCallback callback) override;
    void moveTracksInPlaylist(const std::string& playlistId, const std::vector<std::string>& playlistTrackIds,
                              std::int64_t destinationIndex, std::int64_t movedAbove,
                              std::optional<std::int64_t> versionTag, PlaylistEditCallback callback) override;

    // What an edit's reply body gives: the value the caller receives, nothing when refused.
    using EditCheck = std::function<std::optional<std::string>(const Data::JsonValue& root)>;
    struct EditTexts {
        std::string error;       // followed by the status (and an exception)
        std::string jsonError;   // the body is not a JSON object
        std::string refused;     // the check failed; empty: not logged
    };

    // Runs `step` at once with the token while it is valid for at least 300 more seconds;
    // otherwise queues it behind one token request. `fail` runs instead when the step cannot
    // be sent. Exactly one of the two is called, once. Any thread.
    void ensureAccessToken(RequestStep step, StepFailure fail);

    // Any thread.
    Session session() const;
    // Writes one failure line of this client. Any thread.
    void logLine(const std::string& line) const { m_log(line); }
    const QobuzEndpoints& endpoints() const { return m_endpoints; }

    // A value for a query: every byte outside letters, digits and "-._~" percent-encoded, so
    // a valid id is written unchanged and nothing else can add or cut parameters.
    static std::string queryValue(const std::string& text);
    // A reply body fit to show to the user: UTF-8, no control bytes, at most 256 bytes.
    static std::string messageText(const std::uint8_t* data, std::size_t length);

protected:
    void m_log(const std::string& line) const;
    std::int64_t m_now() const;
    // The client's shared HTTP client, or a new session-free one when none is set.
    std::shared_ptr<Net::HttpClient> m_http();

private:
    struct Waiter {
        RequestStep step;
        StepFailure fail;
    };
    using SignInReply = std::function<void(bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data)>;

    void m_requestUserInfo(std::uint64_t generation, MessageCallback callback);
    void m_userInfoReply(std::uint64_t generation, bool ok, std::int32_t status, std::size_t length,
                         const std::uint8_t* data, const MessageCallback& callback);
    void m_passwordReply(std::uint64_t generation, bool ok, std::int32_t status, std::size_t length,
                         const std::uint8_t* data, const MessageCallback& callback);
    void m_codeReply(std::uint64_t generation, bool ok, std::int32_t status, std::size_t length,
                     const std::uint8_t* data, const MessageCallback& callback);
    void m_tokenReply(std::uint64_t generation, bool ok, std::size_t length, const std::uint8_t* data);
    // A sign-in step that failed: the stored credentials go only when the service refused
    // them (it answered, below 500); the flag clears; the caller hears the text.
    void m_signInFailed(bool refused, const std::string& message, const MessageCallback& callback);
    // Ends the local session (fields, favourites, cached playlists, the HTTP client and its
    // session headers), fails the waiting steps and calls back with `success`.
    void m_clearSession(bool success, const ResultCallback& callback);
    // True when the generation is still the current one.
    bool m_current(std::uint64_t generation) const;
    std::uint64_t m_generationNow() const;
    // A GET through the client's `get` whose reply runs only while the client lives.
    void m_signInGet(const std::string& url, SignInReply reply);
    // The same for a step of a sign-in, run with its generation and the caller's callback.
    using SignInStep = void (QobuzClient::*)(std::uint64_t generation, bool ok, std::int32_t status,
                                             std::size_t length, const std::uint8_t* data,
                                             const MessageCallback& callback);
    void m_signInStep(const std::string& url, std::uint64_t generation, SignInStep step, MessageCallback callback);
    static void m_failAll(std::deque<Waiter> waiters);
    // One edit GET through the gate; `done` is called once with the check's verdict, or
    // (false, "") when the request cannot be made or fails. Nothing once the client is gone.
    void m_sendEdit(const std::string& url, const EditTexts& texts, EditCheck check,
                    std::function<void(bool ok, const std::string& value)> done);
    // One "/playlist/update" with `changes` appended, judged by the playlist id it answers.
    void m_sendUpdate(const std::string& playlistId, const std::string& changes, const std::string& prefix,
                      PlaylistEditCallback callback);

    // One favourite edit: `accepted` runs on the reply's thread once the service made the
    // change, and answers the callback itself; every failure answers (false).
    void m_favoriteEdit(const std::string& address, const std::string& name,
                        std::function<void(QobuzClient& self, ResultCallback callback)> accepted,
                        ResultCallback callback);
    // Now in seconds with microseconds (the test clock's whole seconds when one is set).
    double m_nowWithFraction() const;

    std::mutex m_cacheMutex;
    // Guarded by m_cacheMutex: the newest cache fetch started, and the newest one applied.
    std::uint64_t m_cacheFetchesStarted = 0;
    std::uint64_t m_cacheFetchApplied = 0;

    const QobuzEndpoints m_endpoints;
    const std::shared_ptr<Data::LibraryPreferences> m_preferences;
    const Clock m_clock;
    const LogLine m_logLine;
    const WebLoginSheet m_sheet;

    mutable std::mutex tokenMutex;
    // Guarded by tokenMutex.
    Session m_session;
    std::deque<Waiter> m_waitingRequests;
    std::uint64_t m_generation = 0;
    std::int64_t m_backOffUntil = 0;
    std::int64_t m_backOffSeconds = 0;
};

}  // namespace Corvelane::Streaming
