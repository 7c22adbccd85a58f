// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/UpnpServices.h"

#include "foundation/log/Log.h"
#include "renderers/upnp/ProtocolInfo.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>

namespace Corvelane::Renderers {

// Holds the helpers that turn UPnP values to and from text, the common path for sending an action,
// and the RenderingControl calls for volume and mute. Each of those calls builds its arguments,
// sends them through callUpnpAction to the current control address, and converts the reply to the
// caller's units. Addresses and the subscription id are copied out under their own mutexes, so no
// lock is held while the network is in use.
std::string upnpDecimal(std::int64_t value)
{
    // The longest value is the smallest 64-bit number, 20 characters with its sign, so the
    // conversion always fits.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Reads leniently: leading blanks, one optional sign, then digits up to the first other character.
// "12abc" gives 12, and text without digits gives 0, so a caller cannot tell bad text from a real
// zero.
std::int64_t upnpReadInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // further 7 still fits and gives the maximum, while an 8 is held at the limit for its
        // sign.
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Drops blanks anywhere in the text and ignores case. Whatever is not "1" or "true" counts as not
// muted.
bool upnpMuteValue(const std::string& text)
{
    std::string t;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t == "1" || t == "true";
}

std::string upnpTrimmed(const std::string& text)
{
    static constexpr const char* blanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(blanks);
    // Text made only of blanks becomes empty; this check also keeps the length below from being
    // figured from a missing position.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Only the first element of the name counts, even if it has no text and a later one does. No
// result means a missing element or missing text, while an element holding just blanks gives an
// empty string.
std::optional<std::string> upnpFirstText(const Platform::IxmlDocument& document, const std::string& localName)
{
    const auto found = document.elementsByLocalName(localName);
    const auto text = found.empty() ? std::nullopt : found.front().text();
    if (!text)
        return std::nullopt;
    return upnpTrimmed(*text);
}

std::optional<std::string> upnpFirstText(const Platform::IxmlElement& element, const std::string& localName)
{
    const auto found = element.elementsByLocalName(localName);
    const auto text = found.empty() ? std::nullopt : found.front().text();
    if (!text)
        return std::nullopt;
    return upnpTrimmed(*text);
}

// Used to choose the deadline when the caller gives none. The comparison is exact, including case.
bool upnpChangesPlayback(const std::string& action)
{
    static const char* const kActions[] = {"SetAVTransportURI", "SetNextAVTransportURI", "Play", "Pause", "Stop", "Seek"};
    for (const char* name : kActions)
        if (action == name)
            return true;
    return false;
}

// Sends one action and sorts the outcome into ok, unreachable or failed. The library's code and
// the fault text are kept in the call whatever the outcome, so callers can look closer.
ActionCall callUpnpAction(Platform::UpnpStack& stack, const std::string& controlUrl, const char* serviceType,
                          const std::string& action, const ActionArguments& arguments, const std::string& failedStep,
                          bool answerRequired, std::optional<std::chrono::milliseconds> deadline)
{
    ActionCall call;
    // Nothing is sent without a control address, and the call goes back with its initial values.
    if (controlUrl.empty())
        return call;
    if (!deadline)
        deadline = upnpChangesPlayback(action) ? Platform::kUpnpPlaybackActionDeadline : Platform::kUpnpActionDeadline;
    Platform::UpnpActionReply reply = stack.sendAction(controlUrl, serviceType, action, arguments, *deadline);
    call.code = reply.code;
    call.faultText = std::move(reply.faultText);
    // A renderer that cannot be connected to or does not answer in time is told apart from one
    // that refuses. It is not logged here.
    if (reply.code == Platform::kUpnpSocketConnect || reply.code == Platform::kUpnpTimedOut) {
        call.result = kActionUnreachable;
        return call;
    }
    // Code 0 alone is not enough where an answer is needed: without a valid response document
    // there would be nothing to read the value from. Set actions pass false and accept an empty
    // reply.
    if (reply.code == 0 && (reply.response.valid() || !answerRequired)) {
        call.result = kActionOk;
        call.response = std::move(reply.response);
        return call;
    }
    // An empty step text keeps the failure out of the log, for callers that write their own
    // message.
    if (!failedStep.empty())
        logMessage("UPnP Error " + upnpDecimal(reply.code) + failedStep +
                       (call.faultText.empty() ? std::string() : ": " + upnpLogSafe(call.faultText, 256)),
                   3);
    call.result = kActionFailed;
    return call;
}

std::string RenderingControlService::subscriptionId() const
{
    std::lock_guard lock(m_subscriptionMutex);
    return m_subscriptionId;
}

void RenderingControlService::setSubscriptionId(const std::string& sid)
{
    std::lock_guard lock(m_subscriptionMutex);
    // The id is cut to 43 characters at most; an empty one stands for no subscription.
    m_subscriptionId = sid.substr(0, 43);
}

int RenderingControlService::subscribe(Platform::UpnpStack& stack)
{
    // The old id is cleared before asking, so a failed attempt leaves none behind. The return
    // value is 0 or the library's error code.
    setSubscriptionId("");
    const std::string eventUrl = eventAddress();
    const auto subscription = stack.subscribe(eventUrl, 1801);
    if (subscription.code != 0) {
        logMessage("Error subscribing to RenderingControl events on " + eventUrl, 3);
        return subscription.code;
    }
    setSubscriptionId(subscription.sid);
    return 0;
}

std::string RenderingControlService::control() const
{
    std::lock_guard lock(m_addressMutex);
    return controlUrl;
}

std::string RenderingControlService::eventAddress() const
{
    std::lock_guard lock(m_addressMutex);
    return eventUrl;
}

// Both addresses change under one lock. An action that has already copied the old control address
// still goes there; later ones use the new address.
void RenderingControlService::moveTo(const std::string& control, const std::string& event)
{
    std::lock_guard lock(m_addressMutex);
    controlUrl = control;
    eventUrl = event;
}

namespace {

// The instance and channel come first, and the action's own arguments follow in the order given.
ActionArguments renderingArguments(std::int32_t instanceId, ActionArguments extra = {})
{
    ActionArguments args{{"InstanceID", upnpDecimal(instanceId)}, {"Channel", "Master"}};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

std::string renderingSixDecimals(double value)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
    return std::string(text, end);
}

ActionResult renderingSetResult(const ActionCall& call)
{
    return call.result;
}

}  // namespace

// Gives the volume as a fraction of the renderer's maximum, or of 100 when no maximum is known: 20
// of 80 gives 0.25. An answer without a volume element counts as success with volume 0.
std::pair<ActionResult, double> RenderingControlService::getVolume(Platform::UpnpStack& stack) const
{
    auto call = callUpnpAction(stack, control(), kRenderingControlType, "GetVolume", renderingArguments(instanceId),
                               " getting audio volume");
    if (call.result != kActionOk)
        return {call.result, 0.0};
    const auto text = upnpFirstText(call.response, "CurrentVolume");
    const double scale = maxVolume > 0 ? maxVolume : 100;
    return {kActionOk, text ? static_cast<double>(upnpReadInteger(*text)) / scale : 0.0};
}

std::pair<ActionResult, double> RenderingControlService::getVolumeDb(Platform::UpnpStack& stack) const
{
    auto call = callUpnpAction(stack, control(), kRenderingControlType, "GetVolumeDB", renderingArguments(instanceId),
                               " getting audio dB volume");
    if (call.result != kActionOk)
        return {call.result, 0.0};
    const auto text = upnpFirstText(call.response, "CurrentVolume");
    // The renderer counts in steps of 1/256 dB, so -2560 means -10 dB.
    return {kActionOk, text ? static_cast<double>(upnpReadInteger(*text)) / 256.0 : 0.0};
}

ActionResult RenderingControlService::getVolumeDbRange(Platform::UpnpStack& stack)
{
    auto call = callUpnpAction(stack, control(), kRenderingControlType, "GetVolumeDBRange", renderingArguments(instanceId),
                               " getting audio dB volume range");
    if (call.result != kActionOk)
        return call.result;
    const auto low = upnpFirstText(call.response, "MinValue");
    const auto high = upnpFirstText(call.response, "MaxValue");
    // Both ends are needed before either is stored, so a partial answer leaves the known range as
    // it was.
    if (!low || !high)
        return kActionFailed;
    minVolumeDb = static_cast<double>(upnpReadInteger(*low)) / 256.0;
    maxVolumeDb = static_cast<double>(upnpReadInteger(*high)) / 256.0;
    return kActionOk;
}

std::pair<ActionResult, bool> RenderingControlService::getMute(Platform::UpnpStack& stack) const
{
    auto call = callUpnpAction(stack, control(), kRenderingControlType, "GetMute", renderingArguments(instanceId),
                               " getting audio mute");
    if (call.result != kActionOk)
        return {call.result, false};
    const auto text = upnpFirstText(call.response, "CurrentMute");
    // An answer without the element is reported as success and not muted.
    return {kActionOk, text && upnpMuteValue(*text)};
}

ActionResult RenderingControlService::setVolume(Platform::UpnpStack& stack, double fraction, bool senderId) const
{
    // The fraction is scaled to the renderer's steps and cut toward zero: 0.55 of 30 is 16.5 and
    // is sent as 16.
    ActionArguments extra{{"DesiredVolume", upnpDecimal(static_cast<std::int64_t>(std::trunc(maxVolume * fraction)))}};
    if (senderId)
        extra.emplace_back("X_CHP_SenderID", "Corvelane");
    return renderingSetResult(callUpnpAction(stack, control(), kRenderingControlType, "SetVolume",
                                             renderingArguments(instanceId, extra),
                                             " setting audio volume to " + renderingSixDecimals(fraction), false));
}

ActionResult RenderingControlService::setVolumeDb(Platform::UpnpStack& stack, double dB, bool senderId) const
{
    // Converted to 1/256 dB and cut toward zero, so -10.3 dB, or -2636.8 steps, is sent as -2636.
    ActionArguments extra{{"DesiredVolume", upnpDecimal(static_cast<std::int64_t>(std::trunc(dB * 256.0)))}};
    if (senderId)
        extra.emplace_back("X_CHP_SenderID", "Corvelane");
    // The step text is left empty because the error codes are sorted below, and only some of them
    // are logged.
    auto call = callUpnpAction(stack, control(), kRenderingControlType, "SetVolumeDB", renderingArguments(instanceId, extra), "", false);
    if (call.result == kActionOk || call.result == kActionUnreachable || control().empty())
        return call.result;
    // These codes mean that the value or arguments were refused, so the action itself may still
    // work with others. Any other error is taken as a sign that the renderer lacks the action, and
    // is logged.
    if (call.code == Platform::kUpnpInvalidParam || call.code == Platform::kUpnpInvalidArgument ||
        call.code == Platform::kUpnpOutOfBounds || call.code == 402)
        return kActionFailed;
    logMessage("UPnP Error " + upnpDecimal(call.code) + " setting audio volumeDB to " + renderingSixDecimals(dB), 3);
    return kActionNotImplemented;
}

// Sends "1" or "0", both of which upnpMuteValue reads back correctly, and does not require a
// response document.
ActionResult RenderingControlService::setMute(Platform::UpnpStack& stack, bool on) const
{
    return callUpnpAction(stack, control(), kRenderingControlType, "SetMute",
                          renderingArguments(instanceId, {{"DesiredMute", on ? "1" : "0"}}),
                          std::string(" setting audio mute to ") + (on ? "MUTED" : "UNMUTED"), false)
        .result;
}

}  // namespace Corvelane::Renderers
