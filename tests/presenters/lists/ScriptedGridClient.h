// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A streaming client whose album and playlist catalogue is "a0", "a1" ... up to `catalogue`
// items: it records every request as "<list> <offset> <limit>", answers with the slice asked
// for and the catalogue's (or a reported) total, and answers the way the test asks: on the
// caller's thread, on a thread of its own, or only when released; a set number of answers
// fail. Similar albums are only TIDAL's: the other services fail them at once, as the real
// clients do.

#include "library/albums/Album.h"
#include "library/playlists/Playlist.h"
#include "streaming/client/UnavailableServiceClient.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Corvelane::Testing {

class ScriptedGridClient final : public Streaming::UnavailableServiceClient {
public:
    using Service = Streaming::Service;

    ScriptedGridClient(Service service, std::int64_t catalogue) : UnavailableServiceClient(service), catalogue(catalogue)
    {
    }
    ~ScriptedGridClient() override
    {
        // The last owner may be a reply still unwinding on one of these threads: that one
        // cannot wait for itself.
        for (auto& thread : threads) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }
    std::int32_t defaultPageSize(bool) const override { return pageSize; }
    void getFeaturedAlbums(std::shared_ptr<Streaming::BrowseRequest> query, std::int64_t offset, std::int64_t count,
                           AlbumListCallback callback) override
    {
        const auto* qobuz = dynamic_cast<const Streaming::QobuzBrowseRequest*>(query.get());
        std::string genres;
        if (qobuz)
            for (const auto& id : qobuz->genreIds) genres += "," + id;
        log("albums " + (qobuz ? qobuz->key : std::string("?")) + genres + " " + std::to_string(offset) + " " +
            std::to_string(count));
        respond([this, offset, count, callback] { callback(!failNext(), total(), albums(offset, count)); });
    }
    void getSimilarAlbums(const std::string& albumId, std::int64_t offset, std::int64_t count,
                          AlbumListCallback callback) override
    {
        log("similar " + albumId + " " + std::to_string(offset) + " " + std::to_string(count));
        if (serviceId() != Service::TIDAL) return UnavailableServiceClient::getSimilarAlbums(albumId, offset, count, callback);
        respond([this, offset, count, callback] { callback(!failNext(), total(), albums(offset, count)); });
    }
    void getFeaturedPlaylists(std::shared_ptr<Streaming::BrowseRequest>, std::int64_t offset, std::int64_t count,
                              PlaylistListCallback callback) override
    {
        log("playlists " + std::to_string(offset) + " " + std::to_string(count));
        std::vector<Data::Playlist> playlists;
        for (std::int64_t n = offset; n < std::min(catalogue, offset + count); ++n) {
            Data::Playlist playlist(serviceId(), "p" + std::to_string(n));
            playlist.title = "P" + std::to_string(n);
            playlists.push_back(playlist);
        }
        respond([this, playlists, callback] { callback(!failNext(), total(), playlists); });
    }
    void getPurchasedAlbums(std::int64_t offset, std::int64_t count, PurchasedAlbumsCallback callback) override
    {
        log("purchased " + std::to_string(offset) + " " + std::to_string(count));
        respond([this, offset, count, callback] {
            auto list = albums(offset, count);
            callback(!failNext(), total(), list, 0);
        });
    }
    void getAlbumTracks(const std::string& id, AlbumTracksCallback callback) override
    {
        log("tracks " + id);
        callback(false, {});
    }

    bool failNext()
    {
        std::lock_guard lock(m_mutex);
        if (failures == 0) return false;
        --failures;
        return true;
    }
    std::int64_t total() const { return reportedTotal.value_or(catalogue); }
    // The albums "a<n>" titled "A<n>", by the artist "Artist <n>".
    std::vector<Data::Album> albums(std::int64_t offset, std::int64_t count)
    {
        std::vector<Data::Album> list;
        for (std::int64_t n = offset; n < std::min(catalogue, offset + count); ++n) {
            Data::Album album(serviceId(), "a" + std::to_string(n));
            album.title = "A" + std::to_string(n);
            album.totalTracks = 10;
            album.totalDuration = 60.0;
            Data::Artist artist;
            artist.name = "Artist " + std::to_string(n);
            std::vector<Data::Artist> artists{artist};
            album.setArtists(artists);
            list.push_back(album);
        }
        return list;
    }
    void respond(std::function<void()> reply)
    {
        std::unique_lock lock(m_mutex);
        if (hold) {
            held.push_back(std::move(reply));
        } else if (otherThread) {
            threads.emplace_back(std::move(reply));
        } else {
            lock.unlock();
            reply();
        }
    }
    void releaseHeld()
    {
        std::vector<std::function<void()>> replies;
        {
            std::lock_guard lock(m_mutex);
            replies = std::exchange(held, {});
        }
        for (auto& reply : replies) reply();
    }
    void log(const std::string& request)
    {
        std::lock_guard lock(m_mutex);
        requests.push_back(request);
    }
    std::vector<std::string> requestLog()
    {
        std::lock_guard lock(m_mutex);
        return requests;
    }
    std::size_t heldCount()
    {
        std::lock_guard lock(m_mutex);
        return held.size();
    }

    std::int64_t catalogue;
    std::int32_t pageSize = 20;
    std::optional<std::int64_t> reportedTotal;
    int failures = 0;
    bool hold = false;
    bool otherThread = false;
    std::vector<std::string> requests;
    std::vector<std::function<void()>> held;
    std::vector<std::thread> threads;

private:
    std::mutex m_mutex;
};

}  // namespace Corvelane::Testing
