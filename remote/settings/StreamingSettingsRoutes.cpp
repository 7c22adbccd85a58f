// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/settings/StreamingSettingsRoutes.h"

#include "foundation/log/Log.h"
#include "platform/beast/HttpServer.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/events/EventJson.h"
#include "remote/settings/RemoteStreamingSettings.h"

#include <charconv>
#include <optional>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;
using Streaming::Service;

namespace {

// Answers HTTP requests under "/settings/streaming" by turning the path word and form fields into
// calls on a RemoteStreamingSettings presenter, which is looked up again for each request.
// addStreamingSettingsRoutes ties each path pattern to one handler. A handler checks its input
// first, then answers at once, queues a job, or passes the presenter a callback that answers
// later. Service pages are built in asynchronous jobs, while setting changes, password sign-ins
// and sign-outs run on the main queue. Queued jobs hold the presenter weakly and must lock it
// before use. No state is kept here between requests.
constexpr const char* kInvalidService = "{\"error\":\"Invalid service\"}";
// Answers a recognised word for which the presenter returns no page. kInvalidService instead
// answers a word that names nothing, or a sign-in the presenter has no method for.
constexpr const char* kUnknownService = "{\"error\":\"unknown_service\"}";

// Each value needs a case in both the GET and the POST switch below.
enum class Parameter { quality, autoplay, referenceService };

// The comparison is exact and case-sensitive, so "streamingquality" gives none. The callers refuse
// an empty result before they look at the service.
std::optional<Parameter> parameterOf(const std::string& word)
{
    if (word == "streamingQuality") return Parameter::quality;
    if (word == "streamingAutoplay") return Parameter::autoplay;
    if (word == "streamingReferenceService") return Parameter::referenceService;
    return std::nullopt;
}

// The path word of a route: a streaming service, Last.fm, or nothing the routes know.
struct ServiceWord {
    bool lastfm = false;
    std::optional<Service> service;
    bool known() const { return lastfm || service.has_value(); }
};

// The two fields are filled independently. A word that is neither leaves known() false, which the
// sign-in and sign-out routes test before acting.
ServiceWord serviceWordOf(const std::string& word)
{
    ServiceWord read;
    read.lastfm = word == "lastfm";
    read.service = Streaming::serviceFromWord(word);
    return read;
}

// Null when the host has no such callback or the callback returns null, so every caller tests the
// result. The shared pointer keeps the presenter alive during the route itself; queued jobs take a
// weak one instead.
std::shared_ptr<RemoteStreamingSettings> streamingSettingsOf(RemoteServer& server)
{
    const auto& host = server.owner().host();
    return host.streamingSettings ? host.streamingSettings() : nullptr;
}

// For messages that arrive from the presenter at run time; the fixed bodies above are plain
// constants.
std::string errorDocument(const std::string& message)
{
    return EventJson().beginObject().key("error").string(message).endObject().take();
}

// Logs the line and answers 400 without a body. It returns void so that a route can leave with
// "return malformedLine(...)".
void malformedLine(const std::string& line, const std::shared_ptr<Response>& response)
{
    logMessage("RemoteServer: received malformed " + line, Util::LogError);
    response->write(400);
}

// An optional "-", at least one digit, the rest ignored; nothing outside 32 bits.
std::optional<int> readQualityIndex(const std::string& text)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    int value = 0;
    if (begin != end && *begin == '+') return std::nullopt;
    // from_chars skips no blanks and stops at the first non-digit: "3abc" gives 3, "-2" gives -2,
    // while " 3", "-" and the empty text are refused. "2147483648" does not fit an int and comes
    // back as an error, not as a wrapped value.
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop == begin) return std::nullopt;
    return value;
}

// ---------------------------------------------------------------------------------------
// Pages and parameters

void streamingPageRoute(RemoteServer& server, const std::shared_ptr<Response>& response)
{
    const auto reply = documentReplyWriter(response);
    const auto presenter = streamingSettingsOf(server);
    if (!presenter) return reply(false, kUnavailableBody);
    // The reply writer is copied into the job because the route returns before the page exists.
    // The weak pointer keeps a waiting job from prolonging the presenter's life.
    Dispatch::runAsync([weak = std::weak_ptr<RemoteStreamingSettings>(presenter), reply] {
        if (const auto presenter = weak.lock()) reply(true, presenter->pageJson());
    });
}

void servicePageRoute(RemoteServer& server, const std::shared_ptr<Response>& response, const std::string& id)
{
    if (id.empty()) return malformedLine("GET /settings/streaming/<id>: missing service", response);
    const auto reply = documentReplyWriter(response);
    const auto presenter = streamingSettingsOf(server);
    if (!presenter) return reply(false, kUnavailableBody);
    const ServiceWord word = serviceWordOf(id);
    // The Last.fm page is fetched within the route, while a service's page is left to the
    // asynchronous job below. Either may be absent, which answers kUnknownService.
    if (word.lastfm) {
        const auto page = presenter->lastfmPageJson();
        return page ? reply(true, *page) : reply(false, kUnknownService);
    }
    if (!word.service) return reply(false, kInvalidService);
    Dispatch::runAsync([weak = std::weak_ptr<RemoteStreamingSettings>(presenter), service = *word.service, reply] {
        const auto presenter = weak.lock();
        if (!presenter) return;
        const auto page = presenter->servicePageJson(service);
        page ? reply(true, *page) : reply(false, kUnknownService);
    });
}

void getParameterRoute(RemoteServer& server, const std::shared_ptr<Response>& response, const std::string& id,
                       const std::string& name)
{
    const auto parameter = parameterOf(name);
    // An unknown setting name answers 404 here, and a service without a state answers 400 further
    // down. The POST route uses the two codes the other way round, so a shared check would change
    // what clients receive.
    if (!parameter || id.empty()) {
        logMessage("RemoteServer: received malformed GET /settings/streaming/[service]/parameter/" + name,
                   Util::LogError);
        response->write(404);
        return;
    }
    const auto presenter = streamingSettingsOf(server);
    const auto service = Streaming::serviceFromWord(id);
    // A missing presenter, an unknown service and a service without a state all end as an empty
    // state. serviceState is called only when both the presenter and the service are there.
    const auto state = presenter && service ? presenter->serviceState(*service) : std::nullopt;
    if (!state) {
        response->write(400);
        return;
    }
    std::string value;
    switch (*parameter) {
    case Parameter::quality: value = std::to_string(state->selectedQuality); break;
    case Parameter::autoplay: value = state->autoplay ? "1" : "0"; break;
    case Parameter::referenceService: value = state->referenceService ? "1" : "0"; break;
    }
    // Plain concatenation is enough: name has matched one of the three fixed words and value is a
    // number or a flag digit. Autoplay switched on reads {"key":"streamingAutoplay","value":"1"},
    // with the value always a string.
    response->writeJson(200, "{\"key\":\"" + name + "\",\"value\":\"" + value + "\"}");
}

void postParameterRoute(RemoteServer& server, const std::shared_ptr<Response>& response,
                        const std::shared_ptr<Request>& request, const std::string& id, const std::string& name)
{
    const auto parameter = parameterOf(name);
    if (!parameter || id.empty())
        return malformedLine("POST /settings/streaming/[service]/parameter/" + name, response);
    const auto value = FormFields::parse(request->body).get("value");
    if (!value) {
        response->write(400);
        return;
    }
    const auto presenter = streamingSettingsOf(server);
    const auto service = Streaming::serviceFromWord(id);
    if (!presenter || !service) {
        response->write(404);
        return;
    }
    // The switch only validates and picks the setter; the call itself happens in the main-queue
    // job. Every refusal returns before that job is queued, so a refused request changes nothing.
    // Each case must set this function, because calling an empty std::function throws.
    std::function<void(RemoteStreamingSettings&)> change;
    switch (*parameter) {
    case Parameter::quality: {
        // The index picks from the service's quality list: one outside it is refused.
        const auto index = readQualityIndex(*value);
        const auto state = presenter->serviceState(*service);
        // With a qualityCount of 4, "0" to "3" pass and "4" is refused. "-1" parses as a number,
        // so the test for negatives is what stops it. The tests run left to right, so index and
        // state are read only once they are known to exist.
        if (!index || *index < 0 || !state || *index >= state->qualityCount) {
            response->write(404);
            return;
        }
        change = [service = *service, index = *index](RemoteStreamingSettings& p) { p.setQuality(service, index, true); };
        break;
    }
    case Parameter::autoplay: {
        // Four spellings are accepted: "true" and "1" switch on, "false" and "0" switch off.
        // Anything else, such as "TRUE" or "on", answers 404 instead of counting as off.
        const bool on = *value == "true" || *value == "1";
        if (!on && *value != "false" && *value != "0") {
            response->write(404);
            return;
        }
        change = [service = *service, on](RemoteStreamingSettings& p) { p.setAutoplay(service, on, true); };
        break;
    }
    case Parameter::referenceService:
        // The setter takes no flag: a service can be made the reference but not unmade, so "false"
        // and "0" are refused like any other text.
        if (*value != "true" && *value != "1") {
            response->write(404);
            return;
        }
        change = [service = *service](RemoteStreamingSettings& p) { p.setReferenceService(service); };
        break;
    }
    // The presenter's setters touch main-thread state (the client's quality, the window):
    // they run there, and the answer does not wait for them.
    Dispatch::runOnMain([weak = std::weak_ptr<RemoteStreamingSettings>(presenter), change = std::move(change)] {
        if (const auto presenter = weak.lock()) change(*presenter);
    });
    // 204 means the request was valid and its change queued, not that it has been applied. If the
    // presenter is gone when the job runs, the change is dropped.
    response->write(204);
}

// ---------------------------------------------------------------------------------------
// Sign-in and sign-out

// The Last.fm or service word as the presenter's sign-ins take it.
std::optional<Service> signInTarget(const ServiceWord& word)
{
    // An empty result stands for Last.fm, but an unknown word gives an empty result too. Callers
    // must therefore check known() first, or an unknown word would be handled as Last.fm.
    return word.lastfm ? std::nullopt : word.service;
}

void loginMethodRoute(RemoteServer& server, const std::shared_ptr<Response>& response, const std::string& id)
{
    if (id.empty()) return malformedLine("GET /settings/streaming/loginmethod: missing service", response);
    const ServiceWord word = serviceWordOf(id);
    const auto presenter = streamingSettingsOf(server);
    // The result has three states: true for web sign-in, false for a password, and empty when
    // there is no presenter, no known word or no answer from the presenter. Empty answers 400.
    const auto web = presenter && word.known() ? presenter->usesWebSignIn(signInTarget(word)) : std::nullopt;
    if (!web) {
        response->write(400);
        return;
    }
    response->writeJson(200, *web ? "{\"method\":\"oauth\"}" : "{\"method\":\"password\"}");
}

void loginAuthUriRoute(RemoteServer& server, const std::shared_ptr<Response>& response, const std::string& id)
{
    if (id.empty()) return malformedLine("/settings/streaming/loginauthuri: missing service", response);
    const auto reply = documentReplyWriter(response);
    const ServiceWord word = serviceWordOf(id);
    const auto presenter = streamingSettingsOf(server);
    if (!presenter || !word.known() || !presenter->usesWebSignIn(signInTarget(word))) return reply(false, kInvalidService);
    // The meaning of the two strings depends on ok: on success they are the request and redirect
    // addresses, on failure the first is the error message. The callback owns a copy of reply, so
    // it may run after the route has returned.
    presenter->requestWebSignIn(signInTarget(word), [reply](bool ok, const std::string& first, const std::string& second) {
        if (!ok) return reply(false, errorDocument(first));
        reply(true, EventJson().beginObject().key("requesturi").string(first).key("redirecturi").string(second).endObject().take());
    });
}

void loginOAuthCodeRoute(RemoteServer& server, const std::shared_ptr<Response>& response,
                         const std::shared_ptr<Request>& request, const std::string& id)
{
    const auto responseUri = FormFields::parse(request->body).get("responseuri");
    // Only the presence of the field is tested; its content goes to the presenter unchanged.
    if (id.empty() || !responseUri) return malformedLine("POST /settings/streaming/loginoauthcode", response);
    const auto reply = outcomeReplyWriter(response);
    const ServiceWord word = serviceWordOf(id);
    const auto presenter = streamingSettingsOf(server);
    if (!presenter || !word.known() || !presenter->usesWebSignIn(signInTarget(word))) return reply(false, kInvalidService);
    presenter->completeWebSignIn(signInTarget(word), *responseUri, [reply](bool ok, const std::string& message) {
        // Success carries no text, while a failure passes on the presenter's message as an error
        // document.
        ok ? reply(true, "") : reply(false, errorDocument(message));
    });
}

void loginLegacyRoute(RemoteServer& server, const std::shared_ptr<Response>& response,
                      const std::shared_ptr<Request>& request, const std::string& id)
{
    const FormFields form = FormFields::parse(request->body);
    auto username = form.get("username");
    auto password = form.get("password");
    // The logged line is fixed text, so neither the user name nor the password reaches the log.
    if (id.empty() || !username || !password) return malformedLine("/settings/streaming/loginlegacy", response);
    const auto reply = outcomeReplyWriter(response);
    // Last.fm gets no special handling here: the word must name a streaming service.
    const auto service = Streaming::serviceFromWord(id);
    const auto presenter = streamingSettingsOf(server);
    if (!service || !presenter || !presenter->usesWebSignIn(*service)) return reply(false, kInvalidService);
    // The presenter stores the credentials (the password in the secure store only) on the
    // main thread, where the preferences and the controller live.
    Dispatch::runOnMain([weak = std::weak_ptr<RemoteStreamingSettings>(presenter), service = *service,
                         username = std::move(*username), password = std::move(*password), reply] {
        const auto presenter = weak.lock();
        // The presenter may have gone between queuing and running, so the client is told instead
        // of being left without an answer.
        if (!presenter) return reply(false, "unavailable");
        presenter->signInWithPassword(service, username, password, reply);
    });
}

// The interruption comes first because the sign-out is queued on the main thread and could not
// start while a stream holds it. It also happens for requests that are refused afterwards.
void logoutRoute(RemoteServer& server, const std::shared_ptr<Response>& response, const std::string& id)
{
    // The service's stream may be the one that holds the main thread in its open.
    Platform::interruptWaitingStreams();
    if (id.empty()) return malformedLine("POST /settings/streaming/logout: missing service", response);
    const auto reply = outcomeReplyWriter(response);
    const auto presenter = streamingSettingsOf(server);
    if (!presenter) return reply(false, kUnavailableBody);
    const ServiceWord word = serviceWordOf(id);
    if (!word.known()) return reply(false, kInvalidService);
    Dispatch::runOnMain([weak = std::weak_ptr<RemoteStreamingSettings>(presenter), word, reply] {
        const auto presenter = weak.lock();
        if (!presenter) return;
        // The two sign-outs are separate presenter calls, and each receives the reply writer to
        // report its own outcome.
        if (word.service)
            presenter->signOut(*word.service, reply);
        else
            presenter->signOutLastfm(reply);
    });
}

}  // namespace

void addStreamingSettingsRoutes(RemoteServer& server)
{
    using Work = RemoteServer::RouteWork;
    // Index 0 is the first captured part of the path. A missing group becomes an empty string,
    // which the handlers refuse as a missing service or setting.
    const auto group = [](const std::shared_ptr<Request>& request, std::size_t index) {
        return index < request->groups.size() ? request->groups[index] : std::string();
    };
    // The handlers keep a reference to the server, so it must outlive them.
    server.addTokenRoute(
        "GET", "^/settings/streaming$", [&server](auto& response, auto&, auto&, auto&) { streamingPageRoute(server, response); },
        Work::Quick);
    // The pattern is anchored and its class excludes "/", so "/settings/streaming/abc/logout"
    // cannot match here. The patterns do not overlap, so their order of registration does not
    // matter.
    server.addTokenRoute(
        "GET", "^/settings/streaming/([a-zA-Z0-9_]+)$",
        [&server, group](auto& response, auto& request, auto&, auto&) {
            servicePageRoute(server, response, group(request, 0));
        },
        Work::Quick);
    server.addTokenRoute(
        "GET", "^/settings/streaming/([a-zA-Z0-9_]+)/parameter/([a-zA-Z0-9_]+)$",
        [&server, group](auto& response, auto& request, auto&, auto&) {
            getParameterRoute(server, response, group(request, 0), group(request, 1));
        },
        Work::Quick);
    // Same path as the GET above, told apart by the method. Group 0 is the service and group 1 the
    // setting name.
    server.addTokenRoute(
        "POST", "^/settings/streaming/([a-zA-Z0-9_]+)/parameter/([a-zA-Z0-9_]+)$",
        [&server, group](auto& response, auto& request, auto&, auto&) {
            postParameterRoute(server, response, request, group(request, 0), group(request, 1));
        },
        Work::Quick);
    server.addTokenRoute(
        "GET", "^/settings/streaming/([a-zA-Z0-9_]+)/loginmethod$",
        [&server, group](auto& response, auto& request, auto&, auto&) {
            loginMethodRoute(server, response, group(request, 0));
        },
        Work::Quick);
    server.addTokenRoute(
        "GET", "^/settings/streaming/([a-zA-Z0-9_]+)/loginauthuri$",
        [&server, group](auto& response, auto& request, auto&, auto&) {
            loginAuthUriRoute(server, response, group(request, 0));
        },
        Work::Quick);
    server.addTokenRoute(
        "POST", "^/settings/streaming/([a-zA-Z0-9_]+)/loginoauthcode$",
        [&server, group](auto& response, auto& request, auto&, auto&) {
            loginOAuthCodeRoute(server, response, request, group(request, 0));
        },
        Work::Quick);
    server.addTokenRoute(
        "POST", "^/settings/streaming/([a-zA-Z0-9_]+)/loginlegacy$",
        [&server, group](auto& response, auto& request, auto&, auto&) {
            loginLegacyRoute(server, response, request, group(request, 0));
        },
        Work::Quick);
    server.addTokenRoute(
        "POST", "^/settings/streaming/([a-zA-Z0-9_]+)/logout$",
        [&server, group](auto& response, auto& request, auto&, auto&) { logoutRoute(server, response, group(request, 0)); },
        Work::Quick);
}

}  // namespace Corvelane::Remote
