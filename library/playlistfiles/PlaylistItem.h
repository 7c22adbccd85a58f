// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One entry of an imported playlist file: a local file with its frame range, a streaming
// item, a radio by identifier or by address, or a podcast episode.

#include "foundation/records/ObjectSource.h"
#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Data {

struct PlaylistItem {
    // The entry's place in its list; set by the resolution.
    std::uint64_t position = 0;
    std::string title;
    // Seconds; -1 when the file gave none.
    double duration = -1;
    std::optional<Streaming::Service> service;
    // Streaming: the service's track id; radio and podcast: the directory's id.
    std::string streamingId;
    // Local files: the absolute path; radio given by address: the stream address.
    std::string localPath;
    ObjectSource source = ObjectSource::library;
    std::uint64_t startFrame = 0;
    // 0: to the end of the file.
    std::uint64_t lastFrame = 0;

    bool operator==(const PlaylistItem&) const = default;
};

}  // namespace Corvelane::Data
