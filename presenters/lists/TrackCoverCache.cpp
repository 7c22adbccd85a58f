// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TrackCoverCache.h"

#include "library/albums/Album.h"
#include "library/tracks/Track.h"

#include <algorithm>

namespace Corvelane::Controller {

// Names the cover a track needs and keeps covers, waiting rows and failed attempts under that
// name. A row looks in cached, then files itself with wait; the fetch's result goes in through
// store or storeFailure, and takeWaiting hands back the rows to refresh. Storing does not release
// the waiting rows, so both steps are needed. One mutex guards the three maps and m_bytes, which
// must equal the summed sizes of the images held.
std::optional<std::string> trackCoverKey(const Data::Track& track)
{
    if (track.type == Data::TrackType::streamingTrack && track.service) {
        const char* word = *track.service == Streaming::Service::Qobuz ? "qobuz"
            : *track.service == Streaming::Service::HRA                ? "hrastreaming"
            : *track.service == Streaming::Service::TIDAL              ? "tidal"
                                                                       : nullptr;
        // A streaming track of another service ends here without a key, even if it has an
        // album_id.
        if (!word) return std::nullopt;
        // Keys are worked out from the album the track carries, never by loading one.
        return std::string(word) + "://" + (track.albumCache ? track.albumCache->parentDeviceOrStreamingId : std::string());
    }
    if (track.album_id) return "localdb://" + std::to_string(*track.album_id);
    return std::nullopt;
}

// No value means nothing is held for the key, which differs from a held empty cover.
std::optional<Data::ImageBytes> TrackCoverCache::cached(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_images.find(key);
    if (found == m_images.end()) return std::nullopt;
    return found->second;
}

bool TrackCoverCache::wait(const std::string& key, std::size_t trackIndex)
{
    std::lock_guard lock(m_mutex);
    // try_emplace reports whether the key was new. Rows 7, 3 and 7 again give true, false, false,
    // and the set later yields 3, 7.
    auto [entry, first] = m_pending.try_emplace(key);
    entry->second.insert(trackIndex);
    return first;
}

void TrackCoverCache::store(const std::string& key, Data::ImageBytes image)
{
    const std::size_t size = image ? image->size() : 0;
    std::lock_guard lock(m_mutex);
    // The old image leaves the count before room is measured, so replacing a cover does not count
    // it twice.
    if (const auto old = m_images.find(key); old != m_images.end()) {
        m_bytes -= old->second ? old->second->size() : 0;
        m_images.erase(old);
    }
    while (!m_images.empty() && m_bytes + size >= kLimitBytes) {
        const auto smallest = m_images.begin();
        m_bytes -= smallest->second ? smallest->second->size() : 0;
        m_images.erase(smallest);
    }
    m_images[key] = std::move(image);
    m_bytes += size;
    // A stored cover ends the run of failures, so a later failure starts again at the shortest
    // delay.
    m_failures.erase(key);
}

void TrackCoverCache::storeFailure(const std::string& key)
{
    const auto now = clock();
    int before = 0;
    {
        // The lock is released before store, which takes the same non-recursive mutex; holding it
        // across that call would deadlock.
        std::lock_guard lock(m_mutex);
        if (const auto found = m_failures.find(key); found != m_failures.end()) before = found->second.inARow;
    }
    // Storing the empty cover forgets the key's failures: they are counted again here.
    store(key, std::make_shared<const std::vector<std::uint8_t>>());
    auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kFirstRetry);
    // Delays run 2, 4, 8, 16, 32, 64 seconds, then 128 cut to 120. Doubling stops once the limit
    // is passed, so a long run of failures cannot overflow.
    for (int i = 0; i < before && wait < kLongestRetry; ++i) wait *= 2;
    std::lock_guard lock(m_mutex);
    m_failures[key] = {now + std::min<std::chrono::steady_clock::duration>(wait, kLongestRetry), before + 1};
}

bool TrackCoverCache::failureDue(const std::string& key) const
{
    const auto now = clock();
    std::lock_guard lock(m_mutex);
    const auto found = m_failures.find(key);
    // A key with no recorded failure is not due.
    return found != m_failures.end() && now >= found->second.retryAt;
}

void TrackCoverCache::forgetFailures()
{
    std::lock_guard lock(m_mutex);
    for (const auto& [key, failure] : m_failures) {
        const auto found = m_images.find(key);
        // Only empty covers go, so m_bytes needs no change; a real image under the key stays.
        if (found != m_images.end() && (!found->second || found->second->empty())) m_images.erase(found);
    }
    m_failures.clear();
}

std::vector<std::size_t> TrackCoverCache::takeWaiting(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_pending.find(key);
    if (found == m_pending.end()) return {};
    std::vector<std::size_t> waiting(found->second.begin(), found->second.end());
    // With the entry gone, the next wait for this key returns true and so starts a new fetch.
    m_pending.erase(found);
    return waiting;
}

void TrackCoverCache::clearWaiting()
{
    std::lock_guard lock(m_mutex);
    m_pending.clear();
}

std::size_t TrackCoverCache::sizeBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

bool TrackCoverCache::isWaiting(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    return m_pending.count(key) != 0;
}

}  // namespace Corvelane::Controller
