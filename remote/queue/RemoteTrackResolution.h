// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the tracks a remote client names into track records: library tracks from the
// library, the other items from a copy the caller already holds (a queued one) or from their
// streaming service or the radio and podcast directory, all asked at once.

#include "foundation/records/ServiceRefusal.h"
#include "library/tracks/Track.h"
#include "remote/queue/RemoteTrackEntries.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
class PlaylistItemClients;
}

namespace Corvelane::Remote {

// A streaming item whose look-up failed, and why.
struct RemoteTrackRefusal {
    // The title the client sent with the item, else the service's id of it.
    std::string name;
    Streaming::ServiceRefusal reason = Streaming::ServiceRefusal::none;
    // For `failed`, what a listener reads ("Qobuz did not answer the request (server error
    // 500)"); empty otherwise.
    std::string detail;
};

using ResolvedTracks = std::function<void(std::vector<Data::Track> tracks, std::vector<RemoteTrackRefusal> refused)>;

// Library entries are read first, on the calling thread (waiting for the database thread;
// a database failure throws before any service is asked). `known[i]`, when set, is the
// record of entries[i] without asking anyone. The rest go to their service or the
// directory in parallel; `done` then gets the records in entry order, once, on the thread of
// the last answer (the calling thread when nothing was asked). An entry that does not
// resolve is left out: a missing library row, a file, a streaming item without service, a
// radio id that is no number, a service or directory that has no client, fails or throws.
// Every streaming item whose service or directory was asked and failed, or that has no
// client to ask, is also in `refused`, in entry order, with the reason. Any thread.
void resolveRemoteTracks(const std::vector<RemoteTrackEntry>& entries, std::vector<std::optional<Data::Track>> known,
                         Data::LibraryDatabase* database, std::shared_ptr<Data::PlaylistItemClients> clients,
                         ResolvedTracks done);

}  // namespace Corvelane::Remote
