// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/core/RemoteServer.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "platform/avahi/ServicePublisher.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/PairedDeviceTable.h"
#include "remote/core/RemoteRequestGate.h"
#include "remote/core/RemoteSecrets.h"
#include "remote/events/EventJson.h"
#include "remote/files/FileRoute.h"
#include "remote/routes/SearchRoutes.h"
#include "remote/views/IconRoutes.h"
#include "remote/views/SourceListRoute.h"
#include "remote/navigation/NavigationRoutes.h"
#include "remote/queue/QueueRoutes.h"
#include "remote/routes/PlaylistTrackAddRoutes.h"
#include "remote/routes/PlayerRoutes.h"
#include "remote/routes/FavoriteRoutes.h"
#include "remote/routes/PlaylistRoutes.h"
#include "remote/routes/PlaylistEditRoutes.h"
#include "remote/settings/AudioDeviceRoutes.h"
#include "remote/settings/StreamingSettingsRoutes.h"
#include "remote/settings/DiagnosticsRoutes.h"
#include "remote/settings/LocalLibraryRoutes.h"
#include "remote/settings/SettingsRoutes.h"
#include "remote/core/RequestText.h"
#include "remote/views/FilterRoutes.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <regex>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::WebSocketConnection;

namespace {

// The first address of an interface that is up and not loopback, IPv4 first; empty when
// there is none.
std::string firstNetworkAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string v4, v6;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before
        // sa_family is read.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        char host[NI_MAXHOST] = {};
        // getnameinfo() wants the length of the concrete address type, which differs between the
        // two families.
        const socklen_t size = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        // NI_NUMERICHOST turns the address into digits without a name lookup, so this doesn't wait
        // for DNS.
        if (getnameinfo(entry->ifa_addr, size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        if (family == AF_INET && v4.empty()) v4 = host;
        if (family == AF_INET6 && v6.empty()) v6 = host;
    }
    freeifaddrs(list);
    return !v4.empty() ? v4 : v6;
}

// A missing field counts as false. "TRUE" and "1" are accepted, while "yes" or " 1" with a blank
// is not.
bool isOneOrTrueAnyCase(const std::optional<std::string>& value)
{
    if (!value) return false;
    std::string lower = *value;
    // The cast to unsigned char matters because tolower() is undefined for negative values, which
    // bytes above 127 are where char is signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "1" || lower == "true";
}

// Reads a code the way the standard string-to-int conversion does: leading blanks and a
// sign, digits up to the first non-digit; nothing without digits or outside 32 bits.
std::optional<int> readCode(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol() sets errno on overflow but doesn't clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // "42abc" gives 42 and "abc" gives nothing, as end has not moved. The INT limits are tested
    // apart from ERANGE because long can be wider than int: 3000000000 fits a 64-bit long but not
    // the result.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// The routes whose handlers come with the later subsystems: registered with their exact
// patterns now, answering through the request template until they are built.
struct PendingRoute {
    const char* method;
    const char* pattern;
    bool takesToken;
};

const std::vector<PendingRoute>& pendingRoutes()
{
    static const std::vector<PendingRoute> routes = {
        {"GET", "^/sourcelist$", true},
        {"POST", "^/view/stack$", true},
        {"GET", "^/view/header/([0-9]+)$", true},
        {"POST", "^/view/item$", true},
        {"POST", "^/view/item/scrollposition$", true},
        {"POST", "^/view/vignettesViewType/([0-9]+)$", true},
        {"GET", "^/file", false},
        {"GET", "^/iconlist$", false},
        {"GET", "^/icon/([a-zA-Z0-9_]+)$", false},
        {"GET", "^/view/sort/([0-9]+)$", true},
        {"POST", "^/view/sort/([0-9]+)$", true},
        {"POST", "^/view/sort/([0-9]+)/revert$", true},
        {"POST", "^/view/sort/([0-9]+)/bake$", true},
        {"GET", "^/view/filters/([0-9]+)$", true},
        {"POST", "^/view/filters/([0-9]+)/rulesCompound$", true},
        {"POST", "^/view/filters/([0-9]+)/addRule$", true},
        {"DELETE", "^/view/filters/([0-9]+)/rule/([0-9]+)$", true},
        {"GET", "^/view/filters/([0-9]+)/rule/availableCriteria$", true},
        {"GET", "^/view/filters/([0-9]+)/rule/([0-9]+)$", true},
        {"POST", "^/view/filters/([0-9]+)/rule/([0-9]+)/criteria$", true},
        {"POST", "^/view/filters/([0-9]+)/rule/([0-9]+)/values$", true},
        {"POST", "^/view/filters/([0-9]+)/addFilter$", true},
        {"DELETE", "^/view/filters/([0-9]+)/filter/([0-9]+)$", true},
        {"GET", "^/view/filters/([0-9]+)/filter/availableCriteria$", true},
        {"GET", "^/view/filters/([0-9]+)/filter/([0-9]+)$", true},
        {"POST", "^/view/filters/([0-9]+)/filter/([0-9]+)/criteria$", true},
        {"POST", "^/view/filters/([0-9]+)/filter/([0-9]+)/selectedValues$", true},
        {"POST", "^/playlist/list$", true},
        {"POST", "^/playlist/create$", true},
        {"POST", "^/playlist/move$", true},
        {"DELETE", "^/playlist$", true},
        {"POST", "^/playlist/rename$", true},
        {"POST", "^/playlist/description$", true},
        {"POST", "^/playlist/viewtype$", true},
        {"POST", "^/playlist/tracks/add$", true},
        {"POST", "^/playlist/tracks/reorder", true},
        {"DELETE", "^/playlist/tracks$", true},
        {"POST", "^/playqueue/add/viewitem$", true},
        {"POST", "^/playqueue/add/tracks$", true},
        {"POST", "^/playqueue/reorder$", true},
        {"DELETE", "^/playqueue/tracks$", true},
        {"DELETE", "^/playqueue$", true},
        {"POST", "^/favorites/track$", true},
        {"DELETE", "^/favorites/track$", true},
        {"POST", "^/favorites/album$", true},
        {"DELETE", "^/favorites/album$", true},
        {"POST", "^/favorites/artist$", true},
        {"DELETE", "^/favorites/artist$", true},
        {"POST", "^/favorites/playlist$", true},
        {"DELETE", "^/favorites/playlist$", true},
        {"GET", "^/search/allsources$", true},
        {"GET", "^/search/pastqueries$", true},
        {"POST", "^/search/savequery", true},
        {"POST", "^/search/setsources$", true},
        {"POST", "^/search/newquery$", true},
        {"POST", "^/transport/play$", true},
        {"POST", "^/transport/pause$", true},
        {"POST", "^/transport/stop$", true},
        {"POST", "^/transport/next$", true},
        {"POST", "^/transport/previous$", true},
        {"POST", "^/transport/seek", true},
        {"POST", "^/transport/volume$", true},
        {"POST", "^/transport/mute$", true},
        {"POST", "^/transport/shuffle$", true},
        {"POST", "^/transport/repeat", true},
        {"POST", "^/transport/playqueue/seek", true},
        {"GET", "^/transport/waveform", true},
        {"GET", "^/undo/actions", true},
        {"POST", "^/undo/undo", true},
        {"POST", "^/undo/redo", true},
        {"POST", "^/audioanalysis/signalaudit$", true},
        {"GET", "^/audioanalysis/signalaudit/results$", true},
        {"GET", "^/audioanalysis/signalaudit/help$", true},
    };
    return routes;
}

// Text that is not UTF-8 never reaches a route: refused before any of it is read or stored.
bool acceptsText(const Platform::Web::Request& request, Platform::Web::Response& response)
{
    // On false the 400 is already written, so the caller must return without answering again.
    if (requestTextIsUtf8(request)) return true;
    logMessage("RemoteServer: received request with text that is not UTF-8", Util::LogError);
    response.write(400);
    return false;
}

}  // namespace

// Needs no server. The four entries written here repeat by hand the first four registrations of
// m_addRestEndPoints(), so a change to one of them belongs in both places.
std::vector<RemoteRoute> remoteRouteTable()
{
    std::vector<RemoteRoute> table = {{"GET", "^/version$", false},
                                      {"GET", "^/startup/phase$", false},
                                      {"POST", "^/remote/login$", false},
                                      {"POST", "^/remote/pairing$", false}};
    for (const auto& route : pendingRoutes()) table.push_back({route.method, route.pattern, route.takesToken});
    return table;
}

// Opens nothing; start() does the work. The object must be owned by a shared_ptr before start(),
// because the handlers take weak_from_this(): without an owner each weak.lock() would fail and
// requests would go unanswered.
RemoteServer::RemoteServer(NetworkRemoteControl& owner, RemoteServerOptions options)
    : m_owner(owner), m_options(std::move(options))
{
}

RemoteServer::~RemoteServer()
{
    // By now the last shared owner is gone, so weak.lock() fails in handlers that still arrive and
    // they return without touching the object. After an explicit stop() this call does nothing.
    stop();
}

bool RemoteServer::running() const
{
    return m_running.load();
}

std::string RemoteServer::hostAddress() const
{
    // stop() zeroes the port but leaves the string, so the port decides whether the address still
    // counts.
    return m_port.load() != 0 ? m_hostAddress : std::string();
}

void RemoteServer::start()
{
    // m_http doubles as the started flag: a second start() without a stop() between changes
    // nothing.
    if (m_http) return;
    Platform::Web::ServerConfig config;
    config.address = m_options.address;
    config.handlerThreads = m_options.handlerThreads;
    config.webSocketQueueLimit = m_options.webSocketQueueLimit;
    config.connectionsPerPeer = m_options.connectionsPerPeer;
    config.maxConnections = m_options.maxConnections;
    config.reservedForTrusted = m_options.reservedForLoggedIn;
    config.shortestRequestTimeout = m_options.shortestRequestTimeout;
    m_http = std::make_unique<Platform::Web::HttpServer>(config);
    // Before any route: a request not meant for this computer, or sent by another site's
    // page, reaches none of them.
    const auto gate = std::make_shared<const RemoteRequestGate>([weak = weak_from_this()]() -> std::uint16_t {
        // The port is read at each request because the gate is built before the bind, when the
        // number is not yet known. The weak pointer keeps the gate, which m_http holds, from
        // keeping this server alive.
        const auto self = weak.lock();
        return self ? self->m_port.load() : 0;
    });
    m_http->setRequestGate([gate](const Request& head) { return gate->refusal(head); });
    // A start after a failed one registers everything again; without this the list would hold each
    // route twice.
    m_routes.clear();
    // The order counts: m_addUnknownRouteAnswer() builds its list of public paths from m_routes,
    // so a route added after it would not be known there as open.
    m_addRestEndPoints();
    m_addUnknownRouteAnswer();
    m_addWebSocket();
    // Trusted before the port opens: a flood that is waiting for a restart finds the paired
    // devices' places already kept.
    for (const auto& address : m_owner.pairedDevices().lastLoginAddresses()) {
        // Two separate records of the same address: this one is for the HTTP server's reserved
        // places, the next for the table consulted about event connections without a token.
        m_http->trustPeer(address);
        m_noteLoginAddress(address);
    }
    try {
        const std::uint16_t port = m_http->start();
        m_running = true;
        m_onRemotePortBound(port);
    } catch (const std::exception& e) {
        logMessage("RemoteServer: error starting HTTP server", Util::LogCritical);
        // m_http was set before the bind was tried. Dropping it here lets a later start() get past
        // its first test and try again.
        m_http.reset();
    }
}

void RemoteServer::m_onRemotePortBound(std::uint16_t port)
{
    m_hostAddress = firstNetworkAddress();
    // Stored after the address: hostAddress() looks at the port first, so a reader that sees a
    // port other than 0 finds the string already written.
    m_port = port;
    if (m_options.announce) {
        // Made on demand, so a server with announce off creates no publisher at all.
        if (!m_publisher)
            m_publisher = std::make_unique<Platform::ServicePublisher>(
                [](const std::string& text) { logMessage("Remote: " + text, Util::LogWarning); });
        // "osversion=Mac" is a value the companion application reads, not this system's name.
        m_publisher->publish(Platform::localHostDisplayName(), kRemoteServiceType, port,
                             {"txtvers=1", "protovers=4.1.0", "osversion=Mac"});
    }
    logMessage("Remote started on port " + std::to_string(port), Util::LogInfo);
}

void RemoteServer::stop()
{
    // Covers both a server that never started and a second stop(), such as the one from the
    // destructor.
    if (!m_http) return;
    m_running = false;
    {
        // From here on no event reaches the former connections.
        std::lock_guard lock(m_connectionsMutex);
        // The lock ends with this block, before the HTTP server is stopped. That stop joins the
        // threads, and a handler waiting for m_connectionsMutex would never finish if it were
        // still held here.
        m_connections.clear();
    }
    // Stopped first and destroyed after: a token route still running reaches m_http to hand over
    // its work, so the pointer must stay valid until the threads have ended.
    m_http->stop();
    m_http.reset();
    if (m_publisher) {
        m_publisher->withdraw();
        m_publisher.reset();
    }
    // The load monitor must not keep sampling for connections that are gone.
    if (m_loadSubscribed.exchange(false) && m_owner.host().loadMonitorSubscribed)
        m_owner.host().loadMonitorSubscribed(false);
    // Cleared after the HTTP server has stopped, because the request gate reads this port for
    // requests that are still coming in.
    m_port = 0;
}

// ---------------------------------------------------------------------------------------
// Routes

void RemoteServer::m_addServiceRoute(
    const std::string& method, const std::string& pattern,
    std::function<void(RemoteServer&, const std::shared_ptr<Response>&, const std::shared_ptr<Request>&)> work,
    RouteWork where)
{
    // Recorded as open, which later makes m_addUnknownRouteAnswer() treat the path as public.
    m_routes.push_back({method, pattern, false});
    m_http->addRoute(
        method, pattern,
        [weak = weak_from_this(), work = std::move(work)](std::shared_ptr<Response> response,
                                                          std::shared_ptr<Request> request) {
            // The handler is stored in m_http, which this object owns. A shared pointer here would
            // close a circle and the server would never be destroyed; the locked one keeps it
            // alive just for this request.
            const auto self = weak.lock();
            if (!self) return;
            if (!acceptsText(*request, *response)) return;
            try {
                work(*self, response, request);
            } catch (...) {
                // Ends an exception here as an answer to the client instead of letting it escape
                // into the server's thread.
                response->write(500);
            }
        },
        where == RouteWork::Quick ? Platform::Web::RouteThread::Io : Platform::Web::RouteThread::Pool);
}

void RemoteServer::addOpenRoute(
    const std::string& method, const std::string& pattern,
    std::function<void(const std::shared_ptr<Response>&, const std::shared_ptr<Request>&)> work, RouteWork where)
{
    // Wraps the work to drop the server argument, so open routes from other subsystems get the
    // same UTF-8 check and the same 500 on an exception as the server's own.
    m_addServiceRoute(
        method, pattern, [work = std::move(work)](RemoteServer&, auto& response, auto& request) { work(response, request); },
        where);
}

void RemoteServer::addTokenRoute(const std::string& method, const std::string& pattern, TokenRouteWork work,
                                 RouteWork where)
{
    // The token check reads one table under a leaf lock: it runs on the I/O thread, so a
    // refused request never wakes a handler thread; only accepted work that may block moves
    // to the pool.
    m_routes.push_back({method, pattern, true});
    // The work sits in a shared_ptr so that each request copies a pointer, not the function with
    // its captures, and a job on the pool keeps it alive.
    m_http->addRoute(
        method, pattern,
        [weak = weak_from_this(), work = std::make_shared<const TokenRouteWork>(std::move(work)), where](
            std::shared_ptr<Response> response, std::shared_ptr<Request> request) {
            const auto self = weak.lock();
            if (!self) return;
            const auto header = request->header("X-App-Auth");
            // A missing header and an unknown token both end as nullopt and get the same answer.
            const auto accepted = header ? self->checkRemoteAuthToken(*header) : std::nullopt;
            if (!accepted) {
                // checkRemoteAuthToken() refuses every token before phase 3, a good one too. 503
                // tells the device to come back later, where 401 would make it believe its token
                // had ended.
                response->write(self->m_owner.startupPhase() == 3 ? 401 : 503);
                return;
            }
            // Comes after the token check, so a sender without a valid token gets 401 or 503
            // whatever its text holds.
            if (!acceptsText(*request, *response)) return;
            // Everything is captured by value because the job may run later on the pool, when a
            // new login or a revocation has already erased the table entry. The uuid comes from a
            // second lookup under its own lock; if the token ended between the two, the work sees
            // an empty uuid.
            auto run = [work, response, request, token = accepted->first, viewReload = accepted->second,
                        uuid = self->findClientByToken(accepted->first).value_or("")] {
                // The try belongs inside the job: on the pool it runs after this handler has
                // returned, where a try around the call could catch nothing.
                try {
                    (*work)(response, request, token, RemoteClientEntry{uuid, viewReload});
                } catch (...) {
                    response->write(500);
                }
            };
            // Quick work runs right here on the I/O thread, so anything slow registered as Quick
            // holds up the connections that thread serves.
            if (where == RouteWork::Quick)
                run();
            else
                self->m_http->runOnPool(std::move(run));
        },
        Platform::Web::RouteThread::Io);
}

void RemoteServer::m_addRestEndPoints()
{
    // Version and phase just write a short text, so they are Quick. Login and pairing below keep
    // the Blocking default and run on the handler threads.
    m_addServiceRoute(
        "GET", "^/version$", [](RemoteServer& self, auto& response, auto&) { self.m_versionRoute(response); },
        RouteWork::Quick);
    m_addServiceRoute(
        "GET", "^/startup/phase$", [](RemoteServer& self, auto& response, auto&) { self.m_startupPhaseRoute(response); },
        RouteWork::Quick);
    m_addServiceRoute("POST", "^/remote/login$",
                      [](RemoteServer& self, auto& response, auto& request) { self.m_loginRoute(response, request); });
    m_addServiceRoute("POST", "^/remote/pairing$",
                      [](RemoteServer& self, auto& response, auto& request) { self.m_pairingRoute(response, request); });
    for (const auto& route : pendingRoutes()) {
        if (route.takesToken)
            addTokenRoute(
                route.method, route.pattern, [](auto& response, auto&, auto&, auto&) { response->write(501); },
                RouteWork::Quick);
        else
            m_addServiceRoute(
                route.method, route.pattern, [](RemoteServer&, auto& response, auto&) { response->write(501); },
                RouteWork::Quick);
    }
    // The routes built so far take over from their stand-ins.
    addNavigationRoutes(*this);
    addFileRoute(*this);
    addQueueRoutes(*this);
    addLocalLibraryRoutes(*this);
    addDiagnosticsRoutes(*this);
    addSettingsRoutes(*this);
    addPlaylistTrackAddRoutes(*this);
    addPlayerRoutes(*this);
    addFavoriteRoutes(*this);
    addPlaylistRoutes(*this);
    addPlaylistEditRoutes(*this);
    addSearchRoutes(*this);
    addSourceListRoute(*this);
    addIconRoutes(*this);
    addAudioDeviceRoutes(*this);
    addStreamingSettingsRoutes(*this);
    addFilterRoutes(*this);
}

void RemoteServer::m_addUnknownRouteAnswer()
{
    // A path that an open route serves (asked with another method) is public and answered at
    // once; any other path first meets the token check of the token routes, so what is not
    // served is only told to a paired device.
    std::vector<std::regex> openPaths;
    // The patterns are compiled once at start, since compiling a regex for each unknown request
    // would be slow. The method is left out on purpose of the match: only the path decides whether
    // it is public.
    for (const auto& route : m_routes)
        if (!route.takesToken) openPaths.emplace_back(route.pattern, std::regex::ECMAScript);
    m_http->setFallback(
        [weak = weak_from_this(), openPaths = std::move(openPaths)](std::shared_ptr<Response> response,
                                                                    std::shared_ptr<Request> request) {
            const auto self = weak.lock();
            if (!self) return;
            const bool open = std::any_of(openPaths.begin(), openPaths.end(),
                                          [&](const std::regex& path) { return std::regex_match(request->path, path); });
            // In phase 3, a GET on /remote/login matches an open path and gets 404 at once. An
            // unknown path such as /nothing gets 401 without a token and 404 with a valid one.
            if (!open) {
                const auto header = request->header("X-App-Auth");
                if (!(header && self->checkRemoteAuthToken(*header))) {
                    response->write(self->m_owner.startupPhase() == 3 ? 401 : 503);
                    return;
                }
            }
            response->write(404);
        },
        Platform::Web::RouteThread::Io);
}

void RemoteServer::m_versionRoute(const std::shared_ptr<Response>& response)
{
    // Built on the first request and reused, as the numbers are constants. The body reads
    // {"Major":4,"Minor":1,"BugFix":0}.
    static const std::string body = EventJson()
                                        .beginObject()
                                        .key("Major").integer(kRemoteProtocolMajor)
                                        .key("Minor").integer(kRemoteProtocolMinor)
                                        .key("BugFix").integer(kRemoteProtocolFix)
                                        .endObject()
                                        .take();
    response->writeJson(200, body);
}

void RemoteServer::m_startupPhaseRoute(const std::shared_ptr<Response>& response)
{
    // Answers in every phase, unlike login and pairing, so a client can ask here when phase 3 is
    // reached.
    response->writeJson(200, std::string("{\"startupPhase\":\"") + startupPhaseName(m_owner.startupPhase()) + "\"}");
}

// Pairing takes two requests: "initiate" asks for a code, and "request" brings the code the user
// typed and gets the key. When no code is needed, either command goes straight to
// completePairing().
void RemoteServer::m_pairingRoute(const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request)
{
    if (m_owner.startupPhase() != 3) {
        response->write(503);
        return;
    }
    const FormFields form = FormFields::parse(request->body);
    const auto command = form.get("command");
    const auto uuid = form.get("uuid");
    // Returns nothing, so "return malformed()" logs, answers 400 and leaves the route in one
    // statement.
    const auto malformed = [&] {
        logMessage("RemoteServer: received malformed pairing request", Util::LogError);
        response->write(400);
    };
    if (!command || !uuid || uuid->empty()) return malformed();
    // The host's callbacks are optional; calling an empty std::function would throw, hence the
    // test.
    if (m_owner.host().declareUserActivity) m_owner.host().declareUserActivity();

    // Both sides must agree: the setting has to be 0 and the client has to send canNoCode as "1"
    // or "true". If either is missing, the code is asked for.
    const bool noCode = Util::UserDefaults::getInteger("PairingCodeRequiredForRemoteDevice") == 0 &&
                        isOneOrTrueAnyCase(form.get("canNoCode"));
    // Stays 0 when no code is needed, because both branches that deal with codes are then skipped.
    int code = 0;
    const std::string& source = request->peerAddress;
    // An address refused for wrong codes, or asking again too soon, waits; no other
    // address is held back by it.
    const auto refused = [&](std::chrono::seconds wait) {
        response->write(429, {}, {{"Retry-After", std::to_string(wait.count())}});
    };
    if (*command == "initiate" && !noCode) {
        const auto name = form.get("name");
        if (!name || name->empty()) return malformed();
        // Bounds the name under which a device can later be stored before anything is shown for
        // it.
        if (uuid->size() > PairedDeviceTable::kMaxUuidBytes) return malformed();
        if (const auto wait = m_owner.pairingRefusal(source, true)) return refused(*wait);
        // beginPairing() runs on the main thread, and the captured response is answered from
        // there. This handler returns without having written anything. The strings are copied
        // because source refers into the request, which may be gone by then.
        Dispatch::runOnMain([owner = m_owner.weakSelf(), source, uuid = *uuid, name = *name, response] {
            const auto self = owner.lock();
            // The server may have been stopped while the job waited in the queue; then no pairing
            // is begun for it.
            if (!self || !self->currentServer()) return;
            if (self->beginPairing(source, uuid, name))
                response->write(204);
            else
                response->write(429, {}, {{"Retry-After", "2"}});
        });
        return;
    }
    if (*command == "request" && !noCode) {
        const auto userKey = form.get("userkey");
        if (!userKey || userKey->empty()) return malformed();
        const auto number = readCode(*userKey);
        if (!number) return malformed();
        // Asked before the code is passed on, so an address that is serving a refusal can't use
        // the time to try more codes. Malformed requests were already answered 400 above.
        if (const auto wait = m_owner.pairingRefusal(source, false)) return refused(*wait);
        code = *number;
    } else if (*command != "initiate" && *command != "request") {
        // Any other command ends here. "initiate" and "request" without a needed code pass this
        // chain and go on below.
        response->write(400);
        return;
    }
    const std::string key = m_owner.completePairing(source, *uuid, code);
    EventJson json;
    // An empty key means the pairing failed. The status is 200 either way, so the client has to
    // read "result": false comes alone, true comes with "key".
    json.beginObject().key("result").boolean(!key.empty());
    if (!key.empty()) json.key("key").string(key);
    response->writeJson(200, json.endObject().take());
}

// Exchanges the key from pairing for a session token. Nothing is recorded about the address until
// the key has matched, so failed logins earn no reserved place.
void RemoteServer::m_loginRoute(const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request)
{
    if (m_owner.startupPhase() != 3) {
        response->write(503);
        return;
    }
    const FormFields form = FormFields::parse(request->body);
    const auto uuid = form.get("uuid");
    const auto key = form.get("key");
    if (!uuid || uuid->empty() || !key || key->empty()) {
        logMessage("RemoteServer: received malformed login request", Util::LogError);
        response->write(400);
        return;
    }
    // An unknown device and a wrong key get the same 401, so the answer doesn't tell which devices
    // are paired.
    const auto stored = m_owner.pairedDevices().keyOf(*uuid);
    if (!stored || !constantTimeEquals(*stored, *key)) {
        // The key that was sent is never logged.
        logMessage("Login error from device " + logSafe(*uuid), Util::LogError);
        response->write(401);
        return;
    }
    const std::string token = login(*uuid, isOneOrTrueAnyCase(form.get("supportsViewReload")));
    // The address is noted in three places: the HTTP server for its reserved places, this server
    // for its event connections, and the paired device table, from which the next start() takes
    // the addresses to trust.
    m_http->trustPeer(request->peerAddress);
    m_noteLoginAddress(request->peerAddress);
    m_owner.pairedDevices().noteLoginAddress(*uuid, request->peerAddress);
    if (m_owner.host().declareUserActivity) m_owner.host().declareUserActivity();
    response->writeJson(200, EventJson().beginObject().key("token").string(token).endObject().take());
}

// ---------------------------------------------------------------------------------------
// Tokens

std::optional<std::pair<std::string, bool>> RemoteServer::checkRemoteAuthToken(const std::string& token) const
{
    // Tested before the lock: outside phase 3 no token is accepted, so the table need not be read.
    if (m_owner.startupPhase() != 3) return std::nullopt;
    std::lock_guard lock(m_tokenMutex);
    // Every entry is compared, each in constant time, so the answer's timing tells nothing.
    std::optional<std::pair<std::string, bool>> found;
    for (const auto& [known, entry] : m_tokens)
        if (constantTimeEquals(known, token)) found = std::make_pair(known, entry.supportsViewReload);
    return found;
}

std::optional<std::string> RemoteServer::findClientByToken(const std::string& token) const
{
    std::lock_guard lock(m_tokenMutex);
    const auto found = m_tokens.find(token);
    if (found == m_tokens.end()) return std::nullopt;
    // Returned as a copy, since another login may erase the entry as soon as the lock is released.
    return found->second.uuid;
}

// Gives a device exactly one live token. Its earlier ones are collected while they are erased,
// because ending them needs other locks and must wait until this one is free.
std::string RemoteServer::login(const std::string& uuid, bool supportsViewReload)
{
    std::vector<std::string> replaced;
    std::string token;
    {
        std::lock_guard lock(m_tokenMutex);
        for (auto it = m_tokens.begin(); it != m_tokens.end();) {
            if (it->second.uuid == uuid) {
                replaced.push_back(it->first);
                it = m_tokens.erase(it);
            } else {
                ++it;
            }
        }
        // Made and stored under the same lock as the erasing, so two logins of one device at the
        // same time leave one token behind, not two.
        token = makeRemoteToken();
        m_tokens[token] = RemoteClientEntry{uuid, supportsViewReload};
    }
    // A replaced token ends everywhere, also on event connections opened with it.
    m_endTokens(replaced);
    return token;
}

// With tokens for devices A and B, a list holding B ends B's alone, and an empty list ends both. A
// caller that computes its list must therefore not pass an empty one to mean nobody.
void RemoteServer::revokeDevices(const std::vector<std::string>& uuids)
{
    std::vector<std::string> revoked;
    {
        std::lock_guard lock(m_tokenMutex);
        for (auto it = m_tokens.begin(); it != m_tokens.end();) {
            const bool match = uuids.empty() || std::find(uuids.begin(), uuids.end(), it->second.uuid) != uuids.end();
            if (match) {
                revoked.push_back(it->first);
                // erase() returns the next entry, as the erased iterator can't be advanced.
                it = m_tokens.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Called with m_tokenMutex released: that is a leaf lock, and m_endTokens() takes
    // m_connectionsMutex.
    m_endTokens(revoked);
}

// Cleans up what hangs on tokens already erased from the table: the audio-device levels, the event
// connections, and the navigation state. The first two happen at once, the last when the main
// thread gets to it.
void RemoteServer::m_endTokens(const std::vector<std::string>& tokens)
{
    if (tokens.empty()) return;
    {
        std::lock_guard lock(m_connectionsMutex);
        // Left in place, the level of an ended token would still count in
        // highestAudioDevicesLevel(). The lock must end with this block, because the next call
        // takes the same mutex, which is not recursive.
        for (const auto& token : tokens) m_audioDevicesLevels.erase(token);
    }
    m_closeConnectionsOfTokens(tokens);
    // Each login makes a new token: without this, pages and models would pile up until
    // the server stops.
    Dispatch::runOnMain([owner = m_owner.weakSelf(), tokens] {
        // The owner may be gone before this runs, so it is reached through a weak pointer; the
        // token list is the job's own copy.
        if (const auto self = owner.lock()) self->navigation().dropClients(tokens);
    });
}

std::size_t RemoteServer::tokenCount() const
{
    std::lock_guard lock(m_tokenMutex);
    return m_tokens.size();
}

// Works in two steps: matching connections leave the table under the lock, so no further event is
// queued on them, and are closed after it is released.
void RemoteServer::m_closeConnectionsOfTokens(const std::vector<std::string>& tokens)
{
    if (tokens.empty()) return;
    std::vector<std::shared_ptr<WebSocketConnection>> closing;
    {
        std::lock_guard lock(m_connectionsMutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            // An empty token marks a connection that has not logged in. It belongs to no ended
            // token and stays.
            if (!it->second.token.empty() &&
                std::find(tokens.begin(), tokens.end(), it->second.token) != tokens.end()) {
                // The table's key is a plain pointer, so this shared copy is what keeps the
                // connection alive between erase() and close().
                closing.push_back(it->second.connection);
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    // No lock is held here, so whatever close() sets off is free to take m_connectionsMutex.
    for (const auto& connection : closing) connection->close();
    // Those removed may have been the last that asked for load events or the last logged in, so
    // both are worked out anew from what is left. If nothing was closed, nothing changed.
    if (!closing.empty()) {
        m_updateLoadSubscription();
        notifyClientsChanged();
    }
}

}  // namespace Corvelane::Remote
