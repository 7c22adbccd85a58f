// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/client/StreamingServiceClient.h"

#include "foundation/log/Log.h"
#include "library/tracks/TrackSourceInfo.h"
#include "streaming/net/HttpClient.h"

#include <chrono>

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
    return *cachedUserPlaylists();
}

std::shared_ptr<const std::vector<Data::Playlist>> StreamingServiceClient::cachedUserPlaylists() const
{
    std::lock_guard lock(m_playlistsMutex);
    return m_cachedUserPlaylists;
}

void StreamingServiceClient::replaceCachedUserPlaylists(std::vector<Data::Playlist> playlists)
{
    auto list = std::make_shared<const std::vector<Data::Playlist>>(std::move(playlists));
    std::lock_guard lock(m_playlistsMutex);
    m_cachedUserPlaylists = std::move(list);
    m_hasCachedUserPlaylists = true;
}

void StreamingServiceClient::refuseStreamAddress(const StreamAddressCallback& callback, std::int32_t status)
{
    Data::TrackSourceInfo refused;
    refused.refusedStatus = status;
    callback(false, &refused);
}

void StreamingServiceClient::forgetCachedUserPlaylists()
{
    auto empty = std::make_shared<const std::vector<Data::Playlist>>();
    std::lock_guard lock(m_playlistsMutex);
    m_cachedUserPlaylists = std::move(empty);
    m_hasCachedUserPlaylists = false;
}

std::int64_t serviceNowSeconds(const std::function<std::int64_t()>& clock)
{
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void logServiceLine(const std::function<void(const std::string&)>& sink, const std::string& line)
{
    if (sink)
        sink(line);
    else
        logMessage(line, Util::LogError);
}

}  // namespace Corvelane::Streaming
