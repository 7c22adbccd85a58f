#include "streaming/client/StreamingServiceClient.h"

#include "streaming/net/HttpClient.h"

namespace Corvelane::Streaming {

std::shared_ptr<Net::HttpClient> StreamingServiceClient::httpClientSnapshot() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_httpClient;
}

void StreamingServiceClient::replaceHttpClient(std::shared_ptr<Net::HttpClient> client)
{
    std::lock_guard lock(m_sessionMutex);
    m_httpClient = std::move(client);
}

std::shared_ptr<Net::HttpClient> StreamingServiceClient::httpClientOrAccountSession()
{
    std::lock_guard lock(m_sessionMutex);
    if (!m_httpClient) m_httpClient = Net::HttpClient::accountSession();
    return m_httpClient;
}

std::string StreamingServiceClient::subscriptionName() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_subscriptionName;
}

void StreamingServiceClient::setSubscriptionName(std::string name)
{
    std::lock_guard lock(m_sessionMutex);
    m_subscriptionName = std::move(name);
}

std::vector<Data::Playlist> StreamingServiceClient::cachedUserPlaylistsCopy() const
{
    std::lock_guard lock(m_playlistsMutex);
    return m_cachedUserPlaylists;
}

void StreamingServiceClient::replaceCachedUserPlaylists(std::vector<Data::Playlist> playlists)
{
    std::lock_guard lock(m_playlistsMutex);
    m_cachedUserPlaylists = std::move(playlists);
    m_hasCachedUserPlaylists = true;
}

void StreamingServiceClient::forgetCachedUserPlaylists()
{
    std::lock_guard lock(m_playlistsMutex);
    m_cachedUserPlaylists.clear();
    m_hasCachedUserPlaylists = false;
}

}  // namespace Corvelane::Streaming
