// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/SignalAuditRoutes.h"

#include "foundation/strings/LocalizedString.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/events/EventJson.h"
#include "remote/routes/PlayerRouteSupport.h"

#include <cmath>

namespace Corvelane::Remote {

using Platform::Web::Response;

namespace {

// A spectrum in dB holds minus infinity for silence; JSON has no such number, so such a
// point is written at this floor.
constexpr double kAmplitudeFloor = -200.0;

// Anything that is not finite, NaN included, becomes -200; a finite level such as -96.5 passes
// unchanged, even below the floor.
double amplitude(float value)
{
    return std::isfinite(value) ? value : kAmplitudeFloor;
}

// Same guard for the other half of a point: a value that is not finite becomes 0, so that the
// array stays valid JSON.
double frequency(float value)
{
    return std::isfinite(value) ? value : 0.0;
}

// Background queue: the analysis is read through atomic copies, never the player itself.
void answerResults(const std::weak_ptr<NetworkRemoteControl>& owner,
                   const std::function<void(bool, const std::string&)>& reply)
{
    // The lock keeps the control alive until this function returns. When it is already gone, the
    // function ends without calling `reply`.
    const auto control = owner.lock();
    if (!control) return;
    const auto& host = control->host();
    // The host's player getter may be unset, the player absent or its audit null; all three end in
    // the same "not_available" answer.
    const auto player = host.player ? host.player() : nullptr;
    const auto audit = player ? player->signalAudit() : nullptr;
    if (!audit) return reply(false, "{\"error\":\"not_available\"}");
    // Looked at before the running state, so a result that is present is answered whatever
    // `running()` would say.
    if (const auto result = audit->result()) return reply(true, signalAuditResultJson(*result));
    if (audit->running()) {
        // A poll during the analysis also triggers a progress event, sent ahead of the reply.
        // Without a current server only the event is dropped; the client still gets "in_progress".
        if (const auto server = control->currentServer()) server->sendSignalAuditProgress(true, audit->progress());
        return reply(false, "{\"error\":\"in_progress\"}");
    }
    reply(false, "{\"error\":\"not_started\"}");
}

}  // namespace

std::string signalAuditResultJson(const SignalAuditResult& result)
{
    const auto title = [](const char* key) { return Util::localizedString(key); };
    EventJson json;
    json.beginObject()
        .key("expectedQualityTitle").string(title("AudioFileHdAnalyzerExpectedQuality"))
        .key("expectedQuality").string(result.expectedQuality)
        .key("detectedQualityTitle").string(title("AudioFileHdAnalyzerDetectedQuality"))
        .key("detectedQuality").string(result.detectedQuality)
        .key("qualityConfirmed").boolean(result.qualityConfirmed)
        .key("bandwidth").beginObject()
        .key("asExpected").boolean(result.bandwidthAsExpected)
        .key("computedBandwidth").integer(result.computedBandwidth)
        .key("fileSampleRate").unsignedInteger(result.fileSampleRate)
        .key("plotSampleRate").unsignedInteger(result.plotSampleRate)
        .key("frequencyResponse").beginArray();
    // Each pair becomes one object in spectrum order: a pair of 1000 and minus infinity is written
    // with "f" 1000 and "a" -200.
    for (const auto& [f, a] : result.spectrum)
        json.beginObject().key("f").real(frequency(f)).key("a").real(amplitude(a)).endObject();
    // Closes the array and then the "bandwidth" object, so the keys that follow belong to the
    // outer object again. Dropping one `endObject` would nest them wrongly.
    json.endArray().endObject()
        .key("computedBitdepthTitle").string(title("AudioFileHdAnalyzerBitdepth"))
        .key("computedBitdepth").string(result.computedBitDepth)
        .key("bandwidthInfoTitle").string(title("AudioFileHdAnalyzerBandwidth"))
        .key("bandwidthInfo").string(result.bandwidthInfo)
        .key("channelIssuesTitle").string(title("AudioFileHdAnalyzerChannelsTitle"))
        .key("channelIssues").string(result.channelIssues)
        .key("dcIssuesTitle").string(title("AudioFileHdAnalyzerDcIssues"))
        .key("dcIssues").integer(result.dcIssues)
        .key("comment").string(result.comment)
        .endObject();
    return json.take();
}

void addSignalAuditRoutes(RemoteServer& server)
{
    server.addTokenRoute(
        "POST", "^/audioanalysis/signalaudit$",
        [&server](const std::shared_ptr<Response>& response, auto&, auto&, auto&) {
            // The player is looked up inside the posted job, not in the handler, so the reply
            // tells the state at the time the job runs. Success carries no body and means only
            // that the analysis has started; its outcome comes from the results route.
            postControlJob(server, [reply = resultReplyWriter(response, 204)](NetworkRemoteControl& control) {
                const auto player = playerOf(control);
                // The test is for a loaded track, although the error text says "not playing".
                if (!player || !player->trackLoaded()) return reply(false, "{\"error\":\"not playing\"}");
                if (player->startSignalAudit()) return reply(true, {});
                reply(false, "{\"error\":\"analysis not started\"}");
            });
        },
        RemoteServer::RouteWork::Quick);

    server.addTokenRoute(
        "GET", "^/audioanalysis/signalaudit/results$",
        [&server](const std::shared_ptr<Response>& response, auto&, auto&, auto&) {
            // Reading the audit and building the JSON happen off the handler, which can then stay
            // Quick. The job holds the owner weakly, so a queued poll does not keep the control
            // alive.
            Dispatch::runAsync([owner = server.owner().weakSelf(), reply = resultReplyWriter(response, 200)] {
                answerResults(owner, reply);
            });
        },
        RemoteServer::RouteWork::Quick);

    server.addTokenRoute(
        "GET", "^/audioanalysis/signalaudit/help$",
        [](const std::shared_ptr<Response>& response, auto&, auto&, auto&) {
            // Needs no player or control, so it is answered straight from the handler.
            textReplyWriter(response)(Util::localizedString("InAppHelp_SignalAudit", true));
        },
        RemoteServer::RouteWork::Quick);
}

}  // namespace Corvelane::Remote
