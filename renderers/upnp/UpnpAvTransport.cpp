// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/UpnpAvTransport.h"

#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "renderers/upnp/ProtocolInfo.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace Corvelane::Renderers {

namespace {

// Drives a renderer's AVTransport service: it sends the actions, reads their answers and turns
// LastChange events into calls of onChange. Questions go straight through m_send, while the public
// playback actions, apart from the farewell stop, pass through m_call, which adds the
// still-waiting notice and counts what is unanswered. Those counts let m_send learn whether the
// renderer answers a question while a playback action is pending. The address, the subscription id
// and the answer habits each have their own mutex. The time, state and XML helpers at the top
// carry no state of their own.
std::int64_t avtLeadingNumber(const std::string& text)
{
    return upnpReadInteger(text);
}

void avtReplaceAll(std::string& text, std::size_t from, std::size_t& end)
{
    std::size_t i = from;
    while (i < end && i < text.size()) {
        const char* with = nullptr;
        switch (text[i]) {
        case '"': with = "&amp;&quot;"; break;
        case '\'': with = "&amp;&apos;"; break;
        case '&': with = "&amp;&amp;"; break;
        case '<': with = "&amp;&lt;"; break;
        case '>': with = "&amp;&gt;"; break;
        default: break;
        }
        if (!with) {
            ++i;
            continue;
        }
        const std::string replacement(with);
        text.replace(i, 1, replacement);
        // Steps over the inserted text; its own ampersands would otherwise be replaced again and
        // the loop would not end.
        i += replacement.size();
        // The range grows with the text. A quotation mark becomes 11 characters, so the end moves
        // on by 10 and still marks the same place for the caller.
        end += replacement.size() - 1;
    }
}

// "H+:MM:SS...": a colon with a digit before it.
bool avtLooksLikeTime(const std::string& text)
{
    const auto colon = text.find(':');
    return colon != std::string::npos && colon > 0 && std::isdigit(static_cast<unsigned char>(text[colon - 1]));
}

}  // namespace

// The state is the name's position in the table, so the table's order is part of the interface.
// Blanks around the name and its case do not matter: " playing " gives 1. A name that is not in
// the table gives 7.
UpnpTransportState upnpTransportStateOf(const std::string& text)
{
    std::string upper = upnpTrimmed(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kNames[] = {"STOPPED", "PLAYING", "TRANSITIONING", "PAUSED_PLAYBACK", "PAUSED_RECORDING",
                                         "RECORDING", "NO_MEDIA_PRESENT"};
    for (int i = 0; i < 7; ++i)
        if (upper == kNames[i])
            return i;
    return 7;
}

// No value means the text is not readable XML, and an empty list means it was read but holds
// nothing for this instance. handleLastChange depends on the difference: it tries a repair for the
// first case alone.
std::optional<std::vector<Platform::XmlElement>> upnpLastChangeInstances(const std::string& text, std::int64_t instanceId)
{
    Platform::XmlElement root;
    std::string error;
    Platform::XmlReadLimits limits;
    // The event itself is held to the single limit before it gets here; the doubled one leaves
    // room for a repaired text, which is longer.
    limits.maxBytes = kMaxLastChangeBytes * 2;
    if (!Platform::parseXmlTree(text, limits, root, error))
        return std::nullopt;
    // Holds copies, because root and all the pointers into it end with this function.
    std::vector<Platform::XmlElement> out;
    std::vector<const Platform::XmlElement*> all = upnpDescendants(root, "InstanceID");
    // The search covers what lies below an element and not the element itself, so a matching root
    // is added by hand, at the front to keep document order.
    if (root.localName == "InstanceID")
        all.insert(all.begin(), &root);
    for (const Platform::XmlElement* instance : all) {
        const std::string* val = instance->attribute("val");
        if (val && upnpReadInteger(*val) == instanceId)
            out.push_back(*instance);
    }
    return out;
}

// The result points into the given tree and is good only as long as that tree lives unchanged.
std::vector<const Platform::XmlElement*> upnpDescendants(const Platform::XmlElement& element, const std::string& localName)
{
    std::vector<const Platform::XmlElement*> found;
    // Depth first in document order, without recursion.
    std::vector<std::pair<const Platform::XmlElement*, std::size_t>> path = {{&element, 0}};
    while (!path.empty()) {
        auto& [node, next] = path.back();
        if (next == node->children.size()) {
            path.pop_back();
            continue;
        }
        // The child is fetched and the index moved on before emplace_back, which may reallocate
        // the path and leave node and next dangling.
        const Platform::XmlElement* child = &node->children[next++];
        if (child->localName == localName)
            found.push_back(child);
        path.emplace_back(child, 0);
    }
    return found;
}

// Works from the right end and cuts off each part once it is read. "1:02:03.5" gives 500 for the
// fraction, 3000 for the seconds, 120000 for the minutes and 3600000 for the hours, together
// 3723500. No value is returned when a product or the sum leaves 64 bits.
std::optional<std::int64_t> upnpRelTimeMs(std::string text)
{
    // Every step is checked: a renderer's text is any text, and the sum must stay a time.
    std::int64_t ms = 0;
    auto add = [&ms](std::int64_t value, std::int64_t unit) {
        std::int64_t part = 0;
        return !__builtin_mul_overflow(value, unit, &part) && !__builtin_add_overflow(ms, part, &ms);
    };
    const auto dot = text.rfind('.');
    if (dot != std::string::npos) {
        const std::string fraction = text.substr(dot + 1);
        text.resize(dot);
        const auto slash = fraction.rfind('/');
        if (slash != std::string::npos) {
            const std::int64_t f1 = avtLeadingNumber(fraction.substr(slash + 1));
            const std::int64_t f0 = avtLeadingNumber(fraction);
            std::int64_t scaled = 0;
            // The fraction may also be written as a quotient: 1/4 adds 1000 / 4 = 250. A divisor
            // of zero or less adds nothing, and the test comes first so that the division is never
            // reached with it.
            if (f1 > 0 && (__builtin_mul_overflow(f0, 1000, &scaled) || !add(scaled / f1, 1)))
                return std::nullopt;
        } else {
            // Three digits are milliseconds: "1234" is cut to 123, and "5" is filled up to 500.
            const std::string digits = fraction.substr(0, 3);
            std::int64_t value = avtLeadingNumber(digits);
            for (std::size_t n = digits.size(); n < 3; ++n)
                value *= 10;
            if (!add(value, 1))
                return std::nullopt;
        }
    }
    // A text without a colon ends here with no more than its fraction, which is why
    // getPositionInfo asks avtLooksLikeTime before it calls this.
    if (text.find(':') == std::string::npos)
        return ms;
    auto colon = text.rfind(':');
    if (!add(avtLeadingNumber(text.substr(colon + 1)), 1000))
        return std::nullopt;
    // With the seconds cut off, the last colon left is the one in front of the minutes.
    text.resize(colon);
    colon = text.rfind(':');
    if (colon != std::string::npos) {
        if (!add(avtLeadingNumber(text.substr(colon + 1)), 60000))
            return std::nullopt;
        text.resize(colon);
    }
    if (!text.empty() && !add(avtLeadingNumber(text), 3600000))
        return std::nullopt;
    return ms;
}

// The reverse of upnpRelTimeMs: 3723500 gives "1:02:03.500". The hours are not padded and may take
// as many digits as they need; the largest 64-bit position still fits the buffer.
std::string upnpSeekTarget(std::uint64_t positionMs)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(positionMs / 3600000),
                  static_cast<unsigned long long>((positionMs % 3600000) / 60000),
                  static_cast<unsigned long long>((positionMs % 60000) / 1000),
                  static_cast<unsigned long long>(positionMs % 1000));
    return text;
}

// Looks for metadata values whose DIDL-Lite document was put into the attribute unescaped and
// replaces the special characters inside them. A text without the marker comes back unchanged.
std::string upnpRepairLastChange(std::string t)
{
    static const std::string kName = "AVTransportURIMetaData";
    static const std::string kMarker = " val=\"<DIDL-Lite ";
    static const std::string kEnd = "</DIDL-Lite>";
    // 22 is the length of the name searched for, so a shorter text cannot contain it.
    if (t.size() < 22)
        return t;
    std::size_t p = t.find(kName);
    while (p != std::string::npos) {
        const std::size_t q = t.find(kMarker, p);
        if (q == std::string::npos)
            break;
        // Skips the six characters of the blank, the name val, the equals sign and the opening
        // quote, so the range starts at the document's first angle bracket and the quote stays as
        // it is.
        const std::size_t s = q + 6;
        const std::size_t close = t.find(kEnd, s);
        if (close == std::string::npos)
            break;
        std::size_t e = close + kEnd.size();
        avtReplaceAll(t, s, e);
        // The search goes on from the moved end, so replaced text is not looked at twice and a
        // later value, such as that of the next track, is handled as well.
        p = t.find(kName, e);
    }
    return t;
}

std::string UpnpAvTransport::subscriptionId() const
{
    std::lock_guard lock(m_subscriptionMutex);
    return m_subscriptionId;
}

void UpnpAvTransport::setSubscriptionId(const std::string& sid)
{
    std::lock_guard lock(m_subscriptionMutex);
    // An id longer than 43 characters is stored cut to its first 43.
    m_subscriptionId = sid.substr(0, 43);
}

// Returns a copy, so a request under way keeps the address it began with even if moveTo changes it
// meanwhile.
std::string UpnpAvTransport::control() const
{
    std::lock_guard lock(m_addressMutex);
    return controlUrl;
}

std::string UpnpAvTransport::eventAddress() const
{
    std::lock_guard lock(m_addressMutex);
    return eventSubUrl;
}

void UpnpAvTransport::moveTo(const std::string& control, const std::string& event)
{
    // Both addresses change under one lock, so the control address cannot be seen as new while the
    // event address still reads as old.
    std::lock_guard lock(m_addressMutex);
    controlUrl = control;
    eventSubUrl = event;
}

// True once the habit has been learned by m_call, or while it is showing right now: a question was
// answered beside a playback action, no playback action has finished since, and the margin has
// passed.
bool UpnpAvTransport::answersBesidePlaybackActions() const
{
    std::lock_guard lock(m_habitsMutex);
    if (m_answersBeside)
        return true;
    // The action the answer came beside is still unanswered, long after it.
    return m_besideDone && *m_besideDone == m_playbackDone && m_playbackUnanswered.load() > 0 &&
           std::chrono::steady_clock::now() - m_besideAt >= kAnsweredBesideMargin;
}

void UpnpAvTransport::forgetAnswerHabits()
{
    // The running count of finished actions is left alone. It serves only to be compared with the
    // value stored in m_besideDone, and clearing that is enough to drop a half-made observation.
    std::lock_guard lock(m_habitsMutex);
    m_answersBeside = false;
    m_besideDone.reset();
}

// Sends one action and, if the renderer cannot be reached, once more at its new address when
// followRenderer has found one. Around a question it also notes whether the answer came while a
// playback action was still pending. Safe to follow from several threads only because the habits
// lock is not held during the request.
ActionCall UpnpAvTransport::m_send(const std::string& action, const ActionArguments& arguments,
                                   const std::string& failedStep, bool answerRequired,
                                   std::optional<std::chrono::milliseconds> deadline) const
{
    // Kept for the comparison after a failure: it tells a real move from an address that stayed
    // the same.
    const std::string at = control();
    if (m_quitting.load())
        deadline = std::min(deadline.value_or(kQuitDeadline), kQuitDeadline);
    // Whether a playback action sent before this request is unanswered all the while it runs.
    const bool question = !upnpChangesPlayback(action);
    std::uint64_t doneBefore = 0;
    bool besideAnAction = false;
    if (question) {
        std::lock_guard lock(m_habitsMutex);
        doneBefore = m_playbackDone;
        besideAnAction = m_playbackUnanswered.load() > 0;
    }
    ActionCall call = callUpnpAction(*m_stack, at, kAvTransportType, action, arguments, failedStep, answerRequired, deadline);
    // A fault counts as an answer too; just an unreachable renderer tells nothing about its
    // habits.
    if (question && besideAnAction && call.result != kActionUnreachable) {
        std::lock_guard lock(m_habitsMutex);
        // The first such answer counts: the action has been unanswered since at least then.
        if (m_playbackDone == doneBefore && m_playbackUnanswered.load() > 0 && m_besideDone != doneBefore) {
            // An unchanged count of finished actions proves that the action pending before the
            // question is pending still. If it was 4 before and is 4 now, 4 is stored, and the
            // match lasts until the next playback action finishes.
            m_besideDone = doneBefore;
            m_besideAt = std::chrono::steady_clock::now();
        }
    }
    // An empty followRenderer, or one that answers false, leaves the first failure as the result.
    if (call.result != kActionUnreachable || !followRenderer || !followRenderer(at, call.code))
        return call;
    const std::string moved = control();
    // Without a different address to go to there is no second attempt, so the same address is not
    // asked twice.
    if (moved.empty() || moved == at)
        return call;
    logMessage("UPnP sending " + action + " again at the renderer's new address " + upnpLogSafe(moved, 256), 1);
    return callUpnpAction(*m_stack, moved, kAvTransportType, action, arguments, failedStep, answerRequired, deadline);
}

// Wraps m_send for actions that change playback: it counts them while they are pending and
// announces a wait that lasts longer than kStillWaitingAfter. Questions, and calls made without a
// control address, go straight through and touch neither.
ActionCall UpnpAvTransport::m_call(const std::string& action, const ActionArguments& arguments,
                                   const std::string& failedStep, bool answerRequired) const
{
    if (!upnpChangesPlayback(action) || control().empty())
        return m_send(action, arguments, failedStep, answerRequired);
    // Both ends run on the main thread, the answer's after it was stored: whichever order they
    // come in, a wait that was said is always withdrawn.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto shown = std::make_shared<std::atomic<bool>>(false);
    auto tell = onStillWaiting;
    Dispatch::runOnMainAfter(kStillWaitingAfter, [answered, shown, tell] {
        if (answered->load())
            return;
        shown->store(true);
        tell(true);
    });
    const bool next = action == "SetNextAVTransportURI";
    // The counts go up before the request leaves, so that a question sent beside it already sees
    // the action as pending.
    ++m_playbackSent;
    if (next)
        ++m_nextUnanswered;
    ++m_playbackUnanswered;
    ActionCall call = m_send(action, arguments, failedStep, answerRequired);
    {
        // Taking the action off the pending count and adding it to the finished count happen under
        // one lock. m_send and answersBesidePlaybackActions read both and must not see one change
        // without the other.
        std::lock_guard lock(m_habitsMutex);
        // A refusal is counted as answered as well; only an unreachable renderer is not.
        if (call.result != kActionUnreachable)
            ++m_playbackAnswered;
        --m_playbackUnanswered;
        if (next)
            --m_nextUnanswered;
        // An answer beside this action that came well before this one did was not held
        // behind it: the renderer answers several at once.
        if (m_besideDone && *m_besideDone == m_playbackDone &&
            std::chrono::steady_clock::now() - m_besideAt >= kAnsweredBesideMargin)
            m_answersBeside = true;
        // Raised after the check above, because the new value no longer matches the one stored in
        // m_besideDone and ends that observation.
        ++m_playbackDone;
    }
    // For a quick answer the delayed task finds this set and says nothing, and the task below
    // finds nothing to withdraw. For a slow one the delayed task has said true, and the task below
    // says false once.
    answered->store(true);
    Dispatch::runOnMain([shown, tell] {
        if (shown->exchange(false))
            tell(false);
    });
    return call;
}

UpnpActionStatus UpnpAvTransport::m_simple(const std::string& action, const ActionArguments& extra,
                                           const std::string& failedStep) const
{
    // InstanceID goes first and the action's own arguments follow in the order given.
    ActionArguments args{{"InstanceID", upnpDecimal(instanceId)}};
    args.insert(args.end(), extra.begin(), extra.end());
    return m_call(action, args, failedStep, false).result;
}

std::pair<UpnpActionStatus, UpnpMediaInfo> UpnpAvTransport::getMediaInfo() const
{
    UpnpMediaInfo info;
    auto call = m_send("GetMediaInfo",
                               {{"InstanceID", upnpDecimal(instanceId)}}, " getting media info");
    if (call.result != kActionOk)
        return {call.result, info};
    const auto& r = call.response;
    // A missing element becomes an empty text, so the caller cannot tell it from an element that
    // is present and empty.
    auto text = [&](const char* tag) { return upnpFirstText(r, tag).value_or(""); };
    const std::int64_t tracks = upnpReadInteger(text("NrTracks"));
    // The count is read in 64 bits and a value that does not fit 32 becomes 0: 3000000000 gives 0
    // and is not cut to some other number.
    info.nrTracks = tracks < INT32_MIN || tracks > INT32_MAX ? 0 : static_cast<std::int32_t>(tracks);
    info.mediaDuration = text("MediaDuration");
    info.currentUri = text("CurrentURI");
    info.currentUriMetaData = text("CurrentURIMetaData");
    info.nextUri = text("NextURI");
    info.nextUriMetaData = text("NextURIMetaData");
    info.playMedium = text("PlayMedium");
    info.recordMedium = text("RecordMedium");
    info.writeStatus = text("WriteStatus");
    return {kActionOk, info};
}

std::pair<UpnpActionStatus, std::string> UpnpAvTransport::getCurrentTransportActions() const
{
    auto call = m_send("GetCurrentTransportActions",
                               {{"InstanceID", upnpDecimal(instanceId)}}, " getting current transport actions");
    if (call.result != kActionOk)
        return {call.result, {}};
    // An answer without the Actions element is a failure, while an empty list of actions is a
    // valid answer.
    const auto actions = upnpFirstText(call.response, "Actions");
    if (!actions)
        return {kActionFailed, {}};
    return {kActionOk, *actions};
}

std::pair<UpnpActionStatus, UpnpTransportState> UpnpAvTransport::getTransportInfo(
    std::optional<std::chrono::milliseconds> deadline) const
{
    auto call = m_send("GetTransportInfo", {{"InstanceID", upnpDecimal(instanceId)}}, " getting transport info", true, deadline);
    if (call.result != kActionOk)
        return {call.result, 7};
    const auto state = upnpFirstText(call.response, "CurrentTransportState");
    // An answer without a state, or with an unknown one, is still kActionOk with state 7, so a
    // caller has to look at both values.
    return {kActionOk, state ? upnpTransportStateOf(*state) : 7};
}

std::pair<UpnpActionStatus, UpnpPositionInfo> UpnpAvTransport::getPositionInfo() const
{
    // Its own wait, which the position monitor's question beside it is timed by.
    auto call = m_send("GetPositionInfo", {{"InstanceID", upnpDecimal(instanceId)}}, " getting position info", true,
                       kPositionAnsweredWithin);
    if (call.result != kActionOk)
        return {call.result, {}};
    const auto uri = upnpFirstText(call.response, "TrackURI");
    const auto rel = upnpFirstText(call.response, "RelTime");
    // "NOT_IMPLEMENTED" and other words read as 0 by the time reader: no time at all.
    const auto relMs = rel && avtLooksLikeTime(*rel) ? upnpRelTimeMs(*rel) : std::nullopt;
    // Address and time are needed together; a position without its track is not passed on. The log
    // line is written only if a time was sent but could not be read.
    if (!uri || !relMs) {
        if (rel && !relMs)
            logMessage("UPnP refused the position " + upnpLogSafe(*rel, 64), 0);
        return {kActionFailed, {}};
    }
    return {kActionOk, UpnpPositionInfo{*uri, *relMs}};
}

namespace {
// A renderer that refuses a Play with a fault is often still settling on its new address: it
// is asked once more after this long before its refusal counts.
constexpr std::chrono::milliseconds kPlayAskedAgainAfter{300};
}  // namespace

// Starts playback and asks a second time after a fault. Each attempt goes through m_call and so
// counts as a playback action of its own. The refusal text is written only when the last attempt
// ended in a fault; otherwise the caller's string keeps what it had.
UpnpActionStatus UpnpAvTransport::play(std::string* refusal) const
{
    const ActionArguments args{{"InstanceID", upnpDecimal(instanceId)}, {"Speed", "1"}};
    auto call = m_call("Play", args, " starting playback", false);
    // Only a fault is the renderer's refusal; the library's own codes are negative.
    if (call.result == kActionFailed && call.code > 0 && !control().empty()) {
        logMessage("UPnP Play refused with error " + upnpDecimal(call.code) + ": asking once more", 1);
        // Blocks the calling thread for the whole pause.
        std::this_thread::sleep_for(kPlayAskedAgainAfter);
        call = m_call("Play", args, " starting playback", false);
    }
    if (refusal && call.result == kActionFailed && call.code > 0) {
        // With the fault text "Busy" and code 701 the caller reads "Busy (error 701)", and without
        // a text "error 701".
        const std::string code = "error " + upnpDecimal(call.code);
        *refusal = call.faultText.empty() ? code : upnpLogSafe(call.faultText, 256) + " (" + code + ")";
    }
    return call.result;
}

UpnpActionStatus UpnpAvTransport::pause() const
{
    return m_simple("Pause", {}, " pausing playback");
}

UpnpActionStatus UpnpAvTransport::stop() const
{
    return m_simple("Stop", {}, " stopping playback");
}

UpnpActionStatus UpnpAvTransport::setPlayMode(const std::string& mode) const
{
    return m_simple("SetPlayMode", {{"NewPlayMode", mode}}, " setting play mode to normal");
}

// Hands the renderer its current address and metadata in a single attempt, without the repeat that
// play makes. The refusal text follows the same rule as there: untouched unless the renderer
// answered with a fault.
UpnpActionStatus UpnpAvTransport::setAVTransportURI(const std::string& uri, const std::string& metadata,
                                                   std::string* refusal) const
{
    const ActionArguments args{{"InstanceID", upnpDecimal(instanceId)}, {"CurrentURI", uri}, {"CurrentURIMetaData", metadata}};
    const auto call = m_call("SetAVTransportURI", args,
                                     " setting AVTransportURI to " + uri + " on instance " + upnpDecimal(instanceId), false);
    // Only a fault is the renderer's refusal; the library's own codes are negative.
    if (refusal && call.result == kActionFailed && call.code > 0) {
        const std::string code = "error " + upnpDecimal(call.code);
        *refusal = call.faultText.empty() ? code : upnpLogSafe(call.faultText, 256) + " (" + code + ")";
    }
    return call.result;
}

// Sets the track to follow. kActionNotImplemented is kept apart from kActionFailed, so a caller
// can tell a renderer that lacks the action from one that refused this request. The step text is
// passed empty, and failures are logged here with the address.
UpnpActionStatus UpnpAvTransport::setNextAVTransportURI(const std::string& uri, const std::string& metadata) const
{
    ActionArguments args{{"InstanceID", upnpDecimal(instanceId)}, {"NextURI", uri}, {"NextURIMetaData", metadata}};
    auto call = m_call("SetNextAVTransportURI", args, "", false);
    // Success and an unreachable renderer are returned as they are, and without a control address
    // there is nothing to log about.
    if (call.result != kActionFailed || control().empty())
        return call.result;
    const std::string where = " setting NextAVTransportURI to " + uri + " on instance " + upnpDecimal(instanceId);
    // 401 is the UPnP code for an invalid action; the library's codes beside it are treated as the
    // same answer.
    if (call.code == 401 || call.code == Platform::kUpnpBadResponse || call.code == Platform::kUpnpBadRequest ||
        call.code == Platform::kUpnpInvalidAction) {
        logMessage("UPnP Error not implemented (" + upnpDecimal(call.code) + ")" + where, 3);
        return kActionNotImplemented;
    }
    logMessage("UPnP Error " + upnpDecimal(call.code) + where, 3);
    return kActionFailed;
}

void UpnpAvTransport::seekAsync(std::weak_ptr<UpnpAvTransport> weak, std::uint64_t positionMs,
                                std::function<void(UpnpActionStatus)> done)
{
    // The task holds a weak pointer while it waits and a strong one while it runs: a queued seek
    // does not keep the transport alive, but a running one does. If the transport is gone, done is
    // not called at all, so nothing may depend on hearing from it.
    Dispatch::runAsync([weak = std::move(weak), positionMs, done = std::move(done)] {
        const auto self = weak.lock();
        if (!self)
            return;
        ActionArguments args{{"InstanceID", upnpDecimal(self->instanceId)}, {"Unit", "REL_TIME"}, {"Target", upnpSeekTarget(positionMs)}};
        auto call = self->m_call("Seek", args, "", false);
        if (call.result == kActionFailed && !self->control().empty())
            logMessage("UPnP Error " + upnpDecimal(call.code) + " seeking to position " +
                           upnpDecimal(static_cast<std::int64_t>(positionMs)) + "ms",
                       3);
        // Called from within the task itself, without a hop to the main thread.
        if (done)
            done(call.result);
    });
}

void UpnpAvTransport::stopAsync(std::weak_ptr<UpnpAvTransport> weak, std::function<void(UpnpActionStatus)> done)
{
    // Keeps to the same ownership rule as seekAsync: a transport that is already gone means no
    // stop and no call of done.
    Dispatch::runAsync([weak = std::move(weak), done = std::move(done)] {
        const auto self = weak.lock();
        if (!self)
            return;
        const auto status = self->stop();
        if (done)
            done(status);
    });
}

void UpnpAvTransport::farewellStopAsync(std::weak_ptr<UpnpAvTransport> weak)
{
    Dispatch::runAsync([weak = std::move(weak)] {
        const auto self = weak.lock();
        if (!self)
            return;
        // Goes past m_call and m_send on purpose of effect: no waiting notice, no counting and no
        // following to a new address. The outcome reaches the log and no caller.
        const auto call = callUpnpAction(*self->m_stack, self->control(), kAvTransportType, "Stop",
                                         {{"InstanceID", upnpDecimal(self->instanceId)}}, "", false);
        logMessage(call.result == kActionOk ? "UPnP stopped the renderer it gave up"
                                            : "UPnP could not stop the renderer it gave up (error " + upnpDecimal(call.code) + ")",
                   call.result == kActionOk ? 0 : 2);
    });
}

void UpnpAvTransport::unsubscribeAsync(std::weak_ptr<UpnpAvTransport> weak, std::function<void(UpnpActionStatus)> done)
{
    Dispatch::runAsync([weak = std::move(weak), done = std::move(done)] {
        const auto self = weak.lock();
        if (!self)
            return;
        std::string sid;
        {
            std::lock_guard lock(self->m_subscriptionMutex);
            // Takes the id and clears it in one step under the lock. Two calls cannot end the same
            // subscription twice, and the request itself runs without the lock.
            sid.swap(self->m_subscriptionId);
        }
        UpnpActionStatus status = kActionFailed;
        // With no subscription nothing is sent and done hears kActionFailed.
        if (!sid.empty()) {
            const int code = self->m_stack->unsubscribe(sid);
            // A refused connection or a timeout is reported as unreachable and not logged here;
            // other codes are logged and count as a failure.
            if (code == 0)
                status = kActionOk;
            else if (code == Platform::kUpnpSocketConnect || code == Platform::kUpnpTimedOut)
                status = kActionUnreachable;
            else
                logMessage("UPnP: Error " + upnpDecimal(code) + " unsubscribing from AVTransport events when stopping", 3);
        }
        if (done)
            done(status);
    });
}

int UpnpAvTransport::subscribe()
{
    // The old id is dropped first, so a failed attempt leaves none behind and events or an
    // unsubscribe cannot be tied to it.
    setSubscriptionId("");
    const std::string eventUrl = eventAddress();
    const auto subscription = m_stack->subscribe(eventUrl, 1801);
    if (subscription.code != 0) {
        logMessage("UPnP: Error " + upnpDecimal(subscription.code) + "Error subscribing to AVTransport events on " + eventUrl, 3);
        return subscription.code;
    }
    setSubscriptionId(subscription.sid);
    return 0;
}

// Unpacks two layers of XML: the property set, and the document that each LastChange carries as
// its text. For every matching instance the watched variables are handed to onChange in a fixed
// order. A property that cannot be used is skipped, and the ones after it are still read.
void UpnpAvTransport::handleLastChange(const Platform::IxmlDocument& propertySet) const
{
    if (!propertySet.valid()) {
        logMessage("UPnP Received null LastChange event", 2);
        return;
    }
    // Matched by local name: the prefix is the sender's choice ("e:", "s:", none).
    const auto properties = propertySet.elementsByLocalName("property");
    if (properties.empty()) {
        logMessage("UPnP Received LastChange event with no property", 2);
        return;
    }
    for (const auto& property : properties) {
        const auto changes = property.elementsByLocalName("LastChange");
        if (changes.empty())
            continue;
        if (!changes.front().firstChildIsText()) {
            logMessage("Invalid AVT last change value received", 2);
            continue;
        }
        const std::string text = changes.front().text().value_or("");
        // Measured before parsing, so an oversized event costs no tree.
        if (text.size() > kMaxLastChangeBytes) {
            logMessage("UPnP LastChange event of " + upnpDecimal(static_cast<std::int64_t>(text.size())) +
                           " bytes ignored",
                       2);
            continue;
        }
        auto instances = upnpLastChangeInstances(text, instanceId);
        // The repair is tried only after the text failed to parse as it came, and only once; a
        // well-formed event is never altered.
        if (!instances) {
            const std::string repaired = upnpRepairLastChange(text);
            instances = upnpLastChangeInstances(repaired, instanceId);
            if (!instances) {
                logMessage("UPnP Error AVTransport parsing XML event:\n" + text.substr(0, 2048), 0);
                continue;
            }
            logMessage("UPnP Fixed badly formed XML event\n" + repaired.substr(0, 2048), 0);
        }
        for (const auto& instance : *instances) {
            // The index is cast to UpnpAvTransportChange, so this order has to match that
            // enumeration. It also sets the order of the calls: a new address is reported before
            // the state that came with it.
            static const char* const kVariables[] = {"AVTransportURI", "CurrentTransportActions", "TransportState"};
            for (int kind = 0; kind < 3; ++kind) {
                // The local name must match in full, so AVTransportURIMetaData is not taken for
                // AVTransportURI. The first element found counts, and one without a val attribute
                // is passed over.
                const auto found = upnpDescendants(instance, kVariables[kind]);
                if (found.empty())
                    continue;
                if (const std::string* value = found.front()->attribute("val"))
                    onChange(static_cast<UpnpAvTransportChange>(kind), *value);
            }
        }
    }
}

}  // namespace Corvelane::Renderers
