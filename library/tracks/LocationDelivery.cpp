// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tracks/LocationDelivery.h"

#include "foundation/log/Log.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Volumes.h"
#include "library/tracks/Track.h"
#include "library/tracks/TrackSourceInfo.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <filesystem>

namespace Corvelane::Data {

namespace {

// Wraps the play queue's callback in handlers for the different kinds of lookup answer, so that
// each ends as one (ok, sample, location) call. The directory and stream handlers both go through
// deliver, which turns an ok with an empty location into a failure and either calls back in place
// or posts to the main thread. The bookmark handler calls back directly on the thread it runs on,
// after renewing a stale library row. Locations are logged through loggableUrl.
void deliver(bool onMainThread, const LocationResultCallback& callback, bool ok, bool sample, std::string location)
{
    if (!onMainThread) {
        logMessage("location delivered: " + loggableUrl(location), Util::LogDebug);
        callback(ok && !location.empty(), sample, location);
        return;
    }
    // The callback is copied into the task, since the handler that owns it may be gone by the time
    // the task runs.
    Dispatch::runOnMain([callback, ok, sample, location = std::move(location)] {
        logMessage("location delivered on the main thread: " + loggableUrl(location), Util::LogDebug);
        try {
            callback(ok && !location.empty(), sample, location);
        } catch (const std::exception& error) {
            // Nobody waits for this task: an error of the callback ends here.
            logMessage(std::string("location callback failed: ") + error.what(), Util::LogWarning);
        }
    });
}

}  // namespace

// Passes ok on unchanged, even with an empty location, and logs nothing, unlike deliver.
void reportLocationResult(const LocationResultCallback& callback, bool ok, const std::string& location)
{
    callback(ok, false, location);
}

std::function<void(bool, const std::string&)> urlResultHandler(bool onMainThread, LocationResultCallback callback)
{
    return [onMainThread, callback = std::move(callback)](bool ok, const std::string& url) {
        deliver(onMainThread, callback, ok, false, url);
    };
}

std::function<void(bool, const TrackSourceInfo*)> streamRecordResultHandler(bool onMainThread,
                                                                            LocationResultCallback callback)
{
    return [onMainThread, callback = std::move(callback)](bool ok, const TrackSourceInfo* info) {
        // A null record gives sample false and an empty location, which deliver reports as failed.
        // The location is copied out here because the record is valid only during this call, while
        // a posted answer runs later.
        deliver(onMainThread, callback, ok, info ? info->sample : false, info ? info->location : std::string());
    };
}

std::function<void(bool, std::string, bool)> bookmarkResultHandler(std::optional<int64_t> trackId,
                                                                   LibraryDatabase* database,
                                                                   LocationResultCallback callback)
{
    return [trackId, database, callback = std::move(callback)](bool ok, std::string path, bool stale) {
        if (!ok) {
            callback(false, false, std::string());
            return;
        }
        // Without a track id there is no row to renew, and a row that cannot be reloaded is left
        // as it is; the URL is delivered in both cases.
        if (stale && trackId) {
            Track track(database);
            if (track.reload(*trackId)) {
                track.locationBookmark = Util::bookmarkForPath(path);
                // Below the volume's mount point, as the folder scan stores it: a path from "/" names no
                // file of a volume mounted elsewhere.
                const auto where = Util::decodeBookmark(track.locationBookmark.value_or(Util::BookmarkData()));
                track.locationDevOrStreamingId = where ? where->volumeId : Util::volumeUuidForPath(path, false);
                track.locationRelPath = where ? std::filesystem::path(where->relativePath) : std::filesystem::path(path).relative_path();
                track.saveSync();
            }
        }
        callback(true, false, Util::pathToFileUrl(path, true));
    };
}

std::string loggableUrl(const std::string& url)
{
    std::string shown = url.substr(0, std::min(url.find_first_of("?#"), url.size()));
    // A user name and password before the host are secrets too.
    const size_t scheme = shown.find("://");
    if (scheme != std::string::npos) {
        const size_t hostStart = scheme + 3;
        const size_t at = shown.find('@', hostStart);
        const size_t slash = shown.find('/', hostStart);
        if (at != std::string::npos && (slash == std::string::npos || at < slash))
            shown.erase(hostStart, at + 1 - hostStart);
    }
    return shown;
}

}  // namespace Corvelane::Data
