// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The selected renderer's three UPnP services as records shared with the tasks that use them,
// and the one way every action is built, sent and its answer read.
//
// Threads: actions block the calling thread (a worker: never the main thread) until the
// renderer answers or the library gives up. Addresses and instance ids are written only at
// selection, while no action runs; subscription ids only under their record's mutex.

#include "platform/upnp/UpnpStack.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Renderers {

// 0 success, 1 failed, 2 renderer unreachable, 3 (SetNextAVTransportURI, SetVolumeDB) not
// implemented or refused in a way that turns the feature off.
using ActionResult = std::int32_t;
using UpnpActionStatus = ActionResult;
inline constexpr ActionResult kActionOk = 0;
inline constexpr ActionResult kActionFailed = 1;
inline constexpr ActionResult kActionUnreachable = 2;
inline constexpr ActionResult kActionNotImplemented = 3;

inline constexpr const char* kAvTransportType = "urn:schemas-upnp-org:service:AVTransport:1";
inline constexpr const char* kRenderingControlType = "urn:schemas-upnp-org:service:RenderingControl:1";
inline constexpr const char* kConnectionManagerType = "urn:schemas-upnp-org:service:ConnectionManager:1";

using ActionArguments = std::vector<std::pair<std::string, std::string>>;

struct ActionCall {
    ActionResult result = kActionFailed;
    int code = 0;
    Platform::IxmlDocument response;
    // A fault's description as the renderer worded it; empty for any other failure.
    std::string faultText;
};

// Whether `action` starts or changes playback (a track's address, Play, Pause, Stop, Seek):
// its answer may take as long as kUpnpPlaybackActionDeadline, every other one's
// kUpnpActionDeadline.
bool upnpChangesPlayback(const std::string& action);

// Sends one action. Empty control address: result 1, nothing sent. -204/-207: 2, no log.
// Other codes, or 0 without an answer where one is required: "UPnP Error <code><failedStep>" at level 3
// (with a fault's description after it), result 1 (an empty `failedStep` logs nothing: the
// caller decides). A `deadline` given replaces the action's own.
ActionCall callUpnpAction(Platform::UpnpStack& stack, const std::string& controlUrl, const char* serviceType,
                          const std::string& action, const ActionArguments& arguments, const std::string& failedStep,
                          bool answerRequired = true, std::optional<std::chrono::milliseconds> deadline = std::nullopt);

// "%d" of a signed number, through to_chars (never the C locale).
std::string upnpDecimal(std::int64_t value);
// The standard text-to-integer reading: leading blanks and a sign, digits up to the first
// other character, 0 without digits; out of range saturates.
std::int64_t upnpReadInteger(const std::string& text);
// Mute answers and events agree: "1" or "true" (any case) is muted.
bool upnpMuteValue(const std::string& text);
// A renderer's value without the blanks XML lets it carry around it (spaces, tabs, line ends).
std::string upnpTrimmed(const std::string& text);
// The trimmed text of the first element named `localName` under any prefix (a renderer picks
// its own, or none); empty optional when there is none or it holds no text.
std::optional<std::string> upnpFirstText(const Platform::IxmlDocument& document, const std::string& localName);
std::optional<std::string> upnpFirstText(const Platform::IxmlElement& element, const std::string& localName);

struct ConnectionManagerService : std::enable_shared_from_this<ConnectionManagerService> {
    std::string descriptionUrl;
    std::shared_ptr<Platform::IxmlDocument> description;
    std::string controlUrl;
    std::int32_t connectionId = 0;
};

struct RenderingControlService : std::enable_shared_from_this<RenderingControlService> {
    double minVolumeDb = -80.0;
    double maxVolumeDb = 0.0;
    // Set through moveTo once requests may run (a test's set-up may write them directly).
    std::string controlUrl;
    std::int32_t instanceId = 0;
    std::string eventUrl;
    // The addresses under a lock of their own: a renderer that moved is followed there while
    // requests run. Any thread.
    std::string control() const;
    std::string eventAddress() const;
    void moveTo(const std::string& control, const std::string& event);
    std::string subscriptionId() const;
    void setSubscriptionId(const std::string& sid);
    // Subscribes to the events at the event address (1801 s asked); the code, with the SID
    // stored on success. Worker or library thread.
    int subscribe(Platform::UpnpStack& stack);
    // Run on the library's event thread for each event of the service.
    std::function<void(const Platform::IxmlDocument&)> eventHandler = [](const Platform::IxmlDocument&) {};
    std::int32_t maxVolume = 100;

    // The seven actions (InstanceID, then Channel "Master" first). Worker thread.
    std::pair<ActionResult, double> getVolume(Platform::UpnpStack& stack) const;
    std::pair<ActionResult, double> getVolumeDb(Platform::UpnpStack& stack) const;
    ActionResult getVolumeDbRange(Platform::UpnpStack& stack);
    std::pair<ActionResult, bool> getMute(Platform::UpnpStack& stack) const;
    ActionResult setVolume(Platform::UpnpStack& stack, double fraction, bool senderId) const;
    ActionResult setVolumeDb(Platform::UpnpStack& stack, double dB, bool senderId) const;
    ActionResult setMute(Platform::UpnpStack& stack, bool on) const;

private:
    mutable std::mutex m_subscriptionMutex;
    std::string m_subscriptionId;
    mutable std::mutex m_addressMutex;
};

}  // namespace Corvelane::Renderers
