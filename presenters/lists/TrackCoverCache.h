// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cover thumbnails of a track list: cover bytes by album key, bounded in size, and the
// rows waiting for a cover being fetched, so that each album's cover is fetched once however
// many rows show it. Any thread: every member takes the cache's lock for its map work only.

#include "library/images/ImageDataCallback.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

    // A cover that could not be had: kept as an empty one, so that the rows show the missing
    // cover without asking on every paint, and due to be asked again once a back-off has
    // passed, from kFirstRetry doubling with each failure in a row up to kLongestRetry.
    static constexpr std::chrono::seconds kFirstRetry{2};
    static constexpr std::chrono::seconds kLongestRetry{120};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void storeFailure(const std::string& key);
    // True when `key` holds a cover that could not be had and its back-off has passed.
    bool failureDue(const std::string& key) const;
    // Forgets every cover that could not be had (the library's pictures changed): the next
    // row that shows one asks for it at once.
    void forgetFailures();
    // The back-off's clock; tests set their own. Set before the cache is used.
    Clock clock = [] { return std::chrono::steady_clock::now(); };
    // Kept as long as the cache: what stops the library telling it of picture changes.
    std::shared_ptr<void> artworkWatch;

private:
    struct Failure {
        std::chrono::steady_clock::time_point retryAt;
        int inARow = 0;
    };
    mutable std::mutex m_mutex;
    std::map<std::string, Data::ImageBytes> m_images;
    std::map<std::string, std::set<std::size_t>> m_pending;
    std::map<std::string, Failure> m_failures;
    std::size_t m_bytes = 0;
};

}  // namespace Corvelane::Controller
