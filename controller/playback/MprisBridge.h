// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player on the desktop's media controls: publishes the controller's state to the MPRIS2
// server and turns what the desktop asks into transport commands. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Platform {
class MprisServer;
struct MprisState;
}

namespace Corvelane::Controller {

class PlaybackController;

class MprisBridge : public std::enable_shared_from_this<MprisBridge> {
public:
    // Takes the bus name "org.mpris.MediaPlayer2.corvelane"; null without a session bus. While
    // "UseMediaKeys" is 0 the controls are offered as unavailable and do nothing.
    static std::shared_ptr<MprisBridge> attach(const std::shared_ptr<PlaybackController>& controller);
    ~MprisBridge();

    // Publishes the controller's state now (also after "UseMediaKeys" changed).
    void refresh();
    // What the desktop's "Raise" and "Quit" do; given by the application once it runs.
    void setApplicationCommands(std::function<void()> raise, std::function<void()> quit);
    // The object path that names the playing item, or the protocol's "no track" path.
    std::string currentTrackId() const;

private:
    MprisBridge() = default;
    void m_seekBy(std::int64_t offsetUs);
    void m_setPosition(const std::string& trackId, std::int64_t positionUs);

    std::weak_ptr<PlaybackController> m_controller;
    std::unique_ptr<Platform::MprisServer> m_server;
};

}  // namespace Corvelane::Controller
