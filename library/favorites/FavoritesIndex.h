// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The full-text index of the user's streaming favourites (albums, tracks and artists of
// the services, favourite radios and podcasts). It lives only in memory, in an SQLite
// database of its own: empty at every start, gone at quit, never written to disk. The
// streaming registry creates one per run and shares it with every client.

#include "foundation/records/SearchResultItem.h"
#include "foundation/records/StreamingService.h"
#include "library/tracks/Track.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Platform {
class SqliteConnection;
}

namespace Corvelane::Data {

class FavoritesIndex {
public:
    // Opens the in-memory database; its five tables are created by the first operation
    // (a start without streaming favourites never needs them). Throws std::runtime_error
    // "Unable to open database for indexer" (after a critical log line with SQLite's
    // message) when the database cannot be opened. Any thread.
    FavoritesIndex();
    ~FavoritesIndex();
    FavoritesIndex(const FavoritesIndex&) = delete;
    FavoritesIndex& operator=(const FavoritesIndex&) = delete;

    // Every operation below takes the index's mutex for its whole run; any thread. A
    // statement that fails has no effect (an insert is lost, a search finds nothing).

    // Deletes every album, track and artist row of one service.
    void removeService(Streaming::Service service);
    // Inserts a streaming album with a service, or a radio or podcast with an id; other
    // albums are not indexed.
    void addAlbum(const Album& album);
    // Inserts a streaming track (one with a service).
    void addTrack(const Track& track);
    // Inserts a streaming artist (one with a service).
    void addArtist(const Artist& artist);
    // Deletes every row of the service and inserts the given albums and tracks of it, in one
    // transaction under one hold of the mutex.
    void replaceService(Streaming::Service service, const std::vector<Album>& albums,
                        const std::vector<Track>& tracks);
    // Deletes one kind's rows of the service and inserts the given records of it, in one
    // transaction under one hold of the mutex: a refresh can replace each kind as its list
    // arrives, and a search sees the old rows or the new ones, never none.
    void replaceServiceAlbums(Streaming::Service service, const std::vector<Album>& albums);
    void replaceServiceTracks(Streaming::Service service, const std::vector<Track>& tracks);
    void replaceServiceArtists(Streaming::Service service, const std::vector<Artist>& artists);
    void removeAlbum(Streaming::Service service, const std::string& streamingId);
    void removeTrack(Streaming::Service service, const std::string& streamingId);
    void removeArtist(Streaming::Service service, int64_t streamingId);
    void removeRadio(uint64_t radioId);
    void removePodcast(uint64_t podcastId);

    // One page of the rows matching what the user typed, best first, and the total count.
    // An empty text answers 0 and leaves `results` as it was; otherwise `results` is replaced.
    int searchAlbums(const std::string& text, Streaming::Service service, int64_t offset, int64_t limit,
                     std::vector<SearchResultItem>& results);
    int searchTracks(const std::string& text, Streaming::Service service, int64_t offset, int64_t limit,
                     std::vector<SearchResultItem>& results);
    // Composers (`composers`) or performers of one service.
    int searchArtists(const std::string& text, Streaming::Service service, bool composers, int64_t offset,
                      int64_t limit, std::vector<SearchResultItem>& results);
    int searchRadios(const std::string& text, int64_t offset, int64_t limit, std::vector<SearchResultItem>& results);
    int searchPodcasts(const std::string& text, int64_t offset, int64_t limit, std::vector<SearchResultItem>& results);

    // Runs `work` with the connection while holding the index's mutex, as every write and
    // search on the index does. Any thread.
    template <class Work>
    auto withConnection(Work&& work)
    {
        const auto lock = m_lock();
        return work(*m_connection);
    }

private:
    // The inserts of addAlbum (streaming albums) and addTrack; the mutex is held.
    void m_insertStreamingAlbum(const Album& album);
    void m_insertTrack(const Track& track);
    void m_insertArtist(const Artist& artist);
    // Runs `insert` after deleting the service's rows of `table`, in one transaction.
    void m_replaceKind(std::string_view table, Streaming::Service service, const std::function<void()>& insert);

    // Takes the mutex, after creating the tables the first time.
    std::unique_lock<std::mutex> m_lock();

    std::unique_ptr<Platform::SqliteConnection> m_connection;
    std::mutex m_mutex;
    bool m_tablesMade = false;  // under the mutex
};

// The section codes of the track search: the user's favourites, a service's catalogue
// (plus the service number) and the local library.
inline constexpr int kFavoritesSectionCode = 2000;
inline constexpr int kCatalogSectionCodeBase = 5000;
inline constexpr int kLibrarySectionCode = 6000;

// One page of the favourites section of the track search: (hit score, track) pairs and the
// section's total.
struct FavoritesSectionPage {
    int64_t total = 0;
    std::vector<std::pair<double, Track>> items;
};

// What the favourites section reads besides the index and the library.
struct FavoritesSectionInputs {
    std::string text;  // as typed
    int64_t offset = 0;
    int64_t limit = 0;
    std::set<int> activeSources;  // section codes already shown elsewhere
    std::set<Streaming::Service> signedInServices;
    std::set<std::string> presentDevices;
    // A copy of a signed-in client's cached favourite tracks.
    std::function<std::vector<Track>(Streaming::Service)> favoriteTracksOf;
};

// Builds one page of the favourites section: the index hits of each signed-in service
// matched to the client's favourite tracks (hits without one are dropped but counted), then
// the library's favourite tracks. `index` may be null. Any thread but the database thread
// (blocks on it).
FavoritesSectionPage searchFavoritesSection(FavoritesIndex* index, LibraryDatabase& database,
                                            const FavoritesSectionInputs& inputs);
// Stores a page into a section: a further page is appended and keeps the first page's
// total; otherwise the page replaces the section. Any thread (callers hold the store's lock).
void storeFavoritesSectionPage(FavoritesSectionPage& section, FavoritesSectionPage page);

}  // namespace Corvelane::Data
