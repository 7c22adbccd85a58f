// SPDX-License-Identifier: GPL-3.0-or-later
// The server's event connections: what it sends over them, to whom, and how it admits them
// and hears what they say.
#include "remote/core/RemoteServer.h"

#include "foundation/log/Log.h"
#include "platform/beast/HttpServer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/rapidjson/JsonParse.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/events/EventJson.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <map>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::WebSocketConnection;

// Sends the server's events over the WebSocket connections in m_connections and handles what
// clients send back. A connection enters the map in m_onOpen, with a token from its request header
// or as an anonymous one, may log in later through an "A" message, and leaves in m_onEnd or when
// it is displaced or refused. The send methods mostly build a message and let broadcast pick the
// receivers by token and subscription. m_connectionsMutex guards the map and its states; host
// callbacks are made after it is released, those for clients and popups on the main thread.
void RemoteServer::broadcast(const std::string& message, Audience audience)
{
    if (audience == Audience::AuthenticatedWhenReady && m_owner.startupPhase() != 3) return;
    // One shared copy of the text serves every receiver, instead of one string per connection.
    const auto shared = std::make_shared<const std::string>(message);
    std::lock_guard lock(m_connectionsMutex);
    for (auto& [raw, state] : m_connections) {
        bool admitted = false;
        switch (audience) {
        case Audience::All: admitted = true; break;
        case Audience::Authenticated:
        // The start-up phase was checked above, so from here both audiences need just a token.
        case Audience::AuthenticatedWhenReady: admitted = !state.token.empty(); break;
        // A subscription alone is not enough: the connection must hold a token as well.
        case Audience::PositionSubscribers: admitted = !state.token.empty() && state.positionSubscription; break;
        case Audience::LoadSubscribers: admitted = !state.token.empty() && state.loadSubscription; break;
        }
        if (admitted) state.connection->send(shared);
    }
}

// Goes to anonymous connections too, which need the phase because m_onMessage ignores their login
// until it is 3.
void RemoteServer::sendStartupPhase(int phase)
{
    broadcast(startupPhaseEvent(phase), Audience::All);
}

// A change of 0 marks a message without a number, which goes to each logged-in connection.
// Otherwise popupChange holds the last change a connection was told: one at 7 skips messages
// numbered 7 or lower and gets number 8.
void RemoteServer::sendPopupEvent(const std::string& message, std::uint64_t change)
{
    // Popup texts can hold account names and paths: only for devices that logged in.
    if (change == 0) return broadcast(message, Audience::Authenticated);
    const auto shared = std::make_shared<const std::string>(message);
    std::lock_guard lock(m_connectionsMutex);
    for (auto& [raw, state] : m_connections) {
        if (state.token.empty() || state.popupChange >= change) continue;
        state.popupChange = change;
        state.connection->send(shared);
    }
}

// Brings one connection up to the present popup; the caller must hold m_connectionsMutex, since
// state lies in m_connections.
void RemoteServer::m_replayPopup(EventClientState& state)
{
    std::uint64_t change = 0;
    const auto popup = m_owner.popupSnapshot(&change);
    if (popup && state.popupChange < change) state.connection->send(popupReplayEvent(*popup));
    // Raised even when no popup is open, so that a message with an older number, sent late, does
    // not show this client a popup that is already gone. The maximum keeps the number from going
    // back.
    state.popupChange = std::max(state.popupChange, change);
}

void RemoteServer::sendSignalAuditProgress(bool computing, double percent)
{
    broadcast(signalAuditEvent(computing, percent), Audience::Authenticated);
}

// Reaches each connection that holds the token, so a device with two connections gets the event on
// both. An empty token matches nothing, or anonymous connections would count as its holders.
void RemoteServer::sendViewReload(const std::string& token, std::uint64_t viewId)
{
    const auto message = std::make_shared<const std::string>(viewReloadEvent(viewId));
    std::lock_guard lock(m_connectionsMutex);
    for (auto& [raw, state] : m_connections)
        if (!state.token.empty() && state.token == token) state.connection->send(message);
}

void RemoteServer::sendSettingsReload(unsigned page, std::optional<unsigned> audioSubPage, const std::string& item)
{
    broadcast(settingsReloadEvent(page, audioSubPage, item), Audience::Authenticated);
}

void RemoteServer::sendOverlayMessage(const std::string& text)
{
    broadcast(overlayMessageEvent(text), Audience::Authenticated);
}

void RemoteServer::sendInfoLine(const std::string& text)
{
    broadcast(infoLineEvent(text), Audience::Authenticated);
}

// Load status has no subscription of its own: it goes to those who asked for the playback
// position.
void RemoteServer::sendLoadStatus(const BufferLoadStatus& first, const BufferLoadStatus& second,
                                  std::uint64_t songTotalLength)
{
    broadcast(loadStatusEvent(first, second, songTotalLength), Audience::PositionSubscribers);
}

void RemoteServer::sendHostLoad(double cpu, double ram)
{
    broadcast(hostLoadEvent(cpu, ram), Audience::LoadSubscribers);
}

void RemoteServer::sendPlaybackPosition(std::uint32_t seconds)
{
    broadcast(playbackPositionEvent(seconds), Audience::PositionSubscribers);
}

void RemoteServer::sendPlayQueueChanged(bool keepViews, std::uint64_t index, std::uint64_t remaining,
                                        double remainingSeconds)
{
    // broadcast checks the phase again; returning here spares building an event that nobody would
    // get.
    if (m_owner.startupPhase() != 3) return;
    broadcast(playQueueChangedEvent(keepViews, index, remaining, remainingSeconds), Audience::AuthenticatedWhenReady);
}

void RemoteServer::sendVolume(bool hasVolumeControl, bool mute, double userSetValue, double value, double dbValue)
{
    if (m_owner.startupPhase() != 3) return;
    broadcast(volumeEvent(hasVolumeControl, mute, userSetValue, value, dbValue), Audience::AuthenticatedWhenReady);
}

void RemoteServer::sendStackViewType(int favoriteKind)
{
    broadcast(stackViewTypeEvent(favoriteKind), Audience::Authenticated);
}

void RemoteServer::sendBackgroundTaskProgress(const std::string& name, std::optional<double> fraction)
{
    broadcast(backgroundTaskEvent(name, fraction), Audience::Authenticated);
}

void RemoteServer::sendSourceListReload()
{
    broadcast(sourceListReloadEvent(), Audience::AuthenticatedWhenReady);
}

// The level belongs to the token, not to a connection, so connections sharing a token share it,
// and the last call wins.
void RemoteServer::setAudioDevicesLevel(const std::string& token, int level)
{
    std::lock_guard lock(m_connectionsMutex);
    m_audioDevicesLevels[token] = level;
}

int RemoteServer::highestAudioDevicesLevel() const
{
    // Starting at 0 means that no entry, or only negative levels, gives 0.
    int highest = 0;
    std::lock_guard lock(m_connectionsMutex);
    for (const auto& [token, level] : m_audioDevicesLevels) highest = std::max(highest, level);
    return highest;
}

void RemoteServer::sendAudioDevices(const std::string& brief, const std::string& full)
{
    const auto briefMessage = std::make_shared<const std::string>(brief);
    const auto fullMessage = std::make_shared<const std::string>(full);
    std::lock_guard lock(m_connectionsMutex);
    for (auto& [raw, state] : m_connections) {
        if (state.token.empty()) continue;
        const auto level = m_audioDevicesLevels.find(state.token);
        if (level == m_audioDevicesLevels.end() || level->second <= 0) continue;
        // Level 1 gets the brief list and levels from 2 up the full one; a level of 0 or less, or
        // none set, was skipped above.
        state.connection->send(level->second == 1 ? briefMessage : fullMessage);
    }
}

// Anonymous connections are counted as well.
std::size_t RemoteServer::connectionCount() const
{
    std::lock_guard lock(m_connectionsMutex);
    return m_connections.size();
}

// Tells the host whether a logged-in client, and a position subscriber among them, is connected.
// The two flags are worked out under the lock and delivered later on the main thread, so they
// describe the moment of the call.
void RemoteServer::notifyClientsChanged()
{
    if (m_owner.startupPhase() != 3) return;
    bool anyClient = false, anyPosition = false;
    {
        std::lock_guard lock(m_connectionsMutex);
        // Only devices that logged in count: an unknown peer opening and closing connections
        // must not make the player send its whole state each time.
        for (const auto& [raw, state] : m_connections) {
            if (state.token.empty()) continue;
            anyClient = true;
            anyPosition = anyPosition || state.positionSubscription;
        }
    }
    const auto callback = m_owner.host().clientsChanged;
    if (!callback) return;
    Dispatch::runOnMain([owner = m_owner.weakSelf(), anyClient, anyPosition] {
        // The owner may be gone or its callback cleared by the time the main thread runs this, so
        // both are checked again.
        const auto self = owner.lock();
        if (self && self->host().clientsChanged) self->host().clientsChanged(anyClient, anyPosition);
    });
}

// Recounts the load subscribers and calls the host only when the answer flips. With two
// subscribers, the first gives true, the second changes nothing, one leaving changes nothing, and
// the other leaving gives false. Callers must not hold m_connectionsMutex, which is taken here.
void RemoteServer::m_updateLoadSubscription()
{
    bool any = false;
    {
        std::lock_guard lock(m_connectionsMutex);
        for (const auto& [raw, state] : m_connections) any = any || (!state.token.empty() && state.loadSubscription);
    }
    // Called on changes only, so one subscription counts once and the last one leaving stops
    // the monitor.
    if (m_loadSubscribed.exchange(any) != any && m_owner.host().loadMonitorSubscribed)
        m_owner.host().loadMonitorSubscribed(any);
}

// ---------------------------------------------------------------------------------------
// WebSocket endpoint

void RemoteServer::m_addWebSocket()
{
    Platform::Web::WebSocketHandlers handlers;
    // The handlers stay in m_http, so they hold this object weakly: they do not keep it alive, and
    // a callback after its end does nothing. The object must already be owned by a shared_ptr
    // here, or the weak pointer is empty and events are ignored.
    auto weak = weak_from_this();
    handlers.onOpen = [weak](const std::shared_ptr<WebSocketConnection>& connection) {
        if (const auto self = weak.lock()) self->m_onOpen(connection);
    };
    handlers.onMessage = [weak](const std::shared_ptr<WebSocketConnection>& connection, const std::string& text) {
        if (const auto self = weak.lock()) self->m_onMessage(connection, text);
    };
    handlers.onClose = [weak](const std::shared_ptr<WebSocketConnection>& connection, int status,
                              const std::string& reason) {
        const auto self = weak.lock();
        if (!self) return;
        // Status 1000 is the normal WebSocket closure, so only other endings are logged. The
        // reason is the peer's text and passes through logSafe first.
        if (status != 1000)
            logMessage("Remote: event websocket closed status=" + std::to_string(status) + " reason: " + logSafe(reason),
                       Util::LogError);
        self->m_onEnd(connection);
    };
    handlers.onError = [weak](const std::shared_ptr<WebSocketConnection>& connection, int value,
                              const std::string& message) {
        const auto self = weak.lock();
        if (!self) return;
        if (value != 2) logMessage("Remote: event websocket lost with error: " + message, Util::LogError);
        self->m_onEnd(connection);
    };
    // The pattern matches the path with or without one trailing slash, and nothing longer.
    m_http->setWebSocketEndpoint("^/playbackevents/?$", std::move(handlers));
}

// Keeps the login addresses without duplicates, the latest at the end; m_admitAnonymous favours
// them. An address seen again moves to the end, and a 257th one pushes out the address whose last
// login is longest ago.
void RemoteServer::m_noteLoginAddress(const std::string& address)
{
    static constexpr std::size_t kMaxAddresses = 256;
    std::lock_guard lock(m_connectionsMutex);
    const auto known = std::find(m_loginAddresses.begin(), m_loginAddresses.end(), address);
    if (known != m_loginAddresses.end()) m_loginAddresses.erase(known);
    m_loginAddresses.push_back(address);
    if (m_loginAddresses.size() > kMaxAddresses) m_loginAddresses.erase(m_loginAddresses.begin());
}

// Decides whether a connection without a token gets a place, and may take one from another
// connection to make room. The caller must hold m_connectionsMutex and close the connection
// returned in displaced, which has already left the map.
bool RemoteServer::m_admitAnonymous(const std::string& peer, std::shared_ptr<WebSocketConnection>& displaced)
{
    // Any host on the network may open event connections before pairing: hold them to a
    // few, or each one costs a socket, a queue and a copy of every broadcast; but share the
    // places out by address, so that no one address, nor many, lock out a device that
    // logs in by message.
    const auto loggedInFrom = [this](const std::string& address) {
        return std::find(m_loginAddresses.begin(), m_loginAddresses.end(), address) != m_loginAddresses.end();
    };
    const bool known = loggedInFrom(peer);
    std::size_t total = 0;
    std::map<std::string, std::size_t> byAddress;
    for (const auto& [raw, state] : m_connections) {
        if (!state.token.empty()) continue;
        ++total;
        ++byAddress[state.peer];
    }
    const std::size_t mine = byAddress[peer];
    // An address that has logged in before is exempt from the limit per address, though its
    // connections count towards the total.
    if (!known && mine >= m_options.maxAnonymousPerAddress) return false;
    if (total < m_options.maxAnonymousConnections) return true;
    // Full: the oldest connection of the stranger holding the most gives way, when that is
    // more than the newcomer holds.
    std::size_t most = 0;
    // Addresses with a login are left out, so their connections are not candidates for
    // displacement.
    for (const auto& [address, count] : byAddress)
        if (!loggedInFrom(address)) most = std::max(most, count);
    // Say the limit is 8, with stranger A holding 5 and stranger B 3. A newcomer from B holds 3,
    // less than 5, so A loses one and both have 4; the next from B finds 4 against 4 and is
    // refused. A newcomer from a known address needs only one stranger's connection to displace,
    // and is refused when there is none.
    if (most == 0 || (!known && most <= mine)) return false;
    auto oldest = m_connections.end();
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        const auto& state = it->second;
        // When several strangers hold the same highest count, the oldest connection among all of
        // theirs is taken.
        if (!state.token.empty() || byAddress[state.peer] != most || loggedInFrom(state.peer)) continue;
        if (oldest == m_connections.end() || state.opened < oldest->second.opened) oldest = it;
    }
    if (oldest == m_connections.end()) return false;
    displaced = oldest->second.connection;
    // Erased at once, so the total stays at the limit when the newcomer is added, and m_onEnd
    // later finds no entry for it.
    m_connections.erase(oldest);
    return true;
}

void RemoteServer::m_onOpen(const std::shared_ptr<WebSocketConnection>& connection)
{
    std::shared_ptr<WebSocketConnection> displaced;
    std::string token;
    // A missing or refused header does not end the connection: it goes on as an anonymous one and
    // can log in by message.
    if (const auto header = connection->request().header("X-App-Auth"))
        if (const auto accepted = checkRemoteAuthToken(*header)) token = accepted->first;
    {
        std::lock_guard lock(m_connectionsMutex);
        if (!m_running.load()) return;
        // A connection that brings an accepted token skips the anonymous limits.
        if (token.empty() && !m_admitAnonymous(connection->request().peerAddress, displaced)) {
            connection->close();
            return;
        }
        // The key is the connection's raw pointer. The entry also holds the shared_ptr, so that
        // address cannot be reused by another connection while the entry exists.
        auto [entry, inserted] = m_connections.try_emplace(connection.get());
        if (inserted) {
            entry->second.connection = connection;
            entry->second.token = token;
            entry->second.peer = connection->request().peerAddress;
            // A running number, not a clock time, orders the connections by age for
            // m_admitAnonymous.
            entry->second.opened = ++m_openings;
        }
        // Sent before the lock is released, so no broadcast can reach the new connection ahead of
        // the phase.
        connection->send(startupPhaseEvent(m_owner.startupPhase()));
        // The popup on screen, to a device that logged in only; told with the device's
        // admission, so that a popup opening meanwhile reaches it once.
        if (!token.empty()) m_replayPopup(entry->second);
    }
    if (displaced) displaced->close();
    if (!token.empty()) notifyClientsChanged();
}

// Works in two steps: under the lock it finds the sender, checks its rights and changes its state;
// after the lock it acts on the flags, because notifyClientsChanged and m_updateLoadSubscription
// take the same lock themselves.
void RemoteServer::m_onMessage(const std::shared_ptr<WebSocketConnection>& connection, const std::string& text)
{
    const FormFields form = FormFields::parse(text);
    std::optional<std::string> heldContent;
    bool clientsChanged = false;
    bool loadChanged = false;
    bool closeIt = false;
    {
        std::lock_guard lock(m_connectionsMutex);
        const auto found = m_connections.find(connection.get());
        // A connection that was refused or displaced has no entry, so messages still arriving from
        // it are dropped.
        if (found == m_connections.end()) return;
        EventClientState& state = found->second;
        const auto event = form.get("event");
        if (!event) return;
        const bool ready = m_owner.startupPhase() == 3;
        // Popup answers, subscriptions and the load monitor act for devices that logged in.
        if (*event == "U") {
            if (state.token.empty()) return;
            heldContent = form.get("content");
            if (!heldContent) return;
        } else if (!ready) {
            // A token sent this early is ignored and does not count as refused.
            return;
        } else if (*event == "A") {
            const auto token = form.get("token");
            if (!token) return;
            if (const auto accepted = checkRemoteAuthToken(*token)) {
                state.token = accepted->first;
                state.refusedTokens = 0;
                clientsChanged = true;
                // The popup the device missed while it was not logged in.
                m_replayPopup(state);
            } else if (++state.refusedTokens >= m_options.maxRefusedTokens) {
                // No endless guessing of tokens over one connection.
                closeIt = true;
                // The count is raised before the comparison: with a limit of 3, the third refused
                // token ends the connection. An accepted one resets it to 0. The reference state
                // points into the erased entry and must not be used after this.
                m_connections.erase(found);
            }
        } else if (*event == "P") {
            if (state.token.empty()) return;
            const auto subscribe = form.get("subscribe");
            if (!subscribe) return;
            // Any value other than "1" or "true" ends the subscription.
            state.positionSubscription = *subscribe == "1" || *subscribe == "true";
            clientsChanged = true;
        } else if (*event == "C") {
            if (state.token.empty()) return;
            const auto subscribe = form.get("subscribe");
            if (!subscribe) return;
            state.loadSubscription = *subscribe == "1" || *subscribe == "true";
            // Set even when the value stays the same; m_updateLoadSubscription filters out what
            // changes nothing.
            loadChanged = true;
        } else {
            return;
        }
    }
    if (closeIt) {
        connection->close();
        return;
    }
    if (clientsChanged) notifyClientsChanged();
    if (loadChanged) m_updateLoadSubscription();
    // Only a "U" message with content goes on from here, and it is parsed without holding the
    // lock.
    if (!heldContent || heldContent->empty()) return;
    try {
        rapidjson::Document document;
        Platform::parseJsonText(document, *heldContent);
        // Content that is not a JSON object is dropped without a log line; the handler below logs
        // only exceptions.
        if (document.HasParseError() || !document.IsObject()) return;
        const auto event = document.FindMember("event");
        if (event == document.MemberEnd() || !event->value.IsString()) return;
        const std::string name = event->value.GetString();
        if (name == "buttonPressed") {
            const auto button = document.FindMember("button");
            // A missing or non-integer button is passed on as -1, and a missing or non-boolean
            // option as unchecked.
            const int index = button != document.MemberEnd() && button->value.IsInt() ? button->value.GetInt() : -1;
            const auto option = document.FindMember("option");
            const bool checked = option != document.MemberEnd() && option->value.IsBool() && option->value.GetBool();
            Dispatch::runOnMain([owner = m_owner.weakSelf(), index, checked] {
                const auto self = owner.lock();
                if (self && self->host().answerPopup) self->host().answerPopup(index, checked);
            });
        } else if (name == "modelSelected") {
            const auto model = document.FindMember("modelIndex");
            // Unlike a button press, a selection without an integer index is dropped, with no
            // default in its place.
            if (model == document.MemberEnd() || !model->value.IsInt()) return;
            const int index = model->value.GetInt();
            Dispatch::runOnMain([owner = m_owner.weakSelf(), index] {
                const auto self = owner.lock();
                if (self && self->host().selectPopupModel) self->host().selectPopupModel(index);
            });
        }
    } catch (const std::exception&) {
        logMessage("Remote: incorrect event websocket U : " + logSafe(*heldContent), Util::LogError);
    }
}

// Both the close and the error handler end here. The first call removes the entry; a second one
// for the same connection returns early, so the host is not told twice.
void RemoteServer::m_onEnd(const std::shared_ptr<WebSocketConnection>& connection)
{
    bool hadToken = false;
    {
        std::lock_guard lock(m_connectionsMutex);
        const auto found = m_connections.find(connection.get());
        if (found == m_connections.end()) return;
        // Read before the erase, which invalidates found. An anonymous connection leaving does not
        // change what notifyClientsChanged reports.
        hadToken = !found->second.token.empty();
        m_connections.erase(found);
    }
    // The last load subscriber leaving stops the monitor.
    m_updateLoadSubscription();
    if (hadToken) notifyClientsChanged();
}

}  // namespace Corvelane::Remote
