// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of the remote server: the HTTP routes, the token table of logged-in devices, the
// event connections and the events pushed to them, and the service announcement. Each start
// after a stop makes a new one, so every device logs in again and the port is new.

#include "remote/events/RemoteEvents.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Corvelane::Platform {
class ServicePublisher;
}
namespace Corvelane::Platform::Web {
class HttpServer;
class Response;
struct Request;
class WebSocketConnection;
}  // namespace Corvelane::Platform::Web

namespace Corvelane::Remote {

class NetworkRemoteControl;

// A logged-in device, the value of the token table.
struct RemoteClientEntry {
    std::string uuid;
    bool supportsViewReload = false;
};

// Per event connection.
struct EventClientState {
    std::shared_ptr<Platform::Web::WebSocketConnection> connection;
    std::string token;  // empty: not authenticated
    bool positionSubscription = false;
    bool loadSubscription = false;
    int refusedTokens = 0;
    // The address it came from, and its place in the order connections opened.
    std::string peer;
    std::uint64_t opened = 0;
    // The popup's last opening or closing this device was told of, by the owner's count of
    // them: a device that logs in as a popup opens hears it once, not also in the replay.
    std::uint64_t popupChange = 0;
};

struct RemoteServerOptions {
    // Empty: every interface. Tests bind "127.0.0.1".
    std::string address;
    int handlerThreads = 50;
    std::size_t webSocketQueueLimit = 1024 * 1024;
    // Connections one address may hold (a client's event connection, its requests and their
    // retries) and all clients together; more are closed as they come, so a flood from the
    // network cannot take the process's descriptors.
    std::size_t connectionsPerPeer = 32;
    std::size_t maxConnections = 1024;
    // Of those, the places kept for addresses a device logged in from: a flood from many
    // addresses fills the rest and a paired device still gets in. Past half the total, a
    // connection from any other address has less time to send its request, down to the
    // shortest at the cap.
    std::size_t reservedForLoggedIn = 128;
    std::chrono::milliseconds shortestRequestTimeout{500};
    // Announce the service through Avahi.
    bool announce = true;
    // A pairing ends this long after its code came on screen.
    std::chrono::milliseconds pairingLifetime{std::chrono::minutes(3)};
    // This many wrong codes from one address end its pairing and refuse the address for
    // pairingRefusal, twice as long each next time up to longestPairingRefusal.
    int maxPairingAttempts = 5;
    std::chrono::milliseconds pairingRefusal{std::chrono::minutes(2)};
    std::chrono::milliseconds longestPairingRefusal{std::chrono::hours(24)};
    // "initiate" from one address is answered 429 when it comes sooner than this after its
    // last accepted one.
    std::chrono::milliseconds initiateInterval{std::chrono::seconds(2)};
    // Pairings waiting for the screen at once, each of another address.
    std::size_t maxPendingPairings = 8;
    // The clock the pairing limits are measured by; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // An event connection is closed after this many refused tokens in "A" messages.
    int maxRefusedTokens = 5;
    // Event connections without a token: this many in all, and of them this many from one
    // address that no device logged in from. A new one past the total takes the place of
    // the oldest of the address holding the most (never one of an address a device logged
    // in from), or, when it would hold as many itself, is closed as it opens: no number of
    // others' connections keeps a device that logs in by message from being served.
    std::size_t maxAnonymousConnections = 16;
    std::size_t maxAnonymousPerAddress = 4;
};

// The Bonjour service type and the protocol version the companion application reads.
inline constexpr const char* kRemoteServiceType = "_corvelane-ap._tcp";
inline constexpr int kRemoteProtocolMajor = 4;
inline constexpr int kRemoteProtocolMinor = 1;
inline constexpr int kRemoteProtocolFix = 0;

// Every route of the server as (method, pattern), in the order they are registered.
struct RemoteRoute {
    std::string method;
    std::string pattern;
    bool takesToken = true;
};
std::vector<RemoteRoute> remoteRouteTable();

class RemoteServer : public std::enable_shared_from_this<RemoteServer> {
public:
    using Response = Platform::Web::Response;
    using Request = Platform::Web::Request;
    // The work of a token route after the template accepted its token.
    using TokenRouteWork = std::function<void(const std::shared_ptr<Response>&, const std::shared_ptr<Request>&,
                                              const std::string& token, const RemoteClientEntry& client)>;

    RemoteServer(NetworkRemoteControl& owner, RemoteServerOptions options);
    ~RemoteServer();

    // Registers the routes, binds and starts serving, then announces the service. A failure
    // is logged at critical level and leaves the server without a port. Main thread.
    void start();
    // Forgets the event connections, closes every connection and joins the threads, then
    // withdraws the announcement. Main thread.
    void stop();
    bool running() const;
    std::uint16_t port() const { return m_port.load(); }
    std::string hostAddress() const;

    // Where a route's work runs: Quick work neither blocks nor waits (it answers at once or
    // hands itself to a queue) and runs on the connection's I/O thread; Blocking work runs on
    // the handler threads.
    enum class RouteWork { Quick, Blocking };

    // Adds a route that reads no token. Before start().
    void addOpenRoute(const std::string& method, const std::string& pattern,
                      std::function<void(const std::shared_ptr<Response>&, const std::shared_ptr<Request>&)> work,
                      RouteWork where);

    NetworkRemoteControl& owner() { return m_owner; }
    // Every route the running server serves, the settings routes included, in the order
    // they were registered. After start().
    const std::vector<RemoteRoute>& routes() const { return m_routes; }

    // Adds a route that follows the request template (token check first, on the I/O
    // thread). Before start().
    void addTokenRoute(const std::string& method, const std::string& pattern, TokenRouteWork work,
                       RouteWork where = RouteWork::Blocking);

    // Tokens. Any thread.
    // The token and its view-reload flag when it is known and the start-up phase is 3.
    std::optional<std::pair<std::string, bool>> checkRemoteAuthToken(const std::string& token) const;
    // The device of a token whatever the phase.
    std::optional<std::string> findClientByToken(const std::string& token) const;
    // A new token for the device; its earlier tokens end, and the event connections that
    // hold them are closed.
    std::string login(const std::string& uuid, bool supportsViewReload);
    // Ends every token of the devices and closes their event connections (all devices when
    // `uuids` is empty).
    void revokeDevices(const std::vector<std::string>& uuids);
    std::size_t tokenCount() const;

    // Events. Any thread; each queues one message on the connections its rule admits.
    enum class Audience { All, Authenticated, AuthenticatedWhenReady, PositionSubscribers, LoadSubscribers };
    void broadcast(const std::string& message, Audience audience);
    void sendStartupPhase(int phase);
    // `change` (the owner's count of popup openings and closings, 0 for other popup events)
    // skips devices already told of that change.
    void sendPopupEvent(const std::string& message, std::uint64_t change = 0);
    void sendSignalAuditProgress(bool computing, double percent);
    void sendViewReload(const std::string& token, std::uint64_t viewId);
    void sendSettingsReload(unsigned page, std::optional<unsigned> audioSubPage, const std::string& item);
    void sendOverlayMessage(const std::string& text);
    void sendInfoLine(const std::string& text);
    void sendLoadStatus(const BufferLoadStatus& first, const BufferLoadStatus& second, std::uint64_t songTotalLength);
    void sendPlaybackPosition(std::uint32_t seconds);
    // "C": the host's load, to the logged-in connections that asked for load events. Any
    // thread.
    void sendHostLoad(double cpu, double ram);
    void sendPlayQueueChanged(bool keepViews, std::uint64_t index, std::uint64_t remaining, double remainingSeconds);
    void sendVolume(bool hasVolumeControl, bool mute, double userSetValue, double value, double dbValue);
    void sendStackViewType(int favoriteKind);
    void sendBackgroundTaskProgress(const std::string& name, std::optional<double> fraction);
    void sendSourceListReload();

    // Audio-devices event "D". Each client token keeps its own subscription level, so one
    // client asking for less (or nothing) does not change what the others get. Any thread.
    void setAudioDevicesLevel(const std::string& token, int level);
    // The highest level any logged-in client asked for (0 when none).
    int highestAudioDevicesLevel() const;
    // Queues on each connection with a token the form its level asks for: `brief` at 1,
    // `full` at 2 or more, nothing at 0 or less.
    void sendAudioDevices(const std::string& brief, const std::string& full);
    // Set before a device switch so the change it causes sends no event with the old
    // options; taken (tested and cleared) by the next event.
    std::atomic<bool> skipNextAudioDevicesEvent{false};

    // Tells the player whether authenticated clients listen (phase 3 only). Any thread.
    void notifyClientsChanged();
    std::size_t connectionCount() const;

private:
    void m_addRestEndPoints();
    void m_addWebSocket();
    // Requests no route takes: 404, after the token check where the path is not public.
    void m_addUnknownRouteAnswer();
    void m_addServiceRoute(const std::string& method, const std::string& pattern,
                           std::function<void(RemoteServer&, const std::shared_ptr<Response>&,
                                              const std::shared_ptr<Request>&)>
                               work,
                           RouteWork where = RouteWork::Blocking);
    void m_onRemotePortBound(std::uint16_t port);

    // Routes of this subsystem.
    void m_versionRoute(const std::shared_ptr<Response>& response);
    void m_startupPhaseRoute(const std::shared_ptr<Response>& response);
    void m_pairingRoute(const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request);
    void m_loginRoute(const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request);

    // WebSocket handlers.
    void m_onOpen(const std::shared_ptr<Platform::Web::WebSocketConnection>& connection);
    // The popup on screen, to a device that just logged in. Under m_connectionsMutex.
    void m_replayPopup(EventClientState& state);
    void m_onMessage(const std::shared_ptr<Platform::Web::WebSocketConnection>& connection, const std::string& text);
    void m_onEnd(const std::shared_ptr<Platform::Web::WebSocketConnection>& connection);
    void m_updateLoadSubscription();
    void m_closeConnectionsOfTokens(const std::vector<std::string>& tokens);
    // Ended tokens: their event connections close, their pages and views go.
    void m_endTokens(const std::vector<std::string>& tokens);

    NetworkRemoteControl& m_owner;
    RemoteServerOptions m_options;
    std::unique_ptr<Platform::Web::HttpServer> m_http;
    // Every route registered, in order: set while the server starts, read only after.
    std::vector<RemoteRoute> m_routes;
    std::unique_ptr<Platform::ServicePublisher> m_publisher;
    std::atomic<std::uint16_t> m_port{0};
    std::string m_hostAddress;
    std::atomic<bool> m_running{false};

    // Token table; a leaf lock.
    mutable std::mutex m_tokenMutex;
    std::map<std::string, RemoteClientEntry> m_tokens;

    // Event connection table.
    mutable std::mutex m_connectionsMutex;
    std::unordered_map<Platform::Web::WebSocketConnection*, EventClientState> m_connections;
    // Addresses a device logged in from (this run or the last), the latest last; bounded.
    // Under m_connectionsMutex.
    std::vector<std::string> m_loginAddresses;
    std::uint64_t m_openings = 0;
    void m_noteLoginAddress(const std::string& address);
    // Under m_connectionsMutex: whether `connection` (without a token, from `peer`) may
    // stay; the connection it displaces, if any, goes into `displaced`.
    bool m_admitAnonymous(const std::string& peer, std::shared_ptr<Platform::Web::WebSocketConnection>& displaced);
    std::atomic<bool> m_loadSubscribed{false};
    // Audio-devices subscription level by client token; under m_connectionsMutex.
    std::map<std::string, int> m_audioDevicesLevels;
    // The last flags the player was told, to tell it only of changes.
    std::optional<std::pair<bool, bool>> m_lastClientsFlags;
    std::mutex m_clientsFlagsMutex;
};

}  // namespace Corvelane::Remote
