// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the play queue needs of the streaming, radio and podcast clients to turn a queued
// item into a playable location. The clients answer on their own threads.

#include "foundation/records/StreamingService.h"

#include <functional>
#include <optional>
#include <string>

namespace Corvelane::Data {
class Track;
}

namespace Corvelane::Controller {

class StreamLocationResolver {
public:
    // (ok, the client's stream flag, the location, the content type the client named for
    // it, empty when it named none). Called once, on any thread.
    using LocationAnswer = std::function<void(bool ok, bool streamFlag, std::string location, std::string mimeType)>;

    virtual ~StreamLocationResolver() = default;

    // Asks the service's client for the stream of `track`; false, without calling `answer`,
    // when there is no client for the service. Any thread.
    virtual bool getTrackStreamUrl(Streaming::Service service, const Data::Track& track, LocationAnswer answer) = 0;
    // Asks the radio directory for the stream of a station (episode), whose stream key is
    // the track's `locationDevOrStreamingId`; false without a directory client. Any thread.
    virtual bool resolveRadioStream(const Data::Track& station, LocationAnswer answer) = 0;
    virtual bool resolveEpisodeStream(const Data::Track& episode, LocationAnswer answer) = 0;
    // The lower of the TIDAL client's chosen quality level and the account's highest one
    // (1, 2, 4 or 8); nothing without a TIDAL client. Any thread.
    virtual std::optional<int> tidalQualityLevel() const = 0;
};

}  // namespace Corvelane::Controller
