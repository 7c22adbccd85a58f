// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/routes/TransportRoutes.h"

#include "foundation/strings/LocalizedString.h"
#include "platform/beast/HttpServer.h"
#include "platform/curl/HttpExchange.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/events/EventJson.h"
#include "remote/queue/PlayQueueJobs.h"
#include "remote/routes/PlayerRouteSupport.h"

#include <algorithm>
#include <cmath>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

constexpr std::size_t kInfoLineBytes = 255;
constexpr int kWaveformColumns = 10000;

// A command whose reply does not wait for it: 200 now, the job later (or never, when the
// player is gone by then).
void fireAndForget(RemoteServer& server, Response& response, std::function<void(RemotePlayer&)> command)
{
    postControlJob(server, [command = std::move(command)](NetworkRemoteControl& control) {
        if (const auto player = playerOf(control)) command(*player);
    });
    response.write(200);
}

// A command that needs an output with a volume control: 501 without one. Answered from
// the job, where the player's state may be read; a job that never runs answers 503.
void volumeCommand(RemoteServer& server, const std::shared_ptr<Response>& response,
                   std::function<void(RemotePlayer&)> command)
{
    postControlJob(server, [reply = makeReplySlot(response), command = std::move(command)](NetworkRemoteControl& control) {
        const auto player = playerOf(control);
        if (!player || !player->hasVolumeControl()) {
            reply->write(501);
            return;
        }
        command(*player);
        reply->write(200);
    });
}

// Registers a route whose only work is one command on the player.
void addCommandRoute(RemoteServer& server, const std::string& pattern, std::function<void(RemotePlayer&)> command,
                     bool leavesTrack = false)
{
    server.addTokenRoute(
        "POST", pattern,
        [&server, command = std::move(command), leavesTrack](const std::shared_ptr<Response>& response, auto&, auto&,
                                                             auto&) {
            if (leavesTrack) Platform::interruptWaitingStreams();
            fireAndForget(server, *response, command);
        },
        RemoteServer::RouteWork::Quick);
}

// Registers a route that reads one form field, answering 400 with its log line when the
// reader gives nothing; `start` then answers.
template <class Value>
void addFieldRoute(RemoteServer& server, const std::string& pattern, const std::string& path, const std::string& field,
                   std::function<std::optional<Value>(const std::optional<std::string>&)> read,
                   std::function<void(const std::shared_ptr<Response>&, Value)> start)
{
    server.addTokenRoute(
        "POST", pattern,
        [path, field, read = std::move(read), start = std::move(start)](
            const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            const auto value = read(FormFields::parse(request->body).get(field));
            if (!value) return answerMalformed(*response, path);
            start(response, *value);
        },
        RemoteServer::RouteWork::Quick);
}

std::optional<bool> readPresentBoolean(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    return readFormBoolean(text);
}

std::optional<int> readRepeatMode(const std::optional<std::string>& text)
{
    if (text == std::string("none")) return 0;
    if (text == std::string("all")) return 1;
    if (text == std::string("one")) return 2;
    return std::nullopt;
}

std::optional<std::uint64_t> readIndex(const std::optional<std::string>& text)
{
    return text ? readPosition(*text) : std::nullopt;
}

// Cut toward zero to four decimal places; a value that is not finite is written as 0.
double waveformValue(double value)
{
    if (!std::isfinite(value)) return 0.0;
    const double cut = std::trunc(value * 10000.0) / 10000.0;
    return std::isfinite(cut) ? cut + 0.0 : value;
}

}  // namespace

std::string waveformJson(const std::shared_ptr<const std::vector<double>>& waveform)
{
    if (!waveform) return "{}";
    EventJson json;
    json.beginObject().key("totalwidth").integer(kWaveformColumns).key("data").beginArray();
    for (const double value : *waveform) json.real(waveformValue(value));
    json.endArray().endObject();
    return json.take();
}

void addTransportRoutes(RemoteServer& server)
{
    addCommandRoute(server, "^/transport/play$", playCommand);
    addCommandRoute(server, "^/transport/pause$", pauseCommand);
    // A stream whose host never answers may hold the main thread in its open: it is let go
    // from here, so that the stop gets there. A skip lets none go: the next track's stream,
    // loading ahead, may not have its head yet.
    addCommandRoute(server, "^/transport/stop$", [](RemotePlayer& player) { player.stop(); }, true);
    addCommandRoute(server, "^/transport/next$", [](RemotePlayer& player) { player.next(); });

    server.addTokenRoute(
        "POST", "^/transport/previous$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request, auto&, auto&) {
            const bool forceSeek = readFormBoolean(FormFields::parse(request->body).get("forceseek"));
            fireAndForget(server, *response, [forceSeek](RemotePlayer& player) { player.previous(!forceSeek); });
        },
        RemoteServer::RouteWork::Quick);

    // "inf" and "nan" name no place in a track: refused as malformed, not taken as a seek
    // past the end (which would skip the track) or silently dropped.
    addFieldRoute<double>(server, "^/transport/seek", "/transport/seek", "position", readFiniteReal,
                          [&server](const std::shared_ptr<Response>& response, double seconds) {
                              if (seconds < 0) {
                                  response->write(200);
                                  return;
                              }
                              fireAndForget(server, *response,
                                            [seconds](RemotePlayer& player) { player.seek(seconds); });
                          });

    // "nan" would pass any clamp and reach the gain, the stored volume and the V event.
    addFieldRoute<double>(server, "^/transport/volume$", "/transport/volume", "linearvalue", readFiniteReal,
                          [&server](const std::shared_ptr<Response>& response, double linear) {
                              const double volume = std::clamp(linear, 0.0, 1.0);
                              volumeCommand(server, response,
                                            [volume](RemotePlayer& player) { player.setVolume(volume); });
                          });

    addFieldRoute<bool>(server, "^/transport/mute$", "/transport/mute", "mute", readPresentBoolean,
                        [&server](const std::shared_ptr<Response>& response, bool mute) {
                            volumeCommand(server, response, [mute](RemotePlayer& player) { player.setMute(mute); });
                        });

    addFieldRoute<bool>(server, "^/transport/shuffle$", "/transport/shuffle", "shuffle", readPresentBoolean,
                        [&server](const std::shared_ptr<Response>& response, bool on) {
                            fireAndForget(server, *response, [on](RemotePlayer& player) { player.setShuffle(on); });
                        });

    addFieldRoute<int>(server, "^/transport/repeat", "/transport/repeat", "mode", readRepeatMode,
                       [&server](const std::shared_ptr<Response>& response, int mode) {
                           fireAndForget(server, *response,
                                         [mode](RemotePlayer& player) { player.setRepeatMode(mode); });
                       });

    // The queue is the main thread's: its length is checked in the job, which answers.
    addFieldRoute<std::uint64_t>(
        server, "^/transport/playqueue/seek", "/transport/playqueue/seek", "index", readIndex,
        [&server](const std::shared_ptr<Response>& response, std::uint64_t index) {
            postControlJob(server, [reply = makeReplySlot(response), index](NetworkRemoteControl& control) {
                const auto player = playerOf(control);
                const auto length = player ? player->jumpableQueueLength() : std::nullopt;
                if (!length || index >= *length) {
                    reply->write(400);
                    return;
                }
                const auto position = static_cast<std::size_t>(index);
                const std::string line = cutUtf8(
                    Util::fillPlaceholders(Util::localizedString("TransportMsgLoadingTrack"),
                                           {player->queueEntryTitle(position)}),
                    kInfoLineBytes);
                player->playQueueEntry(position, line);
                reply->write(200);
            });
        });

    server.addTokenRoute(
        "GET", "^/transport/waveform",
        [&server](const std::shared_ptr<Response>& response, auto&, auto&, auto&) {
            const auto& host = server.owner().host();
            const auto player = host.player ? host.player() : nullptr;
            response->write(200, waveformJson(player ? player->waveform() : nullptr),
                            {{"Content-Type", "application/json"}});
        },
        RemoteServer::RouteWork::Blocking);
}

}  // namespace Corvelane::Remote
