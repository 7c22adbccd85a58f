#pragma once
// What a transport view shows: the play button, the position and duration texts, the
// position slider, the info line, the playing track's title and technical line, the volume
// label. The transport bar bridge is its only writer. Every operation runs on the main
// thread; a view without one of these controls leaves the call empty.

#include <optional>
#include <string>

namespace Corvelane::Controller {

class TransportView {
public:
    virtual ~TransportView() = default;

    // state 0 stopped, 1 playing, 2 paused; the mask of allowed transport actions.
    virtual void showPlayState(int /*state*/, int /*enabledMask*/) {}
    virtual void setTransportEnabled(int /*mask*/) {}
    virtual void setPositionText(const std::string& /*text*/) {}
    virtual void setDurationText(const std::string& /*text*/) {}
    // −1 when the playing item cannot seek.
    virtual void setSliderMaximum(double /*frames*/) {}
    virtual void setSliderValue(double /*frames*/) {}
    // Nothing clears the line.
    virtual void showInfoLine(const std::optional<std::string>& /*text*/) {}
    virtual std::string infoLine() const { return {}; }
    virtual void setTrackTitle(const std::string& /*title*/) {}
    virtual void setTechnicalInfo(const std::string& /*text*/) {}
    virtual void setVolumeText(const std::string& /*text*/) {}
    virtual void setNextTrack(const std::optional<std::string>& /*title*/) {}
    // The output-device button, disabled while its popover is open.
    virtual void setDeviceButtonEnabled(bool /*enabled*/) {}
};

// The view while no window exists: every call does nothing.
class NullTransportView final : public TransportView {};

}  // namespace Corvelane::Controller
