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

// A streaming item its service refused with a reason the user can act on.
struct RemoteTrackRefusal {
    // The title the client sent with the item, else the service's id of it.
    std::string name;
    Streaming::ServiceRefusal reason = Streaming::ServiceRefusal::none;
};

using ResolvedTracks = std::function<void(std::vector<Data::Track> tracks, std::vector<RemoteTrackRefusal> refused)>;

// Library entries are read first, on the calling thread (waiting for the database thread;
// a database failure throws before any service is asked). `known[i]`, when set, is the
// record of entries[i] without asking anyone. The rest go to their service or the
// directory in parallel; `done` then gets the records in entry order, once, on the thread of
// the last answer (the calling thread when nothing was asked). An entry that does not
// resolve is left out: a missing library row, a file, a streaming item without service, a
// radio id that is no number, a service or directory that has no client, fails or throws.
// Those the service refused as not available or for an ended session are also in
// `refused`, in entry order. Any thread.
void resolveRemoteTracks(const std::vector<RemoteTrackEntry>& entries, std::vector<std::optional<Data::Track>> known,
                         Data::LibraryDatabase* database, std::shared_ptr<Data::PlaylistItemClients> clients,
                         ResolvedTracks done);

}  // namespace Corvelane::Remote
