// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The streaming services and the radio and podcast directory of the registry, as the
// resolution of named tracks asks them: a playlist file's entries, a backup's playlists and
// the tracks a remote client adds to the play queue or to a playlist. One class for all of
// them, so an entry resolves the same way wherever it comes from.

#include "controller/playback/SessionRenewal.h"
#include "library/playlistfiles/PlaylistItemResolution.h"

#include <memory>

namespace Corvelane::Streaming {
class StreamingServiceClient;
class StreamingServiceRegistry;
}

namespace Corvelane::Controller {

class RegistryItemClients final : public Data::PlaylistItemClients {
public:
    // `ended` hears of a session the service ended (401) that could not be renewed.
    explicit RegistryItemClients(std::weak_ptr<Streaming::StreamingServiceRegistry> registry,
                                 SessionEndedHandler ended = {});

    // Signed in only: a signed-out client would refuse every look-up anyway. Any thread.
    bool hasServiceClient(Streaming::Service service) const override;
    void getTrack(Streaming::Service service, const std::string& id, TrackCompletion completion) override;
    // The directory while the registry stands (it signs in on its own when asked). Any thread.
    bool hasRadioDirectory() const override;
    // The play record of a station's or an episode's stream key. Any thread.
    void getRadioStream(const std::string& id, TrackCompletion completion) override;
    void getEpisodeStream(const std::string& id, TrackCompletion completion) override;

private:
    std::shared_ptr<Streaming::StreamingServiceClient> m_client(Streaming::Service service) const;

    std::weak_ptr<Streaming::StreamingServiceRegistry> m_registry;
    SessionEndedHandler m_ended;
};

}  // namespace Corvelane::Controller
