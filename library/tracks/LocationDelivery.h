// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Adapters between the services that learn where a queued track's audio is (streaming
// clients, the radio directory, bookmark resolution) and the play queue, which wants one
// answer shape, on the main thread when it asked from there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Corvelane::Data {

class LibraryDatabase;
struct TrackSourceInfo;

// (ok, sample, location): location is the URL to open ("file://" for local files), empty
// when ok is false.
using LocationResultCallback = std::function<void(bool ok, bool sample, const std::string& location)>;

// Calls `callback` with (ok, false, location) on the calling thread. Any thread.
void reportLocationResult(const LocationResultCallback& callback, bool ok, const std::string& location);

// For a directory answer (ok, url). With `onMainThread` the answer is posted to the main
// queue and never delivered inside the call. Any thread.
std::function<void(bool, const std::string&)> urlResultHandler(bool onMainThread, LocationResultCallback callback);

// For a streaming client's answer (ok, source record or null, valid only during the call).
// Any thread.
std::function<void(bool, const TrackSourceInfo*)> streamRecordResultHandler(bool onMainThread,
                                                                            LocationResultCallback callback);

// For a bookmark resolution (ok, path, stale): renews the stored location of a library
// track whose bookmark went stale, then delivers the file URL. The thread it is called on.
std::function<void(bool, std::string, bool)> bookmarkResultHandler(std::optional<int64_t> trackId,
                                                                   LibraryDatabase* database,
                                                                   LocationResultCallback callback);

// A URL as it may appear in the log: scheme, host and path, without the query and
// fragment that carry the tokens of signed stream URLs. Any thread.
std::string loggableUrl(const std::string& url);

}  // namespace Corvelane::Data
