// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The least form of a streaming client whose service cannot be reached from this program yet:
// it answers the service's constants, stays signed out, and every request fails at once on
// the calling thread without sending anything.

#include "streaming/client/StreamingServiceClient.h"

#include <atomic>

namespace Corvelane::Streaming {

// Implements the client interface with fixed answers: requests ignore their arguments and, where
// they call back, do so before returning, nearly always with a false flag and empty results. A
// caller must therefore be ready for its callback to run inside the call, and must not hold a lock
// that the callback also takes. No method depends on an earlier call to another. The service is
// fixed at construction, while the chosen quality is atomic and may be set and read from several
// threads.
class UnavailableServiceClient : public StreamingServiceClient {
public:
    // Qobuz starts with format id 27, TIDAL with quality code 8: both the highest quality.
    explicit UnavailableServiceClient(Service service);

    // False for HRA alone. Both ways of signing in fail here, whichever one this names.
    bool usesOAuthLogin() const override;
    void requestOAuthLoginUrl(LoginUrlCallback callback) override;
    // The redirect's query is dropped unread, so no session can come out of it.
    void completeOAuthLogin(const std::string& redirectQuery, MessageCallback callback) override;
    // Name and password are neither stored nor passed on; the callback gets the same text as in
    // the OAuth methods.
    void login(const std::string& userName, const std::string& password, MessageCallback callback) override;
    // The one request that reports success: there is no session to end, so only the cached user
    // playlists are dropped. The revoke flag has no effect.
    void logout(bool revoke, ResultCallback callback) override;
    // Constant, so no call changes it. For Qobuz and TIDAL hasSession() is true at the same time,
    // so the two answers must not be used in place of each other.
    bool isLoggedIn() const override { return false; }

    Service serviceId() const override { return m_service; }
    std::int32_t defaultPageSize(bool large) const override;
    std::int32_t pageSize() const override;
    std::int32_t maxItemCount() const override;
    double playlistImageAspectRatio() const override;
    std::string logoPngBase64(bool darkMode) const override;
    bool hasSession() const override;
    std::vector<std::string> qualityNames() const override;
    // An index into qualityNames(), not the raw value that qualityValue() gives: after
    // setStreamingQuality(1) a Qobuz client returns 1 here and 6 there. HRA returns 0 although its
    // name list is empty, so check the list before indexing it.
    std::int32_t streamingQuality() const override;
    // No input fails: 3 and above select the highest quality, and for HRA the call changes
    // nothing.
    void setStreamingQuality(std::uint32_t index) override;
    std::uint32_t purchaseKinds() const override;

    // The false flag is what tells this answer from a service that simply has no categories.
    void getBrowseCategories(BrowseCategoriesCallback callback) override { callback(false, {}); }
    // There is no callback and no flag here; an empty list is the whole answer.
    std::vector<Data::SourceListItem> homeSources() override { return {}; }
    void refreshUserLibrary(ResultCallback favoritesDone, ResultCallback playlistsDone) override;
    // The request pointer is never dereferenced, so null is accepted.
    void getFeaturedAlbums(std::shared_ptr<BrowseRequest>, std::int64_t, std::int64_t,
                           AlbumListCallback callback) override { callback(false, 0, {}); }
    void getFavoriteAlbums(std::int32_t, std::int32_t, std::int64_t, std::int64_t,
                           AlbumListCallback callback) override { callback(false, 0, {}); }
    // This callback takes one number more than the other album lists, and it is 0 like the total.
    void getPurchasedAlbums(std::int64_t, std::int64_t, PurchasedAlbumsCallback callback) override
    {
        callback(false, 0, {}, 0);
    }
    void getSimilarAlbums(const std::string&, std::int64_t, std::int64_t, AlbumListCallback callback) override
    {
        callback(false, 0, {});
    }
    // The optional is empty whenever the flag is false, so the receiver must test before reading
    // the album.
    void getAlbum(const std::string&, AlbumCallback callback) override { callback(false, std::nullopt); }
    // Only TIDAL looks albums up by UPC; it answers later, the others never.
    bool getAlbumByUpc(const std::string& upc, AlbumCallback callback) override;
    void getAlbumTracks(const std::string&, AlbumTracksCallback callback) override { callback(false, {}); }
    void getAlbumWithTracks(const std::string&, AlbumCallback callback) override { callback(false, std::nullopt); }
    std::int32_t capabilityBits() const override;

    // Nothing is fetched or indexed; false keeps the caller from taking the index for a fresh one.
    void refreshFavoriteAlbumsIndex(ResultCallback callback) override { callback(false); }
    // This and the other favourite edits report false and touch no local list, so what the caller
    // shows has to stay as it was.
    void addFavoriteAlbum(const std::string&, ResultCallback callback) override { callback(false); }
    void removeFavoriteAlbum(const std::string&, ResultCallback callback) override { callback(false); }
    void addFavoriteArtist(std::int64_t, ResultCallback callback) override { callback(false); }
    void removeFavoriteArtist(std::int64_t, ResultCallback callback) override { callback(false); }
    void addFavoriteTrack(const std::string&, ResultCallback callback) override { callback(false); }
    void removeFavoriteTrack(const std::string&, ResultCallback callback) override { callback(false); }
    // Empty for Qobuz, 0 to 3 for the others. Code that picks a default key from the list must
    // allow for the empty case.
    std::vector<std::int32_t> favoriteAlbumSortKeys() const override;
    std::vector<std::int32_t> favoriteTrackSortKeys() const override;
    // TIDAL alone has keys here, 0 and 1.
    std::vector<std::int32_t> favoriteArtistSortKeys() const override;

    // The {} builds a default search result, so its contents mean nothing beyond the false flag.
    void searchCatalog(const std::string&, std::int64_t, std::int64_t, std::optional<std::int32_t>, bool,
                       SearchCallback callback) override { callback(false, {}); }
    void getFavoriteArtists(std::int32_t, std::int32_t, std::int64_t, std::int64_t,
                            ArtistListCallback callback) override { callback(false, 0, {}); }
    void getArtist(std::int64_t, ArtistCallback callback) override { callback(false, std::nullopt); }
    void getArtistAlbums(std::int64_t, std::int64_t, std::int64_t, AlbumListCallback callback) override
    {
        callback(false, 0, {});
    }
    // Qobuz lists 0, 2, 3, 4 and 5, TIDAL 0 and 2, HRA nothing. The value 1 is in neither list, so
    // the types cannot be counted through as a run.
    std::vector<std::int32_t> artistAlbumTypes() const override;
    // The type is not checked against artistAlbumTypes(): a listed and an unlisted one fail in the
    // same way.
    void getArtistAlbumsOfType(std::int64_t, std::int32_t, std::int64_t, std::int64_t,
                               FormatAlbumsCallback callback) override { callback(false, false, {}); }
    void getArtistCompilations(std::int64_t, std::int64_t, std::int64_t, AlbumListCallback callback) override
    {
        callback(false, 0, {});
    }
    void getArtistPlaylists(std::int64_t, std::int64_t, std::int64_t, PlaylistListCallback callback) override
    {
        callback(false, 0, {});
    }
    void searchPlaylists(const std::string&, std::int64_t, std::int64_t, PlaylistListCallback callback) override
    {
        callback(false, 0, {});
    }
    void getArtistTopTracks(std::int64_t, std::int64_t, std::int64_t, TrackListCallback callback) override
    {
        callback(false, 0, {});
    }
    void getSimilarArtists(std::int64_t, std::int64_t, std::int64_t, ArtistListCallback callback) override
    {
        callback(false, 0, {});
    }

    void getUserPlaylists(PlaylistListCallback callback) override { callback(false, 0, {}); }
    void getUserPlaylistsCached(ResultCallback callback) override { callback(false); }
    // The pointer is null on failure, as in getTrack() and getTrackStreamUrl(), so the receiver
    // must test the flag before dereferencing it.
    void getPlaylist(const std::string&, std::int64_t, std::int64_t, PlaylistCallback callback) override
    {
        callback(false, nullptr);
    }
    void createPlaylist(const std::string&, const std::string&, bool, bool, NewPlaylistCallback callback) override
    {
        callback(false, std::string());
    }
    void deletePlaylist(const std::string&, ResultCallback callback) override { callback(false); }
    // In each method that takes a PlaylistEditCallback, nullopt goes with false, so there is no
    // new state for the caller to apply.
    void updatePlaylist(const std::string&, const std::string&, const std::string&, bool, bool,
                        PlaylistEditCallback callback) override { callback(false, std::nullopt); }
    void renamePlaylist(const std::string&, const std::string&, PlaylistEditCallback callback) override
    {
        callback(false, std::nullopt);
    }
    void setPlaylistDescription(const std::string&, const std::string&, PlaylistEditCallback callback) override
    {
        callback(false, std::nullopt);
    }
    void getFeaturedPlaylists(std::shared_ptr<BrowseRequest>, std::int64_t, std::int64_t,
                              PlaylistListCallback callback) override { callback(false, 0, {}); }
    void subscribePlaylist(const std::string&, ResultCallback callback) override { callback(false); }
    void unsubscribePlaylist(const std::string&, ResultCallback callback) override { callback(false); }
    // The order given is not kept, not even locally.
    void reorderUserPlaylists(const std::vector<std::string>&, ResultCallback callback) override { callback(false); }
    void addTracksToPlaylist(const std::string&, const std::vector<std::string>&, std::optional<std::int64_t>, bool,
                             PlaylistEditCallback callback) override { callback(false, std::nullopt); }
    void removeTracksFromPlaylist(const std::string&, const std::vector<std::string>&, std::optional<std::int64_t>,
                                  PlaylistEditCallback callback) override { callback(false, std::nullopt); }
    void moveTracksInPlaylist(const std::string&, const std::vector<std::string>&, std::int64_t, std::int64_t,
                              std::optional<std::int64_t>, PlaylistEditCallback callback) override
    {
        callback(false, std::nullopt);
    }

    void getFeaturedTracks(std::shared_ptr<BrowseRequest>, std::int64_t, std::int64_t,
                           TrackListCallback callback) override { callback(false, 0, {}); }
    // The first number is unsigned here, unlike in the other paged lists. The type has to match
    // the base class or the override does not compile.
    void getPurchasedTracks(std::uint64_t, std::int64_t, PurchasedTracksCallback callback) override
    {
        callback(false, 0, {}, 0);
    }
    void getFavoriteTracks(std::int32_t, std::int32_t, std::int64_t, std::int64_t,
                           TrackListCallback callback) override { callback(false, 0, {}); }
    // True for Qobuz and TIDAL although getAutoplayTracks() fails for them: the answer describes
    // the service, not what this class can deliver.
    bool supportsAutoplay() const override;
    void getAutoplayTracks(const std::vector<Data::Track>&, TrackListCallback callback) override
    {
        callback(false, 0, {});
    }
    void getTrack(const std::string&, TrackCallback callback) override { callback(false, nullptr, 0); }
    void getTrackStreamUrl(const Data::Track&, StreamAddressCallback callback) override { callback(false, nullptr); }
    // True for Qobuz alone. reportStreamingStart() does not consult it and reports failure for any
    // service.
    bool reportsStreamingEvents() const override;
    void reportStreamingStart(const std::string&, std::uint32_t, std::uint32_t, bool, bool, std::int64_t,
                              RawReply callback) override;

protected:
    // The chosen quality as the service's own value (Qobuz: format id; TIDAL: quality code).
    std::int32_t qualityValue() const { return m_quality.load(); }

private:
    // Const, so it can be read from any thread without a lock; it also means that one client
    // cannot be assigned over another.
    const Service m_service;
    // Qobuz: the format id; TIDAL: the quality code; HRA: unused.
    std::atomic<std::int32_t> m_quality;
};

}  // namespace Corvelane::Streaming
