// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reference of one row of the playlists tree: a library playlist, a playlist of the
// iTunes/Music library, or a playlist of a streaming service.

#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <string>

namespace Corvelane::Controller {

struct PlaylistRef {
    std::int64_t localId = -1;
    std::string streamingId;
    Streaming::Service service = Streaming::Service::Qobuz;
    bool isStreaming = false;
    bool isItunes = false;

    bool operator==(const PlaylistRef&) const = default;
};

inline PlaylistRef makeStreamingPlaylistRef(Streaming::Service service, const std::string& streamingId)
{
    return PlaylistRef{-1, streamingId, service, true, false};
}

inline PlaylistRef makeStreamingPlaylistRef(Streaming::Service service, const char* streamingId)
{
    return makeStreamingPlaylistRef(service, std::string(streamingId ? streamingId : ""));
}

}  // namespace Corvelane::Controller
