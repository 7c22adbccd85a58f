// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/StreamingPlaylistClient.h"

#include "streaming/client/StreamingServiceClient.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace Corvelane::Controller {

namespace {

// Adapts a StreamingServiceClient to the StreamingPlaylistClient interface that the lists use.
// Each call locks the weak pointer for its own duration and forwards to the client; the requests
// also wrap the caller's callback, so that the service's answer arrives in the lists' own form.
// When the lock yields nothing, a request answers failure on the calling thread before it returns,
// and the getters return an empty set or fixed defaults.
class ServicePlaylistClient final : public StreamingPlaylistClient {
public:
    explicit ServicePlaylistClient(const std::shared_ptr<Streaming::StreamingServiceClient>& client) : m_client(client) {}

    void getPlaylist(const std::string& playlistId, std::size_t offset, std::size_t limit, PlaylistAnswer answer) override
    {
        const auto client = m_client.lock();
        if (!client) return answer(false, nullptr);
        client->getPlaylist(playlistId, static_cast<std::int64_t>(offset), static_cast<std::int64_t>(limit),
                            [answer = std::move(answer)](bool ok, const Data::Playlist* playlist) {
                                // Success without a playlist counts as failure, so a caller that
                                // sees ok as true can rely on non-null content.
                                if (!ok || !playlist) return answer(false, nullptr);
                                auto content = std::make_shared<StreamingPlaylistContent>();
                                content->playlist = *playlist;
                                // A playlist that carries no track list still succeeds, with empty
                                // tracks. Copying leaves the content independent of the pointer
                                // this callback was given.
                                if (playlist->streamingTracks) content->tracks = *playlist->streamingTracks;
                                answer(true, std::move(content));
                            });
    }
    void addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                             std::int64_t changeToken, bool flag, EditAnswer answer) override
    {
        const auto client = m_client.lock();
        // Handing back the caller's own token lets it store the answered token without checking ok
        // first.
        if (!client) return answer(false, changeToken);
        client->addTracksToPlaylist(playlistId, trackIds, changeToken, flag, tokenAnswer(changeToken, std::move(answer)));
    }
    void removeTracksFromPlaylist(const std::string& playlistId, const std::vector<std::string>& playlistTrackIds,
                                  std::int64_t changeToken, EditAnswer answer) override
    {
        const auto client = m_client.lock();
        if (!client) return answer(false, changeToken);
        client->removeTracksFromPlaylist(playlistId, playlistTrackIds, changeToken,
                                         tokenAnswer(changeToken, std::move(answer)));
    }
    std::set<std::string> favoriteAlbumIds() const override
    {
        const auto client = m_client.lock();
        if (!client) return {};
        // The returned copy is made before the guard is released, so the set cannot change under
        // the copy as long as its writers hold the same mutex.
        std::lock_guard lock(client->favoritesMutex);
        return client->favoriteAlbumIds;
    }
    std::size_t defaultPageSize(bool large) const override
    {
        const auto client = m_client.lock();
        // Raising the value to at least 1 comes before the cast: a size of -1 would otherwise
        // become a huge unsigned number, and 0 would give pages that never advance.
        return client ? static_cast<std::size_t>(std::max(client->defaultPageSize(large), 1)) : 50;
    }
    std::size_t maxItemCount() const override
    {
        const auto client = m_client.lock();
        return client ? static_cast<std::size_t>(std::max(client->maxItemCount(), 1)) : 9999;
    }
    double playlistImageAspectRatio() const override
    {
        const auto client = m_client.lock();
        return client ? client->playlistImageAspectRatio() : 1.0;
    }

private:
    // Adapts an EditAnswer to the service's callback, whose new token is optional. With
    // changeToken 7, an answer of 8 passes on 8 and an answer without a token passes on 7,
    // whatever ok says.
    static Streaming::StreamingServiceClient::PlaylistEditCallback tokenAnswer(std::int64_t changeToken,
                                                                                EditAnswer answer)
    {
        return [changeToken, answer = std::move(answer)](bool ok, std::optional<std::int64_t> versionTag) {
            answer(ok, versionTag.value_or(changeToken));
        };
    }

    std::weak_ptr<Streaming::StreamingServiceClient> m_client;
};

}  // namespace

std::shared_ptr<StreamingPlaylistClient> serviceStreamingPlaylistClient(
    const std::shared_ptr<Streaming::StreamingServiceClient>& client)
{
    return std::make_shared<ServicePlaylistClient>(client);
}

}  // namespace Corvelane::Controller
