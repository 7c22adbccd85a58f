// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cover thumbnails of a track list: cover bytes by album key, bounded in size, and the
// rows waiting for a cover being fetched, so that each album's cover is fetched once however
// many rows show it. Any thread: every member takes the cache's lock for its map work only.

#include "library/images/ImageDataCallback.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Corvelane::Data {
class Track;
}

namespace Corvelane::Controller {

// The album key of a track's cover: "qobuz://", "hrastreaming://" or "tidal://" and the
// album's streaming id for a streaming track (from the album it carries), "localdb://" and the
// album id for a library one; none for any other track.
std::optional<std::string> trackCoverKey(const Data::Track& track);

class TrackCoverCache {
public:
    // 128 MiB: a cache at the limit counts as full.
    static constexpr std::size_t kLimitBytes = 134217728;

    // The cover held for `key` (an empty one marks a cover that cannot be had).
    std::optional<Data::ImageBytes> cached(const std::string& key) const;
    // Files `trackIndex` as waiting for `key`: true when it is the first, so the caller
    // starts the one fetch; false when a fetch is under way already.
    bool wait(const std::string& key, std::size_t trackIndex);
    // Keeps the cover, first removing the smallest keys until it fits below the limit (a
    // cover larger than the limit alone empties the cache and is kept anyway).
    void store(const std::string& key, Data::ImageBytes image);
    // The rows waiting for `key`, ascending; the entry goes.
    std::vector<std::size_t> takeWaiting(const std::string& key);
    // Forgets every waiting row (a reload gives the rows other tracks); covers stay.
    void clearWaiting();
    std::size_t sizeBytes() const;
    bool isWaiting(const std::string& key) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Data::ImageBytes> m_images;
    std::map<std::string, std::set<std::size_t>> m_pending;
    std::size_t m_bytes = 0;
};

}  // namespace Corvelane::Controller
