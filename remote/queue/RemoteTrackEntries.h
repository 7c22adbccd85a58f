// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tracks a remote client names in one request: a JSON array of objects, each a library
// track by id or a streaming, radio or podcast item by kind, service and identifier. The
// client sends back track objects the server gave it, so the member names are those of the
// track JSON form.

#include "foundation/records/ObjectSource.h"
#include "foundation/records/StreamingService.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Remote {

struct RemoteTrackEntry {
    std::int64_t trackId = -1;
    std::optional<Streaming::Service> service;
    Data::ObjectSource objectSource = Data::ObjectSource::library;
    std::string streamingId;
    // The "title" the client sent with the item, if any: what the user is told when the
    // item cannot be had.
    std::string title;
};

// The longest list of tracks or positions one request may carry; a longer one is refused
// whole, so one request can never cost thousands of database or service round trips.
inline constexpr std::size_t kMaxRemoteListLength = 10000;

// The accepted entries in array order: an element with an unknown "service" word, a library
// entry without an integer "track_id", another entry without a string "streamingId" and any
// element that is not an object are skipped. Text that is not one JSON array gives none.
// Any thread.
std::vector<RemoteTrackEntry> parseRemoteTrackEntries(const std::string& json);

}  // namespace Corvelane::Remote
