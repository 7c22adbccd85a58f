// SPDX-License-Identifier: GPL-3.0-or-later
// The podcast side of the directory client: feed lists and search, one feed with a page of
// its episodes, an episode's play record and address, and the favourite marks.

#include "streaming/radio/RadioDirectoryClient.h"

#include "foundation/log/Log.h"
#include "streaming/radio/PodcastRecords.h"
#include "streaming/radio/RadioRecords.h"

namespace Corvelane::Streaming {

void RadioDirectoryClient::getFeedsByFilter(RadioSelectionKind kind, const std::string& filter, std::uint64_t offset,
                                            DirectoryCollectionCallback callback)
{
    std::string url;
    switch (kind) {
    case RadioSelectionKind::local: url = directoryPageUrl(address("/airable/feeds/local"), offset); break;
    case RadioSelectionKind::place:
    case RadioSelectionKind::language:
    case RadioSelectionKind::genre: url = m_filterListUrl("/airable/feeds/filter", filter, offset); break;
    // Feeds have no high-quality list: nothing to ask for.
    case RadioSelectionKind::hq: break;
    }
    if (url.empty()) {
        callback(false, 0, {});
        return;
    }
    fetchCollection(url, true, std::move(callback));
}

void RadioDirectoryClient::searchFeeds(const std::string& words, std::uint64_t offset,
                                       DirectoryCollectionCallback callback)
{
    fetchCollection(directoryPageUrl(address("/airable/feeds/filter?q=" + encodeSearchWords(words)), offset), true,
                    std::move(callback));
}

void RadioDirectoryClient::getFeedEpisodes(std::uint64_t feedId, std::uint64_t offset, FeedEpisodesCallback callback)
{
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    m_get(directoryPageUrl(address("/id/airable/feed/" + std::to_string(feedId)), offset),
          [weak, feedId, callback = std::move(callback)](bool ok, std::int32_t status, std::size_t length,
                                                         const std::uint8_t* data) {
              const auto self = weak.lock();
              if (!self) return;
              const std::string suffix = std::to_string(status);
              const auto fail = [&] { callback(false, Data::Album(1, 0, std::string()), 0, {}); };
              if (!ok) {
                  self->m_log("Radio Link: getPodcastEpisodes error: " + suffix, Util::LogError);
                  fail();
                  return;
              }
              std::optional<FeedRecord> feed;
              bool failed = false;
              try {
                  feed = readFeed(reinterpret_cast<const char*>(data), data ? length : 0, feedId);
              } catch (const std::exception&) {
                  failed = true;
              }
              if (failed) {
                  self->m_log("Radio Link: getPodcastEpisodes JSON error:" + suffix, Util::LogError);
                  fail();
                  return;
              }
              if (!feed) {
                  self->m_log("Radio Link: getPodcastEpisodes no title: " + suffix, Util::LogError);
                  fail();
                  return;
              }
              callback(true, std::move(feed->album), feed->total, std::move(feed->episodes));
          });
}

void RadioDirectoryClient::getEpisodeStream(const std::string& episodeKey, RadioPlayCallback callback)
{
    if (!isDirectoryStreamKey(episodeKey)) {
        m_log("Radio Link: getPodcastEpisode refused episode key", Util::LogError);
        callback(false, nullptr);
        return;
    }
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    m_get(address("/airable/play/feed.episode/" + episodeKey),
          [weak, episodeKey, callback = std::move(callback)](bool ok, std::int32_t status, std::size_t length,
                                                             const std::uint8_t* data) {
              const auto self = weak.lock();
              if (!self) return;
              const std::string suffix = std::to_string(status);
              if (!ok) {
                  self->m_log("Radio Link: getPodcastEpisode error: " + suffix, Util::LogError);
                  callback(false, nullptr);
                  return;
              }
              EpisodePlay play;
              bool failed = false;
              try {
                  play = readEpisodePlay(reinterpret_cast<const char*>(data), data ? length : 0, episodeKey);
              } catch (const std::exception&) {
                  failed = true;
              }
              if (failed) {
                  self->m_log("Radio Link: getPodcastEpisode JSON error: " + suffix, Util::LogError);
                  callback(false, nullptr);
                  return;
              }
              switch (play.outcome) {
              case EpisodePlayOutcome::track: callback(true, &*play.track); return;
              case EpisodePlayOutcome::noAddress:
                  self->m_log("Radio Link: getPodcastEpisodeUrl no URL error: " + suffix, Util::LogError);
                  break;
              case EpisodePlayOutcome::noTitle:
                  self->m_log("Radio Link: getPodcastEpisodes no title: " + suffix, Util::LogError);
                  break;
              }
              callback(false, nullptr);
          });
}

void RadioDirectoryClient::resolveEpisodeStream(const std::string& episodeKey, StreamAddressCallback callback)
{
    if (!isDirectoryStreamKey(episodeKey)) {
        m_log("Radio Link: getPodcastEpisodeUrl refused episode key", Util::LogError);
        callback(false, {}, 0);
        return;
    }
    m_resolveAddress(address("/airable/play/feed.episode/" + episodeKey), "getPodcastEpisodeUrl", std::move(callback));
}

void RadioDirectoryClient::addFeedFavorite(std::uint64_t feedId, FavoriteCallback callback)
{
    std::weak_ptr<RadioDirectoryClient> weak = weak_from_this();
    m_markFavorite(true, true, feedId, [weak, feedId](std::function<void(bool, const Data::Album&)> done) {
        if (const auto self = weak.lock())
            self->getFeedEpisodes(feedId, 0, [done](bool ok, Data::Album feed, std::uint64_t, std::vector<Data::Track>) {
                done(ok, feed);
            });
    }, std::move(callback));
}

void RadioDirectoryClient::removeFeedFavorite(std::uint64_t feedId, FavoriteCallback callback)
{
    m_markFavorite(true, false, feedId, {}, std::move(callback));
}

}  // namespace Corvelane::Streaming
