// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the entries of an imported playlist file into library track ids, in entry order,
// and hands back the entries it had to give up. Runs on the importer's background thread
// and blocks it: the database is asked through runSync, remote lookups are waited for one
// at a time, each at most `remoteWait`.

#include "library/playlistfiles/PlaylistItem.h"
#include "library/tracks/Track.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;

// The streaming services and the radio and podcast directory, as far as the resolution asks
// them. Completions may run on any thread, late or never.
class PlaylistItemClients {
public:
    // `refusedStatus`: on failure, the HTTP status the service refused the item with (400 and
    // above), else 0.
    using TrackCompletion = std::function<void(bool success, std::optional<Track> track, std::int32_t refusedStatus)>;

    virtual ~PlaylistItemClients() = default;
    virtual bool hasServiceClient(Streaming::Service service) const = 0;
    virtual void getTrack(Streaming::Service service, const std::string& id, TrackCompletion completion) = 0;
    virtual bool hasRadioDirectory() const = 0;
    virtual void getRadioStream(const std::string& id, TrackCompletion completion) = 0;
    virtual void getEpisodeStream(const std::string& id, TrackCompletion completion) = 0;
};

// (entries, resolved so far, given up so far).
using ResolveProgress = std::function<void(std::uint64_t entries, std::uint64_t resolved, std::uint64_t missing)>;

// Reads audio files the library does not hold yet and gives their track records, in the
// order of the paths (the library folder synchronisation's import).
using ImportPaths = std::function<std::vector<Track>(const std::vector<std::string>& paths)>;

struct ResolveOptions {
    std::chrono::milliseconds remoteWait{30000};
    ImportPaths importPaths;
};

// Fills `trackIds` with one id per resolved entry, in entry order, and appends the entries
// given up to `missing`; sets each entry's `position` to its index. With `cancel` set to
// true between entries, `trackIds` comes back empty and `missing` unchanged. Only existing
// regular files are imported (never a folder, a device or a pipe), and radio addresses are
// taken only with http or https. A lookup that answers after its wait ran out is dropped.
// Background thread.
void resolvePlaylistItems(std::vector<std::int64_t>& trackIds, std::vector<PlaylistItem>& items,
                          std::vector<PlaylistItem>& missing, LibraryDatabase& database,
                          PlaylistItemClients* clients, std::shared_ptr<std::atomic<bool>> cancel,
                          const ResolveProgress& progress, const ResolveOptions& options = {});

// True for an http or https address, the only ones taken from outside files for radio
// streams and pictures.
bool isWebAddress(const std::string& address);

}  // namespace Corvelane::Data
